#pragma once

#include <memory>

#include "grading/GradingLayer.h"

/// A layer that doubles the picture (one stop of gain on red, green and blue), limited by the vector mask
/// (0 none, 1 inside, 2 outside).
inline std::unique_ptr<CKvGradingLayer> DoublingLayer(std::int32_t vectorMask) {
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("GainOffset"));
    for (const char* name : {"gain.r", "gain.g", "gain.b"})
        (void)layer->SetNumber(CKvString(name), 1.0, CKvString("0"));
    layer->SetVectorMask(vectorMask);
    return layer;
}
