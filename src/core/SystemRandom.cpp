#include "core/SystemRandom.h"

#include "platform/SystemRandomBytes.h"

bool CKvSystemRandom::Fill(void* buffer, std::uint32_t length) {
    if (length == 0) return true;
    return buffer != nullptr && platform::FillSystemRandomBytes(buffer, length);
}
