#pragma once

#include <cstdint>
#include <memory>

#include "core/Error.h"
#include "core/String.h"

class CKvXMLReader;

// What the clip elements' writers and readers share. A reader stands just after its element's start tag and
// returns after the element's end tag, or at the point of an error.

/// The localised literal followed by `suffix`, on the reader's file at the line and column where it stands.
[[nodiscard]] std::unique_ptr<CKvError> MakeClipReadError(const CKvXMLReader& reader, const char* literal,
                                                          const CKvString& suffix = CKvString());
/// "<tag>" alone on its line, `indent` blanks deep.
void AppendOpenTag(CKvString& out, std::uint32_t indent, const char* tag);
void AppendCloseTag(CKvString& out, std::uint32_t indent, const char* tag);
/// The leaf's value as an unsigned number in range; `fallback` when it does not parse whole.
[[nodiscard]] std::uint32_t ReadLeafUInt(CKvXMLReader& reader, std::uint32_t fallback);
