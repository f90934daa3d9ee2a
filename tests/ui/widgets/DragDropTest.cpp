#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "Snapshot.h"
#include "WidgetHost.h"
#include "raster/RasterImage.h"
#include "ui/core/DragPayload.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/CaptionWindow.h"
#include "ui/widgets/DragDropWidget.h"
#include "ui/widgets/DragImageWindow.h"
#include "ui/widgets/PointerOverlays.h"
#include "ui/widgets/SplashWindow.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

struct Payload : CKvDragPayload {
    void OnDropFinished(CKvWindow* target, std::int32_t kind, std::uint32_t modifiers) override {
        finishedOn = target;
        finishedKind = kind;
        finishedModifiers = modifiers;
        ++finished;
    }
    const CKvRasterImage* GetDragImage() override { return image; }
    const CKvRasterImage* image = nullptr;
    CKvWindow* finishedOn = nullptr;
    std::int32_t finishedKind = -1;
    std::uint32_t finishedModifiers = 0;
    int finished = 0;
};

/// A window that answers drops with a fixed kind and says whether its Drop takes them.
struct Target : CKvWindow {
    Target(CKvWindowContainer* parent, const CKvRect& rect, std::int32_t answer, bool takes)
        : CKvWindow(parent, rect, {.visible = true, .noSurface = true}, CKvString()), answer(answer), takes(takes) {}
    std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint&, const CKvPoint&, std::uint32_t) override {
        lastPayload = payload;
        ++asked;
        return answer;
    }
    bool Drop(CKvDragPayload*, const CKvPoint&, const CKvPoint&, std::uint32_t) override {
        ++drops;
        return takes;
    }
    std::int32_t answer;
    bool takes;
    int asked = 0;
    int drops = 0;
    CKvDragPayload* lastPayload = nullptr;
};

struct Tile : CKvDragDropWidget {
    using CKvDragDropWidget::CKvDragDropWidget;
    std::unique_ptr<CKvDragPayload> CreateDragPayload() override { return std::make_unique<Payload>(); }
};

class DragAndDrop : public ::testing::Test {
protected:
    void Event(EMouseKind kind, int x, int y, CKvWindow* under, bool control = false) {
        CKvMouseEvent mouse(nullptr, kind, x, y);
        mouse.control = control;
        overlays.OnMouseEvent(mouse, under);
    }

    // A clip over the upper half of a 1000 x 800 view and a panel over the lower half, with their tips.
    std::pair<Target*, Target*> ClipAbovePanel(const char* clipTip, const char* panelTip) {
        host.view = {0, 0, 1000, 800};
        auto* clip = new Target(host.root.get(), {0, 0, 1000, 400}, EDropKind::None, false);
        clip->SetToolTip(CKvString(clipTip));
        auto* panel = new Target(host.root.get(), {0, 400, 1000, 800}, EDropKind::None, false);
        panel->SetToolTip(CKvString(panelTip));
        return {clip, panel};
    }

    PixelHost host;
    CKvCaptionWindow* caption = new CKvCaptionWindow(host.root.get());
    CKvDragImageWindow* image = new CKvDragImageWindow(host.root.get());
    CKvPointerOverlays overlays{host, *caption, *image, WidgetImage("DropDefault")};
};

}  // namespace

TEST_F(DragAndDrop, ADragThatEveryWindowRefusesEndsWithoutTarget) {
    auto* outer = new Target(host.root.get(), {0, 0, 500, 500}, EDropKind::Refuse, true);
    auto* inner = new Target(&outer->GetChildren(), {10, 10, 200, 200}, EDropKind::None, true);
    Payload payload;
    host.SetDragPayload(&payload, {-5, -6});
    Event(EMouseKind::Move, 50, 60, inner, true);
    EXPECT_EQ(inner->asked, 1);
    EXPECT_EQ(outer->asked, 1);
    EXPECT_TRUE(image->IsVisible());
    EXPECT_EQ(image->GetImage(), WidgetImage("DropDefault"));
    EXPECT_EQ(image->GetDropKind(), EDropKind::Refuse);
    EXPECT_EQ(image->GetRect().left, 45);
    EXPECT_EQ(image->GetRect().top, 54);
    image->Render(true);
    // The reject icon sits at the top-left corner, over the faded picture.
    const CKvRasterImage* reject = WidgetImage("DragDropReject");
    bool iconShows = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) iconShows |= (PixelHost::PixelOf(*image, x, y) & 0xFF) > 0xC0;
    EXPECT_TRUE(iconShows && reject);
    EXPECT_TRUE(SaveSnapshot("drag-image", {40, 50, 110, 110}, {image}));
    Event(EMouseKind::LeftRelease, 50, 60, inner, true);
    EXPECT_EQ(payload.finished, 1);
    EXPECT_EQ(payload.finishedOn, nullptr);
    EXPECT_EQ(payload.finishedKind, EDropKind::None);
    EXPECT_EQ(payload.finishedModifiers, EDropModifier::Control);
    EXPECT_EQ(host.GetDragPayload(), nullptr);
    EXPECT_FALSE(image->IsVisible());
}

