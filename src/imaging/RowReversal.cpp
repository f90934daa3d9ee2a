#include "imaging/RowReversal.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

template <std::size_t Bytes>
void ReverseElements(void* row, std::size_t count) {
    using Element = std::array<unsigned char, Bytes>;
    auto* first = static_cast<Element*>(row);
    std::reverse(first, first + count);
}

}  // namespace

void ReverseRow16(void* row, std::size_t count) {
    ReverseElements<16>(row, count);
}
void ReverseRow8(void* row, std::size_t count) {
    ReverseElements<8>(row, count);
}
void ReverseRow4(void* row, std::size_t count) {
    ReverseElements<4>(row, count);
}

bool ReversePixels(void* row, std::size_t count, std::size_t pixelBytes) {
    switch (pixelBytes) {
        case 16:
            ReverseRow16(row, count);
            return true;
        case 8:
            ReverseRow8(row, count);
            return true;
        case 4:
            ReverseRow4(row, count);
            return true;
        default:
            break;
    }
    if (pixelBytes == 0 || pixelBytes > 16) return false;
    auto* bytes = static_cast<unsigned char*>(row);
    unsigned char held[16];
    for (std::size_t i = 0, j = count == 0 ? 0 : count - 1; i < j; ++i, --j) {
        unsigned char* a = bytes + i * pixelBytes;
        unsigned char* b = bytes + j * pixelBytes;
        std::memcpy(held, a, pixelBytes);
        std::memcpy(a, b, pixelBytes);
        std::memcpy(b, held, pixelBytes);
    }
    return true;
}
