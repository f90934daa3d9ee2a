// Painting laid-out markup straight into a raster image, and collecting the areas of its links on the way.

#include <algorithm>

#include "markup/MarkupBox.h"
#include "markup/MarkupDocument.h"
#include "markup/MarkupMetrics.h"
#include "markup/MarkupObject.h"
#include "raster/RasterImage.h"
#include "raster/SpanKernels.h"

namespace {

bool Meets(const CKvRect& a, const CKvRect& b) {
    CKvRect cut = a;
    return cut.Intersect(b);
}

std::uint32_t Alpha(std::uint32_t colour) {
    return colour >> 24;
}

/// Unites what a drawing call may have changed, within the clip, into `painted`. The corners of lines and outlines
/// count as pixels, whichever way round they are given.
void Mark(CKvRect& painted, const CKvPoint& a, const CKvPoint& b, const CKvRect& clip) {
    CKvRect box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
    if (box.Intersect(clip)) painted.Unite(box);
}

void FillArea(CKvRasterImage& image, const CKvRect& rect, std::uint32_t colour, const CKvRect& clip, CKvRect& painted) {
    if (Alpha(colour) == 0) return;
    if (Alpha(colour) == 0xFF) {
        image.FillRect(rect, colour, &clip);
    } else {
        image.BlendFillRect(rect, colour, &clip);
    }
    Mark(painted, {rect.left, rect.top}, {rect.right, rect.bottom}, clip);
}

void OutlineArea(CKvRasterImage& image, const CKvRect& rect, std::uint32_t colour, const CKvRect& clip,
                 CKvRect& painted) {
    if (Alpha(colour) == 0) return;
    if (Alpha(colour) == 0xFF) {
        image.DrawRect(rect, colour, &clip);
    } else {
        image.BlendRect(rect, colour, &clip);
    }
    Mark(painted, {rect.left, rect.top}, {rect.right, rect.bottom}, clip);
}

void PaintShape(CKvRasterImage& image, const CKvMarkupShape& shape, const CKvRect& area, const CKvRect& clip,
                CKvRect& painted) {
    const auto coordinate = [](std::int32_t value, bool percent, std::int32_t extent) {
        return percent ? static_cast<std::int32_t>(static_cast<std::int64_t>(extent) * value / 100) : value;
    };
    const CKvPoint a{area.left + coordinate(shape.x1, shape.x1Percent, area.Width()),
                     area.top + coordinate(shape.y1, shape.y1Percent, area.Height())};
    const CKvPoint b{area.left + coordinate(shape.x2, shape.x2Percent, area.Width()),
                     area.top + coordinate(shape.y2, shape.y2Percent, area.Height())};
    const bool opaque = Alpha(shape.colour) == 0xFF;
    const CKvRect rect{a.x, a.y, b.x, b.y};
    switch (shape.kind) {
        case EMarkupShape::Line:
            opaque ? image.DrawLine(a, b, shape.colour, &clip) : image.BlendLine(a, b, shape.colour, &clip);
            break;
        case EMarkupShape::Rect:
            opaque ? image.DrawRect(rect, shape.colour, &clip) : image.BlendRect(rect, shape.colour, &clip);
            break;
        case EMarkupShape::FilledRect:
            opaque ? image.FillRect(rect, shape.colour, &clip) : image.BlendFillRect(rect, shape.colour, &clip);
            break;
    }
    Mark(painted, a, b, clip);
}

/// Blends a glyph's coverage in the premultiplied colour (in the image's channel order) at `at`, within `clip`.
void BlendGlyph(CKvRasterImage& image, const CKvGlyph& glyph, CKvPoint at, std::uint32_t colour, const CKvRect& clip,
                CKvRect& painted) {
    CKvRect cell{at.x, at.y, at.x + glyph.width, at.y + glyph.rows};
    if (glyph.coverage.empty() || !cell.Intersect(clip)) return;
    painted.Unite(cell);
    const std::uint32_t bpp = image.GetBytesPerPixel();
    if (bpp != 3 && bpp != 4) return;
    std::uint8_t* const* rows = image.GetWritableRows();
    if (rows == nullptr || rows[cell.top] == nullptr) return;
    CKvGlyphBlock block;
    block.rows = cell.Height();
    block.colour = colour;
    block.destinationStep = image.RowStep();
    block.coverageStep = glyph.width;
    std::uint8_t* destination = rows[cell.top] + static_cast<std::size_t>(cell.left) * bpp;
    const std::uint8_t* coverage =
        glyph.coverage.data() + static_cast<std::size_t>(cell.top - at.y) * glyph.width + (cell.left - at.x);
    if (bpp == 4) {
        BlendGlyphRows(destination, coverage, cell.Width(), block);
    } else {
        BlendGlyphRows3(destination, coverage, cell.Width(), block);
    }
}

}  // namespace

