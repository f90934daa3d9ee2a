#include <gtest/gtest.h>

#include <string>

#include "core/settings/Settings.h"
#include "panels/browsers/presets/PresetOrder.h"
#include "support/TempFolder.h"

using kvpresetorder::FormatOrderFile;
using kvpresetorder::ParseOrder;

TEST(PresetOrder, TokensAreTrimmedStrippedOfTheirExtensionAndTheLaterPlaceWins) {
    const struct {
        const char* value;
        const char* name;
        int place;  // -1: not named
    } cases[] = {
        {"b|a", "b", 0},
        {"b|a", "a", 1},
        {"b|a", "c", -1},
        {"  Warm.LOOK \r\n|x|warm", "warm", 2},
        {"  Warm.LOOK \r\n|x", "warm", 0},
        {"Old.mask", "old", 0},  // either extension in either browser
        {"a||||b", "b", 1},      // runs of bars give no empty names
        {"Night.looks", "night.looks", 0},
    };
    for (const auto& [value, name, place] : cases) {
        const auto places = ParseOrder(CKvString(value));
        const auto it = places.find(name);
        EXPECT_EQ(it == places.end() ? -1 : static_cast<int>(it->second), place) << value << " " << name;
    }
}

TEST(PresetOrder, TheFileOfOnePresetHasSevenLines) {
    EXPECT_EQ(FormatOrderFile({CKvString("Warm")}).Str(),
              "<?xml version=\"1.0\" ?>\n\n<TNDirInfo>\n  <CustomOrder>\"\n    Warm\"\n  </CustomOrder>\n</TNDirInfo>");
}

TEST(PresetOrder, AQuoteInANameKeepsTheWholeOrderReadable) {
    TempFolder folder;
    const std::vector<CKvString> names{CKvString("First"), CKvString("Say \"Cheese\""), CKvString("Last")};
    ASSERT_TRUE(kvpresetorder::WriteOrderFile(CKvString(folder.Path()), names));
    // Read as any settings file is read.
    CKvSettings store(CKvString(folder.File(".tintara")), CKvString("TNDirInfo"), false);
    ASSERT_TRUE(store.Load());
    const auto places = ParseOrder(store.GetString(CKvString("customorder"), CKvString()));
    EXPECT_EQ(places.size(), 3u);
    EXPECT_EQ(places.at("say \"cheese\""), 1u);
    EXPECT_EQ(places.at("last"), 2u);
    EXPECT_EQ(kvpresetorder::ReadOrderFile(CKvString(folder.Path())), places);
}

TEST(PresetOrder, NoNamesDeleteTheFileAndAMissingFileIsNoError) {
    TempFolder folder;
    const CKvString path(folder.Path());
    EXPECT_TRUE(kvpresetorder::WriteOrderFile(path, {}));
    ASSERT_TRUE(kvpresetorder::WriteOrderFile(path, {CKvString("Warm")}));
    EXPECT_FALSE(folder.ReadFile(".tintara").empty());
    EXPECT_TRUE(kvpresetorder::WriteOrderFile(path, {}));
    EXPECT_TRUE(folder.ReadFile(".tintara").empty());
    EXPECT_TRUE(kvpresetorder::ReadOrderFile(path).empty());
}
