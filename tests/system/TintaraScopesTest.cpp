// The scopes of the real Tintara: H, V and W each dock their scope beside the picture, which moves over to keep
// clear of it, and the same key again takes it away, as detaching does; the histogram of a picture made elsewhere draws
// its bars on the rows of its codes and nothing else.

#include "system/TintaraFixture.h"

using namespace tintara_test;

namespace {

constexpr unsigned char kTitleStrip = 0x20;  // the scope's title strip, (32, 32, 32)

struct TintaraScopes : TintaraScreenFixture {
    /// The picture's left edge on the screen, and whether a docked scope's title strip runs along the right edge.
    struct Shown {
        int pictureLeft = 0;
        bool scopeOnTheRight = false;
    };
    [[nodiscard]] Shown Look() const {
        const Picture screen = Screen();
        if (screen.Empty()) return {};
        const unsigned char* strip = screen.At(screen.width - 175, 30);
        return {PictureLeft(screen, PictureTop(screen), Fit(screen)),
                strip[0] == kTitleStrip && strip[1] == kTitleStrip && strip[2] == kTitleStrip};
    }
    int Key(const std::string& key) const { return Xdo("mousemove 700 300 key " + key); }
    /// Starts on two shots and waits for the first frame to settle with no scope shown: fitted to the height of
    /// its room and centred across the whole width. False when it does not.
    [[nodiscard]] bool StartWithoutScopes(Shown& before) {
        tintara = Start({MakeShots(2)});
        if (!WaitUntilRunning(*tintara)) return false;
        return WaitFor([&] {
            const Shown previous = before;
            before = Look();
            return before.pictureLeft > 0 && before.pictureLeft == previous.pictureLeft && !before.scopeOnTheRight;
        });
    }
};

}  // namespace

TEST_F(TintaraScopes, HVAndWEachDockTheirScopeBesideThePictureThatMovesClearOfItAndTakeItAwayAgain) {
    Shown before, shown;
    ASSERT_TRUE(StartWithoutScopes(before)) << Output() << Log();
    // Docked at the right, 180 pixels and its 10-pixel divider: the picture keeps its height and is centred in the
    // 190 pixels narrower room, 95 further left.
    for (const char* key : {"h", "v", "w"}) {
        ASSERT_EQ(Key(key), 0);
        EXPECT_TRUE(WaitFor([&] {
            shown = Look();
            return shown.scopeOnTheRight && std::abs(before.pictureLeft - 95 - shown.pictureLeft) <= 1;
        })) << key
            << ": picture at " << shown.pictureLeft << ", first at " << before.pictureLeft;
        ASSERT_EQ(Key(key), 0);
        EXPECT_TRUE(WaitFor([&] {
            shown = Look();
            return !shown.scopeOnTheRight && shown.pictureLeft == before.pictureLeft;
        })) << key
            << ": picture at " << shown.pictureLeft << ", first at " << before.pictureLeft;
    }
}

// The toolbar's three scope toggles, right of the grading panel's, centred on row 1064 of the 1920 x 1080 window.
TEST_F(TintaraScopes, TheToolbarsScopeTogglesDockTheirScopeAndTakeItAwayAgain) {
    Shown before, shown;
    ASSERT_TRUE(StartWithoutScopes(before)) << Output() << Log();
    for (const int x : {449, 470, 491}) {
        ASSERT_EQ(Xdo("mousemove " + std::to_string(x) + " 1064 click 1"), 0);
        EXPECT_TRUE(WaitFor([&] { return (shown = Look()).scopeOnTheRight; })) << "the toggle at " << x;
        ASSERT_EQ(Xdo("click 1"), 0);
        EXPECT_TRUE(WaitFor([&] {
            shown = Look();
            return !shown.scopeOnTheRight && shown.pictureLeft == before.pictureLeft;
        })) << "the toggle at "
            << x << ": picture at " << shown.pictureLeft << ", first at " << before.pictureLeft;
    }
}

TEST_F(TintaraScopes, ADetachedScopeGivesItsRoomBackToThePictureAndTakesItAgainWhenAttached) {
    Shown before, shown;
    ASSERT_TRUE(StartWithoutScopes(before)) << Output() << Log();
    ASSERT_EQ(Key("v"), 0);
    ASSERT_TRUE(WaitFor([&] { return (shown = Look()).scopeOnTheRight; }));
    const int docked = shown.pictureLeft;
    ASSERT_LT(docked, before.pictureLeft);
    // The padlock, second from the right in the title strip, floats the scope at its default place (500, 20, 740,
    // 260): the picture takes the whole width again.
    const int width = Screen().width;
    ASSERT_EQ(Xdo("mousemove " + std::to_string(width - 26) + " 30 click 1"), 0);
    EXPECT_TRUE(WaitFor([&] {
        shown = Look();
        return !shown.scopeOnTheRight && shown.pictureLeft == before.pictureLeft;
    })) << "picture at "
        << shown.pictureLeft << ", without a scope at " << before.pictureLeft;
    // Its padlock, now at the floating scope's top right, docks it again.
    ASSERT_EQ(Xdo("mousemove 714 30 click 1"), 0);
    EXPECT_TRUE(WaitFor([&] {
        shown = Look();
        return shown.scopeOnTheRight && shown.pictureLeft == docked;
    })) << "picture at "
        << shown.pictureLeft << ", docked at " << docked;
}

