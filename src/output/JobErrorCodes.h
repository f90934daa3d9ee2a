#pragma once

/// The codes with which a render job reports its errors (`CKvOutputEngine::OnError`). Callers and scripts see
/// the numbers, so each keeps its own.
namespace jobcode {
inline constexpr int kFrameNotRendered = -6;  ///< the engine could not render a frame
inline constexpr int kNoMemoryOrOutput = -7;  ///< a renderer ran out of memory, or the output could not open
inline constexpr int kFrameNotWritten = -8;   ///< nothing more is written
inline constexpr int kEmptyRange = -12;       ///< the in and out points leave nothing to render
inline constexpr int kNoMasterTrack = -13;    ///< the timeline has no shot track to take takes from
inline constexpr int kFlexNotOpened = -14;    ///< the takes' FLEx log could not be opened
inline constexpr int kTakeReelNotSequence = -15;
inline constexpr int kTakeUidInvalid = -16;
inline constexpr int kReferenceFrameMissing = -17;
inline constexpr int kTakeFolderNotMade = -18;
inline constexpr int kWriteWarning = -19;  ///< the job goes on
inline constexpr int kAleNotWritten = -21;
}  // namespace jobcode
