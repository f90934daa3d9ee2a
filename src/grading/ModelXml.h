#pragma once

#include <cstdint>
#include <memory>

#include "core/Error.h"
#include "core/String.h"

class CKvXMLReader;
class CKvXMLParseError;

// Small helpers that the readers of this folder share. Every reader stands just after the start tag of its
// element and returns after consuming the element's end tag.

/// A report with the localised literal, the reader's file and where it stands, severity Error.
[[nodiscard]] std::unique_ptr<CKvError> MakeModelReadError(const CKvXMLReader& reader, const char* literal);
/// The reader's parse error as a report on the reader's file.
[[nodiscard]] std::unique_ptr<CKvError> MakeParseErrorReport(const CKvXMLReader& reader,
                                                             const CKvXMLParseError& parseError);
/// The value of the leaf element just opened, its end tag consumed.
[[nodiscard]] CKvString ReadLeafText(CKvXMLReader& reader);
/// Consumes the rest of the element just opened, content and all.
void SkipModelElement(CKvXMLReader& reader);
/// Numbers as this folder writes them: 15 decimals, redundant zeros removed, leading "0" kept.
[[nodiscard]] CKvString ModelDoubleText(double value);
/// The leaf's value as a finite double; `fallback` when it does not parse.
[[nodiscard]] double ReadLeafDouble(CKvXMLReader& reader, double fallback);
[[nodiscard]] bool ReadLeafBool(CKvXMLReader& reader, bool fallback);
[[nodiscard]] std::int32_t ReadLeafInt(CKvXMLReader& reader, std::int32_t fallback, std::int32_t min = INT32_MIN,
                                       std::int32_t max = INT32_MAX);