TEST_F(TintaraScopes, TheHistogramOfTwoGreysDrawsTwoBarsOnTheirMarkersAndNothingElse) {
    // Two flat greys made and measured by ImageMagick; the user markers are put on their codes.
    const std::string shots = folder.File("shots"), file = shots + "/halves.dpx";
    std::filesystem::create_directories(shots);
    ASSERT_EQ(std::system(("convert -size 480x540 'xc:gray(9.29%)' -size 480x540 'xc:gray(66.96%)' +append "
                           "-type TrueColor -depth 10 '" +
                           file + "'")
                              .c_str()),
              0);
    int low = 0, high = 0;
    {
        FILE* pipe = ::popen(
            ("identify -format '%[fx:round(minima*1023)] %[fx:round(maxima*1023)]' '" + file + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(std::fscanf(pipe, "%d %d", &low, &high), 2);
        ::pclose(pipe);
    }
    ASSERT_TRUE(low > 60 && low < 130 && high > 650 && high < 720) << low << " " << high;
    WriteSettings("  <Histogram>\n    <UserMin>\"" + std::to_string(low) + "\"</UserMin>\n    <UserMax>\"" +
                  std::to_string(high) + "\"</UserMax>\n  </Histogram>\n");
    tintara = Start({file});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    ASSERT_TRUE(WaitFor([&] { return Look().pictureLeft > 0; }));
    ASSERT_EQ(Key("h"), 0);

    // The docked histogram: the 180 pixels at the right. The bars of a grey are grey; the rows of the plot lie
    // inside its inner box, whose left side is the longest upright line of the frame colour there.
    const auto same = [](const unsigned char* p, unsigned r, unsigned g, unsigned b) {
        return p[0] == r && p[1] == g && p[2] == b;
    };
    const auto isBar = [&](const unsigned char* p) {
        return same(p, 170, 170, 170) || same(p, 220, 50, 50) || same(p, 70, 190, 70) || same(p, 70, 110, 210) ||
               same(p, 30, 210, 210) || same(p, 240, 30, 200) || same(p, 220, 200, 50);
    };
    std::string why = "no screen";
    const auto drawnAsMeasured = [&] {
        const Picture screen = Screen();
        if (screen.Empty()) return false;
        const int left = screen.width - 178;
        int boxLeft = -1, boxTop = 0, boxBottom = 0;
        for (int x = left; x < screen.width && boxLeft < 0; ++x)
            for (int y = 0, run = 0; y < screen.height; ++y) {
                run = same(screen.At(x, y), 70, 70, 70) ? run + 1 : 0;
                if (run > screen.height / 2 && run > boxBottom - boxTop) {
                    boxLeft = x;
                    boxTop = y - run + 1;
                    boxBottom = y;
                }
            }
        if (boxLeft < 0) return (why = "no histogram shown"), false;
        std::vector<int> barRows;  // rows holding grey bar pixels
        int end = 0;               // the column after the bars' right ends
        for (int y = boxTop + 1; y < boxBottom; ++y)
            for (int x = left; x < screen.width; ++x)
                if (same(screen.At(x, y), 170, 170, 170)) {
                    if (barRows.empty() || barRows.back() != y) barRows.push_back(y);
                    end = std::max(end, x + 1);
                }
        if (barRows.size() != 2) return (why = std::to_string(barRows.size()) + " rows of bars"), false;
        for (int y = boxTop + 1; y < boxBottom; ++y) {
            const bool onBar = y == barRows[0] || y == barRows[1];
            const bool nearBar = std::abs(y - barRows[0]) <= 5 || std::abs(y - barRows[1]) <= 5;
            for (int x = left; x < screen.width; ++x) {
                // Right of the bars only the channels' brackets, hooked five rows up or down from their rows.
                if (isBar(screen.At(x, y)) && !(onBar || (x >= end && nearBar)))
                    return (why = "drawn at " + std::to_string(x) + "," + std::to_string(y)), false;
            }
        }
        // Each bar lies on a marker line, which shows left of it.
        for (const int y : barRows) {
            int x = end - 1;
            while (x > left && same(screen.At(x, y), 170, 170, 170)) --x;
            if (!same(screen.At(x, y), 70, 70, 70)) return (why = "no marker at row " + std::to_string(y)), false;
        }
        return true;
    };
    EXPECT_TRUE(WaitFor(drawnAsMeasured, 30s)) << why;
}
