#include <gtest/gtest.h>

#include <random>

#include "core/AnimCurve.h"

namespace {

CKvAnimCurve Curve(EAnimInterpolation kind, std::initializer_list<std::pair<double, double>> keys,
                   std::uint32_t extrapolation = 0) {
    CKvAnimCurve curve(kind, extrapolation);
    for (const auto& [time, value] : keys) curve.SetKey(value, time);
    return curve;
}

}  // namespace

TEST(AnimCurve, InterpolationKinds) {
    // Expected values by hand from the cubic Hermite basis h00 = 2u^3 - 3u^2 + 1, h10 = u^3 - 2u^2 + u,
    // h01 = -2u^3 + 3u^2, h11 = u^3 - u^2 (at u = 0.5: 0.5, 0.125, 0.5, -0.125).
    CKvAnimCurve hermite = Curve(EAnimInterpolation::Hermite, {{0, 0}, {2, 0}});
    hermite.SetTangents(0, 0, 1);
    hermite.SetTangents(1, -1, 0);
    const CKvAnimCurve squares = Curve(EAnimInterpolation::CatmullRom, {{0, 0}, {1, 1}, {2, 4}, {3, 9}});
    const CKvAnimCurve plateau = Curve(EAnimInterpolation::CatmullRom, {{0, 0}, {1, 1}, {2, 1}, {3, 0}});
    const CKvAnimCurve held = Curve(EAnimInterpolation::NonOvershoot, {{0, 0}, {1, 1}, {2, 1}, {3, 0}});
    const CKvAnimCurve uneven = Curve(EAnimInterpolation::NonOvershoot, {{0, 0}, {1, 1}, {3, 2}});
    const struct {
        const CKvAnimCurve& curve;
        double time;
        double value;
    } cases[] = {
        {Curve(EAnimInterpolation::Linear, {{0, 0}, {10, 5}}), 4, 2},
        {Curve(EAnimInterpolation::Step, {{0, 1}, {2, 3}, {4, 7}}), 1.99, 1},
        {Curve(EAnimInterpolation::Step, {{0, 1}, {2, 3}, {4, 7}}), 2, 3},
        {Curve(EAnimInterpolation::Step, {{0, 1}, {2, 3}, {4, 7}}), 4, 7},
        {hermite, 1, 0.5},      // 0.125 x 2 + (-0.125) x (-2): slopes scaled by the segment's length 2
        {squares, 1.5, 2.25},   // tangents 2 and 4 from the neighbours: the parabola itself
        {squares, 0.5, 0.375},  // the end key takes its secant 1
        {squares, 2, 4},
        {plateau, 1.5, 1.125},  // Catmull-Rom overshoots the plateau
        {held, 1.5, 1},         // the monotone cubic does not
        // Slopes 7/6 at the end (three-point formula) and 9/13 inside (weighted harmonic mean):
        // 0.125 x 7/6 + 0.5 - 0.125 x 9/13.
        {uneven, 0.5, 0.125 * 7.0 / 6.0 + 0.5 - 0.125 * 9.0 / 13.0},
    };
    for (const auto& [curve, time, value] : cases)
        EXPECT_NEAR(curve.Evaluate(time), value, 1e-12)
            << CKvAnimCurve::InterpolationName(curve.GetInterpolation()) << " at " << time;

    EXPECT_EQ(CKvAnimCurve().Evaluate(3), 0);  // no keys
    EXPECT_EQ(Curve(EAnimInterpolation::Linear, {{5, 2.5}}, 1).Evaluate(-100), 2.5);
}

TEST(AnimCurve, NonOvershootStaysWithinItsNeighbours) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(0.05, 2.0);
    CKvAnimCurve curve(EAnimInterpolation::NonOvershoot);
    double time = 0, value = 0;
    for (int k = 0; k < 40; ++k) {
        curve.SetKey(value, time);
        time += step(random);
        value += k % 7 == 3 ? 0 : step(random);  // monotone, with flat runs
    }
    const auto keys = curve.GetKeys();
    for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
        double previous = keys[k].value;
        for (int i = 1; i <= 50; ++i) {
            const double v = curve.Evaluate(keys[k].time + (keys[k + 1].time - keys[k].time) * i / 50.0);
            EXPECT_GE(v, previous - 1e-12) << k;
            EXPECT_LE(v, keys[k + 1].value + 1e-12) << k;
            previous = v;
        }
    }
}

