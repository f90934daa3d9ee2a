#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/String.h"

namespace {

TEST(String, AssignAndAppendStopAtNulAndCopeWithTheirOwnText) {
    const char withNul[] = {'a', 'b', '\0', 'c', 'd'};
    CKvString s;
    s.Assign(withNul, 5);
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(s.GetLength(), 2);
    s.Append(withNul, 5);
    EXPECT_EQ(s, "abab");
    s.Append(nullptr);
    s.Append(s.GetText() + 1, 2);  // a source inside the string itself
    EXPECT_EQ(s, "ababba");
    s.Assign(s.GetText() + 2);
    EXPECT_EQ(s, "abba");
    s.Assign(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ(s.GetText(), "");

    EXPECT_EQ(CKvString("x") + "y" + CKvString("z"), "xyz");
    EXPECT_EQ("<" + CKvString("a") + ">", "<a>");
    CKvString zero(0);
    zero.Append("q");
    EXPECT_EQ(zero, "q");
}

TEST(String, RemoveLeftKeepsTheTextValidThroughLaterChanges) {
    CKvString s("abcdef");
    s.RemoveLeft(3);
    EXPECT_EQ(s, "def");
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.GetAt(0), 'd');
    s.Append("gh");
    EXPECT_EQ(s, "defgh");
    s.MakeUpper();
    EXPECT_EQ(s, "DEFGH");
    s.RemoveLeft(2);
    s.RemoveRight(1);
    EXPECT_EQ(s, "FG");
    s.RemoveLeft(50);
    EXPECT_TRUE(s.IsEmpty());
    s.Assign("abc");
    s.RemoveRight(5);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(String, BufferProtocolMeasuresToTheFirstNul) {
    CKvString s("old text");
    char* out = s.GetBuffer(10);
    std::memcpy(out, "new\0junk", 8);
    s.ReleaseBuffer();
    EXPECT_EQ(s, "new");
    EXPECT_EQ(s.GetLength(), 3);

    // A buffer filled to its end, and one whose writer also wrote the terminator's byte, hold exactly the room.
    CKvString full("a much longer old text");
    std::memcpy(full.GetBuffer(4), "abcd", 4);
    full.ReleaseBuffer();
    EXPECT_EQ(full, "abcd");
    std::memcpy(full.GetBuffer(3), "xyz!", 4);
    full.ReleaseBuffer();
    EXPECT_EQ(full, "xyz");
    EXPECT_EQ(std::strlen(full.GetText()), 3u);

    s.SetAt(1, 'E');
    s.SetAt(7, 'x');  // past the text: ignored
    EXPECT_EQ(s, "nEw");
    EXPECT_EQ(s.GetAt(3), '\0');
    EXPECT_EQ(s.GetAt(-1), '\0');
}

TEST(String, SubStringsClipTheirRanges) {
    const CKvString ten("0123456789");
    EXPECT_EQ(ten.Mid(10, 2), "");
    EXPECT_EQ(ten.Mid(8, -1), "89");
    EXPECT_EQ(ten.Mid(8, 50), "89");
    EXPECT_EQ(ten.Mid(2, 3), "234");
    EXPECT_EQ(ten.Left(3), "012");
    EXPECT_EQ(ten.Left(-1), ten);
    EXPECT_EQ(CKvString("abc").Right(50), "abc");
    EXPECT_EQ(ten.Right(2), "89");
    EXPECT_EQ(CKvString::Repeat('-', 3), "---");
    EXPECT_EQ(CKvString::Repeat('-', 0), "");
    CKvString t(ten);
    t.Truncate(4);
    EXPECT_EQ(t, "0123");
    t.Truncate(9);
    EXPECT_EQ(t, "0123");

    CKvString name("Prefix_name");
    EXPECT_FALSE(name.RemovePrefix("prefix_"));
    EXPECT_TRUE(name.RemovePrefix("prefix_", false));
    EXPECT_EQ(name, "name");
}

TEST(String, SearchesForwardAndBackward) {
    const CKvString s("abcabcab");
    EXPECT_EQ(s.Count('a'), 3);
    EXPECT_EQ(s.FindChar('c'), 2);
    EXPECT_EQ(s.FindChar('c', 3), 5);
    EXPECT_EQ(s.FindChar('z'), -1);
    EXPECT_EQ(s.ReverseFindChar('c'), 5);
    EXPECT_EQ(s.ReverseFindChar('c', 4), 2);
    EXPECT_EQ(s.ReverseFindChar('c', 100), 5);
    EXPECT_EQ(s.FindOneOf("cb", 3), 4);
    EXPECT_EQ(s.ReverseFindOneOf("ca", 6), 6);
    EXPECT_EQ(s.ReverseFindOneOf("c", 4), 2);
    EXPECT_EQ(s.Find("cab"), 2);
    EXPECT_EQ(s.Find("cab", 3), 5);
    EXPECT_EQ(s.Find("cabx"), -1);
    EXPECT_EQ(s.Find(""), -1);
    EXPECT_EQ(s.ReverseFind("ab"), 6);
    EXPECT_EQ(s.ReverseFind("ab", 5), 3);
    EXPECT_EQ(s.ReverseFind("abc", 7), 3);  // the one at 6 runs past the end
    EXPECT_EQ(s.ReverseFind("ab", 0), 0);
    EXPECT_EQ(s.ReverseFind("x"), -1);
    EXPECT_EQ(CKvString("HELLO").Find("lo", 0, false), 3);
    EXPECT_EQ(CKvString("HELLO").Find("lo", 0, true), -1);
    EXPECT_EQ(CKvString("HeLLo").ReverseFind("L", -1, false), 3);

    EXPECT_TRUE(CKvString("").ContainsOnly("ab"));
    EXPECT_TRUE(CKvString("abba").ContainsOnly("ab"));
    EXPECT_FALSE(CKvString("abc").ContainsOnly("ab"));
}

TEST(String, FindsLongPatternsThatDefeatANaiveScan) {
    // A pattern whose prefix repeats throughout the text: a restart after every partial match would be
    // quadratic. The answer is checked against the standard library.
    const std::string text = std::string(20000, 'a') + "b" + std::string(5000, 'a');
    const std::string pattern = std::string(300, 'a') + "b";
    const CKvString s(text.c_str());
    EXPECT_EQ(s.Find(pattern.c_str()), int(text.find(pattern)));
    EXPECT_EQ(s.Find(pattern.c_str(), 19701), -1);
    EXPECT_EQ(s.Find((std::string(40, 'A') + "B").c_str(), 0, false), 20000 - 40);
}

TEST(String, ReplaceIsOnePassWithoutOverlapOrRescan) {
    const struct {
        const char* text;
        const char* search;
        const char* with;
        bool caseSensitive;
        const char* result;
        bool found;
    } cases[] = {
        {"AaA", "a", "b", false, "bbb", true},
        {"Zz", "z", "yy", false, "yyyy", true},
        {"aaaa", "aa", "a", true, "aa", true},
        {"a1b1", "1", "2", false, "a2b2", true},
        {"abc", "x", "y", true, "abc", false},
        {"abc", "", "y", true, "abc", false},
        {"x.y.z", ".", "", true, "xyz", true},
        {"ab", "ab", "abab", true, "abab", true},
        {"Hello hello", "HELLO", "bye", false, "bye bye", true},
    };
    for (const auto& c : cases) {
        CKvString s(c.text);
        EXPECT_EQ(s.Replace(c.search, c.with, c.caseSensitive), c.found) << c.text << " " << c.search;
        EXPECT_EQ(s, c.result) << c.text << " " << c.search;
    }

    // Many matches in a long text: each one must be replaced exactly once, with nothing lost between them.
    std::string many;
    std::string expected;
    for (int i = 0; i < 50000; ++i) {
        many += "<x>" + std::to_string(i);
        expected += "[yy]" + std::to_string(i);
    }
    CKvString big(many.c_str());
    EXPECT_TRUE(big.Replace("<X>", "[yy]", false));
    EXPECT_EQ(big.View(), expected);
}

TEST(String, ReplaceFirstLastAndCharacterEdits) {
    CKvString s("one two one");
    EXPECT_TRUE(s.ReplaceFirst("one", "1"));
    EXPECT_EQ(s, "1 two one");
    EXPECT_TRUE(s.ReplaceLast("ONE", "I", false));
    EXPECT_EQ(s, "1 two I");
    EXPECT_FALSE(s.ReplaceLast("none", "x"));
    EXPECT_EQ(s.ReplaceChar(' ', '_'), 2);
    EXPECT_EQ(s, "1_two_I");

    CKvString t("a1B2c3Ab");
    t.RemoveDigits();
    EXPECT_EQ(t, "aBcAb");
    t.RemoveAnyOf("b");
    EXPECT_EQ(t, "acA");
    t.RemoveChars("a");
    EXPECT_EQ(t, "cA");
    CKvString u("file name?.dpx");
    u.ReplaceCharsNotIn("abcdefghijklmnopqrstuvwxyz.", '_');
    EXPECT_EQ(u, "file_name_.dpx");

    CKvString w("MiXed ÄScii");
    w.MakeLower();
    EXPECT_EQ(w, "mixed Äscii");  // bytes of UTF-8 characters stay as they are
    w.MakeUpper();
    EXPECT_EQ(w, "MIXED ÄSCII");

    CKvString c("xyz");
    c.CopyCase("Ab");
    EXPECT_EQ(c, "Xyz");
    c.CopyCase("aB");
    EXPECT_EQ(c, "xYZ");
    c.CopyCase("");
    EXPECT_EQ(c, "xYZ");
}

TEST(String, TrimDropsSetBytesFromBothEnds) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {{" \t ", ""}, {"\r\n value \t\n", "value"}, {"a b", "a b"}, {"", ""}};
    for (const auto& [text, result] : cases) {
        CKvString s(text);
        s.Trim("\n\t \r");
        EXPECT_EQ(s, result) << '"' << text << '"';
    }
}

TEST(String, NextTokenSkipsRunsOfSeparators) {
    CKvString list(",,a;;b");
    CKvString token("stale");
    EXPECT_TRUE(list.NextToken(",;", token));
    EXPECT_EQ(token, "a");
    EXPECT_EQ(list, "b");
    EXPECT_TRUE(list.NextToken(",;", token));
    EXPECT_EQ(token, "b");
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.NextToken(",;", token));
    EXPECT_EQ(token, "b");  // an empty string leaves the token alone

