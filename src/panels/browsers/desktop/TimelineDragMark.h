#pragma once

/// The type id that every drag payload of the timeline editor (a clip, a track, a whole timeline, a playhead
/// head) adds to its own, so that the panels below the timeline tell its drags apart without knowing its classes.
/// A timeline drag that nobody takes removes what was dragged; the desktop takes such drags and does nothing.
///
///     CPayload::CPayload(...) { AddTypeId<CPayload>(); AddTypeId<CKvTimelineDragMark>(); }
///     if (payload->IsKindOf<CKvTimelineDragMark>()) ...
class CKvTimelineDragMark final {
public:
    CKvTimelineDragMark() = delete;
};
