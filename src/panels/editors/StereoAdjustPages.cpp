#include <algorithm>
#include <cmath>

#include "core/Dictionary.h"
#include "grading/FloatingWindow.h"
#include "grading/PanScan.h"
#include "panels/editors/StereoPages.h"
#include "panels/editors/StereoPanel.h"
#include "timeline/clips/ShotClip.h"
#include "ui/widgets/Label.h"

namespace {

/// The end parts of the floating-window sliders' titles, by the slider's place in its eye's six.
constexpr const char* kEndParts[6] = {
    "$$$/StereoPanel/FloatingWindow/Sliders/Labels/EndPart/TopLeft=(top left)",
    "$$$/StereoPanel/FloatingWindow/Sliders/Labels/EndPart/Left=(left)",
    "$$$/StereoPanel/FloatingWindow/Sliders/Labels/EndPart/BottomLeft=(bottom left)",
    "$$$/StereoPanel/FloatingWindow/Sliders/Labels/EndPart/TopRight=(top right)",
    "$$$/StereoPanel/FloatingWindow/Sliders/Labels/EndPart/Right=(right)",
    "$$$/StereoPanel/FloatingWindow/Sliders/Labels/EndPart/BottomRight=(bottom right)"};
/// The ranges of those six: the outer sliders of a side add to its top and bottom corner.
constexpr double kRanges[6][2] = {{-5, 5}, {0, 10}, {-5, 5}, {5, -5}, {10, 0}, {5, -5}};

/// Slider rects relative to the page's centre: left, top, right, bottom.
constexpr std::int32_t kSliderRects[CKvStereoFloatingWindowPage::kSliderCount][4] = {
    {-480, 52, -340, 80},  {-500, 110, -320, 140}, {-480, 172, -340, 200}, {-220, 52, -80, 80},
    {-240, 110, -60, 140}, {-220, 172, -80, 200},  {80, 50, 220, 80},      {60, 110, 240, 140},
    {80, 170, 220, 200},   {340, 52, 480, 80},     {320, 110, 500, 140},   {340, 172, 480, 200}};

}  // namespace

CKvStereoSlider::CKvStereoSlider(CKvWindowContainer* parent, const CKvRect& rect, const CKvSliderOptions& options,
                                 const std::int32_t* pixelSize)
    : CKvSlider(parent, rect, options), m_pixelSize(pixelSize) {}

bool CKvStereoSlider::GetExtraText(CKvString& text) {
    if (m_pixelSize == nullptr || *m_pixelSize == -1) return false;
    const double pixels = std::floor(std::fabs(GetValue() / 100) * *m_pixelSize + 0.5);
    text = CKvString::FromUInt(static_cast<std::uint64_t>(pixels)) + "px";
    return true;
}

// ---- Adjust ------------------------------------------------------------------------------------------------------

CKvStereoAdjustPage::CKvStereoAdjustPage(CKvWindowContainer* parent, CKvStereoPanel& panel)
    : CKvWindow(parent, {0, 0, 1, 1}, {.visible = false, .noSurface = false}, CKvString()), m_panel(panel) {
    SetBackground(kStereoPanelColour);
    CKvSliderOptions options;
    options.rangeStart = -100;
    options.rangeEnd = 100;
    options.keyStep = 0.1;
    options.commandTarget = this;
    options.hud = panel.GetHud();
    m_parallax = new CKvStereoSlider(&GetChildren(), {}, options, panel.GetImageWidth());
    m_parallax->SetLabel(Tr("$$$/StereoPanel/AdjustTab/Sliders/Parallax=Parallax"), true);
    m_parallax->SetUnitSuffix(CKvString("%"));
    m_parallax->SetFineDrag(true);
}

void CKvStereoAdjustPage::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    const std::int32_t c = Width() / 2;
    m_parallax->SetGeometry({c - 120, 60, c + 120, 81}, true);
}

void CKvStereoAdjustPage::UpdateFromShot(const CKvShotClip* shot, bool animate) {
    (void)animate;
    if (shot == nullptr) return;
    const CKvPanScan& adjustment = shot->GetAdjustment();
    m_parallax->SetValue(adjustment.Evaluate(CKvPanScan::PanX, adjustment.GetCurrentTime()), false, false);
    m_parallax->SetEnabled(adjustment.IsAtKeyframe());
}

bool CKvStereoAdjustPage::OnEvent(CKvEvent& event) {
    const auto* slider = dynamic_cast<const CKvSliderEvent*>(&event);
    if (slider == nullptr || slider->source != m_parallax) return CKvWindow::OnEvent(event);
    CKvShotClip* shot = m_panel.GetShot();
    if (shot == nullptr) return true;
    CKvPanScan& adjustment = shot->GetAdjustment();
    // The drag is one undo step of the adjustment alone, recorded at its start: no edit of the player stays open
    // between the slider's events, so hiding the page, leaving the shot or a lost release leaves nothing held.
    // A change after the history moved (an undo took the drag's step back) records anew.
    const bool change = slider->kind == ESliderEventKind::Change;
    if (slider->kind == ESliderEventKind::Begin || (change && !m_sliderStep.Joins())) {
        RecordClipEditorStep(adjustment, "$$$/StereoPanel/AdjustTab/UndoEntries/ParallaxEdit=Parallax editing");
        m_sliderStep.Note();
        if (!adjustment.IsAtKeyframe()) adjustment.ToggleKeyframe();
    }
    if (change) {
        adjustment.SetValueAtCurrent(CKvPanScan::PanX, slider->value);
        m_panel.NotifyChanged();
    }
    return true;
}

