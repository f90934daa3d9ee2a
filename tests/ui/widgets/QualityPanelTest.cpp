#include <gtest/gtest.h>

#include "WidgetHost.h"
#include "core/settings/Settings.h"
#include "ui/widgets/QualityPanel.h"

namespace {

constexpr const char* kPattern = "DynamicQuality.When%STATE%.Resolution";
const CKvString kPlayingKey("DynamicQuality.WhenPlaying.Resolution");
const CKvString kPausedKey("DynamicQuality.WhenPaused.Resolution");
constexpr std::int32_t kAbsent = -99;

/// A settings page that stores what its resolution control reports, as the options dialog's page does.
struct SettingsPage : CKvWindow {
    SettingsPage(CKvWindowContainer* parent, IKvSettings& settings)
        : CKvWindow(parent, {0, 0, 400, 200}, {.visible = true, .noSurface = true}, CKvString("page")),
          settings(settings) {}
    bool OnEvent(CKvEvent& event) override {
        if (event.GetType() != EEventType::QualityChanged) return false;
        ++events;
        return CKvDynamicQualityPanel::StoreChangedSteps(static_cast<CKvDynamicQualityEvent&>(event), settings);
    }
    IKvSettings& settings;
    int events = 0;
};

class QualityPage : public ::testing::Test {
protected:
    /// Builds the page's control from the stored values (absent ones not stored).
    CKvDynamicQualityPanel* Build(std::int32_t playing, std::int32_t paused) {
        if (playing != kAbsent) settings.Set(kPlayingKey, playing);
        if (paused != kAbsent) settings.Set(kPausedKey, paused);
        return CKvDynamicQualityPanel::CreateForPage(&page->GetChildren(), CKvString(kPattern) + ",reload", settings);
    }
    /// A click on the cell of a row and step: the cells sit 100 + 40 × step across and 30 + 20 × row down.
    void Click(std::int32_t row, std::int32_t step) {
        const std::int32_t x = 105 + 40 * step, y = 35 + 20 * row;
        host.Mouse(EMouseKind::LeftPress, x, y);
        host.Mouse(EMouseKind::LeftRelease, x, y);
        host.Dispatch();  // the cell's message reaches the panel
        host.Dispatch();  // the panel's event reaches the page
    }
    std::int32_t Stored(const CKvString& key) const { return settings.GetInt(key, kAbsent); }

    CKvString text;
    CKvSettings settings{&text, CKvString("values"), false};
    PixelHost host;
    SettingsPage* page = new SettingsPage(host.root.get(), settings);  // the root container deletes it
};

}  // namespace

TEST_F(QualityPage, StoredStepsShowBySizeAtMost3AndDefaultToAQuarterAndAHalf) {
    const struct {
        std::int32_t playing, paused;
        std::int32_t shownPlaying, shownPaused;
    } cases[] = {{kAbsent, kAbsent, 2, 1}, {-2, kAbsent, 2, 1}, {7, 0, 3, 0}, {0, 3, 3, 3}};
    for (const auto& [playing, paused, shownPlaying, shownPaused] : cases) {
        settings.RemoveSection("DynamicQuality.");
        CKvDynamicQualityPanel* panel = Build(playing, paused);
        EXPECT_EQ(panel->GetName(), CKvString(kPattern));
        EXPECT_EQ(panel->GetPlayingColumn(), shownPlaying) << playing << " " << paused;
        EXPECT_EQ(panel->GetPausedColumn(), shownPaused) << playing << " " << paused;
        host.Dispatch();
        EXPECT_EQ(page->events, 0) << "building the page reports nothing";
        EXPECT_EQ(Stored(kPlayingKey), playing) << "and writes nothing";
        EXPECT_EQ(Stored(kPausedKey), paused);
    }
}

TEST_F(QualityPage, AClickStoresTheStepsThatChangedUnderTheirKeys) {
    Build(1, 0);  // playing 1:2, paused 1:1
    Click(1, 2);  // paused 1:4 pulls playing along
    EXPECT_EQ(page->events, 1);
    EXPECT_EQ(Stored(kPlayingKey), 2);
    EXPECT_EQ(Stored(kPausedKey), 2);

    settings.RemoveSection("DynamicQuality.");
    Click(1, 2);  // the selected cell: nothing posted, nothing written
    EXPECT_EQ(page->events, 1);
    EXPECT_EQ(Stored(kPausedKey), kAbsent);

    Click(1, 1);  // paused 1:2 under playing 1:4: only the paused key
    EXPECT_EQ(page->events, 2);
    EXPECT_EQ(Stored(kPausedKey), 1);
    EXPECT_EQ(Stored(kPlayingKey), kAbsent);

    Click(0, 0);  // playing 1:1 pulls paused down with it
    EXPECT_EQ(Stored(kPlayingKey), 0);
    EXPECT_EQ(Stored(kPausedKey), 0);
}
