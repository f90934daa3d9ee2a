#include "cpushader/EffectCatalogue.h"

#include <algorithm>
#include <utility>
#include <vector>

std::uint32_t CpuEffectKey(const CKvString& name) {
    return name.Crc32(true);
}

const CKvCpuEffect* FindCpuEffect(const CKvString& name) {
    // Sorted by key once; the table is fixed.
    static const std::vector<std::pair<std::uint32_t, const CKvCpuEffect*>> byKey = [] {
        std::vector<std::pair<std::uint32_t, const CKvCpuEffect*>> keys;
        for (const CKvCpuEffect& effect : CpuEffectTable()) keys.emplace_back(CpuEffectKey(effect.name), &effect);
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return keys;
    }();
    const std::uint32_t key = CpuEffectKey(name);
    const auto found = std::lower_bound(byKey.begin(), byKey.end(), key,
                                        [](const auto& entry, std::uint32_t value) { return entry.first < value; });
    return found != byKey.end() && found->first == key ? found->second : nullptr;
}

CKvShaderProgram BuildCpuEffect(const CKvCpuEffect& effect, const std::uint8_t* options, std::uint32_t mode) {
    CKvShaderBuilder builder(effect.name, options, mode);
    effect.build(builder);
    return builder.Take();
}
