#include <gtest/gtest.h>

#include <vector>

#include "raster/UIPreferences.h"
#include "support/TempFolder.h"

namespace {

struct Recorder : IKvUIPreferencesListener {
    Recorder(std::vector<std::pair<char, EUIPreferenceChange>>& log, char name) : log(log), name(name) {}
    void Notify(EUIPreferenceChange change) override { log.emplace_back(name, change); }
    std::vector<std::pair<char, EUIPreferenceChange>>& log;
    char name;
};

}  // namespace

TEST(UIPreferences, NotifiesChangesOnlyNewestListenerFirst) {
    TempFolder folder;
    CKvUIPreferences preferences;
    std::vector<std::pair<char, EUIPreferenceChange>> log;
    Recorder a(log, 'A'), b(log, 'B');
    preferences.AddListener(&a);
    preferences.AddListener(&b);
    preferences.SetThemeColour(3, preferences.GetThemeColour(3));
    EXPECT_TRUE(log.empty());
    preferences.SetThemeColour(3, 0xFF00FF00u);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], std::make_pair('B', EUIPreferenceChange::ThemeColours));
    EXPECT_EQ(log[1].first, 'A');
    log.clear();
    preferences.SetPointsNeutral(1, preferences.GetPointsNeutral(1) + 1e-10);
    EXPECT_TRUE(log.empty());
    preferences.SetPointsNeutral(1, preferences.GetPointsNeutral(1) + 1e-8);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(log.back().second, EUIPreferenceChange::PrinterLights);
    preferences.RemoveListener(&b);
    log.clear();
    preferences.SetWindowLayoutLocked(true);
    EXPECT_EQ(log, (std::vector<std::pair<char, EUIPreferenceChange>>{{'A', EUIPreferenceChange::WindowLayoutLock}}));
}

TEST(UIPreferences, DefaultsAndPrinterLightSteps) {
    TempFolder folder;
    CKvUIPreferences preferences;
    EXPECT_EQ(preferences.GetAccentColour() & 0xFF, 0xFFu);         // red
    EXPECT_EQ((preferences.GetAccentColour() >> 8) & 0xFF, 0xBBu);  // green: amber
    EXPECT_EQ(preferences.GetThemeColour(14), 0xDCE1FFFFu);
    EXPECT_EQ(preferences.GetNumericPreference(2), 5000u);
    EXPECT_TRUE(preferences.GetColorWheelRedPointsUp());
    EXPECT_DOUBLE_EQ(preferences.GetPrinterLightStep(5, true), preferences.GetPrinterLightStep(2, true));
    EXPECT_DOUBLE_EQ(preferences.GetPrinterLightStep(0, true), 8.0 * 1023.0 / 90.0);
    EXPECT_DOUBLE_EQ(preferences.GetPrinterLightStep(1, false), 8.0);
}

TEST(UIPreferences, WheelImagesAreCachedUntilTheOrientationChanges) {
    TempFolder folder;
    CKvUIPreferences preferences;
    const CKvRect rect{0, 0, 30, 20};
    const auto first = preferences.GetWheelImages(rect, 1);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->created);
    const auto second = preferences.GetWheelImages(rect, 1);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->created);
    EXPECT_EQ(second->first, first->first);
    EXPECT_TRUE(preferences.GetWheelImages(rect, 2)->created);
    preferences.SetColorWheelRedPointsUp(false);
    EXPECT_TRUE(preferences.GetWheelImages(rect, 1)->created);
}
