#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/String.h"

/// Turns localised-text literals ("$$$/Errors/FileNotFound=File not found") into the texts of the current
/// language. It holds the translations of one locale and a cache from whole literals to their texts; without
/// a translation the default after "=" is the text, so the system speaks English with no dictionary at all.
/// Safe to call from any thread.
class CKvDictionary {
public:
    /// The process-wide dictionary, built on first use and destroyed at exit.
    [[nodiscard]] static CKvDictionary& Instance();

    /// Empty maps. Sets the time category of the C library to the user's locale, so that dates and times
    /// follow the user's regional settings; numbers and character types stay "C".
    CKvDictionary();
    CKvDictionary(const CKvDictionary&) = delete;
    CKvDictionary& operator=(const CKvDictionary&) = delete;

    /// The text to show for a literal. A text that does not begin with "$$$/", or has no "=" after its
    /// prefix, comes back unchanged. The result is the caller's own copy: a later Load cannot pull it away.
    [[nodiscard]] CKvString Translate(const CKvString& literal);

    /// Replaces every translation by those of a dictionary file (UTF-8, or UTF-16 or UTF-32 with a
    /// byte-order mark). False, and the dictionary unchanged, when the file cannot be read, is larger than
    /// 200 MiB or shorter than four bytes.
    [[nodiscard]] bool Load(const CKvString& path);

    /// Load's parser over a file's bytes.
    [[nodiscard]] bool LoadFromBytes(std::string bytes);

    /// The locale whose table stands in for a missing one: "fr_FR" for "fr_CA" and "fr_MA", "es_ES" for
    /// "es_MX" (names compared without regard to case), "en_US" for every other name.
    [[nodiscard]] static CKvString GetDictionaryLocale(const CKvString& locale);

private:
    // Keys of the translations are upper-cased: dictionary keys compare without regard to case.
    using TextMap = std::unordered_map<std::string, CKvString>;

    std::mutex m_mutex;
    struct Guarded {           // by m_mutex
        TextMap literals;      // whole literal, exactly as written in the code -> its text
        TextMap translations;  // key ("$$$/" included) -> translated text
    } m_guarded;
};

/// The text to show for a localised-text literal ("$$$/…=Default"): `CKvDictionary::Translate` of the process-wide
/// dictionary.
[[nodiscard]] inline CKvString Tr(const char* literal) {
    return CKvDictionary::Instance().Translate(CKvString(literal));
}
