#include <algorithm>
#include <cmath>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "media/reels/MediaPathInfo.h"
#include "media/reels/Reel.h"
#include "panels/browsers/desktop/SequenceThumbControl.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/core/EventQueue.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

// Colours are the painter's 0xAABBGGRR.
namespace {

constexpr std::uint32_t kGridFill = 0xff313131u;
constexpr std::uint32_t kOddRow = 0xff2d2d2du;
constexpr std::uint32_t kColumnLine = 0xff404040u;
constexpr std::uint32_t kTileFrame = 0xff282828u;
constexpr std::uint32_t kLabelColour = 0xffc8c8c8u;
constexpr std::uint32_t kSelectedLabelColour = 0xffffc8c8u;  // 0xffc8c8ff as red, green, blue
constexpr std::uint32_t kScrubBarFill = 0x5a000000u;
constexpr std::uint32_t kMarkerFill = 0x64ff0000u;  // pure blue at alpha 0x64
constexpr std::int32_t kHeaderHeight = 21;
constexpr std::int32_t kColumnWeights[4] = {8, 4, 4, 4};

// The columns that fit `available` pixels: units of 20 pixels, the name column weighing 8, the others 4 each.
std::vector<CKvRect> ColumnRects(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom,
                                 bool singleColumn) {
    std::vector<CKvRect> columns;
    const std::int32_t available = right - left;
    const std::int32_t units = available / 20;
    if (units < 1) return columns;
    std::int32_t count = 0, weight = 0;
    while (count < (singleColumn ? 1 : 4) && weight + kColumnWeights[count] <= std::max(units, 8)) {
        if (count > 0 && weight + kColumnWeights[count] > units) break;
        weight += kColumnWeights[count++];
    }
    std::int32_t x = left;
    for (std::int32_t j = 0; j < count; ++j) {
        const auto span = static_cast<std::int32_t>(std::lround(double(kColumnWeights[j]) * available / weight));
        columns.push_back({x, top, j + 1 == count ? right : x + span, bottom});
        x += span;
    }
    return columns;
}

}  // namespace

std::unique_ptr<CKvRasterImage> RenderTileLabel(CKvFont& font, const CKvString& name, const CKvString& resolution,
                                                std::int32_t maxWidth, std::uint32_t textColour) {
    const CKvTextSize nameSize = font.MeasureText(name.GetText(), 10);
    const CKvTextSize resolutionSize =
        resolution.IsEmpty() ? CKvTextSize{} : font.MeasureText(resolution.GetText(), 10);
    const std::int32_t width = std::max(std::min(std::max(nameSize.width, resolutionSize.width), maxWidth), 1);
    const std::int32_t height = std::max(nameSize.height + resolutionSize.height, 1);
    auto label = CKvRasterImage::Create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 4, true);
    if (!label) return label;
    label->Fill(kGridFill);
    const CKvRect all{0, 0, width, height};
    font.DrawText(*label, name.GetText(), {std::max(0, (resolutionSize.width - nameSize.width) / 2), 0}, all, 10,
                  textColour, 0, 3);
    if (!resolution.IsEmpty())
        font.DrawText(*label, resolution.GetText(), {width / 2, nameSize.height}, all, 10, textColour, 2, 3);
    if (std::max(nameSize.width, resolutionSize.width) > maxWidth) {
        // Column width - 1 takes the most of the grid's colour, column width - 9 the least.
        static constexpr std::uint8_t kFade[9] = {230, 205, 180, 155, 130, 105, 80, 55, 30};
        for (std::int32_t k = 0; k < 9 && k < width; ++k) {
            const std::int32_t x = width - 1 - k;
            label->BlendFillRect({x, 0, x + 1, height}, (std::uint32_t{kFade[k]} << 24) | (kGridFill & 0xffffffu));
        }
    }
    return label;
}

