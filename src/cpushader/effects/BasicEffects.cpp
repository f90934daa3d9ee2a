#include "cpushader/effects/BasicEffects.h"

#include "cpushader/effects/EffectMaths.h"

using namespace fx;

namespace {

/// Three per-channel lookups of a 1D table: (T(v.r).r, T(v.g).g, T(v.b).b).
V PerChannelLookup(B& b, int unit, const V& v) {
    return b.Vector(b.Lookup1D(unit, v.x()).x(), b.Lookup1D(unit, v.y()).y(), b.Lookup1D(unit, v.z()).z(),
                    b.Constant(0.0f));
}

/// The colour as the coordinate of the first table it meets.
V LutCoordinate(B& b, const V& c) {
    const V scale = b.Parameter("__scale1");
    const V offset = b.Parameter("__offset1");
    return b.Mad(c, scale, offset);
}

}  // namespace

void BuildPassThrough(B& b) {
    b.SetResult(Centre(b));
}

void BuildAlphaFromColor(B& b) {
    const V weights = b.Parameter("desatCoeffs");
    const V c = Centre(b);
    b.SetResult(WithAlpha(b, c, b.Sat(b.Dp4(c, weights))));
}

void BuildBadTexture(B& b) {
    const V p = b.PixelCentre();
    const V cells = b.Flr(b.Mul(p, b.Constant(0.03125f)));
    const V parity = b.Mul(b.Frc(b.Mul(cells, b.Constant(0.5f))), b.Constant(2.0f));
    const V checker = b.Abs(b.Sub(parity.x(), parity.y()));
    const V ramps = b.Frc(b.Mul(p, b.Constant(0.015625f)));
    const V zero = b.Constant(0.0f);
    const V d = b.Dp3(b.Vector(ramps.x(), ramps.y(), zero, zero), checker);
    const V one = b.Constant(1.0f);
    b.SetResult(b.Vector(one, d, d, one));
}

void BuildScreenKey(B& b) {
    const V screen = b.Parameter("screenColor");
    const V scaleToOne = b.Parameter("scaleToOne");
    const V remap = b.Parameter("remap");
    const V showRange = b.Parameter("showRange");
    const V c = Centre(b);
    const V greenExcess = b.Sat(b.Sub(c.y(), b.Max(c.x(), c.z())));
    const V blueExcess = b.Sat(b.Sub(c.z(), b.Max(c.x(), c.y())));
    const V k = b.Sat(b.Mul(b.Cmp(screen.x(), greenExcess, blueExcess), scaleToOne.x()));
    const V q = WithAlpha(b, c, k);
    // Packed: the key in thousandths as the integer part 1000..2000, the colour clamped below 1 as the fraction.
    const V steps = b.Flr(b.Lrp(b.Vector(k, k, k, k), b.Constant(2000.0f), b.Constant(1000.0f)));
    const V packed = b.Add(steps, b.Sat(b.Min(q, b.Constant(0.9995f))));
    const V chosen = WithAlpha(b, b.Cmp(b.Neg(k), packed, q), c);
    const V keep = OneMinus(b, k);
    const V plain = WithAlpha(b, c, keep);
    const V preview = WithAlpha(b, b.Mul(keep, plain), c);
    const V shown = b.Lrp(showRange, preview, plain);
    b.SetResult(b.Lrp(remap, chosen, shown));
}

void BuildScreenKeyMatte(B& b) {
    const V c = Centre(b);
    const V v = b.Mul(b.Sub(c.x(), b.Constant(1000.0f)), b.Constant(0.001f));
    b.SetResult(b.Vector(v, v, v, c.w()));
}

void BuildLut1D(B& b) {
    const V c = Centre(b);
    b.SetResult(WithAlpha(b, PerChannelLookup(b, 1, LutCoordinate(b, c)), c));
}

void BuildLut3D(B& b) {
    const V c = Centre(b);
    b.SetResult(WithAlpha(b, b.Lookup3D(1, LutCoordinate(b, c)), c));
}

void BuildLut1D3D(B& b) {
    const V c = Centre(b);
    const V shaped = PerChannelLookup(b, 1, LutCoordinate(b, c));
    b.SetResult(WithAlpha(b, b.Lookup3D(2, shaped), c));
}
