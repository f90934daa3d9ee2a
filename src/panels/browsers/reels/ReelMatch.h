#pragma once

#include <cstdint>
#include <vector>

#include "core/String.h"

/// How a reel finds its material among the sequences and movies that a desktop view shows: by patterns made of
/// its source path, its reel id and its reel name ("#" taken as "*"). A pattern that matches two of the candidates
/// says nothing; of the patterns that match exactly one, the longest (without its wildcards) wins, the earlier on a
/// tie.
namespace ReelMatch {

/// The patterns in the order they are tried, each once: the source path itself, "*name.ext*", "*name*" and
/// "*folder*"; then for the reel id and the reel name "*text*" and "*name of text*", and for a camera name ending in
/// "_F", "_H", "_M" or "_P" also "*stem*.RDC" and "*stem*.R3D".
[[nodiscard]] std::vector<CKvString> Patterns(const CKvString& sourcePath, const CKvString& reelId,
                                              const CKvString& reelName);

/// Whether `path` (a file, or a sequence's "#" path) is material a reel can show: a movie or a picture sequence or
/// still. Sounds, LUTs, edit lists, looks and compositions are not, and are no candidates.
[[nodiscard]] bool IsPictureMedia(const CKvString& path);

/// The index of the candidate (a path) that the patterns choose, or -1.
[[nodiscard]] std::int32_t Choose(const std::vector<CKvString>& patterns, const std::vector<CKvString>& candidates);

}  // namespace ReelMatch
