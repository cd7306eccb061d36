/*
 * Draws an item's regions as translucent coloured bands over the view, with their names above
 * them. CoverRegionColumns decides for each pixel column which region lies on top, and turns runs
 * of equal columns into bands and edge lines. InitRegionsGeometry maps the visible regions to view
 * pixels and packs that cover into one texel per column in the shared TRegionNameCache, and it
 * builds a quad the size of the view. DrawRegions uploads that row as a texture whenever it
 * changed and stretches it across the view. It then places the names with PlaceRegionNames and
 * paints them into a QImage, which it keeps as a texture while the placements repeat.
 * InitRegionsGeometry must run before DrawRegions, or the cache holds no columns to draw.
 */
#include "render/RegionBands.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "component/Sondrel3D.h"
#include "render/FrameBands.h"
#include "render/OverlayVertices.h"
#include "render/PeakGeometry.h"
#include "render/SD3DMatrix.h"
#include "render/SD3DRenderer.h"
#include "render/SD3DShader.h"
#include "render/VertexColor.h"

namespace {


bool IsSonogram(const TSondrelItem& item) { return item.DisplayType == TSondrelType::sdtSonogramMono; }

std::uint32_t RowsOf(const TSondrelItem& item)
{
    // The row count is read from the first graph item only; an item with no graph items reports 0
    // rows.
    return item.GraphItems->Count() > 0 ? item.GraphItems->Items(0)->SonogramRowCount.Load() : 0u;
}

TDXBlendDesc AlphaBlend()
{
    // Standard "over" blending for straight alpha: colour = src × srcAlpha + dst × (1 − srcAlpha),
    // and alpha accumulates as src + dst × (1 − srcAlpha).
    TDXBlendDesc blend;
    blend.BlendEnable = true;
    blend.SrcBlend = TDXBlend::SrcAlpha;
    blend.DestBlend = TDXBlend::InvSrcAlpha;
    blend.SrcBlendAlpha = TDXBlend::One;
    blend.DestBlendAlpha = TDXBlend::InvSrcAlpha;
    return blend;
}

void SetBlendState(TDXRenderer& renderer, const TDXBlendDesc& description)
{
    static constexpr TFourSingleArray kBlendFactor { 0, 0, 0, 0 };
    TBlendStateRef state;
    // A new blend state object is created on every call and bound with all sample-mask bits set.
    renderer.Device()->CreateBlendState(description, state);
    renderer.DeviceContext()->OMSetBlendState(state, kBlendFactor, 0xFFFFFFFF);
}

constexpr std::int32_t kNameRows = 3;

//! A texel (bytes B, G, R, A) of a colour 0x00BBGGRR at Alpha.
std::uint32_t Texel(TColor color, float alpha)
{
    const std::uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    // Packs alpha, red, green and blue as 0xAARRGGBB, which on a little-endian machine lies in
    // memory as B, G, R, A. For example, 0x00112233 at alpha 0.5 gives lround(127.5) = 128 and so
    // 0x80332211.
    return (static_cast<std::uint32_t>(std::lround(alpha * 255)) << 24) | (r << 16) | (g << 8) | b;
}

//! View pixels (y down) to clip space.
TMatrix4x4 PixelMatrix(double width, double height)
{
    // Scales x by 2/width and y by −2/height, then shifts by (−1, +1): pixel (0, 0) lands at clip
    // (−1, 1) and pixel (width, height) at (1, −1).
    return MatrixMultiply(MatrixScaling(static_cast<float>(2.0 / width), static_cast<float>(-2.0 / height), 1.0f),
                          MatrixTranslation(-1.0f, 1.0f, 0.0f));
}

//! Six vertices of a quad over Width x Height pixels whose texture coordinates span the texture.
std::vector<TDXVertex> PixelQuad(float w, float h)
{
    auto corner = [](float x, float y, float u, float v) { return TDXVertex { x, y, 0, { u, v, 0, 1 } }; };
    // Two triangles, (0,0)-(w,0)-(0,h) and (w,0)-(w,h)-(0,h); the colour's red and green hold u
    // and v, running 0..1 across the quad.
    return { corner(0, 0, 0, 0), corner(w, 0, 1, 0), corner(0, h, 0, 1), corner(w, 0, 1, 0), corner(w, h, 1, 1), corner(0, h, 0, 1) };
}
constexpr std::int32_t kNamePadding = 3; //!< pixels around a name's text in its box

} // namespace

