#pragma once

#include "core/String.h"

class CKvDictionary;
class CKvLogger;

/// Loads "<locale>.zdct" from the folder. A missing or damaged table falls back to its parent locale
/// (`CKvDictionary::GetDictionaryLocale`) and finally to "en_US"; every step is logged under "KvOS". False when
/// no table could be loaded: the texts are then the defaults written in the code.
bool LoadLocalizedStrings(CKvDictionary& dictionary, const CKvString& folder, CKvString locale, CKvLogger& log);
