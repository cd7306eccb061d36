// The display library as a plain C host meets it: bound with dlopen, put into the host's own Xlib
// window under a window manager, driven through every exported function and by real X input.
// The test process has no Qt of its own: the library brings it.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AudioTestFiles.h"
#include "CHost.h"
#include "Sondrel3DAudio.h"

namespace {

using sondrel::audio::test::ScratchDirectory;

// Reinterprets the char16_t buffer without converting it. The pointer lives only as long as the
// u16string, so it is used on named strings or within one full expression.
const TSondrel3DChar* Text(const std::u16string& text) { return reinterpret_cast<const TSondrel3DChar*>(text.c_str()); }
// Widens each byte into one code unit, so the result is right only for ASCII text such as the
// scratch paths.
std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

//! What the callbacks saw, and on which thread.
struct Seen {
    // The thread that runs the test. Check compares every recording callback's thread against it.
    std::thread::id hostThread;
    // Sticky: once a callback runs elsewhere it stays true until SetUp replaces seen. TearDown
    // then fails the test.
    bool wrongThread = false;
    std::vector<std::vector<double>> selections;
    std::vector<double> plays;
    std::vector<std::pair<int, std::u16string>> markerChanges;
    std::vector<int> progress;
    TSondrel3DBool markerAnswer = -1; //!< what the marker callback leaves in *Allow (-1: unchanged)
    int pauses = 0;
    std::vector<double> mouseValues; //!< XValue of each mouse move
    void Check() { wrongThread = wrongThread || std::this_thread::get_id() != hostThread; }
};
// A global, because the extern "C" callbacks get only the handle and no user pointer to reach test
// state. SetUp replaces it before each test.
Seen seen;

extern "C" {
static int32_t OnProgress(TSondrel3DHandle, int32_t percent)
{
    seen.Check();
    seen.progress.push_back(percent);
    return 0;
}
static void OnSelection(TSondrel3DHandle, double start, double end, double length)
{
    seen.Check();
    seen.selections.push_back({start, end, length});
}
static void OnPlay(TSondrel3DHandle, double position)
{
    seen.Check();
    seen.plays.push_back(position);
}
static void OnPause(TSondrel3DHandle)
{
    seen.Check();
    ++seen.pauses;
}
// Copies the name one code unit at a time up to its terminator; a null Name gives an empty name.
// *allow is written only when markerAnswer is not -1, so by default the library's own value
// stands.
static int32_t OnMarkerChange(TSondrel3DHandle, int32_t changeType, TSondrel3DMarker* marker, TSondrel3DBool* allow)
{
    seen.Check();
    std::u16string name;
    for (const TSondrel3DChar* c = marker->Name; c && *c; ++c)
        name += static_cast<char16_t>(*c);
    seen.markerChanges.emplace_back(changeType, name);
    if (seen.markerAnswer != -1)
        *allow = seen.markerAnswer;
    return 0;
}
static void OnMouseMove(TSondrel3DHandle, int32_t, int32_t, double value, int32_t)
{
    seen.Check();
    seen.mouseValues.push_back(value);
}
// Constant answers, position 0 and stopped, so in most tests the display never sees playback
// running.
static double OnNeedPlaybackPosition(TSondrel3DHandle) { return 0.0; }
static int32_t OnNeedPlayStatus(TSondrel3DHandle) { return SONDREL3D_STOPPED; }
}

// Each call returns a fresh record, so a test can change its copy (GridVisible, SampleScroll)
// without affecting others. Create writes the display's window into the Handle field of the record
// it is given, which tests then read as the view.
TSondrel3DCreateParameters DefaultParameters()
{
    TSondrel3DCreateParameters p {};
    p.MaximumVertexCount = 200000;
    p.SampleColor = 0x00FF00;
    p.BackgroundColor = 0x101010;
    p.AllowSelection = -1;
    p.AllowQuickPlay = -1;
    p.AllowWheelZoom = -1;
    p.Animate = 0; // no animation: commands take effect at once
    p.ScrollBarHeight = 14;
    p.ShowSelection = -1;
    p.AnimationDuration = 100;
    p.AxisXVisible = 1;
    p.AxisYVisible = 1;
    p.GridVisible = 3;
    p.GridColor = 0x303030;
    p.ControlsColor = 0x00FF00;
    p.ControlsHotColor = 0x00FFFF;
    p.ControlsFontSize = 8;
    p.Scale = 96;
    return p;
}

// The X window, window manager, bound library and scratch files are shared by the whole suite.
// Each test gets a new display, created in SetUp and freed in TearDown.
class LibraryHost : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        seen.hostThread = std::this_thread::get_id();
        ASSERT_EQ(chost_open_window(&host, 800, 500), 0) << "no X display";
        // A window manager changes how embedding must be done; run under one as hosts do.
        windowManager = chost_start_window_manager(&host);
        ASSERT_GE(windowManager, 0) << "openbox did not start";
        char error[512] = {};
        // chost_bind fills the function table used as library; on failure, error holds the text
        // that the assertion prints.
        ASSERT_EQ(chost_bind(SONDREL3D_LIBRARY_PATH, &library, error, sizeof error), 0) << error;

