#pragma once

#include "core/String.h"
#include "ui/core/DragPayload.h"

/// A piece of material dragged out of a browser: the path of the frame file it shows (a sequence's frame, a
/// movie, a still). Timeline views take it as they take a dropped file.
class CKvMediaDragPayload : public CKvDragPayload {
public:
    explicit CKvMediaDragPayload(const CKvString& path) : path(path) { AddTypeId<CKvMediaDragPayload>(); }

    CKvString path;
};
