#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "composition/Composition.h"
#include "formats/DpxFormat.h"
#include "formats/ImageFileIO.h"
#include "media/assets/ReelTable.h"
#include "media/thumbnails/Thumbnail.h"
#include "panels/browsers/BrowserHost.h"
#include "panels/browsers/desktop/MediaDragPayload.h"
#include "panels/browsers/reels/ReelBrowser.h"
#include "panels/browsers/reels/ReelMatch.h"
#include "panels/browsers/scenes/SceneChangeWindow.h"
#include "playback/PlaybackFixtures.h"
#include "raster/Font.h"
#include "support/Shell.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "timeline/commandline/CommandLineComposition.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/ScrollBar.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

void WriteFrames(const TempFolder& temp, const std::string& folder, int first, int count) {
    std::filesystem::create_directories(temp.File(folder));
    for (int frame = first; frame < first + count; ++frame) {
        CKvStillImage image;
        ASSERT_TRUE(image.Allocate(4, 2, 3, 10));
        char name[64];
        std::snprintf(name, sizeof name, "/f.%04d.dpx", frame);
        CKvString error;
        ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString((temp.File(folder) + name).c_str()), image, nullptr, error));
    }
}

// A player whose timeline shows two reels one after the other: a (frames 101 to 104) and b (201 to 203).
struct SBrowserRig {
    TempFolder temp;
    PixelHost host;
    std::vector<CKvError> reports;  // what the player's error display was asked to show
    PlaybackRig player{CKvString(), 4096, std::make_unique<CKvPlaceholderFrameCache>(),
                       [this](SKvPlaybackServices& services) {
                           services.showReport = [this](const CKvError& report) { reports.push_back(report); };
                       }};
    CKvReelBrowser* browser = nullptr;

    SBrowserRig() {
        WriteFrames(temp, "a", 101, 4);
        WriteFrames(temp, "b", 201, 3);
        std::vector<CKvString> arguments{CKvString("Tintara")};
        for (const char* file : {"a/f.0101.dpx", "b/f.0201.dpx"}) {
            arguments.emplace_back("Q[");
            arguments.emplace_back(temp.File(file).c_str());
            arguments.emplace_back("]Q");
        }
        CKvCommandLineComposition builder;
        CKvString text;
        std::unique_ptr<CKvError> report;
        EXPECT_TRUE(builder.BuildComposition(arguments, text, report, false));
        {
            CKvPlaybackEditLock edit(*player.engine);
            EXPECT_TRUE(player.engine->GetComposition()->Load(text, true, report));
        }
        browser = new CKvReelBrowser(host.root.get(), {0, 0, 600, 400}, player.engine.get());
        browser->Follow();
    }
    // The browser's thumbnail worker asks the player's frame cache: the browser goes first.
    ~SBrowserRig() { delete browser; }
    [[nodiscard]] const CKvReelTable::SEntry& Entry(std::size_t index) const {
        return *browser->GetReelTable()->GetEntry(index);
    }
};

}  // namespace

TEST(ReelBrowser, ShowsTheCurrentTimelinesReelsAndMarksTheOneUnderThePlayhead) {
    SBrowserRig rig;
    ASSERT_NE(rig.browser->GetReelTable(), nullptr);
    ASSERT_EQ(rig.browser->GetReelTable()->GetCount(), 2u);
    EXPECT_EQ(rig.Entry(0).currentUses, 1u);
    EXPECT_EQ(rig.Entry(1).currentUses, 0u);
    // The second clip starts after the first one's four frames.
    rig.player.engine->Seek(5);
    rig.browser->Follow();
    EXPECT_EQ(rig.Entry(0).currentUses, 0u);
    EXPECT_EQ(rig.Entry(1).currentUses, 1u);
    EXPECT_TRUE(rig.Entry(1).uses.front().current);

    // Columns are 250 pixels wide below the header; past the last reel there is none. At 600 the header's
    // buttons leave no room for the time bases beside them: they take a second row, 25 high.
    const struct {
        CKvPoint point;
        std::int32_t column;
    } cases[] = {{{10, 55}, 0}, {{260, 200}, 1}, {{510, 200}, -1}, {{10, 45}, -1}, {{10, 390}, -1}};
    for (const auto& c : cases) EXPECT_EQ(rig.browser->ColumnAt(c.point), c.column) << c.point.x << "," << c.point.y;
}

