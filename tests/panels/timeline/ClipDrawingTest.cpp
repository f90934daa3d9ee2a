#include <gtest/gtest.h>

#include "grading/KeyframedGrading.h"
#include "panels/timeline/EditorRig.h"
#include "raster/Font.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/GradingClip.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

// Colours are 0xAABBGGRR.
constexpr std::uint32_t kDarkLine = 0xff191919u;
constexpr std::uint32_t kOrangeEdge = 0xff1d98f8u;

// A timeline of the given tracks, added in an edit; the editor attached and every window painted.
CKvTimeline& Show(EditorRig& rig, std::vector<std::unique_ptr<CKvTrack>> tracks) {
    CKvTimeline* added = nullptr;
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        for (auto& track : tracks) timeline->AddTrack(std::move(track));
        added = timeline.get();
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    rig.Settle();
    return *added;
}

void SelectAndPaint(EditorRig& rig, CKvClipView& view) {
    rig.editor->SelectClip(nullptr, &view);
    rig.Settle();
}

std::unique_ptr<CKvTrack> ShotTrack(std::vector<std::pair<int, std::unique_ptr<CKvShotClip>>> shots) {
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    for (auto& [start, shot] : shots) track->InsertClip(start, std::move(shot));
    return track;
}

// Whether a rectangle of the view holds a pixel of red writing: red well above green and blue.
bool HasRedText(const CKvClipView& view, const CKvRect& rect) {
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const std::uint32_t pixel = PixelHost::PixelOf(view, x, y);
            const int red = int(pixel & 0xffu), green = int((pixel >> 8) & 0xffu), blue = int((pixel >> 16) & 0xffu);
            if (red > green + 0x40 && red > blue + 0x40) return true;
        }
    return false;
}

}  // namespace

TEST(ClipDrawing, AbuttingClipsShareOneDarkLineAndAGapShowsTwoOrangeEdges) {
    EditorRig rig;
    rig.AddTimeline({{0, 48}, {48, 96}, {120, 168}});
    rig.Attach();
    rig.Settle();
    const CKvClipView& second = rig.Clip(0, 0, 1);
    const CKvClipView& third = rig.Clip(0, 0, 2);
    const int y = second.Height() / 2;
    const struct {
        const CKvClipView* view;
        int x;
        std::uint32_t colour;
        const char* what;
    } cases[] = {
        {&second, 0, kDarkLine, "start edge against the clip before"},
        {&second, second.Width() - 1, kOrangeEdge, "end edge before a gap, outer line"},
        {&second, second.Width() - 2, kOrangeEdge, "end edge before a gap, inner line"},
        {&third, 0, kOrangeEdge, "start edge after a gap, outer line"},
        {&third, 1, kOrangeEdge, "start edge after a gap, inner line"},
    };
    for (const auto& c : cases) EXPECT_EQ(PixelHost::PixelOf(*c.view, c.x, y), c.colour) << c.what;
    // Only one column of the shared edge is a line: the next is the clip's own fill.
    EXPECT_NE(PixelHost::PixelOf(second, 1, y), kOrangeEdge);
}

TEST(ClipDrawing, AMissingReelSaysSoInItsOwnColours) {
    EditorRig rig;
    std::vector<std::pair<int, std::unique_ptr<CKvShotClip>>> shots;
    shots.emplace_back(0, TestShot(0, 200, "/media/take.mov"));
    auto missing = MakeRef<CKvAsset>(CKvString("/media/gone.mov"), EAssetKind::Placeholder);
    shots.emplace_back(200, std::make_unique<CKvShotClip>(
                                0, 24.0, MakeRef<CKvTimelineReel>(CKvString("/media/gone.mov"), missing), 0, 200, -1));
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    tracks.push_back(ShotTrack(std::move(shots)));
    Show(rig, std::move(tracks));
    CKvClipView& loaded = rig.Clip(0, 0, 0);
    CKvClipView& placeholder = rig.Clip(0, 0, 1);
    ASSERT_NEAR(loaded.Width(), placeholder.Width(), 1);
    // A path as long, and " - Reel not loaded" after it while there is room.
    EXPECT_GT(placeholder.GetNameZone().Width(), loaded.GetNameZone().Width() + 40);
    SelectAndPaint(rig, loaded);
    EXPECT_EQ(PixelHost::PixelOf(loaded, loaded.Width() / 2, 1), 0xffa08c82u);
    SelectAndPaint(rig, placeholder);
    EXPECT_EQ(PixelHost::PixelOf(placeholder, placeholder.Width() / 2, 1), 0xff6e7da0u);
}

