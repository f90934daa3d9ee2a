// Control-surface edits of the parameter panel's bindings: knobs, trackballs and rings, their resets, and the
// secondary correction's range by name. A stream of movements whose pauses stay below half a second is one undo
// step.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "colour/ColourMaths.h"
#include "core/Clock.h"
#include "grading/GradingLayer.h"
#include "panels/grading/ColourSelector.h"
#include "panels/grading/ColourWheel.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "raster/UIPreferences.h"

namespace {

constexpr std::int64_t kHardwareUndoPause = 500'000'000;  // ns

std::int64_t ClockNow() {
    return static_cast<std::int64_t>(CKvClock::Instance().Now());
}

/// The layer treats r, h and x as one component letter, likewise g, l and y, and b, s and z.
CKvString ComponentKey(const CKvString& name) {
    CKvString key = name;
    key.MakeLower();
    if (key.GetLength() >= 2 && key.GetAt(key.GetLength() - 2) == '.') {
        const char letter = key.GetAt(key.GetLength() - 1);
        const char* canonical = (letter == 'h' || letter == 'x')   ? "r"
                                : (letter == 'l' || letter == 'y') ? "g"
                                : (letter == 's' || letter == 'z') ? "b"
                                                                   : nullptr;
        if (canonical != nullptr) key = key.Left(key.GetLength() - 1) + canonical;
    }
    return key;
}

/// value = n × span + min, where a span of 0 (min equal to max) has only its one value.
double Denormalise(double n, double min, double span) {
    return n * span + min;
}

/// The position of a value in its range; a range of no width puts every value at 0, never NaN.
double Normalise(double value, double min, double span) {
    return span != 0 ? (value - min) / span : 0.0;
}

}  // namespace

bool CKvShaderParameterPanel::HardwareUndoDue() {
    const std::int64_t now = m_clock != nullptr ? m_clock() : ClockNow();
    const bool due = now >= m_hardwareUndoTime;
    m_hardwareUndoTime = now + kHardwareUndoPause;
    return due;
}

void CKvShaderParameterPanel::HardwareStep(const char* literal) {
    // A movement on the offered Primary starts a step however soon it follows the last: the look takes the layer
    // only inside one. So does one after the history moved: the step of the movements before may be undone.
    if (HardwareUndoDue() || m_owner.IsOffered(m_grading.Get()) || !m_step.Joins(m_grading.Get())) Record(literal);
}

void CKvShaderParameterPanel::TrackballMove(double& hue, double& lightness, double& saturation, double dx, double dy,
                                            double dring) {
    const bool redUp = CKvUIPreferences::Instance().GetColorWheelRedPointsUp();
    if (redUp) hue = std::fmod(hue + 90.0, 360.0);
    const double radians = hue * std::numbers::pi / 180.0;
    const double x = std::cos(radians) * saturation + dx;
    const double y = std::sin(radians) * saturation + dy;
    if (std::fabs(static_cast<float>(x)) < 1e-9f)
        hue = y >= 0 ? 90.0 : 270.0;
    else
        hue = std::atan2(y, x) * 180.0 / std::numbers::pi;
    if (redUp) hue = std::fmod(hue + 270.0, 360.0);
    saturation = std::clamp(std::sqrt(x * x + y * y), 0.0, 1.0);
    lightness += dring;
}

void CKvShaderParameterPanel::OnHardwareKnob(std::uint32_t id, double offset) {
    if (!m_reader) return;
    bool matched = false;
    for (const CKvHardwareBinding& binding : m_reader->GetValueBindings()) {
        if (binding.id != id) continue;
        HardwareStep(
            "$$$/GradingPanel/UndoEntries/ExternalHWChangeKnob=Look parameter change (external hardware / knob)");
        double value = ReadNumber(binding.names[0], 0) + offset * binding.span[0];
        if (binding.forceMin) value = std::max(value, binding.min[0]);
        if (binding.forceMax) value = std::min(value, binding.max[0]);
        WriteNumber(binding.names[0], value);
        matched = true;
    }
    if (matched) Refresh(nullptr);
}

void CKvShaderParameterPanel::ResetHardwareKnob(std::uint32_t id) {
    if (!m_reader) return;
    bool matched = false;
    for (const CKvHardwareBinding& binding : m_reader->GetValueBindings()) {
        if (binding.id != id) continue;
        Record("$$$/GradingPanel/UndoEntries/ExternalHWChangeReset=Look parameter change (external hardware / reset)");
        (void)HardwareUndoDue();
        const CKvProperty* declared = m_defaults->Find(binding.names[0]);
        WriteNumber(binding.names[0], declared != nullptr ? declared->GetDouble(0) : 0.0);
        matched = true;
    }
    if (matched) Refresh(nullptr);
}

