// Where each view's picture lies on the screen.
#include <algorithm>
#include <cmath>
#include <string>

#include "compositing/CompositingEngine.h"
#include "compositing/CompositionSource.h"
#include "composition/ScreenLayout.h"
#include "core/Crc32.h"
#include "grading/Framing.h"
#include "imaging/FrameBuffer.h"
#include "playback/display/DisplayBlitter.h"
#include "raster/RasterImage.h"
#include "ui/core/Window.h"
#include "ui/core/WindowContainer.h"

namespace {

std::int32_t Round(double value) {
    return std::int32_t(std::floor(value + 0.5));
}

CKvRect FitUniform(const CKvRect& rect, const CKvRect& bounds) {
    if (rect.IsEmpty() || bounds.IsEmpty()) return CKvRect{bounds.left, bounds.top, bounds.left, bounds.top};
    const double scale = std::min(double(bounds.Width()) / rect.Width(), double(bounds.Height()) / rect.Height());
    const std::int32_t w = Round(rect.Width() * scale), h = Round(rect.Height() * scale);
    const std::int32_t x = bounds.left + (bounds.Width() - w) / 2, y = bounds.top + (bounds.Height() - h) / 2;
    return {x, y, x + w, y + h};
}

}  // namespace

void CKvDisplayBlitter::LayoutViewFrames(std::int32_t& width, std::int32_t& height,
                                         std::array<CKvRect, kViewCount>& frames,
                                         std::array<FramingRects, kViewCount>& framed) {
    width = height = 0;
    for (std::uint32_t v = 0; v < kViewCount; ++v) {
        View& view = m_views[v];
        frames[v] = {};
        framed[v] = {};
        view.viewRect = view.scaledRect = view.cropRect = view.cellRect = {};
        view.pictureSize = view.resampledSize = {};
        if (v >= m_viewCount) continue;
        const CKvFrameBuffer* image = IsPlaceholder(view.image) ? view.secondEye : view.image;
        if (!image || IsPlaceholder(image)) continue;
        std::int32_t w = kStandInSize.width, h = kStandInSize.height;
        if (image != m_fixedSize.get()) {
            const CKvSize size = NominalSize(*image);
            w = size.width;
            h = size.height;
            const CKvString renderSize = image->GetMetadata().GetString("Internal.RenderSize");
            if (renderSize.EqualsNoCase("halfw")) w /= 2;
            if (renderSize.EqualsNoCase("halfh")) h /= 2;
        }
        if (GetStereoMode() == std::uint32_t(EStereoDisplayMode::MScope)) h = (h - h / 3) * 2;
        const CKvFrameAttributes& attributes = image->Attributes();
        const double aspect[2] = {attributes.pixelAspectX, attributes.pixelAspectY};
        if (const CKvFraming* framing = view.framing) {
            // The framed picture: the crop, resampled, fitted into the output frame, whose whole is the view.
            const CKvPictureSize picture = framing->ApplyPixelAspect({std::uint32_t(w), std::uint32_t(h)},
                                                                     attributes.hasPixelAspect ? aspect : nullptr);
            const CKvPictureSize resampled = framing->GetResampledSize(picture);
            const CKvPictureSize output = framing->GetOutputSize(resampled);
            const CKvFraming::Layout layout = framing->ComputeLayout(picture, resampled, output);
            view.pictureSize = {std::int32_t(picture.width), std::int32_t(picture.height)};
            view.resampledSize = {std::int32_t(resampled.width), std::int32_t(resampled.height)};
            framed[v] = {layout.canvas, layout.scaledSource, layout.outputWindow};
            frames[v] = {0, 0, std::int32_t(output.width), std::int32_t(output.height)};
        } else {
            if (attributes.hasPixelAspect) {
                w = std::int32_t(w * aspect[0]);
                h = std::int32_t(h * aspect[1]);
            }
            view.pictureSize = view.resampledSize = {w, h};
            frames[v] = {0, 0, w, h};
            framed[v] = {frames[v], frames[v], frames[v]};
        }
        width = std::max(width, frames[v].Width());
        height = std::max(height, frames[v].Height());
    }
}

CKvSize CKvDisplayBlitter::NominalSize(const CKvFrameBuffer& image) const {
    const CKvFrameAttributes& attributes = image.Attributes();
    if (m_sourceResolution && attributes.fullWidth != 0 && attributes.fullHeight != 0)
        return {std::int32_t(attributes.fullWidth), std::int32_t(attributes.fullHeight)};
    return {std::int32_t(image.GetWidth()), std::int32_t(image.GetHeight())};
}