TEST(AnimCurve, Extrapolation) {
    const struct {
        std::uint32_t kind;
        double time;
        double value;
    } cases[] = {
        {0, -1, 0}, {0, 3, 4}, {1, 3, 6},    {1, -1, -2}, {2, 3, 2}, {2, -0.5, 3}, {2, 6.5, 1},
        {3, 3, 2},  {3, 5, 2}, {3, -0.5, 1}, {3, 4, 0},   {4, 9, 4}, {4, -9, 0},
    };
    for (const auto& [kind, time, value] : cases) {
        const CKvAnimCurve curve = Curve(EAnimInterpolation::Linear, {{0, 0}, {2, 4}}, kind);
        EXPECT_DOUBLE_EQ(curve.Evaluate(time), value) << "kind " << kind << " at " << time;
    }
    CKvAnimCurve hermite = Curve(EAnimInterpolation::Hermite, {{0, 1}, {1, 2}}, 1);
    hermite.SetTangents(0, -3, 0);
    hermite.SetTangents(1, 0, 0.5);
    EXPECT_DOUBLE_EQ(hermite.Evaluate(-1), 4);  // along the first key's in-tangent
    EXPECT_DOUBLE_EQ(hermite.Evaluate(3), 3);   // along the last key's out-tangent
}

TEST(AnimCurve, KeysStayInTimeOrder) {
    CKvAnimCurve curve(EAnimInterpolation::Linear);
    EXPECT_EQ(curve.SetKey(1, 10), 0);
    EXPECT_EQ(curve.SetKey(2, 5), 0);
    EXPECT_EQ(curve.SetKey(3, 7), 1);
    EXPECT_EQ(curve.SetKey(4, 7 + 5e-10), 1);  // within 1e-9: the same key
    EXPECT_EQ(curve.SetKey(0, NAN), -1);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    double value = 0, time = 0;
    ASSERT_TRUE(curve.GetKey(1, &value, &time));
    EXPECT_EQ(value, 4);
    EXPECT_EQ(time, 7);
    EXPECT_FALSE(curve.GetKey(3, &value));

    EXPECT_EQ(curve.FindKey(7, 0), 1);
    EXPECT_EQ(curve.FindKey(6, 0), -1);
    EXPECT_EQ(curve.FindKey(6, 1), 1);
    EXPECT_EQ(curve.FindKey(11, 1), -1);

    EXPECT_EQ(curve.MoveKey(0, 12), 2);  // the key of time 5 goes last
    EXPECT_EQ(curve.FindKey(5, 0), -1);
    EXPECT_EQ(curve.MoveKey(0, 10), 0);  // onto the key at 10: replaces it
    EXPECT_EQ(curve.GetKeyCount(), 2);

    CKvAnimCurve lut(EAnimInterpolation::CatmullRom, 1);
    for (int k = 0; k <= 4; ++k) lut.SetKey(k * 100.0, k * 64.0);
    lut.ScaleTime(0, 1 / 256.0);
    EXPECT_DOUBLE_EQ(lut.GetKeys().back().time, 1);
    EXPECT_DOUBLE_EQ(lut.Evaluate(0.5), 200);
    for (int k = 0; k < lut.GetKeyCount(); ++k) lut.SetKeyValue(k, lut.GetKeys()[k].value / 400);
    EXPECT_DOUBLE_EQ(lut.Evaluate(1.25), 1.25);  // slope extrapolation of the straight line

    CKvAnimCurve copy;
    copy.Assign(lut);
    lut.SetKeyCount(0);
    EXPECT_EQ(lut.GetKeyCount(), 0);
    EXPECT_EQ(copy.GetKeyCount(), 5);
    copy.RemoveKey(0);
    EXPECT_EQ(copy.GetKeyCount(), 4);

    // A corner key heads straight for its neighbours; a smooth one takes the neighbours' slope.
    CKvAnimCurve corner(EAnimInterpolation::CatmullRom);
    corner.SetKey(0, 0);
    corner.SetKey(1, 1, false);
    corner.SetKey(0, 2);
    EXPECT_DOUBLE_EQ(corner.Evaluate(0.5), 0.5);
    corner.SetKey(1, 1, true);
    EXPECT_DOUBLE_EQ(corner.Evaluate(0.5), 0.625);
}

