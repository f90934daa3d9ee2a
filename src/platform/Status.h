#pragma once

#include <string>
#include <string_view>

namespace platform {

/// The outcome of a system call: the errno value (0 on success) and a message that names the file and the reason.
struct [[nodiscard]] Status {
    int code = 0;
    std::string message;

    [[nodiscard]] bool Ok() const { return code == 0; }
    explicit operator bool() const { return Ok(); }

    /// "Cannot <action> <path>: <reason>", e.g. "Cannot open /a/b.dpx: No such file or directory".
    static Status Failure(int code, std::string_view action, std::string_view path);
    static Status Success() { return {}; }
};

/// The system's text for an errno value ("No such file or directory"); empty for 0.
[[nodiscard]] std::string ErrorText(int code);

}  // namespace platform