TEST(ReelBrowser, AHeaderNarrowerThanItsControlsPutsTheTimeBasesOnASecondRowAboveTheColumns) {
    SBrowserRig rig;
    rig.browser->SetDesktopItems([] { return std::vector<CKvString>{}; });
    CKvFont& font = WidgetText::Font();
    // 1600: one row as always; 900: the Reels page beside two docked scopes at 1280 x 720.
    for (const std::int32_t width : {1600, 900}) {
        rig.browser->SetGeometry({0, 0, width, 400}, true);
        const CKvRect base = rig.browser->GetDefaultTimeBase().GetRect();
        const std::int32_t labelWidth = font.MeasureText(CKvReelBrowser::DefaultLabel().GetText(), 10).width;
        const CKvRect label{base.left - 8 - labelWidth, base.top, base.left - 8, base.bottom};
        EXPECT_EQ(base.top, width == 1600 ? 12 : 37) << width;
        EXPECT_GE(label.left, 0) << width;
        EXPECT_LE(base.right, width) << width;
        const std::vector<CKvWindow*>& controls = rig.browser->GetChildren().GetChildren();
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (!controls[i]->IsVisible()) continue;
            CKvRect overLabel = controls[i]->GetRect();
            EXPECT_FALSE(overLabel.Intersect(label)) << width << ": " << controls[i]->GetName().GetText();
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                CKvRect overlap = controls[i]->GetRect();
                EXPECT_FALSE(controls[j]->IsVisible() && overlap.Intersect(controls[j]->GetRect()))
                    << width << ": " << controls[i]->GetName().GetText() << " over "
                    << controls[j]->GetName().GetText();
            }
        }
        // The columns start under the second row when there is one.
        EXPECT_EQ(rig.browser->ColumnAt({10, 40}), width == 1600 ? 0 : -1) << width;
        EXPECT_EQ(rig.browser->ColumnAt({10, 60}), 0) << width;
    }
}

// Whether any pixel of a band of the browser's surface is white text.
bool HasWhiteText(const CKvReelBrowser& browser, const CKvRect& band) {
    for (std::int32_t y = band.top; y < band.bottom; ++y) {
        for (std::int32_t x = band.left; x < band.right; ++x) {
            const std::uint32_t c = PixelHost::PixelOf(browser, x, y);
            if ((c & 0xff) > 0xe0 && ((c >> 8) & 0xff) > 0xe0 && ((c >> 16) & 0xff) > 0xe0) return true;
        }
    }
    return false;
}

TEST(ReelBrowser, ARangeRowShowsOnTheGrownPageAndALowerPageScrollsItsColumnsUpUnderTheHeader) {
    SBrowserRig rig;
    rig.browser->SetDesktopItems([] { return std::vector<CKvString>{}; });
    // 1600 x 320: the page as the Reels page grows it at 1920 x 1080. The column's one range, "101 - 104", sits
    // above the scroll bar and no second bar shows.
    rig.browser->SetGeometry({0, 0, 1600, 320}, true);
    rig.host.root->RenderChildren(true);
    EXPECT_FALSE(rig.browser->GetColumnsScrollBar().IsVisible());
    std::int32_t b = rig.browser->ThumbnailRect(0).bottom;
    EXPECT_TRUE(HasWhiteText(*rig.browser, {4, b + 56, 246, b + 70}));  // "Ranges used:"
    EXPECT_TRUE(HasWhiteText(*rig.browser, {4, b + 76, 246, b + 92}));  // its range

    // 900 x 250: beside two docked scopes at 1280 x 720, the time bases on a second row. The columns end 94
    // pixels below the scroll bar's top; their bar takes them up that far, and the header stays.
    rig.browser->SetGeometry({0, 0, 900, 250}, true);
    CKvScrollBar& bar = rig.browser->GetColumnsScrollBar();
    ASSERT_TRUE(bar.IsVisible());
    EXPECT_EQ(bar.GetRect(), (CKvRect{885, 70, 900, 235}));
    EXPECT_EQ(bar.GetTotal() - bar.GetPage(), 45u + 25 + 236 + 16 - 235);
    bar.SetPosition(bar.GetTotal() - bar.GetPage(), true);
    EXPECT_EQ(rig.browser->GetColumnsLift(), 87);
    // The pointer over the first column brings its row controls: none of them over the header or the bar.
    rig.host.Mouse(EMouseKind::Move, 100, 120, rig.browser);
    rig.host.Dispatch();
    rig.host.root->RenderChildren(true);
    b = rig.browser->ThumbnailRect(0).bottom;
    EXPECT_TRUE(HasWhiteText(*rig.browser, {4, b + 56, 246, b + 70}));
    EXPECT_TRUE(HasWhiteText(*rig.browser, {4, b + 76, 246, b + 92}));
    EXPECT_LE(b + 92, 235);
    EXPECT_TRUE(rig.browser->GetRowTimeBase().IsVisible());
    for (CKvWindow* control : rig.browser->GetChildren().GetChildren()) {
        if (!control->IsVisible() || control == &bar) continue;
        const CKvRect rect = control->GetRect();
        const bool headerOrScrollBar = rect.bottom <= 70 || rect.top >= 235;
        EXPECT_TRUE(headerOrScrollBar || (rect.top >= 70 && rect.bottom <= 235))
            << control->GetName().GetText() << " " << rect.top << "-" << rect.bottom;
    }
    // The current column's shade, scrolled up, stops at the header's edge.
    EXPECT_EQ(PixelHost::PixelOf(*rig.browser, 2, 65), 0xff2a2a2au);
    EXPECT_EQ(PixelHost::PixelOf(*rig.browser, 2, 75), 0xff404040u);
    // Back down, as laid out: "Ranges used:" lies under the scroll bar again.
    bar.SetPosition(0, true);
    EXPECT_EQ(rig.browser->GetColumnsLift(), 0);
    EXPECT_GT(rig.browser->ThumbnailRect(0).bottom + 56, 235);
}

