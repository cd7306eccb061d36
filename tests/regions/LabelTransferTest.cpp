// Markers and regions of a display out to label files and back: the same markers and regions (times
// to the sample) in each format, and a file that fails leaves the display as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "component/LabelTransfer.h"
#include "component/Sondrel3D.h"

namespace {

// Positions on the display are in samples at this rate, while label files hold seconds.
constexpr double kRate = 44100;

struct Transfer : ::testing::Test {
    Transfer()
    {
        // One item is added and its length set before each test; ImportLabelFile and
        // ExportLabelFile address it as item 0.
        item = component.Items()->Add();
        item->SetLength(kRate * 3600); // an hour
    }
    // Region i takes marker (3 - i)'s name, so each name appears on both a marker and a region.
    // For position 1 this gives a marker at 7922 and a region from 104730 to 148829. Each region
    // ends 44099 samples (kRate - 1) times (i + 1) after its start, so its length in seconds is
    // not a round number.
    void Fill(TSondrelItem* target)
    {
        const char* names[] = { "tab\there", "comma, \"quoted\"", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5", "plain" };
        std::int64_t position = 1;
        for (int i = 0; i < 4; ++i) {
            TSondrelMarker* marker = target->Markers->Add();
            marker->Name = QString::fromUtf8(names[i]);
            marker->Position = static_cast<double>(position * 7919 + 3); // odd sample positions
            TSondrelRegionData data;
            data.Start = static_cast<double>(position * 104729 + 1);
            data.End = data.Start + 44099 * (i + 1);
            data.Name = QString::fromUtf8(names[3 - i]);
            // The colours run 0x102030, 0x204060, 0x306090 and 0x4080C0, all different, so a
            // mix-up between regions would show.
            data.Color = 0x102030u * static_cast<std::uint32_t>(i + 1);
            target->Regions->Add(data);
            // Positions run 1, 37, 1369, 50653, so the later times in seconds carry many digits.
            position *= 37;
        }
    }
    TSondrel3D component;
    TSondrelItem* item = nullptr;
    QTemporaryDir folder;
};

TEST_F(Transfer, RoundTripInEachFormatKeepsMarkersAndRegionsToTheSample)
{
    Fill(item);
    for (const char* name : { "labels.txt", "labels.csv", "labels.json" }) {
        SCOPED_TRACE(name);
        const QString file = folder.filePath(QString::fromLatin1(name));
        // An empty QString means the export succeeded; any text is the error.
        ASSERT_EQ(ExportLabelFile(component, 0, file, kRate), QString());
        // The import goes into a new component, so counts of exactly 4 show that every label was
        // read once and nothing else was there.
        TSondrel3D other;
        TSondrelItem* target = other.Items()->Add();
        target->SetLength(kRate * 3600);
        const TLabelImportResult result = ImportLabelFile(other, 0, file, kRate);
        ASSERT_EQ(result.Error, QString());
        EXPECT_EQ(result.Markers, 4);
        EXPECT_EQ(result.Regions, 4);
        // Sorted by time in the file; match them up by name.
        for (std::int32_t i = 0; i < 4; ++i) {
            const TSondrelMarker* marker = item->Markers->Items(i);
            bool found = false;
            for (std::int32_t j = 0; j < 4; ++j)
                if (target->Markers->Items(j)->Name == marker->Name) {
                    found = true;
                    // Exact equality: converting seconds back to samples has to land on the same
                    // sample in every format, including Audacity's six decimals.
                    EXPECT_EQ(double(target->Markers->Items(j)->Position), double(marker->Position));
                }
            EXPECT_TRUE(found) << marker->Name.toStdString();
            const TSondrelRegion* region = item->Regions->Items(i);
            found = false;
            for (std::int32_t j = 0; j < 4; ++j) {
                const TSondrelRegion* back = target->Regions->Items(j);
                if (back->Name() == region->Name()) {
                    found = true;
                    EXPECT_EQ(back->Start(), region->Start());
                    EXPECT_EQ(back->End(), region->End());
                    // Colours are only compared for JSON, since the other two formats do not carry
                    // them.
                    if (QString::fromLatin1(name).endsWith(QStringLiteral(".json"))) {
                        EXPECT_EQ(back->Color(), region->Color()) << "JSON keeps colours";
                    }
                }
            }
            EXPECT_TRUE(found) << region->Name().toStdString();
        }
    }
}

TEST_F(Transfer, FailedImportLeavesTheDisplayAsItWas)
{
    Fill(item);
    const QString file = folder.filePath(QStringLiteral("bad.csv"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Two good rows come before the broken one, so the counts below also show that those two
        // were not added either.
        out.write("start,end,label\n1,2,fine\n3,4,also fine\n5,x,broken\n");
    }
    const TLabelImportResult result = ImportLabelFile(component, 0, file, kRate);
    // The message is the file path, then ": ", then the label reader's "line N: reason".
    EXPECT_EQ(result.Error, file + QStringLiteral(": line 4: end \"x\" is not a number of seconds"));
    EXPECT_EQ(item->Markers->Count(), 4);
    EXPECT_EQ(item->Regions->Count(), 4);
    // The other ways to fail say why as well.
    EXPECT_TRUE(ImportLabelFile(component, 0, folder.filePath(QStringLiteral("missing.txt")), kRate).Error.contains(QStringLiteral("missing.txt")));
    // A sample rate of 0 is refused, because seconds cannot be turned into samples with it.
    EXPECT_TRUE(ImportLabelFile(component, 0, file, 0).Error.contains(QStringLiteral("sample rate")));
    // Item 3 does not exist, since only item 0 was added.
    EXPECT_TRUE(ImportLabelFile(component, 3, file, kRate).Error.contains(QStringLiteral("no item")));
    EXPECT_TRUE(ImportLabelFile(component, 0, folder.filePath(QStringLiteral("x.wav")), kRate).Error.contains(QStringLiteral("not a label file")));
    // Export errors come back as a non-empty string, the same way as import errors.
    EXPECT_FALSE(ExportLabelFile(component, 0, QStringLiteral("/nonexistent-folder/x.csv"), kRate).isEmpty());
    // None of the failed calls above changed the four markers and four regions.
    EXPECT_EQ(item->Markers->Count(), 4);
    EXPECT_EQ(item->Regions->Count(), 4);
}

TEST_F(Transfer, AudacitySpectralLinesGoBackOut)
{
    const QByteArray text = "1.000000\t2.000000\tbird\n\\\t1200.000000\t5400.500000\n3.000000\t3.000000\tclick\n";
    // ImportLabelText parses bytes already in memory, with the format given instead of taken from
    // a file name.
    const TLabelImportResult result = ImportLabelText(component, 0, text, kRate, TSondrelLabelFormat::Audacity);
    ASSERT_EQ(result.Error, QString());
    // The "bird" span becomes a region starting at 1.0 s times 44100, which is 44100 samples.
    EXPECT_EQ(item->Regions->Items(0)->Start(), kRate);
    // "click" has start equal to end, so it becomes a marker, at 3 times 44100 = 132300 samples,
    // rather than a region.
    EXPECT_EQ(double(item->Markers->Items(0)->Position), 3 * kRate);
    // Exporting gives back the same bytes, so the frequency line must have been kept with the
    // region and written back out under it.
    EXPECT_EQ(ExportLabelText(component, 0, kRate, TSondrelLabelFormat::Audacity), text);
}

} // namespace