//! The names of the last frame as a texture, kept while the placements stay the same.
class TRegionNameCache {
public:
    // The bands: one texel a view column, drawn as one quad over the view.
    const TDXRenderer* Renderer { nullptr }; //!< the device the textures belong to
    // One texel per view column, as built by InitRegionsGeometry; DrawRegions uploads it only when
    // ColumnsChanged is set or no texture exists.
    std::vector<std::uint32_t> Columns;
    bool ColumnsChanged { true };
    TTexture2DRef ColumnTexture;
    // The names.
    std::vector<TRegionNamePlacement> Placements;
    std::int32_t ViewWidth { 0 };
    std::int32_t ViewHeight { 0 };
    TTexture2DRef Texture;
    TVertexBufferRef Quad;
    // Size of the names texture: the view width, and at most the height of kNameRows rows.
    std::int32_t TextureWidth { 0 }, TextureHeight { 0 };
};

TRegionCover CoverRegionColumns(const std::vector<TRegionSpan>& spans, std::int32_t viewWidth)
{
    TRegionCover cover;
    if (viewWidth <= 0)
        return cover;
    // The region on top of each pixel column: the last one reaching into it.
    std::vector<std::int32_t> top(static_cast<std::size_t>(viewWidth), -1);
    // Columns are clamped to −1..viewWidth, so far-off pixels still give small integers that the
    // bounds checks below can reject.
    auto column = [viewWidth](double px) { return static_cast<std::int32_t>(std::clamp(std::floor(px), -1.0, double(viewWidth))); };
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::int32_t first = std::max(0, column(spans[i].Left));
        // A band narrower than a column still shows in the column it starts in.
        const std::int32_t last = std::min(viewWidth - 1, std::max(first, column(std::ceil(spans[i].Right) - 1)));
        if (spans[i].Right < 0 || spans[i].Left >= viewWidth)
            continue;
        // Later spans overwrite earlier ones, so the last span in the list that reaches a column
        // owns it.
        std::fill(top.begin() + first, top.begin() + last + 1, static_cast<std::int32_t>(i));
    }
    // One band a run of columns with the same top region; runs at the view's sides reach past them.
    for (std::int32_t x = 0; x < viewWidth;) {
        const std::int32_t region = top[static_cast<std::size_t>(x)];
        std::int32_t end = x + 1;
        while (end < viewWidth && top[static_cast<std::size_t>(end)] == region)
            ++end;
        if (region >= 0) {
            const TRegionSpan& span = spans[static_cast<std::size_t>(region)];
            // A run touching either side of the view keeps the span's true edge beyond the side
            // (min with 0, max with viewWidth), so that edge is not taken for a band boundary.
            const double left = x == 0 ? std::min(0.0, span.Left) : x;
            const double right = end == viewWidth ? std::max(double(viewWidth), span.Right) : end;
            cover.Runs.push_back({ left, right, span.Color, span.Hovered });
        }
        x = end;
    }
    // Edge lines of the regions wide enough to show them, where the region is on top; one a column.
    std::vector<bool> lined(static_cast<std::size_t>(viewWidth), false);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const TRegionSpan& span = spans[i];
        // Spans narrower than 3 pixels get no edge lines, which would otherwise cover most of the
        // band.
        if (span.Right - span.Left < 3)
            continue;
        for (const double px : { span.Left, span.Right - 1 }) {
            const std::int32_t c = column(px);
            // An edge is drawn only in a column its own region tops, and at most once per column;
            // the line's x is the column centre, c + 0.5.
            if (c < 0 || c >= viewWidth || lined[static_cast<std::size_t>(c)] || top[static_cast<std::size_t>(c)] != static_cast<std::int32_t>(i))
                continue;
            lined[static_cast<std::size_t>(c)] = true;
            cover.Edges.push_back({ c + 0.5, c + 0.5, span.Color, span.Hovered });
        }
    }
    return cover;
}

