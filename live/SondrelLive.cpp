/*
 * Feeds one display item with audio that arrives on any thread. Append copies each block into
 * Pending under Lock and, for the first block since the last drain, posts ScheduleDrain to the
 * component's thread. Drain then takes all pending frames and writes them into the item's graph
 * samples: one lane per channel for a waveform, or mixed 512-frame columns for a sonogram. It then
 * lengthens the item, places its window and rebuilds geometry. TState is shared with queued calls
 * and timers, so a drain that runs after the live object is destroyed finds Component null. End
 * drains what is left and leaves an ordinary item.
 */
#include "live/SondrelLive.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "LoadingArithmetic.h"
#include "SonogramSpectrum.h"
#include "SonogramView.h"
#include "component/SonogramViewApply.h"
#include "component/Sondrel3D.h"
#include "component/WindowChange.h"
#include "render/PeakAppend.h"

using TClock = std::chrono::steady_clock;

// State reached through a shared_ptr by the live object, queued calls and timers; the fields in
// the first group are guarded by Lock because Append writes them from other threads.
struct TSondrelLive::TState {
    // Shared with the appending threads, under Lock.
    std::mutex Lock;
    TSondrel3D* Component = nullptr; //!< null once the live object is gone
    bool Live = false;
    std::uint32_t Channels = 0;
    double SampleRate = 0;
    std::vector<float> Pending; //!< interleaved frames not yet added
    // Frames Append accepted since Start, pending or shown; Append keeps it within the 32-bit
    // maximum.
    std::uint64_t Appended = 0;
    // True from the moment Append posts a drain until Drain swaps Pending out, so a burst of
    // blocks posts one call.
    bool Scheduled = false;
    // Whether the window tracks the end; PlaceWindow recomputes it whenever someone else moved the
    // window.
    bool Following = true;

    // Main thread only.
    TSondrelLiveKind Kind = TSondrelLiveKind::sdlkWaveform;
    // -1 until Start; Drain does nothing while it is negative.
    std::int32_t Index = -1;
    //! Expires when the item's first graph item goes: the item was removed or replaced.
    std::weak_ptr<const bool> ItemAlive;
    std::uint64_t Shown = 0; //!< frames in the item
    std::uint64_t Capacity = 0; //!< frames (waveform) or columns (sonogram) the samples hold
    double SetZoom = 1; //!< the window this object set last, to tell a move by the user
    double SetPosition = 0;
    double Span = 0; //!< data units in view while zoomed in
    // Start of the last drain; ScheduleDrain measures its wait from here, and the default value
    // makes the first drain run at once.
    TClock::time_point LastDrain {};
    // Wall time the last drain took; drains are spaced at least twice this apart.
    double DrainCostMs = 0;
    // Counts drains that found frames and a live item.
    std::uint64_t Drains = 0;
    // Sonogram: mono frames of the unfinished column, the spectrum, the level codes.
    std::vector<float> Mono;
    // Made on the first whole column and reset by Start.
    std::unique_ptr<sondrel::library::TSonogramSpectrum> Spectrum;
    // Level codes of every finished column, SonogramViewRows per column in column order, handed to
    // the item's spectra by End.
    std::vector<std::uint16_t> Codes;
};

