#pragma once

#include "cpushader/ShaderBuilder.h"

/// Building blocks that several effect families share, written over the builder so that each one prints as the
/// same instructions wherever it is used.
namespace fx {

using V = CKvShaderValue;
using B = CKvShaderBuilder;

/// The texel of `unit` at the pixel centre.
inline V Centre(B& b, int unit = 0) {
    return b.Texel(unit, b.PixelCentre());
}
inline V OneMinus(B& b, const V& v) {
    return b.Sub(b.Constant(1.0f), v);
}
/// (v.r, v.g, v.b, alpha).
inline V WithAlpha(B& b, const V& v, const V& alpha) {
    return b.Vector(v.x(), v.y(), v.z(), alpha.Count() == 1 ? alpha : alpha.w());
}
/// Sign-preserving power of red, green and blue: sgn(v) * pow(|v|, e) per channel (-1 for a negative or NaN
/// channel), alpha taken from `alpha`.
V SignedPow(B& b, const V& v, const V& exponent, const V& alpha);

/// Hue, lightness and saturation of a colour; the channels are clamped into [0, 1] for the extremes and the hue
/// differences, and compared unclamped with the maximum (green wins over red, red over blue).
struct Hls {
    V h, l, s;
};
Hls ToHls(B& b, const V& colour);
/// The colour of hue `h`, lightness `l` and saturation `s` (l and s in [0, 1], h wrapped).
V FromHls(B& b, const V& h, const V& l, const V& s);
/// Saturation alone, as ToHls computes it.
V HlsSaturation(B& b, const V& colour);

/// Luma weights (0.299, 0.587, 0.114) of Rec. 601.
V Rec601(B& b);

/// The tonal split as the effects fetch it: rcpLowMid, midHigh, rcpOneMinusMidHigh (their x components used).
struct TonalSplit {
    V rcpLowMid, midHigh, rcpOneMinusMidHigh;
};
TonalSplit FetchTonalSplit(B& b);

/// Low, mid and high weights of a luma y.
struct Tonal {
    V low, mid, high;
};
Tonal TonalWeights(B& b, const V& y, const TonalSplit& split);
/// ((low * vL) + mid * vM) + high * vH.
V Blend(B& b, const Tonal& w, const V& vLow, const V& vMid, const V& vHigh);

/// The symmetric 3x3 filter of `unit` around the pixel: centre, then corners, then sides, then times invSum.
V Filter3x3(B& b, int unit, const V& centre, const V& side, const V& corner, const V& invSum);

/// The keyer's parameters as a qualified effect fetches them.
struct HlsKeyParameters {
    V middle, tolerance, oneOverTolerance, centre, side, corner, invSum;
};
HlsKeyParameters FetchHlsKey(B& b, const char* invSumName = "invSum");
/// The soft HLS key (0 outside, 1 inside) of the 3x3-filtered colour of `unit`.
V HlsKey(B& b, int unit, const HlsKeyParameters& key);

}  // namespace fx
