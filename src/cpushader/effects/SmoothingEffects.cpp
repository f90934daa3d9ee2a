#include "cpushader/effects/SmoothingEffects.h"

#include <algorithm>
#include <vector>

#include "cpushader/effects/EffectMaths.h"

using namespace fx;

namespace {

/// The exact per-component median of an odd number of samples, by a branch-free exchange network.
V Median(B& b, std::vector<V> samples) {
    const std::size_t n = samples.size();
    if (n == 3) return b.Max(b.Min(samples[0], samples[1]), b.Min(b.Max(samples[0], samples[1]), samples[2]));
    // Bubble passes put the largest values at the end; only the lower half plus the median needs sorting.
    for (std::size_t pass = 0; pass <= n / 2; ++pass)
        for (std::size_t j = 0; j + 1 < n - pass; ++j) {
            const V low = b.Min(samples[j], samples[j + 1]);
            const V high = b.Max(samples[j], samples[j + 1]);
            samples[j] = low;
            samples[j + 1] = high;
        }
    return samples[n / 2];
}

void BuildMedian(B& b, int radius, bool alongRows) {
    std::vector<V> samples;
    for (int d = -radius; d <= radius; ++d)
        samples.push_back(d == 0 ? Centre(b) : alongRows ? b.Neighbour(0, float(d), 0) : b.Neighbour(0, 0, float(d)));
    b.SetResult(Median(b, samples));
}

struct Window {
    V mean, variance;
};

/// Mean and colour variance of the size x size window whose top-left texel is (left, top).
Window WindowStatistics(B& b, int left, int top, int size) {
    std::vector<V> texels;
    for (int dy = 0; dy < size; ++dy)
        for (int dx = 0; dx < size; ++dx) {
            const int x = left + dx, y = top + dy;
            texels.push_back(x == 0 && y == 0 ? Centre(b) : b.Neighbour(0, float(x), float(y)));
        }
    V sum = texels[0];
    for (std::size_t i = 1; i < texels.size(); ++i) sum = b.Add(sum, texels[i]);
    const float share = 1.0f / float(texels.size());
    const V mean = b.Mul(sum, b.Constant(share));
    V deviation;
    for (std::size_t i = 0; i < texels.size(); ++i) {
        const V d = b.Sub(mean, texels[i]);
        deviation = i == 0 ? b.Mul(d, d) : b.Mad(d, d, deviation);
    }
    return {mean, b.Dp3(deviation, b.Constant(share, share, share, 0.0f))};
}

/// `first` where its variance is below `second`'s by more than the sums' rounding, else `second`. Windows of a
/// quantised ramp often vary alike, and a driver may fuse the multiply and the add of the deviations where the
/// processor rounds each: a strict comparison of the two roundings picks another window in the viewer than in
/// the render.
Window LessVaried(B& b, const Window& first, const Window& second) {
    const V margin = b.Mul(second.variance, b.Constant(1.0f - 1.0f / 65536.0f));
    const V takeFirst = b.Neg(b.SetLt(first.variance, margin));  // -1 or -0
    return {b.Cmp(takeFirst, first.mean, second.mean), b.Cmp(takeFirst, first.variance, second.variance)};
}

void BuildKuwahara(B& b, int size, bool bottomLeftFirst) {
    const int far = size - 1;
    const Window topLeft = WindowStatistics(b, -far, -far, size);
    const Window topRight = WindowStatistics(b, 0, -far, size);
    const Window bottomRight = WindowStatistics(b, 0, 0, size);
    const Window bottomLeft = WindowStatistics(b, -far, 0, size);
    const Window a = LessVaried(b, topLeft, topRight);
    // The two sizes break a tie between the bottom windows differently.
    const Window bottom =
        bottomLeftFirst ? LessVaried(b, bottomLeft, bottomRight) : LessVaried(b, bottomRight, bottomLeft);
    const Window chosen = LessVaried(b, bottom, a);
    b.SetResult(WithAlpha(b, chosen.mean, Centre(b)));
}

}  // namespace

V DirectionalSmooth(B& b, int radius, const V& maxDiff) {
    const V c = Centre(b);
    // Horizontal, the rising diagonal, vertical, the falling diagonal.
    const int directions[4][2] = {{1, 0}, {1, -1}, {0, 1}, {1, 1}};
    const V brightness = b.Constant(0.9f, 1.0f, 0.8f, 0.0f);
    const V lumaShare = radius == 1 ? b.Constant(0.0996666667f, 0.1956666667f, 0.038f, 0.0f)
                                    : b.Constant(0.0598f, 0.1174f, 0.0228f, 0.0f);
    const V centreBrightness = b.Dp3(c, brightness);
    const V centreLuma = b.Dp3(c, lumaShare);
    V sums[4];
    V flat[4];
    for (int i = 0; i < 4; ++i) {
        const auto [dx, dy] = directions[i];
        V top = centreBrightness, bottom = centreBrightness;
        for (int d = 1; d <= radius; ++d)
            for (const int sign : {1, -1}) {
                const V texel = b.Neighbour(0, float(sign * d * dx), float(sign * d * dy));
                sums[i] = d == 1 && sign == 1 ? texel : b.Add(sums[i], texel);
                const V bright = b.Dp3(texel, brightness);
                top = b.Max(top, bright);
                bottom = b.Min(bottom, bright);
            }
        const V range = b.Sub(top, bottom);
        const V luma = b.Sat(b.Add(b.Dp3(sums[i], lumaShare), centreLuma));
        const V threshold = b.Lrp(luma, maxDiff.y(), maxDiff.x());
        flat[i] = b.SetLt(range, threshold);
    }
    const V count = b.Add(b.Add(b.Add(flat[0], flat[1]), flat[2]), flat[3]);
    const V share = b.Rcp(b.Mad(count, b.Constant(radius == 1 ? 2.0f : 4.0f), b.Constant(1.0f)));
    V sum = c;
    for (int i = 0; i < 4; ++i) sum = b.Mad(flat[i], sums[i], sum);
    return b.Mul(sum, share);
}

void BuildMedian3H(B& b) {
    BuildMedian(b, 1, true);
}
void BuildMedian3V(B& b) {
    BuildMedian(b, 1, false);
}
void BuildMedian5H(B& b) {
    BuildMedian(b, 2, true);
}
void BuildMedian5V(B& b) {
    BuildMedian(b, 2, false);
}
void BuildMedian7H(B& b) {
    BuildMedian(b, 3, true);
}
void BuildMedian7V(B& b) {
    BuildMedian(b, 3, false);
}
void BuildKuwahara5(B& b) {
    BuildKuwahara(b, 3, false);
}
void BuildKuwahara7(B& b) {
    BuildKuwahara(b, 4, true);
}

void BuildNoiseReduction3(B& b) {
    const V maxDiff = b.Parameter("maxDiff3");
    b.SetResult(DirectionalSmooth(b, 1, maxDiff));
}

void BuildNoiseReduction5(B& b) {
    const V maxDiff = b.Parameter("maxDiff5");
    const V strength = b.Parameter("strength");
    const V smooth = DirectionalSmooth(b, 2, maxDiff);
    b.SetResult(b.Lrp(strength, smooth, Centre(b, 1)));
}
