#pragma once

#include <functional>
#include <memory>

#include "core/String.h"

class CKvFrameBuffer;
class CKvMaskContour;
class CKvPlanarImage;

/// How one step of following a mask from one frame to the next ended; the names are the editor's messages.
enum class EKvMaskTrackOutcome { Done, Failed, NoFrame, BadShape };

[[nodiscard]] const char* MaskTrackOutcomeName(EKvMaskTrackOutcome outcome);

struct SKvMaskTrackResult {
    EKvMaskTrackOutcome outcome = EKvMaskTrackOutcome::Failed;
    /// The median movement of the tracked points, in mask units (the mask's reference size), for Done.
    double dx = 0;
    double dy = 0;
};

/// What the step asks of whoever runs it: random numbers in [0, 1), the abort flag and the progress (0 to 1).
/// Called on the tracking thread.
struct SKvMaskTrackControl {
    double (*random)() = nullptr;
    std::function<bool()> isAborted;
    std::function<void(double)> setProgress;
};

/// One frame pair: picks points inside the contour's current outline, moves each to a contrasted spot of
/// `previous`, finds it again in `next` and takes the median movement. Mask coordinates are scaled from the
/// reference size to the pictures' pixels and back, so a mask drawn on the full frame follows a squeezed or
/// reduced picture. A missing picture ends the step with NoFrame. Both pictures are 8-bit planar RGB, top row
/// first, of one size.
[[nodiscard]] SKvMaskTrackResult TrackMaskStep(const CKvMaskContour& contour, double referenceWidth,
                                               double referenceHeight, const CKvPlanarImage* previous,
                                               const CKvPlanarImage* next, const SKvMaskTrackControl& control);

/// The frame key without its trailing "|*fliph" and "|*flipv" markers (any case), each toggling its flip.
[[nodiscard]] CKvString StripTrackingFlips(const CKvString& key, bool& flipHorizontal, bool& flipVertical);

/// A loaded frame as a tracking picture: 8-bit planar RGB, top row first, columns left to right, then flipped
/// as asked. Null for the picture that stands in for a frame that could not be loaded, and on any failure.
[[nodiscard]] std::unique_ptr<CKvPlanarImage> MakeTrackingPicture(CKvFrameBuffer& frame, bool flipHorizontal,
                                                                  bool flipVertical);
