#pragma once

#include "core/String.h"

class CKvDictionary;
class CKvLogger;
class IKvSettings;

/// The locale of the texts: "Application.OverrideLocale" when it is set, else the system's (LC_ALL,
/// LC_MESSAGES or LANG, without encoding and modifier: "fr_CA.UTF-8@euro" gives "fr_CA"), else "en_US".
[[nodiscard]] CKvString StartupLocale(const IKvSettings& userSettings);

/// Loads "<locale>.zdct" from the folder. A missing or damaged table falls back to its parent locale
/// (`CKvDictionary::GetDictionaryLocale`) and finally to "en_US"; every step is logged under "KvOS". False when
/// no table could be loaded: the texts are then the defaults written in the code.
bool LoadLocalizedStrings(CKvDictionary& dictionary, const CKvString& folder, CKvString locale, CKvLogger& log);

/// The start-up load: the process-wide dictionary, from the environment's localisation folder, in the locale
/// of the user settings or the system, logged to the main log.
bool LoadLocalizedStrings();
