#pragma once

#include "core/SharedObject.h"
#include "core/String.h"

class CKvFrameLoader;
class CKvRenderQuality;
class CKvVideoFrameLoader;

/// A new loader, not opened yet, for the movie files that this process reads itself, chosen by the path's
/// extension (a numeric last extension is skipped; letter case ignored): ".khss", ".siv", ".cci", ".chd", ".cine",
/// ".cin", ".avi", ".yuv", ".yuv10", ".r3d" and ".rdc" (the last two only when a loader plug-in serves the
/// file). Null for any other extension.
[[nodiscard]] CKvRef<CKvVideoFrameLoader> CreateVideoFrameLoader(const CKvString& path);

/// The opened loader of a movie file: our own readers first; what they do not read (QuickTime, compressed AVI)
/// through the movie host child. Null when nothing can open the file, with the reader's message in `error` when
/// one is given. Opens the file: call it outside locks.
[[nodiscard]] CKvRef<CKvFrameLoader> OpenMovieFrameLoader(const CKvString& path, const CKvRenderQuality* quality,
                                                          CKvString* error = nullptr);

/// Frame count and rate of a movie file by the same road; false when it cannot be opened, with the reason in
/// `error` when one is given.
[[nodiscard]] bool ProbeMovieFile(const CKvString& path, std::uint32_t& frameCount, double& frameRate,
                                  CKvString* error = nullptr);

/// Installs `OpenMovieFrameLoader` as the frame cache's opener of movie files.
void RegisterMovieFrameLoaders();