const CKvRasterImage* CKvSequenceThumbItem::GetLabel(CKvFont& font, const CKvString& resolution, std::int32_t maxWidth,
                                                     std::uint32_t textColour) {
    if (!m_label.image || m_label.maxWidth != maxWidth || m_label.colour != textColour ||
        m_label.resolution != resolution) {
        m_label.image = RenderTileLabel(font, m_displayName, resolution, maxWidth, textColour);
        m_label.maxWidth = maxWidth;
        m_label.colour = textColour;
        m_label.resolution = resolution;
    }
    return m_label.image.get();
}

std::int32_t TileLabelHeight(const CKvRect& cell, EMediaKind kind, bool hasPicture) {
    const std::int32_t width = cell.Width() - 4, height = cell.Height() - 4;
    if (width < 50 || !(height >= 57 || (height >= 16 && !hasPicture))) return 0;
    // The room of the resolution line is kept from the start, so that the picture keeps its size when the
    // resolution becomes known, and is fetched once.
    return height >= 57 && IsVideoMediaKind(kind) ? 32 : 16;
}

void CKvSequenceThumbControl::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    // The thumbnail thread takes the list's mutex for each item it looks at: painting works on a copy of the
    // displayed list, so that a long paint never holds the thread up. Items go only while the thread is stopped,
    // and only on this thread.
    std::vector<CKvSequenceThumbItem*> displayed;
    {
        std::lock_guard lock(m_mutex);
        displayed = m_displayed;
    }
    // The surface is painted whole: only the visible cells are drawn, each from its kept copy.
    m_fullRepaint = false;
    scope.Clear(GetBackground());
    const auto count = static_cast<std::int32_t>(displayed.size());
    const std::int32_t s = GetCellWidth();
    const std::int32_t cellHeight = std::max(static_cast<std::int32_t>(s / m_aspect), 1);
    const std::int32_t cellWidth = m_listMode ? std::max(s, m_listArea.Width()) : s;
    const std::int32_t rowHeight = m_rows == 1 ? m_listArea.Height() - (m_listMode ? kHeaderHeight : 0) : cellHeight;
    const std::int32_t header = m_listMode ? kHeaderHeight : 0;
    const std::int32_t gridWidth = std::min(m_columns * cellWidth, m_listArea.Width());
    const std::int32_t gridHeight = std::min(m_rows * rowHeight + header, m_listArea.Height());
    const std::int32_t gridLeft = m_listArea.left + (m_listArea.Width() - gridWidth) / 2;
    const std::int32_t gridTop = m_listArea.top + (m_listArea.Height() - gridHeight) / 2;
    const CKvRect grid{gridLeft, gridTop, gridLeft + gridWidth, gridTop + gridHeight};
    if (m_listArea.IsEmpty()) return;
    scope.DrawDropShadow(grid, {2, 2}, 0xff000000u, 8, 5);
    scope.FillRect(grid, kGridFill, true);
    CKvFont& font = WidgetText::Font();

    if (m_listMode && count > 0) {
        m_headerRects.clear();
        const CKvRect headerRect{grid.left, grid.top, grid.right, grid.top + kHeaderHeight};
        if (m_firstVisible % 2 == 0) scope.FillRect(headerRect, kOddRow, true);
        const auto pictureWidth =
            static_cast<std::int32_t>(std::lround(double(s) * std::max(rowHeight - 8, 0) / cellHeight));
        const ESequenceSortKey effective = GetEffectiveSortKey();
        for (const CKvRect& column : ColumnRects(grid.left + pictureWidth + 6, grid.right - 2, grid.top,
                                                 grid.top + kHeaderHeight, m_options.singleColumn)) {
            const auto j = static_cast<std::int32_t>(m_headerRects.size());
            scope.DrawVLine({column.left, column.top}, kHeaderHeight, kColumnLine, true);
            m_headerRects.push_back(column);
            CKvRect caption = column;
            // Without a toolbar (the file dialog) the names are the key, and their header flips the order too.
            const bool isEffective = static_cast<std::int32_t>(effective) == j;
            const bool isChosen = static_cast<std::int32_t>(m_sortColumn.load()) == j;
            if (isEffective || isChosen) {
                if (CKvRasterImage* arrow = WidgetImage(m_descending ? "ArrowDown" : "ArrowUp"))
                    scope.DrawImageAt(*arrow, {column.right - 11, column.top + 7}, isEffective ? 256 : 128, true);
                caption.right -= 15;
            }
            static const CKvString captions[4] = {
                CKvDictionary::Instance().Translate(CKvString("$$$/Desktop/SortedBy/Filename=File Name")),
                CKvDictionary::Instance().Translate(CKvString("$$$/Desktop/SortedBy/Timecode=Timecode Range")),
                CKvDictionary::Instance().Translate(CKvString("$$$/Desktop/SortedBy/Resolution=Resolution")),
                CKvDictionary::Instance().Translate(CKvString("$$$/Desktop/SortedBy/Modified=Modified Date"))};
            const CKvString text = font.ElideText(captions[j].GetText(), 10, caption.Width() - 4, false, true);
            scope.DrawTextClipped(text.GetText(), {(caption.left + caption.right) / 2, caption.top + 10}, caption, font,
                                  10, 0xffffffffu, 2, 2, nullptr);
        }
    }

    const std::int32_t last = std::min(m_firstVisible + m_rows * m_columns - 1, count - 1);
    std::int32_t x = grid.left, y = grid.top + header;
    for (std::int32_t i = m_firstVisible; i <= last && i >= 0; ++i) {
        if (x + cellWidth > grid.right + 1 && x != grid.left) {
            x = grid.left;
            y += rowHeight;
        }
        const CKvRect cell{x, y, x + cellWidth, y + rowHeight};
        if (m_listMode && i % 2 == 1) scope.FillRect(cell, kOddRow, true);
        PaintItem(scope, *displayed[static_cast<std::size_t>(i)], cell, i == m_selected,
                  displayed[static_cast<std::size_t>(i)] == m_hovered);
        displayed[static_cast<std::size_t>(i)]->repaintPending = false;
        x += cellWidth;
    }
    if (m_restartOnPaint) {
        m_restartOnPaint = false;
        StartThumbnails();
    }
}

