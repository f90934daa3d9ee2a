#include "DecodeSwitches.h"

#include "core/settings/SettingsInterface.h"

namespace {

struct SSwitch {
    EKvMoviePixelCode code;
    const char* key;
    bool defaultOn;
    std::int32_t precision;
    bool alpha;
    bool ycbcr;
    bool chroma422;
};

constexpr SSwitch kSwitches[] = {
    {EKvMoviePixelCode::B64a, "Application.FileFormats.QuickTime.PixelFormats.b64a", true, 3, true, false, false},
    {EKvMoviePixelCode::B48r, "Application.FileFormats.QuickTime.PixelFormats.b48r", true, 3, false, false, false},
    {EKvMoviePixelCode::R4fl, "Application.FileFormats.QuickTime.PixelFormats.r4fl", false, 6, true, true, false},
    {EKvMoviePixelCode::V210, "Application.FileFormats.QuickTime.PixelFormats.v210", false, 1, false, true, true},
    {EKvMoviePixelCode::V410, "Application.FileFormats.QuickTime.PixelFormats.v410", false, 1, false, true, false},
};

const SSwitch* FindSwitch(EKvMoviePixelCode code) {
    for (const SSwitch& entry : kSwitches)
        if (entry.code == code) return &entry;
    return nullptr;
}

}  // namespace

std::vector<EKvMoviePixelCode> KvOfferedPixelCodes(int depth, bool ycbcr, bool alpha, int chromaShiftX,
                                                   int chromaShiftY) {
    using C = EKvMoviePixelCode;
    if (depth <= 8) return {};
    if (alpha) return {C::B64a, C::R4fl};
    if (ycbcr && chromaShiftX == 1 && chromaShiftY == 0) return {C::V210, C::B48r, C::B64a, C::R4fl};
    if (ycbcr && chromaShiftX == 0 && chromaShiftY == 0) return {C::V410, C::B48r, C::B64a, C::R4fl};
    return {C::B48r, C::B64a, C::R4fl};
}

SKvMoviePixelFormat KvMoviePixelFormatOf(EKvMoviePixelCode code) {
    const SSwitch* entry = FindSwitch(code);
    if (entry == nullptr) return {};
    return {entry->code, entry->precision, entry->alpha, entry->ycbcr, entry->chroma422};
}

SKvMoviePixelFormat KvChooseMoviePixelFormat(const std::vector<EKvMoviePixelCode>& offered, IKvSettings& settings) {
    for (const EKvMoviePixelCode code : offered) {
        const SSwitch* entry = FindSwitch(code);
        if (entry != nullptr && settings.GetOrInitBool(CKvString(entry->key), entry->defaultOn))
            return KvMoviePixelFormatOf(code);
    }
    return {};
}
