// The C interface of regions and label files: the same checks as every exported function (handle,
// thread, pointers, text), and nothing thrown reaches the host.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include <QString>

#include "Sondrel3DClass.h"
#include "Sondrel3DLibraryDefs.h"
#include "component/LabelTransfer.h"
#include "component/Sondrel3D.h"

// Defined with the other handle checks in Sondrel3DExports.cpp.
TSondrel3DWindow* LibraryIdleWindow(TSondrel3DHandle handle);
TSondrel3DWindow* LibrarySteadyWindow(TSondrel3DHandle handle);
bool LibraryHostText(const TSondrel3DChar* text, QString& out);

namespace {

// Shorthand for the refusal code every export here returns.
constexpr std::int32_t refused = SONDREL3D_REFUSED;

// Turns any exception into the refusal code, so nothing thrown reaches the host.
template <class Body>
std::int32_t Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return refused;
    }
}

//! The display's item, for a window that may change it now.
TSondrelItem* LoadedItem(TSondrel3DWindow* window)
{
    // Null when the window is null, has no component, or has no item at index 0.
    return window && window->FSondrel3D ? window->FSondrel3D->Items()->Find(0) : nullptr;
}

// Zeroes the record, then copies each field. Movable becomes -1 for true and 0 for false, the same
// encoding the callback flag uses.
void Fill(const TSondrelRegion& region, TSondrel3DRegion& record)
{
    record = {};
    record.Index = region.Index();
    record.Color = region.Color();
    record.Name = reinterpret_cast<const TSondrel3DChar*>(region.Name().utf16());
    record.Start = region.Start();
    record.End = region.End();
    record.User = region.User();
    record.Movable = region.Movable() ? -1 : 0;
}

// Bad marks an unknown format code. By-extension may also yield no format, but that result is
// passed on with bad still false.
std::optional<TSondrelLabelFormat> FormatOf(std::int32_t format, const QString& fileName, bool& bad)
{
    bad = false;
    switch (format) {
    case SONDREL3D_LABELS_BY_EXTENSION:
        return LabelFormatOfFile(fileName);
    case SONDREL3D_LABELS_AUDACITY:
        return TSondrelLabelFormat::Audacity;
    case SONDREL3D_LABELS_CSV:
        return TSondrelLabelFormat::Csv;
    case SONDREL3D_LABELS_JSON:
        return TSondrelLabelFormat::Json;
    default:
        bad = true;
        return std::nullopt;
    }
}

//! Copies Text into the host's buffer, cut to fit with its closing 0 (never a half surrogate pair).
void CopyError(const QString& text, TSondrel3DChar* buffer, std::int32_t length)
{
    // With no buffer or a non-positive length, nothing is written. For example, length 4 and text
    // "abcdef" give "abc" plus the closing 0. A trailing high surrogate is dropped so that no half
    // pair is written.
    if (!buffer || length <= 0)
        return;
    qsizetype count = std::min<qsizetype>(text.size(), length - 1);
    if (count > 0 && text.at(count - 1).isHighSurrogate())
        --count;
    std::memcpy(buffer, text.utf16(), static_cast<std::size_t>(count) * sizeof(TSondrel3DChar));
    buffer[count] = 0;
}

//! The checks the two label calls share: the window, the file name, the format and the units.
struct TLabelCall {
    // Set only once every check has passed.
    TSondrel3DWindow* Window = nullptr;
    QString FileName;
    std::optional<TSondrelLabelFormat> Format;
    double UnitsPerSecond = 0;
    // Stays 1 unless the units come from the loaded channel.
    double UnitsPerStep = 1;
};

// An error length of 0 is allowed and means no error text. Units per second of 0 means the units
// are taken from the loaded channel. Negative or non-finite units are refused.
bool PrepareLabelCall(TSondrel3DWindow* window, const TSondrel3DChar* fileName, std::int32_t format, double unitsPerSecond,
                      std::int32_t errorLength, TLabelCall& call)
{
    if (!LoadedItem(window) || !fileName || errorLength < 0 || !LibraryHostText(fileName, call.FileName) || call.FileName.isEmpty())
        return false;
    bool bad = false;
    call.Format = FormatOf(format, call.FileName, bad);
    if (bad || !std::isfinite(unitsPerSecond) || unitsPerSecond < 0)
        return false;
    call.Window = window;
    if (unitsPerSecond > 0) {
        call.UnitsPerSecond = unitsPerSecond;
    } else {
        const auto [perSecond, perStep] = window->LoadedUnits();
        call.UnitsPerSecond = perSecond;
        call.UnitsPerStep = perStep;
    }
    return true;
}

} // namespace