void CKvMarkupContainer::Paint(CKvRasterImage& image, const CKvRect& area, const CKvRect& clip, CKvRect& painted) {
    CKvRect own = m_parent ? m_rect : area;
    CKvRect inner = clip;
    if (m_parent && !inner.Intersect(own)) return;
    FillArea(image, own, m_fill, inner, painted);
    OutlineArea(image, own, m_stroke, inner, painted);
    for (const CKvMarkupShape& shape : m_shapesUnder) PaintShape(image, shape, own, inner, painted);
    for (const auto& child : m_children) {
        if (child->IsContainer()) {
            auto& container = static_cast<CKvMarkupContainer&>(*child);
            if (Meets(container.GetRect(), inner)) container.Paint(image, area, inner, painted);
            continue;
        }
        auto& text = static_cast<CKvMarkupTextBox&>(*child);
        if (!text.IsEmpty()) text.Paint(image, inner, painted);
    }
    for (const CKvMarkupShape& shape : m_shapesOver) PaintShape(image, shape, own, inner, painted);
}

void CKvMarkupTextBox::Paint(CKvRasterImage& image, const CKvRect& clip, CKvRect& painted) {
    // Lines that hold a stretching object leave the box no wider, so a box can be a column of zero width: only its
    // rows decide whether it meets the clip.
    const bool meets =
        m_rect.top < clip.bottom && m_rect.bottom > clip.top && m_rect.left < clip.right && m_rect.right >= clip.left;
    bool collecting = false;
    if (!m_linksCurrent) {
        m_links.clear();
        collecting = meets;
    }
    if (!meets) return;

    const char* text = m_text.GetText();
    const std::int32_t length = m_text.GetLength();
    const bool swapRedBlue = image.GetChannelOrder() != EChannelOrder::Rgb;
    std::size_t nextRun = 0, nextLine = 0, nextPlacement = 0;
    const CKvMarkupStyle* run = &m_runs.front();
    std::uint32_t colour = 0;
    std::int32_t ascent = 0, descent = 0;
    CKvPoint pen;
    bool lineStart = true;
    std::int32_t previousGlyph = -1;
    std::int32_t previousInkRight = 0;
    std::int32_t underlineStart = 0;
    CKvRect linkArea = CKvRect::Empty();

    const auto finishLink = [&] {
        if (collecting && !run->link.IsEmpty() && !linkArea.IsEmpty()) m_links.push_back({run->link, linkArea});
        linkArea = CKvRect::Empty();
    };

    for (std::int32_t i = 0; i < length - 1;) {
        while (nextRun < m_runs.size() && m_runs[nextRun].start <= i) {
            finishLink();
            run = &m_runs[nextRun++];
            const std::uint32_t ordered = swapRedBlue ? ColourInOrder(run->colour, EChannelOrder::Bgr) : run->colour;
            colour = PremultiplyColour(ordered);
            ascent = MarkupAscent(*run);
            descent = MarkupFontDescent(*run);
            underlineStart = pen.x;
        }
        while (nextLine < m_lines.size() && m_lines[nextLine].start <= i) {
            finishLink();
            pen = {m_lines[nextLine].x, m_lines[nextLine].y};
            ++nextLine;
            lineStart = true;
            previousGlyph = -1;
            previousInkRight = pen.x;
            underlineStart = pen.x;
        }
        while (nextPlacement < m_placements.size() && m_placements[nextPlacement].offset < i) ++nextPlacement;

        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (nextPlacement < m_placements.size() && m_placements[nextPlacement].offset == i &&
            m_placements[nextPlacement].object) {
            const CKvMarkupPlacement& placement = m_placements[nextPlacement++];
            CKvMarkupObject& object = *placement.object;
            const std::int32_t h = object.GetHeight();
            const std::int32_t left = lineStart ? pen.x : pen.x + placement.border;
            std::int32_t top = pen.y - h + 1;
            if (placement.verticalAlignment == 3) {
                top = pen.y - ascent + 1;
            } else if (placement.verticalAlignment == 2) {
                top = pen.y - (h - descent - ascent - 1) / 2 - ascent;
            }
            top -= placement.elevation;
            const CKvRect rect{left, top, left + object.GetWidth(), top + h};
            if (collecting && !run->link.IsEmpty()) {
                finishLink();
                m_links.push_back({run->link, rect});
            }
            object.Draw(image, {left, top}, clip);
            Mark(painted, {rect.left, rect.top}, {rect.right, rect.bottom}, clip);
            pen.x = rect.right + placement.border;
            previousInkRight = pen.x;
            previousGlyph = -1;
            lineStart = false;
            ++i;
            continue;
        }
        if (c <= 0x03) {
            ++i;
            continue;
        }

        CKvFont& font = MarkupFontOf(*run);
        std::int32_t bytes = 1;
        const auto glyph = MarkupGlyphAt(font, text + i, bytes, run->size);
        i += bytes;
        if (!glyph) continue;
        std::int32_t inkLeft = pen.x;
        if (!lineStart) {
            if (previousGlyph >= 0) inkLeft += font.GetKerning(previousGlyph, glyph->index, run->size);
            inkLeft += glyph->left;
        }
        const std::int32_t inkRight = inkLeft + glyph->width;
        const CKvRect cell{inkLeft, pen.y - ascent, inkRight, pen.y + descent + 1};
        if (collecting && !run->link.IsEmpty()) linkArea.Unite(cell);
        if (Alpha(run->highlight) != 0) {
            FillArea(image, {std::min(previousInkRight, inkLeft), cell.top, inkRight, cell.bottom}, run->highlight,
                     clip, painted);
        }
        BlendGlyph(image, *glyph, {inkLeft, pen.y + glyph->topOffset}, colour, clip, painted);
        if (run->Has(EMarkupStyleFlag::Underline) && inkRight - 1 >= underlineStart) {
            // The raster image brings the colour into its own channel order.
            image.DrawLine({underlineStart, pen.y + 2}, {inkRight - 1, pen.y + 2}, run->colour, &clip);
            Mark(painted, {underlineStart, pen.y + 2}, {inkRight - 1, pen.y + 2}, clip);
        }
        pen.x = inkLeft + glyph->advanceX - glyph->left;
        underlineStart = inkRight;
        previousInkRight = inkRight;
        previousGlyph = glyph->index;
        lineStart = false;
    }
    finishLink();
    if (collecting) m_linksCurrent = true;
}

void CKvMarkupDocument::Draw(CKvRasterImage& image, const CKvRect& area, const CKvRect* clip, CKvRect* dirty,
                             bool relayout, bool centre) {
    if (area.IsEmpty() || m_root->GetChildren().empty()) return;
    CKvRect visible = clip ? *clip : area;
    if (!visible.Intersect(image.Bounds())) return;
    std::int32_t y = area.top;
    std::vector<std::int32_t> unused;
    m_root->Layout(area, y, unused, relayout || m_relayout);
    m_relayout = false;
    const CKvRect& rect = m_root->GetRect();
    if (centre && rect.left == area.left && rect.Width() < area.Width() && rect.left <= rect.right) {
        m_root->Offset((area.Width() - rect.Width()) / 2, 0);
    }
    // The root's rectangle, and whatever reached beyond it: shapes over the whole area, glyphs above their lines.
    CKvRect painted = CKvRect::Empty();
    m_root->Paint(image, area, visible, painted);
    if (!dirty) return;
    if (m_root->GetRect().left <= m_root->GetRect().right) dirty->Unite(m_root->GetRect());
    if (!painted.IsEmpty()) dirty->Unite(painted);
}
