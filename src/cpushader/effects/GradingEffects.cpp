#include "cpushader/effects/GradingEffects.h"

#include "cpushader/effects/EffectMaths.h"

using namespace fx;

namespace {

Tonal Weights(B& b, const V& y, const TonalSplit& split) {
    return TonalWeights(b, y, split);
}

/// The colour of (h + dh, l + dl, s + ds), hue wrapped and the others clamped.
V Shifted(B& b, const Hls& hls, const V& dh, const V& dl, const V& ds) {
    return FromHls(b, b.Frc(b.Add(hls.h, dh)), b.Sat(b.Add(hls.l, dl)), b.Sat(b.Add(hls.s, ds)));
}

/// ((c - y) * saturation + y) * gain.
V SaturatedGain(B& b, const V& c, const V& y, const V& saturation, const V& gain) {
    return b.Mul(b.Mad(b.Sub(c, y), saturation, y), gain);
}

/// The range vectors of the contrast stage, low, mid, high and (keyed effects) custom.
struct Ranges {
    V contrast[4], offset[4];
};
Ranges FetchRanges(B& b, int count, const char* offsetPrefix) {
    static const char* const kSuffixes[] = {"Low", "Mid", "High", "Custom"};
    Ranges ranges;
    for (int i = 0; i < count; ++i) {
        CKvString name("contrastGain");
        name.Append(kSuffixes[i]);
        ranges.contrast[i] = b.Parameter(name.GetText());
    }
    for (int i = 0; i < count; ++i) {
        CKvString name(offsetPrefix);
        name.Append(kSuffixes[i]);
        ranges.offset[i] = b.Parameter(name.GetText());
    }
    return ranges;
}

/// (c - 0.5) * contrastGain + offsetGain for range i.
V AboutHalf(B& b, const V& c, const Ranges& ranges, int i) {
    return b.Mad(b.Sub(c, b.Constant(0.5f)), ranges.contrast[i], ranges.offset[i]);
}

/// (1 - k) * blend(low, mid, high) + k * custom: the product first, then the keyed term.
V Keyed(B& b, const V& k, const Tonal& w, const V v[4]) {
    return b.Mad(k, v[3], b.Mul(OneMinus(b, k), Blend(b, w, v[0], v[1], v[2])));
}

struct Shifts {
    V h, l, s;
};
Shifts FetchShifts(B& b, const char* prefix) {
    Shifts shifts;
    CKvString h(prefix), l(prefix), s(prefix);
    h.Append("_H");
    l.Append("_L");
    s.Append("_S");
    shifts.h = b.Parameter(h.GetText());
    shifts.l = b.Parameter(l.GetText());
    shifts.s = b.Parameter(s.GetText());
    return shifts;
}

/// The HLS stage of the grading effects: colour shifted by component i of each shift vector, i = 0..count-1.
void ShiftedRanges(B& b, const V& colour, const Shifts& shifts, int count, V out[4]) {
    const Hls hls = ToHls(b, colour);
    for (int i = 0; i < count; ++i)
        out[i] = Shifted(b, hls, shifts.h.Component(i), shifts.l.Component(i), shifts.s.Component(i));
}

void BuildKeyedGrading(B& b, bool shiftFirst) {
    const Ranges ranges = FetchRanges(b, 4, "offsetGain");
    const Shifts shifts = FetchShifts(b, "shiftLoMidHiCu");
    const TonalSplit split = FetchTonalSplit(b);
    const HlsKeyParameters keyParameters = FetchHlsKey(b);
    const V c = Centre(b);
    const Tonal w = Weights(b, b.Dp3(c, Rec601(b)), split);
    const V k = HlsKey(b, 0, keyParameters);
    const auto contrastStage = [&](const V& v) {
        V graded[4];
        for (int i = 0; i < 4; ++i) graded[i] = AboutHalf(b, v, ranges, i);
        return Keyed(b, k, w, graded);
    };
    const auto shiftStage = [&](const V& v) {
        V shifted[4];
        ShiftedRanges(b, v, shifts, 4, shifted);
        return Keyed(b, k, w, shifted);
    };
    const V out = shiftFirst ? contrastStage(shiftStage(c)) : shiftStage(contrastStage(c));
    b.SetResult(WithAlpha(b, out, c));
}

}  // namespace

void BuildOffset(B& b) {
    const V offset = b.Parameter("offset");
    b.SetResult(b.Add(Centre(b), offset));
}

void BuildOffsetLowMidHigh(B& b) {
    const V low = b.Parameter("offsetLow");
    const V mid = b.Parameter("offsetMid");
    const V high = b.Parameter("offsetHigh");
    const TonalSplit split = FetchTonalSplit(b);
    const V c = Centre(b);
    const Tonal w = Weights(b, b.Dp3(c, Rec601(b)), split);
    b.SetResult(WithAlpha(b, Blend(b, w, b.Add(c, low), b.Add(c, mid), b.Add(c, high)), c));
}

void BuildOffsetQualified(B& b) {
    const V offset = b.Parameter("offset");
    const HlsKeyParameters key = FetchHlsKey(b);
    const V k = HlsKey(b, 0, key);
    const V c = Centre(b);
    b.SetResult(b.Lrp(b.Vector(k, k, k, k), b.Add(c, offset), c));
}

