#include <iterator>

#include "cpushader/EffectCatalogue.h"
#include "cpushader/effects/BasicEffects.h"

namespace {

// One row per effect; names exactly as compositions and the shader library write them.
constexpr CKvCpuEffect kEffects[] = {
    {"passThrough", BuildPassThrough},
    {"gain", BuildGain},
};

}  // namespace

std::span<const CKvCpuEffect> CpuEffectTable() {
    return kEffects;
}
