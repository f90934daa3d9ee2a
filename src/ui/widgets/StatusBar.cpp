#include "ui/widgets/StatusBar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Dictionary.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr int kPanelTheme = 1;  // the UI preferences' panel colour
constexpr std::uint32_t kTextColour = 0xFFC8C8C8u;
constexpr std::int32_t kFullLamp = 256;

}  // namespace

CKvStatusBar::CKvStatusBar(CKvWindowContainer* parent, IKvStatusSource& source, const CKvRect& rect)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, CKvString()), m_source(source) {
    m_splitVertical = WidgetImage("ABVert");
    m_splitHorizontal = WidgetImage("ABHorz");
    m_displayLamp = WidgetImage("StatusBarDisplay");
    m_diskLamp = WidgetImage("StatusBarHarddrive");
    SendToBack();
    SetNoRaise(true);
}

CKvStatusBar::~CKvStatusBar() = default;

std::uint32_t CKvStatusBar::LampColour(std::int32_t level) {
    std::int32_t red = 255, green = 0, blue = 0;
    if (level <= 128) {
        red = std::min(level + 128, 255);
        green = level / 2 + 128;
        blue = 128 - level;
    } else {
        green = std::clamp(448 - 2 * level, 0, 255);
    }
    return 0xFF000000u | (static_cast<std::uint32_t>(blue) << 16) | (static_cast<std::uint32_t>(green) << 8) |
           static_cast<std::uint32_t>(red);
}

void CKvStatusBar::Tint(const CKvRasterImage* icon, std::unique_ptr<CKvRasterImage>& tinted, std::uint32_t& madeWith,
                        std::uint32_t colour) {
    if (!icon || (tinted && madeWith == colour)) return;
    tinted = CKvRasterImage::Create(icon->GetWidth(), icon->GetHeight(), 4, icon->IsTopToBottom());
    madeWith = colour;
    if (!tinted || icon->GetBytesPerPixel() != 4) return;
    // The colour, premultiplied by the icon's alpha; the icon's alpha kept.
    for (std::uint32_t y = 0; y < icon->GetHeight(); ++y) {
        const std::uint8_t* from = icon->GetRows()[y];
        std::uint8_t* to = tinted->GetWritableRows()[y];
        for (std::uint32_t x = 0; x < icon->GetWidth(); ++x) {
            const std::uint32_t alpha = from[4 * x + 3];
            for (int c = 0; c < 3; ++c)
                to[4 * x + c] = static_cast<std::uint8_t>(((colour >> (8 * c)) & 0xFFu) * alpha / 256);
            to[4 * x + 3] = static_cast<std::uint8_t>(alpha);
        }
    }
}

void CKvStatusBar::Refresh() {
    if (m_displayLevel > 0 || m_diskLevel > 0 || m_lampsShownLit || !m_painted ||
        !(m_source.ReadStatus() == *m_painted))
        Invalidate();
}

void CKvStatusBar::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(CKvUIPreferences::Instance().GetThemeColour(kPanelTheme));
    const CKvStatusReadings status = m_source.ReadStatus();
    m_painted = status;
    m_lampsShownLit = false;
    const CKvRasterImage* split = status.split == EStatusSplit::SideBySide   ? m_splitHorizontal
                                  : status.split == EStatusSplit::AboveBelow ? m_splitVertical
                                                                             : nullptr;
    std::int32_t x = paintRect.left + 2;
    if (split) {
        scope.DrawImageAt(*split, {paintRect.left + 2, paintRect.top + 4}, 256, true);
        x = paintRect.left + static_cast<std::int32_t>(split->GetWidth()) + 12;
    }
    const CKvString fps = CKvDictionary::Instance().Translate(CKvString("$$$/StatusBar/Labels/FPS=FPS"));
    const std::string t1 = CKvString::FromDouble(status.frameRate, 3, true).Str() + " " + fps.Str() + "  |   ";
    const std::string t2 = CKvString::FromDouble(status.clockRate, 3, true).Str() + " " + fps.Str();
    const std::string t3 = status.hasPicture ? "  |  " + std::to_string(status.pictureWidth) + " x " +
                                                   std::to_string(status.pictureHeight) + "  "
                                             : "  ";
    CKvFont& font = WidgetText::Font();
    const auto width = [&](const std::string& text) {
        std::int32_t first = 0, last = 0;
        return font.MeasureText(text.c_str(), WidgetText::kSize, &first, &last).width + first + last;
    };
    const std::int32_t w1 = width(t1), w2 = width(t2), w3 = width(t3);
    if (status.playState == EStatusPlayState::Stopped) m_source.ReportDisplayUsage();
    const std::int32_t lampWidths = (m_displayLamp ? static_cast<std::int32_t>(m_displayLamp->GetWidth()) : 0) +
                                    (m_diskLamp ? static_cast<std::int32_t>(m_diskLamp->GetWidth()) : 0);
    if (paintRect.left + 418 - x >= w1 + w2 + w3 + lampWidths + 16) {
        const bool playing =
            status.playState == EStatusPlayState::Forward || status.playState == EStatusPlayState::Backward;
        if (playing) {
            if (status.skippedFrames) {
                m_displayLevel = kFullLamp;
            } else if (status.sdiInUse && status.sdiQueuedFrames < 2) {
                m_displayLevel = 128;
            }
            if (!status.framesReady) m_diskLevel = std::max(m_diskLevel, kFullLamp);
        } else {
            m_displayLevel = m_diskLevel = 0;
        }
        Tint(m_displayLamp, m_tintedDisplay, m_displayColour, LampColour(m_displayLevel));
        Tint(m_diskLamp, m_tintedDisk, m_diskColour, LampColour(m_diskLevel));
        // Drawn before the fade below: a lamp that fades out at this paint still shows its last step until the next.
        m_lampsShownLit = m_displayLevel > 0 || m_diskLevel > 0;
        const std::int32_t y = ((paintRect.bottom - 2) + (paintRect.top + 4)) / 2 - 6;
        scope.DrawText(t1.c_str(), {x, y}, font, WidgetText::kSize, kTextColour);
        x += w1;
        scope.DrawText(t2.c_str(), {x, y}, font, WidgetText::kSize, kTextColour);
        x += w2 + 8;
        for (const CKvRasterImage* lamp : {m_tintedDisplay.get(), m_tintedDisk.get()}) {
            if (!lamp) continue;
            scope.DrawImageAt(*lamp, {x, y}, 256, true);
            x += static_cast<std::int32_t>(lamp->GetWidth()) + 4;
        }
        scope.DrawText(t3.c_str(), {x, y}, font, WidgetText::kSize, kTextColour);
    }
    // The lamps fade by a step each paint: a full lamp takes 32 paints at 24 frames per second.
    const std::int32_t step =
        status.clockRate > 1 ? std::max(4, static_cast<std::int32_t>(192 / status.clockRate)) : 192;
    m_displayLevel = std::max(0, m_displayLevel - step);
    m_diskLevel = std::max(0, m_diskLevel - step);
}
