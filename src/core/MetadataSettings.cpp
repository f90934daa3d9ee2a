// Exchanging properties between a settings store and a metadata set.
#include "core/Metadata.h"
#include "core/settings/Property.h"
#include "core/settings/SettingsInterface.h"

bool ExportSection(const IKvSettings& settings, CKvMetadata& destination, const CKvString& sourcePrefix,
                   const CKvString& destinationPrefix) {
    CKvString prefix = sourcePrefix;
    if (!prefix.EndsWith(".")) prefix += ".";
    bool added = false;
    for (std::uint32_t index = 0; index < settings.GetCount(); ++index) {
        const CKvString* key = settings.GetPropertyName(index);
        const CKvProperty* property = settings.GetPropertyAt(index);
        if (!key || !property || !key->StartsWith(prefix, false)) continue;
        // The new property carries the value, the default and the weak flag.
        destination.Add(std::make_unique<CKvProperty>(destinationPrefix + key->Mid(prefix.GetLength()), *property));
        added = true;
    }
    return added;
}

void ImportMetadata(IKvSettings& settings, const CKvMetadata& source, const CKvString& destinationPrefix,
                    const CKvString& sourcePrefix) {
    std::vector<std::pair<CKvString, CKvProperty>> imports;
    source.ForEach([&](const CKvProperty& property) {
        if (sourcePrefix.IsEmpty() || property.GetName().StartsWith(sourcePrefix, false))
            imports.emplace_back(destinationPrefix + property.GetName().Mid(sourcePrefix.GetLength()), property);
    });
    // Stored outside the set's lock: a settings listener may read the set.
    for (const auto& [key, property] : imports) settings.Set(key, property);
}
