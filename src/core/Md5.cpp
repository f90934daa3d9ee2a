#include "core/Md5.h"

#include <cstring>

namespace {

// The sine-derived constants: floor(abs(sin(i + 1)) * 2^32).
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr std::uint32_t RotateLeft(std::uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

}  // namespace

void CKvMd5::Reset() {
    m_state = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    m_buffer.fill(0);
    m_fill = 0;
}

void CKvMd5::Transform(const std::uint8_t* block) const {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t{block[4 * i]} | (std::uint32_t{block[4 * i + 1]} << 8) |
               (std::uint32_t{block[4 * i + 2]} << 16) | (std::uint32_t{block[4 * i + 3]} << 24);
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int step = 0; step < 64; ++step) {
        const int round = step / 16;
        std::uint32_t f;
        int index;
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                index = step;
                break;
            case 1:
                f = (d & b) | (~d & c);
                index = (5 * step + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                index = (3 * step + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                index = (7 * step) % 16;
                break;
        }
        const std::uint32_t rotated = b + RotateLeft(a + f + kSine[step] + x[index], kShift[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CKvMd5::Flush() const {
    if (m_fill == 0) return;
    Transform(m_buffer.data());
    m_buffer.fill(0);
    m_fill = 0;
}

void CKvMd5::Update(const void* data, std::uint32_t length) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    if (std::uint64_t{m_fill} + length <= kBlockBytes) {
        // A buffer that has just become full waits: the next update or the digest runs it.
        if (length > 0) std::memcpy(m_buffer.data() + m_fill, in, length);
        m_fill += length;
        return;
    }
    if (m_fill > 0) {
        const std::uint32_t head = kBlockBytes - m_fill;
        std::memcpy(m_buffer.data() + m_fill, in, head);
        m_fill = kBlockBytes;
        in += head;
        length -= head;
        Flush();
    }
    while (length > kBlockBytes) {
        Transform(in);
        in += kBlockBytes;
        length -= kBlockBytes;
    }
    std::memcpy(m_buffer.data(), in, length);
    m_fill = length;
}

void CKvMd5::UpdateByte(std::uint8_t value) {
    if (m_fill == kBlockBytes) Flush();
    m_buffer[m_fill++] = value;
}

void CKvMd5::UpdateUInt32(std::uint32_t value) {
    if (m_fill > kBlockBytes - 4) {
        for (int i = 0; i < 4; ++i) UpdateByte(static_cast<std::uint8_t>(value >> (8 * i)));
        return;
    }
    for (int i = 0; i < 4; ++i) m_buffer[m_fill + i] = static_cast<std::uint8_t>(value >> (8 * i));
    m_fill += 4;
}

const std::uint8_t* CKvMd5::GetDigest() const {
    Flush();
    for (int word = 0; word < 4; ++word)
        for (int i = 0; i < 4; ++i) m_digest[4 * word + i] = static_cast<std::uint8_t>(m_state[word] >> (8 * i));
    return m_digest.data();
}
