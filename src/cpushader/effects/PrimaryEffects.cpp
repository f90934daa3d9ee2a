#include "cpushader/effects/PrimaryEffects.h"

#include "cpushader/effects/EffectMaths.h"

using namespace fx;

namespace {

Tonal Weights(B& b, const V& c, const TonalSplit& split) {
    return TonalWeights(b, b.Dp3(c, Rec601(b)), split);
}

}  // namespace

void BuildGain(B& b) {
    const V gain = b.Parameter("gain");
    b.SetResult(b.Mul(Centre(b), gain));
}

void BuildGamma(B& b) {
    const V gamma = b.Parameter("gamma");
    const V c = Centre(b);
    b.SetResult(SignedPow(b, c, gamma, c));
}

void BuildContrast(B& b) {
    const V offset = b.Parameter("negPivotCM1");
    const V contrast = b.Parameter("contrast");
    b.SetResult(b.Mad(Centre(b), contrast, offset));
}

void BuildColourMatrix(B& b) {
    const V red = b.Parameter("RCoeffs");
    const V green = b.Parameter("GCoeffs");
    const V blue = b.Parameter("BCoeffs");
    const V c = Centre(b);
    b.SetResult(b.Vector(b.Dph(c, red), b.Dph(c, green), b.Dph(c, blue), c.w()));
}

void BuildSlopeOffsetPower(B& b) {
    const V slope = b.Parameter("slope");
    const V offset = b.Parameter("offset");
    const V power = b.Parameter("power");
    const V c = Centre(b);
    b.SetResult(SignedPow(b, b.Mad(c, slope, offset), power, c));
}

void BuildBleachBypass(B& b) {
    const V saturation = b.Parameter("saturation");
    const V gain = b.Parameter("gain");
    const V luminance = b.Parameter("luminance");
    const V c = Centre(b);
    const V l = b.Dp3(c, luminance);
    const V ll = b.Mul(l, l);
    b.SetResult(WithAlpha(b, b.Mul(b.Mad(b.Sub(b.Mul(c, l), ll), saturation, ll), gain), c));
}

void BuildPowerRemap(B& b) {
    const V black = b.Parameter("black");
    const V inScale = b.Parameter("inScale");
    const V refBlack = b.Parameter("refBlack");
    const V outScale = b.Parameter("outScale");
    const V exponent = b.Parameter("exponent");
    const V c = Centre(b);
    const V p = SignedPow(b, b.Mul(b.Sub(c, black), inScale), exponent, c);
    b.SetResult(b.Mad(p, outScale, refBlack));
}

void BuildPowerRemap2(B& b) {
    const V black = b.Parameter("black");
    const V scale = b.Parameter("scale");
    const V refBlack = b.Parameter("refBlack");
    const V exponent = b.Parameter("exponent");
    const V c = Centre(b);
    const V p = SignedPow(b, c, exponent, c);
    b.SetResult(b.Mad(b.Sub(p, black), scale, refBlack));
}

void BuildContrastLowMidHigh(B& b) {
    const V offsetLow = b.Parameter("negPivotLowCM1");
    const V offsetMid = b.Parameter("negPivotMidCM1");
    const V offsetHigh = b.Parameter("negPivotHighCM1");
    const V contrastLow = b.Parameter("contrastLow");
    const V contrastMid = b.Parameter("contrastMid");
    const V contrastHigh = b.Parameter("contrastHigh");
    const TonalSplit split = FetchTonalSplit(b);
    const V c = Centre(b);
    const Tonal w = Weights(b, c, split);
    const V v = Blend(b, w, b.Mad(c, contrastLow, offsetLow), b.Mad(c, contrastMid, offsetMid),
                      b.Mad(c, contrastHigh, offsetHigh));
    b.SetResult(WithAlpha(b, v, c));
}

void BuildGainLowMidHigh(B& b) {
    const V gainLow = b.Parameter("gainLow");
    const V gainMid = b.Parameter("gainMid");
    const V gainHigh = b.Parameter("gainHigh");
    const TonalSplit split = FetchTonalSplit(b);
    const V c = Centre(b);
    const Tonal w = Weights(b, c, split);
    b.SetResult(WithAlpha(b, Blend(b, w, b.Mul(c, gainLow), b.Mul(c, gainMid), b.Mul(c, gainHigh)), c));
}

void BuildContrastQualified(B& b) {
    const V offset = b.Parameter("negPivotCM1");
    const V contrast = b.Parameter("contrast");
    const HlsKeyParameters key = FetchHlsKey(b);
    const V k = HlsKey(b, 0, key);
    const V c = Centre(b);
    b.SetResult(b.Lrp(b.Vector(k, k, k, k), b.Mad(c, contrast, offset), c));
}

void BuildGainQualified(B& b) {
    const V gain = b.Parameter("gain");
    const HlsKeyParameters key = FetchHlsKey(b);
    const V k = HlsKey(b, 0, key);
    const V c = Centre(b);
    b.SetResult(b.Lrp(b.Vector(k, k, k, k), b.Mul(c, gain), c));
}