void CKvDisplayBlitter::MapFramingRects(View& view, const FramingRects& framed) {
    // The output frame became the view rectangle; the crop and the scaled picture follow it.
    const CKvRect& r = view.viewRect;
    const CKvRect& placement = framed.placement;
    const double mx = placement.IsEmpty() ? 0 : double(r.Width()) / placement.Width();
    const double my = placement.IsEmpty() ? 0 : double(r.Height()) / placement.Height();
    const std::int32_t ox = r.left - Round(placement.left * mx), oy = r.top - Round(placement.top * my);
    const auto map = [&](const CKvRect& a) {
        const std::int32_t left = ox + Round(a.left * mx), top = oy + Round(a.top * my);
        return CKvRect{left, top, left + Round(a.Width() * mx), top + Round(a.Height() * my)};
    };
    // The scaled picture keeps its place around the crop: it is where the whole picture lies on the screen.
    view.scaledRect = map(framed.scaled);
    view.cropRect = map(framed.crop);
}

void CKvDisplayBlitter::UpdateLayout() {
    // A. Sizes.
    UpdateClientSizes();
    if (m_fullScreenRect.IsEmpty()) m_fullScreenRect = {0, 0, m_primarySize.width, m_primarySize.height};
    if (m_hasSecondary) {
        m_outputSize = m_secondarySize;
        m_pictureRect = {0, 0, m_outputSize.width, m_outputSize.height};
    } else {
        m_outputSize = m_primarySize;
        if (!m_guiShown)
            m_pictureRect = {0, 0, m_outputSize.width, m_outputSize.height};
        else if (m_pictureArea && m_pictureArea->IsPictureAreaVisible())
            m_pictureRect = m_pictureArea->GetPictureAreaRect();
        else
            m_pictureRect = m_fullScreenRect;
    }

    // B. View frames.
    std::uint32_t current = 0;
    if (m_viewMode != 2 && m_layout) {
        m_viewCount = std::uint32_t(m_layout->GetShownCellCount());
        const std::int32_t cell = m_layout->FindCell(m_layout->GetMasterPlayhead());
        current = cell < 0 ? 0 : std::uint32_t(cell);
    }
    std::int32_t width = 0, height = 0;
    std::array<CKvRect, kViewCount> frames{};
    std::array<FramingRects, kViewCount> framed{};
    LayoutViewFrames(width, height, frames, framed);

    // C. Dynamic zoom keeps the current cell's picture at its on-screen width (1) or height (2).
    const std::int32_t dynamicZoom = m_viewMode != 2 ? m_dynamicZoom : 0;
    const bool matchChannels = m_viewMode != 2 && m_matchChannels;
    if (dynamicZoom != 0 && m_viewCount > 0) {
        const CKvRect& frame = frames[current];
        if (m_dynamicZoomSize.width == 0) {
            if (!frame.IsEmpty()) {
                m_dynamicZoomSize = {frame.Width(), frame.Height()};
                m_dynamicZoomX = m_zoomX;
                m_dynamicZoomY = m_zoomY;
            }
        } else {
            double f = 1;
            const CKvSize size{frame.Width(), frame.Height()};
            if (size != m_dynamicZoomSize && !frame.IsEmpty())
                f = dynamicZoom == 1 ? double(m_dynamicZoomSize.width) / size.width
                                     : double(m_dynamicZoomSize.height) / size.height;
            if (std::abs(f - 1) <= 1e-9) f = 1;
            m_zoomX = f * m_dynamicZoomX;
            m_zoomY = f * m_dynamicZoomY;
        }
        width = frame.Width();
        height = frame.Height();
    }

    // D. Zoom.
    const std::int32_t zw = std::int32_t(std::floor(width * m_zoomX + 0.5));
    const std::int32_t zh = std::int32_t(std::floor(height * m_zoomY + 0.5));
    for (std::uint32_t v = 0; v < m_viewCount; ++v) {
        CKvRect& frame = frames[v];
        if (frame.IsEmpty()) continue;
        if (!matchChannels && dynamicZoom == 0) {
            frame.right = std::int32_t(std::floor(frame.right * m_zoomX + 0.5));
            frame.bottom = std::int32_t(std::floor(frame.bottom * m_zoomY + 0.5));
        } else {
            const CKvRect fitted = FitUniform(frame, {0, 0, zw, zh});
            frame = {0, 0, fitted.Width(), fitted.Height()};
        }
    }

    // E and F. Placement.
    if (m_viewMode == 2)
        PlaceDirect(zw, zh, frames);
    else
        PlaceInLayout(zw, zh, frames);

    // G. Channel offsets and scales.
    for (std::uint32_t v = 0; v < m_viewCount; ++v) {
        CKvRect& r = m_views[v].viewRect;
        if (r.IsEmpty()) continue;
        const std::int32_t w = Round(r.Width() * m_channelScales[v][0]);
        const std::int32_t h = Round(r.Height() * m_channelScales[v][1]);
        r.left = (r.left + r.right) / 2 + m_channelOffsets[v].x - (w >> 1);
        r.right = r.left + w;
        r.top = (r.top + r.bottom) / 2 + m_channelOffsets[v].y - (h >> 1);
        r.bottom = r.top + h;
        // H. The framing's rectangles onto the screen.
        MapFramingRects(m_views[v], framed[v]);
    }
    ComputeChecksum();
}