TEST(ReelBrowser, TextsOfOffsetsAndRanges) {
    const struct {
        std::int32_t offset;
        const char* text;
    } offsets[] = {{12, "+12"}, {-12, "-12"}, {0, "0"}};
    for (const auto& c : offsets) EXPECT_EQ(CKvReelBrowser::OffsetText(c.offset), c.text);
    const struct {
        std::int32_t first, last, base;
        double rate;
        const char* text;
    } ranges[] = {{101, 104, 1, 24.0, "101 - 104"},
                  {24, 47, 0, 24.0, "24 - 47"},
                  {24, 47, 2, 24.0, "00:00:01:00 - 00:00:01:23"},
                  {90000, 90024, 4, 25.0, "01:00:00:00 - 01:00:00:24"}};
    for (const auto& c : ranges)
        EXPECT_EQ(CKvReelBrowser::RangeText(c.first, c.last, c.base, c.rate), c.text) << c.text;
}

TEST(ReelBrowser, AnOffsetIsOneUndoStepAndATimeCodeIsTakenAtThePlayersRate) {
    SBrowserRig rig;
    const auto offsetOf = [&](std::size_t i) { return rig.Entry(i).reel->GetAsset()->GetOffset(); };
    rig.browser->SetReelOffset(1, 12);
    EXPECT_EQ(offsetOf(1), 12);
    EXPECT_EQ(offsetOf(0), 0);
    rig.player.undo.Undo(false);
    rig.browser->Follow();
    EXPECT_EQ(offsetOf(1), 0);

    // Typed into the offset box of the column under the pointer.
    rig.host.Mouse(EMouseKind::Move, 10, 100, rig.browser);
    rig.host.Dispatch();
    ASSERT_EQ(rig.browser->GetCurrentColumn(), 0);
    const double rate = rig.player.engine->GetBaseFrameRate();
    const struct {
        const char* typed;
        std::int32_t offset;
    } cases[] = {{"+7", 7}, {"-3", -3}, {"00:00:01:00", std::int32_t(rate)}, {"nonsense", std::int32_t(rate)}};
    for (const auto& c : cases) {
        rig.browser->GetOffsetBox().SetText(CKvString(c.typed), false);
        rig.host.Deliver(std::make_unique<CKvValueChangedEvent>(rig.browser, &rig.browser->GetOffsetBox(),
                                                                CKvProperty(), 0, true, true, false));
        rig.host.Dispatch();
        EXPECT_EQ(offsetOf(0), c.offset) << c.typed;
        EXPECT_EQ(rig.browser->GetOffsetBox().GetText(), CKvReelBrowser::OffsetText(c.offset)) << c.typed;
    }
}

TEST(ReelBrowser, AReelFollowsTheTablesTimeBaseOrHasItsOwnEachChangeOneUndoStep) {
    SBrowserRig rig;
    const auto asset = [&rig](std::size_t i) -> const CKvAsset& { return *rig.Entry(i).reel->GetAsset(); };
    const auto steps = [&rig] { return rig.player.undo.GetEntryCount(); };
    ASSERT_FALSE(asset(1).FollowsTable());
    const ETimeBase own = asset(1).GetTimeBase();

    // "Default" makes the first reel follow the table, once.
    std::int32_t before = steps();
    rig.browser->SetReelTimeBase(0, 3);
    EXPECT_TRUE(asset(0).FollowsTable());
    rig.browser->SetReelTimeBase(0, 3);
    EXPECT_EQ(steps(), before + 1);

    // The table's default reaches the reels that follow it, and only those.
    rig.browser->SetDefaultTimeBase(0);
    EXPECT_EQ(steps(), before + 2);
    EXPECT_EQ(rig.browser->GetDefaultTimeBase().GetCurrentData(), 0u);
    EXPECT_EQ(asset(0).GetTimeBase(), ETimeBase::FrameIndex);
    EXPECT_EQ(asset(1).GetTimeBase(), own);

    // A time base of its own stays when the default changes; choosing it again changes nothing.
    before = steps();
    rig.browser->SetReelTimeBase(0, 1);
    EXPECT_FALSE(asset(0).FollowsTable());
    EXPECT_EQ(asset(0).GetTimeBase(), ETimeBase::SequenceNumber);
    rig.browser->SetReelTimeBase(0, 1);
    EXPECT_EQ(steps(), before + 1);
    rig.browser->SetDefaultTimeBase(2);
    EXPECT_EQ(asset(0).GetTimeBase(), ETimeBase::SequenceNumber);

    // Undone back to before the reel had its own, it follows the table again.
    rig.player.undo.Undo(false);
    rig.player.undo.Undo(false);
    rig.browser->Follow();
    EXPECT_TRUE(asset(0).FollowsTable());
    EXPECT_EQ(asset(0).GetTimeBase(), ETimeBase::FrameIndex);
}