    CKvString separatorsOnly(";;,");
    EXPECT_FALSE(separatorsOnly.NextToken(",;", token));
    EXPECT_TRUE(token.IsEmpty());
    EXPECT_TRUE(separatorsOnly.IsEmpty());
}

TEST(String, NextTokenHonoursQuotesAndEscapes) {
    CKvString quoted("\"a b\" c");
    CKvString token;
    EXPECT_TRUE(quoted.NextToken(" ", token, true));
    EXPECT_EQ(token, "\"a b\"");
    EXPECT_EQ(quoted, "c");

    CKvString unclosed("\"a b c");
    EXPECT_TRUE(unclosed.NextToken(" ", token, true));
    EXPECT_EQ(token, "\"a b c");

    CKvString escaped("a\\,b,c");
    EXPECT_TRUE(escaped.NextToken(",", token, false, '\\'));
    EXPECT_EQ(token, "a\\,b");
    EXPECT_EQ(escaped, "c");
}

TEST(String, NormalizePathResolvesDotsAndKeepsRootsAndRelativePaths) {
    const struct {
        const char* path;
        const char* normal;
    } cases[] = {
        {"c:/a/./b/../d", "c:/a/d"},
        {"c:\\a\\b\\..\\..\\d", "c:/d"},
        {"/a/./././b", "/a/b"},
        {"/home/u/../v/x.dpx", "/home/v/x.dpx"},
        {"/../x", "/../x"},           // nothing above the root to remove
        {"c:/a/../../d", "c:/../d"},  // the drive stays
        {"//server/share/a/../b", "//server/share/b"},
        {"//server/share/../b", "//server/share/../b"},
        // Relative paths stay relative; a ".." that has no folder to cancel is kept.
        {"../../b", "../../b"},
        {"x/../y", "y"},
        {"x/../../y", "../y"},
        {"a/b/../../c", "c"},
        {"./a", "a"},
        {"a/b/..", "a/"},
        {"x/..", "."},
        {"a//b/", "a//b/"},
        // A doubled slash is no folder of its own: ".." climbs out of the folder before it.
        {"/media/shots//../grades/x.dpx", "/media/grades/x.dpx"},
        {"a//..", "."},
        // Nor is one where every folder before it went: the path keeps its root.
        {"/shots/..//grades/x.dpx", "/grades/x.dpx"},
        {"/media/shots/..//grades", "/media//grades"},
        {"x/..//y", "y"},
        {".//b", "b"},
        {"c://x", "c://x"},
        {"", ""},
    };
    for (const auto& [path, normal] : cases) {
        CKvString s(path);
        s.NormalizePath();
        EXPECT_EQ(s, normal) << path;
    }
}

