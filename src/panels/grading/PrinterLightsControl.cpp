#include "panels/grading/PrinterLightsControl.h"

#include <cmath>

#include "core/Dictionary.h"
#include "panels/grading/ColourSelector.h"
#include "raster/UIPreferences.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"

namespace {

constexpr double kEpsilon = 1e-9;
constexpr std::uint32_t kPrinterColours[3] = {0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FFFFu};
// Red and blue lifted towards white: the pure channel colours read at under 4.5:1 on the dark panel.
constexpr std::uint32_t kChannelColours[3] = {0xFF5050FFu, 0xFF00FF00u, 0xFFFF8080u};

/// The six names, translated once for the run: cyan, magenta, yellow, then red, green, blue.
const std::array<CKvString, 6>& Names() {
    static const std::array<CKvString, 6> names = [] {
        const char* const literals[6] = {
            "$$$/PrinterLights/Colors/Cyan=Cyan",     "$$$/PrinterLights/Colors/Magenta=Magenta",
            "$$$/PrinterLights/Colors/Yellow=Yellow", "$$$/PrinterLights/Colors/Red=Red",
            "$$$/PrinterLights/Colors/Green=Green",   "$$$/PrinterLights/Colors/Blue=Blue"};
        std::array<CKvString, 6> out;
        for (std::size_t i = 0; i < 6; ++i) out[i] = CKvDictionary::Instance().Translate(CKvString(literals[i]));
        return out;
    }();
    return names;
}

}  // namespace

bool CKvPrinterLightsEvent::Mentions(const CKvEventTarget* object) const {
    return source == object;
}

CKvPrinterLightsControl::CKvPrinterLightsControl(CKvWindowContainer* parent, const CKvPoint& origin,
                                                 const CKvString& name, const CKvString& logParameterName,
                                                 CKvEventTarget* listener)
    : CKvWindow(parent, {origin.x, origin.y, origin.x + 260, origin.y + 140}, {.visible = true, .noSurface = false},
                name),
      m_logParameterName(logParameterName),
      m_listener(listener ? listener : GetParentWindow()) {
    AddTypeId<CKvPrinterLightsControl>();
    SetBackground(0);
    SetBorder({1, 1, 1, 1});
    CKvWindowContainer* children = &GetChildren();
    const std::array<CKvString, 6>& names = Names();
    for (std::size_t i = 0; i < 3; ++i) {
        CKvEditBoxOptions field;
        field.text = CKvString("0");
        field.type = EEditValueType::Float;
        field.listener = this;
        m_fields[i] = new CKvEditBox(children, {0, 0, 60, 21}, field);
        m_fields[i]->SetSpinButtonVisible(false);
        m_resets[i] =
            new CKvButton(children, {0, 0, 21, 21}, {.iconName = CKvString("TimeLineDelete"), .commandTarget = this});
        m_resets[i]->SetToolTip(
            CKvDictionary::Instance().Translate(CKvString("$$$/PrinterLights/Buttons/Reset/Tooltip=Reset")));
        m_resets[i]->SetEnabled(false);
        m_plus[i] = new CKvButton(children, {0, 0, 71, 21}, {.iconName = CKvString("LayerAdd"), .commandTarget = this});
        m_printerLabels[i] = new CKvLabel(children, {0, 0}, 2, 2, true, names[i], 10.0f);
        m_printerLabels[i]->SetTextColour(kPrinterColours[i]);
        m_channelLabels[i] = new CKvLabel(children, {0, 0}, 2, 2, true, names[i + 3], 10.0f);
        m_channelLabels[i]->SetTextColour(kChannelColours[i]);
        m_minus[i] =
            new CKvButton(children, {0, 0, 71, 21}, {.iconName = CKvString("LayerDelete"), .commandTarget = this});
    }
    Layout();
    Refresh(false);
}

CKvPrinterLightsControl::~CKvPrinterLightsControl() {
    SetSelectorMode(false);
}

double CKvPrinterLightsControl::Step(std::int32_t channel) const {
    return CKvUIPreferences::Instance().GetPrinterLightStep(channel, m_logMode);
}

