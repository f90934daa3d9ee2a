#pragma once

#include "ui/core/DragPayload.h"

/// A drag payload that offers a clip's grade to the preset browsers (the timeline's clip views): the browser
/// accepts it, and the source, told of the accepted drop, saves itself with `AddPreset`.
class CKvPresetSourcePayload : public CKvDragPayload {
public:
    CKvPresetSourcePayload() { AddTypeId<CKvPresetSourcePayload>(); }
    /// A grading (with its mask) to save as a look.
    [[nodiscard]] virtual bool OffersGrading() const = 0;
    /// A mask to save as a mask preset.
    [[nodiscard]] virtual bool OffersMask() const = 0;
};
