#include "cpushader/effects/SecondaryEffects.h"

#include "cpushader/effects/EffectMaths.h"
#include "cpushader/effects/SmoothingEffects.h"

using namespace fx;

namespace {

/// Places 0 and 1 on the centres of the first and last of the curves' 1024 texels.
V CurveCoordinate(B& b, const V& v) {
    return b.Mad(v, b.Constant(0.9990234375f), b.Constant(0.00048828125f));
}

/// The key blurred over nine taps along a row or a column: (sum of w|d| * a(d) + a(0)) * invSum.w.
V BlurredKey(B& b, bool alongRows, const V& weights, const V& invSum) {
    const auto alpha = [&](int d) {
        return (alongRows ? b.Neighbour(0, float(d), 0) : b.Neighbour(0, 0, float(d))).w();
    };
    const V ahead = b.Vector(alpha(1), alpha(2), alpha(3), alpha(4));
    const V behind = b.Vector(alpha(-1), alpha(-2), alpha(-3), alpha(-4));
    const V sum = b.Mad(behind, weights, b.Mul(ahead, weights));
    return b.Mul(b.Add(b.Dp4(sum, b.Constant(1.0f)), Centre(b).w()), invSum.w());
}

}  // namespace

void BuildSecondaryKeyPass(B& b) {
    const V invert = b.Parameter("invert");
    const V maxDiff = b.Parameter("maxDiff5");
    const V strength = b.Parameter("strength");
    const V input = Centre(b, 1);
    const V q = b.Lrp(strength, DirectionalSmooth(b, 2, maxDiff), input);
    const Hls hls = ToHls(b, q);
    const V row = b.Constant(0.125f);
    const auto curve = [&](const V& v, int channel) {
        return b.LookupRow(2, b.Vector(CurveCoordinate(b, v), row, b.Constant(0.0f), b.Constant(0.0f)))
            .Component(channel);
    };
    const V k = b.Mul(b.Mul(curve(hls.h, 0), curve(hls.l, 1)), curve(hls.s, 2));
    const V key = b.Lrp(invert.x(), OneMinus(b, k), k);
    b.SetResult(WithAlpha(b, input, key));
}

void BuildSecondaryBlurPass(B& b) {
    const V weights = b.Parameter("weights");
    const V invSum = b.Parameter("invSum");
    b.SetResult(WithAlpha(b, Centre(b), BlurredKey(b, true, weights, invSum)));
}

void BuildSecondaryGradePass(B& b) {
    const V offset = b.Parameter("offset");
    const V gain = b.Parameter("gain");
    const V weights = b.Parameter("weights");
    const V invSum = b.Parameter("invSum");
    const V outsideA = b.Parameter("outsideA");
    const V outsideB = b.Parameter("outsideB");
    const V luminance = b.Parameter("luminance");
    const V saturation = b.Parameter("saturation");
    const V postSaturation = b.Parameter("postSaturation");
    const V key = BlurredKey(b, false, weights, invSum);
    const V c = Centre(b);
    const V y = b.Dp3(c, luminance);
    V graded = b.Mad(b.Mad(b.Sub(c, y), saturation, y), gain, offset);
    const V y2 = b.Dp3(graded, luminance);
    graded = b.Mad(b.Sub(graded, y2), postSaturation, y2);
    const V outside = b.Mad(c, outsideA, outsideB);
    b.SetResult(WithAlpha(b, b.Lrp(key, graded, outside), outside));
}
