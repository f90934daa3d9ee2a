#pragma once

#include "core/Array.h"
#include "core/String.h"

class CKvAnnotations;
class CKvFloatingWindow;
class CKvFrameBuffer;
class CKvFraming;
class CKvGrading;
class CKvMask;
class CKvPanScan;
class CKvTransformationStack;

/// What a compositing engine asks of whoever decides what one frame looks like: the composition string, and
/// by name, its input pictures and the grading, mask, framing and geometry objects its operator terms refer
/// to. The live playhead and the frozen render snapshot implement it; the display, the render output,
/// thumbnails and LUT baking all draw through it.
///
/// Names are the terms of the composition string: inputs are every term that does not begin with "*" (frame
/// cache keys); objects are "*grading", "*mask", "*panscan", "*xform", "*fwindow" and "*mesh" followed by the
/// object's change stamp, so a name identifies one state of one object.
///
/// Returned objects stay owned by the source (its render set-up or snapshot holds a reference); use them only
/// while the source is unchanged. An unknown name gives null, and no operation throws. The interface takes no
/// lock: each source belongs to one thread at a time (the main loop for a shown playhead, the render thread
/// for its own playhead or snapshot).
class IKvCompositionSource {
public:
    virtual ~IKvCompositionSource() = default;

    /// False for a playhead that has never built a render set-up.
    [[nodiscard]] virtual bool IsValid() const = 0;
    /// The output framing, or null.
    [[nodiscard]] virtual CKvFraming* GetFraming() = 0;
    [[nodiscard]] virtual bool IsStereo() const = 0;

    /// The string for `channel` (0 the main picture, 1 the second eye) of the current set-up, or of the one
    /// being built when `current` is false; `withSuffix` appends the calibration LUT terms.
    [[nodiscard]] virtual CKvString GetCompositionString(bool withSuffix, int channel, bool current) = 0;

    /// Some input was reported failed by the frame cache when it was requested.
    [[nodiscard]] virtual bool HasFailedInputs() const = 0;
    /// Some input picture is an error frame.
    [[nodiscard]] virtual bool HasErrorFrames() const = 0;

    [[nodiscard]] virtual CKvFrameBuffer* GetInputImage(const CKvString& name) = 0;
    [[nodiscard]] virtual CKvGrading* GetGrading(const CKvString& name) = 0;
    /// Animated objects are set to the current time (relative to their clip) before they are returned.
    [[nodiscard]] virtual CKvMask* GetMask(const CKvString& name) = 0;
    [[nodiscard]] virtual CKvPanScan* GetPanScan(const CKvString& name) = 0;
    [[nodiscard]] virtual CKvFloatingWindow* GetFloatingWindow(const CKvString& name) = 0;
    [[nodiscard]] virtual CKvTransformationStack* GetGeometry(const CKvString& name) = 0;

    /// Whether `object` (a grading, compared by address) is one this source renders with; the display uses it to
    /// decide that a view must be redrawn after an object changed.
    [[nodiscard]] virtual bool UsesGrading(const void* object) = 0;
    /// The annotation sets of the shown shots, in track order.
    [[nodiscard]] virtual CKvArray<CKvAnnotations> GetAnnotations() = 0;

    /// Called before the strings are read: a playhead promotes its finished set-up, a snapshot waits for its
    /// frame requests.
    virtual void Prepare() {}
};