        // Allocated with new so it lives across all the tests of the suite; TearDownTestSuite
        // deletes it.
        scratch = new ScratchDirectory();
        wavePath = scratch->file("stereo.wav");
        modulePath = scratch->file("tune.mod");
        // 88200 stereo float frames at 44100 Hz make two seconds. The display reports lengths in
        // bytes: 88200 * 2 * 4 = 705600, written below as 88200.0 * 8 or 88200.0 * 2 * 4.
        ASSERT_TRUE(sondrel::audio::test::writeSoundFile(wavePath, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100,
                                                         sondrel::audio::test::makeSignal(2, 44100, 88200, 220, 0.8)));
        // The module file is used by LoadResults to show that a waveform load refuses a module
        // while a sonogram load takes it.
        ASSERT_TRUE(sondrel::audio::test::writeBytes(modulePath, sondrel::audio::test::makeProTrackerModule()));
    }
    static void TearDownTestSuite()
    {
        delete scratch;
        chost_close(&host);
        chost_stop_window_manager(windowManager);
    }

protected:
    void SetUp() override
    {
        // Replaces the whole record so the counts and marker answer of one test cannot leak into
        // the next. hostThread is set again because Seen {} clears it.
        seen = Seen {};
        seen.hostThread = std::this_thread::get_id();
        parameters = DefaultParameters();
        // Create also writes the display's own X window into parameters.Handle, which the tests
        // use as the target of clicks and size queries.
        handle = library.Create(host.window, &parameters);
        ASSERT_NE(handle, nullptr);
        // The entries are positional and follow the field order of TSondrel3DCallbacks. The two
        // trailing null entries leave those callbacks unset; one test sets MouseMoveCallback by
        // name.
        callbacks = {OnProgress, OnSelection, OnNeedPlaybackPosition, OnPlay, OnPause, OnNeedPlayStatus, OnMarkerChange, nullptr, nullptr};
        ASSERT_EQ(library.SetCallbacks(handle, &callbacks), 0);
        // Lets the new display map itself and take the host window's size before a test starts.
        Pump(200);
    }
    void TearDown() override
    {
        // Tests that free the display themselves set handle to nullptr, so it is not freed a
        // second time here.
        if (handle) {
            EXPECT_EQ(library.Free(handle), 0);
        }
        // Pumping after Free lets any deferred release run. The thread check comes afterwards, so
        // callbacks made during the free are covered too.
        Pump(50);
        EXPECT_FALSE(seen.wrongThread) << "a callback ran on another thread";
    }
    void Pump(int milliseconds) { chost_pump(&library, &host, milliseconds); }
    //! Pumps until done() holds or seconds pass.
    bool PumpUntil(const std::function<bool()>& done, int seconds = 5)
    {
        // Pumps in 20 ms steps, seconds * 50 rounds in all: the default of 5 gives 250 rounds. The
        // final check after the loop also counts a condition met during the last pump.
        for (int i = 0; i < seconds * 50; ++i) {
            if (done())
                return true;
            Pump(20);
        }
        return done();
    }
    // Returns only the third output of GetSelection, the total length in bytes as the tests
    // compare it. It stays -1 if the call does not write it. A failed EXPECT is recorded, but the
    // function still returns.
    double Length()
    {
        double start = -1, end = -1, length = -1;
        EXPECT_EQ(library.GetSelection(handle, &start, &end, &length), 0);
        return length;
    }
    // Asks for indices 0, 1, 2 and so on until GetMarker refuses one. The count is right only
    // while markers are numbered densely from 0, and it is 0 when there are none.
    int MarkerCount()
    {
        TSondrel3DMarker marker {};
        int count = 0;
        while (library.GetMarker(handle, count, &marker) == 0)
            ++count;
        return count;
    }

    // static inline lets the static suite hooks and every test share these members without a
    // definition outside the class.
    static inline CHostLibrary library {};
    static inline CHostWindow host {};
    static inline int windowManager = 0;
    static inline ScratchDirectory* scratch = nullptr;
    static inline std::string wavePath, modulePath;
    TSondrel3DCreateParameters parameters {};
    TSondrel3DCallbacks callbacks {};
    // nullptr means TearDown has nothing to free.
    TSondrel3DHandle handle = nullptr;
};

TEST_F(LibraryHost, TheDisplayFillsTheHostWindowAndFollowsItsSize)
{
    ASSERT_NE(parameters.Handle, 0u) << "the display's window is written at offset 112";
    // The view must be a direct child of the host window, not a top-level window of its own.
    EXPECT_EQ(chost_parent_of(&host, parameters.Handle), host.window);
    int width = 0, height = 0;
    // Waits until the view has the host's 800 x 500 size, then again after each host resize. The
    // last wait checks the width only.
    EXPECT_TRUE(PumpUntil([&] { return chost_window_size(&host, parameters.Handle, &width, &height) && width == 800 && height == 500; }))
        << width << " x " << height;
    chost_resize(&host, 640, 420);
    EXPECT_TRUE(PumpUntil([&] { return chost_window_size(&host, parameters.Handle, &width, &height) && width == 640 && height == 420; }))
        << width << " x " << height;
    EXPECT_EQ(library.ReAlignIntegratedWindow(handle), 0);
    chost_resize(&host, 800, 500);
    EXPECT_TRUE(PumpUntil([&] { return chost_window_size(&host, parameters.Handle, &width, &height) && width == 800; }));
}

