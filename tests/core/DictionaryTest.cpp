#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/Dictionary.h"
#include "support/Mutations.h"
#include "support/TempFolder.h"

namespace {

std::string Utf16BigEndianWithMark(const std::u16string& text) {
    std::string bytes = "\xFE\xFF";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

TEST(Dictionary, LiteralsYieldTheirDefaultsAndTheFirstDefaultOfAKeyWins) {
    CKvDictionary dictionary;
    const struct {
        const char* literal;
        const char* text;
    } cases[] = {
        {"OK", "OK"},                                    // no literal
        {"$$$/Errors/NoEquals", "$$$/Errors/NoEquals"},  // no default
        {"$$$=x", "$$$=x"},                              // no "$$$/" prefix
        {"$$$/Errors/Expected=Expected", "Expected"},
        {"$$$/Errors/Expected=Another default", "Expected"},  // the key has its text already
        {"$$$/ERRORS/expected=Third", "Expected"},            // keys ignore case
        {"$$$/A=b=c", "b=c"},                                 // the first "=" ends the key
    };
    for (const auto& [literal, text] : cases) EXPECT_EQ(dictionary.Translate(literal), text) << literal;
}

TEST(Dictionary, LoadReadsKeysQuotesAndEscapes) {
    CKvDictionary dictionary;
    ASSERT_TRUE(
        dictionary.LoadFromBytes("# heading\r\n"
                                 "\r\n"
                                 "$$$/Menu/Open=Ouvrir\r\n"
                                 "  \"$$$/Menu/Save=Enregistrer\"  \r\n"
                                 "$$$=Nothing\n"
                                 "$$$/Esc/Hex=\\x41\\x00\\xZZB\n"
                                 "$$$/Esc/Other=\\q\\\"\\\\\\n\\t|\n"
                                 "$$$/Esc/Final=end\\\n"
                                 "$$$/menu/open=Ouvrir encore\n"));
    const struct {
        const char* literal;
        const char* text;
    } cases[] = {
        {"$$$/Menu/Open=Open", "Ouvrir encore"},  // a later line of the same key replaces the earlier
        {"$$$/Menu/Save=Save", "Enregistrer"},
        {"$$$/Esc/Hex=", "AB"},  // \x41 is A, \x00 adds nothing, \xZZ drops both characters
        {"$$$/Esc/Other=", "q\"\\\n\t|"},
        {"$$$/Esc/Final=", "end\\"},  // a final backslash stays
        {"$$$/Missing=Default", "Default"},
    };
    for (const auto& [literal, text] : cases) EXPECT_EQ(dictionary.Translate(literal), text) << literal;
}

TEST(Dictionary, TextsHandedOutSurviveALoadThatReplacesThem) {
    CKvDictionary dictionary;
    ASSERT_TRUE(dictionary.LoadFromBytes("$$$/Key=First\n"));
    const CKvString before = dictionary.Translate("$$$/Key=Default");
    ASSERT_TRUE(dictionary.LoadFromBytes("$$$/Key=Second\n"));
    EXPECT_EQ(before, "First");
    EXPECT_EQ(dictionary.Translate("$$$/Key=Default"), "Second");  // the cache was emptied too
}

TEST(Dictionary, EveryEncodingGivesTheSameTranslations) {
    const std::u16string text = u"$$$/Greeting=Gr\u00fc\u00dfe \U0001F600\n";
    std::string utf32le = "\xFF\xFE";
    utf32le += std::string("\0\0", 2);
    std::string utf32be = std::string("\0\0\xFE\xFF", 4);
    std::string utf16le = "\xFF\xFE";
    for (const char32_t c : std::u32string(U"$$$/Greeting=Gr\u00fc\u00dfe \U0001F600\n")) {
        for (int b = 0; b < 4; ++b) utf32le += static_cast<char>((c >> (8 * b)) & 0xFF);
        for (int b = 3; b >= 0; --b) utf32be += static_cast<char>((c >> (8 * b)) & 0xFF);
    }
    for (const char16_t unit : text) {
        utf16le += static_cast<char>(unit & 0xFF);
        utf16le += static_cast<char>(unit >> 8);
    }
    const std::string encodings[] = {
        "$$$/Greeting=Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\x98\x80\n",
        "\xEF\xBB\xBF$$$/Greeting=Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\x98\x80\n",
        Utf16BigEndianWithMark(text),
        utf16le,
        utf32le,
        utf32be};
    for (const std::string& bytes : encodings) {
        CKvDictionary dictionary;
        ASSERT_TRUE(dictionary.LoadFromBytes(bytes));
        EXPECT_EQ(dictionary.Translate("$$$/Greeting=Hello"),
                  "Gr\xC3\xBC\xC3\x9F"
                  "e \xF0\x9F\x98\x80");
    }
}

TEST(Dictionary, UnreadableOrShortFilesLeaveTheTranslationsInPlace) {
    TempFolder folder;
    folder.WriteFile("short.zdct", "$$$");
    folder.WriteFile("good.zdct", "$$$/Key=Kept\n");
    CKvDictionary dictionary;
    ASSERT_TRUE(dictionary.Load(CKvString(folder.File("good.zdct"))));
    EXPECT_FALSE(dictionary.Load(CKvString(folder.File("short.zdct"))));
    EXPECT_FALSE(dictionary.Load(CKvString(folder.File("missing.zdct"))));
    EXPECT_FALSE(dictionary.Load(CKvString(folder.Path())));  // a folder is no file
    EXPECT_EQ(dictionary.Translate("$$$/Key=Default"), "Kept");
}

TEST(Dictionary, MissingLocalesFallBackToTheirParentTables) {
    const struct {
        const char* locale;
        const char* fallback;
    } cases[] = {{"fr_CA", "fr_FR"}, {"FR_ma", "fr_FR"}, {"es_MX", "es_ES"}, {"de_AT", "en_US"}, {"", "en_US"}};
    for (const auto& [locale, fallback] : cases)
        EXPECT_EQ(CKvDictionary::GetDictionaryLocale(locale), fallback) << locale;
}

// Random edits of a dictionary with every kind of line, from a fixed seed: each file of four bytes or more loads.
TEST(Dictionary, MutatedFilesAlwaysLoad) {
    const std::string original = "\xEF\xBB\xBF$$$/A=a\\x41\\\"\\n\n\"$$$/B=b\"\r\n# note\n$$$/C=\\x4\n$$$/D=end\\\n";
    std::mt19937 random(20261228);
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = Mutated(original, random, std::string_view("$/=\\\"x\n\r\xFF\xFE\0", 11));
        CKvDictionary dictionary;
        EXPECT_EQ(dictionary.LoadFromBytes(bytes), bytes.size() >= 4) << round;
        (void)dictionary.Translate("$$$/A=default");
    }
}

}  // namespace
