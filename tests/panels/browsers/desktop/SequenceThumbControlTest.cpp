#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/Environment.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "media/cache/IFrameCache.h"
#include "media/reels/Reel.h"
#include "panels/browsers/BrowserHost.h"
#include "panels/browsers/desktop/SequenceListOwner.h"
#include "panels/browsers/desktop/SequenceThumbControl.h"
#include "panels/browsers/desktop/SortByKeys.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "support/Shell.h"
#include "ui/menus/PopupMenu.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

/// A desktop view as far as the list asks it: a folder and the one-reel clipboard.
struct FakeOwner : IKvSequenceListOwner {
    CKvString GetCurrentFolder() const override { return folder; }
    void RefreshTreeAndRescan() override { ++refreshes; }
    void MarkRefreshWhenShown() override {}
    bool ForwardKey(CKvEvent&) override { return false; }
    CKvReel* GetClipboardReel() override { return clipboardReel.get(); }
    bool SetClipboardReel(CKvReel& reel) override {
        clipboardReel = reel.Split(0, ~std::uint32_t{0});
        return true;
    }
    void ClearClipboardReel() override { clipboardReel.reset(); }

    CKvString folder;
    std::unique_ptr<CKvReel> clipboardReel;
    int refreshes = 0;
};

/// A cache whose frames all fail at once, which keeps the order of the requests and rounds it was asked for.
struct RecordingCache : IKvFrameCache {
    bool Request(const CKvString& key, std::int32_t priority, std::int32_t, const CKvMetadata*) override {
        const std::lock_guard lock(mutex);
        log.push_back(GetFileName(key.Left(key.Find("::"))).Str() + " " + std::to_string(priority));
        return false;
    }
    CKvFrameCacheEntry* Lock(const CKvString&, std::int32_t, bool& noPicture, CKvString&, const CKvMetadata*) override {
        noPicture = true;
        return nullptr;
    }
    CKvFrameCacheEntry* LockIfReady(const CKvString&) override { return nullptr; }
    CKvFrameCacheEntry* Unlock(const CKvString&) override { return nullptr; }
    void NextRound() override {
        const std::lock_guard lock(mutex);
        log.push_back("round");
    }
    bool IsRunning() override { return true; }
    std::vector<std::string> Log() {
        const std::lock_guard lock(mutex);
        return log;
    }

    std::mutex mutex;
    std::vector<std::string> log;  // "name priority" or "round"
};

class SequenceThumbList : public ::testing::Test {
protected:
    void SetUp() override {
        shots = host.folder.File("shots/");
        std::filesystem::create_directories(shots);
        std::filesystem::create_directories(host.folder.File("other"));
        sequence = std::make_unique<CKvReel>(CKvString(shots + "a.#.dpx"), EMediaKind::NumberedStill);
        for (int frame = 1001; frame <= 1003; ++frame) {
            const std::string name = "shots/a." + std::to_string(frame) + ".dpx";
            host.folder.WriteFile(name, "frame");
            sequence->AddSequence(std::make_unique<CKvReelSequence>(CKvString(host.folder.File(name))));
        }
        host.folder.WriteFile("shots/still.dpx", "still");
        still = std::make_unique<CKvReel>(CKvString(shots + "still.dpx"), EMediaKind::Still);
        still->AddSequence(std::make_unique<CKvReelSequence>(CKvString(shots + "still.dpx")));
        owner.folder = CKvString(shots);
    }
    // The list goes before the reels it shows and the owner it asks.
    void TearDown() override { delete list; }

    CKvSequenceThumbControl& MakeList(const std::string& menuFile = std::string()) {
        SSequenceThumbOptions options;
        options.owner = &owner;
        options.menuFile = CKvString(menuFile.c_str());
        list = new CKvSequenceThumbControl(host.root.get(), {0, 0, 1000, 700}, options);
        list->SetReels({sequence.get(), still.get()}, "*.*");
        list->Render(true);
        return *list;
    }
    /// A right click at a point of the list, after the pointer moved there.
    void RightClick(CKvPoint at) {
        for (const EMouseKind kind : {EMouseKind::Move, EMouseKind::RightPress, EMouseKind::RightRelease})
            host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, kind, at.x, at.y));
    }
    /// Over the lower part of item `index`'s tile, clear of its scrub bar.
    CKvPoint OnItem(std::size_t index) const {
        const CKvRect cell = list->GetCellRect(index);
        return {(cell.left + cell.right) / 2, cell.bottom - 6};
    }
    /// The rows of the open menu: a label, "(label)" when disabled, "-" for a separator.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        const CKvPopupMenu& menu = list->GetMenu();
        for (std::int32_t i = 0; i < menu.GetItemCount(); ++i) {
            const CKvMenuItem& item = menu.GetItem(i);
            rows.push_back(item.separator ? "-" : item.disabled ? "(" + item.label.Str() + ")" : item.label.Str());
        }
        return rows;
    }

    PixelHost host;
    std::string shots;
    std::unique_ptr<CKvReel> sequence, still;
    FakeOwner owner;
    std::vector<std::unique_ptr<RecordingCache>> caches;  // outlive the list, which TearDown deletes
    CKvSequenceThumbControl* list = nullptr;
};

}  // namespace