TEST(AnimCurve, TextForm) {
    const struct {
        CKvAnimCurve curve;
        const char* text;
    } cases[] = {
        {Curve(EAnimInterpolation::CatmullRom, {{0, 0.5}}), "0.5"},
        {Curve(EAnimInterpolation::Linear, {{0, 1}}), "linear,value:1@0"},
        {Curve(EAnimInterpolation::CatmullRom, {{0, 0.5}}, 1), "catmull-rom,slope:0.5@0"},
        {Curve(EAnimInterpolation::Step, {{-2.5, 3}, {23.976, -0.125}}, 2),
         "step,repeat:3@-2.5;-0.125@23.975999999999999"},
        {Curve(EAnimInterpolation::NonOvershoot, {{1, 1}}, 3), "non-overshoot,mirror:1@1"},
        {Curve(EAnimInterpolation::Linear, {{0, 1}}, 4), "linear,4:1@0"},
    };
    for (const auto& [curve, text] : cases) {
        EXPECT_EQ(curve.ToText(), text);
        CKvAnimCurve back(EAnimInterpolation::CatmullRom);
        ASSERT_TRUE(back.Parse(CKvString(text))) << text;
        EXPECT_EQ(back.ToText(), text);
    }

    CKvAnimCurve hermite(EAnimInterpolation::Hermite);
    hermite.SetKey(1, 0);
    hermite.SetKey(2, 4, false);
    hermite.SetTangents(0, 0.5, -0.25);
    EXPECT_EQ(hermite.ToText(), "hermite,value:1/0.5|-0.25@0;2/0|0!@4");
    CKvAnimCurve back;
    ASSERT_TRUE(back.Parse(hermite.ToText()));
    double in = 0, out = 0;
    bool smooth = true;
    ASSERT_TRUE(back.GetKey(1, nullptr, nullptr, nullptr, nullptr, &smooth));
    EXPECT_FALSE(smooth);
    ASSERT_TRUE(back.GetKey(0, nullptr, nullptr, &in, &out));
    EXPECT_EQ(in, 0.5);
    EXPECT_EQ(out, -0.25);

    // Without the kinds the curve keeps its own; a text that does not read leaves it unchanged.
    CKvAnimCurve plain(EAnimInterpolation::Linear, 1);
    ASSERT_TRUE(plain.Parse(CKvString(" 0@0; 2@1 ")));
    EXPECT_EQ(plain.ToText(), "linear,slope:0@0;2@1");
    for (const char* bad : {"linear:1@0", "wobbly,value:1@0", "linear,value:x@0", "1@", "1;2", "hermite,value:1/2@0"})
        EXPECT_FALSE(plain.Parse(CKvString(bad))) << bad;
    EXPECT_EQ(plain.ToText(), "linear,slope:0@0;2@1");
}

TEST(AnimCurve, CurvesKeyedTogether) {
    CKvAnimCurve x, y;
    x.SetKey(120.5, 0);
    y.SetKey(33, 0);
    const CKvAnimCurve* pair[] = {&x, &y};
    EXPECT_EQ(CKvAnimCurve::CurvesToText(pair), "120.5,33");

    x.SetInterpolation(EAnimInterpolation::Linear);
    y.SetInterpolation(EAnimInterpolation::Linear);
    x.SetKey(121, 1.5, false);
    y.SetKey(34, 1.5, false);
    EXPECT_EQ(CKvAnimCurve::CurvesToText(pair), "linear,value:120.5,33@0;121,34!@1.5");

    CKvAnimCurve a, b;
    CKvAnimCurve* targets[] = {&a, &b};
    ASSERT_TRUE(CKvAnimCurve::ParseCurves(CKvAnimCurve::CurvesToText(pair), targets));
    EXPECT_EQ(a.GetInterpolation(), EAnimInterpolation::Linear);
    EXPECT_DOUBLE_EQ(b.Evaluate(0.75), 33.5);
    const CKvAnimCurve* parsed[] = {&a, &b};
    EXPECT_EQ(CKvAnimCurve::CurvesToText(parsed), "linear,value:120.5,33@0;121,34!@1.5");
    EXPECT_FALSE(CKvAnimCurve::ParseCurves(CKvString("linear,value:1@0"), targets));  // one value for two curves
}