TEST(ClipDrawing, ANegativeHeadRoomIsWrittenInRed) {
    EditorRig rig;
    std::vector<std::pair<int, std::unique_ptr<CKvShotClip>>> shots;
    shots.emplace_back(0, TestShot(-5, 195));  // starts five frames before the movie's first
    shots.emplace_back(300, TestShot(5, 205));
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    tracks.push_back(ShotTrack(std::move(shots)));
    Show(rig, std::move(tracks));
    for (const auto& [index, red] : {std::pair{0, true}, std::pair{1, false}}) {
        CKvClipView& view = rig.Clip(0, 0, std::size_t(index));
        SelectAndPaint(rig, view);
        const CKvRect text = view.GetHandleInText();
        ASSERT_GT(text.Width(), 0) << index;
        EXPECT_EQ(HasRedText(view, text), red) << index;
    }
}

TEST(ClipDrawing, AGradingClipIsGreyWhileTheTimelineGradesNothing) {
    EditorRig rig;
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    tracks.push_back(TestTrack(EKvClipKind::Shot, {{0, 200}}));
    auto gradings = std::make_unique<CKvTrack>(EKvClipKind::Grading);
    gradings->InsertClip(0, std::make_unique<CKvGradingClip>(0, 200, MakeRef<CKvKeyframedGrading>(), nullptr));
    tracks.push_back(std::move(gradings));
    CKvTimeline& timeline = Show(rig, std::move(tracks));
    CKvClipView& grading = rig.Clip(0, 1, 0);
    SelectAndPaint(rig, grading);
    EXPECT_EQ(PixelHost::PixelOf(grading, grading.Width() / 2, 1), 0xff8c82a0u);
    // (77 × 0xa0 + 150 × 0x82 + 29 × 0x8c) / 256 = 0x8c.
    timeline.SetGradingEnabled(false);
    grading.Invalidate();
    rig.Render();
    EXPECT_EQ(PixelHost::PixelOf(grading, grading.Width() / 2, 1), 0xff8c8c8cu);
}

TEST(ClipDrawing, ALongPathInANarrowClipShowsTheFilesNameWithTheNumberClearOfTheSlideZone) {
    const char* const bars = "/home/colourist/Desktop/footage/bars.#.dpx";
    const char* const street = "/home/colourist/Desktop/footage/street.#.dpx";
    const auto measure = [](const char* text) { return WidgetText::Font().MeasureText(text, WidgetText::kSize).width; };
    const struct {
        double span;  // seconds in view from the start
        std::size_t clip;
        const char* shown;
        const char* what;
    } cases[] = {
        {280 / 24.0, 0, "bars.#.dpx", "the whole clip in view"},
        {170 / 24.0, 1, "street.#.dpx", "the clip running past the view's end"},
    };
    for (const auto& c : cases) {
        EditorRig rig(700);
        std::vector<std::pair<int, std::unique_ptr<CKvShotClip>>> shots;
        shots.emplace_back(0, TestShot(0, 100, bars));
        shots.emplace_back(100, TestShot(0, 100, street));
        std::vector<std::unique_ptr<CKvTrack>> tracks;
        tracks.push_back(ShotTrack(std::move(shots)));
        Show(rig, std::move(tracks));
        rig.editor->SetVisibleRange(0, c.span);
        CKvClipView& view = rig.Clip(0, 0, c.clip);
        SelectAndPaint(rig, view);
        const CKvRect name = view.GetNameZone();
        ASSERT_LT(name.Width(), measure(bars)) << c.what << ": the path does not fit";
        // The file's own name, 4 pixels before the number box, and nothing cut at the view's end.
        EXPECT_EQ(name.Width(), measure(c.shown) + 4) << c.what;
        EXPECT_LE(view.GetRect().left + name.right, rig.Track().Width()) << c.what << ": cut at the view's end";
        // The number's box stands after the name with a gap before the slide zone's line and picture.
        const std::int32_t boxRight = name.right + 3 + measure(c.clip == 0 ? "1" : "2") + 8;
        if (c.clip == 0) {
            EXPECT_LE(boxRight + 3, view.GetScrollZone().left) << c.what;
        }
    }
}