TEST(ReelBrowser, TheWheelScrollsByColumnsAndStopsAtTheStart) {
    SBrowserRig rig;
    rig.browser->SetGeometry({0, 0, 200, 400}, true);  // narrower than the two columns
    auto wheel = [&](int delta) {
        auto event = std::make_unique<CKvMouseEvent>(rig.browser, EMouseKind::Wheel, 10, 100);
        event->wheelDelta = delta;
        rig.host.Deliver(std::move(event));
        rig.host.Dispatch();
        return rig.browser->GetScrollPosition();
    };
    EXPECT_EQ(wheel(120), 250);
    EXPECT_EQ(wheel(120), 2 * 250 - 200);  // as far as the columns reach
    EXPECT_EQ(wheel(-120), 50);
    EXPECT_EQ(wheel(-120), 0);  // not below the start
}

// On a thumbnail's scrub bar the left button shows the frame under the pointer and the right one steps a frame
// at every move, back for any move that is not to the right; a box that turns modal ends either scrub.
TEST(ReelBrowser, TheScrubBarScrubsWithTheLeftButtonAndStepsWithTheRight) {
    SBrowserRig rig;
    rig.browser->Render(true);
    CKvThumbnail* thumbnail = rig.browser->GetColumnThumbnail(0);
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_EQ(thumbnail->GetFrameCount(), 4u);
    const CKvRect bar = thumbnail->GetScrubBar();
    ASSERT_FALSE(bar.IsEmpty());
    const std::int32_t y = bar.top + 2;
    const auto mouse = [&](EMouseKind kind, std::int32_t x) {
        rig.host.Mouse(kind, x, y, rig.browser);
        rig.host.Dispatch();
        return thumbnail->GetCurrentFrame();
    };
    EXPECT_EQ(mouse(EMouseKind::RightPress, bar.left + 100), 0u);  // a step scrub does not jump
    const struct {
        std::int32_t x;
        std::uint32_t frame;
    } steps[] = {{bar.left + 110, 1}, {bar.left + 111, 2}, {bar.left + 105, 1}, {bar.left + 105, 0}};
    for (const auto& step : steps) EXPECT_EQ(mouse(EMouseKind::Move, step.x), step.frame) << step.x;
    EXPECT_EQ(mouse(EMouseKind::RightRelease, bar.left + 105), 0u);
    EXPECT_EQ(mouse(EMouseKind::Move, bar.left + 150), 0u);  // released: no scrub

    EXPECT_EQ(mouse(EMouseKind::LeftPress, bar.right - 1), 3u);
    EXPECT_EQ(mouse(EMouseKind::Move, bar.left), 0u);
    auto* box = new CKvWindow(rig.host.root.get(), {0, 0, 100, 100}, {.visible = true}, CKvString("Box"));
    box->SetModal(true);
    box->EndModal();
    delete box;
    EXPECT_EQ(mouse(EMouseKind::Move, bar.right - 1), 0u) << "the scrub ended with the box";

    // A scrub whose timeline goes while the button is held lets go of the pointer at the release.
    (void)mouse(EMouseKind::LeftPress, bar.left + 5);
    ASSERT_EQ(rig.host.GetCapture(), rig.browser);
    rig.browser->SetTimeline(nullptr);
    (void)mouse(EMouseKind::LeftRelease, bar.left + 5);
    EXPECT_EQ(rig.host.GetCapture(), nullptr);
}

