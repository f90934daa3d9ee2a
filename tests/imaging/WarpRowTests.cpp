#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

#include "imaging/WarpRow.h"

namespace {

// A 4 × 2 source of RGBA floats; pixel (x, y) = (x, y, 1, 1).
struct Source {
    std::vector<float> pixels;
    Source() : pixels(4 * 4 * 2) {
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                float* p = &pixels[4 * (4 * y + x)];
                p[0] = static_cast<float>(x), p[1] = static_cast<float>(y), p[2] = 1, p[3] = 1;
            }
        }
    }
};

// A box filter of reach 1: weight 1 up to distance 1 (table position 1023).
CKvWarpRowParameters Box(float u, float v) {
    CKvWarpRowParameters p;
    for (int k = 0; k < 8; ++k) p.u[k] = u, p.v[k] = v;
    p.uBias = p.vBias = -1.0f;
    p.xScale = p.yScale = 1023.0f;
    p.columns = p.rows = 2;
    p.rowStride = 4 * 4 * 4;
    p.sourceWidth = 4;
    p.sourceHeight = 2;
    return p;
}

TEST(WarpRow, BoxFootprintsInsideOutsideAndAcrossTheEdge) {
    const std::vector<float> weights(1024, 1.0f);
    const Source source;
    std::vector<float> out(32);
    const struct {
        float u, v;
        float expected[4];
    } cases[] = {
        {1.5f, 0.5f, {1.5f, 0.5f, 1, 1}},         // taps (1,0) (2,0) (1,1) (2,1)
        {-5.0f, 0.5f, {0, 0, 0, 0}},              // wholly outside
        {3.5f, 0.5f, {1.5f, 0.25f, 0.5f, 0.5f}},  // half outside: the inside mean times the inside share
    };
    const int rounding = std::fegetround();
    for (const auto& c : cases) {
        CKvWarpRowParameters p = Box(c.u, c.v);
        WarpFilteredRow(weights.data(), out.data(), out.data() + out.size(), p, source.pixels.data());
        for (int k = 0; k < 8; ++k) {
            for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[4 * k + i], c.expected[i]) << c.u << " pixel " << k;
        }
    }
    EXPECT_EQ(std::fegetround(), rounding);
}

TEST(WarpRow, PositionsAdvanceByStep) {
    std::vector<float> weights(1024, 0.0f);
    weights[0] = 1.0f;  // nearest: only the tap at distance 0 counts
    const Source source;
    CKvWarpRowParameters p = Box(0.0f, 1.0f);
    for (int k = 0; k < 8; ++k) p.u[k] = static_cast<float>(k % 4) - 1.0f;
    p.uStep = 1.0f;
    std::vector<float> out(64);
    WarpFilteredRow(weights.data(), out.data(), out.data() + out.size(), p, source.pixels.data());
    EXPECT_FLOAT_EQ(out[0], 0.0f);           // first step: u = 0
    EXPECT_FLOAT_EQ(out[4 * 3], 3.0f);       // u = 3
    EXPECT_FLOAT_EQ(out[32 + 4 * 2], 3.0f);  // second step: u = 3
    EXPECT_FLOAT_EQ(out[1], 1.0f);
}

}  // namespace
