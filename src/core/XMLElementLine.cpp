#include "core/XMLElementLine.h"

#include "core/XMLQuoting.h"

#include <string>

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, const CKvString& value) {
    std::string line(indent, ' ');
    line += '<';
    line += tag.View();
    line += '>';
    AppendQuotedXMLValue(line, value.View());
    line += "</";
    line += tag.View();
    line += ">\n";
    return CKvString(std::string_view(line));
}

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, const char* value) {
    return XMLElementLine(indent, tag, CKvString(value));
}

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, std::int32_t value) {
    return XMLElementLine(indent, tag, CKvString::FromInt(value));
}

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, std::uint32_t value) {
    return XMLElementLine(indent, tag, CKvString::FromUInt(value));
}

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, std::uint8_t value) {
    return XMLElementLine(indent, tag, CKvString::FromByte(value));
}

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, bool value) {
    return XMLElementLine(indent, tag, CKvString::FromBool(value));
}

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, double value, int decimals, bool dropLeadingZero) {
    return XMLElementLine(indent, tag, CKvString::FromDouble(value, decimals, dropLeadingZero, true));
}

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, std::int32_t x, std::int32_t y) {
    return XMLElementLine(indent, tag, CKvString::FromPoint(x, y));
}

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, std::int32_t left, std::int32_t top,
                         std::int32_t right, std::int32_t bottom) {
    return XMLElementLine(indent, tag, CKvString::FromRect(left, top, right, bottom));
}

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, double a, double b) {
    return XMLElementLine(indent, tag, CKvString::FromDouble2(a, b));
}

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, double a, double b, double c) {
    return XMLElementLine(indent, tag, CKvString::FromDouble3(a, b, c));
}

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, float a, float b, float c, float d) {
    return XMLElementLine(indent, tag, CKvString::FromFloat4(a, b, c, d));
}

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, const CKvTimeCode& value) {
    return XMLElementLine(indent, tag, value.Format(0));
}

CKvString XMLElementLine(std::uint32_t indent, const CKvString& tag, const CKvDateTime& value) {
    return XMLElementLine(indent, tag, value.FormatUtc());
}

CKvString XMLColorElementLine(std::uint32_t indent, const CKvString& tag, std::uint32_t color) {
    return XMLElementLine(indent, tag, CKvString::FromRgba(color));
}
