#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <vector>

#include "Snapshot.h"
#include "WidgetHost.h"
#include "raster/UIResources.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/TabBar.h"
#include "ui/widgets/TreeControl.h"

namespace {

/// The panel under the gallery: a surface of its own in the panel grey, so that the controls show as they do in
/// the program.
struct GalleryPanel : CKvWindow {
    explicit GalleryPanel(CKvWindowContainer* parent)
        : CKvWindow(parent, {0, 0, 860, 420}, {.visible = true, .noSurface = false}, CKvString("gallery")) {
        SetBackground(0xFF2D2D2Du);
    }
    bool OnEvent(CKvEvent& event) override { return event.GetType() != EEventType::Mouse; }
};

}  // namespace

// Every control of the widget set on one page, in its usual states, as a person would check them: written to
// gallery.png in $TINTARA_UI_SHOTS. The test itself checks that every control drew something and that no picture
// it asked for fell back to the bundle's stand-in.
TEST(Gallery, EveryControlOnOnePage) {
    PixelHost host;
    ASSERT_TRUE(host.bundleLoaded);
    auto* panel = new GalleryPanel(host.root.get());
    CKvWindowContainer* at = &panel->GetChildren();

    // Buttons in each style, and in their states.
    new CKvButton(at, {10, 10, 100, 32}, {.text = CKvString("Render")});
    auto* hot = new CKvButton(at, {110, 10, 200, 32}, {.text = CKvString("Highlighted")});
    hot->SetHighlighted(true);
    new CKvButton(at, {210, 10, 300, 32}, {.text = CKvString("Flat"), .style = EButtonStyle::Flat});
    auto* toggled =
        new CKvButton(at, {310, 10, 340, 32},
                      {.iconName = CKvString("LoopModeLoop"), .toggle = true, .style = EButtonStyle::TintedIcon});
    toggled->SetChecked(true, false);
    new CKvButton(at, {345, 10, 375, 32}, {.iconName = CKvString("Eyedropper"), .style = EButtonStyle::TintedIcon});
    new CKvButton(at, {380, 10, 470, 32}, {.text = CKvString("Plain box"), .style = EButtonStyle::PlainBox});
    auto* swatch = new CKvButton(at, {480, 10, 530, 32}, {.style = EButtonStyle::ColourSwatch});
    swatch->SetColour(0xFF00BBFFu);
    auto* disabled = new CKvButton(at, {540, 10, 630, 32}, {.text = CKvString("Disabled")});
    disabled->SetEnabled(false);

    // Check and radio buttons, a label.
    new CKvCheckButton(at, {10, 45, 150, 63}, true, CKvString("Show burn-in"), true, 0, CKvString("check"));
    new CKvCheckButton(at, {160, 45, 300, 63}, true, CKvString("Loop playback"), false, 0, CKvString("check2"));
    new CKvCheckButton(at, {310, 45, 400, 63}, true, CKvString("Left eye"), true, 1, CKvString("radio1"));
    new CKvCheckButton(at, {410, 45, 500, 63}, true, CKvString("Right eye"), false, 1, CKvString("radio2"));
    new CKvLabel(at, {520, 47}, 0, 3, true, CKvString("A label"));

    // Value controls.
    auto* dropDown = new CKvDropDown(at, {10, 80, 170, 101}, true, false, CKvString("drop"));
    for (const char* item : {"Full resolution", "Half", "Quarter"}) dropDown->AddItem(CKvString(item));
    dropDown->SetCurrentIndex(0, false);
    new CKvEditBox(at, {180, 80, 340, 101}, {.text = CKvString("A001_C002.mov")});
    new CKvEditBox(at, {350, 80, 430, 101}, {.text = CKvString("1.25"), .type = EEditValueType::Float});
    auto* slider =
        new CKvSlider(at, {440, 80, 640, 101},
                      {.value = 0.25, .defaultValue = 0, .rangeStart = -1, .rangeEnd = 1, .resetButton = true});
    slider->SetLabel(CKvString("Lift"), true);

    // Tabs, a list, a check list and a tree.
    auto* tabs = new CKvTabBar(at, {10, 115, 430, 140}, {.withButtons = true});
    for (const char* title : {"Grade", "Masks", "Pan and scan"}) (void)tabs->InsertTab(CKvString(title), nullptr, 99);
    auto* list = new CKvListBox(at, {10, 150, 200, 410}, true, CKvString("list"));
    for (const char* row : {"Reel 1", "Reel 2", "Reel 3", "Reel 4"}) list->AddRow(CKvString(row), nullptr);
    list->SetCurrentRow(1, false);
    auto* checks = new CKvCheckListBox(at, {210, 150, 400, 410}, true, CKvString("checks"));
    for (const char* row : {"Red", "Green", "Blue"}) checks->AddRow(CKvString(row), nullptr);
    auto* tree = new CKvTreeControl(at, {410, 150, 600, 410}, true, true, false);
    CKvTreeNode* shots = tree->AddNode(CKvString("Shots"), nullptr, nullptr, false);
    for (const char* shot : {"A001", "A002", "B001"}) tree->AddNode(CKvString(shot), nullptr, shots, false);
    tree->AddNode(CKvString("Looks"), nullptr, nullptr, false);
    shots->SetExpanded(true, true);
    tree->SetCurrentNode(shots->GetChild(1), false);

    // A message box over it all.
    auto* box =
        new CKvMessageDialog(host.root.get(), panel, CKvString("Overwrite"), CKvString("The file exists. Replace it?"),
                             EDialogButton::OK | EDialogButton::Cancel, 220);
    box->Move({620, 200});
    host.Dispatch();

    panel->Render(true);
    box->Render(true);
    std::vector<const CKvWindow*> windows;
    CollectShownWindows(*panel, windows);
    CollectShownWindows(*box, windows);
    for (const CKvWindow* window : windows) {
        if (window->GetParentWindow() != panel || !window->GetSurface()) continue;
        // Something other than the background was drawn in every control.
        bool drew = false;
        for (int y = 0; y < window->Height() && !drew; ++y) {
            for (int x = 0; x < window->Width() && !drew; ++x) {
                std::uint32_t pixel = 0;
                drew = window->GetSurface()->GetPixel({x, y}, pixel) && pixel != 0 && pixel != 0xFF2D2D2Du;
            }
        }
        EXPECT_TRUE(drew) << window->GetName().Str() << " at " << window->GetRect().left << ","
                          << window->GetRect().top;
    }
    for (const char* icon : {"LoopModeLoop", "Eyedropper", "ArrowDown", "ArrowRight", "CheckMark"}) {
        EXPECT_NE(g_UIResources->GetImage(icon), g_UIResources->GetImage("_notfound")) << icon;
    }
    EXPECT_TRUE(SaveSnapshot("gallery", {0, 0, 860, 420}, windows));
}

// Every window test's host fails a test in which a window asked for a picture that the bundle lacks, however
// many times, and a test that means to ask can take the names first.
TEST(Gallery, APictureThatFallsBackToTheStandInFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            PixelHost host;
            for (int i = 0; i < 2; ++i)
                new CKvButton(host.root.get(), {0, 0, 40, 20}, {.iconName = CKvString("NoSuchIcon")});
        },
        "the picture \"NoSuchIcon\", which the bundle lacks");
    PixelHost host;
    new CKvButton(host.root.get(), {0, 0, 40, 20}, {.iconName = CKvString("NoSuchIcon")});
    EXPECT_EQ(host.TakeMissingImages(), std::vector<std::string>{"NoSuchIcon"});
}