TEST_F(SequenceThumbList, TheShippedMenuFileGivesTheRowsAndTheStateDecidesWordingAndWhatCanAct) {
    MakeList();
    ASSERT_EQ(list->GetDisplayedCount(), 2u);
    ASSERT_EQ(list->GetDisplayedItem(0)->GetReel(), sequence.get());
    const std::string otherSequence = host.folder.File("other/") + "b.#.dpx";
    const struct {
        const char* what;
        int item;  // -1: an empty part of the list
        std::string clipboard;
        bool clipboardReel;
        std::vector<std::string> rows;
    } cases[] = {
        {"a sequence, with its own folder on the clipboard",
         0,
         shots + "a.#.dpx",
         true,
         {"Copy to Clipboard", "-", "(Copy Sequence Here)", "(Move Sequence Here)", "-", "Rename", "Delete"}},
        {"a single file, with nothing on the clipboard",
         1,
         "",
         false,
         {"Copy to Clipboard", "-", "(Copy File Here)", "(Move File Here)", "-", "Rename", "Delete"}},
        {"an empty spot, with a sequence of another folder on the clipboard",
         -1,
         otherSequence,
         true,
         {"(Copy to Clipboard)", "-", "Copy Sequence Here", "Move Sequence Here", "-", "(Rename)", "(Delete)"}},
        {"an empty spot, with a sequence whose folder is gone",
         -1,
         host.folder.File("gone/") + "b.#.dpx",
         true,
         {"(Copy to Clipboard)", "-", "(Copy Sequence Here)", "(Move Sequence Here)", "-", "(Rename)", "(Delete)"}},
    };
    for (const auto& c : cases) {
        host.clipboard = CKvString(c.clipboard.c_str());
        owner.clipboardReel.reset();
        if (c.clipboardReel) owner.SetClipboardReel(*sequence);
        const CKvRect area = list->GetListArea();
        RightClick(c.item >= 0 ? OnItem(static_cast<std::size_t>(c.item)) : CKvPoint{area.right - 5, area.bottom - 5});
        EXPECT_EQ(Rows(), c.rows) << c.what;
        EXPECT_TRUE(list->GetMenu().GetList().IsVisible()) << c.what;
        EXPECT_TRUE(list->GetToolTip({}).IsEmpty()) << c.what;  // the name would cover the menu's rows
        list->GetMenu().GetList().Close();
    }
}

TEST_F(SequenceThumbList, TheMenuFileDecidesTheRowsTheirOrderAndTheirLabels) {
    host.folder.WriteFile("menu.xml", R"(<KorvexMENU>
  <Menu>
    <Name>DesktopRightClickMenu</Name>
    <Command><Label>$$$/Test/Remove=Remove Sequence</Label><Exec>delete</Exec></Command>
    <Separator></Separator>
    <Command><Label>Format Disk</Label><Exec>Format</Exec></Command>
    <Command><Label>Copy Path</Label><Exec>CopyToClipboard</Exec></Command>
  </Menu>
</KorvexMENU>
)");
    MakeList(host.folder.File("menu.xml"));
    RightClick(OnItem(0));
    // A command the list does not know is left out; a command is matched without regard to case.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Remove Sequence", "-", "Copy Path"}));
    // The row acts by its command, whatever it is called.
    CKvPopupMenu& menu = list->GetMenu();
    menu.SetCurrentRow(2, true);
    menu.Clear();  // as the open list does when a row is clicked, before the choice arrives
    host.Dispatch();
    EXPECT_EQ(host.clipboard.Str(), shots + "a.#.dpx");
    ASSERT_NE(owner.clipboardReel, nullptr);
    EXPECT_EQ(owner.clipboardReel->GetFrameCount(), 3u);
}

