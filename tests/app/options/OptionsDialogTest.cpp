#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/SettingsController.h"
#include "app/options/OptionPlaceholders.h"
#include "app/options/OptionsDialog.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "core/settings/Property.h"
#include "media/plugins/LoaderPlugInRegistry.h"
#include "support/TempFolder.h"
#include "support/ui/PixelHost.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/Slider.h"

namespace {

/// Refuses a cache share above 80 percent and puts 80 in its place, as the settings controller does.
class CacheRule final : public IKvSettingsValidator {
public:
    bool Validate(const CKvString& key, IKvSettings*, CKvProperty* property, CKvString& message) override {
        if (!key.EqualsNoCase("System.Cache.RAMPercentage") || property->GetUInt(0) <= 80) return true;
        property->SetString(CKvString("80"));
        message = "RAM percentage must not exceed 80%";
        return false;
    }
};

/// An options dialog over an observable store, with one page made from `page`.
class OptionsDialogs : public ::testing::Test {
protected:
    OptionsDialogs() { store.SetValidator(&rule); }
    ~OptionsDialogs() override {
        delete dialog;
        store.SetValidator(nullptr);
    }
    CKvOptionsPage& Show(const char* page) {
        dialog = new CKvOptionsDialog(host.root.get(), {20, 20, 700, 550}, store, nullptr);
        EXPECT_TRUE(dialog->AddPage(CKvString(page), CKvString("Page")));
        return *dialog->GetCurrentPage();
    }
    template <typename Control>
    Control& Find(const char* key) {
        auto* control = dynamic_cast<Control*>(dialog->GetCurrentPage()->FindControl(CKvString(key)));
        EXPECT_NE(control, nullptr) << key;
        return *control;
    }
    std::string Stored(const char* key) { return store.GetString(CKvString(key), CKvString("(none)")).Str(); }

