#include <gtest/gtest.h>

#include "app/CommandLineHandler.h"
#include "core/settings/Settings.h"

TEST(CommandLineHandler, TakesItsOptionsInAnyCaseAndStopsAtTheFirstOtherWord) {
    CKvSettings settings(CKvString(), CKvString("values"), false);
    CKvCommandLineHandler handler(settings);
    CKvStringList words;
    words.SplitCommandLine(CKvString("-NOGUI -Play shot.0001.dpx -dontplay"));
    std::uint32_t index = 0;
    EXPECT_TRUE(handler.ParseOptions(words, index));
    EXPECT_EQ(index, 2u);
    EXPECT_TRUE(handler.GetAutoPlay());
    EXPECT_TRUE(handler.GetStartWithoutGUI());

    index = words.GetCount();
    EXPECT_TRUE(handler.ParseOptions(words, index));
    EXPECT_EQ(index, words.GetCount());

    const struct {
        const char* line;
        bool autoPlay;
        bool withoutGui;
    } cases[] = {{"-autoplay -showgui", true, false},
                 {"-hidegui -donthidegui -nogui", false, true},
                 {"-play -dontplay", false, false}};
    for (const auto& [line, autoPlay, withoutGui] : cases) {
        handler.ReadDefaults();
        words.SplitCommandLine(CKvString(line));
        index = 0;
        EXPECT_TRUE(handler.ParseOptions(words, index));
        EXPECT_EQ(index, words.GetCount()) << line;
        EXPECT_EQ(handler.GetAutoPlay(), autoPlay) << line;
        EXPECT_EQ(handler.GetStartWithoutGUI(), withoutGui) << line;
    }
}

TEST(CommandLineHandler, ReadsItsDefaultsFromTheSettingsForEveryNewCommandLine) {
    CKvSettings settings(CKvString(), CKvString("values"), false);
    settings.Set(CKvString("Application.CommandLine.AutoPlay"), true);
    CKvCommandLineHandler handler(settings);
    EXPECT_TRUE(handler.GetAutoPlay());
    EXPECT_FALSE(handler.GetStartWithoutGUI());
    CKvStringList words;
    words.SplitCommandLine(CKvString("-dontplay -nogui"));
    std::uint32_t index = 0;
    (void)handler.ParseOptions(words, index);
    EXPECT_FALSE(handler.GetAutoPlay());
    settings.Set(CKvString("Application.CommandLine.StartWithoutGUI"), false);
    handler.ReadDefaults();
    EXPECT_TRUE(handler.GetAutoPlay());
    EXPECT_FALSE(handler.GetStartWithoutGUI());
}
