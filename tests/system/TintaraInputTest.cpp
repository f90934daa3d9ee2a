#include "TintaraFixture.h"

using namespace tintara_test;
using namespace std::chrono_literals;

// The real Tintara driven as a user drives it: real key presses and mouse clicks through the X server (xdotool),
// judged by the frame number that the screen shows.

namespace {

// The transport toolbar along the bottom of the 1920 x 1080 window: its controls are centred on row 1064.
constexpr int kToolbarY = 1064;
constexpr int kPlay = 1000, kPause = 960, kStepBack = 880, kStepForward = 1040, kGoToIn = 840, kGoToOut = 1080;
// The zoom list (1712 to 1792) opens upwards: its eight steps from 25% to 400%, 17 pixels each, the last one
// right above the list.
constexpr int kZoomListX = 1752;
constexpr int kZoomItemX = 1725, kZoom400Y = 1045, kZoomItemHeight = 17;

constexpr int kFirst = 1001, kLast = 1032;

struct TintaraInput : TintaraScreenFixture {
    TintaraInput() : TintaraScreenFixture({"ffmpeg -version"}) {}
    void SetUp() override {
        TintaraScreenFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string shots = folder.File("shots");
        sources = MakeSampleShots(shots, kLast - kFirst + 1);
        ASSERT_EQ(sources.size(), std::size_t(kLast - kFirst + 1));
        // At 2 frames per second a loop of 32 frames lasts 16 s: a screenshot, which takes from a good part of a
        // second to several on a busy machine, comes well within half a loop of the one before, so the frames it
        // sees go the way the play goes and cannot be read the other way round the loop.
        tintara = Start({"-f", "2", shots + "/sample.1001.dpx"});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        ASSERT_TRUE(WaitShown(kFirst)) << "the first frame is not shown";
    }
    /// The number of the frame on the screen at the scale given (0: fitted); 0 when none is read.
    int Shown(double fit = 0) { return ShownSample(Screen(), sources, true, fit); }
    bool WaitShown(int number, double fit = 0) {
        return WaitFor([&] { return Shown(fit) == number; }, Scaled(30s));
    }
    /// The frame that stays on the screen once playing has stopped; 0 when it keeps changing.
    int Settled() {
        int settled = 0;
        (void)WaitFor(
            [&] {
                const int first = Shown();
                // Longer than a frame lasts, as this build plays it: a sanitizer's falls behind the rate.
                std::this_thread::sleep_for(kSanitized ? 2000ms : 600ms);
                settled = first != 0 && Shown() == first ? first : 0;
                return settled != 0;
            },
            kWatchTime);
        return settled;
    }
    /// The distinct frames seen within the time, in the order they came.
    std::vector<int> Seen(std::chrono::seconds time) {
        std::vector<int> seen;
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end && seen.size() < 4) {
            const int number = Shown();
            if (number != 0 && (seen.empty() || seen.back() != number)) seen.push_back(number);
        }
        return seen;
    }
    std::vector<Picture> sources;
};

/// Whether each frame of `seen` comes after the one before in the direction given, allowing for a wrap at the end.
bool Runs(const std::vector<int>& seen, bool forward) {
    if (seen.size() < 3) return false;
    int steps = 0;
    for (std::size_t i = 1; i < seen.size(); ++i) steps += (seen[i] > seen[i - 1]) == forward ? 1 : 0;
    return steps >= int(seen.size()) - 2;  // one wrap at the end of the range may come
}

}  // namespace

TEST_F(TintaraInput, TheToolbarsTransportButtonsPlayStopStepAndGoToTheEnds) {
    Click(kPlay, kToolbarY);
    const std::vector<int> seen = Seen(kWatchTime);
    EXPECT_TRUE(Runs(seen, true)) << "Play showed " << testing::PrintToString(seen);
    Click(kPause, kToolbarY);
    const int stopped = Settled();
    ASSERT_NE(stopped, 0) << "Pause did not stop";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Shown(), stopped);

    const struct {
        int x;
        int shown;
    } clicks[] = {{kGoToOut, kLast},
                  {kGoToIn, kFirst},
                  {kStepForward, kFirst + 1},
                  {kStepForward, kFirst + 2},
                  {kStepBack, kFirst + 1}};
    for (const auto& [x, shown] : clicks) {
        Click(x, kToolbarY);
        EXPECT_TRUE(WaitShown(shown)) << "the button at " << x << " should show " << shown << ", not " << Shown();
    }
}

TEST_F(TintaraInput, ATappedArrowStepsAHeldOnePlaysUntilItComesUpAndTheWheelSteps) {
    Xdotool("key Right");
    EXPECT_TRUE(WaitShown(kFirst + 1));
    Xdotool("key Left");
    EXPECT_TRUE(WaitShown(kFirst));
    // Held: plays forward until the key comes up, then stays.
    Xdotool("keydown Right");
    std::this_thread::sleep_for(1500ms);
    Xdotool("keyup Right");
    const int stopped = Settled();
    EXPECT_NE(stopped, 0);
    EXPECT_NE(stopped, kFirst) << "holding the arrow did not play";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Shown(), stopped);
    // A wheel notch towards the user over the picture steps forward, away from the user back.
    Xdotool("key Home");  // the in point
    ASSERT_TRUE(WaitShown(kFirst));
    Xdotool("mousemove 960 500 click 5");
    EXPECT_TRUE(WaitShown(kFirst + 1));
    Xdotool("click 4");
    EXPECT_TRUE(WaitShown(kFirst));
}

TEST_F(TintaraInput, LPlaysKStopsAndJPlaysBackward) {
    Xdotool("key l");
    const std::vector<int> forward = Seen(kWatchTime);
    EXPECT_TRUE(Runs(forward, true)) << "L did not play forward: " << testing::PrintToString(forward);
    Xdotool("key k");
    const int stopped = Settled();
    ASSERT_NE(stopped, 0) << "K did not stop";
    Xdotool("key j");
    const std::vector<int> backward = Seen(kWatchTime);
    EXPECT_TRUE(Runs(backward, false)) << "J did not play backward: " << testing::PrintToString(backward);
    Xdotool("key k");
    EXPECT_NE(Settled(), 0);
}

TEST_F(TintaraInput, AStepChosenFromTheZoomListShowsThePictureAtThatScale) {
    Click(kZoomListX, kToolbarY);
    std::this_thread::sleep_for(500ms);
    Click(kZoomItemX, kZoom400Y - 6 * kZoomItemHeight);  // 50%
    EXPECT_TRUE(WaitShown(kFirst, 0.5)) << "the picture is not shown at half its size";
    Click(kZoomListX, kToolbarY);
    std::this_thread::sleep_for(500ms);
    Click(kZoomItemX, kZoom400Y - 5 * kZoomItemHeight);  // 75%
    EXPECT_TRUE(WaitShown(kFirst, 0.75)) << "the picture is not shown at three quarters of its size";
}
