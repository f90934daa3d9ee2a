#pragma once

#include <vector>

#include "core/String.h"

class CKvMetadata;

/// The folder that a file-name template chose: its folder above any folder that a token names. Empty for a
/// template without a folder.
[[nodiscard]] CKvString ChosenFolder(const CKvString& pathTemplate);

/// Whether a written file may go to `path`: inside the template's chosen folder and onto no file that the job
/// reads. False with the reason in `error` (which names the path).
[[nodiscard]] bool CheckOutputPath(const CKvString& path, const CKvString& pathTemplate,
                                   const std::vector<CKvString>& sources, CKvString& error);

/// Whether `file` is a frame of the numbered sequence that the file `source` belongs to: the same folder and the
/// same name around the last run of digits (a run of '#' in either stands for one).
[[nodiscard]] bool IsFrameOfSequence(const CKvString& source, const CKvString& file);

/// A movie's file name without the frame number that a run of '#' asks for: a movie is one file, and a '#' in
/// its name would read back as a sequence's pattern. Each run goes with the separator ('_', '-', '.' or blank)
/// before it, or, at the start of the name, the one after it ("render_####.mov" is "render.mov"); a name left
/// empty is "movie". The folder of `path` is kept as it is.
[[nodiscard]] CKvString WithoutFrameNumberRuns(const CKvString& path);

/// The one file of a movie output: the job's template expanded once against the first frame's metadata (a
/// value's ':' becomes '-', characters that no file name takes '_', and no value names a folder step or
/// holds ".."), without its '#' runs, made absolute against the current folder and checked as above. Its folder is
/// made. False with the reason in `error`.
[[nodiscard]] bool MakeMoviePath(const CKvString& pathTemplate, const CKvMetadata& metadata, double frameRate,
                                 const std::vector<CKvString>& sources, CKvString& path, CKvString& error);

/// The hidden name beside a movie (beside the file that it links to, for a link) under which it is written until
/// it is finished, so that a render that fails or is cut short never costs the movie of that name from before.
[[nodiscard]] CKvString WritingPathOf(const CKvString& moviePath);

/// Whether a movie may be written in place of the file named `moviePath`: not when that file was made read-only
/// (the rename that puts the movie in place would pass over it). False with the reason in `error`.
[[nodiscard]] bool MayReplaceMovie(const CKvString& moviePath, CKvString& error);

/// Puts the finished movie written at `writingPath` in place of any file named `moviePath`, or of the file that
/// it links to. False with the reason in `error`; the written file then stays where it was.
[[nodiscard]] bool PutMovieInPlace(const CKvString& writingPath, const CKvString& moviePath, CKvString& error);
