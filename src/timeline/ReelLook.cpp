#include "timeline/ReelLook.h"

#include <array>

#include "core/PathOps.h"
#include "core/settings/Property.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/Mask.h"
#include "media/assets/Asset.h"
#include "timeline/clips/ShotClip.h"

namespace {

/// The camera's native primaries to the working space, by rows R, G, B and columns X, Y, Z, W.
struct SMatrixEntry {
    const char* name;
    double value;
};
constexpr std::array<SMatrixEntry, 12> kSivMatrix = {{
    {"matrixR.X", 1.611},
    {"matrixR.Y", -0.48},
    {"matrixR.Z", -0.131},
    {"matrixR.W", 0.0},
    {"matrixG.X", -0.313},
    {"matrixG.Y", 1.525},
    {"matrixG.Z", -0.212},
    {"matrixG.W", 0.0},
    {"matrixB.X", 0.037},
    {"matrixB.Y", -1.118},
    {"matrixB.Z", 2.08},
    {"matrixB.W", 0.0},
}};

bool EndsWithNoCase(const CKvString& text, const char* suffix) {
    const std::string& s = text.Str();
    const std::string tail(suffix);
    if (s.size() < tail.size()) return false;
    return CKvString(s.substr(s.size() - tail.size()).c_str()).EqualsNoCase(suffix);
}

void SetSivMatrix(CKvGrading& colourSpace) {
    colourSpace.MakeLayersUnique();
    CKvGradingLayer* layer = colourSpace.GetLayer(0);
    if (!layer) return;  // every shot's colour-space grading holds its layer; without one there is nowhere to put it
    for (const auto& entry : kSivMatrix) {
        if (CKvProperty* existing = layer->FindOrAdd(entry.name, nullptr)) {
            existing->SetDouble(entry.value);
        } else {
            (void)layer->SetNumber(entry.name, entry.value, CKvString());
        }
    }
}

}  // namespace

void KvLoadReelLook(CKvShotClip& shot) {
    const CKvTimelineReel* reel = shot.GetReel();
    const CKvAsset* asset = reel ? reel->GetAsset() : nullptr;
    if (!asset || asset->GetLookPath().IsEmpty()) return;
    CKvString text;
    if (!LoadFromFile(text, asset->GetLookPath(), false)) return;

    CKvKeyframedGrading& grading = shot.GetKeyframedGrading();
    grading.Reset();
    CKvRef<CKvMask> mask;
    // A look that fails part-way keeps what it read; a text that is no look leaves the grading empty.
    if (CKvGrading* current = grading.GetCurrentGrading()) {
        std::uint32_t lutSize = 0;
        (void)current->ReadLookFile(text, &mask, &lutSize, false);
    }
    if (EndsWithNoCase(asset->GetPath(), ".siv")) SetSivMatrix(shot.GetColorSpaceGrading());
    shot.SetMask(mask ? std::move(mask) : MakeRef<CKvMask>());
}
