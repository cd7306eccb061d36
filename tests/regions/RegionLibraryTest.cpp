// Regions and label files through the C interface, on an offscreen display showing a real file: the
// calls, the callback and what it may refuse, the calls refused from inside it, and label files in
// seconds of the loaded audio.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "AudioTestFiles.h"
#include "Sondrel3DClass.h"
#include "Sondrel3DLibraryDefs.h"
#include "component/Sondrel3D.h"

namespace {

// The library's strings are UTF-16: names are passed in this way and read back out through
// char16_t.
const TSondrel3DChar* Text(const std::u16string& text) { return reinterpret_cast<const TSondrel3DChar*>(text.c_str()); }
std::u16string Utf16(const QString& text) { return text.toStdU16String(); }

// TSeen records each callback as (type, index) and keeps what each call made from inside the
// callback returned; Refuse makes the callback veto the change.
struct TSeen {
    std::vector<std::pair<int, int>> Events; // type, index
    bool Refuse = false;
    int DeleteInside = 0, ImportInside = 0, GetInside = 0;
    std::u16string ImportFile;
};
// The callback is a plain function with no user-data argument, so it reaches the fixture through
// this pointer, set in SetUp and cleared in TearDown.
TSeen* seen = nullptr;

// The callback sets *allow to 0 only when Refuse is set, and it tries a delete, an import and a
// get every time so their results can be checked against what is refused inside a callback.
int32_t OnRegion(TSondrel3DHandle h, int32_t type, TSondrel3DRegion* region, TSondrel3DBool* allow)
{
    seen->Events.push_back({ type, region->Index });
    if (seen->Refuse)
        *allow = 0;
    TSondrel3DRegion copy {};
    seen->DeleteInside = Sondrel3D_DeleteRegion(h, region->Index);
    seen->ImportInside = Sondrel3D_ImportLabels(h, Text(seen->ImportFile), SONDREL3D_LABELS_BY_EXTENSION, 0, nullptr, 0);
    seen->GetInside = Sondrel3D_GetRegion(h, region->Index, &copy);
    return 0;
}

struct RegionLibrary : ::testing::Test {
    void SetUp() override
    {
        seen = &events;
        const QString path = folder.filePath(QStringLiteral("tone.wav"));
        // A two-second mono float tone at 44100 Hz, so each second of audio is kBytesPerSecond
        // units.
        ASSERT_TRUE(sondrel::audio::test::writeSoundFile(path.toStdString(), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100,
                                                         sondrel::audio::test::makeSignal(1, 44100, 44100 * 2, 220, 0.8)));
        // inside.csv is never written; only the result code of the import made inside the callback
        // is checked.
        events.ImportFile = Utf16(folder.filePath(QStringLiteral("inside.csv")));
        handle = Open(path);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override
    {
        // Every handle from Open is freed, including extra displays a test opened.
        for (TSondrel3DHandle h : handles)
            Sondrel3D_Free(h);
        seen = nullptr;
    }
    // Open returns nullptr if creating the display or loading the file fails. The handle is stored
    // before the load, so TearDown frees it either way.
    TSondrel3DHandle Open(const QString& path)
    {
        TSondrel3DCreateParameters p {};
        p.MaximumVertexCount = 100000;
        p.SampleColor = 0xFFFFFF;
        TSondrel3DHandle h = Sondrel3D_CreateOffscreen(&p, 640, 360, 1.0);
        if (!h)
            return nullptr;
        handles.push_back(h);
        const std::u16string name = Utf16(path);
        if (Sondrel3D_LoadAudioFileWaveform(h, Text(name)) != 0)
            return nullptr;
        return h;
    }
    QTemporaryDir folder;
    TSeen events;
    TSondrel3DHandle handle = nullptr;
    std::vector<TSondrel3DHandle> handles;
    // 44100 samples of 4 bytes each makes 176400. With a rate of 0, label files convert between
    // seconds and these units.
    static constexpr double kBytesPerSecond = 44100 * 4; // mono float
};

TEST_F(RegionLibrary, CallsAndTheCallback)
{
    const std::u16string name = u"chorus \u00e9";
    int32_t index = -5;
    // Start 2000 and end 1000 are given the wrong way round, and the region is stored as 1000 to
    // 2000.
    ASSERT_EQ(Sondrel3D_AddRegion(handle, Text(name), 2000, 1000, 0x0000FF, -1, 42, &index), SONDREL3D_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Sondrel3D_GetRegionCount(handle), 1);
    TSondrel3DRegion region {};
    ASSERT_EQ(Sondrel3D_GetRegion(handle, 0, &region), SONDREL3D_OK);
    EXPECT_EQ(region.Start, 1000);
    EXPECT_EQ(region.End, 2000);
    EXPECT_EQ(region.User, 42);
    EXPECT_EQ(region.Color, 0x0000FFu);
    EXPECT_NE(region.Movable, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(region.Name)), name);
    // Passing 0 after the colour, where AddRegion was given -1, leaves the region not movable.
    ASSERT_EQ(Sondrel3D_ChangeRegion(handle, 0, Text(u"verse"), 10, 20, 0x00FF00, 0, 7), SONDREL3D_OK);
    ASSERT_EQ(Sondrel3D_GetRegion(handle, 0, &region), SONDREL3D_OK);
    EXPECT_EQ(region.Start, 10);
    EXPECT_EQ(region.Movable, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(region.Name)), u"verse");