TEST_F(DragAndDrop, TheFirstWindowUpThatAcceptsTakesTheDropWhenItsDropSucceeds) {
    const struct {
        bool takes;
        std::int32_t finishedKind;
    } cases[] = {{true, EDropKind::Copy}, {false, EDropKind::None}};
    for (const auto& [takes, finishedKind] : cases) {
        auto* outer = new Target(host.root.get(), {0, 0, 500, 500}, EDropKind::Copy, takes);
        auto* inner = new Target(&outer->GetChildren(), {10, 10, 200, 200}, EDropKind::Refuse, true);
        Payload payload;
        host.SetDragPayload(&payload, {});
        Event(EMouseKind::Move, 50, 60, inner);
        EXPECT_EQ(overlays.GetDropTarget(), outer);
        EXPECT_EQ(image->GetDropKind(), EDropKind::Copy);
        Event(EMouseKind::LeftRelease, 50, 60, inner);
        EXPECT_EQ(outer->drops, 1);
        EXPECT_EQ(inner->drops, 0);
        EXPECT_EQ(payload.finishedOn, outer);
        EXPECT_EQ(payload.finishedKind, finishedKind) << takes;
        delete outer;
    }
}

TEST_F(DragAndDrop, AWindowThatGoesWithItsOwnDropIsNotAskedForItsTooltipAfter) {
    // A drop that replaces what the window belonged to (a session dropped on the viewer) takes the window under
    // the pointer with it; the queue tells the overlays as it goes.
    struct Going : Target {
        using Target::Target;
        bool Drop(CKvDragPayload*, const CKvPoint&, const CKvPoint&, std::uint32_t) override {
            gone = true;
            goes();
            return true;
        }
        CKvString GetToolTip(const CKvPoint&) const override {
            if (gone) ++askedAfter;
            return CKvString("tip");
        }
        std::function<void()> goes;
        bool gone = false;
        mutable int askedAfter = 0;
    };
    auto* going = new Going(host.root.get(), {0, 0, 500, 500}, EDropKind::Accept, true);
    going->goes = [&] { overlays.Forget(going); };
    Payload payload;
    host.SetDragPayload(&payload, {});
    Event(EMouseKind::Move, 50, 50, going);
    Event(EMouseKind::LeftRelease, 50, 50, going);
    EXPECT_EQ(payload.finished, 1);
    EXPECT_EQ(going->askedAfter, 0);
}

// A drop that takes the dragging tile with it (its panel rebuilt) takes the tile's payload too: the drag ends
// without telling a payload that is gone.
TEST_F(DragAndDrop, ADropThatTakesTheDraggedTileTellsItsPayloadNothing) {
    struct Told : CKvDragPayload {
        explicit Told(int& finished) : finished(finished) {}
        void OnDropFinished(CKvWindow*, std::int32_t, std::uint32_t) override { ++finished; }
        int& finished;
    };
    struct TellingTile : CKvDragDropWidget {
        TellingTile(CKvWindowContainer* parent, int& finished)
            : CKvDragDropWidget(parent, {100, 100, 140, 125}, true, CKvString(), CKvString("Grade"), CKvString()),
              finished(finished) {}
        std::unique_ptr<CKvDragPayload> CreateDragPayload() override { return std::make_unique<Told>(finished); }
        int& finished;
    };
    struct Rebuilding : Target {
        using Target::Target;
        bool Drop(CKvDragPayload*, const CKvPoint&, const CKvPoint&, std::uint32_t) override {
            delete tile;
            return true;
        }
        CKvWindow* tile = nullptr;
    };
    int finished = 0;
    auto* tile = new TellingTile(host.root.get(), finished);
    auto* target = new Rebuilding(host.root.get(), {300, 300, 500, 500}, EDropKind::Accept, true);
    target->tile = tile;
    host.Mouse(EMouseKind::LeftPress, 110, 107);
    host.Mouse(EMouseKind::Move, 130, 110);
    ASSERT_NE(host.GetDragPayload(), nullptr);
    Event(EMouseKind::Move, 400, 400, target);
    Event(EMouseKind::LeftRelease, 400, 400, target);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(host.GetDragPayload(), nullptr);
    EXPECT_FALSE(image->IsVisible());
}

