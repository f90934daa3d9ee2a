#pragma once

#include "core/String.h"

class CKvRenderQuality;

// The frame-key grammar. A key names one picture: a still's plain path, "Video::" + movie path + "::" + frame
// number (with "::L" or "::R" for an eye of a stereo movie), or "Ctplt::" + text for a template source, each
// optionally followed by decorations. Keys are file identities and compare case-sensitively; the prefixes and
// decorations are syntax and ignore case.

inline constexpr const char* kVideoKeyPrefix = "Video::";
inline constexpr const char* kTemplateKeyPrefix = "Ctplt::";
/// After a source key: the loader may deliver the picture in the file's own colour space (YCbCr), which the
/// display converts; or it must deliver RGB (renders, thumbnails, a display without fragment programs).
inline constexpr const char* kAnyColourSpaceDecoration = "::AnyCS";
inline constexpr const char* kRgbOnlyDecoration = "::RGBOnly";
/// Ends the identifier part that keeps apart the pictures of one file that differ by who asks: "::" + a shot's
/// edit uid + "UID" for a shot whose own Bayer white balance the decoder applies.
inline constexpr const char* kIdentifierDecorationEnd = "UID";
/// Ends the key of a reel that is not loaded: its error frame shows the key alone, without the loader's message.
inline constexpr const char* kNotLoadedKeyEnd = " - Reel not loaded";

/// Removes the decorations from the end, in this order: a quality suffix "::{…}", a bracket group "::[…]",
/// "::AnyCS", "::RGBOnly" (which clears `*nonRgbAllowed` when given) and an identifier part ending in "UID". What
/// is left is the file path, or for the "Video::" form the movie path and the frame number.
void StripFrameKeySuffixes(CKvString& key, bool* nonRgbAllowed);

/// Splits "base::{quality}" into its parts. False (outputs untouched) when the key does not end with "}" or holds
/// no "::{".
[[nodiscard]] bool SplitQualitySuffix(const CKvString& key, CKvString& base, CKvString& qualityText);

/// base + "::{" + the quality's text form + "}".
[[nodiscard]] CKvString MakeQualityKey(const CKvString& base, const CKvRenderQuality& quality);

/// A right-eye key ends with "::R" (either case) or holds "::R::" (upper case only).
[[nodiscard]] bool IsRightEyeKey(const CKvString& key);

/// The caption of an error frame, from the key without its decorations: the text after its first "::", cut at
/// the next "::", so that a movie key shows its movie path; the whole key when it holds no "::" (a still's path).
[[nodiscard]] CKvString ErrorFrameCaption(const CKvString& key);