void CKvDisplayBlitter::PlaceDirect(std::int32_t zw, std::int32_t zh, const std::array<CKvRect, kViewCount>& frames) {
    const CKvRect& picture = m_pictureRect;
    double sx = 1, sy = 1;
    if (m_fitToPicture && zw > 0 && zh > 0) {
        const CKvRect fitted = FitUniform({0, 0, zw, zh}, picture);
        sx = double(fitted.Width()) / zw;
        sy = double(fitted.Height()) / zh;
        if (sx > 1 || sy > 1)
            sx = sy = 1;  // never enlarge
        else
            m_panX = m_panY = 0;
    }
    const std::int32_t x0 = picture.left + m_panX + Round((picture.Width() - Round(sx * zw)) * 0.5);
    const std::int32_t y0 = picture.top - m_panY + Round((picture.Height() - Round(sy * zh)) * 0.5);
    for (std::uint32_t v = 0; v < m_viewCount; ++v) {
        const CKvRect& frame = frames[v];
        if (frame.IsEmpty()) continue;
        const std::int32_t left = x0 + Round((zw - frame.Width()) * 0.5 * sx);
        const std::int32_t top = y0 + Round((zh - frame.Height()) * 0.5 * sy);
        m_views[v].viewRect = {left, top, left + Round(frame.Width() * sx), top + Round(frame.Height() * sy)};
    }
    m_splitX = std::clamp(x0 + Round((1 - m_wipeX) * zw * sx), picture.left, std::max(picture.left, picture.right));
    m_splitY = std::clamp(y0 + Round((1 - m_wipeY) * zh * sy), picture.top, std::max(picture.top, picture.bottom));
}

void CKvDisplayBlitter::PlaceInLayout(std::int32_t zw, std::int32_t zh, const std::array<CKvRect, kViewCount>& frames) {
    const CKvRect& picture = m_pictureRect;
    const std::int32_t columns = m_layout ? m_layout->GetHCells() : 1;
    const std::int32_t rows = m_layout ? m_layout->GetVCells() : 1;
    const std::int32_t x0 = picture.left + m_panX + Round((picture.Width() - zw) * 0.5);
    const std::int32_t y0 = picture.top - m_panY + Round((picture.Height() - zh) * 0.5);
    m_splitX = std::clamp(x0 + Round((1 - m_wipeX) * zw), picture.left, std::max(picture.left, picture.right));
    m_splitY = std::clamp(y0 + Round((1 - m_wipeY) * zh), picture.top, std::max(picture.top, picture.bottom));
    if (HasLayoutSplit()) {
        for (std::uint32_t v = 0; v < m_viewCount && v < 2; ++v) {
            const CKvRect& frame = frames[v];
            if (frame.IsEmpty()) continue;
            const std::int32_t left = x0 + Round((zw - frame.Width()) * 0.5);
            const std::int32_t top = y0 + Round((zh - frame.Height()) * 0.5);
            m_views[v].viewRect = {left, top, left + frame.Width(), top + frame.Height()};
        }
        return;
    }
    std::array<std::int32_t, 3> columnWidth{}, rowHeight{};
    for (std::uint32_t v = 0; v < m_viewCount; ++v) {
        const auto c = std::size_t(std::int32_t(v) % columns), r = std::size_t(std::int32_t(v) / columns);
        if (r >= 3) continue;
        columnWidth[c] = std::max(columnWidth[c], frames[v].Width());
        rowHeight[r] = std::max(rowHeight[r], frames[v].Height());
    }
    std::int32_t totalWidth = m_cellSpacing * (columns - 1), totalHeight = m_cellSpacing * (rows - 1);
    for (std::int32_t c = 0; c < columns; ++c) totalWidth += columnWidth[std::size_t(c)];
    for (std::int32_t r = 0; r < rows; ++r) totalHeight += rowHeight[std::size_t(r)];
    const std::int32_t gx = picture.left + m_panX + Round((picture.Width() - totalWidth) * 0.5);
    const std::int32_t gy = picture.top - m_panY + Round((picture.Height() - totalHeight) * 0.5);
    std::int32_t y = gy;
    for (std::int32_t r = 0; r < rows; ++r) {
        std::int32_t x = gx;
        const std::int32_t rh = rowHeight[std::size_t(r)];
        for (std::int32_t c = 0; c < columns; ++c) {
            const std::int32_t cw = columnWidth[std::size_t(c)];
            const auto v = std::uint32_t(r * columns + c);
            if (v < m_viewCount) {
                View& view = m_views[v];
                const CKvRect& frame = frames[v];
                CKvRect cell{x, y, x + cw, y + rh};
                if (c == 0) cell.left = picture.left;
                if (c == columns - 1) cell.right = picture.right;
                if (r == 0) cell.top = picture.top;
                if (r == rows - 1) cell.bottom = picture.bottom;
                view.cellRect = cell;
                if (!frame.IsEmpty()) {
                    const std::int32_t left = x + Round((cw - frame.Width()) * 0.5);
                    const std::int32_t top = y + Round((rh - frame.Height()) * 0.5);
                    view.viewRect = {left, top, left + frame.Width(), top + frame.Height()};
                }
            }
            x += cw + m_cellSpacing;
        }
        y += rh + m_cellSpacing;
    }
}