// A box that turns modal while a drag hangs over a window behind it takes the input: a release before the pointer
// moves again drops nothing there.
TEST_F(DragAndDrop, AWindowBehindABoxThatTurnedModalTakesNoDrop) {
    auto* behind = new Target(host.root.get(), {0, 0, 500, 500}, EDropKind::Accept, true);
    auto* box = new Target(host.root.get(), {600, 0, 800, 200}, EDropKind::Accept, true);
    Payload payload;
    host.SetDragPayload(&payload, {});
    Event(EMouseKind::Move, 50, 50, behind);
    box->SetModal(true);
    Event(EMouseKind::LeftRelease, 50, 50, behind);
    EXPECT_EQ(behind->drops, 0);
    EXPECT_EQ(payload.finished, 1);
    EXPECT_EQ(payload.finishedOn, nullptr);
    EXPECT_EQ(payload.finishedKind, EDropKind::None);
    // Inside the modal box a drop lands as ever.
    Payload second;
    host.SetDragPayload(&second, {});
    Event(EMouseKind::Move, 650, 50, box);
    Event(EMouseKind::LeftRelease, 650, 50, box);
    EXPECT_EQ(box->drops, 1);
    EXPECT_EQ(second.finishedOn, box);
    box->SetModal(false);
}

TEST_F(DragAndDrop, ALargePictureIsShownAtMost256PixelsASideAndCancellingClearsHover) {
    auto picture = CKvRasterImage::Create(300, 400, 4, false);
    picture->Fill(0xFF4080C0u);
    Payload payload;
    payload.image = picture.get();
    auto* target = new Target(host.root.get(), {0, 0, 500, 500}, EDropKind::Accept, true);
    host.SetDragPayload(&payload, {});
    Event(EMouseKind::Move, 20, 20, target);
    EXPECT_EQ(image->Width(), 256);
    EXPECT_EQ(image->Height(), 256);
    image->Render(true);
    // The fade: darker and thinner to the right.
    EXPECT_GT(PixelHost::PixelOf(*image, 40, 100) >> 24, PixelHost::PixelOf(*image, 200, 100) >> 24);
    CKvMouseEvent like(nullptr, EMouseKind::Move, 20, 20);
    overlays.CancelDrag(like, target);
    EXPECT_EQ(host.GetDragPayload(), nullptr);
    EXPECT_FALSE(image->IsVisible());
    EXPECT_NE(target->lastPayload, &payload);  // the placeholder was asked
    EXPECT_EQ(payload.finished, 0);
}

TEST_F(DragAndDrop, APressAndAMoveOnATileStartItsDrag) {
    auto* tile = new Tile(host.root.get(), {100, 100, 140, 125}, true, CKvString("tile"), CKvString("Grade"),
                          CKvString("*16x16@255,0,0"));
    ASSERT_NE(tile->GetIcon(), nullptr);
    EXPECT_EQ(tile->GetIcon()->GetWidth(), 16u);
    Tile plain(host.root.get(), {0, 0, 10, 10}, true, CKvString(), CKvString(), CKvString("*16x16"));
    EXPECT_EQ(plain.GetIcon(), nullptr);
    host.Mouse(EMouseKind::LeftPress, 110, 107);
    EXPECT_EQ(host.GetCapture(), tile);
    host.Mouse(EMouseKind::Move, 130, 110);
    ASSERT_NE(host.GetDragPayload(), nullptr);
    EXPECT_EQ(host.GetDragPayload(), tile->GetPayload());
    EXPECT_EQ(host.GetDragOffset(), (CKvPoint{-10, -7}));
    EXPECT_EQ(host.GetCapture(), nullptr);
    tile->Render(true);
    EXPECT_TRUE(SaveSnapshot("drag-tile", {95, 95, 145, 130}, {tile}));
    delete tile;  // a tile that goes ends its own drag
    EXPECT_EQ(host.GetDragPayload(), nullptr);
}