std::vector<TRegionNamePlacement> PlaceRegionNames(std::vector<TRegionNameInput> names, double viewWidth, std::int32_t rowHeight,
                                                   std::int32_t maxRows, const std::function<std::int32_t(const QString&)>& width,
                                                   const std::function<QString(const QString&, std::int32_t)>& elide)
{
    std::vector<TRegionNamePlacement> placed;
    // Stable sorting by left edge keeps the input order among bands that start at the same pixel,
    // and lets each row be filled left to right.
    std::stable_sort(names.begin(), names.end(), [](const TRegionNameInput& a, const TRegionNameInput& b) { return a.Left < b.Left; });
    // The rows start at a huge negative end, so every row counts as free for the first name; at
    // least one row exists even when maxRows is 0.
    std::vector<double> rowEnd(static_cast<std::size_t>(std::max(1, maxRows)), -1e300); // first free pixel of each row
    constexpr std::int32_t kGap = 2;
    constexpr std::int32_t kShortest = 14; // narrower boxes would show an ellipsis alone
    for (const TRegionNameInput& name : names) {
        if (name.Name.isEmpty() || name.Right < 0 || name.Left >= viewWidth)
            continue;
        // The box stays 1 pixel inside the band, after the band has been clipped to the view.
        const double left = std::max(0.0, name.Left) + 1;
        const double right = std::min(viewWidth, name.Right) - 1;
        // The first row free at the band's left; else the row that frees up first, from where it does.
        std::size_t row = rowEnd.size();
        for (std::size_t r = 0; r < rowEnd.size(); ++r)
            if (rowEnd[r] <= left) {
                row = r;
                break;
            }
        double start = left;
        if (row == rowEnd.size()) {
            // When no row is free at the band's left, the name goes into the row that frees first
            // and starts where that row ends, which shrinks its room.
            row = static_cast<std::size_t>(std::min_element(rowEnd.begin(), rowEnd.end()) - rowEnd.begin());
            start = rowEnd[row];
        }
        const auto boxLeft = static_cast<std::int32_t>(std::ceil(start));
        // For example, band 100..300 gives left 101, right 299 and room 198; a 60-pixel text needs
        // 66 with padding, so it fits, and row 0 then ends at 101 + 66 + 2 = 169.
        const std::int32_t room = static_cast<std::int32_t>(std::floor(right)) - boxLeft;
        if (room < kShortest)
            continue;
        // Measured only once a row has room: crowded views leave most names out.
        const std::int32_t wanted = width(name.Name) + 2 * kNamePadding;
        TRegionNamePlacement placement;
        placement.Left = boxLeft;
        placement.Top = static_cast<std::int32_t>(row) * (rowHeight + 1) + 1;
        placement.Height = rowHeight;
        placement.Color = name.Color;
        if (wanted <= room) {
            placement.Text = name.Name;
            placement.Width = wanted;
        } else {
            placement.Text = elide(name.Name, room - 2 * kNamePadding);
            // An elided text that is empty means nothing fits; the name is skipped and its row
            // stays as it was.
            if (placement.Text.isEmpty())
                continue;
            // The elided width is capped at the room, so a box never reaches past its band's inset
            // right edge.
            placement.Width = std::min(room, width(placement.Text) + 2 * kNamePadding);
        }
        rowEnd[row] = placement.Left + placement.Width + kGap;
        placed.push_back(std::move(placement));
    }
    return placed;
}

