// The labels of notes over the picture: rendered into surfaces of their own once per distinct look.
#include <algorithm>

#include "colour/ColourMaths.h"
#include "playback/display/DisplayBlitter.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "raster/UIResources.h"
#include "ui/paint/PaintScope.h"

void CKvDisplayBlitter::CacheNoteLabels() {
    for (NoteLabel& label : m_labels) {
        const std::string key = label.key.GetText();
        if (!m_labelCache.count(key)) m_labelCache.emplace(key, std::move(label));  // an equal second one goes
    }
    m_labels.clear();
}

void CKvDisplayBlitter::AddNoteLabel(std::int32_t x, std::int32_t y, const CKvRect& area, std::int32_t horizontal,
                                     std::int32_t vertical, const CKvString& text, std::uint32_t size,
                                     std::uint32_t textColour, std::uint32_t background, std::uint32_t clearColour,
                                     bool arrow, std::int32_t eye) {
    size = std::min(size, 120u);
    CKvString key = text + CKvString::FromUInt(size) + CKvString::FromRgba(textColour) +
                    CKvString::FromRgba(background) + CKvString::FromRgba(clearColour);
    if (arrow) key += "Arrow";
    if (const auto found = m_labelCache.find(key.GetText()); found != m_labelCache.end()) {
        NoteLabel label = std::move(found->second);
        m_labelCache.erase(found);
        label.surface->SetPosition({x, y});
        label.eye = eye;
        m_labels.push_back(std::move(label));
        return;
    }
    CKvRasterImage* arrowImage = m_resources ? m_resources->GetImage("NoteArrow") : nullptr;
    if (!arrowImage) return;
    CKvFont& font = CKvUIPreferences::Instance().GetRegularFont();
    const std::int32_t margin = arrow ? 11 : 1;
    const CKvTextSize measured = font.MeasureText(text.GetText(), float(size));
    CKvRect rect{x, y, x + measured.width + margin, y + measured.height + margin};
    if (horizontal != 5 && vertical != 5) {
        rect.top -= 10;
        rect.bottom += 10;
        const std::int32_t h = rect.Height(), w = rect.Width() + 20;
        if (vertical == 3) rect.top = area.top, rect.bottom = area.top + h;
        if (vertical == 4) rect.bottom = area.bottom, rect.top = area.bottom - h;
        if (horizontal == 0)
            rect.left = area.left, rect.right = area.left + w;
        else if (horizontal == 1)
            rect.right = area.right, rect.left = area.right - w;
        else
            rect.left = (area.left + area.right - w) / 2, rect.right = rect.left + w;
        const std::int32_t shrink = background ? 6 : 10;
        rect = {rect.left + shrink, rect.top + shrink, rect.right - shrink, rect.bottom - shrink};
    } else if (background) {
        rect = {rect.left - 4, rect.top - 4, rect.right + 4, rect.bottom + 4};
    }
    auto surface = CreatePainter(rect, true);
    if (!surface) return;
    surface->SetBufferSize({std::max(1, rect.Width()), std::max(1, rect.Height())});
    {
        CKvPaintScope scope(*surface);
        scope.Clear(clearColour);
        CKvPoint origin{0, 0};
        if (background) {
            origin = {4, 4};
            scope.FillRect({0, 0, rect.Width(), rect.Height()}, background, true);
        }
        if (arrow) {
            scope.DrawImageAt(*arrowImage, origin, 256, true);
            origin = {origin.x + 10, origin.y + 10};
        }
        float hue = 0, lightness = 0, saturation = 0;
        const CKvColorF colour{float(textColour & 0xFF) / 255, float((textColour >> 8) & 0xFF) / 255,
                               float((textColour >> 16) & 0xFF) / 255, 1};
        RgbToHlsF(colour, hue, lightness, saturation);
        const std::uint32_t shadow = lightness > 0.25f ? 0xFF000000 : 0xFFFFFFFF;
        scope.DrawText(text.GetText(), {origin.x + 1, origin.y + 1}, font, float(size), shadow);
        scope.DrawText(text.GetText(), origin, font, float(size), textColour);
    }
    m_labels.push_back({key, std::move(surface), eye});
}

void CKvDisplayBlitter::DrawNoteLabels(const CKvRect& output) {
    for (const NoteLabel& label : m_labels) {
        CKvRect clip = output;
        if (IsWipeActive()) {
            // Each eye's labels on its side of the split.
            const bool second = label.eye != 0;
            if (IsSideBySide())
                (second ? clip.left : clip.right) = m_splitX;
            else
                (second ? clip.top : clip.bottom) = m_splitY;
        }
        DrawSurface(*label.surface, {0, 0}, clip, {});
    }
}