    // The callback hears additions and deletions and may refuse them; inside it the calls that would
    // free what the display holds are refused, the others answer.
    ASSERT_EQ(Sondrel3D_SetRegionCallback(handle, OnRegion), SONDREL3D_OK);
    // The new region is added after the first one, at index 1, and the callback is told of that
    // index.
    ASSERT_EQ(Sondrel3D_AddRegion(handle, Text(u"b"), 100, 200, 0, -1, 0, &index), SONDREL3D_OK);
    EXPECT_EQ(index, 1);
    // Only the addition is heard, because the earlier ChangeRegion ran before the callback was
    // set.
    EXPECT_EQ(events.Events, (std::vector<std::pair<int, int>> { { SONDREL3D_REGION_ADD, 1 } }));
    // Deleting, and importing (which would add regions), are refused inside the callback, while
    // reading a region still works.
    EXPECT_EQ(events.DeleteInside, SONDREL3D_REFUSED);
    EXPECT_EQ(events.ImportInside, SONDREL3D_REFUSED);
    EXPECT_EQ(events.GetInside, SONDREL3D_OK);
    EXPECT_EQ(Sondrel3D_GetRegionCount(handle), 2);
    events.Refuse = true;
    // A declined addition returns SONDREL3D_DECLINED, and a null index pointer is accepted.
    EXPECT_EQ(Sondrel3D_AddRegion(handle, Text(u"c"), 1, 2, 0, -1, 0, nullptr), SONDREL3D_DECLINED);
    EXPECT_EQ(Sondrel3D_DeleteRegion(handle, 0), SONDREL3D_DECLINED);
    EXPECT_EQ(Sondrel3D_GetRegionCount(handle), 2);
    events.Refuse = false;
    // Deleting index 0 moves the region that was at index 1 down to index 0.
    EXPECT_EQ(Sondrel3D_DeleteRegion(handle, 0), SONDREL3D_OK);
    EXPECT_EQ(Sondrel3D_GetRegionCount(handle), 1);
    ASSERT_EQ(Sondrel3D_GetRegion(handle, 0, &region), SONDREL3D_OK);
    EXPECT_EQ(region.Start, 100) << "the later region moved down";
    EXPECT_EQ(Sondrel3D_SetSelection(handle, 300, 900), SONDREL3D_OK);
    // The new region takes its start and end from the selection set just before.
    ASSERT_EQ(Sondrel3D_AddRegionFromSelection(handle, Text(u"sel"), &index), SONDREL3D_OK);
    ASSERT_EQ(Sondrel3D_GetRegion(handle, index, &region), SONDREL3D_OK);
    EXPECT_EQ(region.Start, 300);
    EXPECT_EQ(region.End, 900);

    // Refused input.
    EXPECT_EQ(Sondrel3D_GetRegion(handle, 9, &region), SONDREL3D_REFUSED);
    EXPECT_EQ(Sondrel3D_GetRegion(handle, 0, nullptr), SONDREL3D_REFUSED);
    EXPECT_EQ(Sondrel3D_DeleteRegion(handle, -1), SONDREL3D_REFUSED);
    // A NaN position is refused.
    EXPECT_EQ(Sondrel3D_AddRegion(handle, Text(u"x"), NAN, 1, 0, 0, 0, nullptr), SONDREL3D_REFUSED);
    const char16_t unpaired[] = { 0xD800, 0 };
    // An unpaired high surrogate is not valid UTF-16, so the name is refused.
    EXPECT_EQ(Sondrel3D_AddRegion(handle, reinterpret_cast<const TSondrel3DChar*>(unpaired), 1, 2, 0, 0, 0, nullptr), SONDREL3D_REFUSED);
    EXPECT_EQ(Sondrel3D_ChangeRegion(handle, 5, nullptr, 1, 2, 0, 0, 0), SONDREL3D_REFUSED);
    // A pointer that no Sondrel3D_Create call returned is refused as a handle.
    EXPECT_EQ(Sondrel3D_GetRegionCount(reinterpret_cast<TSondrel3DHandle>(&region)), SONDREL3D_REFUSED);
}

