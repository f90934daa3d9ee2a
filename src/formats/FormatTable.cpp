#include <cstring>

#include "formats/BmpFormat.h"
#include "formats/ByteOrder.h"
#include "formats/CineonFormat.h"
#include "formats/DpxFormat.h"
#include "formats/ImageFileIO.h"
#include "formats/LibraryFormats.h"
#include "formats/TargaFormat.h"
#include "formats/TextCase.h"
#include "formats/YuvFormat.h"

// The formats in registry order: those with a signature first, then Targa, whose files have none, and raw
// YUV, which goes by name and size alone.
std::vector<std::unique_ptr<CKvImageFileFormat>> MakeRegisteredFormats() {
    std::vector<std::unique_ptr<CKvImageFileFormat>> formats;
    formats.push_back(std::make_unique<CKvDpxFormat>());
    formats.push_back(std::make_unique<CKvCineonFormat>());
    formats.push_back(std::make_unique<CKvBmpFormat>());
    AddLibraryFormats(formats);
    formats.push_back(std::make_unique<CKvTargaFormat>());
    formats.push_back(CKvYuvFormat::FollowingUserSettings());
    return formats;
}

namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
    return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

bool ExtensionIs(std::string_view path, std::string_view extension) {
    return kvtext::EndsWithNoCase(path, extension);
}

struct UnreadSignature {
    const char* name;
    bool (*matches)(std::span<const std::uint8_t> bytes, std::string_view path);
};

// Formats that are recognised so that their files get a plain message, checked in this order.
constexpr UnreadSignature kUnread[] = {
    {"OpenEXR", [](auto b, auto) { return StartsWith(b, 0, "\x76\x2F\x31\x01"); }},
    {"PNG", [](auto b, auto) { return StartsWith(b, 0, "\x89PNG\r\n\x1A\n"); }},
    {"JPEG", [](auto b, auto) { return StartsWith(b, 0, "\xFF\xD8\xFF"); }},
    {"Compuserve GIF", [](auto b, auto) { return StartsWith(b, 0, "GIF87a") || StartsWith(b, 0, "GIF89a"); }},
    {"Still Camera RAW",
     [](auto b, auto p) {
         return StartsWith(b, 6, "HEAPCCDR") || StartsWith(b, 0, "FUJIFILM") ||
                StartsWith(b, 0, std::string_view("\0MRM", 4)) || StartsWith(b, 0, "IIRO") ||
                StartsWith(b, 0, "IIRS") || StartsWith(b, 0, std::string_view("IIU\0", 4)) || ExtensionIs(p, ".cr2") ||
                ExtensionIs(p, ".nef") || ExtensionIs(p, ".arw") || ExtensionIs(p, ".orf") || ExtensionIs(p, ".rw2") ||
                ExtensionIs(p, ".raf") || ExtensionIs(p, ".dcr") || ExtensionIs(p, ".mrw") || ExtensionIs(p, ".crw") ||
                ExtensionIs(p, ".pef");
     }},
    {"CinemaDNG", [](auto, auto p) { return ExtensionIs(p, ".dng"); }},
    {"TIFF",
     [](auto b, auto) {
         return StartsWith(b, 0, std::string_view("II*\0", 4)) || StartsWith(b, 0, std::string_view("MM\0*", 4));
     }},
    {"SGI RGB", [](auto b, auto) { return b.size() >= 2 && kvbytes::LoadU16(b.data(), true) == 474; }},
    {"Softimage PIC", [](auto b, auto) { return b.size() >= 4 && kvbytes::LoadU32(b.data(), true) == 0x5380F634u; }},
    {"Maya IFF", [](auto b, auto) { return StartsWith(b, 0, "FOR4") || StartsWith(b, 0, "FOR8"); }},
    {"LightWave IFF", [](auto b, auto) { return StartsWith(b, 0, "FORM"); }},
    {"ARI",
     [](auto b, auto p) {
         return (b.size() >= 4 && kvbytes::LoadU32(b.data(), false) == 0x12345678u) || ExtensionIs(p, ".ari");
     }},
    {"R3D",
     [](auto b, auto p) { return StartsWith(b, 4, "RED1") || StartsWith(b, 4, "RED2") || ExtensionIs(p, ".r3d"); }},
    {"PCX",
     [](auto b, auto) {
         return b.size() >= 4 && b[0] == 0x0A && b[1] <= 5 && b[2] == 1 &&
                (b[3] == 1 || b[3] == 2 || b[3] == 4 || b[3] == 8);
     }},
    {"Wavefront RLA", [](auto, auto p) { return ExtensionIs(p, ".rla") || ExtensionIs(p, ".rpf"); }},
    {"MPO", [](auto, auto p) { return ExtensionIs(p, ".mpo"); }},
    {"MIM RAW", [](auto, auto p) { return ExtensionIs(p, ".mim"); }},
};

}  // namespace

std::string_view RecogniseUnreadFormat(std::span<const std::uint8_t> bytes, std::string_view path) {
    for (const UnreadSignature& signature : kUnread) {
        if (signature.matches(bytes, path)) return signature.name;
    }
    return {};
}
