#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/settings/Property.h"
#include "panels/grading/FormatOptionsView.h"
#include "support/TempFolder.h"
#include "support/ui/PixelHost.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Slider.h"

namespace {

/// Options in a map, with the changes counted.
class MapStore final : public IKvFormatOptionStore {
public:
    std::unique_ptr<CKvProperty> FindOption(const CKvString& name) const override {
        const auto found = options.find(name.GetText());
        if (found == options.end()) return nullptr;
        return std::make_unique<CKvProperty>(name, CKvString(found->second.c_str()));
    }
    void StoreOption(const CKvString& name, const CKvString& value, bool) override {
        options[name.GetText()] = value.GetText();
    }
    void RemoveOption(const CKvString& name) override { options.erase(name.GetText()); }
    void OnOptionChanged(bool unload) override {
        ++changes;
        unloads += unload ? 1 : 0;
    }

    std::map<std::string, std::string> options;
    int changes = 0;
    int unloads = 0;
};

/// An option view over a folder of templates, in a test host.
struct OptionPage {
    explicit OptionPage(const std::string& markup) {
        folder.WriteFile("Test.kvtp", markup);
        view = new CKvFormatOptionsView(host.root.get(), {0, 0, 800, 400}, store, CKvString(folder.Path().c_str()));
    }
    ~OptionPage() { delete view; }
    void Show(bool editable = true) { view->ShowTemplate(CKvString("Test"), editable); }
    template <class T>
    T& Control(const char* name) const {
        CKvWindow* window = view->FindControl(CKvString(name));
        EXPECT_NE(window, nullptr) << name;
        return dynamic_cast<T&>(*window);
    }

