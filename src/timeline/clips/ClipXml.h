#pragma once

#include <cstdint>
#include <functional>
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

/// How a walk over an element's children ended.
enum class EKvChildWalk { Empty, Read, Failed };
/// Calls `child` with the tag of each child of the element just opened; `child` consumes the child and returns
/// false, with `error` set, to stop. A document that ends inside the element is reported with the `truncated`
/// literal, a syntax error with the reader's own report; both give `Failed`. `Empty`: the element had no child.
[[nodiscard]] EKvChildWalk ReadClipChildren(CKvXMLReader& reader, std::unique_ptr<CKvError>& error,
                                            const char* truncated, const std::function<bool(const CKvString&)>& child);