TEST(String, CompareModesAndNaturalOrder) {
    const struct {
        const char* a;
        const char* b;
        EStringCompare mode;
        bool natural;
        int sign;
    } cases[] = {
        {"img10", "img9", EStringCompare::Exact, true, 1},
        {"img10", "img9", EStringCompare::Exact, false, -1},
        {"a01", "a1", EStringCompare::NoCase, true, 0},
        {"A2b", "a10B", EStringCompare::NoCase, true, -1},
        {"x2", "y1", EStringCompare::Exact, true, -1},  // texts differ: plain order
        {"abc", "ABD", EStringCompare::NoCase, false, -1},
        {"abc", "ABC", EStringCompare::Exact, false, 1},
        {"\xe9", "a", EStringCompare::Exact, false, 1},  // bytes compare unsigned
        {"C:/Foo/", "C:\\Foo", EStringCompare::Path, false, 0},
        {"C:/Foo/", "c:\\foo", EStringCompare::Path, false, -1},  // file names are case-sensitive here
        {"/a/b/../c", "/a/c", EStringCompare::Path, false, 0},
        {"", "x", EStringCompare::Path, false, -1},
        {"x", "", EStringCompare::Path, false, 1},
        {"", "", EStringCompare::Path, false, 0},
    };
    const auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(CKvString(c.a).Compare(c.b, c.mode, c.natural)), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(CKvString("img10").Compare("img7", EStringCompare::Exact, true), 3);  // the difference of values
    EXPECT_EQ(CKvString("abc").CompareNoCase("ABD"), 'c' - 'd');
    EXPECT_TRUE(CKvString("Tiff").EqualsNoCase("TIFF"));
    EXPECT_LT(CKvString("_"), CKvString("a"));
}