// The row's time-base list, closed over another column, leaves its controls to the column under the pointer.
TEST(ReelBrowser, TheRowControlsFollowThePointerWhenTheTimeBaseListCloses) {
    SBrowserRig rig;
    rig.host.Mouse(EMouseKind::Move, CKvReelBrowser::kColumnWidth + 10, 100, rig.browser);
    rig.host.Dispatch();
    ASSERT_EQ(rig.browser->GetCurrentColumn(), 1);
    rig.host.pointer = {10, 100};
    CKvDropDown& list = rig.browser->GetRowTimeBase();
    rig.host.Deliver(std::make_unique<CKvDropDownEvent>(rig.browser, EDropDownEventKind::ListClosed, &list, -1, 0));
    EXPECT_EQ(rig.browser->GetCurrentColumn(), 0);
}

TEST(ReelBrowser, BackFromAnotherTimelineTheColumnsStandWhereTheyWere) {
    SBrowserRig rig;
    rig.browser->SetGeometry({0, 0, 200, 400}, true);  // narrower than the two columns
    auto event = std::make_unique<CKvMouseEvent>(rig.browser, EMouseKind::Wheel, 10, 100);
    event->wheelDelta = 120;
    rig.host.Deliver(std::move(event));
    rig.host.Dispatch();
    ASSERT_EQ(rig.browser->GetScrollPosition(), 250);
    CKvTimeline* first = rig.browser->GetTimeline();
    CKvTimeline other(24.0);
    rig.browser->SetTimeline(&other);
    EXPECT_EQ(rig.browser->GetScrollPosition(), 0);
    rig.browser->SetTimeline(first);
    EXPECT_EQ(rig.browser->GetScrollPosition(), 250);
    rig.browser->SetTimeline(nullptr);  // before the other timeline goes
}

TEST(ReelBrowser, ATimelineThatGoesLeavesNothingBehind) {
    SBrowserRig rig;
    ASSERT_NE(rig.browser->GetTimeline(), nullptr);
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        rig.player.engine->GetComposition()->RemoveTimeline(rig.browser->GetTimeline());
    }
    EXPECT_EQ(rig.browser->GetReelTable(), nullptr);
    EXPECT_EQ(rig.browser->GetTimeline(), nullptr);
    rig.host.Dispatch();
}

TEST(ReelBrowser, ARebuildScansTheSourceAgainKeepsTheReelsSettingsAndIsOneUndoStep) {
    SBrowserRig rig;
    const auto frames = [&](std::size_t i) { return rig.Entry(i).reel->GetAsset()->GetReel()->GetSequenceCount(); };
    rig.browser->SetReelOffset(0, 7);
    WriteFrames(rig.temp, "a", 105, 2);
    WriteFrames(rig.temp, "b", 204, 1);
    ASSERT_EQ(frames(0), 4u);

    // The column's own button: only its reel.
    ASSERT_TRUE(rig.browser->StartRebuild(0));
    ASSERT_TRUE(rig.browser->IsJobRunning());
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !rig.browser->IsJobRunning(); }));
    EXPECT_EQ(frames(0), 6u);
    EXPECT_EQ(rig.Entry(0).reel->GetAsset()->GetOffset(), 7);
    EXPECT_EQ(frames(1), 3u);

    // The header's button: every reel.
    rig.host.Deliver(
        std::make_unique<CKvButtonEvent>(rig.browser, &rig.browser->GetRebuildAllButton(), EButtonEventKind::Click));
    rig.host.Dispatch();
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !rig.browser->IsJobRunning(); }));
    EXPECT_EQ(frames(1), 4u);

    rig.player.undo.Undo(false);
    rig.browser->Follow();
    EXPECT_EQ(frames(1), 3u);
    EXPECT_EQ(frames(0), 6u);
}

TEST(ReelBrowser, ASequenceDroppedOnAReelTakesItsPlaceInEveryClipAsOneUndoStep) {
    SBrowserRig rig;
    WriteFrames(rig.temp, "c", 301, 4);
    const CKvString a = rig.Entry(0).reel->GetPath();
    rig.Entry(0).reel->SetReelName(CKvString("A001"));
    CKvMediaDragPayload other(CKvString(rig.temp.File("c/f.0302.dpx").c_str()));
    CKvMediaDragPayload unsafe(CKvString(rig.temp.File("c/f|0302.dpx").c_str()));
    EXPECT_EQ(rig.browser->QueryDrop(&unsafe, {10, 100}, {0, 0}, 0), EDropKind::None);
    // Nothing but pictures and movies can be a reel.
    for (const char* name : {"c/f.0302.wav", "c/grade.cube", "c/cut.edl", "c/warm.look"}) {
        CKvMediaDragPayload notPicture(CKvString(rig.temp.File(name).c_str()));
        EXPECT_EQ(rig.browser->QueryDrop(&notPicture, {10, 100}, {0, 0}, 0), EDropKind::None) << name;
    }
    EXPECT_EQ(rig.browser->QueryDrop(&other, {10, 10}, {0, 0}, 0), EDropKind::None);  // the header
    ASSERT_EQ(rig.browser->QueryDrop(&other, {10, 100}, {0, 0}, 0), EDropKind::Accept);
    ASSERT_TRUE(rig.browser->Drop(&other, {10, 100}, {0, 0}, 0));
    // The sequence is scanned on the browser's worker; the reels change on the main thread.
    EXPECT_EQ(rig.browser->QueryDrop(&other, {10, 100}, {0, 0}, 0), EDropKind::None);
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !rig.browser->IsJobRunning(); }));

    // The old reel leaves the table with its last clip; the new one keeps its name.
    ASSERT_EQ(rig.browser->GetReelTable()->GetCount(), 2u);
    const CKvTimelineReel& replaced = *rig.Entry(1).reel;
    EXPECT_EQ(replaced.GetPath().Str(), rig.temp.File("c/f.#.dpx"));
    EXPECT_EQ(replaced.GetReelName(), "A001");
    EXPECT_EQ(rig.browser->GetReelTable()->FindEntry(a), nullptr);
    const auto& shot = dynamic_cast<const CKvShotClip&>(*rig.browser->GetTimeline()->GetTrack(0)->GetClip(0));
    EXPECT_EQ(shot.GetReel(), &replaced);

    rig.player.undo.Undo(false);
    rig.browser->Follow();
    EXPECT_NE(rig.browser->GetReelTable()->FindEntry(a), nullptr);
}