TEST_F(SequenceThumbList, WithoutAReadableMenuFileARightClickOpensNothing) {
    host.folder.WriteFile("broken.xml", "<KorvexMENU><Menu><Name>DesktopRightClickMenu</Name><Command>");
    for (const std::string& file : {host.folder.File("missing.xml"), host.folder.File("broken.xml")}) {
        MakeList(file);
        RightClick(OnItem(0));
        EXPECT_EQ(list->GetMenu().GetItemCount(), 0) << file;
        EXPECT_FALSE(list->GetMenu().GetList().IsVisible()) << file;
        delete list;
        list = nullptr;
    }
}

TEST(TileLabel, ANameWiderThanTheTileFadesIntoTheGridOverItsLastNineColumns) {
    PixelHost host;
    ASSERT_TRUE(host.bundleLoaded);
    CKvFont& font = WidgetText::Font();
    const CKvString name("a_rather_long_sequence_name_that_never_fits.<1001 - 1100>.dpx");
    const std::uint32_t colour = 0xffc8c8c8u;
    const auto whole = RenderTileLabel(font, name, CKvString(), 10000, colour);
    ASSERT_NE(whole, nullptr);
    const auto width = static_cast<std::int32_t>(whole->GetWidth());
    ASSERT_GT(width, 120);
    EXPECT_EQ(static_cast<std::int32_t>(whole->GetHeight()), font.MeasureText(name.GetText(), 10).height);

    // A label that fits is left as it is; one that does not is cut to the tile and its end fades.
    const auto fits = RenderTileLabel(font, name, CKvString(), width, colour);
    const auto cut = RenderTileLabel(font, name, CKvString(), 120, colour);
    ASSERT_EQ(fits->GetWidth(), whole->GetWidth());
    ASSERT_EQ(cut->GetWidth(), 120u);
    ASSERT_EQ(cut->GetHeight(), whole->GetHeight());
    // Column 119 - k keeps (255 - alpha) / 255 of the text over the grid's 0x31.
    const int alphas[9] = {230, 205, 180, 155, 130, 105, 80, 55, 30};
    int inked = 0;
    for (std::uint32_t y = 0; y < whole->GetHeight(); ++y) {
        for (std::uint32_t x = 0; x < whole->GetWidth(); ++x) {
            std::uint8_t r0, g0, b0, a0, r1, g1, b1, a1;
            whole->GetPixelRgba8(x, y, r0, g0, b0, a0);
            fits->GetPixelRgba8(x, y, r1, g1, b1, a1);
            ASSERT_EQ(r0, r1) << x << "," << y;
            if (x >= 120) continue;
            cut->GetPixelRgba8(x, y, r1, g1, b1, a1);
            const int k = 119 - static_cast<int>(x);
            const int expected = k < 9 ? (r0 * (255 - alphas[k]) + 0x31 * alphas[k]) / 255 : r0;
            EXPECT_NEAR(r1, expected, 2) << x << "," << y;
            EXPECT_EQ(a1, 255) << x << "," << y;
            if (k < 9 && r0 > 0x80) ++inked;
        }
    }
    EXPECT_GT(inked, 0);  // the fade ran over letters, not only over the grid

    // With a resolution the label has two lines, the second centred.
    const auto twoLines = RenderTileLabel(font, CKvString("a.dpx"), CKvString("2048 x 1556"), 200, colour);
    EXPECT_EQ(static_cast<std::int32_t>(twoLines->GetHeight()),
              font.MeasureText("a.dpx", 10).height + font.MeasureText("2048 x 1556", 10).height);
    EXPECT_EQ(static_cast<std::int32_t>(twoLines->GetWidth()), font.MeasureText("2048 x 1556", 10).width);
}

