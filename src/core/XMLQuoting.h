#pragma once

#include <string>
#include <string_view>

/// The one escape of our XML dialect: inside a quoted value a double quote is written twice. Older files never
/// held a doubled quote (it was a syntax error), so they read exactly as before.

/// Appends the value between double quotes, each double quote inside it doubled.
inline void AppendQuotedXMLValue(std::string& out, std::string_view value) {
    out += '"';
    for (const char c : value) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
}
