#include "RasterFixtures.h"

#include <string>
#include <vector>

#include "raster/Font.h"

std::unique_ptr<CKvFont> DejaVuSans() {
    const std::string bytes = DejaVuBytes("DejaVuSans.ttf");
    if (bytes.empty()) return nullptr;
    return CKvFont::CreateFromMemory(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}