// After a scroll the screen shown asks for its pictures in a round of its own, so that the desktop's loaders take
// it before what is left of the screen scrolled away from. A cache that the list shares with the player (the file
// dialog's) keeps the player's rounds.
TEST_F(SequenceThumbList, EachScreenOfRequestsIsARoundOfItsOwnInTheListsOwnCache) {
    std::vector<std::unique_ptr<CKvReel>> reels;
    std::vector<CKvReel*> shown;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "s%03d.dpx", i);
        reels.push_back(std::make_unique<CKvReel>(CKvString(shots + name), EMediaKind::Still));
        reels.back()->AddSequence(std::make_unique<CKvReelSequence>(CKvString(shots + name)));
        shown.push_back(reels.back().get());
    }
    for (const bool rounds : {true, false}) {
        RecordingCache& cache = *caches.emplace_back(std::make_unique<RecordingCache>());
        SSequenceThumbOptions options;
        options.owner = &owner;
        options.frameCache = &cache;
        options.cacheRounds = rounds;
        list = new CKvSequenceThumbControl(host.root.get(), {0, 0, 1000, 700}, options);
        list->SetReels(shown, "*.*");
        list->Render(true);
        const std::size_t screen = static_cast<std::size_t>(list->GetRows() * list->GetColumns());
        ASSERT_GT(screen, 10u);
        const auto expected = [&](std::size_t first, std::size_t screens) {
            std::vector<std::string> log;
            for (std::size_t s = 0; s < screens; ++s) {
                if (rounds) log.push_back("round");
                for (std::size_t i = 0; i < screen; ++i) {
                    char name[64];
                    std::snprintf(name, sizeof name, "s%03zu.dpx", first + s * screen + i);
                    log.push_back(std::string(name) + " " + std::to_string(i));
                }
            }
            return log;
        };
        const auto logged = [&](std::size_t size) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (cache.Log().size() < size && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return cache.Log();
        };
        EXPECT_EQ(logged(screen + rounds), expected(0, 1)) << rounds;

        // A screen further down: a wheel notch scrolls a row.
        const CKvRect cell = list->GetCellRect(0);
        host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::Move, cell.left + 5, cell.bottom - 6));
        auto wheel = std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::Wheel, cell.left + 5, cell.bottom - 6);
        wheel->wheelDelta = -120 * list->GetRows();
        host.Deliver(std::move(wheel));
        ASSERT_EQ(static_cast<std::size_t>(list->GetFirstVisible()), screen);
        host.clock.AdvanceMs(600);  // the calm after a scroll
        host.timers.RunDue();
        EXPECT_EQ(logged(2 * (screen + rounds)), expected(0, 2)) << rounds;
        delete list;
        list = nullptr;
    }
}

TEST_F(SequenceThumbList, SortsNamesNaturallyIgnoringCaseThenByFirstFrameAndKeepsTheFilteredItemsInThatOrder) {
    // Two reels of one pattern (split at a gap) tie on the name and go by their first frames.
    const struct {
        const char* path;
        std::int32_t firstFrame;
    } reels[] = {{"shot10.#.dpx", 1}, {"Shot2.#.dpx", 1}, {"shot1.#.dpx", 50}, {"shot1.#.dpx", 1}};
    std::vector<std::unique_ptr<CKvReel>> made;
    std::vector<CKvReel*> shown;
    for (const auto& [path, first] : reels) {
        made.push_back(std::make_unique<CKvReel>(CKvString(shots + path), EMediaKind::NumberedStill));
        for (std::int32_t frame = first; frame < first + 2; ++frame) {
            CKvString file(shots + path);
            file.Replace("#", CKvString::FromInt(frame), false);
            made.back()->AddSequence(std::make_unique<CKvReelSequence>(file));
        }
        shown.push_back(made.back().get());
    }
    SSequenceThumbOptions options;
    list = new CKvSequenceThumbControl(host.root.get(), {0, 0, 1000, 700}, options);
    list->SetReels(shown, "*.*");
    const auto order = [&] {
        std::string names;
        for (std::size_t i = 0; i < list->GetDisplayedCount(); ++i) {
            CKvReel& reel = *list->GetDisplayedItem(i)->GetReel();
            names += GetFileName(reel.GetPath()).Str() + "@" + std::to_string(reel.GetFirstFrameNumber()) + " ";
        }
        return names;
    };
    EXPECT_EQ(order(), "shot1.#.dpx@1 shot1.#.dpx@50 Shot2.#.dpx@1 shot10.#.dpx@1 ");
    list->SetDescending(true);
    EXPECT_EQ(order(), "shot10.#.dpx@1 Shot2.#.dpx@1 shot1.#.dpx@50 shot1.#.dpx@1 ");
    list->ApplyFilter("shot1*");
    EXPECT_EQ(order(), "shot10.#.dpx@1 shot1.#.dpx@50 shot1.#.dpx@1 ");
    list->SetDescending(false);
    EXPECT_EQ(order(), "shot1.#.dpx@1 shot1.#.dpx@50 shot10.#.dpx@1 ");
    delete list;  // before the reels it shows
    list = nullptr;
}