TEST(String, NaturalOrderIsAStrictWeakOrderOverFileNames) {
    // Sorting and binary searches of file names need a consistent order: "take9" < "take10" and "take2b" < "take9"
    // must not make "take10" sort before "take2b", and a long number must not wrap around.
    const char* names[] = {"take10",
                           "take9",
                           "take2b",
                           "take2_alt",
                           "Take02",
                           "take2",
                           "1a",
                           "a1",
                           "a",
                           "a0",
                           "x4294967296",
                           "x1",
                           "x3000000000",
                           "x0",
                           "IMG_1735689600123.jpg",
                           "IMG_1735689600124.jpg",
                           "clip_07_v2.dpx",
                           "clip_7_v10.dpx",
                           "clip.dpx",
                           ""};
    const auto order = [](const char* a, const char* b) {
        const int o = CKvString(a).Compare(b, EStringCompare::NoCase, true);
        return o < 0 ? -1 : o > 0 ? 1 : 0;
    };
    for (const char* a : names) {
        for (const char* b : names) {
            ASSERT_EQ(order(a, b), -order(b, a)) << a << " vs " << b;
            for (const char* c : names) {
                if (order(a, b) <= 0 && order(b, c) <= 0) {
                    ASSERT_LE(order(a, c), 0) << a << " <= " << b << " <= " << c;
                }
            }
        }
    }
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"take2b", "take9", -1},   {"take9", "take10", -1},         {"1a", "a1", -1},
        {"x1", "x4294967296", -1}, {"x0", "x3000000000", -1},       {"IMG_1735689600123", "IMG_1735689600124", -1},
        {"a01b", "A1B", 0},        {"clip_7_v10", "clip_07_v2", 1},
    };
    for (const auto& [a, b, sign] : cases) EXPECT_EQ(order(a, b), sign) << a << " vs " << b;
}

