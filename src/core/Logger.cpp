#include "core/Logger.h"

#include <algorithm>

#include "core/DateTime.h"

namespace {
constexpr int kCategoryWidth = 15;
}

void CKvLogger::Log(const char* category, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogV(category, format, arguments);
    va_end(arguments);
}

void CKvLogger::LogV(const char* category, const char* format, va_list arguments) {
    CKvString message;
    message.FormatV(format, arguments);
    const CKvString line = FormatLine(category, message);
    WriteText(line.GetText());
}

CKvString CKvLogger::FormatLine(const char* category, const CKvString& message) {
    const CKvString name = CKvString(category ? category : "").Left(kCategoryWidth);
    CKvString line = CKvDateTime::Now().FormatLocalTime();
    line += " [" + name + "] " + CKvString::Repeat(' ', kCategoryWidth - name.GetLength());
    line += message;
    if (!line.EndsWith("\n")) line += "\n";
    return line;
}