TEST(ClipDrawing, ANameTooLongForANarrowClipKeepsItsStartInsideTheClip) {
    const auto measure = [](const char* text) { return WidgetText::Font().MeasureText(text, WidgetText::kSize).width; };
    const std::int32_t whole = measure("shot_9.#.dpx");
    EditorRig rig(700);
    std::vector<std::pair<int, std::unique_ptr<CKvShotClip>>> shots;
    for (int i = 0; i < 12; ++i) shots.emplace_back(24 * i, TestShot(0, 24, "/media/shot_9.#.dpx"));
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    tracks.push_back(ShotTrack(std::move(shots)));
    Show(rig, std::move(tracks));
    // Names are drawn 16 pixels in from a clip's edges: each clip leaves a little less than the file's name, as
    // a day's short shots do on a small screen.
    constexpr std::int32_t kEdge = 16;
    rig.editor->SetVisibleRange(0, rig.Track().Width() / double(whole + 2 * kEdge));
    rig.Settle();
    CKvClipView& view = rig.Clip(0, 0, 1);
    ASSERT_LT(view.Width() - 2 * kEdge, whole);
    ASSERT_GT(view.Width() - 2 * kEdge, 44);
    // Shortened at its end, it lies inside that room: a name cut on both sides lost its first letters.
    const CKvRect name = view.GetNameZone();
    EXPECT_GE(name.left, kEdge) << view.Width();
    EXPECT_LE(name.right, view.Width() - kEdge) << view.Width();
}

// The mask badge says the clip has a mask: one keyed empty at the frame the mask editor shows still has its shape
// at other frames, and widens the name zone by the badge as a plain mask does.
TEST(ClipDrawing, AMaskEmptyOnlyWhereItIsShownKeepsItsBadge) {
    EditorRig rig;
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    auto shots = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    shots->InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, TestMovie("/media/a.mov", 400), 0, 200, -1,
                                                       MakeRef<CKvKeyframedGrading>(), MakeRef<CKvMask>()));
    shots->InsertClip(200,
                      std::make_unique<CKvShotClip>(200, 24.0, TestMovie("/media/a.mov", 400), 0, 200, -1,
                                                    MakeRef<CKvKeyframedGrading>(), TriangleKeyedEmptyFromFrame10()));
    tracks.push_back(std::move(shots));
    auto gradings = std::make_unique<CKvTrack>(EKvClipKind::Grading);
    gradings->InsertClip(0, std::make_unique<CKvGradingClip>(0, 200, MakeRef<CKvKeyframedGrading>(), nullptr));
    gradings->InsertClip(200, std::make_unique<CKvGradingClip>(200, 200, MakeRef<CKvKeyframedGrading>(),
                                                               TriangleKeyedEmptyFromFrame10()));
    tracks.push_back(std::move(gradings));
    Show(rig, std::move(tracks));
    const std::int32_t badge = static_cast<std::int32_t>(WidgetImage("MaskIcon")->GetWidth());
    for (std::size_t track = 0; track < 2; ++track) {
        CKvClipView& plain = rig.Clip(0, track, 0);
        CKvClipView& keyed = rig.Clip(0, track, 1);
        SelectAndPaint(rig, plain);
        SelectAndPaint(rig, keyed);
        EXPECT_GE(keyed.GetNameZone().Width(), plain.GetNameZone().Width() + badge) << "track " << track;
    }
}
