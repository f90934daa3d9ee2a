#include "ui/widgets/BottleneckIndicator.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "core/Dictionary.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr const char* kIconNames[] = {"BottleneckReadOK",     "BottleneckReadSlow", "BottleneckDecodeOK",
                                      "BottleneckDecodeSlow", "BottleneckRenderOK", "BottleneckRenderSlow",
                                      "BottleneckWriteOK",    "BottleneckWriteSlow"};
constexpr std::int32_t kIconLeft[] = {8, 45, 82, 119};
constexpr int kPanelTheme = 1;  // the UI preferences' panel colour

}  // namespace

CKvBottleneckIndicator::CKvBottleneckIndicator(CKvWindowContainer* parent, const CKvRect& rect)
    : CKvWindow(parent, rect, {.visible = false, .noSurface = false}, CKvString()) {
    for (std::size_t i = 0; i < m_icons.size(); ++i) m_icons[i] = WidgetImage(kIconNames[i]);
}

void CKvBottleneckIndicator::SetStatus(CKvString& text) {
    const std::string whole(text.View());
    const std::size_t bar = whole.find('|');
    if (bar == std::string::npos) {
        SetVisible(false);
        return;
    }
    const std::string timing = whole.substr(bar + 1);
    text = CKvString(whole.substr(0, bar).c_str());
    if (std::count(timing.begin(), timing.end(), '|') != 5 || timing == m_statusText.Str()) return;
    SetVisible(true);
    m_statusText = CKvString(timing.c_str());
    std::size_t start = 0;
    for (std::size_t i = 0; i < TimeCount; ++i) {
        const std::size_t end = timing.find('|', start);
        const CKvString field(timing.substr(start, end - start).c_str());
        double value = 0;
        if (field.ToDouble(value)) m_times[i] = value;  // a field that is not a number keeps the last value
        start = end + 1;
    }
    Invalidate();
}

bool CKvBottleneckIndicator::IsSlow(std::size_t stage) const {
    const auto& t = m_times;
    switch (stage) {
        case 0:
            return t[WaitCache] > 1 && t[Load] > t[Insert];
        case 1:
            return t[WaitCache] > 1 && t[Insert] >= t[Load];
        case 2:
            return t[WaitCache] <= 1 && t[WaitWriter] <= 1 && t[Render] > 100;
        case 3:
            return t[WaitWriter] > 1;
        default:
            return false;
    }
}

void CKvBottleneckIndicator::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(CKvUIPreferences::Instance().GetThemeColour(kPanelTheme));
    const double shown[] = {m_times[Load], m_times[Insert], m_times[Render], m_times[Write]};
    const CKvString unit =
        CKvDictionary::Instance().Translate(CKvString("$$$/RenderDialog/BottleneckIndicators/Labels/Miliseconds=ms"));
    for (std::size_t stage = 0; stage < 4; ++stage) {
        const CKvRasterImage* icon = m_icons[2 * stage + (IsSlow(stage) ? 1 : 0)];
        if (icon) scope.DrawImageAt(*icon, {kIconLeft[stage], 0}, 256, true);
        const std::string text = std::to_string(static_cast<long long>(std::floor(shown[stage] + 0.5))) + unit.Str();
        scope.DrawTextClipped(text.c_str(), {kIconLeft[stage] + 10, 24}, paintRect, WidgetText::Font(), 8.0f,
                              0xFFC0C0C0u, 2, 3, nullptr);
    }
}