// A folder of tens of thousands of reels (a subtree split at its gaps) sorts without reading a name or a column
// text at every comparison, which took the main thread for seconds: each item's key is read once.
TEST(SortByKeys, ReadsEachKeyOnceAndKeepsTheOrderOfEqualKeys) {
    constexpr int kItems = 20'000;
    struct SItem {
        int key, place;
    };
    std::vector<std::unique_ptr<SItem>> items;
    for (int i = 0; i < kItems; ++i) items.push_back(std::make_unique<SItem>(SItem{(i * 7919) % 1000, i}));
    std::size_t reads = 0;
    SortByKeys(
        items,
        [&](const SItem& item) {
            ++reads;
            return item.key;
        },
        std::less<int>());
    EXPECT_EQ(reads, static_cast<std::size_t>(kItems));
    ASSERT_EQ(items.size(), static_cast<std::size_t>(kItems));
    for (std::size_t i = 1; i < items.size(); ++i) {
        const SItem &a = *items[i - 1], &b = *items[i];
        ASSERT_TRUE(a.key < b.key || (a.key == b.key && a.place < b.place)) << i;
    }
}

// The Options page's boxes decide a movie's frames: with its kind's pictures off, a movie is one frame with no scrub
// bar, and nobody opens it to count its frames. Its picture is still drawn: that is the list's own toggle.
TEST_F(SequenceThumbList, AMovieWhosePicturesTheOptionsTurnOffIsOneFrameWithoutAScrubBar) {
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string path = shots + "take.avi";
    ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 -c:v rawvideo "
                       "-pix_fmt bgr24 -y '" +
                       path + "' && echo ok")
                     .empty());
    CKvReel movie(CKvString(path), EMediaKind::Movie);
    movie.AddSequence(std::make_unique<CKvReelSequence>(CKvString(path)));
    CKvObservableSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    const struct {
        bool all, movies, khss;
        std::uint32_t frames;
    } cases[] = {{true, true, true, 10}, {true, false, true, 1}, {false, true, true, 1}, {true, true, false, 10}};
    for (const auto& [all, movies, khss, frames] : cases) {
        settings.Set(CKvString("Desktop.ShowThumbnails"), all);
        settings.Set(CKvString("Desktop.ShowVideoThumbnails"), movies);
        settings.Set(CKvString("Desktop.ShowKHSSThumbnails"), khss);
        RecordingCache& cache = *caches.emplace_back(std::make_unique<RecordingCache>());
        SSequenceThumbOptions options;
        options.frameCache = &cache;
        list = new CKvSequenceThumbControl(host.root.get(), {0, 0, 1000, 700}, options);
        list->SetReels({&movie}, "*.*");
        CKvSequenceThumbItem& item = *list->GetDisplayedItem(0);
        EXPECT_TRUE(item.IsEnabled());
        // Hidden by the filter, the item is this thread's alone once the list's pass has stopped.
        list->ApplyFilter("*.none");
        // A fetch counts a movie's frames first; the recording cache then fails the picture.
        (void)item.Update(false, cache, 200, 120, std::chrono::milliseconds(100), nullptr);
        EXPECT_EQ(item.GetFrameCount(), frames) << all << movies << khss;
        EXPECT_EQ(item.LayoutScrubBar({0, 0, 200, 120}).IsEmpty(), frames == 1) << all << movies << khss;
        delete list;
        list = nullptr;
    }
    for (const char* key : {"Desktop.ShowThumbnails", "Desktop.ShowVideoThumbnails", "Desktop.ShowKHSSThumbnails"})
        settings.Set(CKvString(key), true);
}

// The file dialog's list has no toolbar: its one column is the name, and a press on its header flips the order.
TEST_F(SequenceThumbList, WithoutAToolbarThePressOnTheNameHeaderFlipsTheOrder) {
    SSequenceThumbOptions options;
    options.toolbar = false;
    options.singleColumn = true;
    list = new CKvSequenceThumbControl(host.root.get(), {0, 0, 600, 400}, options);
    list->SetReels({sequence.get(), still.get()}, "*.*");
    list->Render(true);
    ASSERT_TRUE(list->IsListMode());
    const auto first = [&] { return list->GetDisplayedItem(0)->GetDisplayName().Str(); };
    EXPECT_EQ(first(), "a.<1001 - 1003>.dpx");
    const CKvRect row = list->GetCellRect(0);
    const CKvPoint header{row.right - 40, row.top - 10};  // the header lies right above the first row
    for (const auto& [descending, name] : {std::pair{true, "still.dpx"}, std::pair{false, "a.<1001 - 1003>.dpx"}}) {
        for (const EMouseKind kind : {EMouseKind::Move, EMouseKind::LeftPress, EMouseKind::LeftRelease})
            host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, kind, header.x, header.y));
        EXPECT_EQ(list->IsDescending(), descending);
        EXPECT_EQ(first(), name);
        list->Render(true);
    }
}

