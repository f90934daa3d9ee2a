#include <gtest/gtest.h>

#include "core/Rect.h"

namespace {

std::string Text(const CKvRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace

TEST(Rect, AspectRatioTextReducesSmallTermsAndOtherwiseGivesARatioToOne) {
    const struct {
        std::int32_t w, h;
        const char* text;
    } cases[] = {{1920, 1080, "16:9"}, {720, 576, "5:4"},      {1080, 1920, "9:16"},   {1024, 1024, "1:1"},
                 {2000, 1000, "2:1"},  {1998, 1080, "1.85:1"}, {2048, 858, "2.39:1"},  {3, 400, "1:133.33"},
                 {0, 50, "0:1"},       {640, 0, "1:0"},        {4096, 1716, "2.39:1"}, {1280, 720, "16:9"}};
    for (const auto& [w, h, text] : cases) {
        EXPECT_EQ(CKvRect({10, 20, 10 + w, 20 + h}).AspectRatioText(), text) << w << "x" << h;
        // The edges may come in any order: the extents are magnitudes.
        EXPECT_EQ(CKvRect({10 + w, 20 + h, 10, 20}).AspectRatioText(), text) << w << "x" << h;
    }
}

TEST(Rect, GreatestCommonDivisorByEuclid) {
    EXPECT_EQ(GreatestCommonDivisor(1080, 840), 120u);
    EXPECT_EQ(GreatestCommonDivisor(17, 5), 1u);
    EXPECT_EQ(GreatestCommonDivisor(0, 7), 7u);
    EXPECT_EQ(GreatestCommonDivisor(12, 18), 6u);
}

TEST(Rect, IntersectUniteAndIncludePoint) {
    CKvRect a{0, 0, 10, 10};
    EXPECT_FALSE(a.Intersect({10, 0, 20, 10}));  // touching edges share no pixel
    a = {0, 0, 10, 10};
    EXPECT_TRUE(a.Intersect({5, -5, 20, 7}));
    EXPECT_EQ(Text(a), "5,0,10,7");

    CKvRect p = CKvRect::Empty();
    p.IncludePoint(5, 7);
    EXPECT_EQ(Text(p), "5,7,6,8");
    p.IncludePoint(2, 9);
    EXPECT_EQ(Text(p), "2,7,6,10");

    CKvRect u = CKvRect::Empty();
    u.Unite({1, 2, 3, 4});
    EXPECT_EQ(Text(u), "1,2,3,4");
    u.Unite(CKvRect::Empty());  // the empty rectangle is neutral
    EXPECT_EQ(Text(u), "1,2,3,4");
    u.Unite({-1, 3, 2, 9});
    EXPECT_EQ(Text(u), "-1,2,3,9");
    CKvRect e{5, 5, 5, 9};  // empty: takes the other whatever it is
    e.Unite({0, 0, 0, 0});
    EXPECT_EQ(Text(e), "0,0,0,0");
}

TEST(Rect, ClampIntoMovesWithoutResizing) {
    const CKvRect screen{0, 0, 1920, 1080};
    const struct {
        CKvRect rect;
        const char* moved;
    } cases[] = {
        {{-10, 0, 90, 50}, "0,0,100,50"},
        {{1900, 0, 2000, 50}, "1820,0,1920,50"},
        {{100, 1050, 200, 1100}, "100,1030,200,1080"},
        {{100, -30, 200, 1200}, "100,0,200,1230"},  // taller than the bounds: only moved down
        {{100, 10, 200, 1200}, "100,10,200,1200"},  // taller, not above the top: never moved up
        {{-50, -50, 2000, 20}, "0,0,2050,70"},      // wider: only moved right
        {{320, 0, 2240, 50}, "0,0,1920,50"},        // as wide as the bounds: fits them exactly
        {{10, 10, 20, 20}, "10,10,20,20"},
    };
    for (const auto& [rect, moved] : cases) {
        CKvRect r = rect;
        r.ClampInto(screen);
        EXPECT_EQ(Text(r), moved) << Text(rect);
    }
}

TEST(Rect, ScaleAlignAndFit) {
    CKvRect r{3, 3, 7, 7};
    r.Scale(0.5);
    EXPECT_EQ(Text(r), "1,1,3,3");
    r = {-3, -3, 7, 7};
    r.Scale(0.5);  // towards zero, not down
    EXPECT_EQ(Text(r), "-1,-1,3,3");

    const struct {
        int h, v;
        const char* aligned;
    } modes[] = {{0, 0, "100,50,111,56"},
                 {1, 3, "89,50,100,56"},
                 {2, 2, "95,47,106,53"},
                 {5, 4, "0,44,11,50"},
                 {7, 5, "100,0,111,6"}};
    for (const auto& [h, v, aligned] : modes) {
        CKvRect a{0, 0, 11, 6};
        a.Align(100, 50, h, v);
        EXPECT_EQ(Text(a), aligned) << h << "," << v;
    }

    CKvRect picture{0, 0, 2048, 858};
    FitRectInto(picture, {0, 0, 1920, 1080});
    // s = min(1080 / 858, 1920 / 2048) = 0.9375: 1920 x 804, centred on (960, 540).
    EXPECT_EQ(Text(picture), "0,138,1920,942");
    CKvRect none{0, 0, 0, 0};
    FitRectInto(none, {0, 0, 101, 51});
    EXPECT_EQ(Text(none), "50,25,50,25");
}