double CKvPrinterLightsControl::SnapToQuarter(double points) {
    const double q = std::floor(4 * points + 0.5);
    return std::fabs(points - q / 4) < 0.001 ? q / 4 : points;
}

double CKvPrinterLightsControl::GetShownPoints(std::int32_t channel) const {
    const double neutral = CKvUIPreferences::Instance().GetPointsNeutral(channel);
    return SnapToQuarter(neutral - Step(channel) * m_offsets[std::size_t(channel)]);
}

void CKvPrinterLightsControl::ShowChannel(std::int32_t channel) {
    const auto i = std::size_t(channel);
    m_fields[i]->SetDouble(GetShownPoints(channel), false);
    m_resets[i]->SetEnabled(std::fabs(m_offsets[i]) > kEpsilon);
}

void CKvPrinterLightsControl::Post(EColourEditKind kind) {
    if (m_listener) GetQueue()->PostEvent(std::make_unique<CKvPrinterLightsEvent>(m_listener, this, kind, m_offsets));
}

void CKvPrinterLightsControl::PostSequence() {
    Post(EColourEditKind::Begin);
    Post(EColourEditKind::Change);
    Post(EColourEditKind::End);
}

void CKvPrinterLightsControl::Refresh(bool report) {
    if (m_selector) m_selector->SetValues(m_offsets[0], m_offsets[1], m_offsets[2], false);
    for (std::int32_t i = 0; i < 3; ++i) ShowChannel(i);
    if (report) PostSequence();
}

void CKvPrinterLightsControl::SetValues(double red, double green, double blue, std::int32_t kind) {
    m_offsets = {red, green, blue};
    Refresh(kind == 1);
}

void CKvPrinterLightsControl::GetValues(double& red, double& green, double& blue) const {
    red = m_offsets[0];
    green = m_offsets[1];
    blue = m_offsets[2];
}

void CKvPrinterLightsControl::SetLogMode(bool log) {
    if (log == m_logMode) return;
    const CKvUIPreferences& preferences = CKvUIPreferences::Instance();
    for (std::int32_t i = 0; i < 3; ++i) {
        const double ratio = preferences.GetCodeValuesPerFStop(i) / preferences.GetMaxCodeValue();
        m_offsets[std::size_t(i)] *= log ? ratio : 1 / ratio;
    }
    m_logMode = log;
    Refresh(true);
}

void CKvPrinterLightsControl::AdoptLogMode(bool log) {
    if (log == m_logMode) return;
    m_logMode = log;
    Refresh(false);
}

void CKvPrinterLightsControl::SetLabel(const CKvString& text) {
    if (m_selector) m_selector->SetLabel(text);
}

void CKvPrinterLightsControl::SetSelectorMode(bool on) {
    if (on == (m_selector != nullptr)) return;
    if (on) {
        const double values[3] = {m_offsets[0], m_offsets[1], m_offsets[2]};
        const double defaults[3] = {0, 0, 0};
        m_selector = new CKvColourSelector(&GetChildren(), {0, 0}, true, values, defaults, GetName(), this);
        m_selector->SetNegative(true);
        const double low[3] = {-1, -1, -1}, high[3] = {1, 1, 1};
        m_selector->SetRange(low, high);
        m_selector->SetFineSliderDrag(true);
        m_faceToggle = new CKvButton(
            &GetChildren(), {120, 125, 135, 140},
            {.visible = false, .iconName = CKvString("LightBulb"), .toggle = true, .commandTarget = this});
        m_faceToggle->SetToolTip(CKvDictionary::Instance().Translate(
            CKvString("$$$/PrinterLights/Buttons/SelectorMode/Tooltip=Show as printer lights")));
    } else {
        delete std::exchange(m_faceToggle, nullptr);
        delete std::exchange(m_selector, nullptr);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        for (CKvWindow* child :
             {static_cast<CKvWindow*>(m_fields[i]), static_cast<CKvWindow*>(m_resets[i]),
              static_cast<CKvWindow*>(m_plus[i]), static_cast<CKvWindow*>(m_minus[i]),
              static_cast<CKvWindow*>(m_printerLabels[i]), static_cast<CKvWindow*>(m_channelLabels[i])})
            child->SetVisible(!on);
    }
    Layout();
}