// The thumbnail thread reads the display mode as each pass begins: switching between tiles and rows while the
// pictures are fetched is no data race (the thread sanitizer's run of this test tells).
TEST_F(SequenceThumbList, SwitchingTilesAndRowsWhileThePicturesAreFetchedRacesWithNothing) {
    RecordingCache& cache = *caches.emplace_back(std::make_unique<RecordingCache>());
    SSequenceThumbOptions options;
    options.frameCache = &cache;
    list = new CKvSequenceThumbControl(host.root.get(), {0, 0, 1000, 700}, options);
    list->SetReels({sequence.get(), still.get()}, "*.*");
    for (int i = 0; i < 40; ++i) {
        list->SetListMode(i % 2 == 0);
        list->RequestThumbnails();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_FALSE(list->IsListMode());
}

// Scrubbing a tile with the left button held, the pointer may run over its neighbour: the tile scrubbed stays the
// hovered one, and the plus button stays at its corner.
TEST_F(SequenceThumbList, ThePlusButtonStaysAtTheTileScrubbedWhileThePointerCrossesItsNeighbour) {
    SSequenceThumbOptions options;
    options.owner = &owner;
    options.plusButton = true;
    list = new CKvSequenceThumbControl(host.root.get(), {0, 0, 1000, 700}, options);
    list->SetReels({sequence.get(), still.get()}, "*.*");
    list->Render(true);
    CKvWindow* plus = nullptr;
    for (CKvWindow* child : list->GetChildren().GetChildren()) {
        if (child->Width() == 17 && child->Height() == 17) plus = child;
    }
    ASSERT_NE(plus, nullptr);
    const CKvRect tile = list->GetCellRect(0);
    const CKvRect bar = list->GetDisplayedItem(0)->GetScrubBar();
    ASSERT_FALSE(bar.IsEmpty());
    const CKvPoint onBar{bar.left + 2, bar.top + 2}, onNeighbour = OnItem(1);
    host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::Move, onBar.x, onBar.y));
    host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::LeftPress, onBar.x, onBar.y));
    host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::Move, onNeighbour.x, onNeighbour.y));
    EXPECT_EQ(list->GetHoveredItem(), list->GetDisplayedItem(0));
    EXPECT_TRUE(plus->IsVisible());
    EXPECT_EQ(plus->GetRect().right, tile.right - 8);
    EXPECT_EQ(plus->GetRect().bottom, tile.bottom - 8);
    host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::LeftRelease, onNeighbour.x, onNeighbour.y));
}

// A resting list keeps no timer running: it looks at what the thread delivered only while a pass is under way, and
// a scrub (which asks for a new picture) starts the looking again.
TEST_F(SequenceThumbList, LooksForDeliveredPicturesOnlyWhileAPassIsUnderWay) {
    RecordingCache& cache = *caches.emplace_back(std::make_unique<RecordingCache>());
    SSequenceThumbOptions options;
    options.owner = &owner;
    options.frameCache = &cache;
    list = new CKvSequenceThumbControl(host.root.get(), {0, 0, 1000, 700}, options);
    list->SetReels({sequence.get(), still.get()}, "*.*");
    list->Render(true);
    const auto resting = [&] {
        host.clock.AdvanceMs(60);
        host.timers.RunDue();
        return !host.timers.HasTimer(list, CKvSequenceThumbControl::kDeliveryTimer) &&
               !host.timers.HasTimer(list, CKvSequenceThumbControl::kRestartTimer);
    };
    ASSERT_TRUE(DispatchUntil(host, resting));
    EXPECT_FALSE(cache.Log().empty());

    // Counted before the scrub: the pass it wakes may ask before the next line runs.
    const std::size_t asked = cache.Log().size();
    list->GetDisplayedItem(0)->NextFrame();
    EXPECT_TRUE(host.timers.HasTimer(list, CKvSequenceThumbControl::kDeliveryTimer));
    ASSERT_TRUE(DispatchUntil(host, resting));
    EXPECT_GT(cache.Log().size(), asked);
}
