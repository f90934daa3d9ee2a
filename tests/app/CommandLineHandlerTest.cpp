#include <gtest/gtest.h>

#include <vector>

#include "app/CommandLineHandler.h"
#include "core/StringList.h"
#include "core/settings/Settings.h"
#include "support/TempFolder.h"

namespace {

std::vector<CKvString> Words(const char* line) {
    CKvStringList list;
    list.SplitCommandLine(CKvString(line));
    std::vector<CKvString> words;
    for (const auto& word : list) words.push_back(*word);
    return words;
}

}  // namespace

TEST(CommandLineHandler, TakesItsOptionsInAnyCaseAndStopsAtTheFirstOtherWord) {
    TempFolder folder;
    CKvSettings settings(CKvString(), CKvString("values"), false);
    CKvCommandLineHandler handler(settings);
    std::vector<CKvString> words = Words("-NOGUI -Play shot.0001.dpx -dontplay");
    std::size_t index = 0;
    EXPECT_TRUE(handler.ParseOptions(words, index));
    EXPECT_EQ(index, 2u);
    EXPECT_TRUE(handler.GetAutoPlay());
    EXPECT_TRUE(handler.GetStartWithoutGUI());

    index = words.size();
    EXPECT_TRUE(handler.ParseOptions(words, index));
    EXPECT_EQ(index, words.size());

    const struct {
        const char* line;
        bool autoPlay;
        bool withoutGui;
    } cases[] = {{"-autoplay -showgui", true, false},
                 {"-hidegui -donthidegui -nogui", false, true},
                 {"-play -dontplay", false, false}};
    for (const auto& [line, autoPlay, withoutGui] : cases) {
        handler.ReadDefaults();
        words = Words(line);
        index = 0;
        EXPECT_TRUE(handler.ParseOptions(words, index));
        EXPECT_EQ(index, words.size()) << line;
        EXPECT_EQ(handler.GetAutoPlay(), autoPlay) << line;
        EXPECT_EQ(handler.GetStartWithoutGUI(), withoutGui) << line;
    }
}

TEST(CommandLineHandler, ReadsItsDefaultsFromTheSettingsForEveryNewCommandLine) {
    TempFolder folder;
    CKvSettings settings(CKvString(), CKvString("values"), false);
    settings.Set(CKvString("Application.CommandLine.AutoPlay"), true);
    CKvCommandLineHandler handler(settings);
    EXPECT_TRUE(handler.GetAutoPlay());
    EXPECT_FALSE(handler.GetStartWithoutGUI());
    const std::vector<CKvString> words = Words("-dontplay -nogui");
    std::size_t index = 0;
    (void)handler.ParseOptions(words, index);
    EXPECT_FALSE(handler.GetAutoPlay());
    settings.Set(CKvString("Application.CommandLine.StartWithoutGUI"), false);
    handler.ReadDefaults();
    EXPECT_TRUE(handler.GetAutoPlay());
    EXPECT_FALSE(handler.GetStartWithoutGUI());
}

TEST(CommandLineHandler, TheBuilderLeavesTheOptionsToTheHandlerWhereverTheyStand) {
    TempFolder folder;
    folder.WriteFile("scene.kvcp", "<KorvexComposition>\n</KorvexComposition>\n");
    CKvSettings settings(CKvString(), CKvString("values"), false);
    CKvCommandLineHandler handler(settings);
    CKvString result;
    std::unique_ptr<CKvError> error;
    const std::vector<CKvString> arguments = {CKvString("Tintara"), CKvString("-nogui"),
                                              CKvString(folder.File("scene.kvcp").c_str()), CKvString("-PLAY")};
    ASSERT_TRUE(handler.BuildComposition(arguments, result, error, false)) << (error ? error->what() : "");
    EXPECT_EQ(result.Str(), "<KorvexComposition>\n</KorvexComposition>\n");
    EXPECT_TRUE(handler.GetAutoPlay());
    EXPECT_TRUE(handler.GetStartWithoutGUI());
}
