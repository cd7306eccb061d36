// Where a graph item's samples come from when its geometry is built: filled by
// the host beforehand, asked for on the main thread, or asked for on a sample thread.
#include <algorithm>

#include <QMetaObject>

#include "component/EventGuard.h"
#include "component/SampleThread.h"
#include "component/Sondrel3D.h"

void TSondrel3D::CreateVertexesFromSamples(std::int32_t index, std::int32_t graphIndex)
{
    TSondrelItem* item = FItems->Items(index);
    TSondrelGraphItem* graph = item->GraphItems->Items(graphIndex);

    // A load may still be writing the samples (its workers, cells of a sonogram): the geometry,
    // and the host's own samples, wait for its end.
    const std::pair<std::int32_t, std::int32_t> asked { index, graphIndex };
    if (FSamplesLoads > 0) {
        if (std::find(FDeferredGeometry.begin(), FDeferredGeometry.end(), asked) == FDeferredGeometry.end())
            FDeferredGeometry.push_back(asked);
        return;
    }
    std::erase(FDeferredGeometry, asked);

    if (SampleInSeparateThread) {
        CancelSampleThread();
        // Freeing the samples also keeps the peaks frames off what the handler writes.
        graph->SetSamplesLength(0);
        FSampleThread = std::make_shared<TSampleThread>(this, graph);
        return;
    }

    if (OnNeedSamples) {
        // The handler may refill the samples in place: frames of the peaks mode stop reading them
        // (they draw the summary's blocks) until the geometry built below brings a summary of them.
        {
            std::lock_guard samplesLock(graph->SamplesLock);
            graph->SamplesGeneration = graph->SamplesGeneration + 1;
        }
        OnNeedSamples(this, item, graph);
    }

    switch (graph->D3DVertexType) {
    case 3:
        InitSamplesGeometryLines(index, graphIndex);
        break;
    case 4:
        if (graph->GraphDataType == TGraphDataType::sdgdtSampleSonogram)
            InitSamplesGeometrySonogramTriangles(index, graphIndex);
        else
            InitSamplesGeometryTriangles(index, graphIndex);
        break;
    default:
        break; // other topologies build nothing
    }
    RequestFrame();
}

void TSondrel3D::CancelSampleThread()
{
    // Our own reference keeps the thread object alive until the wait is over.
    const std::shared_ptr<TSampleThread> thread = FSampleThread;
    if (!thread)
        return;
    if (thread->Running())
        thread->Terminate();
    thread->WaitFor();
    // The reference itself is dropped by message 3075.
}

void TSondrel3D::HandleSamplesReady(TSamplesPacket& packet)
{
    // The graph item (or its item) may have died since the thread was started.
    if (packet.ItemAlive.expired())
        return;
    TSondrelGraphItem* graph = packet.FItem;
    TSondrelItem* item = graph->Item();
    if (graph->SampleCount > 0) {
        FProgress = 100;
        item->SelectionEnd = static_cast<double>(graph->SampleCount);
    }
    Initialize(item->Index);
    if (OnSampleThreadFinished)
        OnSampleThreadFinished(this, graph);
}

void TSondrel3D::HandleSampleThreadEnded(std::int64_t threadIdentity)
{
    if (FSampleThread && FSampleThread->Identity() == threadIdentity)
        FSampleThread.reset();
}

void TSondrel3D::GraphItemDestroyed(TSondrelGraphItem* graph)
{
    // The sample thread must not write into a graph item that is gone.
    if (FSampleThread && FSampleThread->Item() == graph)
        CancelSampleThread();
}

void TSondrel3D::BeginSamplesLoad()
{
    ++FSamplesLoads;
}

void TSondrel3D::EndSamplesLoad() noexcept
{
    if (FSamplesLoads > 0)
        --FSamplesLoads;
    if (FSamplesLoads > 0 || FDeferredGeometry.empty())
        return;
    // Not at once: the load's caller usually goes on to Initialize, which builds it all anyway.
    RunSilently([this] { QMetaObject::invokeMethod(this, [this] { BuildDeferredGeometry(); }, Qt::QueuedConnection); });
}

void TSondrel3D::BuildDeferredGeometry()
{
    if (FSamplesLoads > 0)
        return; // the next load's end asks again
    const auto deferred = std::exchange(FDeferredGeometry, {});
    for (const auto& [index, graphIndex] : deferred) {
        const TSondrelItem* item = FItems->Find(index);
        if (!item || graphIndex < 0 || graphIndex >= item->GraphItems->Count())
            continue;
        // Reported as the resize that asked for it would have been.
        RunReporting([&] { CreateVertexesFromSamples(index, graphIndex); }, [this](const QString& text) { ReportError(text); });
    }
}
