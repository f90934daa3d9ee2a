#pragma once

#include <memory>

#include "panels/editors/AnnotationEditor.h"

/// The annotations tab's colour swatches: the preset colour selector over the annotation colour presets.
[[nodiscard]] std::unique_ptr<IKvAnnotationColourControl> MakeAnnotationColourControl(CKvWindowContainer* parent,
                                                                                      const CKvPoint& origin,
                                                                                      CKvEventTarget* listener);
