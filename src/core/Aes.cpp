#include "core/Aes.h"

#include <cstring>

namespace {

using Table = std::array<std::uint32_t, 256>;

// Multiplication in GF(2^8) modulo the polynomial x^8 + x^4 + x^3 + x + 1.
constexpr std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) {
    std::uint8_t product = 0;
    while (b != 0) {
        if (b & 1) product ^= a;
        a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
        b >>= 1;
    }
    return product;
}

constexpr std::uint8_t Inverse(std::uint8_t a) {
    if (a == 0) return 0;
    for (int candidate = 1; candidate < 256; ++candidate)
        if (Multiply(a, static_cast<std::uint8_t>(candidate)) == 1) return static_cast<std::uint8_t>(candidate);
    return 0;
}

constexpr std::uint8_t RotateLeft8(std::uint8_t v, int n) {
    return static_cast<std::uint8_t>((v << n) | (v >> (8 - n)));
}

// The standard's S-box: the multiplicative inverse followed by its affine map.
constexpr std::array<std::uint8_t, 256> MakeSBox() {
    std::array<std::uint8_t, 256> box{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t b = Inverse(static_cast<std::uint8_t>(x));
        box[x] = static_cast<std::uint8_t>(b ^ RotateLeft8(b, 1) ^ RotateLeft8(b, 2) ^ RotateLeft8(b, 3) ^
                                           RotateLeft8(b, 4) ^ 0x63);
    }
    return box;
}

constexpr std::array<std::uint8_t, 256> kSBox = MakeSBox();

constexpr std::array<std::uint8_t, 256> MakeInverseSBox() {
    std::array<std::uint8_t, 256> box{};
    for (int x = 0; x < 256; ++x) box[kSBox[x]] = static_cast<std::uint8_t>(x);
    return box;
}

constexpr std::array<std::uint8_t, 256> kInverseSBox = MakeInverseSBox();