namespace {

//! Data units of Frames frames: bytes of 32-bit float audio, as a loaded file.
double UnitsOf(std::uint64_t frames, std::uint32_t channels)
{
    // Example: 1000 frames of 2 channels give 8000 units, the byte size of that audio as 32-bit
    // floats.
    return static_cast<double>(frames) * channels * 4.0;
}

// Falls back to 60 Hz when the component has no screen or the rate reads 1 or less; a 144 Hz
// screen gives about 6.94 ms.
double FramePeriodMs(const TSondrel3D& component)
{
    const QScreen* screen = component.screen();
    const double rate = screen ? screen->refreshRate() : 0;
    return rate > 1 ? 1000.0 / rate : 1000.0 / 60.0;
}

void Drain(const std::shared_ptr<TSondrelLive::TState>& state);

//! Drain as the event loop runs it: nothing it throws reaches Qt.
void DrainFromEventLoop(const std::shared_ptr<TSondrelLive::TState>& state)
{
    try {
        Drain(state);
    } catch (const std::exception& e) {
        // A component already detached by the destructor gets no report.
        if (TSondrel3D* component = state->Component)
            component->ReportError(QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

//! Runs Drain on the main thread no sooner than a frame period (or twice the
//! cost of the last one) after the last.
void ScheduleDrain(const std::shared_ptr<TSondrelLive::TState>& state)
{
    TSondrel3D* component = state->Component;
    if (!component)
        return;
    // Example: at 60 Hz (16.7 ms) with a last drain that took 10 ms, drains are spaced 20 ms
    // apart.
    const double period = std::max(FramePeriodMs(*component), 2 * state->DrainCostMs);
    const double since = std::chrono::duration<double, std::milli>(TClock::now() - state->LastDrain).count();
    // Long enough since the last drain: it runs inside the posted call itself, with no timer.
    if (since >= period) {
        DrainFromEventLoop(state);
        return;
    }
    // The rest of the wait is rounded up so the timer never fires early; with the component as
    // context the timer is dropped if the component is destroyed first, and the lambda keeps the
    // state alive.
    QTimer::singleShot(static_cast<int>(std::ceil(period - since)), component, [state] { DrainFromEventLoop(state); });
}

// Copies Count interleaved frames into each channel's own graph item after the frames already
// shown, first growing every graph item's samples when they are too short.
void AddWaveformFrames(TSondrelLive::TState& state, TSondrelItem& item, const std::vector<float>& frames, std::uint64_t count)
{
    const std::uint32_t channels = state.Channels;
    const std::uint64_t need = state.Shown + count;
    if (need > state.Capacity) {
        // Growth at least doubles, from no less than 65536 frames, so small blocks cause few
        // reallocations; capacity 65536 with need 65600 becomes 131072.
        const std::uint64_t capacity = std::max({ need, state.Capacity * 2, std::uint64_t {65536} });
        // SampleCount is 32 bits, so capacity stops at its maximum; Append refuses frames past
        // that count.
        const std::uint64_t limited = std::min<std::uint64_t>(capacity, std::numeric_limits<std::uint32_t>::max());
        for (std::int32_t g = 0; g < item.GraphItems->Count(); ++g)
            item.GraphItems->Items(g)->SetSamplesLength(limited);
        state.Capacity = limited;
    }
    // Start checks that the graph items match the channels; the second bound keeps the loop inside
    // the item regardless.
    for (std::uint32_t c = 0; c < channels && static_cast<std::int32_t>(c) < item.GraphItems->Count(); ++c) {
        TSondrelGraphItem* graph = item.GraphItems->Items(static_cast<std::int32_t>(c));
        // Samples and SampleCount change together under the graph item's own lock.
        std::lock_guard samplesLock(graph->SamplesLock);
        float* out = static_cast<float*>(graph->Samples) + state.Shown;
        // De-interleaving: frame f of channel c sits at f * channels + c, so in stereo the right
        // channel of frame 3 is element 7.
        for (std::uint64_t f = 0; f < count; ++f)
            out[f] = frames[f * channels + c];
        graph->SampleCount = static_cast<std::uint32_t>(need);
    }
    state.Shown = need;
}

// Mixes the new frames to mono after the leftover of the unfinished column. Each whole 512-frame
// column becomes SonogramViewRows colour cells in the single graph item, and its level codes are
// kept. The frames of a partial column wait in Mono for the next block.
void AddSonogramFrames(TSondrelLive::TState& state, TSondrelItem& item, const std::vector<float>& frames, std::uint64_t count)
{
    using namespace sondrel::library;
    constexpr std::uint32_t columnFrames = TSondrelLive::SonogramColumnFrames;
    constexpr std::uint32_t rows = SonogramViewRows;
    const std::size_t before = state.Mono.size();
    state.Mono.resize(before + count);
    MixSonogramFrames(frames.data(), count, state.Channels, state.Mono.data() + before);
    // Shown counts every frame, so this quotient is the columns already written; Shown 1000 gives
    // 1 column with 488 frames left in Mono.
    const std::uint64_t columnsBefore = state.Shown / columnFrames;
    state.Shown += count;
    // Continuing the example, a 600-frame block makes Mono 1088 frames: 2 new columns written at 1
    // and 2, with 64 frames left over.
    const std::uint64_t newColumns = state.Mono.size() / columnFrames;
    // With no whole column yet the frames stay in Mono; Shown has already counted them.
    if (newColumns == 0 || item.GraphItems->Count() == 0)
        return;
    TSondrelGraphItem* graph = item.GraphItems->Items(0);
    const std::uint64_t need = columnsBefore + newColumns;
    if (need > state.Capacity) {
        // Here Capacity counts columns, and growth at least doubles from 256.
        const std::uint64_t capacity = std::max({ need, state.Capacity * 2, std::uint64_t {256} });
        graph->SetSamplesLength(capacity);
        state.Capacity = capacity;
    }
    if (!state.Spectrum)
        state.Spectrum = std::make_unique<TSonogramSpectrum>(columnFrames, TSonogramWindowFunction::Hann);
    const TSonogramViewSettings view = graph->SonogramView;
    // Settings equal to default-constructed ones mean the classic view.
    const bool classic = view == TSonogramViewSettings {};
    std::vector<float> magnitudes(rows);
    std::vector<std::uint32_t> cells(rows);
    std::vector<std::uint16_t> codes(rows);
    const TSonogramColouring colouring(view, state.SampleRate, rows, columnFrames);
    for (std::uint64_t k = 0; k < newColumns; ++k) {
        state.Spectrum->Magnitudes(state.Mono.data() + k * columnFrames, magnitudes.data());
        SonogramLevelCodes(magnitudes.data(), codes.data(), rows);
        // The classic view colours the magnitudes themselves, as a whole reading does.
        if (classic)
            TSonogramColorTable::Instance().Colors(magnitudes.data(), cells.data(), rows);
        else
            colouring.Colour(codes.data(), cells.data());
        // Codes grow by one row set per column, in the same order as the cells.
        state.Codes.insert(state.Codes.end(), codes.begin(), codes.end());
        std::lock_guard samplesLock(graph->SamplesLock);
        // Column j's cells start at element j * rows of the 32-bit samples.
        std::memcpy(static_cast<std::uint32_t*>(graph->Samples) + (columnsBefore + k) * rows, cells.data(), rows * sizeof(std::uint32_t));
    }
    {
        std::lock_guard samplesLock(graph->SamplesLock);
        // SampleCount counts cells, rows per column.
        graph->SampleCount = static_cast<std::uint32_t>(need * rows);
    }
    // Only the consumed whole columns are removed, so the partial column's frames move to the
    // front.
    state.Mono.erase(state.Mono.begin(), state.Mono.begin() + static_cast<std::ptrdiff_t>(newColumns * columnFrames));
}

//! Data units the item holds: a sonogram's whole columns, a waveform's frames.
double ShownUnits(const TSondrelLive::TState& state)
{
    // A partial column does not count, so a sonogram's length grows only when a column completes;
    // 1000 mono frames give 512 frames, 2048 units.
    if (state.Kind == TSondrelLiveKind::sdlkSonogram) {
        const std::uint64_t columns = state.Shown / TSondrelLive::SonogramColumnFrames;
        return UnitsOf(columns * TSondrelLive::SonogramColumnFrames, state.Channels);
    }
    return UnitsOf(state.Shown, state.Channels);
}

//! Places the window over the grown item: the whole item while it shows all,
//! else the same span, at the end while following.
void PlaceWindow(TSondrelLive::TState& state, TSondrel3D& component, TSondrelItem& item, double oldLength, double newLength)
{
    // The window differs from what this function set last, so the user or other code moved it;
    // Following and Span are taken from where it now is.
    const bool movedByOthers = item.Zoom != state.SetZoom || item.FPosition != state.SetPosition;
    if (movedByOthers) {
        const double end = item.FPosition + component.VisibleLength();
        // Within a thousandth of the view: the window's rounding in scroll units.
        const bool atEnd = end >= oldLength - component.VisibleLength() * 1e-3;
        {
            std::lock_guard lock(state.Lock);
            state.Following = atEnd;
        }
        // The span in view is kept as the item grows.
        state.Span = component.VisibleLength();
    }
    // A zoom of 1 or less means the whole item is in view, and it stays so (zoom 1, position 0).
    const bool showAll = !(item.Zoom > 1);
    bool following;
    {
        std::lock_guard lock(state.Lock);
        following = state.Following;
    }
    double zoom = 1, position = 0;
    // Example: Span 1000 units and newLength 4000 give zoom 4, and while following the position is
    // 3000, so the view ends at the item's end.
    if (!showAll && state.Span > 0 && newLength > state.Span) {
        zoom = newLength / state.Span;
        position = following ? newLength - state.Span : item.FPosition.Load();
    }
    // Selections that covered the whole item keep covering it.
    const bool wholeSelection = item.SelectionStart == 0 && item.SelectionEnd == oldLength;
    if (wholeSelection) {
        // The whole-selection case goes through SetLength; otherwise only the length field is
        // written and a frame is requested.
        item.SetLength(newLength);
    } else {
        item.FLength = newLength;
        component.RequestFrame();
    }
    // Only the active item's window is moved; an inactive item keeps its zoom and position.
    if (component.ActiveIndex() == state.Index) {
        {
            // The zoom, scroll bar and move happen while the change object is alive; pending
            // scrolls are raised only after it ends.
            const TSondrel3D::TWindowChange change(component, item);
            item.Zoom = zoom;
            component.SetScrollBar();
            const double max = component.LogicalScrollMax();
            if (newLength > 0)
                component.MoveWindowTo(max * position / newLength);
            component.OnScrollBarChange(nullptr);
        }
        component.RaisePendingScrolls();
        component.MarkCaptionsStale(true, false);
    }
    // Recording what was set lets the next call tell an outside move from its own.
    state.SetZoom = item.Zoom;
    state.SetPosition = item.FPosition;
}

// All pending frames are taken in one swap under the lock, and the rest runs outside it, so Append
// on other threads waits only for the swap.
void Drain(const std::shared_ptr<TSondrelLive::TState>& state)
{
    std::vector<float> frames;
    TSondrel3D* component;
    {
        std::lock_guard lock(state->Lock);
        // Cleared together with the swap, so a block appended after this point schedules a new
        // drain.
        state->Scheduled = false;
        component = state->Component;
        frames.swap(state->Pending);
    }
    // Nothing to do after destruction, before Start, or when Flush, End or an earlier drain
    // already took the frames.
    if (!component || state->Index < 0 || frames.empty())
        return;
    const auto started = TClock::now();
    // Set before the work, so the next wait counts from this drain's start.
    state->LastDrain = started;
    TSondrelItem* item = component->Items()->Find(state->Index);
    // The index can now point at a different item, which the expired ItemAlive token reveals;
    // clearing Live makes Append refuse further blocks.
    if (!item || state->ItemAlive.expired()) {
        // The item went (closed, another loaded in its place): nothing more is added anywhere.
        std::lock_guard lock(state->Lock);
        state->Live = false;
        return;
    }
    // Append adds only whole frames, so this divides evenly.
    const std::uint64_t count = frames.size() / state->Channels;
    const double oldLength = item->FLength;
    ++state->Drains;
    // No frame sees the item grown but its window or geometry not yet.
    const std::lock_guard frameLock(component->InitializationCriticalSection);
    try {
        if (state->Kind == TSondrelLiveKind::sdlkWaveform)
            AddWaveformFrames(*state, *item, frames, count);
        else
            AddSonogramFrames(*state, *item, frames, count);
    } catch (const std::exception& e) {
        // On an error the frames taken from Pending are not added and the window is not placed.
        component->ReportError(QString::fromUtf8(e.what()));
        return;
    }
    const double newLength = ShownUnits(*state);
    // A sonogram's length changes only when a column completes.
    if (newLength != oldLength) {
        PlaceWindow(*state, *component, *item, oldLength, newLength);
        // A waveform's summary grows by what arrived; anything else is built again.
        for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g)
            if (!ExtendPeakSamples(*component, state->Index, g))
                component->CreateVertexesFromSamples(state->Index, g);
        component->RequestFrame();
    }
    // Frames of an unfinished sonogram column show nothing yet: no frame for them.
    state->DrainCostMs = std::chrono::duration<double, std::milli>(TClock::now() - started).count();
}

//! Sets up a new item like the loaded ones: a waveform's lanes, a sonogram's rows.
void BuildItem(TSondrelItem& item, std::uint32_t channels, TSondrelLiveKind kind)
{
    // Used only for an item without graph items: a waveform gets one graph item per channel, each
    // in its own group, and a sonogram gets one sonogram graph of SonogramViewRows rows.
    TSondrelItemAxisY& y = item.Axis->AxisY;
    y.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    y.GridCount = 4;
    if (kind == TSondrelLiveKind::sdlkWaveform) {
        item.DisplayType = TSondrelType::sdtMulti;
        item.MultiCount = static_cast<std::int32_t>(channels);
        y.CustomRangeMaximum = 1.0;
        for (std::uint32_t i = 0; i < channels; ++i) {
            TSondrelGraphItem* graph = item.GraphItems->Add();
            graph->Name = QStringLiteral("Channel ") + QString::number(i + 1);
            graph->Group = static_cast<std::int32_t>(i);
        }
    } else {
        item.DisplayType = TSondrelType::sdtSonogramMono;
        y.CustomRangeMaximum = 256.0;
        y.MarginWidthChars = 8;
        TSondrelGraphItem* graph = item.GraphItems->Add();
        graph->Name = QStringLiteral("Channel 1");
        graph->Color = 0x227722;
        graph->D3DVertexType = 4;
        graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
        graph->SonogramRowCount = sondrel::library::SonogramViewRows;
    }
}

} // namespace

// The state sits in a shared_ptr so queued drains and timers can outlive this object.
TSondrelLive::TSondrelLive(TSondrel3D& component) : FState(std::make_shared<TState>())
{
    FState->Component = &component;
}

TSondrelLive::~TSondrelLive()
{
    // Under the lock Append uses, so once this returns no drain is posted against the component,
    // and queued ones find Component null.
    std::lock_guard lock(FState->Lock);
    FState->Component = nullptr;
    FState->Live = false;
}

QString TSondrelLive::Start(std::int32_t index, std::uint32_t channels, double sampleRate, TSondrelLiveKind kind)
{
    TSondrel3D* component = FState->Component;
    if (!component)
        return QStringLiteral("The display is gone.");
    // One live item per object at a time.
    if (Live())
        return QStringLiteral("A live item is already running; end it first.");
    if (channels < 1 || channels > MaximumChannels)
        return QStringLiteral("A live item takes 1 to %1 channels, not %2.").arg(MaximumChannels).arg(channels);
    // The negated test refuses NaN as well.
    if (!(sampleRate > 0) || !std::isfinite(sampleRate))
        return QStringLiteral("The sample rate must be a positive number.");
    if (kind != TSondrelLiveKind::sdlkWaveform && kind != TSondrelLiveKind::sdlkSonogram)
        return QStringLiteral("Unknown kind of live item.");
    TSondrelItems& items = *component->Items();
    // Index equal to Count adds a new item at the end.
    if (index < 0 || index > items.Count())
        return QStringLiteral("There is no item %1 (the display has %2).").arg(index).arg(items.Count());
    TSondrelItem* item = index == items.Count() ? items.Add() : items.Items(index);
    // An item that already has graph items is reused only if they fit the kind, checked below.
    if (item->GraphItems->Count() == 0)
        BuildItem(*item, channels, kind);
    const bool sonogramGraph = item->GraphItems->Items(0)->GraphDataType == TGraphDataType::sdgdtSampleSonogram;
    if (kind == TSondrelLiveKind::sdlkWaveform && (sonogramGraph || item->GraphItems->Count() != static_cast<std::int32_t>(channels)))
        return QStringLiteral("Item %1 has %2 graph items, not one sample graph per channel (%3).")
            .arg(index).arg(item->GraphItems->Count()).arg(channels);
    if (kind == TSondrelLiveKind::sdlkSonogram && !sonogramGraph)
        return QStringLiteral("Item %1 has no sonogram graph item.").arg(index);
    // Every graph item is emptied; the drains grow capacity again from zero.
    for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g)
        item->GraphItems->Items(g)->SetSamplesLength(0);
    if (kind == TSondrelLiveKind::sdlkSonogram) {
        TSondrelGraphItem* graph = item->GraphItems->Items(0);
        // Spectra and geometry from earlier audio would not match the new readings.
        graph->SonogramSpectra.reset();
        graph->PreparedGeometry.reset();
        // Set only when the host has no handler of its own; it keeps this start's sample rate.
        if (!component->OnNeedAxisYText)
            component->OnNeedAxisYText = [sampleRate](QObject*, TSondrelItem* shown, double value) {
                return sondrel::library::SonogramItemFrequencyText(shown, sampleRate, value);
            };
    }
    // Exact at every zoom as the item grows: every frame is kept and summarised.
    component->DetailMode = TSondrelDetailMode::sddmPeaks;
    item->Zoom = 1;
    item->FPosition = 0;
    // Zoom 1, position 0 and length 0 match SetZoom and SetPosition below, so the first
    // PlaceWindow sees no outside move.
    item->SetLength(0);
    {
        // The fields Append reads are reset in the same locked step that sets Live.
        std::lock_guard lock(FState->Lock);
        FState->Live = true;
        FState->Channels = channels;
        FState->SampleRate = sampleRate;
        FState->Pending.clear();
        FState->Appended = 0;
        FState->Scheduled = false;
        FState->Following = true;
    }
    FState->Kind = kind;
    FState->Index = index;
    // Drain and End stop adding once this token of the first graph item expires.
    FState->ItemAlive = item->GraphItems->Items(0)->Alive;
    FState->Shown = 0;
    FState->Capacity = 0;
    FState->SetZoom = 1;
    FState->SetPosition = 0;
    FState->Span = 0;
    FState->Mono.clear();
    FState->Spectrum.reset();
    FState->Codes.clear();
    FState->DrainCostMs = 0;
    FState->LastDrain = {};
    component->SetActiveIndex(index);
    component->Initialize(index);
    component->StartRendering();
    return {};
}

// Copies the block into Pending and posts ScheduleDrain to the component's thread for the first
// block since the last drain; later blocks ride on that drain.
QString TSondrelLive::Append(const float* samples, std::uint64_t frames, std::uint32_t channels, double sampleRate)
{
    // The local copy goes into the posted lambda and keeps the state alive after this object is
    // destroyed.
    std::shared_ptr<TState> state = FState;
    TSondrel3D* component;
    {
        std::lock_guard lock(state->Lock);
        if (!state->Live || !state->Component)
            return QStringLiteral("No live item is running.");
        if (channels != state->Channels)
            return QStringLiteral("The block has %1 channels; the live item has %2.").arg(channels).arg(state->Channels);
        // The rate must match exactly as a double.
        if (sampleRate != state->SampleRate)
            return QStringLiteral("The block is at %1 Hz; the live item is at %2 Hz.").arg(sampleRate).arg(state->SampleRate);
        // An empty block is accepted, even with a null pointer.
        if (frames == 0)
            return {};
        if (!samples)
            return QStringLiteral("The block has no samples.");
        // At 48000 frames a second this cap of about 4.29 billion frames is reached after roughly
        // 24.8 hours.
        if (state->Appended + frames > std::numeric_limits<std::uint32_t>::max())
            return QStringLiteral("The live item is full (%1 frames).").arg(std::numeric_limits<std::uint32_t>::max());
        state->Pending.insert(state->Pending.end(), samples, samples + frames * channels);
        state->Appended += frames;
        // A drain is already on its way and takes these frames too.
        if (state->Scheduled)
            return {};
        state->Scheduled = true;
        // Posted under the lock: the component is not deleted before its live object lets go of it.
        component = state->Component;
        // Queued even when called on the main thread, so Append never drains inside its caller.
        QMetaObject::invokeMethod(component, [state] {
        try {
            ScheduleDrain(state);
        } catch (...) {
            // a timer that could not be made: the next block schedules again
            std::lock_guard lock(state->Lock);
            state->Scheduled = false;
        }
    }, Qt::QueuedConnection);
    }
    return {};
}

// Drains now, whatever the spacing; a posted drain that runs later finds Pending empty and
// returns.
void TSondrelLive::Flush()
{
    Drain(FState);
}

void TSondrelLive::End()
{
    if (!Live())
        return;
    // Drained before Live is cleared, so the last frames reach the item; after that Append refuses
    // blocks.
    Drain(FState);
    {
        std::lock_guard lock(FState->Lock);
        FState->Live = false;
    }
    TSondrel3D* component = FState->Component;
    TSondrelItem* item = component ? component->Items()->Find(FState->Index) : nullptr;
    // If the item went, only Live is cleared.
    if (!item || FState->ItemAlive.expired())
        return;
    // A normal item: samples trimmed to what arrived, the sonogram's spectra kept for its views.
    if (FState->Kind == TSondrelLiveKind::sdlkWaveform) {
        // Waveform samples are cut down to the frames shown.
        for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g)
            item->GraphItems->Items(g)->SetSamplesLength(FState->Shown);
    } else if (item->GraphItems->Count() > 0) {
        TSondrelGraphItem* graph = item->GraphItems->Items(0);
        // The unfinished column's frames are dropped: 1300 frames give 2 columns.
        const std::uint64_t columns = FState->Shown / SonogramColumnFrames;
        graph->SetSamplesLength(columns);
        auto spectra = std::make_shared<TSonogramSpectra>();
        spectra->Bins = sondrel::library::SonogramViewRows;
        spectra->Columns = columns;
        spectra->WindowFrames = SonogramColumnFrames;
        spectra->SampleRate = FState->SampleRate;
        // Codes hold exactly these columns, rows per column, in order.
        spectra->Codes.assign(FState->Codes.begin(), FState->Codes.end());
        graph->SonogramSpectra = std::move(spectra);
        component->SonogramViewApplier = sondrel::library::ApplySonogramView;
    }
    // Capacity now equals the trimmed length, and the leftover mono frames are discarded.
    FState->Capacity = FState->Shown;
    FState->Mono.clear();
    for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g)
        component->CreateVertexesFromSamples(FState->Index, g);
}

bool TSondrelLive::Live() const
{
    std::lock_guard lock(FState->Lock);
    return FState->Live;
}

bool TSondrelLive::Following() const
{
    std::lock_guard lock(FState->Lock);
    return FState->Following;
}

std::uint64_t TSondrelLive::FramesShown() const
{
    return FState->Shown;
}

std::uint64_t TSondrelLive::FramesAppended() const
{
    std::lock_guard lock(FState->Lock);
    return FState->Appended;
}

std::uint64_t TSondrelLive::Drains() const
{
    return FState->Drains;
}

std::int32_t TSondrelLive::Index() const
{
    return FState->Index;
}
