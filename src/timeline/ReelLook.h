#pragma once

class CKvShotClip;

/// Gives a shot made from a reel the look its asset names: the look file's grading (its colour-space layers left
/// out) becomes the shot's only keyframe, its mask the shot's mask (a new empty one when it has none), and a
/// ".siv" camera source gets that camera's colour matrix in the shot's colour-space layer. A shot whose asset
/// names no look, or whose look file cannot be read, is left as it is. Called on the main thread on a new shot
/// that belongs to no track yet; never on shots read from a composition, copied or reconformed.
void KvLoadReelLook(CKvShotClip& shot);
