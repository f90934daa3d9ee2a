#include "grading/KeyedCurves.h"

#include <cfloat>
#include <cmath>

#include "grading/Keyframed.h"

namespace {
constexpr double kEpsilon = 1e-9;

int KindOf(bool smooth) {
    return static_cast<int>(smooth ? EKeyframeKind::Interpolated : EKeyframeKind::Held);
}
}  // namespace

void CKvKeyedCurves::UpdateAtKeyframe() {
    const auto& curves = Curves();
    m_atKeyframe = curves.empty() ? false : curves[0].FindKey(m_time, 0) >= 0;
}

void CKvKeyedCurves::SetCurrentTime(double time) {
    if (std::fabs(time - m_time) <= kEpsilon) return;
    m_time = time;
    UpdateAtKeyframe();
}

void CKvKeyedCurves::SetKeys(const std::vector<double>& values, double time, bool smooth) {
    auto& curves = EditCurves();
    for (std::size_t i = 0; i < curves.size() && i < values.size(); ++i)
        (void)curves[i].SetKey(values[i], time, smooth);
    UpdateAtKeyframe();
}

void CKvKeyedCurves::SetValueAtCurrent(std::uint32_t curve, double value) {
    if (curve >= GetCount()) return;
    auto& curves = EditCurves();
    const int index = curves[curve].FindKey(m_time, 0);
    if (index >= 0) {
        curves[curve].SetKeyValue(index, value);
    } else {
        (void)curves[curve].SetKey(value, m_time, true);
    }
    UpdateAtKeyframe();
}

void CKvKeyedCurves::ToggleKeyframe() {
    auto& curves = EditCurves();
    if (curves.empty()) return;
    if (m_atKeyframe) {
        bool smooth = true;
        (void)curves[0].GetKey(curves[0].FindKey(m_time, 0), nullptr, nullptr, nullptr, nullptr, &smooth);
        for (auto& curve : curves) {
            const int index = curve.FindKey(m_time, 0);
            double value = 0;
            if (index >= 0 && curve.GetKey(index, &value)) (void)curve.SetKey(value, m_time, !smooth);
        }
        return;
    }
    std::vector<double> values;
    for (const auto& curve : curves) values.push_back(curve.Evaluate(m_time));
    SetKeys(values, m_time, false);
}

void CKvKeyedCurves::DeleteCurrentKeyframe() {
    if (Curves().empty() || Curves()[0].GetKeyCount() < 2) return;
    auto& curves = EditCurves();
    for (auto& curve : curves) {
        const int index = curve.FindKey(m_time, 0);
        if (index >= 0) curve.RemoveKey(index);
    }
    m_atKeyframe = false;
}

void CKvKeyedCurves::SetFirstKeyFromCurrent() {
    auto& curves = EditCurves();
    if (curves.empty()) return;
    double first = 0;
    if (!curves[0].GetKey(0, nullptr, &first)) first = m_time;
    for (auto& curve : curves) {
        const double value = curve.Evaluate(m_time);
        curve.SetKeyCount(0);
        (void)curve.SetKey(value, first, true);
    }
    UpdateAtKeyframe();
}

bool CKvKeyedCurves::GetHoldStart(double& time) const {
    const auto& curves = Curves();
    if (curves.empty()) return false;
    const auto keys = curves[0].GetKeys();
    int at = -1;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i].time <= m_time + kEpsilon) at = static_cast<int>(i);
    if (at < 0) return false;
    const auto next = static_cast<std::size_t>(at) + 1;
    if (next < keys.size() && keys[next].smooth) return false;
    time = keys[static_cast<std::size_t>(at)].time;
    return true;
}

bool CKvKeyedCurves::HasKeyframes() const {
    const auto& curves = Curves();
    for (const auto& curve : curves)
        if (curve.GetKeyCount() > 1) return true;
    return false;
}

void CKvKeyedCurves::ShiftKeyframes(double delta, bool keepSingleAtZero) {
    if (Curves().empty()) return;
    const auto keys = Curves()[0].GetKeys();
    if (keepSingleAtZero && keys.size() == 1 && std::fabs(keys[0].time) <= kEpsilon) return;
    for (auto& curve : EditCurves()) {
        CKvAnimCurve shifted(curve.GetInterpolation(), curve.GetExtrapolation());
        for (const auto& key : curve.GetKeys()) {
            const int index = shifted.SetKey(key.value, key.time + delta, key.smooth);
            shifted.SetTangents(index, key.inTangent, key.outTangent);
        }
        curve = shifted;
    }
    UpdateAtKeyframe();
}

double CKvKeyedCurves::FirstKeyframeTime(int* kind) const {
    const auto& curves = Curves();
    if (curves.empty() || curves[0].GetKeyCount() == 0) return DBL_MAX;
    const auto& key = curves[0].GetKeys()[0];
    if (kind) *kind = KindOf(key.smooth);
    return key.time;
}

double CKvKeyedCurves::NextKeyframeTime(double time, int* kind) const {
    const auto& curves = Curves();
    if (!curves.empty()) {
        for (const auto& key : curves[0].GetKeys()) {
            if (key.time > time + kEpsilon) {
                if (kind) *kind = KindOf(key.smooth);
                return key.time;
            }
        }
    }
    return time - 1;
}

void CKvKeyedCurves::DeleteKeyframe(double time) {
    auto& curves = EditCurves();
    for (auto& curve : curves) {
        const int index = curve.FindKey(time, 0);
        if (index >= 0 && curve.GetKeyCount() > 1) curve.RemoveKey(index);
    }
    UpdateAtKeyframe();
}

void CKvKeyedCurves::MoveKeyframe(double from, double to) {
    auto& curves = EditCurves();
    for (auto& curve : curves) {
        const int index = curve.FindKey(from, 0);
        if (index >= 0) (void)curve.MoveKey(index, to);
    }
    UpdateAtKeyframe();
}

void CKvKeyedCurves::NegateCurve(std::uint32_t index) {
    if (index >= GetCount()) return;
    auto& curves = EditCurves();
    CKvAnimCurve& curve = curves[index];
    for (int i = 0; i < curve.GetKeyCount(); ++i) {
        const auto& key = curve.GetKeys()[static_cast<std::size_t>(i)];
        const double in = key.inTangent;
        const double out = key.outTangent;
        curve.SetKeyValue(i, -key.value);
        curve.SetTangents(i, -in, -out);
    }
}
