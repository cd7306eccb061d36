// The readout under the pointer over a waveform in a real window: the time as the
// captions write it at the same column, the value there, the label kept inside the
// view beside the pointer, and the host's event.
#include <gtest/gtest.h>

#include <QLabel>

#include "component/CaptionPositions.h"
#include "overview/OverviewFixture.h"

namespace {

struct ReadoutFixture : OverviewFixture {
    ReadoutFixture()
    {
        // The overview is switched off and the X axis captions are put at the bottom.
        component->SetShowOverview(false);
        component->SetShowReadout(true);
        item->Axis->AxisX.Position = TSondrelItemAxisXPosition::sdiapxBottom;
        // A view width that the grid divides evenly: each label's value stands exactly at its column.
        const int gridCount = item->Axis->AxisX.GridCount;
        // The extra width brings the view's width up to a multiple of the grid count; with 10 grid
        // lines and a width of 598 it adds (10 - 8) % 10 = 2, and when the width already divides
        // it adds (10 - 0) % 10 = 0.
        const int extra = (gridCount - component->PanelSample->width() % gridCount) % gridCount;
        // The host window and the component both grow by the same amount; the test below checks
        // that the view's width divides.
        host.resize(host.width() + extra, host.height());
        component->resize(component->width() + extra, component->height());
        // Every readout the component reports is kept so that the tests can count them.
        component->OnReadout = [this](QObject*, const TPointerReadout& readout) { events.push_back(readout); };
        QApplication::processEvents();
    }
    QWidget* View() const { return component->PanelSample; }
    std::vector<TPointerReadout> events;
};

TEST(PointerReadout, FixtureViewWidthIsAMultipleOfTheGrid)
{
    ReadoutFixture f;
    EXPECT_EQ(f.View()->width() % f.item->Axis->AxisX.GridCount, 0);
}

//! The caption labels' texts and the columns their grid lines stand at.
std::vector<std::pair<int, QString>> Captions(ReadoutFixture& f)
{
    // The captions are brought up to date first, so the labels' texts match the positions computed
    // below from the same scroll, length, grid and width.
    f.component->UpdateCaptions();
    THorizontalCaptionInput in;
    in.ScrollBarPosition = f.component->LogicalScrollPosition();
    in.ScrollBarMax = f.component->LogicalScrollMax();
    in.Length = f.item->Length();
    in.GridCount = f.item->Axis->AxisX.GridCount;
    in.ViewWidth = f.View()->width();
    const std::vector<THorizontalCaption> places = HorizontalCaptions(in);
    std::vector<std::pair<int, QString>> captions;
    const QList<QLabel*>& labels = f.component->CaptionLabelsX();
    EXPECT_EQ(std::size_t(labels.size()), places.size()) << "every step has its label at this size";
    for (std::size_t i = 0; i < places.size() && i < std::size_t(labels.size()); ++i)
        captions.emplace_back(places[i].GridX, labels[int(i)]->text());
    return captions;
}

TEST(PointerReadout, TimeIsTheCaptionsTextAtTheSameColumn)
{
    struct { const char* name; double zoom; double start; bool hostText; } const cases[] = {
        { "whole, numbers", 1, 0, false },
        { "zoomed and scrolled, numbers", 3, 400, false },
        { "whole, the host's texts", 1, 0, true },
        { "zoomed deep, the host's texts", 40, 512.5, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadoutFixture f;
        if (c.hostText)
            f.component->OnNeedAxisXText = [](QObject*, TSondrelItem*, double value) {
                // The host's text divides the value by 100 and shows three decimals, so 512.5
                // reads "5.125s".
                return QStringLiteral("%1s").arg(value / 100, 0, 'f', 3);
            };
        f.ZoomTo(c.zoom);
        f.component->MoveVisibleWindowStart(c.start);
        const auto captions = Captions(f);
        ASSERT_GE(captions.size(), 3u);
        for (const auto& [column, text] : captions) {
            f.Move(f.View(), column, 30);
            ASSERT_TRUE(f.component->Readout().Valid);
            // The first line of the readout text is the time, and it must read exactly like the
            // caption at the same column.
            EXPECT_EQ(f.component->Readout().Text.section(QLatin1Char('\n'), 0, 0).toStdString(), text.toStdString())
                << "column " << column;
        }
    }
}

TEST(PointerReadout, ValueIsTheSampleUnderThePointer)
{
    ReadoutFixture f;
    const auto* samples = static_cast<const float*>(f.graph->Samples);
    for (int x : { 5, 100, 300, 320, 400, 550 }) {
        f.Move(f.View(), x, 40);
        const TPointerReadout& readout = f.component->Readout();
        ASSERT_TRUE(readout.Valid) << x;
        // The 2000 samples span a length of 1000, so a time of 600 gives index 1200; the index is
        // capped at 1999 for the end.
        const auto index = std::min<std::size_t>(1999, std::size_t(readout.Time / 1000 * 2000));
        EXPECT_EQ(readout.Value, samples[index]) << x;
        // The first half is silence, so the value there is 0; after 499.5 it must be ±0.8, and
        // anything else is compared with 99 and fails.
        EXPECT_EQ(readout.Value, readout.Time < 499.5 ? 0.0f : std::abs(readout.Value) == 0.8f ? readout.Value : 99.0f);
        EXPECT_EQ(readout.GraphIndex, 0);
    }
}

TEST(PointerReadout, LabelBesideThePointerInsideTheView)
{
    ReadoutFixture f;
    const int w = f.View()->width(), h = f.View()->height();
    const QRect view(f.View()->mapTo(f.component, QPoint(0, 0)), f.View()->size());
    // The points are the four corners, each 3 pixels in from the edges or 10, and the centre, so
    // the label must move aside at every edge.
    struct { int x, y; } const places[] = { { 10, 10 }, { w - 3, 10 }, { 10, h - 3 }, { w - 3, h - 3 }, { w / 2, h / 2 } };
    for (const auto& p : places) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        f.Move(f.View(), p.x, p.y);
        QLabel* label = f.component->ReadoutLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_TRUE(view.contains(label->geometry())) << "inside the view";
        EXPECT_FALSE(label->geometry().contains(view.topLeft() + QPoint(p.x, p.y))) << "not under the pointer";
        EXPECT_EQ(label->text(), f.component->Readout().Text);
        const QPoint centre = label->geometry().center() - view.topLeft();
        // Beside means the label's centre is within half its size plus 40 pixels of the pointer on
        // each axis.
        EXPECT_LT(std::abs(centre.x() - p.x), label->width() / 2 + 40) << "next to the pointer";
        EXPECT_LT(std::abs(centre.y() - p.y), label->height() / 2 + 40) << "next to the pointer";
    }
}

TEST(PointerReadout, TheHostHearsOfEveryChangeAndOfTheLeave)
{
    ReadoutFixture f;
    f.Move(f.View(), 50, 20);
    // Only the y changes here, so the column and the readout text stay the same and no event is
    // sent.
    f.Move(f.View(), 50, 25); // same column, same texts: no new event
    f.Move(f.View(), 400, 20);
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_TRUE(f.events[0].Valid);
    EXPECT_EQ(f.events[1].Text, f.component->Readout().Text);
    // Leaving the view sends one more event, which is invalid, and hides the label.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.View(), &leave);
    ASSERT_EQ(f.events.size(), 3u);
    EXPECT_FALSE(f.events[2].Valid);
    EXPECT_FALSE(f.component->ReadoutLabel()->isVisible());

    // With the readout switched off, moving the pointer sends nothing and leaves the readout
    // invalid.
    f.component->SetShowReadout(false);
    f.events.clear();
    f.Move(f.View(), 300, 20);
    EXPECT_TRUE(f.events.empty()) << "switched off: no event";
    EXPECT_FALSE(f.component->Readout().Valid);
    EXPECT_FALSE(f.component->ReadoutLabel()->isVisible());
}

} // namespace
