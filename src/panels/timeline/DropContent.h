#pragma once

#include <cstdint>
#include <memory>

#include "core/SharedObject.h"
#include "core/String.h"
#include "timeline/clips/ClipKind.h"

class CKvClip;
class CKvClipView;
class CKvDragPayload;
class CKvGrading;
class CKvLookPreset;
class CKvMaskPreset;
class CKvTimeline;
class CKvTimelineEditor;
class CKvTimelineView;
class CKvTrackView;
enum class EKvTrackSection : std::int32_t;
enum class EKvTrackViewKind : std::int32_t;

// What the drops of the timeline window make of a dragged payload: the views it stands for, and the clips it
// builds. The track views, the timeline views and the editor share them, each with its own placement.

/// The clip view, track view or timeline view a payload drags; null for other payloads.
[[nodiscard]] CKvClipView* KvDraggedClipView(const CKvDragPayload* payload);
[[nodiscard]] CKvTrackView* KvDraggedTrackView(const CKvDragPayload* payload);
[[nodiscard]] CKvTimelineView* KvDraggedTimelineView(const CKvDragPayload* payload);

/// The look or the mask a preset browser drags; null for other payloads.
[[nodiscard]] const CKvLookPreset* KvDraggedLook(const CKvDragPayload* payload);
[[nodiscard]] const CKvMaskPreset* KvDraggedMaskPreset(const CKvDragPayload* payload);
/// What a dropped look grades with: a copy of the look's grading, so that grading the clip that takes it
/// changes neither the look nor the other clips that took it. A new empty grading for the new-grading icon.
[[nodiscard]] CKvRef<CKvGrading> KvDroppedGrading(const CKvDragPayload* payload);
/// The name a dropped look or mask gives what it builds: its file's base name; empty for the icons.
[[nodiscard]] CKvString KvDroppedPresetName(const CKvDragPayload* payload);

enum class EKvDropMaterial;

/// A dragged payload as the drops of the timeline window see it: the view it drags or the material it builds,
/// whether the drop copies (Ctrl, or a source that a lock or a pin keeps where it is) and whether it snaps (Alt
/// turns snapping off).
struct SKvDrop {
    CKvTimelineView* timelineView = nullptr;
    CKvTrackView* trackView = nullptr;
    CKvClipView* clipView = nullptr;
    EKvDropMaterial material{};
    bool copy = false;
    bool noSnap = false;
};
[[nodiscard]] SKvDrop KvReadDrop(const CKvDragPayload* payload, std::uint32_t modifiers);

/// The kinds of material a drop builds a clip from.
enum class EKvDropMaterial {
    None,       ///< the payload builds no clip
    Pictures,   ///< a movie, a still or a numbered sequence from the desktop
    Sound,      ///< a sound file from the desktop
    File,       ///< a composition, playlist or edit list from the desktop: timelines of its own
    Solid,      ///< the solid colour icons
    Grading,    ///< the new-grading icon, or a look from the looks browser
    Mask,       ///< the mask icons, or a mask from the masks browser
    Dissolve,   ///< the dissolve icons
    PanScan,    ///< the pan and scan icon
    TrackGroup  ///< the track group icons
};
[[nodiscard]] EKvDropMaterial KvDropMaterialOf(const CKvDragPayload* payload);
/// The path a desktop payload names; empty for others.
[[nodiscard]] CKvString KvDropPath(const CKvDragPayload* payload);

/// The track kind and the stacking band of the track that a material builds.
[[nodiscard]] EKvClipKind KvTrackKindOf(EKvDropMaterial material);
[[nodiscard]] EKvTrackSection KvSectionOf(EKvDropMaterial material);
/// The track kind of a clip view's kind (a shot view goes to a shot track).
[[nodiscard]] EKvClipKind KvTrackKindOf(EKvTrackViewKind viewKind);

/// One clip built for a drop, not yet on a track. `reason` says why none could be built.
struct SKvDroppedClip {
    std::unique_ptr<CKvClip> clip;
    CKvString reason;
};

/// Builds the clip of `material` for `timeline`, `length` frames long where the kind has no length of its own.
/// Pictures open a reel in the timeline's reel table and may set the base frame rate of an empty editor, so this
/// runs inside the drop's edit; a sound file that does not open, or a path that names no readable file, builds
/// nothing. Main thread only.
[[nodiscard]] SKvDroppedClip KvBuildDroppedClip(CKvTimelineEditor& editor, CKvTimeline& timeline,
                                                const CKvDragPayload* payload, std::int32_t length);

/// The shot of a sequence, a movie or a still named by one of its files, over the whole source, as a drop from
/// the desktop builds it: the reel opens in the timeline's reel table, a stereo timeline pairs a camera's eye
/// files, and a movie may set the base frame rate of an empty editor. Runs inside an edit. Main thread only.
[[nodiscard]] SKvDroppedClip KvBuildSequenceShot(CKvTimelineEditor& editor, CKvTimeline& timeline,
                                                 const CKvString& path);

/// Whether the material can be built at all: the file exists and reads, a sound file opens. Checked before an
/// edit opens, so that a refused drop records no step.
[[nodiscard]] bool KvCanBuildDroppedClip(const CKvDragPayload* payload, CKvString& reason);
/// The same for the shot of a sequence's file: it exists and reads, and a movie has frames.
[[nodiscard]] bool KvCanReadSequence(const CKvString& path, CKvString& reason);
