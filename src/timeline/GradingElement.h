#pragma once

#include <memory>

#include "core/Error.h"
#include "core/SharedObject.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"

class CKvXMLReader;

/// Reads one "keyframe" element of a grading (its start tag just read) and appends it to `grading`. Besides
/// the grading's own content ("time", "tween", "shader" layers, ...) a keyframe may hold the short form that
/// command-line compositions write for a LUT: "base" (with "visible") holding "sublayer0" (with "opacity")
/// holding "parameters", whose "BaseLUT" names the LUT file. That form becomes a "LUT" shader layer with the
/// file as its "LUT" parameter, so that the LUT grades the picture and is saved as an ordinary layer. False
/// with a report when the element does not read.
[[nodiscard]] bool KvReadGradingKeyframe(CKvXMLReader& reader, CKvKeyframedGrading& grading,
                                         std::unique_ptr<CKvError>& error);

/// What a "grading" element of a shot, or a timeline's "globalgrading", holds: a name, keyframes and a mask.
struct SKvGradingElement {
    CKvRef<CKvKeyframedGrading> grading;  // never null after a successful read; no keyframes when none was read
    CKvRef<CKvMask> mask;                 // null when the element has none
};

/// Reads the element whose start tag was just read, up to its end tag: "name", "keyframe" (both forms above) and
/// "mask" (with "name" and "data"); other children are passed over. False with a report when a keyframe or the
/// mask does not read; a second "mask" is refused with `duplicateMask`.
[[nodiscard]] bool KvReadGradingElement(CKvXMLReader& reader, SKvGradingElement& element,
                                        std::unique_ptr<CKvError>& error, const char* duplicateMask);
