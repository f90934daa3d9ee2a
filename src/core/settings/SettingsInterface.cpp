#include "core/settings/SettingsInterface.h"

#include <utility>
#include <vector>

void IKvSettings::Set(const CKvString& key, const char* value) {
    Set(key, CKvString(value));
}

void IKvSettings::RemoveSection(const CKvString& prefix) {
    for (std::uint32_t index = 0;;) {
        const CKvString* name = GetPropertyName(index);
        if (!name) return;
        if (name->StartsWith(prefix, false)) {
            (void)DetachPropertyAt(index);  // the same index now holds the next key
        } else {
            ++index;
        }
    }
}

bool IKvSettings::CopySection(IKvSettings& destination, const CKvString& sourcePrefix,
                              const CKvString& destinationPrefix) const {
    CKvString prefix = sourcePrefix;
    if (!prefix.EndsWith(".")) prefix += ".";
    const int tail = prefix.GetLength() - 1;  // the key from the prefix's final "." on
    // Collected first: the destination may be this store, and new keys must not be copied again.
    std::vector<std::pair<CKvString, CKvProperty>> copies;
    for (std::uint32_t index = 0; index < GetCount(); ++index) {
        const CKvString* name = GetPropertyName(index);
        const CKvProperty* property = GetPropertyAt(index);
        if (name && property && name->StartsWith(prefix, false))
            copies.emplace_back(destinationPrefix + name->Mid(tail), *property);
    }
    for (const auto& [key, property] : copies) destination.Set(key, property);
    return !copies.empty();
}
