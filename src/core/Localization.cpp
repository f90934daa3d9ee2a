#include "core/Localization.h"

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"

namespace {

// "fr_CA.UTF-8@euro" gives "fr_CA"; "C" and "POSIX" name no language.
CKvString SystemLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        CKvString value = GetEnvironmentValue(CKvString(variable));
        const int end = value.FindOneOf(".@");
        if (end >= 0) value.Truncate(end);
        if (value.IsEmpty()) continue;
        if (value == "C" || value == "POSIX") return CKvString();
        return value;
    }
    return CKvString();
}

}  // namespace

CKvString StartupLocale(const IKvSettings& userSettings) {
    CKvString locale = userSettings.GetString(CKvString("Application.OverrideLocale"), CKvString());
    if (locale.IsEmpty()) locale = SystemLocale();
    if (locale.IsEmpty()) locale = "en_US";
    return locale;
}

bool LoadLocalizedStrings(CKvDictionary& dictionary, const CKvString& folder, CKvString locale, CKvLogger& log) {
    for (;;) {
        if (dictionary.Load(MakePath(CKvString(), folder, locale + ".zdct", CKvString()))) {
            log.Log("KvOS", "Localized string table %s loaded successfully", locale.GetText());
            return true;
        }
        if (locale.EqualsNoCase("en_US")) {
            log.Log("KvOS", "No localized string table could be loaded, using built-in en_US");
            return false;
        }
        log.Log("KvOS", "Localized string table %s not present or corrupted, using fallback", locale.GetText());
        locale = CKvDictionary::GetDictionaryLocale(locale);
    }
}

bool LoadLocalizedStrings() {
    CKvEnvironment& environment = CKvEnvironment::Instance();
    return LoadLocalizedStrings(CKvDictionary::Instance(), environment.GetLocalizationPath(),
                                StartupLocale(environment.GetUserSettings()), environment.GetLogger());
}