// A window that turns modal between the press and the first move takes the release: the tile forgets the press,
// so a later move over it with no button held starts no drag.
TEST_F(DragAndDrop, AWindowTurningModalAfterThePressStartsNoDrag) {
    Tile tile(host.root.get(), {100, 100, 140, 125}, true, CKvString("tile"), CKvString("Grade"), CKvString());
    host.Mouse(EMouseKind::LeftPress, 110, 107);
    ASSERT_EQ(host.GetCapture(), &tile);
    {
        CKvWindow modal(host.root.get(), CKvRect{0, 0, 50, 50}, CKvWindowFlags{}, CKvString("Box"));
        host.root->SetActiveChild(&modal);
        host.root->SetActiveChild(nullptr);
    }
    EXPECT_FALSE(tile.IsPressed());
    host.Mouse(EMouseKind::Move, 130, 110);
    EXPECT_EQ(host.GetDragPayload(), nullptr);
}

TEST_F(DragAndDrop, TooltipsWaitStayOnTheDisplayAndGo) {
    host.view = {0, 0, 1000, 800};
    auto* target = new Target(host.root.get(), {0, 0, 1000, 800}, EDropKind::None, false);
    target->SetToolTip(CKvString("Grade the current shot"));
    Event(EMouseKind::Move, 100, 100, target);
    const CKvRect box = caption->GetRect();
    EXPECT_EQ(box.left, 100);
    EXPECT_EQ(box.top, 128);
    EXPECT_FALSE(caption->IsVisible());
    host.clock.AdvanceMs(999);
    host.timers.RunDue();
    EXPECT_FALSE(caption->IsVisible());
    host.clock.AdvanceMs(2);
    host.timers.RunDue();
    EXPECT_TRUE(caption->IsVisible());
    caption->Render(true);
    EXPECT_TRUE(SaveSnapshot("tooltip", {95, 120, box.right + 5, box.bottom + 5}, {caption}));
    host.clock.AdvanceMs(5001);
    host.timers.RunDue();
    EXPECT_FALSE(caption->IsVisible());

    caption->SetText({990, 790}, CKvString("Near the corner"));
    EXPECT_EQ(caption->GetRect().right, 1000);
    EXPECT_EQ(caption->GetRect().bottom, 790 - 4);
    caption->SetText({990, 790}, CKvString());
    EXPECT_FALSE(caption->IsVisible());
    EXPECT_FALSE(host.timers.HasTimer(caption, CKvCaptionWindow::kShowTimer));
    // No tooltip over a disabled window.
    target->SetEnabled(false);
    Event(EMouseKind::Move, 120, 100, target);
    EXPECT_TRUE(caption->GetText().IsEmpty());
}

// A clip places its zones when it paints, and its tip names the zone under the pointer. A zoom under a resting
// pointer moves them: asked before the clip painted, the tip would name the zone that was there before, for one
// frame. The tip shown stays until the clip painted, and is asked again then.
TEST_F(DragAndDrop, ATipThatNamesWhatAWindowPaintsIsAskedAgainOnceItPainted) {
    struct Zoned : CKvWindow {
        explicit Zoned(CKvWindowContainer* parent)
            : CKvWindow(parent, {0, 0, 400, 100}, {.visible = true, .noSurface = false}, CKvString()) {}
        bool ToolTipDependsOnPoint() const override { return true; }
        CKvString GetToolTip(const CKvPoint& point) const override {
            CKvPoint local = point;
            MapPointToLocal(local);
            return CKvString(local.x >= scrollZone ? "Scroll" : "Slide");
        }
        void Paint(CKvPaintScope&, const CKvRect& paintRect) override { scrollZone = paintRect.Width() - 40; }
        std::int32_t scrollZone = 0;
    };
    host.view = {0, 0, 1000, 800};
    auto* clip = new Zoned(host.root.get());
    host.root->RenderChildren(false);
    Event(EMouseKind::Move, 380, 50, clip);
    ASSERT_EQ(caption->GetText().Str(), "Scroll");
    const struct {
        CKvRect zoomed;
        const char* painted;
    } cases[] = {{{200, 0, 400, 100}, "Scroll"}, {{0, 0, 1000, 100}, "Slide"}};
    for (const auto& [zoomed, painted] : cases) {
        clip->SetGeometry(zoomed, true);
        Event(EMouseKind::Wheel, 380, 50, clip);
        Event(EMouseKind::Move, 380, 50, clip);
        EXPECT_EQ(caption->GetText().Str(), "Scroll") << zoomed.Width();
        // A pass that draws only the picture leaves the clip to paint: the tip goes on waiting for it.
        overlays.AfterPaint();
        EXPECT_EQ(caption->GetText().Str(), "Scroll") << zoomed.Width();
        host.root->RenderChildren(false);
        overlays.AfterPaint();
        EXPECT_EQ(caption->GetText().Str(), painted) << zoomed.Width();
        clip->SetGeometry({0, 0, 400, 100}, true);
        host.root->RenderChildren(false);
        Event(EMouseKind::Move, 380, 50, clip);
    }
    // A key that hides the tip before the paint leaves it hidden.
    clip->SetGeometry({200, 0, 400, 100}, true);
    Event(EMouseKind::Wheel, 380, 50, clip);
    overlays.OnKeyEvent(CKvKeyEvent(nullptr, 'P', 0, true, false, false, false));
    host.root->RenderChildren(false);
    overlays.AfterPaint();
    EXPECT_TRUE(caption->GetText().IsEmpty());
}

