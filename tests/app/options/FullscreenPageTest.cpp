#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FakeDisplayModes.h"
#include "app/MainWindowPlacement.h"
#include "app/SettingsController.h"
#include "app/options/OptionsDialog.h"
#include "core/settings/ObservableSettings.h"
#include "support/ui/PixelHost.h"
#include "ui/widgets/DropDown.h"

namespace {

/// The shipped full-screen page over a screen with FakeModes' modes, through the real settings controller.
struct FullscreenPage : testing::Test {
    FullscreenPage() {
        controller.SetMainWindowPlacement(&placement);
        dialog = new CKvOptionsDialog(host.root.get(), {20, 20, 700, 550}, store, &controller);
        EXPECT_TRUE(dialog->AddPage(
            CKvString((std::string(TINTARA_SOURCE_DIR) + "/data/options/Fullscreen.kvtp").c_str()), CKvString("Page")));
    }
    ~FullscreenPage() override {
        delete dialog;
        controller.SetMainWindowPlacement(nullptr);
    }
    CKvDropDown* List(const char* field) const {
        return dynamic_cast<CKvDropDown*>(
            dialog->GetCurrentPage()->FindControl(CKvString("Application.MainWindow.Fullscreen.") + field));
    }
    static std::vector<std::string> Items(const CKvDropDown& list) {
        std::vector<std::string> items;
        for (int i = 0; i < list.GetCount(); ++i) items.push_back(list.GetItem(i).text.Str());
        return items;
    }
    /// Chooses the item as a click does, and lets the page rebuild (the rebuild is an event of its own).
    void Choose(const char* field, const std::string& item) {
        CKvDropDown* list = List(field);
        ASSERT_NE(list, nullptr) << field;
        const std::vector<std::string> items = Items(*list);
        const auto at = std::find(items.begin(), items.end(), item);
        ASSERT_NE(at, items.end()) << item;
        list->SetCurrentIndex(static_cast<std::int32_t>(at - items.begin()), true);
        host.Dispatch();
        host.Dispatch();
    }

    PixelHost host;
    CKvString text;
    CKvObservableSettings store{&text, CKvString("values"), false};
    CKvSettingsController controller{store};
    FakeModes modes;
    CKvMainWindowPlacement placement{store, modes, nullptr, CKvRect{0, 0, 1919, 1049}};
    CKvOptionsDialog* dialog = nullptr;
};

TEST_F(FullscreenPage, ChoosingTheScreenModeShowsItsListsAtOnceAndEachChoiceNarrowsTheNext) {
    EXPECT_EQ(List("Width"), nullptr) << "the whole desktop needs no mode";
    Choose("Mode", "The screen in the mode below");
    ASSERT_NE(List("Width"), nullptr) << "the page did not show the mode's lists";
    EXPECT_EQ(Items(*List("Width")), (std::vector<std::string>{"1024", "1920", "1280"}));
    EXPECT_EQ(Items(*List("Height")), std::vector<std::string>{"1080"});
    EXPECT_EQ(Items(*List("Hz")), (std::vector<std::string>{"60", "75"}));
    EXPECT_EQ(List("Width")->GetItem(List("Width")->GetCurrentIndex()).text.Str(), "1920");

    // Another width: the controller chooses its mode and the page shows that mode's lists, selected by value.
    Choose("Width", "1280");
    ASSERT_NE(List("Height"), nullptr);
    EXPECT_EQ(Items(*List("Height")), std::vector<std::string>{"1024"});
    EXPECT_EQ(Items(*List("Hz")), std::vector<std::string>{"85"});
    EXPECT_EQ(List("Width")->GetItem(List("Width")->GetCurrentIndex()).text.Str(), "1280");
    EXPECT_EQ(store.GetUInt(CKvString("Application.MainWindow.Fullscreen.Hz"), 0), 85u);

    Choose("Mode", "The whole desktop");
    EXPECT_EQ(List("Width"), nullptr);
}

}  // namespace
