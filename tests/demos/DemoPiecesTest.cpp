// Plain pieces of the demos: anchored places, the Detailed data sets, the
// trace of scripted runs and the progress window.
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "component/Sondrel3D.h"
#include "demos/common/Anchors.h"
#include "demos/common/DemoTrace.h"
#include "demos/detailed/DetailedDataSets.h"
#include "demos/common/FormProgress.h"

namespace {

// The window grows by 100 each way, so a right or bottom anchor moves the control by 100, left
// with right or top with bottom stretches it by 100, and no anchors keep its centre at the same
// fraction; e.g. left bottom moves y from 600 to 700.
TEST(Anchors, ControlsKeepTheirDistancesToTheEdgesTheyAreAnchoredTo)
{
    const QSize design(992, 718);
    const QSize larger(1092, 818); // 100 wider and taller
    const QRect place(8, 600, 98, 25);
    struct Case {
        const char* name;
        TAnchors anchors;
        QRect expected;
    };
    const Case cases[] = {
        { "left top", akLeft | akTop, QRect(8, 600, 98, 25) },
        { "left bottom", akLeft | akBottom, QRect(8, 700, 98, 25) },
        { "right bottom", akRight | akBottom, QRect(108, 700, 98, 25) },
        { "all four stretch", akLeft | akTop | akRight | akBottom, QRect(8, 600, 198, 125) },
        { "left right bottom stretch wide", akLeft | akRight | akBottom, QRect(8, 700, 198, 25) },
        { "top right bottom", akTop | akRight | akBottom, QRect(108, 600, 98, 125) },
        { "none keeps the centre in proportion", 0, QRect() },
    };
    for (const Case& c : cases) {
        const QRect got = AnchoredRect(place, design, larger, c.anchors);
        // With no anchors only proportions and size are checked, since rounding decides the exact
        // pixel.
        if (c.anchors == 0) {
            // Centre at the same fraction of the width (within a pixel); top and bottom free too.
            EXPECT_NEAR(got.center().x() / 1092.0, place.center().x() / 992.0, 1.5 / 992) << c.name;
            EXPECT_NEAR(got.center().y() / 818.0, place.center().y() / 718.0, 1.5 / 718) << c.name;
            EXPECT_EQ(got.size(), place.size()) << c.name;
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
}

TEST(Anchors, AStretchedControlNeverGetsANegativeSize)
{
    // Right margin is 992 - 942 = 50 and bottom margin 718 - 594 = 124; a 40 x 100 window leaves
    // 40 - 8 - 50 = -18 by 100 - 8 - 124 = -32, which must clamp to 0 x 0.
    const QRect got = AnchoredRect(QRect(8, 8, 934, 586), QSize(992, 718), QSize(40, 100), akLeft | akTop | akRight | akBottom);
    EXPECT_EQ(got.topLeft(), QPoint(8, 8));
    EXPECT_EQ(got.size(), QSize(0, 0));
}

TEST(DetailedDataSets, EachGeneratorBuildsItsItemAndCurves)
{
    struct Case {
        TDetailedDataSet set;
        TSondrelType display;
        std::vector<TColor> colours;
        std::vector<TColor> bottoms; // empty: default
        std::uint32_t vertexType;
        double rangeMinimum;
        float lowest, highest; // sample bounds
    };
    const Case cases[] = {
        { TDetailedDataSet::Mono, TSondrelType::sdtMono, { 0x0000FF, 0x00FF00, 0x00FFFF }, {}, 3, 0.0, -1.0f, 1.0f },
        { TDetailedDataSet::Positive, TSondrelType::sdtPositive, { 0x0000FF, 0x00FF00, 0x00FFFF }, {}, 3, 0.0, 0.0f, 1.0f },
        { TDetailedDataSet::Stereo, TSondrelType::sdtStereo, { 0x0000FF, 0x00FF00 }, {}, 3, 0.0, -1.0f, 1.0f },
        { TDetailedDataSet::Gradient, TSondrelType::sdtPositive, { 0x0000FF, 0x00FF00, 0x00FFFF }, { 0x000080, 0x008000, 0x008080 }, 4,
          0.0, 0.0f, 1.0f },
    };
    // An offscreen component kept off the screen and laid out once before the generators run.
    TSondrel3D component;
    component.OffscreenRendering = true;
    component.resize(320, 200);
    component.setAttribute(Qt::WA_DontShowOnScreen);
    component.show();
    QApplication::processEvents();
    for (const Case& c : cases) {
        GenerateDetailedDataSet(component, c.set, false);
        // Each generator must leave exactly one item, so items of an earlier set do not remain.
        ASSERT_EQ(component.Items()->Count(), 1);
        TSondrelItem* item = component.Items()->Items(0);
        EXPECT_EQ(item->DisplayType, c.display);
        EXPECT_EQ(item->Axis->AxisY.RangeType, TSondrelItemAxisRangeType::sdiartCustom);
        EXPECT_EQ(item->Axis->AxisY.CustomRangeMaximum, 1.0);
        ASSERT_EQ(item->GraphItems->Count(), static_cast<int>(c.colours.size()));
        for (int g = 0; g < item->GraphItems->Count(); ++g) {
            TSondrelGraphItem* graph = item->GraphItems->Items(g);
            EXPECT_EQ(graph->Color, c.colours[g]);
            // Bottom colours are given, and so checked, only for the Gradient set.
            if (!c.bottoms.empty()) {
                EXPECT_EQ(graph->BottomColor, c.bottoms[g]);
            }
            EXPECT_EQ(graph->D3DVertexType, c.vertexType);
            EXPECT_EQ(graph->GraphDataType, TGraphDataType::sdgdtSample);
            // FillDetailedSamples writes the samples whose count and bounds are checked next.
            FillDetailedSamples(item, graph);
            ASSERT_EQ(graph->SampleCount, 500000u);
            const auto* samples = static_cast<const float*>(graph->Samples);
            float lowest = samples[0], highest = samples[0];
            for (std::uint32_t i = 0; i < graph->SampleCount; ++i) {
                lowest = std::min(lowest, samples[i]);
                highest = std::max(highest, samples[i]);
            }
            EXPECT_GE(lowest, c.lowest);
            EXPECT_LE(highest, c.highest);
        }
        if (c.set == TDetailedDataSet::Stereo) {
            EXPECT_EQ(item->GraphItems->Items(0)->StereoID, TSondrelGraphItemStereoID::sdgisidLeft);
            EXPECT_EQ(item->GraphItems->Items(1)->StereoID, TSondrelGraphItemStereoID::sdgisidRight);
        }
    }
}

TEST(DetailedDataSets, TheCurvesAreShiftedByOneRadianEach)
{
    TSondrel3D component;
    component.OffscreenRendering = true;
    component.resize(320, 200);
    component.setAttribute(Qt::WA_DontShowOnScreen);
    component.show();
    QApplication::processEvents();
    GenerateDetailedDataSet(component, TDetailedDataSet::Mono, false);
    TSondrelItem* item = component.Items()->Items(0);
    for (int g = 0; g < 3; ++g) {
        TSondrelGraphItem* graph = item->GraphItems->Items(g);
        FillDetailedSamples(item, graph);
        const auto* samples = static_cast<const float*>(graph->Samples);
        // Curve g starts at sin(g) and sample i is sin(i * 0.00001 + g); e.g. curve 1, sample 0 is
        // sin(1), about 0.841.
        EXPECT_FLOAT_EQ(samples[0], static_cast<float>(std::sin(g)));
        EXPECT_FLOAT_EQ(samples[499999], static_cast<float>(std::sin(499999 * 0.00001 + g)));
    }
}

// Eight threads each write 4000 padded lines into redirected standard output; every line must
// arrive whole and each thread's lines in their order.
TEST(DemoTrace, LinesFromSeveralThreadsArriveWhole)
{
    qputenv("SONDREL_DEMO_TRACE", "1");
    ASSERT_TRUE(DemoTraceEnabled()) << "the trace was read as off before this test set it";
    QTemporaryDir directory;
    const QString path = directory.filePath("trace.txt");
    // Standard output goes to a file while the threads write, unbuffered: every
    // write is a system call, which widens any gap inside a line.
    std::fflush(stdout);
    // A copy of the real standard output, restored once the threads are done.
    const int saved = dup(STDOUT_FILENO);
    const int file = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_GE(dup2(file, STDOUT_FILENO), 0);
    // The file's own descriptor can close once duplicated; standard output keeps the file open.
    close(file);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    constexpr int kThreads = 8;
    constexpr int kLines = 4000;
    const QString padding(60, QLatin1Char('x'));
    {
        // jthreads join when this block ends, so every write has finished before the flush and
        // restore.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, &padding] {
                for (int i = 0; i < kLines; ++i)
                    DemoTrace(QStringLiteral("thread=%1 line=%2 %3").arg(t).arg(i).arg(padding));
            });
    }
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // Full buffering is put back for the rest of the tests.
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);

    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = written.readAll().split('\n');
    // 32000 lines, each ended by '\n', split into 32001 parts, the last one empty.
    ASSERT_EQ(lines.size(), kThreads * kLines + 1); // the last line ends the file
    EXPECT_TRUE(lines.back().isEmpty());
    std::vector<int> next(kThreads, 0); // each thread's lines in its own order, none cut
    // A single digit for the thread admits 8 and 9, which the check below rejects.
    const QRegularExpression whole("^thread=(\\d) line=(\\d+) x{60}$");
    int broken = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QRegularExpressionMatch m = whole.match(QString::fromUtf8(lines[i]));
        // A line that does not match, or names no real thread, counts as broken.
        if (!m.hasMatch() || m.captured(1).toInt() >= kThreads) {
            ++broken;
            continue;
        }
        int& expected = next[m.captured(1).toInt()];
        // A line out of sequence counts once; expected then follows that line, so one gap is not
        // counted again for every later line.
        broken += m.captured(2).toInt() != expected;
        expected = m.captured(2).toInt() + 1;
    }
    EXPECT_EQ(broken, 0);
}

// The progress window must draw its bar exactly as with an enabled owner while the owner is
// disabled for a load.
TEST(ProgressWindow, KeepsItsNormalColoursWhileItsOwnerIsDisabledForALoad)
{
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    TForm2 progress(&owner);
    progress.ShowOverOwner();
    progress.ProgressBar1->setValue(60);
    // Reference image, taken while the owner is enabled.
    const QImage normal = progress.grab().toImage();
    progress.hide();
    // Two loads as the demos run them: the owner is disabled, then the window shown.
    for (int load = 0; load < 2; ++load) {
        owner.setEnabled(false);
        progress.ShowOverOwner();
        progress.ProgressBar1->setValue(60);
        EXPECT_TRUE(progress.ProgressBar1->isEnabled()) << load;
        // The whole grabbed image must equal the reference, pixel for pixel.
        EXPECT_TRUE(progress.grab().toImage() == normal) << "the bar is drawn greyed, load " << load;
        progress.hide();
        owner.setEnabled(true);
    }
}

} // namespace