TEST_F(RegionLibrary, LabelFilesInSecondsOfTheLoadedAudio)
{
    // 0.5 s and 1.25 s of the loaded audio, in kBytesPerSecond units; the result 0 is
    // SONDREL3D_OK.
    ASSERT_EQ(Sondrel3D_AddRegion(handle, Text(u"a, \"b\""), 0.5 * kBytesPerSecond, 1.25 * kBytesPerSecond, 0, -1, 0, nullptr), 0);
    ASSERT_EQ(Sondrel3D_AddMarker(handle, Text(u"hit"), 0.75 * kBytesPerSecond, 0xFF, -1, -1, 0), 0);
    const std::u16string csv = Utf16(folder.filePath(QStringLiteral("out.csv")));
    // The buffer starts out non-empty, so the check below shows that a success writes an empty
    // string into it.
    TSondrel3DChar error[256] = { 1 };
    // A rate of 0 means positions are converted with the loaded audio's kBytesPerSecond.
    ASSERT_EQ(Sondrel3D_ExportLabels(handle, Text(csv), SONDREL3D_LABELS_BY_EXTENSION, 0, error, 256), SONDREL3D_OK);
    EXPECT_EQ(error[0], 0);
    QFile written(QString::fromStdU16String(csv));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The CSV has a header and CRLF line ends, times as short decimals, the name quoted with its
    // quotes doubled, and the marker as a row whose start equals its end.
    EXPECT_EQ(written.readAll(), QByteArray("start,end,label\r\n0.5,1.25,\"a, \"\"b\"\"\"\r\n0.75,0.75,hit\r\n"));

    // Back into another display of the same file: the same positions.
    TSondrel3DHandle other = Open(folder.filePath(QStringLiteral("tone.wav")));
    ASSERT_NE(other, nullptr);
    // A second display of the same audio turns seconds back into the same units, so the positions
    // match.
    ASSERT_EQ(Sondrel3D_ImportLabels(other, Text(csv), SONDREL3D_LABELS_CSV, 0, nullptr, 0), SONDREL3D_OK);
    TSondrel3DRegion region {};
    ASSERT_EQ(Sondrel3D_GetRegion(other, 0, &region), SONDREL3D_OK);
    EXPECT_EQ(region.Start, 0.5 * kBytesPerSecond);
    EXPECT_EQ(region.End, 1.25 * kBytesPerSecond);
    TSondrel3DMarker marker {};
    ASSERT_EQ(Sondrel3D_GetMarker(other, 0, &marker), SONDREL3D_OK);
    EXPECT_EQ(marker.Position, 0.75 * kBytesPerSecond);

    // A bad file: the reason with its line, cut to the buffer; nothing added.
    const QString badPath = folder.filePath(QStringLiteral("bad.txt"));
    {
        QFile bad(badPath);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("1\t2\tok\n4\t3\tbackwards\n");
    }
    const std::u16string bad = Utf16(badPath);
    ASSERT_EQ(Sondrel3D_ImportLabels(other, Text(bad), SONDREL3D_LABELS_BY_EXTENSION, 0, error, 256), SONDREL3D_BAD_FILE);
    const QString message = QString::fromUtf16(reinterpret_cast<const char16_t*>(error));
    EXPECT_TRUE(message.endsWith(QStringLiteral("line 2: end before start"))) << message.toStdString();
    // A buffer of 6 holds 5 characters and the terminator, so the message is cut to 5 characters.
    TSondrel3DChar small[6];
    EXPECT_EQ(Sondrel3D_ImportLabels(other, Text(bad), SONDREL3D_LABELS_BY_EXTENSION, 0, small, 6), SONDREL3D_BAD_FILE);
    EXPECT_EQ(std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(small)), 5u);
    EXPECT_EQ(Sondrel3D_GetRegionCount(other), 1);
    // An explicit rate: units per second as given.
    ASSERT_EQ(Sondrel3D_ImportLabels(other, Text(csv), SONDREL3D_LABELS_CSV, 1000, nullptr, 0), SONDREL3D_OK);
    ASSERT_EQ(Sondrel3D_GetRegion(other, 1, &region), SONDREL3D_OK);
    EXPECT_EQ(region.Start, 500);
    // Format 9 is not a format, a null path is refused, and so is a negative rate on export.
    EXPECT_EQ(Sondrel3D_ImportLabels(other, Text(csv), 9, 0, nullptr, 0), SONDREL3D_REFUSED);
    EXPECT_EQ(Sondrel3D_ImportLabels(other, nullptr, 0, 0, nullptr, 0), SONDREL3D_REFUSED);
    EXPECT_EQ(Sondrel3D_ExportLabels(other, Text(csv), 0, -1, nullptr, 0), SONDREL3D_REFUSED);
}

} // namespace
