#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CommandLine.h"

namespace {
std::vector<std::string> Words(const CKvStringList& list) {
    std::vector<std::string> words;
    for (const auto& word : list) words.push_back(word->Str());
    return words;
}
}  // namespace

TEST(CommandLine, SplitHonoursDoubleQuotes) {
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"\"x\"", {"x"}},
        {"\"\"", {""}},
        {"a  b", {"a", "b"}},
        {"  lead trail  ", {"lead", "trail"}},
        {"tab\there x", {"tab\there", "x"}},
        {"in\"ner\" quote", {"in\"ner\"", "quote"}},
        {"\"", {""}},
        {"", {}},
    };
    CKvStringList list;
    for (const auto& [line, words] : cases) {
        list.Append(CKvString("stale"));
        list.SplitCommandLine(CKvString(line));
        EXPECT_EQ(Words(list), words) << line;
    }
}

TEST(CommandLine, ArgvAndJoining) {
    CKvStringList list;
    const char* argv[] = {"/opt/Tint ara/bin/Tintara", "-play", "with blank", "tab\tonly"};
    list.SetFromArgv(4, argv);
    EXPECT_EQ(Words(list), (std::vector<std::string>{"/opt/Tint ara/bin/Tintara", "-play", "with blank", "tab\tonly"}));
    // A tab alone is not quoted when the vector is built, but is when the list is joined.
    EXPECT_EQ(list.JoinCommandLine(), "\"/opt/Tint ara/bin/Tintara\" -play \"with blank\" \"tab\tonly\"");
    EXPECT_EQ(list.JoinArguments(), "-play \"with blank\" \"tab\tonly\"");

    list.SetFromArgv(2, argv);
    EXPECT_EQ(list.JoinCommandLine(), "\"/opt/Tint ara/bin/Tintara\" -play");
    EXPECT_EQ(list.JoinArguments(), "-play");
    list.DeleteAt(1);
    EXPECT_EQ(list.JoinArguments(), "");
    list.DeleteAt(7);  // out of range: nothing happens
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetAtOr(0, CKvString("none")), "/opt/Tint ara/bin/Tintara");
    EXPECT_EQ(list.GetAtOr(1, CKvString("none")), "none");

    CommandLineArguments().SplitCommandLine(CKvString("Tintara -record shot.dpx"));
    EXPECT_EQ(CommandLineArguments().GetCount(), 3u);
    CommandLineArguments().DeleteAll();
}