// A panel that grows under a pointer that stays put, with no key pressed (a clip played into shows its page): the
// tip of the window that was there goes.
TEST_F(DragAndDrop, ATooltipGoesWhenAnotherWindowComesUnderAPointerThatStaysPut) {
    auto [clip, panel] = ClipAbovePanel("Change in point", "Look");
    Event(EMouseKind::Move, 5, 350, clip);
    ASSERT_EQ(caption->GetText().Str(), "Change in point");
    // Laid out again with the clip still under the pointer, or a drag under way: the tip stays.
    clip->SetGeometry({0, 0, 1000, 380}, true);
    overlays.FollowLayout(*host.root);
    EXPECT_EQ(caption->GetText().Str(), "Change in point");
    // The panel grows under the pointer: the clip's tip goes, and the next move shows the panel's.
    panel->SetGeometry({0, 300, 1000, 800}, true);
    overlays.FollowLayout(*host.root);
    EXPECT_TRUE(caption->GetText().IsEmpty());
    Event(EMouseKind::Move, 6, 350, panel);
    EXPECT_EQ(caption->GetText().Str(), "Look");
}

// A key that shows a panel moves another window under a pointer that stays put: the clip's tip waiting to show
// must not come up over the panel, and the next move shows the panel's own.
TEST_F(DragAndDrop, AKeyHidesTheTooltipAndTheNextMoveShowsTheWindowsThenUnder) {
    auto [clip, panel] = ClipAbovePanel("Slide", "Enable Layer Compositing");
    const auto key = [&](std::uint32_t code, bool pressed) {
        overlays.OnKeyEvent(CKvKeyEvent(nullptr, code, 0, pressed, false, false, false));
    };
    Event(EMouseKind::Move, 100, 300, clip);
    key(0x01000023, true);  // Alt, held for the clip's drag past its reel end: the tip stays
    EXPECT_EQ(caption->GetText().Str(), "Slide");
    key('P', true);
    EXPECT_TRUE(caption->GetText().IsEmpty());
    host.clock.AdvanceMs(1001);
    host.timers.RunDue();
    EXPECT_FALSE(caption->IsVisible());
    key('P', false);
    Event(EMouseKind::Move, 101, 300, panel);
    EXPECT_EQ(caption->GetText().Str(), "Enable Layer Compositing");
    // The window under the pointer is the same after the key, and its tip comes back with the next move.
    key('P', true);
    Event(EMouseKind::Move, 102, 300, panel);
    EXPECT_EQ(caption->GetText().Str(), "Enable Layer Compositing");
}

TEST(SplashWindow, SweepsItsBarFromItsOwnThread) {
    PixelHost host;
    auto splash = std::make_unique<CKvSplashWindow>(host.root.get(), "Tintara");
    EXPECT_LT(splash->GetProgress(), 0.0);
    splash->CentreInRect(host.view);
    EXPECT_EQ(splash->GetRect().Width(), 702);
    EXPECT_EQ(splash->GetRect().left, (1920 - 702) / 2);
    const double start = splash->GetProgress();
    // However long a loaded machine keeps the splash's thread waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (splash->GetProgress() == start && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(splash->GetProgress(), start);
    while (splash->GetProgress() < 0.2) splash->Advance();
    host.clock.AdvanceMs(30);
    host.timers.RunDue();
    EXPECT_TRUE(splash->IsInvalid());
    splash->Render(false);
    EXPECT_EQ(PixelHost::PixelOf(*splash, 226, 391), 0xFF6E7324u);  // the bar's frame
    EXPECT_EQ(PixelHost::PixelOf(*splash, 351, 391), 0xFF8DA831u);  // its fill
    EXPECT_TRUE(SaveSnapshot("splash", splash->GetRect(), {splash.get()}));
    splash.reset();  // stops the thread first
}
