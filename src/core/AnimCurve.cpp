#include "core/AnimCurve.h"

#include <algorithm>
#include <cmath>

namespace {

/// The cubic Hermite segment from (0, v0) to (1, v1) with end slopes m0 and m1 already scaled to the segment.
double HermiteSegment(double v0, double v1, double m0, double m1, double u) {
    const double u2 = u * u;
    const double u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * v0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * v1 + (u3 - u2) * m1;
}

double Sign(double x) {
    return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0;
}

}  // namespace

CKvAnimCurve::CKvAnimCurve(EAnimInterpolation interpolation, std::uint32_t extrapolation)
    : m_interpolation(interpolation), m_extrapolation(extrapolation) {}

int CKvAnimCurve::SetKey(double value, double time, bool smooth) {
    if (!std::isfinite(time)) return -1;
    const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), time - kTimeTolerance,
                                     [](const Key& key, double t) { return key.time < t; });
    if (at != m_keys.end() && std::fabs(at->time - time) <= kTimeTolerance) {
        at->value = value;
        at->smooth = smooth;
        return static_cast<int>(at - m_keys.begin());
    }
    Key key;
    key.value = value;
    key.time = time;
    key.smooth = smooth;
    const auto inserted = m_keys.insert(at, key);
    return static_cast<int>(inserted - m_keys.begin());
}

void CKvAnimCurve::RemoveKey(int index) {
    if (index >= 0 && index < GetKeyCount()) m_keys.erase(m_keys.begin() + index);
}

int CKvAnimCurve::MoveKey(int index, double time) {
    if (index < 0 || index >= GetKeyCount() || !std::isfinite(time)) return -1;
    const Key moved = m_keys[static_cast<std::size_t>(index)];
    m_keys.erase(m_keys.begin() + index);
    const int at = SetKey(moved.value, time, moved.smooth);
    m_keys[static_cast<std::size_t>(at)].inTangent = moved.inTangent;
    m_keys[static_cast<std::size_t>(at)].outTangent = moved.outTangent;
    return at;
}

int CKvAnimCurve::FindKey(double time, int direction) const {
    const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), time - kTimeTolerance,
                                     [](const Key& key, double t) { return key.time < t; });
    if (at == m_keys.end()) return -1;
    if (direction == 0 && std::fabs(at->time - time) > kTimeTolerance) return -1;
    return static_cast<int>(at - m_keys.begin());
}

bool CKvAnimCurve::GetKey(int index, double* value, double* time, double* inTangent, double* outTangent,
                          bool* smooth) const {
    if (index < 0 || index >= GetKeyCount()) return false;
    const Key& key = m_keys[static_cast<std::size_t>(index)];
    if (value) *value = key.value;
    if (time) *time = key.time;
    if (inTangent) *inTangent = key.inTangent;
    if (outTangent) *outTangent = key.outTangent;
    if (smooth) *smooth = key.smooth;
    return true;
}

void CKvAnimCurve::SetKeyValue(int index, double value) {
    if (index >= 0 && index < GetKeyCount()) m_keys[static_cast<std::size_t>(index)].value = value;
}

void CKvAnimCurve::SetTangents(int index, double inTangent, double outTangent) {
    if (index < 0 || index >= GetKeyCount()) return;
    m_keys[static_cast<std::size_t>(index)].inTangent = inTangent;
    m_keys[static_cast<std::size_t>(index)].outTangent = outTangent;
}

void CKvAnimCurve::SetKeyCount(int count) {
    if (count >= 0 && count < GetKeyCount()) m_keys.resize(static_cast<std::size_t>(count));
}

void CKvAnimCurve::ScaleTime(double pivot, double factor) {
    if (!std::isfinite(factor) || factor == 0) return;  // would fold every key onto one time
    for (Key& key : m_keys) {
        key.time = pivot + (key.time - pivot) * factor;
        key.inTangent /= factor;
        key.outTangent /= factor;
    }
    if (factor < 0) std::reverse(m_keys.begin(), m_keys.end());
}