std::uint32_t TSondrel3D::InitRegionsGeometry(std::int32_t index)
{
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    if (!renderer || !renderer->Device())
        return 0;
    TSondrelItem* item = FItems->Items(index);
    // The item's render lock is held for the whole build, while its regions and graph items are
    // read.
    std::lock_guard lock(item->RenderCriticalSection);
    if (!item->Regions->Visible || item->Regions->Count() == 0 || item->GraphItems->Count() == 0)
        return 0;
    const double windowStart = item->FPosition;
    const double visible = VisibleLengthOf(*item);
    // Only regions overlapping the visible window are considered, and nothing is built when there
    // are none.
    const auto inView = item->Regions->Overlapping(windowStart, windowStart + visible);
    const auto viewWidth = static_cast<std::int32_t>(RendererViewWidth(renderer.get()));
    if (inView.empty() || viewWidth <= 0)
        return 0;
    const bool sonogram = IsSonogram(*item);
    const std::uint32_t rows = sonogram ? RowsOf(*item) : 0u;
    const double length = item->FLength;
    const std::uint32_t vertexCount = item->MaximumVertexCount();
    // A region counts as hovered only when the pointer is over this same item; otherwise key 0 is
    // compared instead.
    const std::uint64_t hovered = FRegionPointer.Item.Load() == index ? FRegionPointer.Hovered.Load() : 0;
    const TColumnMapping mapping = PeakColumnMapping(*this, viewWidth, index, 0, 1.0);
    // The negated test also rejects a NaN scale, along with zero and negative ones.
    if (!(mapping.PixelPerModel > 0))
        return 0;
    std::vector<TRegionSpan> spans;
    spans.reserve(inView.size());
    for (const TSondrelRegion* region : inView) {
        auto pixel = [&](double position) {
            return mapping.PixelOffset
                + mapping.PixelPerModel * PositionToSampleX(std::clamp(position, windowStart - visible, windowStart + 2 * visible), length,
                                                            vertexCount, sonogram, rows);
        };
        spans.push_back({ pixel(region->Start()), pixel(region->End()), region->Color(), region->Key() == hovered });
    }
    const TRegionCover cover = CoverRegionColumns(spans, viewWidth);
    if (cover.Runs.empty())
        return 0;
    // One texel a column: thin bands as thin triangles cost llvmpipe far more than one quad.
    std::vector<std::uint32_t> columns(static_cast<std::size_t>(viewWidth), 0);
    for (const TRegionRun& run : cover.Runs) {
        const auto first = static_cast<std::size_t>(std::max(0.0, run.Left));
        const auto end = static_cast<std::size_t>(std::min<double>(viewWidth, run.Right));
        // max(first, end) keeps the fill range from being reversed when a run lies wholly outside
        // the view; columns covered by no run stay 0, which is transparent.
        std::fill(columns.begin() + static_cast<std::ptrdiff_t>(first), columns.begin() + static_cast<std::ptrdiff_t>(std::max(first, end)),
                  Texel(run.Color, run.Hovered ? kRegionHoverAlpha : kRegionAlpha));
    }
    for (const TRegionRun& edge : cover.Edges)
        columns[static_cast<std::size_t>(edge.Left)] = Texel(edge.Color, edge.Hovered ? 1.0f : 0.8f);
    std::shared_ptr<TRegionNameCache>& cache = FRegionNames;
    if (!cache)
        cache = std::make_shared<TRegionNameCache>();
    // The renderer's address identifies the device; when it changes, every cached texture, buffer,
    // placement and column is dropped.
    if (cache->Renderer != renderer.get()) {
        // A new device: nothing made on the old one is drawn.
        cache->Renderer = renderer.get();
        cache->ColumnTexture.reset();
        cache->Texture.reset();
        cache->Quad.reset();
        cache->Placements.clear();
        cache->Columns.clear();
    }
    // The columns are only marked changed when they differ, so a steady view does not upload the
    // texture again.
    if (cache->Columns != columns) {
        cache->Columns = std::move(columns);
        cache->ColumnsChanged = true;
    }
    const auto quad = PixelQuad(static_cast<float>(viewWidth), static_cast<float>(renderer->Height()));
    // The quad buffer is rebuilt on every call at the current view size; a failure returns 0 runs,
    // so nothing is drawn.
    item->VertexBufferRegions.reset();
    if (Failed(renderer->Device()->CreateVertexBuffer(quad.data(), quad.size(), item->VertexBufferRegions)))
        return 0;
    // The result is the number of bands, 0 meaning there is nothing to draw.
    return static_cast<std::uint32_t>(cover.Runs.size());
}

