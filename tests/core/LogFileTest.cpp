#include <gtest/gtest.h>

#include <filesystem>
// GCC 12 warns of an uninitialised std::function deep inside <regex> at -O2; the warning is the compiler's own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <string>

#include "core/LogFile.h"
#include "support/TempFolder.h"

namespace {

class CCapturingLogger : public CKvLogger {
public:
    void WriteText(const char* text) override { lines += text; }
    std::string lines;
};

TEST(Log, LinesAlignTheirMessagesAfterTheCategory) {
    const struct {
        const char* category;
        const char* message;
        const char* line;  // after the time of day
    } cases[] = {
        {"KvOS", "Failed to initialize general modules.", " [KvOS]            Failed to initialize general modules.\n"},
        {"TwentyCharacterNames", "cut", " [TwentyCharacter] cut\n"},
        {"GlobalSettings", "ends\n", " [GlobalSettings]  ends\n"},
        {"", "", " []                \n"},
    };
    for (const auto& [category, message, line] : cases) {
        CCapturingLogger logger;
        logger.Log(category, "%s", message);
        const std::size_t bracket = logger.lines.find(" [");
        ASSERT_NE(bracket, std::string::npos) << logger.lines;
        EXPECT_EQ(logger.lines.substr(bracket), line) << category;
        EXPECT_TRUE(
            std::regex_match(logger.lines.substr(0, bracket), std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}( [AP]M)?")))
            << logger.lines;
    }
    CCapturingLogger logger;
    logger.Log("KvOS", "Port %u, %s", 8800u, "open");
    EXPECT_TRUE(logger.lines.ends_with(" [KvOS]            Port 8800, open\n")) << logger.lines;
}

std::string WithoutTimes(std::string text) {
    // Times of day follow the user's locale ("14:05:09", "02:05:09 PM").
    return std::regex_replace(text, std::regex("(^|\n)[0-9][0-9:. APMapm]* \\["), "$1T [");
}

TEST(Log, FileStartsWithTheBuildLineAndEndsWithTheDate) {
    TempFolder folder;
    const std::string path = folder.File("log/Test.log");
    std::filesystem::create_directories(folder.File("log"));
    {
        CKvLogFile log(CKvString(path), 1024, false);
        EXPECT_FALSE(std::filesystem::exists(path));  // nothing opens before the first line
        log.Log("KvOS", "Hello");
    }
    const std::string text = WithoutTimes(folder.ReadFile("log/Test.log"));
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} \\[ Build 6\\.0x236 / 2012-03-30 \\]\n"
                                                  "\n"
                                                  "T \\[KvLog\\]           LogFile initialized\n"
                                                  "T \\[KvOS\\]            Hello\n"
                                                  "T \\[KvLog\\]           Closing log file\n"
                                                  "\n[0-9][-0-9/.]*\n")))
        << text;
}

TEST(Log, APathThatCannotBeOpenedLosesItsLinesQuietly) {
    TempFolder folder;
    CKvLogFile log(CKvString(folder.File("missing/Test.log")), 1024, false);
    log.Log("KvOS", "lost");
    std::filesystem::create_directories(folder.File("missing"));
    log.Log("KvOS", "kept");
    log.Close();
    const std::string text = folder.ReadFile("missing/Test.log");
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_NE(text.find("kept"), std::string::npos);
}

TEST(Log, PassingTheLimitMovesTheFileToOld) {
    TempFolder folder;
    const std::string path = folder.File("Test.log");
    CKvLogFile log(CKvString(path), 1, false);  // 1 KiB: rotation once 2048 bytes are written
    log.WriteText("first\n");
    const auto size = std::filesystem::file_size(path);
    log.WriteText(std::string(2047 - size, 'a').c_str());
    EXPECT_EQ(std::filesystem::file_size(path), 2047u);
    EXPECT_FALSE(std::filesystem::exists(path + ".old"));
    log.WriteText("b");  // position 2048: 2048 / 1024 is more than 1
    ASSERT_TRUE(std::filesystem::exists(path + ".old"));
    const std::string old = folder.ReadFile("Test.log.old");
    EXPECT_NE(old.find("first\naaa"), std::string::npos);
    EXPECT_NE(old.find("ab"), std::string::npos);
    EXPECT_NE(old.find(" [KvLog]           Closing log file\n\n"), std::string::npos) << old;
    const std::string fresh = WithoutTimes(folder.ReadFile("Test.log"));
    EXPECT_NE(fresh.find(" [ Build 6.0x236 / 2012-03-30 ]\n\nT [KvLog]           LogFile initialized\n"),
              std::string::npos)
        << fresh;
    EXPECT_EQ(fresh.find("aaa"), std::string::npos);

    // A second rotation replaces the older generation.
    log.WriteText(std::string(3000, 'c').c_str());
    EXPECT_EQ(folder.ReadFile("Test.log.old").find("aaa"), std::string::npos);
    EXPECT_NE(folder.ReadFile("Test.log.old").find("ccc"), std::string::npos);
}

TEST(Log, TheClosingLinesNeverMoveTheFileAside) {
    TempFolder folder;
    const std::string path = folder.File("Test.log");
    {
        CKvLogFile log(CKvString(path), 1, false);
        log.WriteText("first\n");
        // One byte short of the limit: the closing line is the write that passes it.
        log.WriteText((std::string(2046 - std::filesystem::file_size(path), 'a') + "\n").c_str());
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".old"));
    const std::string text = WithoutTimes(folder.ReadFile("Test.log"));
    EXPECT_TRUE(std::regex_search(text, std::regex("a\nT \\[KvLog\\]           Closing log file\n\n[0-9][-0-9/.]*\n$")))
        << text;
    EXPECT_EQ(text.find("Closing log file"), text.rfind("Closing log file"));
}

TEST(Log, AFileThatCannotBeMovedAsideKeepsItsLines) {
    TempFolder folder;
    const std::string path = folder.File("Test.log");
    std::filesystem::create_directories(path + ".old");  // a folder in the way of the older generation
    CKvLogFile log(CKvString(path), 1, false);
    log.WriteText(std::string(3000, 'a').c_str());
    log.WriteText(std::string(3000, 'b').c_str());
    log.Close();
    const std::string text = folder.ReadFile("Test.log");
    EXPECT_NE(text.find(std::string(3000, 'a')), std::string::npos);
    EXPECT_NE(text.find(std::string(3000, 'b')), std::string::npos);
    // One attempt to rotate, and the closing of the log: the file never tried to move again.
    std::size_t closings = 0;
    for (std::size_t at = text.find("Closing log file"); at != std::string::npos;
         at = text.find("Closing log file", at + 1))
        ++closings;
    EXPECT_EQ(closings, 2u) << text.substr(0, 200);
}

TEST(Log, TheMachineHeaderDescribesTheProgramAndTheComputer) {
    TempFolder folder;
    {
        CKvLogFile log(CKvString(folder.File("Test.log")), 1024, true);
        log.Log("KvOS", "x");
    }
    const std::string text = folder.ReadFile("Test.log");
    for (const char* label : {"\nMachine:   ", " in domain ", "\nUser:      ", "\nMode:      64-Bit\n", "\nDisplay:   ",
                              "\nCPU:       Name: ", "\n           Model: ", "\n           Total Threads: ",
                              "\n           Features: ", "\nBase path: /", "\nArguments: "})
        EXPECT_NE(text.find(label), std::string::npos) << label << "\n" << text;
}

}  // namespace
