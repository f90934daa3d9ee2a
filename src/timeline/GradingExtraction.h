#pragma once

class CKvTimeline;
class CKvTrack;

/// Moves the gradings and masks of the shots of `video` onto a new grading track, inserted right after it in the
/// timeline (so drawn above it): one grading clip per shot with the shot's place and copies of its keyframed
/// grading and mask, while each shot is left with one empty grading and a cleared mask. Returns the new track;
/// null, with nothing changed, when `video` is no shot track of the timeline or holds no shots.
CKvTrack* ExtractGradingTrack(CKvTimeline& timeline, CKvTrack& video);