// Replaces any earlier handler. With no host callback set, the handler returns and leaves allow
// untouched. The host's flag starts at -1 or 0, and any nonzero value it leaves allows the change.
void TSondrel3DWindow::AttachRegionForwarding()
{
    FSondrel3D->OnRegionChange = [this](QObject*, TSondrelItem*, TSondrelRegion* region, TSondrelRegionChangeType changeType,
                                        bool& allow) {
        if (!region || !FRegionChangeCallback.load())
            return;
        TSondrel3DRegion record;
        Fill(*region, record);
        TSondrel3DBool flag = allow ? -1 : 0;
        CallHostNow([&] {
            // Read again inside the call, so a callback cleared in the meantime is not called.
            if (TRegionChangeCallback callback = FRegionChangeCallback.load())
                callback(this, static_cast<std::int32_t>(changeType), &record, &flag);
        });
        allow = flag != 0;
    };
}

// Derives units from the loaded channel's byte positions. Example: a channel that reports 2^30
// bytes as 6087 s at 44100 Hz has about 176400 bytes a second. That gives perFrame = round(176400
// / 44100) = 4, and the result is {176400, 4}. With no channel, no conversion function, a rate of
// 0, or a non-positive duration, the result is {rate, 1}.
std::pair<double, double> TSondrel3DWindow::LoadedUnits()
{
    const double rate = FChannelInfo.freq;
    const auto& audio = LibraryAudioBinding().functions();
    const std::uint32_t channel = FLoadedChannel;
    if (channel != 0 && audio.BASS_ChannelBytes2Seconds && rate > 0) {
        // Positions count bytes of the channel: its bytes per second, and per frame.
        constexpr QWORD probe = 1u << 30;
        const double seconds = audio.BASS_ChannelBytes2Seconds(channel, probe);
        if (seconds > 0) {
            const double perSecond = probe / seconds;
            // At least one unit per frame.
            const double perFrame = std::max(1.0, std::round(perSecond / rate));
            return { perFrame * rate, perFrame };
        }
    }
    return { rate, 1.0 };
}