void CKvDisplayBlitter::ComputeChecksum() {
    CKvCrc32 crc;
    crc.Reset();
    const auto add = [&crc](const CKvRect& r) {
        const std::int32_t values[4] = {r.left, r.top, r.right, r.bottom};
        crc.Update(values, sizeof values);
    };
    for (const View& view : m_views) add(view.scaledRect);
    for (const View& view : m_views) add(view.cropRect);
    if (m_root)
        for (const CKvWindow* window : m_root->GetChildren())
            if (window->IsVisible()) add(window->GetRect());
    if (crc.GetValue() != m_layoutChecksum) m_layoutChanged = true;
    m_layoutChecksum = crc.GetValue();
}

std::vector<CKvCropSpec> CKvDisplayBlitter::ParseSafeAreaGuides(const CKvString& text) {
    std::vector<CKvCropSpec> guides;
    std::string all(text.GetText());
    std::size_t start = 0;
    while (start <= all.size()) {
        const std::size_t end = std::min(all.find('|', start), all.size());
        CKvCropSpec region;
        if (end > start && region.Parse(CKvString(all.substr(start, end - start).c_str()))) guides.push_back(region);
        start = end + 1;
    }
    return guides;
}

bool CKvDisplayBlitter::SafeAreaGuidesEqual(const std::vector<CKvCropSpec>& a, const std::vector<CKvCropSpec>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CKvCropSpec& x, const CKvCropSpec& y) { return x.Equals(y); });
}

void CKvDisplayBlitter::SetSafeAreaGuides(std::vector<CKvCropSpec> guides) {
    if (SafeAreaGuidesEqual(guides, m_guides)) return;
    m_guides = std::move(guides);
    m_pictureDirty = true;
}

void CKvDisplayBlitter::DrawSafeAreaGuides(const CKvRect& viewRect) {
    for (const CKvCropSpec& guide : m_guides) {
        CKvRect rect;
        if (!guide.GetRect(viewRect.Width(), viewRect.Height(), rect)) continue;
        DrawRectOutline({rect.left + viewRect.left, rect.top + viewRect.top, rect.right + viewRect.left,
                         rect.bottom + viewRect.top},
                        0x80FFFFFF);
    }
}

void CKvDisplayBlitter::SetEditorMarks(EditorMarks marks) {
    m_marks = std::move(marks);
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetMaskOverlay(const CKvMask* mask, bool markUnkeyed) {
    // The mask may have changed in place: its editor sets it again after each edit.
    m_maskOverlay = mask;
    m_markUnkeyed = markUnkeyed;
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetCropPreviewMode(std::int32_t mode) {
    if (mode < 0 || mode > 2) mode = 0;
    if (mode == m_cropPreviewMode) return;
    m_cropPreviewMode = mode;
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetGizmo(const CKvTransformGizmo* gizmo, FGizmoPlacement placement) {
    m_gizmo = gizmo;
    m_gizmoPlacement = gizmo != nullptr ? std::move(placement) : FGizmoPlacement();
    m_pictureDirty = true;
}

SKvContourMapping CKvDisplayBlitter::PlaceGizmo(const View& view) const {
    if (m_gizmoPlacement) return m_gizmoPlacement(view);
    // The mask's and the pan and scan's units: the whole picture, which a framing's crop or letterbox puts
    // elsewhere than the output frame.
    const CKvRect& picture = view.scaledRect;
    const double width = std::max(1, view.pictureSize.width), height = std::max(1, view.pictureSize.height);
    return {{picture.Width() / width, picture.Height() / height}, {double(picture.left), double(picture.top)}};
}