    PixelHost host;
    TempFolder folder;
    MapStore store;
    CKvFormatOptionsView* view = nullptr;
};

TEST(FormatOptionsView, NamesSizesAndReloadOptions) {
    OptionPage page(R"(<checkbox name="Gamma,reload" label="Gamma"> <checkbox name="Look,up" size="40">
        <editbox name="Tiny" size="5"> <editbox name="Plain">)");
    page.Show();
    ASSERT_NE(page.view->FindControl(CKvString("Look,up")), nullptr) << "a comma with another ending stays";
    const CKvWindow& gamma = page.Control<CKvCheckButton>("Gamma");
    EXPECT_EQ(gamma.Width(), 15);
    EXPECT_EQ(gamma.Height(), 15);
    EXPECT_EQ(page.Control<CKvCheckButton>("Look,up").Width(), 40);
    EXPECT_EQ(page.Control<CKvEditBox>("Tiny").Width(), 21);
    EXPECT_EQ(page.Control<CKvEditBox>("Plain").Width(), 64);

    // A reload option lays the page out again with new controls; another option does not.
    const CKvWindow* before = page.view->FindControl(CKvString("Plain"));
    page.view->ApplyOption(CKvString("Look,up"), CKvString("1"));
    EXPECT_EQ(page.view->FindControl(CKvString("Plain")), before);
    page.view->ApplyOption(CKvString("Gamma"), CKvString("1"));
    EXPECT_EQ(page.store.options["Gamma"], "1");
    EXPECT_TRUE(page.Control<CKvCheckButton>("Gamma").IsChecked());
    EXPECT_EQ(page.store.changes, 2);
}

TEST(FormatOptionsView, SlidersTakeTheirStyleAndColoursFromTheTemplate) {
    OptionPage page(R"(<slider name="Plain"> <slider name="Relative" simpleslider="off" mincolor="red">
        <slider name="Tinted" mincolor="0,0,255" maxcolor="white">)");
    page.Show();
    std::uint32_t ownLow = 0, ownHigh = 0;
    page.Control<CKvSlider>("Plain").GetColours(ownLow, ownHigh);
    const struct {
        const char* name;
        bool position;
        std::uint32_t low, high;
    } cases[] = {{"Plain", true, ownLow, ownHigh},
                 {"Relative", false, 0xFF0000FFu, ownHigh},
                 {"Tinted", true, 0xFFFF0000u, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        const CKvSlider& slider = page.Control<CKvSlider>(c.name);
        EXPECT_EQ(slider.IsPositionSlider(), c.position) << c.name;
        std::uint32_t low = 0, high = 0;
        slider.GetColours(low, high);
        EXPECT_EQ(low, c.low) << c.name;
        EXPECT_EQ(high, c.high) << c.name;
    }
}

TEST(FormatOptionsView, DropDownsStoreValuesOrIndexesAndFollowTheStore) {
    OptionPage page(R"(<dropdown name="Split" items="|one, two|three"> <dropdown name="Index" items="a,b,c">
        <dropdown name="Valued" items="Low,High" values="lo,hi" default="1">)");
    page.Show();
    auto& split = page.Control<CKvDropDown>("Split");
    ASSERT_EQ(split.GetCount(), 2);
    EXPECT_EQ(split.GetItem(0).text, CKvString("one, two"));

    // An item without a value stores its index.
    auto& index = page.Control<CKvDropDown>("Index");
    index.SetCurrentIndex(2, true);
    page.host.Dispatch();
    EXPECT_EQ(page.store.options["Index"], "2");
    auto& valued = page.Control<CKvDropDown>("Valued");
    EXPECT_EQ(valued.GetCurrentIndex(), 1) << "no stored value: the default index";
    valued.SetCurrentIndex(0, true);
    page.host.Dispatch();
    EXPECT_EQ(page.store.options["Valued"], "lo");

    // Showing again follows the store: a value, else the index the text gives, else the first item.
    const struct {
        const char* stored;
        int index;
    } cases[] = {{"HI", 1}, {"1", 1}, {"none", 0}};
    for (const auto& c : cases) {
        page.store.options["Valued"] = c.stored;
        page.Show();
        EXPECT_EQ(valued.GetCurrentIndex(), c.index) << c.stored;
    }
}

TEST(FormatOptionsView, ConditionsReadOnlyTheStoreAndEnableRulesGreyControlsOut) {
    OptionPage page(R"(<disable><editbox name="Off"><checkbox name="Flag" default="1"><enable>
        <if condition="Flag"><editbox name="Shown"></if><editbox name="On">)");
    page.Show();
    EXPECT_FALSE(page.Control<CKvEditBox>("Off").IsEnabled());
    EXPECT_TRUE(page.Control<CKvCheckButton>("Flag").IsChecked()) << "the default shows";
    EXPECT_TRUE(page.Control<CKvEditBox>("On").IsEnabled());
    EXPECT_EQ(page.view->FindControl(CKvString("Shown")), nullptr) << "a default is no stored value";

    page.store.options["Flag"] = "yes";
    page.view->Rebuild();
    EXPECT_NE(page.view->FindControl(CKvString("Shown")), nullptr);

    // Not editable: every control is greyed out, whatever ENABLE says.
    page.Show(false);
    EXPECT_FALSE(page.Control<CKvEditBox>("On").IsEnabled());
    EXPECT_FALSE(page.Control<CKvEditBox>("Shown").IsEnabled());
}

TEST(FormatOptionsView, IntegerSlidersTruncateAndUnloadAsksForTheFramesToGo) {
    OptionPage page(R"(<slider name="Steps" int="1" max="10"> <slider name="Gain" max="4"> <unload>)");
    page.Show();
    const auto slide = [&](const char* name, double value) {
        auto& slider = page.Control<CKvSlider>(name);
        page.host.Deliver(std::make_unique<CKvSliderEvent>(page.view, &slider, ESliderEventKind::Change, false, value));
        page.host.Dispatch();
    };
    slide("Steps", 2.7);
    EXPECT_EQ(page.store.options["Steps"], "2");
    slide("Gain", 0.125);
    EXPECT_EQ(page.store.options["Gain"], "0.125");
    EXPECT_EQ(page.store.unloads, 2);

    // A template that cannot be read says so.
    page.view->ShowTemplate(CKvString("Missing"), true);
    EXPECT_EQ(page.view->FindControl(CKvString("Gain")), nullptr);
}

}  // namespace
