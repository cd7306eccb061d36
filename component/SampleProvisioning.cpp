// Where a graph item's samples come from when its geometry is built: filled by
// the host beforehand, asked for on the main thread, or asked for on a sample thread.
#include "component/SampleThread.h"
#include "component/Sondrel3D.h"

void TSondrel3D::CreateVertexesFromSamples(std::int32_t index, std::int32_t graphIndex)
{
    TSondrelItem* item = FItems->Items(index);
    TSondrelGraphItem* graph = item->GraphItems->Items(graphIndex);

    if (SampleInSeparateThread) {
        CancelSampleThread();
        graph->SetSamplesLength(0);
        FSampleThread = std::make_shared<TSampleThread>(this, graph);
        return;
    }

    if (OnNeedSamples)
        OnNeedSamples(this, item, graph);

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