std::array<double, 3> CKvShaderParameterPanel::BindingColour(const CKvHardwareBinding& binding) const {
    std::array<double, 3> n{};
    for (std::size_t i = 0; i < 3; ++i)
        n[i] = Normalise(ReadNumber(binding.names[i], 0), binding.min[i], binding.span[i]);
    return n;
}

void CKvShaderParameterPanel::WriteBindingColour(const CKvHardwareBinding& binding,
                                                 const std::array<double, 3>& normalised) {
    for (std::size_t i = 0; i < 3; ++i) {
        double value = Denormalise(normalised[i], binding.min[i], binding.span[i]);
        if (binding.forceMin) value = std::max(value, binding.min[i]);
        if (binding.forceMax) value = std::min(value, binding.max[i]);
        WriteNumber(binding.names[i], value);
    }
}

void CKvShaderParameterPanel::OnHardwareBall(std::uint32_t id, double dx, double dy, double dring) {
    if (!m_reader) return;
    const std::vector<CKvHardwareBinding>& bindings = m_reader->GetColourBindings();
    bool stepped = false;
    bool changed = false;
    for (std::size_t b = 0; b < bindings.size(); ++b) {
        const CKvHardwareBinding& binding = bindings[b];
        if (binding.id != id) continue;
        if (binding.direct) {
            OnHardwareRgb(id, dx, dy, dring);
            return;
        }
        // A colour shown in the panel moves through its own wheel, whose report writes the layer.
        CKvColourWheel* wheel = nullptr;
        for (const Control& control : m_controls) {
            if (control.kind != EKvTemplateControl::ColourSelector) continue;
            bool same = true;
            for (std::size_t i = 0; i < 3; ++i)
                same = same && ComponentKey(control.names[i]) == ComponentKey(binding.names[i]);
            if (!same) continue;
            wheel = &static_cast<CKvColourSelector*>(control.window)->GetWheel();
            break;
        }
        if (!stepped) {
            HardwareStep(
                "$$$/GradingPanel/UndoEntries/ExternalHWChangeHLS=Look parameter change (external hardware / HLS "
                "color)");
            stepped = true;
        } else {
            (void)HardwareUndoDue();
        }
        if (wheel != nullptr) {
            double hue = wheel->GetHue();
            double lightness = wheel->GetLightness();
            double saturation = wheel->GetSaturation();
            TrackballMove(hue, lightness, saturation, dx, dy, dring);
            // The wheel reports only a move that changes it; only a report's begin is to be swallowed, or the
            // colourist's next gesture on a selector would record no step of its own.
            const std::array<double, 3> before{wheel->GetHue(), wheel->GetLightness(), wheel->GetSaturation()};
            wheel->SetHls(hue, lightness, saturation, true);
            const std::array<double, 3> after{wheel->GetHue(), wheel->GetLightness(), wheel->GetSaturation()};
            if (after != before) ++m_swallowSelectorBegins;
            return;
        }
        const std::array<double, 3> n = BindingColour(binding);
        std::array<double, 3>& hls = m_bindingHls[static_cast<std::uint32_t>(b)];
        double r = 0, g = 0, bl = 0;
        HlsToRgb(hls[0], hls[1], hls[2], r, g, bl);
        if (std::fabs(r - n[0]) > 1e-9 || std::fabs(g - n[1]) > 1e-9 || std::fabs(bl - n[2]) > 1e-9)
            RgbToHls(n[0], n[1], n[2], hls[0], hls[1], hls[2]);
        TrackballMove(hls[0], hls[1], hls[2], dx, dy, dring);
        std::array<double, 3> moved{};
        HlsToRgb(hls[0], hls[1], hls[2], moved[0], moved[1], moved[2]);
        WriteBindingColour(binding, moved);
        changed = true;
    }
    if (changed) Refresh(nullptr);
}

void CKvShaderParameterPanel::OnHardwareRgb(std::uint32_t id, double dr, double dg, double db) {
    if (!m_reader) return;
    bool matched = false;
    const std::array<double, 3> deltas{dr, dg, db};
    for (const CKvHardwareBinding& binding : m_reader->GetColourBindings()) {
        if (binding.id != id) continue;
        if (!matched)
            HardwareStep(
                "$$$/GradingPanel/UndoEntries/ExternalHWChangeRGB=Look parameter change (external hardware / RGB "
                "color)");
        else
            (void)HardwareUndoDue();
        for (std::size_t i = 0; i < 3; ++i) {
            double value = ReadNumber(binding.names[i], 0) + deltas[i] * binding.span[i];
            if (binding.forceMin) value = std::max(value, binding.min[i]);
            if (binding.forceMax) value = std::min(value, binding.max[i]);
            WriteNumber(binding.names[i], value);
        }
        matched = true;
    }
    if (matched) Refresh(nullptr);
}

