#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/widgets/JogGesture.h"

TEST(JogGesture, AQuarterTurnAboutTheCentreAddsNinetyDegrees) {
    CKvJogGesture jog(1, 1);
    jog.Track({250, 200});
    jog.Track({200, 250});
    EXPECT_FALSE(jog.HasCentre());
    EXPECT_EQ(jog.GetAccumulated(), 0.0);
    jog.Track({150, 200});  // the third point: the circle of radius 50 about (200, 200)
    ASSERT_TRUE(jog.HasCentre());
    EXPECT_NEAR(jog.GetCentreX(), 200, 1e-9);
    EXPECT_NEAR(jog.GetCentreY(), 200, 1e-9);
    EXPECT_NEAR(jog.GetAccumulated(), 90, 1e-9);
    EXPECT_TRUE(jog.IsClockwise());
    jog.Track({200, 150});
    EXPECT_NEAR(jog.GetTotal(), 180, 1e-9);
    jog.Track({200, 150});  // the same position again: nothing
    EXPECT_NEAR(jog.GetTotal(), 180, 1e-9);
    // Small moves turn the wheel too, once the centre is known: 3 pixels along the circle at the top.
    jog.Track({203, 150});
    EXPECT_NEAR(jog.GetTotal(), 180 + std::atan2(-50.0, 3.0) * 180 / std::numbers::pi + 90, 1e-9);
    EXPECT_EQ(jog.TakeSteps(), 183);
    // Turning back counts down.
    jog.Track({250, 200});
    jog.Track({200, 150});
    EXPECT_FALSE(jog.IsClockwise());
}

TEST(JogGesture, CirclesOutsideTenToAHundredPixelsAndLinesGiveNoCentre) {
    const struct {
        double radius;
        bool centre;
    } cases[] = {{5, false}, {12, true}, {99, true}, {150, false}};
    for (const auto& [radius, centre] : cases) {
        CKvJogGesture jog(1, 1);
        for (int i = 0; i < 12; ++i) {
            const double angle = i * std::numbers::pi / 3;
            jog.Track({static_cast<int>(std::lround(500 + radius * std::cos(angle))),
                       static_cast<int>(std::lround(500 + radius * std::sin(angle)))});
        }
        EXPECT_EQ(jog.HasCentre(), centre) << radius;
    }
    CKvJogGesture line(1, 1);
    for (int x = 0; x < 100; x += 20) line.Track({x, 2 * x});
    EXPECT_FALSE(line.HasCentre());
    EXPECT_EQ(line.GetTotal(), 0.0);
}

TEST(JogGesture, StepsAreTruncatedTowardsZeroAndTheRestStays) {
    const struct {
        double turn;  // degrees swept
        int steps;
        double rest;
    } cases[] = {{90, 90, 0}, {-90, -90, 0}};
    for (const auto& [turn, steps, rest] : cases) {
        CKvJogGesture jog(1, 1);
        jog.Track({250, 200});
        jog.Track({200, turn > 0 ? 250 : 150});
        jog.Track({150, 200});
        EXPECT_EQ(jog.TakeSteps(), steps);
        EXPECT_NEAR(jog.GetAccumulated(), rest, 1e-9);
    }
    // 2.7 steps of 1 (a turn of 2.7 degrees with steps of a third of that).
    CKvJogGesture third(90.0 / 2.7, 1);
    third.Track({250, 200});
    third.Track({200, 250});
    third.Track({150, 200});
    EXPECT_EQ(third.TakeSteps(), 2);
    EXPECT_NEAR(third.GetAccumulated(), 90 - 2 * 90.0 / 2.7, 1e-9);
    EXPECT_NEAR(third.TakeAngle(), 90 - 2 * 90.0 / 2.7, 1e-9);
    EXPECT_EQ(third.GetAccumulated(), 0.0);
    CKvJogGesture back(90.0 / 2.7, 1);  // -2.7 steps: -2, and the rest keeps its sign
    back.Track({250, 200});
    back.Track({200, 150});
    back.Track({150, 200});
    EXPECT_EQ(back.TakeSteps(), -2);
    EXPECT_NEAR(back.GetAccumulated(), -(90 - 2 * 90.0 / 2.7), 1e-9);
}