void BuildSaturationAndGain(B& b) {
    const V saturation = b.Parameter("saturation");
    const V gain = b.Parameter("gain");
    const V luminance = b.Parameter("luminance");
    const V c = Centre(b);
    b.SetResult(WithAlpha(b, SaturatedGain(b, c, b.Dp3(c, luminance), saturation, gain), c));
}

void BuildSaturationAndGainLowMidHigh(B& b) {
    const V saturation[3] = {b.Parameter("saturationLow"), b.Parameter("saturationMid"), b.Parameter("saturationHigh")};
    const V gain[3] = {b.Parameter("gainLow"), b.Parameter("gainMid"), b.Parameter("gainHigh")};
    const V luminance = b.Parameter("luminance");
    const TonalSplit split = FetchTonalSplit(b);
    const V c = Centre(b);
    const V y = b.Dp3(c, luminance);
    const Tonal w = Weights(b, y, split);
    V v[3];
    for (int i = 0; i < 3; ++i) v[i] = SaturatedGain(b, c, y, saturation[i], gain[i]);
    b.SetResult(WithAlpha(b, Blend(b, w, v[0], v[1], v[2]), c));
}

void BuildSaturationAndGainQualified(B& b) {
    const V saturation = b.Parameter("saturation");
    const V gain = b.Parameter("gain");
    const V luminance = b.Parameter("luminance");
    const HlsKeyParameters key = FetchHlsKey(b);
    const V k = HlsKey(b, 0, key);
    const V c = Centre(b);
    const V v = SaturatedGain(b, c, b.Dp3(c, luminance), saturation, gain);
    b.SetResult(WithAlpha(b, b.Lrp(b.Vector(k, k, k, k), v, c), c));
}

void BuildHlsShift(B& b) {
    const V shift = b.Parameter("shift");
    const V c = Centre(b);
    b.SetResult(WithAlpha(b, Shifted(b, ToHls(b, c), shift.x(), shift.y(), shift.z()), c));
}

void BuildHlsShiftLowMidHigh(B& b) {
    const Shifts shifts = FetchShifts(b, "shiftLoMidHi");
    const TonalSplit split = FetchTonalSplit(b);
    const V c = Centre(b);
    const Tonal w = Weights(b, b.Dp3(c, Rec601(b)), split);
    V v[3];
    ShiftedRanges(b, c, shifts, 3, v);
    b.SetResult(WithAlpha(b, Blend(b, w, v[0], v[1], v[2]), c));
}

void BuildHlsShiftQualified(B& b) {
    const V shift = b.Parameter("shift");
    const HlsKeyParameters key = FetchHlsKey(b);
    const V k = HlsKey(b, 0, key);
    const V c = Centre(b);
    const V v = Shifted(b, ToHls(b, c), shift.x(), shift.y(), shift.z());
    b.SetResult(WithAlpha(b, b.Lrp(b.Vector(k, k, k, k), v, c), c));
}

void BuildGrading(B& b) {
    BuildKeyedGrading(b, false);
}

void BuildGradingShiftFirst(B& b) {
    BuildKeyedGrading(b, true);
}

void BuildGradingPivot(B& b) {
    const Ranges ranges = FetchRanges(b, 4, "offsetGainMPivotCG");
    const TonalSplit split = FetchTonalSplit(b);
    const V middle = b.Parameter("middleHLS");
    const V tolerance = b.Parameter("toleranceHLS");
    const V oneOverTolerance = b.Parameter("oneOverToleranceHLS");
    const V saturation = b.Parameter("saturation");
    const V luminance = b.Parameter("luminance");
    const V centre = b.Parameter("center");
    const V side = b.Parameter("side");
    const V corner = b.Parameter("corner");
    const V invSum = b.Parameter("invSum");
    const HlsKeyParameters key{middle, tolerance, oneOverTolerance, centre, side, corner, invSum};
    const V c = Centre(b);
    const V y = b.Dp3(c, luminance);
    const Tonal w = Weights(b, y, split);
    const V k = HlsKey(b, 0, key);
    V graded[4];
    for (int i = 0; i < 4; ++i)
        graded[i] = b.Mad(b.Mad(b.Sub(c, y), saturation.Component(i), y), ranges.contrast[i], ranges.offset[i]);
    b.SetResult(WithAlpha(b, Keyed(b, k, w, graded), c));
}

void BuildGradingUnkeyed(B& b) {
    const Ranges ranges = FetchRanges(b, 3, "offsetGain");
    const Shifts shifts = FetchShifts(b, "shiftLoMidHi");
    const TonalSplit split = FetchTonalSplit(b);
    const V c = Centre(b);
    const Tonal w = Weights(b, b.Dp3(c, Rec601(b)), split);
    V graded[3];
    for (int i = 0; i < 3; ++i) graded[i] = AboutHalf(b, c, ranges, i);
    V shifted[3];
    ShiftedRanges(b, Blend(b, w, graded[0], graded[1], graded[2]), shifts, 3, shifted);
    b.SetResult(WithAlpha(b, Blend(b, w, shifted[0], shifted[1], shifted[2]), c));
}