void DrawRegions(TSondrel3D& component, TDXRenderer& renderer, std::int32_t index)
{
    TSondrelItem* item = component.Items()->Items(index);
    const std::uint32_t count = item->VertexCountRegions;
    if (count == 0 || !item->VertexBufferRegions || !component.ShowRegions)
        return;
    TDXDeviceContext& context = *renderer.DeviceContext();
    TDXTextureShader* shader = renderer.TextureShader();
    std::shared_ptr<TRegionNameCache>& cache = component.RegionNameCache();
    if (!shader || !cache || cache->Columns.empty())
        return;
    if (cache->ColumnsChanged || !cache->ColumnTexture) {
        cache->ColumnTexture.reset();
        // A texture with a single row, as wide as the view; the quad stretches it over the full
        // height, one texel per pixel column.
        renderer.Device()->CreateTexture2D(static_cast<std::uint32_t>(cache->Columns.size()), 1, cache->Columns.data(), cache->ColumnTexture);
        cache->ColumnsChanged = false;
    }
    if (!cache->ColumnTexture)
        return;
    // The matrix maps view pixels to clip space; the world and view matrices stay identity, since
    // the quad's vertices are already in pixels.
    renderer.Shader()->SetMatrices(context, PixelMatrix(renderer.Width(), renderer.Height()), TMatrix4x4::Identity(), TMatrix4x4::Identity());
    SetBlendState(renderer, AlphaBlend());
    shader->Activate(context);
    context.PSSetTexture(cache->ColumnTexture);
    context.IASetVertexBuffer(item->VertexBufferRegions);
    context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context.Draw(6, 0);
    context.PSSetTexture(nullptr);
    // The renderer's own shader is activated again after the texture draw.
    renderer.Shader()->Activate(context);

    // Names: placed in view pixels over the bands they belong to.
    const double viewWidth = renderer.Width();
    const std::int32_t viewHeight = renderer.Height();
    const TColumnMapping mapping = PeakColumnMapping(component, viewWidth, index, 0, 1.0);
    const double windowStart = item->FPosition;
    // Visible length here is the item length divided by its zoom, or the whole length when the
    // zoom is not positive.
    const double visible = item->Zoom > 0 ? item->Length() / item->Zoom : item->Length();
    const bool sonogram = IsSonogram(*item);
    const std::uint32_t rows = sonogram ? RowsOf(*item) : 0u;
    std::vector<TRegionNameInput> names;
    for (const TSondrelRegion* region : item->Regions->Overlapping(windowStart, windowStart + visible)) {
        if (region->Name().isEmpty())
            continue;
        auto pixel = [&](double position) {
            const double x = PositionToSampleX(std::clamp(position, windowStart - visible, windowStart + 2 * visible), item->FLength,
                                               item->MaximumVertexCount(), sonogram, rows);
            return mapping.PixelOffset + mapping.PixelPerModel * x;
        };
        const double left = pixel(region->Start()), right = pixel(region->End());
        // Bands narrower than 16 pixels carry no name and take no row.
        if (right - left >= 16) // narrower bands show no name
            names.push_back({ left, right, region->Name(), region->Color() });
    }
    // Default blending is restored before the early return, so leaving without names still leaves
    // the state clean.
    SetBlendState(renderer, TDXBlendDesc {});
    if (names.empty())
        return;
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    // A row is the font height plus 2 pixels; PlaceRegionNames adds 1 more between rows.
    const std::int32_t rowHeight = metrics.height() + 2;
    auto placed = PlaceRegionNames(
        std::move(names), viewWidth, rowHeight, kNameRows, [&](const QString& text) { return metrics.horizontalAdvance(text); },
        [&](const QString& text, std::int32_t width) { return metrics.elidedText(text, Qt::ElideRight, width); });
    if (placed.empty())
        return;
    // The cached image is reused only when the view size and every placement's position, width,
    // text and colour match exactly.
    auto same = [&] {
        if (cache->ViewWidth != static_cast<std::int32_t>(viewWidth) || cache->ViewHeight != viewHeight
            || cache->Placements.size() != placed.size())
            return false;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const auto &a = placed[i], &b = cache->Placements[i];
            if (a.Left != b.Left || a.Top != b.Top || a.Width != b.Width || a.Text != b.Text || a.Color != b.Color)
                return false;
        }
        return true;
    };
    if (!same() || !cache->Texture || !cache->Quad) {
        const std::int32_t width = std::max(1, static_cast<std::int32_t>(viewWidth));
        // For example, with rowHeight 17 the texture is 3 × 18 + 1 = 55 pixels high, or less when
        // the view is shorter.
        const std::int32_t height = std::min(viewHeight, kNameRows * (rowHeight + 1) + 1);
        if (height <= 0)
            return;
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setFont(font);
            for (const TRegionNamePlacement& name : placed) {
                const TColor c = name.Color;
                // The box in the region's colour, darkened so that white text reads on it.
                painter.fillRect(QRect(name.Left, name.Top, name.Width, name.Height),
                                 QColor(int(c & 0xFF) / 2, int((c >> 8) & 0xFF) / 2, int((c >> 16) & 0xFF) / 2, 220));
                painter.setPen(Qt::white);
                painter.drawText(QRect(name.Left + kNamePadding, name.Top, name.Width - 2 * kNamePadding, name.Height),
                                 Qt::AlignLeft | Qt::AlignVCenter, name.Text);
            }
        }
        cache->Texture.reset();
        cache->Quad.reset();
        renderer.Device()->CreateTexture2D(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                           reinterpret_cast<const std::uint32_t*>(image.constBits()), cache->Texture);
        const std::vector<TDXVertex> quad = PixelQuad(static_cast<float>(width), static_cast<float>(height));
        renderer.Device()->CreateVertexBuffer(quad.data(), quad.size(), cache->Quad);
        cache->Placements = std::move(placed);
        cache->ViewWidth = static_cast<std::int32_t>(viewWidth);
        cache->ViewHeight = viewHeight;
        cache->TextureWidth = width;
        cache->TextureHeight = height;
    }
    if (!cache->Texture || !cache->Quad)
        return;
    renderer.Shader()->SetMatrices(context, PixelMatrix(viewWidth, viewHeight), TMatrix4x4::Identity(), TMatrix4x4::Identity());
    // The image holds premultiplied colours.
    TDXBlendDesc premultiplied = AlphaBlend();
    // The image holds premultiplied colours, so the source colour is added at full weight rather
    // than multiplied by alpha a second time.
    premultiplied.SrcBlend = TDXBlend::One;
    SetBlendState(renderer, premultiplied);
    shader->Activate(context);
    context.PSSetTexture(cache->Texture);
    context.IASetVertexBuffer(cache->Quad);
    context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context.Draw(6, 0);
    context.PSSetTexture(nullptr);
    renderer.Shader()->Activate(context);
    // Default blending is restored, so later drawing is not blended with these settings.
    SetBlendState(renderer, TDXBlendDesc {});
}
