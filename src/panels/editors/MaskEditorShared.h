#pragma once

// What the mask editor's source files share: they are one class, split by what each part does.

#include "core/Dictionary.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/MaskHolder.h"
#include "ui/core/UIHost.h"

namespace mask_editor {

inline CKvMaskHolder* HolderOf(CKvClip* clip) {
    return dynamic_cast<CKvMaskHolder*>(clip);
}

/// The picks of the point type list: its items' data.
enum EPointFilter : int { InnerPoints = 0, OuterPoints = 1, AnyPoints = 2 };

/// The tracking thread's word that a step's result waits.
inline constexpr const char* kTrackedMessage = "MaskTracked";

inline void RequestRedraw() {
    if (HasUIHost()) GetUIHost().RequestRedraw();
}

}  // namespace mask_editor
