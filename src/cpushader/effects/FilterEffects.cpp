#include "cpushader/effects/FilterEffects.h"

#include <array>
#include <vector>

#include "cpushader/effects/EffectMaths.h"

using namespace fx;

namespace {

/// The weights w1..wN, then invSum (and for the callers, whatever follows), in binding order.
std::vector<V> FetchWeights(B& b, int count) {
    static const char* const kNames[] = {"w1", "w2", "w3", "w4", "w5", "w6", "w7"};
    std::vector<V> weights;
    for (int i = 0; i < count; ++i) weights.push_back(b.Parameter(kNames[i]));
    return weights;
}

/// s = first; s = tap(k) * w|k| + s for k = +1, -1, ..., +N, -N along a row or a column of unit 0, each tap first
/// passed through `shape`.
template <typename Shape>
V Taps(B& b, bool alongRows, const V& first, const std::vector<V>& weights, Shape shape) {
    V sum = first;
    for (std::size_t distance = 1; distance <= weights.size(); ++distance)
        for (const float k : {float(distance), -float(distance)})
            sum = b.Mad(shape(alongRows ? b.Neighbour(0, k, 0) : b.Neighbour(0, 0, k)), weights[distance - 1], sum);
    return sum;
}

V Same(const V& v) {
    return v;
}

void BuildLinearFilter(B& b, bool alongRows) {
    const std::vector<V> weights = FetchWeights(b, 4);
    const V invSum = b.Parameter("invSum");
    b.SetResult(b.Mul(Taps(b, alongRows, Centre(b), weights, Same), invSum));
}

/// The blur of everything at or above `floor` (below it counts as `floor`), along the rows.
void BuildRaisedRows(B& b, int taps, const char* floorName) {
    const std::vector<V> weights = FetchWeights(b, taps);
    const V invSum = b.Parameter("invSum");
    const V floor = floorName ? b.Parameter(floorName) : b.Constant(1.0f);
    const auto raise = [&](const V& t) { return b.Max(t, floor); };
    b.SetResult(b.Mul(Taps(b, true, raise(Centre(b)), weights, raise), invSum));
}

/// Flatness, sums and step of pass 1 over three lines of three texels; `lines[i][j]` is texel j of line i, the
/// middle line being 1.
void BuildThinLineMark(B& b, const std::array<std::array<V, 3>, 3>& lines) {
    const V ones = b.Constant(1.0f, 1.0f, 1.0f, 0.0f);
    V flatness[3], sums[3];
    for (int i = 0; i < 3; ++i) {
        const auto& [first, second, third] = lines[i];
        flatness[i] = b.Dp3(b.Add(b.Abs(b.Sub(first, third)), b.Abs(b.Sub(first, second))), ones);
        sums[i] = b.Add(b.Add(first, second), third);
    }
    const V third = b.Constant(1.0f / 3.0f);
    const V stepBefore = b.Mul(b.Dp3(b.Abs(b.Sub(sums[1], sums[0])), ones), third);
    const V stepAfter = b.Mul(b.Dp3(b.Abs(b.Sub(sums[1], sums[2])), ones), third);
    const V flat = b.Constant(0.35f);
    const V stands = b.Constant(0.065f);
    V flag = b.Mul(b.SetLt(flatness[0], flat), b.SetLt(flatness[1], flat));
    flag = b.Mul(flag, b.SetLt(flatness[2], flat));
    flag = b.Mul(flag, b.SetGe(stepBefore, stands));
    flag = b.Mul(flag, b.SetGe(stepAfter, stands));
    b.SetResult(flag);
}

std::array<std::array<V, 3>, 3> Window3x3(B& b, bool rows) {
    std::array<std::array<V, 3>, 3> lines;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int dx = rows ? j - 1 : i - 1;
            const int dy = rows ? i - 1 : j - 1;
            lines[i][j] = dx == 0 && dy == 0 ? Centre(b) : b.Neighbour(0, float(dx), float(dy));
        }
    return lines;
}

/// Pass 2: the picture (unit 1) softened across the line where the widened mask (unit 0) is set.
void BuildThinLineSoften(B& b, bool horizontalLines) {
    const V w1 = b.Parameter("w1");
    const V invSum = b.Parameter("invSum");
    const V u = Centre(b, 1);
    const float ax = horizontalLines ? 0 : 1, ay = horizontalLines ? 1 : 0;
    V v = b.Mad(b.Neighbour(1, ax, ay), w1, u);
    v = b.Mul(b.Mad(b.Neighbour(1, -ax, -ay), w1, v), invSum);
    const float mx = horizontalLines ? 1 : 0, my = horizontalLines ? 0 : 1;
    const V m = b.Sat(b.Add(b.Add(Centre(b).x(), b.Neighbour(0, -mx, -my).y()), b.Neighbour(0, mx, my).z()));
    b.SetResult(b.Lrp(b.Vector(m, m, m, m), v, u));
}

}  // namespace

void BuildFilterRows9(B& b) {
    BuildLinearFilter(b, true);
}

void BuildFilterColumns9(B& b) {
    BuildLinearFilter(b, false);
}

void BuildFilter3x3(B& b) {
    const V centre = b.Parameter("center");
    const V side = b.Parameter("side");
    const V corner = b.Parameter("corner");
    const V invSum = b.Parameter("invSum");
    b.SetResult(Filter3x3(b, 0, centre, side, corner, invSum));
}

void BuildFilterColumns9Qualified(B& b) {
    const std::vector<V> weights = FetchWeights(b, 4);
    const V invSum = b.Parameter("invSum");
    const HlsKeyParameters keyParameters = FetchHlsKey(b, "invSumRange");
    const V k = HlsKey(b, 1, keyParameters);
    const V blurred = b.Mul(Taps(b, false, Centre(b), weights, Same), invSum);
    b.SetResult(b.Lrp(b.Vector(k, k, k, k), blurred, Centre(b, 1)));
}

void BuildGlowPass1(B& b) {
    BuildRaisedRows(b, 4, nullptr);
}

void BuildGlowPass2(B& b) {
    const std::vector<V> weights = FetchWeights(b, 4);
    const V invSum = b.Parameter("invSum");
    const V amplify = b.Parameter("amplif");
    const V s = Taps(b, false, Centre(b), weights, Same);
    const V glow = b.Mul(b.Max(b.Add(b.Mul(s, invSum), b.Constant(-1.0f)), b.Constant(0.0f)), amplify);
    b.SetResult(b.Add(b.Min(Centre(b, 1), b.Constant(1.0f)), glow));
}

void BuildBloomPass1(B& b) {
    BuildRaisedRows(b, 7, "threshold");
}

void BuildBloomPass2(B& b) {
    const std::vector<V> weights = FetchWeights(b, 7);
    const V invSum = b.Parameter("invSum");
    const V negThreshold = b.Parameter("negThreshold");
    const V intensity = b.Parameter("intensity");
    const V blend = b.Parameter("blend");
    const V u = Centre(b, 1);
    const V bloom = b.Mad(Taps(b, false, Centre(b), weights, Same), invSum, negThreshold);
    b.SetResult(b.Lrp(blend, b.Mad(bloom, intensity, u), u));
}

void BuildThinLinePass1H(B& b) {
    BuildThinLineMark(b, Window3x3(b, true));
}

void BuildThinLinePass1V(B& b) {
    BuildThinLineMark(b, Window3x3(b, false));
}

void BuildThinLinePass2H(B& b) {
    BuildThinLineSoften(b, true);
}

void BuildThinLinePass2V(B& b) {
    BuildThinLineSoften(b, false);
}