TEST_F(LibraryHost, LoadResults)
{
    // A stream the host owns. The library only reads it in the channel cases, so the host frees it
    // at the end.
    const DWORD hostChannel = BASS_StreamCreateFile(FALSE, wavePath.c_str(), 0, 0, 0x00220100u);
    ASSERT_NE(hostChannel, 0u);
    const std::u16string wave = Utf16(wavePath), module = Utf16(modulePath), missing = Utf16(wavePath + ".missing"), empty;
    // 88200 frames * 2 channels * 4 bytes = 705600, the length the display shows for the whole
    // file.
    const double waveBytes = 88200.0 * 2 * 4;
    const struct {
        const char* what;
        std::function<int32_t()> load;
        int32_t result;
        double length; //!< the length shown afterwards (0: closed)
    } cases[] = {
        {"file waveform", [&] { return library.LoadAudioFileWaveform(handle, Text(wave)); }, 0, waveBytes},
        {"file sonogram", [&] { return library.LoadAudioFileSonogram(handle, Text(wave)); }, 0, waveBytes},
        {"module as waveform: no module attempt", [&] { return library.LoadAudioFileWaveform(handle, Text(module)); }, 2, 0},
        {"module as sonogram", [&] { return library.LoadAudioFileSonogram(handle, Text(module)); }, 0, -1},
        {"missing file", [&] { return library.LoadAudioFileWaveform(handle, Text(missing)); }, 2, 0},
        {"empty name", [&] { return library.LoadAudioFileWaveform(handle, Text(empty)); }, 2, 0},
        {"null name", [&] { return library.LoadAudioFileSonogram(handle, nullptr); }, 2, 0},
        {"host channel waveform", [&] { return library.LoadBASSChannelWaveform(handle, hostChannel, 1000, 3000); }, 0, 3000.0 * 2 * 4},
        {"host channel sonogram", [&] { return library.LoadBASSChannelSonogram(handle, hostChannel, 0, 44100); }, 0, 44100.0 * 2 * 4},
        {"channel 0", [&] { return library.LoadBASSChannelWaveform(handle, 0, 0, 100); }, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the wave file shown. A failing load that leaves length 0 therefore
        // proves it closed what was shown rather than keeping it.
        ASSERT_NE(library.LoadAudioFileWaveform(handle, Text(wave)), -1); // something shown before each case
        EXPECT_EQ(c.load(), c.result);
        Pump(30);
        // A length of -1 in a case means only that something of positive length is shown, because
        // the module's byte length is not fixed here.
        if (c.length >= 0)
            EXPECT_EQ(Length(), c.length);
        else
            EXPECT_GT(Length(), 0.0);
    }
    // The host's channel survived every close: it is the host's.
    EXPECT_NE(BASS_ChannelGetLength(hostChannel, BASS_POS_BYTE), ~QWORD {0});
    // The handle must still be valid after an explicit close as well. BASS_ChannelGetLength
    // returns all ones for a channel that no longer exists.
    EXPECT_EQ(library.CloseFile(handle), 0);
    EXPECT_NE(BASS_ChannelGetLength(hostChannel, BASS_POS_BYTE), ~QWORD {0});
    BASS_StreamFree(hostChannel);
}

TEST_F(LibraryHost, CommandsSelectionAndMarkers)
{
    const std::u16string wave = Utf16(wavePath);
    ASSERT_EQ(library.LoadAudioFileWaveform(handle, Text(wave)), 0);
    const double length = Length();
    // 88200 frames * 8 bytes per stereo float frame = 705600.
    ASSERT_EQ(length, 88200.0 * 8);

    // SetSelection takes the values exactly and calls no callback. Only SelectAll below reports a
    // selection, and it does so by the time of the next pump.
    EXPECT_EQ(library.SetSelection(handle, 800, 1600), 0);
    double start = 0, end = 0, total = 0;
    EXPECT_EQ(library.GetSelection(handle, &start, &end, &total), 0);
    EXPECT_EQ(start, 800);
    EXPECT_EQ(end, 1600);
    EXPECT_TRUE(seen.selections.empty()) << "setting the selection calls nothing";

    EXPECT_EQ(library.Zoom(handle), 0);
    EXPECT_EQ(library.ShowAll(handle), 0);
    EXPECT_EQ(library.SelectAll(handle), 0);
    Pump(50);
    ASSERT_FALSE(seen.selections.empty());
    EXPECT_EQ(seen.selections.back(), (std::vector<double> {0, length, length}));

    // The non-ASCII characters check that a UTF-16 name comes back from GetMarker unit for unit.
    const std::u16string intro = u"Intro \u00e9\u266a";
    // The marker callback runs inside AddMarker: markerChanges has its entry before any pump.
    EXPECT_EQ(library.AddMarker(handle, Text(intro), 8000, 0x0000FF, -1, -1, 42), 0);
    ASSERT_EQ(seen.markerChanges.size(), 1u);
    EXPECT_EQ(seen.markerChanges[0].first, SONDREL3D_MARKER_ADD);
    TSondrel3DMarker marker {};
    ASSERT_EQ(library.GetMarker(handle, 0, &marker), 0);
    std::u16string name;
    for (const TSondrel3DChar* c = marker.Name; *c; ++c)
        name += static_cast<char16_t>(*c);
    EXPECT_EQ(name, intro);
    EXPECT_EQ(marker.Index, 0);
    EXPECT_EQ(marker.Position, 8000);
    EXPECT_EQ(marker.User, 42);

    // An addition the host refuses adds nothing and still answers 0.
    seen.markerAnswer = 0;
    EXPECT_EQ(library.AddMarker(handle, Text(u"Refused"), 16000, 0, -1, -1, 7), 0);
    // Restored to -1 so later additions leave the library's own answer in place.
    seen.markerAnswer = -1;
    EXPECT_EQ(MarkerCount(), 1);

    const struct {
        int32_t index;
        int32_t result;
    } bounds[] = {{-1, -1}, {0, 0}, {1, -1}, {INT32_MAX, -1}, {INT32_MIN, -1}};
    for (const auto& b : bounds) {
        TSondrel3DMarker untouched {};
        // 99 marks the record, so any write that a refused call made to it would show.
        untouched.User = 99;
        EXPECT_EQ(library.GetMarker(handle, b.index, &untouched), b.result) << b.index;
        if (b.result != 0) {
            EXPECT_EQ(untouched.User, 99) << "a refused index leaves the record alone";
        }
    }

    // Parameters alone change nothing; a re-initialisation with a display loaded applies them.
    TSondrel3DCreateParameters changed = DefaultParameters();
    changed.GridVisible = 0;
    // SetParameters applies nothing on its own. ReInitialize then keeps the loaded file, so the
    // length stays 705600.
    EXPECT_EQ(library.SetParameters(handle, &changed), 0);
    EXPECT_EQ(library.ReInitialize(handle), 0);
    EXPECT_EQ(Length(), length);
    EXPECT_EQ(library.CloseFile(handle), 0);
    EXPECT_EQ(library.ReInitialize(handle), 0) << "nothing loaded: nothing to do";
    EXPECT_EQ(Length(), 0);
    // Item-0 calls without a display loaded change nothing and do not fail.
    EXPECT_EQ(library.SetSelection(handle, 1, 2), 0);
    EXPECT_EQ(library.AddMarker(handle, Text(u"none"), 1, 0, 0, 0, 0), 0);
    // The marker went with the closed file, so index 0 is refused.
    EXPECT_EQ(library.GetMarker(handle, 0, &marker), -1);
}

TEST_F(LibraryHost, ClicksOnTheViewReachTheHostOnItsThread)
{
    const std::u16string wave = Utf16(wavePath);
    ASSERT_EQ(library.LoadAudioFileWaveform(handle, Text(wave)), 0);
    Pump(300);
    // The view window that Create wrote into the fixture's parameters; the clicks go to it
    // directly.
    const unsigned long view = parameters.Handle;
    // Left button: selection start; middle button: quick play from there.
    chost_click(&library, &host, view, 300, 250, 1);
    // The callbacks arrive while events are pumped, on the test thread, which TearDown checks.
    EXPECT_TRUE(PumpUntil([] { return !seen.selections.empty(); })) << "no selection callback";
    chost_click(&library, &host, view, 500, 250, 2);
    EXPECT_TRUE(PumpUntil([] { return !seen.plays.empty(); })) << "no play callback";
    // Guards back(), which would be undefined on an empty vector after a failed wait.
    if (!seen.plays.empty()) {
        EXPECT_GT(seen.plays.back(), 0.0);
        EXPECT_LT(seen.plays.back(), Length());
    }
}

TEST_F(LibraryHost, ARightClickOnAMarkerAsksTheHostBeforeDeleting)
{
    // The handler is set by name; the positional list in SetUp leaves it null.
    callbacks.MouseMoveCallback = OnMouseMove; // attached by the load that follows
    ASSERT_EQ(library.SetCallbacks(handle, &callbacks), 0);
    const std::u16string wave = Utf16(wavePath);
    ASSERT_EQ(library.LoadAudioFileWaveform(handle, Text(wave)), 0);
    Pump(300);
    const unsigned long view = parameters.Handle;
    // Half the length: 705600 / 2 = 352800 bytes into the file.
    const double position = Length() / 2;
    ASSERT_EQ(library.AddMarker(handle, Text(u"target"), position, 0x00FFFF, -1, -1, 5), 0);
    Pump(300);
    // The pixel over the marker: the one whose mouse-move value (what the view maps it to) is nearest.
    int x = -1;
    double nearest = 1e300;
    // Moves across columns 100 to 700 in steps of 3 (201 positions) on row 250, waiting up to 1 s
    // at each for the value that column maps to. Columns with no callback are skipped, and on a
    // tie the first column is kept.
    for (int column = 100; column <= 700; column += 3) {
        seen.mouseValues.clear();
        chost_move(&host, view, column, 250);
        if (!PumpUntil([] { return !seen.mouseValues.empty(); }, 1))
            continue;
        if (std::abs(seen.mouseValues.back() - position) < nearest) {
            nearest = std::abs(seen.mouseValues.back() - position);
            x = column;
        }
    }
    ASSERT_GE(x, 0) << "no mouse-move callback";

    const struct {
        TSondrel3DBool answer;
        int markersAfter;
    } cases[] = {{0, 1}, {-1, 0}};
    for (const auto& c : cases) {
        seen.markerChanges.clear();
        seen.markerAnswer = c.answer;
        chost_move(&host, view, x + 1, 250); // hover first, as a person does
        Pump(100);
        // Button 3, the right button, on the marker's column.
        chost_click(&library, &host, view, x, 250, 3);
        // Waits for a delete request among all the changes seen, whatever else arrived.
        EXPECT_TRUE(PumpUntil([] {
            for (const auto& change : seen.markerChanges)
                if (change.first == SONDREL3D_MARKER_DELETE)
                    return true;
            return false;
        })) << "no delete asked with answer " << c.answer;
        EXPECT_EQ(MarkerCount(), c.markersAfter) << "answer " << c.answer;
    }
    // Put back so the default answer holds for TearDown's free.
    seen.markerAnswer = -1;
}

TEST_F(LibraryHost, BadInputIsRefusedAndChangesNothing)
{
    const std::u16string wave = Utf16(wavePath);
    ASSERT_EQ(library.LoadAudioFileWaveform(handle, Text(wave)), 0);
    // The selection and the marker set here are checked again at the end, to show that no refused
    // call below changed them.
    ASSERT_EQ(library.SetSelection(handle, 80, 160), 0);
    ASSERT_EQ(library.AddMarker(handle, Text(u"kept"), 400, 0, -1, -1, 1), 0);

    TSondrel3DCreateParameters other = DefaultParameters();
    // Created and freed at once, to get a handle that the library has let go.
    TSondrel3DHandle freed = library.Create(host.window, &other);
    ASSERT_NE(freed, nullptr);
    ASSERT_EQ(library.Free(freed), 0);
    const auto never = reinterpret_cast<TSondrel3DHandle>(&other); // an address the library never handed out
    // A high surrogate followed by 'b' instead of a low surrogate.
    const TSondrel3DChar unpaired[] = {'a', 0xD800, 'b', 0};
    const TSondrel3DChar lowAlone[] = {0xDC00, 0};
    double value = 0;
    TSondrel3DMarker marker {};
    TSondrel3DCallbacks someCallbacks {};
    TSondrel3DCreateParameters badText = DefaultParameters();
    // The bad text is in CustomControls, so SetParameters and Create below must refuse the whole
    // record.
    badText.CustomControls = unpaired;

    const struct {
        const char* what;
        std::function<int32_t()> call;
    } refusals[] = {
        {"free of a freed handle", [&] { return library.Free(freed); }},
        {"zoom with a freed handle", [&] { return library.Zoom(freed); }},
        {"load with a foreign address", [&] { return library.LoadAudioFileWaveform(never, Text(wave)); }},
        {"null handle", [&] { return library.SelectAll(nullptr); }},
        {"close of a foreign address", [&] { return library.CloseFile(never); }},
        {"null parameters", [&] { return library.SetParameters(handle, nullptr); }},
        {"null callbacks", [&] { return library.SetCallbacks(handle, nullptr); }},
        {"null selection output", [&] { return library.GetSelection(handle, &value, nullptr, &value); }},
        {"null marker record", [&] { return library.GetMarker(handle, 0, nullptr); }},
        {"unpaired high surrogate in a marker name", [&] { return library.AddMarker(handle, unpaired, 1, 0, 0, 0, 0); }},
        {"lone low surrogate in a file name", [&] { return library.LoadAudioFileWaveform(handle, lowAlone); }},
        {"unpaired surrogate in a sonogram file name", [&] { return library.LoadAudioFileSonogram(handle, unpaired); }},
        {"unpaired surrogate in the custom controls", [&] { return library.SetParameters(handle, &badText); }},
        {"negative start sample", [&] { return library.LoadBASSChannelWaveform(handle, 1, -1, 10); }},
        {"negative sample count", [&] { return library.LoadBASSChannelSonogram(handle, 1, 0, -10); }},
        {"callbacks of a freed handle", [&] { return library.SetCallbacks(freed, &someCallbacks); }},
        {"marker of a freed handle", [&] { return library.GetMarker(freed, 0, &marker); }},
    };
    // Every refusal must answer -1, whether its fault is a handle, a null pointer, text or a
    // range.
    for (const auto& r : refusals)
        EXPECT_EQ(r.call(), -1) << r.what;

    // Calls from another thread are refused too, whatever they are.
    const struct {
        const char* what;
        std::function<int32_t()> call;
    } foreignThread[] = {
        {"select all", [&] { return library.SelectAll(handle); }},
        {"close", [&] { return library.CloseFile(handle); }},
        {"set selection", [&] { return library.SetSelection(handle, 0, 1); }},
        {"free", [&] { return library.Free(handle); }},
        {"process events", [&] { return library.ProcessEvents(); }},
        {"create", [&] { return library.Create(host.window, &other) == nullptr ? -1 : 0; }},
    };
    for (const auto& f : foreignThread) {
        int32_t result = 0;
        // Each call runs on a new thread that is joined at once, so result is written before it is
        // read. A Create that succeeded there would give 0 and fail the check.
        std::thread([&] { result = f.call(); }).join();
        EXPECT_EQ(result, -1) << f.what;
    }

    // Create refuses what it cannot use.
    EXPECT_EQ(library.Create(host.window, nullptr), nullptr);
    EXPECT_EQ(library.Create(0x7FFFFFF0u, &other), nullptr) << "a window id that does not exist";
    // Window 0, and below it bad text, refused like the window that does not exist.
    EXPECT_EQ(library.Create(0, &other), nullptr);
    EXPECT_EQ(library.Create(host.window, &badText), nullptr);

    // Nothing changed.
    double start = 0, end = 0, length = 0;
    EXPECT_EQ(library.GetSelection(handle, &start, &end, &length), 0);
    EXPECT_EQ(start, 80);
    EXPECT_EQ(end, 160);
    // The full length of 705600 bytes, so the file is still loaded too.
    EXPECT_EQ(length, 88200.0 * 8);
    EXPECT_EQ(MarkerCount(), 1);
}

TEST_F(LibraryHost, LoadCloseAndReloadCycles)
{
    const std::u16string wave = Utf16(wavePath);
    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE(cycle);
        // Even cycles load a waveform, odd cycles a sonogram, so each kind follows a close of the
        // other.
        ASSERT_EQ(cycle % 2 ? library.LoadAudioFileSonogram(handle, Text(wave)) : library.LoadAudioFileWaveform(handle, Text(wave)), 0);
        Pump(100);
        EXPECT_EQ(library.Zoom(handle), 0);
        EXPECT_EQ(library.SelectAll(handle), 0);
        Pump(50);
        EXPECT_EQ(library.CloseFile(handle), 0);
        // Each close leaves nothing shown.
        EXPECT_EQ(Length(), 0);
    }
}

