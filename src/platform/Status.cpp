#include "platform/Status.h"

#include <cstring>

namespace platform {

Status Status::Failure(int code, std::string_view action, std::string_view path) {
    Status status;
    status.code = code != 0 ? code : EIO;  // a failure is never reported as success
    status.message.append("Cannot ").append(action).append(" ").append(path).append(": ").append(
        ErrorText(status.code));
    return status;
}

std::string ErrorText(int code) {
    if (code == 0) return {};
    char buffer[256];
    // The GNU strerror_r returns its text, which may or may not live in the buffer.
    return ::strerror_r(code, buffer, sizeof buffer);
}

}  // namespace platform
