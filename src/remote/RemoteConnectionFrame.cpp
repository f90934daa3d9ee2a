#include "remote/RemoteConnectionFrame.h"

#include <string_view>

#include "core/AsciiCase.h"
#include "core/Crc32.h"

namespace {

void PutU32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = std::uint8_t(value >> (8 * i));
}

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
}

}  // namespace

std::vector<std::uint8_t> EncodeRemoteFrame(const CKvString& payload) {
    const auto length = std::uint32_t(payload.GetLength());
    std::vector<std::uint8_t> frame(kRemoteFrameHeaderSize + length);
    frame[0] = 0xFF;
    frame[1] = 0xFE;
    frame[2] = 0xFD;
    frame[3] = 0x01;
    PutU32(&frame[4], length);
    PutU32(&frame[8], CKvCrc32::Compute(payload.GetText(), length));
    std::copy(payload.begin(), payload.end(), frame.begin() + kRemoteFrameHeaderSize);
    return frame;
}

EStreamOpening ClassifyStreamOpening(const std::uint8_t* bytes, std::uint32_t size) {
    constexpr std::uint32_t kShortestMethod = 3;  // GET, PUT
    constexpr std::uint32_t kLongestMethod = 7;   // OPTIONS, CONNECT
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint8_t c = bytes[i];
        if (c == ' ') return i >= kShortestMethod ? EStreamOpening::Http : EStreamOpening::Other;
        if (c < 'A' || c > 'Z' || i == kLongestMethod) return EStreamOpening::Other;
    }
    return EStreamOpening::Undecided;
}

bool IsLocalOnlyCommand(const CKvString& name) {
    std::string_view category = name.View();
    category = category.substr(0, category.find('.'));
    while (!category.empty() && (IsBlankOrControl(category.front()) || category.front() == '|')) {
        category.remove_prefix(1);
    }
    while (!category.empty() && IsBlankOrControl(category.back())) category.remove_suffix(1);
    return AsciiUpperCopy(category) == "SYSTEM";
}