constexpr std::uint32_t Word(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return (std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d;
}

constexpr std::uint32_t RotateRight32(std::uint32_t v, int n) {
    return (v >> n) | (v << (32 - n));
}

// Round tables: one column of SubBytes and MixColumns (encryption) or InvSubBytes and InvMixColumns
// (decryption); tables 1 to 3 are table 0 rotated by one, two and three bytes.
constexpr std::array<Table, 4> MakeEncryptTables() {
    std::array<Table, 4> tables{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t s = kSBox[x];
        tables[0][x] = Word(Multiply(s, 2), s, s, Multiply(s, 3));
        for (int t = 1; t < 4; ++t) tables[t][x] = RotateRight32(tables[0][x], 8 * t);
    }
    return tables;
}

constexpr std::array<Table, 4> MakeDecryptTables() {
    std::array<Table, 4> tables{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t s = kInverseSBox[x];
        tables[0][x] = Word(Multiply(s, 14), Multiply(s, 9), Multiply(s, 13), Multiply(s, 11));
        for (int t = 1; t < 4; ++t) tables[t][x] = RotateRight32(tables[0][x], 8 * t);
    }
    return tables;
}

constexpr std::array<Table, 4> kTe = MakeEncryptTables();
constexpr std::array<Table, 4> kTd = MakeDecryptTables();

std::uint32_t LoadBigEndian(const std::uint8_t* p) {
    return Word(p[0], p[1], p[2], p[3]);
}

void StoreBigEndian(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

constexpr std::uint8_t Byte(std::uint32_t v, int index) {
    return static_cast<std::uint8_t>(v >> (24 - 8 * index));
}

std::uint32_t SubWord(std::uint32_t w) {
    return Word(kSBox[Byte(w, 0)], kSBox[Byte(w, 1)], kSBox[Byte(w, 2)], kSBox[Byte(w, 3)]);
}

// InvMixColumns of one word: the decryption tables include InvSubBytes, which SubBytes undoes first.
std::uint32_t InverseMixColumn(std::uint32_t w) {
    return kTd[0][kSBox[Byte(w, 0)]] ^ kTd[1][kSBox[Byte(w, 1)]] ^ kTd[2][kSBox[Byte(w, 2)]] ^
           kTd[3][kSBox[Byte(w, 3)]];
}

void XorBlock(std::uint8_t* target, const std::uint8_t* with) {
    for (std::uint32_t i = 0; i < CKvAes::kBlockBytes; ++i) target[i] ^= with[i];
}

}  // namespace

bool CKvAes::SetKey(ECipherDirection direction, const std::uint8_t* key, std::size_t length) {
    if ((length != 16 && length != 24 && length != 32) || key == nullptr) return false;
    const std::uint32_t keyWords = static_cast<std::uint32_t>(length / 4);
    const std::uint32_t rounds = keyWords + 6;
    const std::uint32_t total = 4 * (rounds + 1);
    std::vector<std::uint32_t> w(total);
    for (std::uint32_t i = 0; i < keyWords; ++i) w[i] = LoadBigEndian(key + 4 * i);
    std::uint8_t roundConstant = 1;
    for (std::uint32_t i = keyWords; i < total; ++i) {
        std::uint32_t temp = w[i - 1];
        if (i % keyWords == 0) {
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (std::uint32_t{roundConstant} << 24);
            roundConstant = Multiply(roundConstant, 2);
        } else if (keyWords > 6 && i % keyWords == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - keyWords] ^ temp;
    }
    if (direction == ECipherDirection::Decrypt) {
        // The equivalent inverse cipher: round keys in reverse order, InvMixColumns on all but the outer two.
        std::vector<std::uint32_t> inverse(total);
        for (std::uint32_t round = 0; round <= rounds; ++round)
            for (std::uint32_t c = 0; c < 4; ++c) inverse[4 * round + c] = w[4 * (rounds - round) + c];
        for (std::uint32_t i = 4; i < 4 * rounds; ++i) inverse[i] = InverseMixColumn(inverse[i]);
        w = std::move(inverse);
    }
    m_schedule = std::move(w);
    m_rounds = rounds;
    m_direction = direction;
    return true;
}

namespace {

/// One block through the rounds of a schedule. `tables` are the four round tables and `sBox` the last round's
/// substitution; byte k of output column c comes from state column (c + k·step) mod 4, which is ShiftRows for a
/// step of 1 and its inverse for a step of 3.
void CipherBlock(std::uint8_t* out, const std::uint8_t* in, const std::uint32_t* rk, std::uint32_t rounds,
                 const std::array<Table, 4>& tables, const std::array<std::uint8_t, 256>& sBox, std::uint32_t step) {
    const auto from = [step](std::uint32_t column, std::uint32_t k) { return (column + k * step) & 3u; };
    std::uint32_t s[4];
    for (std::uint32_t c = 0; c < 4; ++c) s[c] = LoadBigEndian(in + 4 * c) ^ rk[c];
    for (std::uint32_t round = 1; round < rounds; ++round) {
        rk += 4;
        std::uint32_t t[4];
        for (std::uint32_t c = 0; c < 4; ++c)
            t[c] = tables[0][Byte(s[from(c, 0)], 0)] ^ tables[1][Byte(s[from(c, 1)], 1)] ^
                   tables[2][Byte(s[from(c, 2)], 2)] ^ tables[3][Byte(s[from(c, 3)], 3)] ^ rk[c];
        for (std::uint32_t c = 0; c < 4; ++c) s[c] = t[c];
    }
    rk += 4;
    for (std::uint32_t c = 0; c < 4; ++c)
        StoreBigEndian(out + 4 * c, Word(sBox[Byte(s[from(c, 0)], 0)], sBox[Byte(s[from(c, 1)], 1)],
                                         sBox[Byte(s[from(c, 2)], 2)], sBox[Byte(s[from(c, 3)], 3)]) ^
                                        rk[c]);
}

}  // namespace

void CKvAes::EncryptBlock(std::uint8_t* out, const std::uint8_t* in) const {
    CipherBlock(out, in, m_schedule.data(), m_rounds, kTe, kSBox, 1);
}

void CKvAes::DecryptBlock(std::uint8_t* out, const std::uint8_t* in) const {
    CipherBlock(out, in, m_schedule.data(), m_rounds, kTd, kInverseSBox, 3);
}

bool CKvAes::ProcessCbc(std::uint8_t* destination, const std::uint8_t* iv, const std::uint8_t* source,
                        std::size_t length) {
    if (!HasKey() || length % kBlockBytes != 0) return false;
    if (m_direction == ECipherDirection::Encrypt) {
        const std::uint8_t* previous = iv;
        for (std::size_t offset = 0; offset < length; offset += kBlockBytes) {
            std::uint8_t* out = destination + offset;
            if (previous != nullptr) {
                std::uint8_t block[kBlockBytes];
                std::memcpy(block, source + offset, kBlockBytes);
                XorBlock(block, previous);
                EncryptBlock(out, block);
                previous = out;
            } else {
                EncryptBlock(out, source + offset);
            }
        }
        return true;
    }
    if (iv == nullptr) {
        for (std::size_t offset = 0; offset < length; offset += kBlockBytes)
            DecryptBlock(destination + offset, source + offset);
        return true;
    }
    // The previous ciphertext block is kept aside, so that deciphering in place works too.
    std::uint8_t previous[kBlockBytes];
    std::uint8_t current[kBlockBytes];
    std::memcpy(previous, iv, kBlockBytes);
    for (std::size_t offset = 0; offset < length; offset += kBlockBytes) {
        std::memcpy(current, source + offset, kBlockBytes);
        DecryptBlock(destination + offset, current);
        XorBlock(destination + offset, previous);
        std::memcpy(previous, current, kBlockBytes);
    }
    return true;
}
