#pragma once

#include "core/String.h"

class IKvCommandLineMedia;

/// Converts the text of a playlist (".kvpl": one source a line, tab-separated, with an optional in point,
/// out point and sound file) into the text of a version-3 composition: one timeline "Playlist", one track of
/// shots one after the other, and the sound tracks below it. `text` may be `output` itself. Unless
/// `frameRateFixed`, the first movie whose rate lies between 1 and "Timeline.MaxBaseFpsFromVideo" (30) sets
/// the rate. Movies and sounds are probed through `media` (the program's own when null). False, with `line`
/// set to the 1-based number of the failing line among all lines, at the first line whose source does not
/// open, whose fields do not parse or whose sound file does not load; the output must then not be used.
[[nodiscard]] bool WritePlaylistComposition(const CKvString& text, CKvString& output, double frameRate,
                                            bool frameRateFixed, bool stereo, IKvCommandLineMedia* media = nullptr,
                                            int* line = nullptr);