TEST(ReelBrowser, AReelReplacedInOneEyeOfAStereoClipLeavesTheOtherEyeAsItWas) {
    SBrowserRig rig;
    WriteFrames(rig.temp, "c", 201, 3);
    WriteFrames(rig.temp, "d", 101, 4);
    // The first clip is a pair: reel a in its main eye, reel b in its right eye.
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto& pair = dynamic_cast<CKvShotClip&>(*rig.browser->GetTimeline()->GetTrack(0)->GetClip(0));
        pair.SetReel(CKvRef<CKvTimelineReel>::Retain(rig.Entry(1).reel.Get()), true);
    }
    rig.browser->Follow();
    ASSERT_EQ(rig.browser->GetReelTable()->GetCount(), 2u);
    const CKvString a = rig.Entry(0).reel->GetPath();
    const auto clip = [&rig](std::int32_t index) -> const CKvShotClip& {
        return dynamic_cast<const CKvShotClip&>(*rig.browser->GetTimeline()->GetTrack(0)->GetClip(index));
    };
    const auto drop = [&rig](const char* file, std::int32_t column) {
        CKvMediaDragPayload payload(CKvString(rig.temp.File(file).c_str()));
        ASSERT_TRUE(rig.browser->Drop(&payload, {column * 250 + 10, 100}, {0, 0}, 0));
        ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !rig.browser->IsJobRunning(); }));
    };

    // New material for the right eye's reel: the pair keeps its main eye, and the mono clip of b follows.
    drop("c/f.0201.dpx", 1);
    const CKvTimelineReel* c = rig.browser->GetReelTable()->FindReel(CKvString(rig.temp.File("c/f.#.dpx").c_str()));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(clip(0).GetReel(), nullptr);
    EXPECT_EQ(clip(0).GetReel()->GetPath().Str(), a.Str());
    EXPECT_EQ(clip(0).GetRightReel(), c);
    EXPECT_EQ(clip(1).GetReel(), c);
    EXPECT_EQ(clip(1).GetRightReel(), nullptr);

    // New material for the main eye's reel: the right eye stays.
    drop("d/f.0101.dpx", 0);
    const CKvTimelineReel* d = rig.browser->GetReelTable()->FindReel(CKvString(rig.temp.File("d/f.#.dpx").c_str()));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(clip(0).GetReel(), d);
    EXPECT_EQ(clip(0).GetRightReel(), c);
}

TEST(ReelMatch, PatternsComeFromThePathTheIdAndTheName) {
    const std::vector<CKvString> patterns =
        ReelMatch::Patterns(CKvString("/a/b/A001_C002.mov"), CKvString(), CKvString("A001_C002_H"));
    const std::vector<CKvString> expected{"/a/b/A001_C002.mov", "*A001_C002.mov*", "*A001_C002*",    "*/a/b*",
                                          "*A001_C002_H*",      "*A001_C002*.RDC", "*A001_C002*.R3D"};
    EXPECT_EQ(patterns, expected);
    // A frame number's "#" matches any digits.
    EXPECT_EQ(ReelMatch::Patterns(CKvString("/s/clip.#.dpx"), CKvString(), CKvString())[1], "*clip.*.dpx*");
}