// ---- Floating window ---------------------------------------------------------------------------------------------

CKvStereoFloatingWindowPage::CKvStereoFloatingWindowPage(CKvWindowContainer* parent, CKvStereoPanel& panel)
    : CKvWindow(parent, {0, 0, 1, 1}, {.visible = false, .noSurface = false}, CKvString()), m_panel(panel) {
    SetBackground(kStereoPanelColour);
    static const CKvString endParts[6] = {Tr(kEndParts[0]), Tr(kEndParts[1]), Tr(kEndParts[2]),
                                          Tr(kEndParts[3]), Tr(kEndParts[4]), Tr(kEndParts[5])};
    const CKvString eyes[2] = {Tr("$$$/StereoPanel/FloatingWindow/Sliders/Labels/StartPart/Left=Left"),
                               Tr("$$$/StereoPanel/FloatingWindow/Sliders/Labels/StartPart/Right=Right")};
    const CKvString middle =
        Tr("$$$/StereoPanel/FloatingWindow/Sliders/Labels/MiddlePart/Eye=Eye Floating "
           "Window");
    for (std::uint32_t i = 0; i < kSliderCount; ++i) {
        const std::uint32_t place = i % 6;
        CKvSliderOptions options;
        options.rangeStart = kRanges[place][0];
        options.rangeEnd = kRanges[place][1];
        options.keyStep = 0.1;
        options.name = CKvString::FromUInt(i);
        options.commandTarget = this;
        options.hud = panel.GetHud();
        m_sliders[i] = new CKvStereoSlider(&GetChildren(), {}, options, panel.GetImageWidth());
        // Shown on the HUD only: the page's own labels name the eyes.
        m_sliders[i]->SetLabel(eyes[i / 6] + " " + middle + " " + endParts[place], false);
        m_sliders[i]->SetUnitSuffix(CKvString("%"));
        // The smaller end clamps where the first end is not negative.
        if (kRanges[place][0] >= 0) m_sliders[i]->SetEditLimits(true, false);
    }
    m_leftLabel =
        new CKvLabel(&GetChildren(), {0, 0}, 2, 2, true, Tr("$$$/StereoPanel/FloatingWindow/Labels/Left=Left"), 10.0f);
    m_rightLabel = new CKvLabel(&GetChildren(), {0, 0}, 2, 2, true,
                                Tr("$$$/StereoPanel/FloatingWindow/Labels/Right=Right"), 10.0f);
}

void CKvStereoFloatingWindowPage::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    // The sliders span 1000 pixels about the centre; a narrower page (beside docked scopes) narrows the row
    // evenly, keeping 8 pixels at each side.
    const std::int32_t c = Width() / 2;
    const double narrow = std::clamp((Width() - 16) / 1000.0, 0.0, 1.0);
    const auto x = [&](std::int32_t offset) { return c + static_cast<std::int32_t>(std::lround(offset * narrow)); };
    for (std::uint32_t i = 0; i < kSliderCount; ++i) {
        const auto& r = kSliderRects[i];
        m_sliders[i]->SetGeometry({x(r[0]), r[1], x(r[2]), r[3]}, true);
    }
    m_leftLabel->Move({x(-280), 140}, 2, 2);
    m_rightLabel->Move({x(280), 140}, 2, 2);
}

void CKvStereoFloatingWindowPage::UpdateFromShot(const CKvShotClip* shot, bool animate) {
    (void)animate;
    if (shot == nullptr) return;
    const CKvFloatingWindow& window = shot->GetFloatingWindow();
    const double time = window.GetCurrentTime();
    for (std::uint32_t g = 0; g < 4; ++g) {
        const double b = window.GetCurves().Evaluate(2 * g, time);
        const double e = window.GetCurves().Evaluate(2 * g + 1, time);
        const double m = std::max(0.0, std::min(b, e));
        m_sliders[3 * g]->SetValue(b - m, false, false);
        m_sliders[3 * g + 1]->SetValue(m, false, false);
        m_sliders[3 * g + 2]->SetValue(e - m, false, false);
    }
    for (CKvStereoSlider* slider : m_sliders) slider->SetEnabled(window.IsAtKeyframe());
}

bool CKvStereoFloatingWindowPage::OnEvent(CKvEvent& event) {
    const auto* slider = dynamic_cast<const CKvSliderEvent*>(&event);
    if (slider == nullptr) return CKvWindow::OnEvent(event);
    const auto found = std::find(m_sliders.begin(), m_sliders.end(), slider->source);
    CKvShotClip* shot = m_panel.GetShot();
    if (found == m_sliders.end() || shot == nullptr) return true;
    const auto index = static_cast<std::uint32_t>(found - m_sliders.begin());
    CKvFloatingWindow& window = shot->GetFloatingWindow();
    const bool change = slider->kind == ESliderEventKind::Change;
    if (slider->kind == ESliderEventKind::Begin || (change && !m_sliderStep.Joins())) {
        RecordClipEditorStep(window,
                             "$$$/StereoPanel/FloatingWindow/UndoEntries/FloatingWindowEdit=Floating window editing");
        m_sliderStep.Note();
        if (!window.IsAtKeyframe()) window.ToggleKeyframe();
    }
    if (change) {
        const std::uint32_t g = index / 3;
        const double common = m_sliders[3 * g + 1]->GetValue();
        window.SetCornerAtCurrent(2 * g, m_sliders[3 * g]->GetValue() + common);
        window.SetCornerAtCurrent(2 * g + 1, m_sliders[3 * g + 2]->GetValue() + common);
        m_panel.NotifyChanged();
    }
    return true;
}
