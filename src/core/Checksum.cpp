#include "core/Checksum.h"

CKvString CKvChecksum::GetDigestText() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::uint8_t* digest = GetDigest();
    const int size = GetDigestSize();
    CKvString text;
    char* out = text.GetBuffer(2 * size);
    for (int i = 0; i < size; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    text.ReleaseBuffer();
    return text;
}
