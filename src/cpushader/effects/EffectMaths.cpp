#include "cpushader/effects/EffectMaths.h"

namespace fx {

V SignedPow(B& b, const V& v, const V& exponent, const V& alpha) {
    const V sign = b.Cmp(v, b.Constant(-1.0f), b.Constant(1.0f));
    const V magnitude = b.Abs(v);
    const V powered = b.Vector(b.Pow(magnitude.x(), exponent.x()), b.Pow(magnitude.y(), exponent.y()),
                               b.Pow(magnitude.z(), exponent.z()), b.Constant(1.0f));
    return WithAlpha(b, b.Mul(powered, sign), alpha);
}

namespace {

struct Extremes {
    V top, spread, lightness, saturation;
};

Extremes LightnessAndSaturation(B& b, const V& colour) {
    const V top = b.Sat(b.Max(b.Max(colour.x(), colour.y()), colour.z()));
    const V bottom = b.Sat(b.Min(b.Min(colour.x(), colour.y()), colour.z()));
    // 1e-10 and 2.000001 as floats: the spread never reaches 0, and a full white divides by a tiny positive.
    const V spread = b.Max(b.Sub(top, bottom), b.Constant(1e-10f));
    const V sum = b.Add(top, bottom);
    const V lightness = b.Mul(sum, b.Constant(0.5f));
    // Black has no saturation: the darker half divides the true spread by a sum kept from 0, which would
    // otherwise make black (and anything at or below it) infinitely saturated.
    const V darker = b.Mul(b.Sub(top, bottom), b.Rcp(b.Max(sum, b.Constant(1e-10f))));
    const V saturation =
        b.Cmp(b.Sub(b.Constant(0.5f), lightness), b.Mul(spread, b.Rcp(b.Sub(b.Constant(2.000001f), sum))), darker);
    return {top, spread, lightness, saturation};
}

}  // namespace

V HlsSaturation(B& b, const V& colour) {
    return LightnessAndSaturation(b, colour).saturation;
}

Hls ToHls(B& b, const V& colour) {
    const auto [top, spread, lightness, saturation] = LightnessAndSaturation(b, colour);
    // The three sector candidates at once: ((g-b), (b-r), (r-g)) / spread / 6 + (0, 1/3, 2/3).
    const V clamped = b.Sat(colour);
    const V differences = b.Sub(clamped.Swizzle("yzxw"), clamped.Swizzle("zxyw"));
    const V candidates = b.Mad(b.Mul(differences, b.Rcp(spread)), b.Constant(1.0f / 6.0f),
                               b.Constant(0.0f, 0.3333333333f, 0.6666666667f, 0.0f));
    V hue = b.Cmp(b.Sub(colour.x(), top), candidates.z(), candidates.x());
    hue = b.Cmp(b.Sub(colour.y(), top), hue, candidates.y());
    return {b.Frc(hue), lightness, saturation};
}

V FromHls(B& b, const V& h, const V& l, const V& s) {
    const V half = b.Constant(0.5f);
    const V below = b.Sub(l, half);
    const V t = b.Cmp(below, s, b.Neg(s));
    const V a = b.Mad(t, l, l);
    const V m2 = b.Cmp(below, a, b.Sub(a, t));
    const V m1 = b.Sub(b.Add(l, l), m2);
    const V offsets = b.Sub(b.Vector(h, h, h, h), b.Constant(0.5f, 0.3333333333f, 0.6666666667f, 0.0f));
    const V k =
        b.Sat(b.Mad(b.Abs(offsets), b.Constant(6.0f, -6.0f, -6.0f, 6.0f), b.Constant(-1.0f, 2.0f, 2.0f, -1.0f)));
    return b.Lrp(k, b.Vector(m2, m2, m2, m2), b.Vector(m1, m1, m1, m1));
}

V Rec601(B& b) {
    return b.Constant(0.299f, 0.587f, 0.114f, 0.0f);
}

TonalSplit FetchTonalSplit(B& b) {
    const V rcpLowMid = b.Parameter("rcpLowMid");
    const V midHigh = b.Parameter("midHigh");
    const V rcpOneMinusMidHigh = b.Parameter("rcpOneMinusMidHigh");
    return {rcpLowMid, midHigh, rcpOneMinusMidHigh};
}

Tonal TonalWeights(B& b, const V& y, const TonalSplit& split) {
    const V one = b.Constant(1.0f);
    const V low = b.Sat(b.Sub(one, b.Mul(y, split.rcpLowMid.x())));
    // Not clamped after the product: above a luma of 1 the high weight passes 1.
    const V high = b.Mul(b.Sat(b.Sub(y, split.midHigh.x())), split.rcpOneMinusMidHigh.x());
    const V mid = b.Sat(b.Sub(b.Sub(one, low), high));
    return {low, mid, high};
}

V Blend(B& b, const Tonal& w, const V& vLow, const V& vMid, const V& vHigh) {
    return b.Mad(w.high, vHigh, b.Mad(w.mid, vMid, b.Mul(w.low, vLow)));
}

V Filter3x3(B& b, int unit, const V& centre, const V& side, const V& corner, const V& invSum) {
    V sum = b.Mul(Centre(b, unit), centre);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& [dx, dy] : corners) sum = b.Mad(b.Neighbour(unit, dx, dy), corner, sum);
    const float sides[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& [dx, dy] : sides) sum = b.Mad(b.Neighbour(unit, dx, dy), side, sum);
    return b.Mul(sum, invSum);
}

HlsKeyParameters FetchHlsKey(B& b, const char* invSumName) {
    HlsKeyParameters key;
    key.middle = b.Parameter("middleHLS");
    key.tolerance = b.Parameter("toleranceHLS");
    key.oneOverTolerance = b.Parameter("oneOverToleranceHLS");
    key.centre = b.Parameter("center");
    key.side = b.Parameter("side");
    key.corner = b.Parameter("corner");
    key.invSum = b.Parameter(invSumName);
    return key;
}

V HlsKey(B& b, int unit, const HlsKeyParameters& key) {
    const V filtered = Filter3x3(b, unit, key.centre, key.side, key.corner, key.invSum);
    const Hls hls = ToHls(b, filtered);
    V dh = b.Abs(b.Sub(hls.h, key.middle.x()));
    dh = b.Min(b.Abs(b.Sub(dh, b.Constant(1.0f))), dh);  // around the hue circle
    const V distance =
        b.Vector(dh, b.Abs(b.Sub(hls.l, key.middle.y())), b.Abs(b.Sub(hls.s, key.middle.z())), b.Constant(0.0f));
    const V k = b.Sat(b.Mul(b.Sub(key.tolerance, distance), key.oneOverTolerance));
    return b.Mul(b.Mul(k.x(), k.y()), k.z());
}

}  // namespace fx
