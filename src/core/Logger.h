#pragma once

#include <cstdarg>

#include "core/String.h"

/// A diagnostic log: one line per call, the local time of day, the category in brackets padded to 15
/// characters (longer ones are cut) and a printf-formatted message. There are no levels.
class CKvLogger {
public:
    virtual ~CKvLogger() = default;

    /// Formats and writes one line; a line feed is added unless the message ends with one.
    void Log(const char* category, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogV(const char* category, const char* format, va_list arguments) __attribute__((format(printf, 3, 0)));

    /// Writes the text unchanged.
    virtual void WriteText(const char* text) = 0;

    /// The line that Log writes: so the message starts at the same column in every line.
    [[nodiscard]] static CKvString FormatLine(const char* category, const CKvString& message);
};
