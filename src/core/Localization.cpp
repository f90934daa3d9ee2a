#include "core/Localization.h"

#include "core/Dictionary.h"
#include "core/Logger.h"
#include "core/Path.h"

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