extern "C" {

// A null Callback is stored too, and the forwarding handler then does nothing. Forwarding is
// attached again on every call.
SONDREL3D_API int32_t Sondrel3D_SetRegionCallback(TSondrel3DHandle Sondrel3DWindow, TRegionChangeCallback Callback)
{
    return Guarded([&]() -> std::int32_t {
        TSondrel3DWindow* window = LibraryIdleWindow(Sondrel3DWindow);
        if (!window)
            return refused;
        window->FRegionChangeCallback = Callback;
        window->AttachRegionForwarding();
        return SONDREL3D_OK;
    });
}

// Start and End must be finite, but their order is not checked here. A valid call that the regions
// decline returns SONDREL3D_DECLINED, not a refusal. Index is optional.
SONDREL3D_API int32_t Sondrel3D_AddRegion(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* Name, double Start,
                                          double End, TSondrel3DColor Color, TSondrel3DBool Movable, int64_t User,
                                          int32_t* Index)
{
    return Guarded([&]() -> std::int32_t {
        TSondrelItem* item = LoadedItem(LibraryIdleWindow(Sondrel3DWindow));
        TSondrelRegionData data;
        if (!item || !LibraryHostText(Name, data.Name) || !std::isfinite(Start) || !std::isfinite(End))
            return refused;
        data.Start = Start;
        data.End = End;
        data.Color = Color;
        data.Movable = Movable != 0;
        data.User = User;
        TSondrelRegion* region = item->Regions->Add(std::move(data));
        if (!region)
            return SONDREL3D_DECLINED;
        if (Index)
            *Index = region->Index();
        return SONDREL3D_OK;
    });
}

// Builds the region from the component's current selection. The selection decides whether the
// result is SONDREL3D_DECLINED.
SONDREL3D_API int32_t Sondrel3D_AddRegionFromSelection(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* Name,
                                                       int32_t* Index)
{
    return Guarded([&]() -> std::int32_t {
        TSondrel3DWindow* window = LibraryIdleWindow(Sondrel3DWindow);
        QString name;
        if (!LoadedItem(window) || !LibraryHostText(Name, name))
            return refused;
        TSondrelRegion* region = window->FSondrel3D->RegionFromSelection(name);
        if (!region)
            return SONDREL3D_DECLINED;
        if (Index)
            *Index = region->Index();
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_GetRegion(TSondrel3DHandle Sondrel3DWindow, int32_t Index, TSondrel3DRegion* Region)
{
    return Guarded([&]() -> std::int32_t {
        TSondrelItem* item = LoadedItem(LibraryIdleWindow(Sondrel3DWindow));
        // The index must lie in 0..Count-1.
        if (!item || !Region || Index < 0 || Index >= item->Regions->Count())
            return refused;
        Fill(*item->Regions->Items(Index), *Region);
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_ChangeRegion(TSondrel3DHandle Sondrel3DWindow, int32_t Index, const TSondrel3DChar* Name,
                                             double Start, double End, TSondrel3DColor Color, TSondrel3DBool Movable,
                                             int64_t User)
{
    return Guarded([&]() -> std::int32_t {
        TSondrelItem* item = LoadedItem(LibraryIdleWindow(Sondrel3DWindow));
        QString name;
        if (!item || Index < 0 || Index >= item->Regions->Count() || !LibraryHostText(Name, name) || !std::isfinite(Start)
            || !std::isfinite(End))
            return refused;
        TSondrelRegion* region = item->Regions->Items(Index);
        // Starts from the region's current data, so any fields this call does not set keep their
        // values.
        TSondrelRegionData data = region->Data();
        data.Name = name;
        data.Start = Start;
        data.End = End;
        data.Color = Color;
        data.Movable = Movable != 0;
        data.User = User;
        item->Regions->Change(region, std::move(data));
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_DeleteRegion(TSondrel3DHandle Sondrel3DWindow, int32_t Index)
{
    return Guarded([&]() -> std::int32_t {
        // Refused inside the display's callbacks: the code that called one may hold the region.
        TSondrelItem* item = LoadedItem(LibrarySteadyWindow(Sondrel3DWindow));
        if (!item || Index < 0 || Index >= item->Regions->Count())
            return refused;
        // A deletion the regions refuse returns SONDREL3D_DECLINED.
        return item->Regions->Delete(item->Regions->Items(Index)) ? SONDREL3D_OK : SONDREL3D_DECLINED;
    });
}

SONDREL3D_API int32_t Sondrel3D_GetRegionCount(TSondrel3DHandle Sondrel3DWindow)
{
    return Guarded([&]() -> std::int32_t {
        TSondrelItem* item = LoadedItem(LibraryIdleWindow(Sondrel3DWindow));
        // On success, the count itself is the return value.
        return item ? item->Regions->Count() : refused;
    });
}

SONDREL3D_API int32_t Sondrel3D_ImportLabels(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* FileName,
                                             int32_t Format, double UnitsPerSecond, TSondrel3DChar* Error,
                                             int32_t ErrorLength)
{
    return Guarded([&]() -> std::int32_t {
        TLabelCall call;
        // Refused inside the display's callbacks: each addition calls the host again.
        if (!PrepareLabelCall(LibrarySteadyWindow(Sondrel3DWindow), FileName, Format, UnitsPerSecond, ErrorLength, call))
            return refused;
        // Imports into item 0. UnitsPerStep is passed here, unlike in the export.
        const TLabelImportResult result =
            ImportLabelFile(*call.Window->FSondrel3D, 0, call.FileName, call.UnitsPerSecond, call.Format, call.UnitsPerStep);
        // The error text is copied even when it is empty, so the host's buffer then holds an empty
        // string.
        CopyError(result.Error, Error, ErrorLength);
        return result.Error.isEmpty() ? SONDREL3D_OK : SONDREL3D_BAD_FILE;
    });
}

SONDREL3D_API int32_t Sondrel3D_ExportLabels(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* FileName,
                                             int32_t Format, double UnitsPerSecond, TSondrel3DChar* Error,
                                             int32_t ErrorLength)
{
    return Guarded([&]() -> std::int32_t {
        TLabelCall call;
        // Export only reads the regions, so the Idle use is enough here.
        if (!PrepareLabelCall(LibraryIdleWindow(Sondrel3DWindow), FileName, Format, UnitsPerSecond, ErrorLength, call))
            return refused;
        // Writes item 0's regions using the resolved units per second and format.
        const QString error = ExportLabelFile(*call.Window->FSondrel3D, 0, call.FileName, call.UnitsPerSecond, call.Format);
        CopyError(error, Error, ErrorLength);
        return error.isEmpty() ? SONDREL3D_OK : SONDREL3D_BAD_FILE;
    });
}

} // extern "C"
