#include "core/Dictionary.h"

#include "core/AsciiCase.h"

#include <clocale>

namespace {

constexpr std::string_view kLiteralPrefix = "$$$/";

}  // namespace

CKvDictionary& CKvDictionary::Instance() {
    static CKvDictionary dictionary;
    return dictionary;
}

CKvDictionary::CKvDictionary() {
    std::setlocale(LC_TIME, "");
}

CKvString CKvDictionary::Translate(const CKvString& literal) {
    const std::string_view text(literal.GetText(), literal.GetLength());
    std::lock_guard lock(m_mutex);
    const std::string whole(text);
    if (const auto cached = m_guarded.literals.find(whole); cached != m_guarded.literals.end()) return cached->second;
    if (!text.starts_with(kLiteralPrefix)) return literal;
    const std::size_t equals = text.find('=', kLiteralPrefix.size());
    if (equals == std::string_view::npos) return literal;

    // The first default seen for a key wins: it becomes the key's translation for every later literal.
    const std::string key = AsciiUpperCopy(text.substr(0, equals));
    auto translation = m_guarded.translations.find(key);
    if (translation == m_guarded.translations.end()) {
        const std::string_view fallback = text.substr(equals + 1);
        translation =
            m_guarded.translations.emplace(key, CKvString(fallback.data(), static_cast<int>(fallback.size()))).first;
    }
    m_guarded.literals.emplace(whole, translation->second);
    return translation->second;
}

CKvString CKvDictionary::GetDictionaryLocale(const CKvString& locale) {
    const std::string name = AsciiUpperCopy(std::string_view(locale.GetText(), locale.GetLength()));
    if (name == "FR_CA" || name == "FR_MA") return CKvString("fr_FR");
    if (name == "ES_MX") return CKvString("es_ES");
    return CKvString("en_US");
}
