#include <gtest/gtest.h>

#include "core/settings/Settings.h"
#include "panels/browsers/BrowserHost.h"
#include "panels/browsers/desktop/FileFilterControl.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"

namespace {

struct FilterEvents : CKvWindow {
    explicit FilterEvents(CKvWindowContainer* parent)
        : CKvWindow(parent, {0, 0, 10, 10}, {.visible = true, .noSurface = true}, CKvString("filters")) {}
    bool OnEvent(CKvEvent& event) override {
        if (event.GetType() != EEventType::FileFilter) return false;
        ++events;
        return true;
    }
    int events = 0;
};

class FileFilters : public ::testing::Test {
protected:
    std::unique_ptr<CKvFileFilterControl> Make() {
        return std::make_unique<CKvFileFilterControl>(host.root.get(), CKvPoint{10, 10}, 400, &store, target, true);
    }
    std::vector<std::string> Entries(const CKvFileFilterControl& control) const {
        std::vector<std::string> entries;
        for (int i = 0; i < control.GetDropDown().GetCount(); ++i)
            entries.push_back(control.GetDropDown().GetItem(i).text.Str());
        return entries;
    }
    void Name(CKvFileFilterControl& control, const char* name) {
        host.Deliver(std::make_unique<CKvButtonEvent>(&control, &control.GetAddButton(), EButtonEventKind::Click));
        host.SetFocus(&control.GetNameBox());
        for (const char* c = name; *c; ++c)
            host.Deliver(std::make_unique<CKvKeyEvent>(&control.GetNameBox(), static_cast<std::uint32_t>(*c),
                                                       static_cast<char16_t>(*c), true, false, false, false));
        host.Deliver(
            std::make_unique<CKvKeyEvent>(&control.GetNameBox(), EKeyCode::Return, 0, true, false, false, false));
        host.Dispatch();
    }

    CKvString buffer;
    CKvSettings store{&buffer, CKvString("Settings"), false};
    PixelHost host;
    FilterEvents* target = new FilterEvents(host.root.get());
};

}  // namespace

TEST_F(FileFilters, AFreshControlHoldsTheCurrentEntryAndTypedFiltersGoThere) {
    auto control = Make();
    EXPECT_EQ(Entries(*control), (std::vector<std::string>{"Current"}));
    EXPECT_FALSE(control->GetDeleteButton().IsEnabled());
    control->SetCurrentFilter(CKvString("*.dpx,*.exr"));
    EXPECT_EQ(control->GetCurrentFilter().Str(), "*.dpx,*.exr");
    host.Dispatch();
    EXPECT_EQ(target->events, 0);  // the owner applies what it typed itself
}

TEST_F(FileFilters, NamingKeepsAFilterAndDeletingItLeavesItInUse) {
    auto control = Make();
    control->SetCurrentFilter(CKvString("*.dpx"));
    Name(*control, "Scans");  // the Current entry takes the name
    EXPECT_EQ(Entries(*control), (std::vector<std::string>{"Scans"}));
    EXPECT_TRUE(control->GetDeleteButton().IsEnabled());
    EXPECT_TRUE(control->GetDropDown().IsVisible());
    EXPECT_FALSE(control->GetNameBox().IsVisible());
    Name(*control, "Plates");  // a favourite chosen: a copy under the new name
    EXPECT_EQ(Entries(*control), (std::vector<std::string>{"Scans", "Plates"}));
    EXPECT_EQ(control->GetCurrentFilter().Str(), "*.dpx");

    host.Deliver(std::make_unique<CKvButtonEvent>(control.get(), &control->GetDeleteButton(), EButtonEventKind::Click));
    EXPECT_EQ(Entries(*control), (std::vector<std::string>{"Scans", "Current"}));
    EXPECT_EQ(control->GetCurrentFilter().Str(), "*.dpx");
    EXPECT_FALSE(control->GetDeleteButton().IsEnabled());
}

TEST_F(FileFilters, FavouritesSurviveARestartAndTheOwnersEntriesDoNotRepeat) {
    store.Set(CKvString("Favorite.ItemCount"), 3u);
    store.Set(CKvString("Favorite.Item0"), CKvString("Movies|*.mov"));
    store.Set(CKvString("Favorite.Item1"), CKvString("broken"));  // no filter: dropped
    store.Set(CKvString("Favorite.Item2"), CKvString("EXR|*.exr|x"));
    store.Set(CKvString("Favorite.LastUsed"), CKvString("EXR"));
    auto control = Make();
    control->AddEntry(CKvString("Movies"), CKvString("*.avi"));
    control->AddEntry(CKvString("Stills"), CKvString("*.tif"));
    EXPECT_EQ(Entries(*control), (std::vector<std::string>{"Movies", "EXR", "Stills"}));
    EXPECT_EQ(control->GetCurrentFilter().Str(), "*.exr|x");  // the name ends at the first "|"
    host.Dispatch();
    EXPECT_EQ(target->events, 1);
    control.reset();
    EXPECT_EQ(store.GetUInt(CKvString("Favorite.ItemCount"), 0), 3u);
    EXPECT_EQ(store.GetString(CKvString("Favorite.Item2"), CKvString()).Str(), "Stills|*.tif");
    EXPECT_EQ(store.GetString(CKvString("Favorite.Item0"), CKvString()).Str(), "Movies|*.mov");
}

TEST_F(FileFilters, TheCurrentEntryIsChosenAgainAfterARestart) {
    // A first start: the Current entry, then the owner's fixed entries; it is saved with no filter of its own.
    auto control = Make();
    control->AddEntry(CKvString("Movies"), CKvString("*.mov"));
    control.reset();
    for (int restart = 0; restart < 2; ++restart) {
        control = Make();
        control->AddEntry(CKvString("Movies"), CKvString("*.mov"));
        const CKvDropDown& filters = control->GetDropDown();
        ASSERT_GE(filters.GetCurrentIndex(), 0) << "restart " << restart << ": the drop-down shows nothing";
        EXPECT_EQ(filters.GetItem(filters.GetCurrentIndex()).text.Str(), "Current") << restart;
        EXPECT_EQ(Entries(*control), (std::vector<std::string>{"Movies", "Current"})) << restart;
        EXPECT_FALSE(control->GetDeleteButton().IsEnabled());
        control.reset();
    }
    host.Dispatch();
    EXPECT_EQ(target->events, 0);
}
