#include "remote/RemoteDiscovery.h"

#include <algorithm>
#include <cstring>

#include <random>

#include "core/Clock.h"
#include "platform/SystemRandomBytes.h"

namespace {

void AppendName(std::vector<std::uint8_t>& out, const CKvString& name) {
    const auto length = std::uint8_t(std::min(name.GetLength(), 255));
    out.push_back(length);
    out.insert(out.end(), name.begin(), name.begin() + length);
}

CKvString TakeName(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t& offset) {
    if (offset >= length) return CKvString();
    const std::uint32_t size = std::min<std::uint32_t>(bytes[offset], length - offset - 1);
    CKvString name(reinterpret_cast<const char*>(bytes + offset + 1), int(size));
    offset += 1 + size;
    return name;
}

}  // namespace

const CKvNodeGuid& ProcessNodeGuid() {
    static const CKvNodeGuid guid = [] {
        CKvNodeGuid made{};
        if (!platform::FillSystemRandomBytes(made.data(), made.size())) {
            // Without the kernel's source the identity only needs to differ from the other nodes'.
            std::mt19937_64 generator(CKvClock::Instance().Now());
            for (auto& byte : made) byte = std::uint8_t(generator());
        }
        made[6] = std::uint8_t((made[6] & 0x0F) | 0x40);  // a random GUID of version 4
        made[8] = std::uint8_t((made[8] & 0x3F) | 0x80);
        return made;
    }();
    return guid;
}

bool IsDiscoveryDatagram(const std::uint8_t* bytes, std::uint32_t length) {
    return length >= kDiscoveryRequestSize && std::memcmp(bytes, "KVX", 3) == 0;
}

std::uint32_t ReadDiscoveryU32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

void WriteDiscoveryU32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = std::uint8_t(value >> (8 * i));
}

std::vector<std::uint8_t> BuildDiscoveryRequest(EDiscoveryType type, std::uint32_t answerPort) {
    std::vector<std::uint8_t> request{'K', 'V', 'X', std::uint8_t(type), 0, 0, 0, 0};
    WriteDiscoveryU32(&request[4], answerPort);
    return request;
}

std::vector<std::uint8_t> BuildDiscoveryAnswer(const std::uint8_t* request, std::uint32_t length,
                                               const CKvDiscoveryIdentity& identity) {
    if (length != kDiscoveryRequestSize || !IsDiscoveryDatagram(request, length)) return {};
    EDiscoveryType answerType;
    switch (EDiscoveryType(request[3])) {
        case EDiscoveryType::FullRequest:
            answerType = EDiscoveryType::FullAnswer;
            break;
        case EDiscoveryType::PresenceRequest:
            answerType = EDiscoveryType::PresenceAnswer;
            break;
        case EDiscoveryType::RenderingPresenceRequest:
            answerType = EDiscoveryType::RenderingPresenceAnswer;
            break;
        default:
            return {};
    }
    std::vector<std::uint8_t> answer{'K', 'V', 'X', std::uint8_t(answerType), 0, 0, 0, 0, 0, 0, 0, 0};
    WriteDiscoveryU32(&answer[4], identity.discoveryPort);
    WriteDiscoveryU32(&answer[8], identity.tcpPort);
    if (answerType != EDiscoveryType::FullAnswer) return answer;
    answer.resize(16);
    WriteDiscoveryU32(&answer[12], identity.capabilities);
    answer.insert(answer.end(), identity.guid.begin(), identity.guid.end());
    AppendName(answer, identity.computerName);
    AppendName(answer, identity.serverName);
    return answer;
}

void ReadDiscoveryNames(const std::uint8_t* bytes, std::uint32_t length, CKvString& computerName,
                        CKvString& serverName) {
    std::uint32_t offset = 32;
    computerName = TakeName(bytes, length, offset);
    serverName = TakeName(bytes, length, offset);
}
