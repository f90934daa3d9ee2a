#pragma once

#include "core/String.h"
#include "core/XMLWriter.h"

/// Writes the grading element `tag` ("grading" in a shot, "globalgrading" in a timeline) for a LUT or a look
/// file; nothing for an empty file. A ".look" that reads becomes its grading (and its mask) as one keyframe,
/// named after the look; any other file, or a look that does not read, becomes the legacy form: one keyframe
/// whose "base" "sublayer0" "parameters" carry the file as "BaseLUT".
void KvWriteGradingElement(const CKvString& tag, const CKvString& name, CKvXMLWriter& writer, const CKvString& file);

/// A LUT or look path as typed: a relative path with a folder, or a file that the current folder holds, is made
/// absolute against the current folder; a bare name that it does not hold stays as it is, for the LUT folders.
[[nodiscard]] CKvString KvResolveCommandLineLut(const CKvString& path);