void CKvAnimCurve::NeighbourTangents(std::size_t i, double& in, double& out) const {
    const std::size_t n = m_keys.size();
    const Key& key = m_keys[i];
    // Secant slopes to the neighbours; an end key has only one.
    const bool hasPrevious = i > 0;
    const bool hasNext = i + 1 < n;
    const double before = hasPrevious ? (key.value - m_keys[i - 1].value) / (key.time - m_keys[i - 1].time) : 0;
    const double after = hasNext ? (m_keys[i + 1].value - key.value) / (m_keys[i + 1].time - key.time) : 0;

    if (m_interpolation == EAnimInterpolation::NonOvershoot) {
        // Piecewise cubic Hermite interpolation that keeps monotone data monotone (Fritsch and Carlson, with the
        // weighted harmonic mean of Fritsch and Butland inside and the shape-preserving three-point ends).
        double m = 0;
        if (hasPrevious && hasNext) {
            const double h0 = key.time - m_keys[i - 1].time;
            const double h1 = m_keys[i + 1].time - key.time;
            if (before * after > 0) m = 3 * (h0 + h1) / ((2 * h1 + h0) / before + (h1 + 2 * h0) / after);
        } else if (n == 2) {
            m = hasNext ? after : before;
        } else if (n > 2) {
            // Seen from the end key: h0 and d0 are the end interval and secant, h1 and d1 the next ones inwards.
            const std::size_t inner = hasNext ? i + 1 : i - 1;
            const std::size_t outer = hasNext ? i + 2 : i - 2;
            const double h0 = std::fabs(m_keys[inner].time - key.time);
            const double h1 = std::fabs(m_keys[outer].time - m_keys[inner].time);
            const double d0 = hasNext ? after : before;
            const double d1 = (m_keys[std::max(inner, outer)].value - m_keys[std::min(inner, outer)].value) /
                              (m_keys[std::max(inner, outer)].time - m_keys[std::min(inner, outer)].time);
            m = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
            if (Sign(m) != Sign(d0)) {
                m = 0;
            } else if (Sign(d0) != Sign(d1) && std::fabs(m) > 3 * std::fabs(d0)) {
                m = 3 * d0;
            }
        }
        in = out = m;
    } else {
        // Catmull-Rom: the slope between the two neighbours; an end key takes its one secant.
        double m = hasPrevious && hasNext
                       ? (m_keys[i + 1].value - m_keys[i - 1].value) / (m_keys[i + 1].time - m_keys[i - 1].time)
                       : (hasNext ? after : before);
        in = out = m;
    }
    if (!key.smooth) {
        // A corner: each side heads straight for its neighbour.
        in = before;
        out = after;
        if (!hasPrevious) in = after;
        if (!hasNext) out = before;
    }
}

double CKvAnimCurve::Interpolate(std::size_t segment, double time) const {
    const Key& k0 = m_keys[segment];
    const Key& k1 = m_keys[segment + 1];
    const double h = k1.time - k0.time;
    const double u = (time - k0.time) / h;
    switch (m_interpolation) {
        case EAnimInterpolation::Linear:
            return k0.value + (k1.value - k0.value) * u;
        case EAnimInterpolation::Step:
            return k0.value;
        case EAnimInterpolation::Hermite:
            return HermiteSegment(k0.value, k1.value, k0.outTangent * h, k1.inTangent * h, u);
        case EAnimInterpolation::CatmullRom:
        case EAnimInterpolation::NonOvershoot: {
            double in0 = 0, out0 = 0, in1 = 0, out1 = 0;
            NeighbourTangents(segment, in0, out0);
            NeighbourTangents(segment + 1, in1, out1);
            return HermiteSegment(k0.value, k1.value, out0 * h, in1 * h, u);
        }
    }
    return k0.value + (k1.value - k0.value) * u;
}

double CKvAnimCurve::EndSlope(bool last) const {
    const std::size_t n = m_keys.size();
    const std::size_t i = last ? n - 1 : 0;
    switch (m_interpolation) {
        case EAnimInterpolation::Step:
            return 0;
        case EAnimInterpolation::Hermite:
            return last ? m_keys[i].outTangent : m_keys[i].inTangent;
        case EAnimInterpolation::Linear: {
            const Key& a = m_keys[last ? n - 2 : 0];
            const Key& b = m_keys[last ? n - 1 : 1];
            return (b.value - a.value) / (b.time - a.time);
        }
        default: {
            double in = 0, out = 0;
            NeighbourTangents(i, in, out);
            return last ? out : in;
        }
    }
}

double CKvAnimCurve::Evaluate(double time) const {
    if (m_keys.empty()) return 0;
    if (m_keys.size() == 1 || std::isnan(time)) return m_keys.front().value;
    const Key& first = m_keys.front();
    const Key& last = m_keys.back();
    const double span = last.time - first.time;

    if (time < first.time || time > last.time) {
        switch (static_cast<EAnimExtrapolation>(m_extrapolation)) {
            case EAnimExtrapolation::Slope:
                return time < first.time ? first.value + (time - first.time) * EndSlope(false)
                                         : last.value + (time - last.time) * EndSlope(true);
            case EAnimExtrapolation::Repeat: {
                double d = std::fmod(time - first.time, span);
                if (d < 0) d += span;
                time = first.time + d;
                break;
            }
            case EAnimExtrapolation::Mirror: {
                double d = std::fmod(time - first.time, 2 * span);
                if (d < 0) d += 2 * span;
                time = first.time + (d > span ? 2 * span - d : d);
                break;
            }
            default:
                return time < first.time ? first.value : last.value;
        }
        if (!std::isfinite(time)) return time < first.time ? first.value : last.value;
    }

    // The segment whose start is the last key at or before `time`.
    const auto after =
        std::upper_bound(m_keys.begin(), m_keys.end(), time, [](double t, const Key& key) { return t < key.time; });
    if (after == m_keys.end()) return last.value;
    const auto segment = static_cast<std::size_t>(after - m_keys.begin()) - 1;
    if (time == m_keys[segment].time) return m_keys[segment].value;
    return Interpolate(segment, time);
}