    PixelHost host;
    CKvString text;
    CKvObservableSettings store{&text, CKvString("values"), false};
    CacheRule rule;
    CKvOptionsDialog* dialog = nullptr;
};

TEST_F(OptionsDialogs, CheckBoxesButtonsAndSlidersWriteWhatTheyShow) {
    Show(
        "<checkbox name=\"A\"> <checkbox name=\"B\" size=10 default=1> <button name=\"Count\" label=\"Go\">"
        "<slider name=\"Quarter\" default=0.5> <slider name=\"Whole\" int=1 max=10>");
    auto& a = Find<CKvCheckButton>("A");
    auto& b = Find<CKvCheckButton>("B");
    EXPECT_EQ(a.Width(), 15);
    EXPECT_EQ(a.Height(), 15);
    EXPECT_EQ(b.Width(), 21);  // the smallest size
    EXPECT_FALSE(a.IsChecked());
    EXPECT_TRUE(b.IsChecked());
    a.SetChecked(true, true);
    host.Dispatch();
    EXPECT_EQ(Stored("A"), "1");

    auto& button = Find<CKvButton>("Count");
    for (int i = 0; i < 3; ++i)
        host.PostEvent(std::make_unique<CKvButtonEvent>(dialog->GetCurrentPage(), &button, EButtonEventKind::Click));
    host.Dispatch();
    EXPECT_EQ(Stored("Count"), "3");

    auto& quarter = Find<CKvSlider>("Quarter");
    EXPECT_DOUBLE_EQ(quarter.GetValue(), 0.5);
    quarter.SetValue(0.25, true, false);
    auto& whole = Find<CKvSlider>("Whole");
    whole.SetValue(7.8, true, false);
    host.Dispatch();
    EXPECT_EQ(Stored("Quarter"), "0.25");
    EXPECT_EQ(Stored("Whole"), "8") << "the whole number the slider shows";
}

TEST_F(OptionsDialogs, ASliderShowsItsValueAboveItsTrackAndItsButtonPutsTheDefaultBack) {
    Show("<slider name=\"Share\" min=10 max=80 default=50 int=1 unit=\"%\" size=200>");
    auto& slider = Find<CKvSlider>("Share");
    // The value's line above the track carries text at the default too: a page has no HUD to show it.
    const auto lit = [&slider] {
        slider.Render(true);
        const CKvWindow* overlay = slider.GetValueOverlay();
        if (overlay == nullptr || !overlay->IsVisible()) return 0;
        int count = 0;
        for (int y = 0; y < slider.GetTrackRect().top; ++y)
            for (int x = 0; x < slider.Width(); ++x) count += (PixelHost::PixelOf(*overlay, x, y) & 0xFF) > 0x60;
        return count;
    };
    EXPECT_GT(lit(), 20) << "no value text";
    EXPECT_EQ(slider.GetValueText().Str(), "50%");
    ASSERT_NE(slider.GetResetButton(), nullptr);
    store.Set(CKvString("Share"), 70u);
    slider.Render(true);
    EXPECT_TRUE(slider.GetResetButton()->IsVisible()) << "away from its default";
    slider.GetResetButton()->OnClick();
    host.Dispatch();
    EXPECT_EQ(Stored("Share"), "50");
}

TEST_F(OptionsDialogs, DropDownsTakeTheirItemsValuesAndSeparators) {
    store.Set(CKvString("Twice"), CKvString("x"));
    Show(
        "<dropdown name=\"Bars\" items=\"|a,b|c\"> <dropdown name=\"Short\" items=\"One,Two\" values=\"x\">"
        " <dropdown name=\"Twice\" items=\"First,Second,Third\" values=\"x,y,X\">");
    auto& bars = Find<CKvDropDown>("Bars");
    ASSERT_EQ(bars.GetCount(), 2);
    EXPECT_EQ(bars.GetItem(0).text.Str(), "a,b");
    EXPECT_EQ(bars.GetItem(1).text.Str(), "c");
    bars.SetCurrentIndex(1, true);
    auto& brief = Find<CKvDropDown>("Short");
    brief.SetCurrentIndex(1, true);  // "Two" has no value: its index is stored
    host.Dispatch();
    EXPECT_EQ(Stored("Bars"), "1");
    EXPECT_EQ(Stored("Short"), "1");
    EXPECT_EQ(Find<CKvDropDown>("Twice").GetCurrentIndex(), 2) << "the later equal value wins";
}

TEST_F(OptionsDialogs, AReloadKeyRebuildsThePageAndARefusalPutsTheControlBack) {
    store.Set(CKvString("Playback.LoopMode"), 0u);
    Show(
        "<dropdown name=\"Playback.LoopMode,reload\" values=\"0,1,2\">"
        "<if condition=\"Playback.LoopMode\"><checkbox name=\"Looping\"></if>"
        "<if condition=\"Playback.MirrorAuto,1\"><checkbox name=\"Mirror\"></if>"
        "<editbox name=\"System.Cache.RAMPercentage\" type=uint> <editbox name=\"A,B,reload\">");
    CKvOptionsPage& page = *dialog->GetCurrentPage();
    EXPECT_NE(page.FindControl(CKvString("Mirror")), nullptr) << "a missing setting takes the condition's default";
    EXPECT_EQ(page.FindControl(CKvString("Looping")), nullptr);
    EXPECT_NE(page.FindControl(CKvString("A,B,reload")), nullptr) << "two commas: the name is taken whole";
    store.Set(CKvString("Playback.LoopMode"), 1u);
    host.Dispatch();
    EXPECT_NE(page.FindControl(CKvString("Looping")), nullptr) << "the page was built again";

    // A list of numbers follows the stored number by value, not as an index.
    ASSERT_NE(page.FindControl(CKvString("Playback.LoopMode")), nullptr);

    auto& percent = Find<CKvEditBox>("System.Cache.RAMPercentage");
    percent.SetText(CKvString("90"), true);
    host.Dispatch();
    EXPECT_EQ(Stored("System.Cache.RAMPercentage"), "80");
    EXPECT_EQ(percent.GetText().Str(), "80");
    EXPECT_EQ(dialog->GetMessage().Str(), "RAM percentage must not exceed 80%");
}

TEST_F(OptionsDialogs, ANumberValuedListFollowsItsSettingByValueAndOnlyLinuxConditionsHold) {
    Show(
        "<dropdown name=\"Width\" values=\"1920,1280\"> <if condition=\"Linux\"><checkbox name=\"Here\"></if>"
        "<if condition=\"Windows\"><checkbox name=\"There\"></if>");
    store.Set(CKvString("Width"), 1280u);
    EXPECT_EQ(Find<CKvDropDown>("Width").GetCurrentIndex(), 1);
    store.Set(CKvString("Width"), 1u);  // no such value: an index
    EXPECT_EQ(Find<CKvDropDown>("Width").GetCurrentIndex(), 1);
    store.Set(CKvString("Width"), 0u);
    EXPECT_EQ(Find<CKvDropDown>("Width").GetCurrentIndex(), 0);
    EXPECT_NE(dialog->GetCurrentPage()->FindControl(CKvString("Here")), nullptr);
    EXPECT_EQ(dialog->GetCurrentPage()->FindControl(CKvString("There")), nullptr);
}

TEST_F(OptionsDialogs, TheSelectedPageIsKeptAndAnUnreadableFileAddsNoPage) {
    TempFolder folder;
    folder.WriteFile("One.kvtp", "<checkbox name=\"One\">");
    const CKvString file(folder.File("One.kvtp").c_str());
    dialog = new CKvOptionsDialog(host.root.get(), {20, 20, 700, 550}, store, nullptr);
    EXPECT_TRUE(dialog->AddPage(file, CKvString("One")));
    EXPECT_FALSE(dialog->AddPage(CKvString(folder.File("Missing.kvtp").c_str()), CKvString("Missing")));
    EXPECT_TRUE(dialog->AddPage(CKvString("<checkbox name=\"Two\">"), CKvString("Two")));
    EXPECT_EQ(dialog->GetPageList().GetRowCount(), 2u);
    EXPECT_NE(dialog->GetCurrentPage()->FindControl(CKvString("One")), nullptr);
    dialog->SelectPage(1);
    EXPECT_NE(dialog->GetCurrentPage()->FindControl(CKvString("Two")), nullptr);
    delete dialog;
    dialog = nullptr;
    EXPECT_EQ(Stored("Application.SelectedOptionsPage"), "1");
}

TEST_F(OptionsDialogs, TheCameraRawConditionAndBoardCountAskTheLoaderPlugIns) {
    // The tests' own camera-raw plug-in, reporting 16 decodes at once: two accelerator boards.
    TempFolder modules;
    std::filesystem::copy_file((GetProgramFolder() + "cmt1.kvf").Str(), modules.File("cmt1.kvf"));
    ASSERT_EQ(setenv("KVEX_TEST_UNITS", "16", 1), 0);
    const char* page = "<if condition=\"PlugIn.R3D\"><checkbox name=\"Raw\"></if>";
    struct Case {
        std::string folder;
        bool shown;
        std::string boards;
    };
    for (const Case& c : {Case{modules.Path(), true, "2"}, Case{TempFolder().Path(), false, "None"}}) {
        CKvLoaderPlugInRegistry::Instance().SetModuleFolder(CKvString(c.folder.c_str()));
        delete dialog;
        Show(page);
        EXPECT_EQ(dialog->GetCurrentPage()->FindControl(CKvString("Raw")) != nullptr, c.shown) << c.folder;
        CKvString text("%REDROCKETS%");
        CKvSettingsController(store).ExpandPlaceholders(text);
        EXPECT_EQ(text.Str(), c.boards) << c.folder;
        store.SetValidator(&rule);  // the controller took its place while it lived
    }
    CKvLoaderPlugInRegistry::Instance().SetModuleFolder(CKvString());
    unsetenv("KVEX_TEST_UNITS");
}

}  // namespace
