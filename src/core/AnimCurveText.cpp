// The text form of keyframe curves, as compositions, masks and drawings store them:
//   catmull-rom,value:0.5@0;1!@10      two keys, the second a corner
//   hermite,slope:1/0.5|0.5@0;2/0|0@4  values with in and out tangents
//   0.5                                a single catmull-rom key at time 0 with value extrapolation
// Several curves keyed together write one value per curve, separated by ",": "120.5,33".

#include <cmath>
#include <vector>

#include "core/AnimCurve.h"

namespace {

constexpr const char* kInterpolationNames[] = {"linear", "step", "hermite", "catmull-rom", "non-overshoot"};
constexpr const char* kExtrapolationNames[] = {"value", "slope", "repeat", "mirror"};

CKvString Number(double value) {
    return CKvString::FromDouble(value, 15, false, true);
}

bool IsShortForm(const CKvAnimCurve& curve) {
    return curve.GetKeyCount() == 1 && std::fabs(curve.GetKeys()[0].time) <= CKvAnimCurve::kTimeTolerance &&
           curve.GetInterpolation() == EAnimInterpolation::CatmullRom && curve.GetExtrapolation() == 0;
}

/// One curve's value at a key: "value", or "value/in|out" on a hermite curve.
CKvString KeyValueText(const CKvAnimCurve& curve, const CKvAnimCurve::Key& key) {
    CKvString text = Number(key.value);
    if (curve.GetInterpolation() == EAnimInterpolation::Hermite)
        text += "/" + Number(key.inTangent) + "|" + Number(key.outTangent);
    return text;
}

struct ParsedValue {
    double value = 0;
    double inTangent = 0;
    double outTangent = 0;
};

bool ParseNumber(CKvString text, double& out) {
    text.Trim(CKvString("\n\t \r"));
    return text.ToDouble(out);
}

bool ParseValue(const CKvString& text, ParsedValue& parsed) {
    const int slash = text.FindChar('/');
    if (slash < 0) return ParseNumber(text, parsed.value);
    const int bar = text.FindChar('|', slash);
    return bar > slash && ParseNumber(text.Left(slash), parsed.value) &&
           ParseNumber(text.Mid(slash + 1, bar - slash - 1), parsed.inTangent) &&
           ParseNumber(text.Mid(bar + 1), parsed.outTangent);
}

/// Finds a kind by name (any case) or by its number.
bool ParseKind(CKvString text, std::span<const char* const> names, std::uint32_t limit, std::uint32_t& kind) {
    text.Trim(CKvString("\n\t \r"));
    for (std::uint32_t i = 0; i < names.size(); ++i) {
        if (text.EqualsNoCase(names[i])) {
            kind = i;
            return true;
        }
    }
    return text.ToUInt(kind, 0, limit);
}

struct ParsedKey {
    double time = 0;
    bool smooth = true;
    std::vector<ParsedValue> values;  // one per curve
};

/// Reads the whole text into kinds and keys; `count` values per key.
bool ParseText(const CKvString& source, std::size_t count, bool& hasKinds, std::uint32_t& interpolation,
               std::uint32_t& extrapolation, std::vector<ParsedKey>& keys) {
    CKvString text = source;
    text.Trim(CKvString("\n\t \r"));
    hasKinds = false;
    const int colon = text.FindChar(':');
    if (colon >= 0) {
        const CKvString kinds = text.Left(colon);
        const int comma = kinds.FindChar(',');
        if (comma < 0 || !ParseKind(kinds.Left(comma), kInterpolationNames, 4, interpolation) ||
            !ParseKind(kinds.Mid(comma + 1), kExtrapolationNames, UINT32_MAX, extrapolation))
            return false;
        hasKinds = true;
        text = text.Mid(colon + 1);
    }
    if (text.IsEmpty()) return hasKinds;  // kinds and no keys

    CKvString keyText;
    while (text.NextToken(CKvString(";"), keyText)) {
        ParsedKey key;
        const int at = keyText.FindChar('@');
        CKvString valuesText = at >= 0 ? keyText.Left(at) : keyText;
        if (at >= 0) {
            if (!ParseNumber(keyText.Mid(at + 1), key.time)) return false;
        } else if (!keys.empty() || !text.IsEmpty()) {
            return false;  // only a lone bare value may leave out its time
        }
        valuesText.Trim(CKvString("\n\t \r"));
        if (valuesText.EndsWith(CKvString("!"))) {
            key.smooth = false;
            valuesText.RemoveRight(1);
        }
        // One value per curve; a "v/in|out" group holds no comma.
        CKvString valueText;
        CKvString rest = valuesText;
        for (int comma = 0; comma >= 0;) {
            comma = rest.FindChar(',');
            valueText = comma >= 0 ? rest.Left(comma) : rest;
            ParsedValue value;
            if (!ParseValue(valueText, value)) return false;
            key.values.push_back(value);
            if (comma >= 0) rest = rest.Mid(comma + 1);
        }
        if (key.values.size() != count) return false;
        keys.push_back(std::move(key));
    }
    return true;
}

}  // namespace