void CKvPrinterLightsControl::Layout() {
    const bool selector = m_selector != nullptr;
    const CKvRect& rect = GetRect();
    SetGeometry({rect.left, rect.top, rect.left + (selector ? 185 : 260), rect.top + 140}, true);
    for (std::int32_t k = 0; k < 3; ++k) {
        const auto i = std::size_t(k);
        if (!selector) {
            const std::int32_t b = 89 * k;
            m_fields[i]->SetGeometry({b, 44, b + 60, 65}, true);
            m_resets[i]->SetGeometry({b + 60, 44, b + 81, 65}, true);
            m_plus[i]->SetGeometry({b + 5, 18, b + 76, 39}, true);
            m_printerLabels[i]->Move({b + 40, 8}, 2, 2);
            m_minus[i]->SetGeometry({b + 5, 70, b + 76, 91}, true);
            m_channelLabels[i]->Move({b + 40, 100}, 2, 2);
        } else {
            const std::int32_t e = 60 + 62 * k;
            m_fields[i]->SetGeometry({e - 40, 30, e, 51}, true);
            m_resets[i]->SetGeometry({e, 30, e + 16, 51}, true);
            m_plus[i]->SetGeometry({e - 35, 12, e + 11, 28}, true);
            m_printerLabels[i]->Move({e - 12, 4}, 2, 2);
            m_minus[i]->SetGeometry({e - 35, 53, e + 11, 69}, true);
            m_channelLabels[i]->Move({e - 12, 77}, 2, 2);
        }
    }
}

void CKvPrinterLightsControl::CommonEnding() {
    if (m_selector) m_selector->SetValues(m_offsets[0], m_offsets[1], m_offsets[2], false);
    PostSequence();
}

void CKvPrinterLightsControl::OnNotify(std::int32_t code) {
    if (code == 259) Refresh(false);
    CKvWindow::OnNotify(code);
}

bool CKvPrinterLightsControl::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Button) {
        const auto& button = static_cast<const CKvButtonEvent&>(event);
        if (button.kind != EButtonEventKind::Click) return true;
        if (m_faceToggle && button.source == m_faceToggle) {
            const bool lights = m_faceToggle->IsChecked();
            m_selector->SetVisible(!lights);
            for (std::size_t i = 0; i < 3; ++i) {
                m_fields[i]->SetVisible(lights);
                m_resets[i]->SetVisible(lights);
                m_plus[i]->SetVisible(lights);
                m_minus[i]->SetVisible(lights);
                m_printerLabels[i]->SetVisible(lights);
                m_channelLabels[i]->SetVisible(lights);
            }
            m_faceToggle->BringToFront();
            return true;
        }
        for (std::int32_t k = 0; k < 3; ++k) {
            const auto i = std::size_t(k);
            if (button.source == m_plus[i]) {
                m_offsets[i] -= 0.25 / Step(k);  // the shown points rise by a quarter
            } else if (button.source == m_minus[i]) {
                m_offsets[i] += 0.25 / Step(k);
            } else if (button.source == m_resets[i]) {
                m_offsets[i] = 0;
            } else {
                continue;
            }
            ShowChannel(k);
            CommonEnding();
            return true;
        }
        return false;
    }
    if (event.GetType() == EEventType::ValueChanged) {
        const auto& changed = static_cast<const CKvValueChangedEvent&>(event);
        for (std::int32_t k = 0; k < 3; ++k) {
            const auto i = std::size_t(k);
            if (changed.source != m_fields[i]) continue;
            const double neutral = CKvUIPreferences::Instance().GetPointsNeutral(k);
            m_offsets[i] = (neutral - changed.value.GetDouble(neutral)) / Step(k);
            m_resets[i]->SetEnabled(std::fabs(m_offsets[i]) > kEpsilon);
        }
        CommonEnding();
        return true;
    }
    if (const auto* colour = dynamic_cast<const CKvColourEvent*>(&event); colour && colour->source == m_selector) {
        if (colour->kind == EColourEditKind::Change) {
            m_offsets = colour->values;
            for (std::int32_t i = 0; i < 3; ++i) ShowChannel(i);
        }
        Post(colour->kind);
        return true;
    }
    return false;
}
