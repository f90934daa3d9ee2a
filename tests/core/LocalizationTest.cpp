#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/Dictionary.h"
#include "core/Localization.h"
#include "core/Logger.h"
#include "core/settings/Settings.h"
#include "support/TempFolder.h"

namespace {

class CMessageLog : public CKvLogger {
public:
    void WriteText(const char* text) override {
        // Every message goes under KvOS, whose column ends 11 blanks after the bracket.
        const std::string line(text);
        const std::size_t category = line.find(" [KvOS] ");
        messages += category == std::string::npos ? line : line.substr(category + 8 + 11);
    }
    std::string messages;
};

TEST(Localization, MissingTablesFallBackToTheParentLocaleAndThenToEnglish) {
    const struct {
        const char* files;  // the tables present, separated by blanks
        const char* locale;
        bool loaded;
        const char* log;
        const char* text;
    } cases[] = {
        {"fr_CA", "fr_CA", true, "Localized string table fr_CA loaded successfully\n", "fr_CA"},
        {"fr_FR", "fr_CA", true,
         "Localized string table fr_CA not present or corrupted, using fallback\n"
         "Localized string table fr_FR loaded successfully\n",
         "fr_FR"},
        {"", "fr_CA", false,
         "Localized string table fr_CA not present or corrupted, using fallback\n"
         "Localized string table fr_FR not present or corrupted, using fallback\n"
         "No localized string table could be loaded, using built-in en_US\n",
         "Default"},
        {"en_US", "de_DE", true,
         "Localized string table de_DE not present or corrupted, using fallback\n"
         "Localized string table en_US loaded successfully\n",
         "en_US"},
    };
    for (const auto& [files, locale, loaded, log, text] : cases) {
        TempFolder tables;
        const std::string names = files;
        for (std::size_t start = 0; start < names.size();) {
            const std::size_t end = std::min(names.find(' ', start), names.size());
            const std::string name = names.substr(start, end - start);
            tables.WriteFile("dict/" + name + ".zdct", "$$$/Which=" + name + "\n");
            start = end + 1;
        }
        CKvDictionary dictionary;
        CMessageLog messages;
        EXPECT_EQ(LoadLocalizedStrings(dictionary, CKvString(tables.File("dict/")), CKvString(locale), messages),
                  loaded)
            << locale << " " << files;
        EXPECT_EQ(messages.messages, log) << locale << " " << files;
        EXPECT_EQ(dictionary.Translate("$$$/Which=Default"), text) << locale << " " << files;
    }
}

// Puts an environment variable back as it was when the test ends.
class CSavedVariable {
public:
    explicit CSavedVariable(const char* name) : m_name(name) {
        if (const char* value = std::getenv(name)) m_value = value;
    }
    ~CSavedVariable() {
        if (m_value)
            setenv(m_name, m_value->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_value;
};

TEST(Localization, TheLocaleComesFromTheSettingsThenTheSystem) {
    const CSavedVariable lang("LANG"), all("LC_ALL"), messages("LC_MESSAGES");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    CKvString text;
    CKvSettings settings(&text, CKvString("values"), false);
    const struct {
        const char* lang;
        const char* locale;
    } cases[] = {
        {"fr_CA.UTF-8@euro", "fr_CA"}, {"de_DE", "de_DE"}, {"C.UTF-8", "en_US"}, {"POSIX", "en_US"}, {"", "en_US"}};
    for (const auto& [lang, locale] : cases) {
        setenv("LANG", lang, 1);
        EXPECT_EQ(StartupLocale(settings), locale) << lang;
    }
    setenv("LC_MESSAGES", "it_IT.UTF-8", 1);
    EXPECT_EQ(StartupLocale(settings), "it_IT");
    settings.Set(CKvString("Application.OverrideLocale"), CKvString("es_MX"));
    EXPECT_EQ(StartupLocale(settings), "es_MX");
}

}  // namespace