TEST(String, StartsAndEndsWith) {
    const CKvString s("Frame.DPX");
    EXPECT_TRUE(s.StartsWith("Fra"));
    EXPECT_FALSE(s.StartsWith("fra"));
    EXPECT_TRUE(s.StartsWith("fra", false));
    EXPECT_TRUE(s.EndsWith(".dpx", false));
    EXPECT_FALSE(s.EndsWith(".dpx"));
    EXPECT_FALSE(s.EndsWith("long prefix Frame.DPX"));
    EXPECT_TRUE(CKvString().StartsWith(""));
    EXPECT_FALSE(s.StartsWith(""));
    EXPECT_FALSE(CKvString().EndsWith("x"));
}

TEST(String, MatchesWildcardListsIgnoringCase) {
    const struct {
        const char* name;
        const char* patterns;
        bool matches;
    } cases[] = {
        {"A0001.DPX", "*.dpx;*.cin", true},
        {"frame.TIF", "*.tif", true},
        {"f", "f*.*", true},
        {"b", "a*", false},
        {"b", "a*;b*", true},
        {"b", "a*,b*", true},
        {"ab", "???*", false},
        {"abc", "???*", true},
        {"README", "*.*", true},
        {"a.dpx.dpx", "*.dpx", true},  // a later occurrence of the literal may complete the match
        {"banana", "*a", true},
        {"shot_v2_0001.exr", "shot_*_????.exr", true},
        {"shot_v2_01.exr", "shot_*_????.exr", false},
        {"abc", "a?c", true},
        {"abc", "ab", false},
        {"abc", "", false},
    };
    for (const auto& [name, patterns, matches] : cases) {
        EXPECT_EQ(CKvString(name).MatchesWildcards(patterns), matches) << name << " ~ " << patterns;
    }
}

TEST(String, HashIsTheUninvertedCrcOfTheText) {
    // 0xCBF43926 is the published CRC-32 of "123456789"; the register before its final inversion is the
    // complement.
    EXPECT_EQ(CKvString("123456789").Crc32(), ~0xCBF43926u);
    EXPECT_EQ(CKvString().Crc32(), 0xFFFFFFFFu);
    EXPECT_EQ(CKvString("abc").Crc32(true), CKvString("ABC").Crc32(false));
    EXPECT_NE(CKvString("abc").Crc32(), CKvString("ABC").Crc32());
}

TEST(String, CopiesAndMovesAreIndependent) {
    CKvString a("shared?");
    CKvString b(a);
    b.SetAt(6, '!');
    EXPECT_EQ(a, "shared?");
    CKvString c(std::move(b));
    EXPECT_EQ(c, "shared!");
    EXPECT_TRUE(b.IsEmpty());  // NOLINT(bugprone-use-after-move): a moved-from string is empty and usable
    b = "again";
    a.Swap(b);
    EXPECT_EQ(a, "again");
    EXPECT_EQ(b, "shared?");
    EXPECT_TRUE(CKvString::EmptyString().IsEmpty());
    std::string joined;
    for (char ch : CKvString("xyz")) joined += ch;
    EXPECT_EQ(joined, "xyz");
}

}  // namespace