void CKvShaderParameterPanel::ResetHardwareColourPart(
    std::uint32_t id, const char* literal, const std::function<std::array<double, 3>(double, double, double)>& reset) {
    if (!m_reader) return;
    bool matched = false;
    for (const CKvHardwareBinding& binding : m_reader->GetColourBindings()) {
        if (binding.id != id) continue;
        if (!matched)
            HardwareStep(literal);
        else
            (void)HardwareUndoDue();
        const std::array<double, 3> n = BindingColour(binding);
        double h = 0, l = 0, s = 0;
        RgbToHls(n[0], n[1], n[2], h, l, s);
        WriteBindingColour(binding, reset(h, l, s));
        matched = true;
    }
    if (matched) Refresh(nullptr);
}

void CKvShaderParameterPanel::ResetHardwareColor(std::uint32_t id) {
    // Hue and saturation go; the lightness stays.
    ResetHardwareColourPart(
        id,
        "$$$/GradingPanel/UndoEntries/ExternalHWChangeHue=Look parameter change (external hardware / reset hue + "
        "saturation)",
        [](double, double l, double) {
            std::array<double, 3> grey{};
            HlsToRgb(0, l, 0, grey[0], grey[1], grey[2]);
            return grey;
        });
}

void CKvShaderParameterPanel::ResetHardwareRing(std::uint32_t id) {
    // The lightness goes back to the middle; hue and saturation stay.
    ResetHardwareColourPart(
        id,
        "$$$/GradingPanel/UndoEntries/ExternalHWChangeLightness=Look parameter change (external hardware / reset "
        "lightness)",
        [](double h, double, double s) {
            std::array<double, 3> mid{};
            HlsToRgb(h, 0.5, s, mid[0], mid[1], mid[2]);
            return mid;
        });
}

bool CKvShaderParameterPanel::IsSecondary() const {
    return m_templateName.EqualsNoCase("Secondary");
}

void CKvShaderParameterPanel::ChangeParameter(const CKvString& name, EChange mode, double x, bool limited, double low,
                                              double high) {
    HardwareStep("$$$/GradingPanel/UndoEntries/ExternalHWChangeKnob=Look parameter change (external hardware / knob)");
    CKvProperty* property = FindParameter(name);
    if (property == nullptr) return;
    if (mode == EChange::Toggle) {
        const bool on = property->ParseBool().value_or(std::fabs(property->GetDouble(0)) > 1e-9);
        property->SetBool(!on);
    } else {
        double value = mode == EChange::Absolute ? x : property->GetDouble(0) + x;
        if (limited) value = std::clamp(value, low, high);
        property->SetDouble(value);
    }
    Refresh(nullptr);
}

void CKvShaderParameterPanel::AdjustSecondaryHls(const char* group, char channel, double offset) {
    if (!IsSecondary()) return;
    const bool hue = channel == 'x' || channel == 'X';
    const CKvString name = CKvString(group) + "HLS." + CKvString(std::string(1, channel).c_str());
    ChangeParameter(name, EChange::Relative, hue ? offset * 360.0 : offset, true, 0.0, hue ? 360.0 : 1.0);
}

void CKvShaderParameterPanel::ToggleSecondaryHls(char channel) {
    if (!IsSecondary()) return;
    ChangeParameter(CKvString("enableHLS.") + CKvString(std::string(1, channel).c_str()), EChange::Toggle, 0, false, 0,
                    0);
}

void CKvShaderParameterPanel::ToggleSecondaryInvert() {
    if (!IsSecondary()) return;
    ChangeParameter(CKvString("invert"), EChange::Toggle, 0, false, 0, 0);
}

void CKvShaderParameterPanel::ResetSecondaryHls() {
    if (!IsSecondary() || GetLayer() == nullptr) return;
    HardwareStep("$$$/GradingPanel/UndoEntries/ExernalHWChangesKnob=Look parameter change (external hardware / knob)");
    for (const char* group : {"middleHLS", "rangeHLS", "toleranceHLS"}) {
        for (const char* component : {".x", ".y", ".z"}) {
            const CKvString name = CKvString(group) + component;
            const CKvProperty* declared = m_defaults->Find(name);
            if (declared == nullptr || GetLayer()->Find(name) == nullptr) continue;
            CKvProperty* property = EditLayer()->FindOrAdd(name, nullptr);
            property->SetString(declared->GetString());
            property->SetDefaultString(declared->GetString());
        }
    }
    Refresh(nullptr);
}