TEST(ReelMatch, OnlyAPatternWithOneMatchCountsAndTheLongestWins) {
    const struct {
        const char* source;
        const char* name;
        std::vector<CKvString> candidates;
        std::int32_t chosen;
    } cases[] = {
        // The camera name finds the R3D material.
        {"", "A001_C002_H", {CKvString("/x/A001_C002_001.R3D"), CKvString("/y/other.mov")}, 0},
        // Two of the same name say nothing.
        {"/a/A001.mov", "", {CKvString("/d/A001.mov"), CKvString("/e/A001.mov")}, -1},
        // "*clip.mov*" (8 letters) matches one, "*clip*" both, "*clipX*" (5) the other: the longer one wins.
        {"/s/clip.mov", "clipX", {CKvString("/p/clip.mov"), CKvString("/q/clipX.dpx")}, 0},
        {"", "", {CKvString("/p/clip.mov")}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ReelMatch::Choose(ReelMatch::Patterns(CKvString(c.source), CKvString(), CKvString(c.name)), c.candidates),
            c.chosen)
            << c.source << " " << c.name;
}

TEST(ReelBrowser, LoadingFromTheDesktopReplacesTheReelsThatFindTheirMaterialAsOneUndoStep) {
    SBrowserRig rig;
    // The desktop shows the material of reel a again, in another folder, and something else.
    WriteFrames(rig.temp, "copy", 101, 4);
    WriteFrames(rig.temp, "other", 1, 2);
    rig.Entry(0).reel->SetReelName(CKvString("f"));
    rig.browser->SetDesktopItems([&] {
        return std::vector<CKvString>{CKvString(rig.temp.File("copy/f.#.dpx").c_str()),
                                      CKvString(rig.temp.File("other/g.#.dpx").c_str())};
    });
    // With the box checked only reels known by name alone are looked for: none here.
    ASSERT_TRUE(rig.browser->GetDoNotReplaceBox().IsChecked());
    EXPECT_FALSE(rig.browser->StartLoadFromDesktop());
    rig.browser->GetDoNotReplaceBox().SetChecked(false, false);
    // Both reels are "f.#.dpx": "*f.*.dpx*" matches the desktop's copy alone, and both move to it.
    ASSERT_TRUE(rig.browser->StartLoadFromDesktop());
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !rig.browser->IsJobRunning(); }));
    EXPECT_EQ(rig.browser->GetLastJobCount(), 2u);
    EXPECT_EQ(rig.browser->GetReelTable()->GetCount(), 1u);
    EXPECT_NE(rig.browser->GetReelTable()->FindEntry(CKvString(rig.temp.File("copy/f.#.dpx").c_str())), nullptr);
    EXPECT_EQ(rig.browser->GetReelTable()->FindEntry(CKvString(rig.temp.File("a/f.#.dpx").c_str())), nullptr);
    rig.player.undo.Undo(false);
    rig.browser->Follow();
    EXPECT_NE(rig.browser->GetReelTable()->FindEntry(CKvString(rig.temp.File("a/f.#.dpx").c_str())), nullptr);
}

// A reel known by its name alone (from an edit list) finds its take though the desktop shows the take's sound
// beside it: only pictures and movies are candidates.
TEST(ReelBrowser, AReelKnownByNameFindsItsTakeBesideTheTakesSound) {
    SBrowserRig rig;
    WriteFrames(rig.temp, "desk", 1, 3);
    const CKvString take(rig.temp.File("desk/f.#.dpx").c_str());
    rig.Entry(0).reel->SetAsset(MakeRef<CKvAsset>(CKvString("f"), EAssetKind::Placeholder));
    rig.Entry(0).reel->SetReelName(CKvString("f"));
    rig.browser->SetDesktopItems([&] {
        return std::vector<CKvString>{take, CKvString(rig.temp.File("desk/f.wav").c_str()),
                                      CKvString(rig.temp.File("desk/f.cube").c_str())};
    });
    ASSERT_TRUE(rig.browser->GetDoNotReplaceBox().IsChecked());
    ASSERT_TRUE(rig.browser->StartLoadFromDesktop());
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !rig.browser->IsJobRunning(); }));
    EXPECT_EQ(rig.browser->GetLastJobCount(), 1u);
    const auto& shot = dynamic_cast<const CKvShotClip&>(*rig.browser->GetTimeline()->GetTrack(0)->GetClip(0));
    ASSERT_NE(shot.GetReel(), nullptr);
    EXPECT_EQ(shot.GetReel()->GetPath(), take);
}