const char* CKvAnimCurve::InterpolationName(EAnimInterpolation kind) {
    const auto index = static_cast<std::uint32_t>(kind);
    return index < std::size(kInterpolationNames) ? kInterpolationNames[index] : "catmull-rom";
}

const char* CKvAnimCurve::ExtrapolationName(std::uint32_t kind) {
    return kind < std::size(kExtrapolationNames) ? kExtrapolationNames[kind] : nullptr;
}

CKvString CKvAnimCurve::CurvesToText(std::span<const CKvAnimCurve* const> curves) {
    if (curves.empty() || !curves[0]) return {};
    const CKvAnimCurve& first = *curves[0];
    const auto valuesAt = [&](const Key& key, std::size_t index) {
        CKvString text;
        for (std::size_t c = 0; c < curves.size(); ++c) {
            if (c > 0) text += CKvString(",");
            const CKvAnimCurve& curve = *curves[c];
            // A curve keyed together with the first has a key at each of its times; one that lacks it gives
            // its value there.
            if (index < curve.m_keys.size() && std::fabs(curve.m_keys[index].time - key.time) <= kTimeTolerance) {
                text += KeyValueText(curve, curve.m_keys[index]);
            } else {
                Key value = key;
                value.value = curve.Evaluate(key.time);
                text += KeyValueText(curve, value);
            }
        }
        return text;
    };
    if (IsShortForm(first)) return valuesAt(first.m_keys[0], 0);

    const char* extrapolation = ExtrapolationName(first.m_extrapolation);
    CKvString text = CKvString(InterpolationName(first.m_interpolation)) + "," +
                     (extrapolation ? CKvString(extrapolation) : CKvString::FromUInt(first.m_extrapolation)) + ":";
    for (std::size_t k = 0; k < first.m_keys.size(); ++k) {
        const Key& key = first.m_keys[k];
        if (k > 0) text += CKvString(";");
        text += valuesAt(key, k);
        if (!key.smooth) text += CKvString("!");
        text += "@" + Number(key.time);
    }
    return text;
}

CKvString CKvAnimCurve::ToText() const {
    const CKvAnimCurve* self = this;
    return CurvesToText(std::span<const CKvAnimCurve* const>(&self, 1));
}

bool CKvAnimCurve::ParseCurves(const CKvString& text, std::span<CKvAnimCurve* const> curves) {
    if (curves.empty()) return false;
    bool hasKinds = false;
    auto interpolation = static_cast<std::uint32_t>(curves[0]->m_interpolation);
    std::uint32_t extrapolation = curves[0]->m_extrapolation;
    std::vector<ParsedKey> keys;
    if (!ParseText(text, curves.size(), hasKinds, interpolation, extrapolation, keys)) return false;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        CKvAnimCurve& curve = *curves[c];
        if (hasKinds) {
            curve.m_interpolation = static_cast<EAnimInterpolation>(interpolation);
            curve.m_extrapolation = extrapolation;
        }
        curve.m_keys.clear();
        for (const ParsedKey& key : keys) {
            const int index = curve.SetKey(key.values[c].value, key.time, key.smooth);
            curve.SetTangents(index, key.values[c].inTangent, key.values[c].outTangent);
        }
    }
    return true;
}

bool CKvAnimCurve::Parse(const CKvString& text) {
    CKvAnimCurve* self = this;
    return ParseCurves(text, std::span<CKvAnimCurve* const>(&self, 1));
}
