#include "component/SampleThread.h"

#include "component/Sondrel3D.h"

namespace {
std::int64_t NextSampleThreadIdentity()
{
    static std::atomic<std::int64_t> last { 0 };
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace

TSampleThread::TSampleThread(TSondrel3D* sondrel3D, TSondrelGraphItem* item)
    : FIdentity(NextSampleThreadIdentity())
    , FWndProcHandle(sondrel3D)
    , FSondrel3D(sondrel3D)
    , FItem(item)
    , FSamplesPacket(std::make_unique<TSamplesPacket>(item, item->Alive))
{
    Thread = std::thread([this] { Execute(); });
}

TSampleThread::~TSampleThread()
{
    WaitFor();
}

void TSampleThread::WaitFor()
{
    if (Thread.joinable() && Thread.get_id() != std::this_thread::get_id())
        Thread.join();
}

void TSampleThread::Execute()
{
    try {
        if (FSondrel3D->OnNeedSamplesInThread)
            FSondrel3D->OnNeedSamplesInThread(FSondrel3D, FItem);
        // Posting is safe from any thread; the component outlives this thread
        // because it waits for it before it dies.
        if (!FTerminated)
            FWndProcHandle->PostMessage(SM_SAMPLESREADY, 0, std::move(FSamplesPacket));
        FWndProcHandle->PostMessage(SM_SAMPLETHREADENDED, Identity());
    } catch (...) {
        // A failing handler ends the body at once: nothing is posted.
    }
    FRunning = false;
}
