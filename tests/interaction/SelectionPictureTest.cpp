// What the user sees after a left and a right click: the selection band
// between the clicked columns, in the frame the view panel's window shows.
#include <gtest/gtest.h>

#include <QImage>

#include "interaction/ViewFixture.h"

namespace {

struct Rgb {
    int r, g, b;
};

Rgb At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return { qRed(p), qGreen(p), qBlue(p) };
}

bool IsLime(const Rgb& c) { return c.r < 40 && c.g > 215 && c.b < 40; }
bool IsGrey(const Rgb& c, int level) { return std::abs(c.r - level) <= 6 && std::abs(c.g - level) <= 6 && std::abs(c.b - level) <= 6; }

TEST(SelectionPicture, BandLiesBetweenTheClickedColumns)
{
    struct { double left, right; } const cases[] = { { 150, 700 }, { 420, 520 }, { 20, 980 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " ... " << c.right);
        ViewFixture f;
        f.item->BackColor = 0x404040;
        f.item->SelectionColor = 0x808080;
        f.item->SelectionLineColor = 0x00FF00;
        f.item->Axis->AxisX.GridVisible = false;
        f.item->Axis->AxisY.GridVisible = false;
        f.item->Axis->CenterLine = false;
        f.item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
        f.item->Axis->AxisY.CustomRangeMaximum = 1.0;
        f.item->Axis->AxisY.CustomRangeMinimum = -1.0;
        f.component->ReInitialize();
        const int x1 = f.ColumnOf(c.left), x2 = f.ColumnOf(c.right);
        f.Click(Qt::LeftButton, x1);
        f.Click(Qt::RightButton, x2);
        f.component->Render();
        const QImage frame = f.component->LastFrame();
        ASSERT_FALSE(frame.isNull());
        ASSERT_EQ(frame.width(), f.Width());
        // A row well above the graphs (they stay within +-0.2 of the middle).
        const int row = frame.height() / 8;
        std::vector<int> edges;
        for (int x = 0; x < frame.width(); ++x)
            if (IsLime(At(frame, x, row)))
                edges.push_back(x);
        ASSERT_FALSE(edges.empty());
        for (int x : edges)
            EXPECT_TRUE(std::abs(x - x1) <= 3 || std::abs(x - x2) <= 3) << "edge line at column " << x;
        EXPECT_LE(std::abs(edges.front() - x1), 3);
        EXPECT_LE(std::abs(edges.back() - x2), 3);
        // Inside the band the background is brightened (64 x 0.5 + 64); outside it is not.
        for (int x : { (x1 + x2) / 2, x1 + 5, x2 - 5 })
            EXPECT_TRUE(IsGrey(At(frame, x, row), 96)) << "column " << x;
        for (int x : { x1 - 6, x2 + 6 }) {
            if (x >= 0 && x < frame.width()) {
                EXPECT_TRUE(IsGrey(At(frame, x, row), 64)) << "column " << x;
            }
        }
    }
}

} // namespace
