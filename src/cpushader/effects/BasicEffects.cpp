#include "cpushader/effects/BasicEffects.h"

void BuildPassThrough(CKvShaderBuilder& b) {
    b.SetResult(b.Texel(0, b.PixelCentre()));
}

void BuildGain(CKvShaderBuilder& b) {
    const CKvShaderValue c = b.Texel(0, b.PixelCentre());
    b.SetResult(b.Mul(c, b.Parameter("gain")));
}