TEST_F(LibraryHost, AFreeFromInsideACallbackIsDeferred)
{
    const std::u16string wave = Utf16(wavePath);
    ASSERT_EQ(library.LoadAudioFileWaveform(handle, Text(wave)), 0);
    // Static, because the callback below is a lambda without captures, which is the only kind that
    // converts to a C function pointer. 1 means the callback never ran.
    static int32_t freeResult;
    freeResult = 1;
    static CHostLibrary* api = &library;
    TSondrel3DCallbacks freeing {};
    freeing.SelectionCallback = [](TSondrel3DHandle h, double, double, double) { freeResult = api->Free(h); };
    ASSERT_EQ(library.SetCallbacks(handle, &freeing), 0);
    // SelectAll calls the selection callback before it returns, so the free's result is checked
    // without pumping.
    EXPECT_EQ(library.SelectAll(handle), 0);
    EXPECT_EQ(freeResult, 0);
    EXPECT_EQ(library.Zoom(handle), -1) << "the handle is refused from the moment of the free";
    // Lets the deferred release run before the test ends.
    Pump(100);
    // Already freed, so TearDown must not free it again.
    handle = nullptr;
}

TEST_F(LibraryHost, AClickGivesTheDisplayTheFocusDirectlyOrThroughItsXEmbedEmbedder)
{
    const struct {
        const char* name;
        bool embedder;
    } cases[] = {{"plain host window", false}, {"XEmbed embedder", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A window of its own for each case, so the focus changes do not touch the suite's host
        // window.
        CHostWindow owner {};
        ASSERT_EQ(chost_open_window(&owner, 400, 300), 0);
        TSondrel3DCreateParameters p = DefaultParameters();
        TSondrel3DHandle display = library.Create(owner.window, &p);
        ASSERT_NE(display, nullptr);
        const unsigned long view = p.Handle;
        chost_pump(&library, &owner, 200);
        if (c.embedder) {
            // Makes the owner act as the view's XEmbed embedder, which counts the focus requests
            // it receives.
            chost_embed(&owner, view);
            chost_pump(&library, &owner, 200);
        }
        // The host's window holds the X focus, as an embedder's top-level does.
        chost_set_focus(&owner, owner.window);
        chost_click(&library, &owner, view, 200, 150, 1);
        // Waits up to 100 * 20 ms: with an embedder, until a focus request arrives; without one,
        // until the X focus is on the view.
        for (int i = 0; i < 100 && (c.embedder ? owner.focus_requests == 0 : chost_focus(&owner) != view); ++i)
            chost_pump(&library, &owner, 20);
        chost_pump(&library, &owner, 200);
        if (c.embedder) {
            // The embedder was asked, with the click's time, and keeps the X focus it gives on.
            EXPECT_GE(owner.focus_requests, 1);
            EXPECT_NE(owner.last_request_time, 0u);
            EXPECT_EQ(chost_focus(&owner), owner.window);
        } else {
            // With no embedder, the display takes the X focus itself.
            EXPECT_EQ(chost_focus(&owner), view);
        }
        // The display is freed before its host window is closed.
        EXPECT_EQ(library.Free(display), 0);
        chost_pump(&library, &owner, 100);
        chost_close(&owner);
    }
}

TEST_F(LibraryHost, ADisplayWhoseHostWindowWasDestroyedCanStillBeFreed)
{
    CHostWindow second {};
    ASSERT_EQ(chost_open_window(&second, 400, 300), 0);
    TSondrel3DCreateParameters p = DefaultParameters();
    TSondrel3DHandle display = library.Create(second.window, &p);
    ASSERT_NE(display, nullptr);
    const std::u16string wave = Utf16(wavePath);
    ASSERT_EQ(library.LoadAudioFileWaveform(display, Text(wave)), 0);
    Pump(300);
    // The host window goes away while the display is still loaded in it.
    chost_destroy_window(&second);
    Pump(300);
    // Free still answers 0 for a display whose parent window no longer exists.
    EXPECT_EQ(library.Free(display), 0);
    Pump(100);
    // Closes what else the host holds; the window itself was already destroyed.
    chost_close(&second);
    // The other display still works.
    EXPECT_EQ(library.LoadAudioFileWaveform(handle, Text(wave)), 0);
    Pump(100);
}

//! What a callback of the display does with the library while it runs, for the tests below.
struct Reentry {
    CHostLibrary* api = nullptr;
    std::function<void(TSondrel3DHandle)> inside; //!< run once, from the first callback that arrives
    bool ran = false;
    // Runs inside only once. Later callbacks, for example from the same trigger, do nothing. ran
    // also lets a test see that a callback came at all.
    void Run(TSondrel3DHandle h)
    {
        if (ran || !inside)
            return;
        ran = true;
        inside(h);
    }
};
// A global for the same reason as seen: the callbacks get no user pointer. Tests reset it with
// Reentry {}.
Reentry reentry;

extern "C" {
static int32_t ReentrantMarkerChange(TSondrel3DHandle h, int32_t, TSondrel3DMarker*, TSondrel3DBool*)
{
    // Leaves *allow untouched, so the library's own answer decides whether the marker is added.
    reentry.Run(h);
    return 0;
}
static void ReentrantSelection(TSondrel3DHandle h, double, double, double) { reentry.Run(h); }
}

TEST_F(LibraryHost, CallsThatWouldReplaceTheDisplayAreRefusedInsideItsOwnCallbacks)
{
    const DWORD hostChannel = BASS_StreamCreateFile(FALSE, wavePath.c_str(), 0, 0, 0x00220100u);
    ASSERT_NE(hostChannel, 0u);
    const std::u16string wave = Utf16(wavePath);
    // 705600 bytes, the file's full length.
    const double waveBytes = 88200.0 * 2 * 4;
    const struct {
        const char* what;
        std::function<int32_t(TSondrel3DHandle)> call;
    } calls[] = {
        {"close", [&](TSondrel3DHandle h) { return library.CloseFile(h); }},
        {"file waveform", [&](TSondrel3DHandle h) { return library.LoadAudioFileWaveform(h, Text(wave)); }},
        {"file sonogram", [&](TSondrel3DHandle h) { return library.LoadAudioFileSonogram(h, Text(wave)); }},
        {"channel waveform", [&](TSondrel3DHandle h) { return library.LoadBASSChannelWaveform(h, hostChannel, 0, 4000); }},
        {"channel sonogram", [&](TSondrel3DHandle h) { return library.LoadBASSChannelSonogram(h, hostChannel, 0, 4000); }},
        {"re-initialisation", [&](TSondrel3DHandle h) { return library.ReInitialize(h); }},
    };
    // The marker callback runs inside Sondrel3D_AddMarker, the selection callback inside Sondrel3D_SelectAll;
    // both go on using the display's item after the host returns.
    const struct {
        const char* what;
        std::function<int32_t()> trigger;
        // After a reload the marker trigger leaves just its own marker, because the callback does
        // not refuse it; SelectAll adds none.
        int markersAfter;
    } triggers[] = {
        {"marker callback", [&] { return library.AddMarker(handle, Text(u"m"), 800, 0, -1, -1, 1); }, 1},
        {"selection callback", [&] { return library.SelectAll(handle); }, 0},
    };
    callbacks.MarkerChangeCallback = ReentrantMarkerChange;
    callbacks.SelectionCallback = ReentrantSelection;
    ASSERT_EQ(library.SetCallbacks(handle, &callbacks), 0);
    for (const auto& t : triggers) {
        for (const auto& c : calls) {
            SCOPED_TRACE(std::string(t.what) + ": " + c.what);
            // Each case reloads the file, so any change a case made cannot carry over into the
            // next.
            ASSERT_EQ(library.LoadAudioFileWaveform(handle, Text(wave)), 0);
            // Stays 1 if the call inside never ran.
            int32_t inside = 1;
            reentry = Reentry {};
            reentry.inside = [&](TSondrel3DHandle h) { inside = c.call(h); };
            EXPECT_EQ(t.trigger(), 0);
            EXPECT_TRUE(reentry.ran);
            // The call must be refused, and the display must still show the whole file afterwards.
            EXPECT_EQ(inside, -1) << "accepted inside the display's own callback";
            EXPECT_EQ(Length(), waveBytes) << "the display no longer shows the file";
            EXPECT_EQ(MarkerCount(), t.markersAfter);
            Pump(20);
        }
    }
    // Cleared so that the callbacks below do nothing.
    reentry = Reentry {};
    // Outside the callbacks the same calls are accepted again.
    EXPECT_EQ(library.ReInitialize(handle), 0);
    EXPECT_EQ(library.CloseFile(handle), 0);
    BASS_StreamFree(hostChannel);
}

//! Calls of the playback-position and play-status callbacks, counted from the moment of a free.
std::atomic<bool> freedNow {false};
// Atomic, because the comment in the test below says the drawing thread calls these callbacks.
// They skip seen.Check, so TearDown's thread check does not cover them.
std::atomic<int> callsAfterFree {0}, callsBeforeFree {0};
extern "C" {
static double CountedPlaybackPosition(TSondrel3DHandle)
{
    (freedNow ? callsAfterFree : callsBeforeFree)++;
    return 0.0;
}
// Answers "playing", so with SampleScroll set the display keeps asking on every frame.
static int32_t CountedPlayStatus(TSondrel3DHandle)
{
    (freedNow ? callsAfterFree : callsBeforeFree)++;
    return SONDREL3D_PLAYING;
}
}

TEST_F(LibraryHost, AFreeInsideACallbackEndsItsCallbacksAndItsDrawingAtOnce)
{
    // Following the playback, every frame asks for the play status and the position.
    parameters.SampleScroll = -1;
    ASSERT_EQ(library.SetParameters(handle, &parameters), 0);
    callbacks.NeedPlaybackPositionCallback = CountedPlaybackPosition;
    callbacks.NeedPlayStatusCallback = CountedPlayStatus;
    callbacks.SelectionCallback = ReentrantSelection;
    ASSERT_EQ(library.SetCallbacks(handle, &callbacks), 0);
    // The counters are globals and keep their values across tests, so they are reset first.
    freedNow = false;
    callsAfterFree = 0;
    callsBeforeFree = 0;
    const std::u16string wave = Utf16(wavePath);
    ASSERT_EQ(library.LoadAudioFileWaveform(handle, Text(wave)), 0);
    // More than 10 calls before the free show that the frames do ask the host, so a count of 0
    // after the free means something.
    ASSERT_TRUE(PumpUntil([] { return callsBeforeFree > 10; })) << "the frames do not ask the host";
    reentry = Reentry {};
    int32_t freeResult = 1;
    reentry.inside = [&](TSondrel3DHandle h) {
        // freedNow is set only after Free returns, so any call counted after it came after the
        // free.
        freeResult = library.Free(h);
        freedNow = true;
        // The host goes on working inside its callback; the drawing thread must not call it meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    EXPECT_EQ(library.SelectAll(handle), 0);
    EXPECT_EQ(freeResult, 0);
    Pump(200);
    // During the 300 ms sleep and the 200 ms pump, no call may reach the host.
    EXPECT_EQ(callsAfterFree, 0) << "the display called its host after Sondrel3D_Free returned";
    reentry = Reentry {};
    // Already freed, so TearDown must not free it again.
    handle = nullptr;
}

TEST_F(LibraryHost, ADisplayFreedInsideItsCallbackIsReleasedOnlyAfterTheCallbackReturned)
{
    const std::u16string wave = Utf16(wavePath);
    const struct {
        const char* what;
        std::function<int32_t(TSondrel3DHandle)> trigger;
    } triggers[] = {
        {"marker callback inside AddMarker", [&](TSondrel3DHandle h) { return library.AddMarker(h, Text(u"m"), 800, 0, -1, -1, 1); }},
        {"selection callback inside SelectAll", [&](TSondrel3DHandle h) { return library.SelectAll(h); }},
    };
    for (const auto& t : triggers) {
        SCOPED_TRACE(t.what);
        TSondrel3DCreateParameters p = DefaultParameters();
        // A second display in the suite's host window, next to the fixture's one, so its release
        // can be watched through its own view window.
        TSondrel3DHandle display = library.Create(host.window, &p);
        ASSERT_NE(display, nullptr);
        TSondrel3DCallbacks reentrant {};
        reentrant.MarkerChangeCallback = ReentrantMarkerChange;
        reentrant.SelectionCallback = ReentrantSelection;
        ASSERT_EQ(library.SetCallbacks(display, &reentrant), 0);
        ASSERT_EQ(library.LoadAudioFileWaveform(display, Text(wave)), 0);
        Pump(100);
        const unsigned long view = p.Handle;
        int width = 0, height = 0;
        bool existedAfterPumping = false;
        int32_t freeResult = 1;
        reentry = Reentry {};
        reentry.inside = [&](TSondrel3DHandle h) {
            freeResult = library.Free(h);
            // The host pumps events inside its callback, as a nested GLib loop would.
            Pump(100);
            // The view must still exist after the pump, because the release waits for the callback
            // to return.
            existedAfterPumping = chost_window_size(&host, view, &width, &height) != 0;
        };
        EXPECT_EQ(t.trigger(display), 0);
        EXPECT_EQ(freeResult, 0);
        EXPECT_TRUE(existedAfterPumping) << "released while its callback still ran";
        EXPECT_EQ(library.Zoom(display), -1) << "the handle is refused once freed";
        // Waits until the size query fails, that is, until the view window is gone.
        EXPECT_TRUE(PumpUntil([&] { return chost_window_size(&host, view, &width, &height) == 0; }))
            << "not released after the callback returned";
    }
    reentry = Reentry {};
}

} // namespace