void CKvSequenceThumbControl::PaintItem(CKvPaintScope& scope, CKvSequenceThumbItem& item, const CKvRect& cell,
                                        bool selected, bool hovered) {
    const bool focused = GetQueue() && GetQueue()->GetFocus() == this;
    const std::uint32_t highlight = focused ? CKvUIPreferences::Instance().GetAccentColour() : 0xffffffffu;
    CKvFont& font = WidgetText::Font();
    item.SetRect(cell);
    const std::int32_t s = GetCellWidth();
    const std::int32_t cellHeight = std::max(static_cast<std::int32_t>(s / m_aspect), 1);

    if (m_listMode) {
        const std::int32_t rowHeight = cell.Height();
        const auto boxWidth = static_cast<std::int32_t>(std::lround(double(s) * (rowHeight - 8) / cellHeight));
        const CKvRect box{cell.left + 4, cell.top + 4, cell.left + 4 + std::max(boxWidth, 0),
                          cell.top + 4 + std::max(rowHeight - 8, 0)};
        item.SetWantedSize(box.Width(), box.Height());
        if (m_showThumbnails) {
            if (const CKvRasterImage* picture = item.GetDrawingCopy()) {
                const CKvRect fitted = CKvThumbnail::FitInto(static_cast<std::int32_t>(picture->GetWidth()),
                                                             static_cast<std::int32_t>(picture->GetHeight()), box);
                if (!fitted.IsEmpty())
                    scope.DrawImageScaled(*picture, fitted, picture->Bounds(), item.GetFlop(), item.GetFlip());
            }
        }
        const auto columns = ColumnRects(box.right + 2, cell.right - 2, cell.top, cell.bottom, m_options.singleColumn);
        for (std::size_t j = 0; j < columns.size(); ++j) {
            const CKvRect& column = columns[j];
            scope.DrawVLine({column.left, column.top}, column.Height(), kColumnLine, true);
            const std::int32_t key = m_options.toolbar ? static_cast<std::int32_t>(j) : 0;
            const CKvString text =
                font.ElideText(item.GetColumnText(key).GetText(), 10, column.Width() - 14, false, true);
            scope.DrawTextClipped(text.GetText(), {column.left + 10, (cell.top + cell.bottom) / 2}, column, font, 10,
                                  0xffffffffu, 0, 2, nullptr);
        }
        if (selected) scope.DrawRect(cell, highlight);
        item.ClearScrubBar();
        return;
    }

    const CKvRect frame{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
    scope.DrawRect(frame, selected ? highlight : kTileFrame);
    const CKvRect inner{cell.left + 4, cell.top + 4, cell.right - 4, cell.bottom - 4};
    CKvReel& reel = *item.GetReel();
    const std::int32_t labelHeight = TileLabelHeight(cell, reel.GetKind(), item.HasPicture() && m_showThumbnails);
    const bool showLabel = labelHeight > 0;
    const bool showResolution = labelHeight == 32 && item.GetSourceWidth() > 0;
    CKvRect pictureArea{inner.left, inner.top, inner.right, inner.bottom - labelHeight};
    item.SetWantedSize(pictureArea.Width(), pictureArea.Height());
    CKvRect fitted;
    if (m_showThumbnails) {
        if (const CKvRasterImage* picture = item.GetDrawingCopy()) {
            fitted = CKvThumbnail::FitInto(static_cast<std::int32_t>(picture->GetWidth()),
                                           static_cast<std::int32_t>(picture->GetHeight()), pictureArea);
            if (!fitted.IsEmpty())
                scope.DrawImageScaled(*picture, fitted, picture->Bounds(), item.GetFlop(), item.GetFlip());
        }
    }
    if (showLabel) {
        const CKvString resolution = showResolution ? CKvString::FromInt(item.GetSourceWidth()) + " x " +
                                                          CKvString::FromInt(item.GetSourceHeight())
                                                    : CKvString();
        const CKvRasterImage* label =
            item.GetLabel(font, resolution, inner.Width(), selected ? kSelectedLabelColour : kLabelColour);
        if (label) {
            const auto labelWidth = static_cast<std::int32_t>(label->GetWidth());
            const auto labelHeightPx = static_cast<std::int32_t>(label->GetHeight());
            // Centred in the band under the picture, or in the tile when there is no picture.
            const CKvRect band = fitted.IsEmpty() ? inner
                                                  : CKvRect{inner.left, fitted.bottom, inner.right,
                                                            std::min(fitted.bottom + labelHeight, inner.bottom)};
            const CKvPoint at{inner.left + (inner.Width() - labelWidth) / 2,
                              band.top + (band.Height() - labelHeightPx) / 2};
            scope.DrawImageAt(*label, at, 256, false);
        }
    }
    // The scrub bar, its marker and, under the pointer, the frame label.
    const bool timeCode = !CKvEnvironment::Instance().GetUserSettings().GetBool("Timeline.ShowTimeInFrames", false) &&
                          reel.HasTimeCodeList() && reel.AreTimeCodesScanned() && reel.HasTimeCode(false);
    item.SetLabelMode(timeCode                  ? CKvThumbnail::ELabelMode::ScannedTimeCode
                      : reel.IsSingleSequence() ? CKvThumbnail::ELabelMode::FrameNumber
                                                : CKvThumbnail::ELabelMode::Index);
    const CKvRect bar = item.LayoutScrubBar(inner);
    if (bar.IsEmpty()) return;
    const std::int32_t marker = item.GetMarkerLeft();
    if (hovered) {
        scope.BlendFillRect(bar, kScrubBarFill, true);
        scope.BlendFillRect({marker, bar.top, marker + 3, bar.bottom}, kMarkerFill, true);
        const CKvString label = item.GetFrameLabel();
        const std::int32_t centre = marker + 1;
        const bool leftHalf = centre < (bar.left + bar.right) / 2;
        scope.DrawTextClipped(label.GetText(), {leftHalf ? centre + 5 : centre - 5, (bar.top + bar.bottom) / 2}, bar,
                              font, 10, 0xffffffffu, leftHalf ? 0 : 1, 2, nullptr);
    } else {
        scope.BlendFillRect({marker, bar.top, marker + 3, bar.top + 3}, kMarkerFill, true);
    }
}