TEST(ReelBrowser, AJobThatBringsAMovieOfAnotherFrameRateWarnsOnceAfterwards) {
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    SBrowserRig rig;
    const std::string movie = rig.temp.File("desk/take.avi");
    std::filesystem::create_directories(rig.temp.File("desk"));
    ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 -c:v rawvideo "
                       "-pix_fmt bgr24 -y '" +
                       movie + "' && echo ok")
                     .empty());
    ASSERT_DOUBLE_EQ(rig.player.engine->GetBaseFrameRate(), 24.0);
    rig.Entry(0).reel->SetReelName(CKvString("take"));
    rig.browser->SetDesktopItems([&] { return std::vector<CKvString>{CKvString(movie.c_str())}; });
    rig.browser->GetDoNotReplaceBox().SetChecked(false, false);

    // A sequence needs no warning.
    ASSERT_TRUE(rig.browser->StartRebuild(-1));
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !rig.browser->IsJobRunning(); }));
    EXPECT_TRUE(rig.reports.empty());

    ASSERT_TRUE(rig.browser->StartLoadFromDesktop());
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !rig.browser->IsJobRunning(); }));
    ASSERT_EQ(rig.browser->GetLastJobCount(), 1u);
    const CKvTimelineReel* loaded = rig.browser->GetReelTable()->FindReel(CKvString(movie.c_str()));
    ASSERT_NE(loaded, nullptr);
    // The movie's own length and rate, read on the worker.
    EXPECT_EQ(loaded->GetAsset()->GetFrameCount(), 10);
    EXPECT_DOUBLE_EQ(loaded->GetAsset()->GetFrameRate(), 25.0);
    EXPECT_EQ(loaded->GetReelName(), "take");
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_EQ(rig.reports[0].GetSeverity(), EKvSeverity::Warning);
    EXPECT_EQ(rig.reports[0].GetMessage().Str(),
              "The frame rate of some of the new reels does not match the current frame rate.\nMismatched frame "
              "rates can cause out-of-range timecode errors.");
}

TEST(ReelBrowser, AnAbortedJobChangesNothing) {
    SBrowserRig rig;
    WriteFrames(rig.temp, "c", 301, 4);
    const CKvString a = rig.Entry(0).reel->GetPath();
    CKvMediaDragPayload other(CKvString(rig.temp.File("c/f.0302.dpx").c_str()));
    const std::int32_t steps = rig.player.undo.GetEntryCount();
    ASSERT_TRUE(rig.browser->Drop(&other, {10, 100}, {0, 0}, 0));
    // The abort button of the job's progress box, pressed before the job's answer is taken.
    CKvProgressDialog* progress = rig.browser->GetProgressDialog();
    ASSERT_NE(progress, nullptr);
    ASSERT_NE(progress->GetAbortButton(), nullptr);
    // Handed straight to the box: the job's answer may already wait in the queue.
    CKvButtonEvent click(progress, progress->GetAbortButton(), EButtonEventKind::Click);
    ASSERT_TRUE(progress->OnEvent(click));
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !rig.browser->IsJobRunning(); }));
    EXPECT_NE(rig.browser->GetReelTable()->FindEntry(a), nullptr);
    EXPECT_EQ(rig.browser->GetLastJobCount(), 0u);
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps);
}

TEST(ReelBrowser, TheSceneChangeButtonOfTheColumnUnderThePointerShowsItsReelInTheSceneChangeWindow) {
    SBrowserRig rig;
    auto window = std::make_unique<CKvSceneChangeWindow>(rig.host.root.get(), CKvRect{0, 0, 1000, 315},
                                                         rig.player.engine->GetFrameCache(), nullptr, nullptr);
    rig.browser->SetSceneChangeWindow(window.get());
    // Away from the display's corner, as in the program: the pointer's position is the display's.
    rig.browser->SetGeometry({20, 60, 620, 460}, true);
    rig.host.Mouse(EMouseKind::Move, 20 + CKvReelBrowser::kColumnWidth + 245, 60 + 100, rig.browser);
    rig.host.Dispatch();
    ASSERT_EQ(rig.browser->GetCurrentColumn(), 1);
    rig.browser->Render(true);  // the row controls go where the column was painted
    // At the column's right edge, the rebuild button left of it.
    CKvButton& button = rig.browser->GetSceneChangeButton();
    ASSERT_TRUE(button.IsVisible());
    EXPECT_EQ(button.GetRect().right, CKvReelBrowser::kColumnWidth + 242);
    // The pointer onto the button leaves the browser for its child, but not the column.
    rig.host.Mouse(EMouseKind::Leave, 20 + button.GetRect().left + 5, 60 + button.GetRect().top + 5, rig.browser);
    rig.host.Dispatch();
    ASSERT_TRUE(button.IsVisible());
    rig.host.Deliver(std::make_unique<CKvButtonEvent>(rig.browser, &button, EButtonEventKind::Click));
    EXPECT_EQ(window->GetReel(), rig.Entry(1).reel.Get());
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !window->IsScanning(); }));
    rig.browser->SetSceneChangeWindow(nullptr);
    window->Close();
    window.reset();
    rig.host.Dispatch();
}
