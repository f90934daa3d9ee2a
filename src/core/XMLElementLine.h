#pragma once

#include "core/DateTime.h"
#include "core/String.h"
#include "core/TimeCode.h"

#include <cstdint>

/// One line of our line-by-line XML documents: `indent` blanks, "<tag>", the value in double quotes (a double quote
/// inside written twice), "</tag>" and a line feed. The overloads differ only in how the value becomes text.
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, const CKvString& value);
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, const char* value);
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, std::int32_t value);
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, std::uint32_t value);
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, std::uint8_t value);
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, bool value);
/// The double with `decimals` fixed decimals, redundant zeros trimmed; ".25" for 0.25 with dropLeadingZero.
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, double value, int decimals,
                                       bool dropLeadingZero);
/// A point "x,y".
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, std::int32_t x, std::int32_t y);
/// A rectangle "left,top,right,bottom".
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, std::int32_t left, std::int32_t top,
                                       std::int32_t right, std::int32_t bottom);
/// "%g,%g" and "%g,%g,%g".
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, double a, double b);
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, double a, double b, double c);
/// "%g, %g, %g, %g".
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, float a, float b, float c, float d);
/// The time code's plain text "hh:mm:ss:ff", without its rate.
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, const CKvTimeCode& value);
/// The calendar time in UTC, "%Y-%m-%d %H:%M:%S".
[[nodiscard]] CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, const CKvDateTime& value);
/// A packed colour 0xAABBGGRR as "r,g,b", or "r,g,b,a" when it is not opaque.
[[nodiscard]] CKvString XMLColorElementLine(std::uint32_t indent, const CKvString& tag, std::uint32_t color);
