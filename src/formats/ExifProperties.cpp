#include "formats/ExifProperties.h"

#include <cmath>
#include <string>

#include "formats/ByteOrder.h"
#include "formats/PropertyText.h"

namespace {

// Tags of the first directory and of the EXIF directory that it points to.
constexpr std::uint16_t kModel = 0x0110, kArtist = 0x013B, kCopyright = 0x8298, kExifPointer = 0x8769;
constexpr std::uint16_t kExposureTime = 0x829A, kFNumber = 0x829D, kIsoSpeed = 0x8827, kTakenAt = 0x9003,
                        kLensModel = 0xA434;
// Field types: text, 16-bit, 32-bit and unsigned fraction.
constexpr std::uint16_t kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kIfd = 13;
// The tags that give one property each, as text or as a number.
struct SField {
    std::uint16_t tag;
    const char* property;
    bool text;
};
constexpr SField kFields[] = {
    {kModel, "Src.CameraModel", true},   {kArtist, "Src.Creator", true},
    {kCopyright, "Src.Copyright", true}, {kExposureTime, "Src.ShutterSpeed", false},
    {kFNumber, "Src.TStop", false},      {kIsoSpeed, "Src.ISO", false},
    {kLensModel, "Src.Lens", true},
};
// Directories of more entries than this are damaged.
constexpr std::uint16_t kMaxEntries = 1024;

class CExifView {
public:
    explicit CExifView(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {
        m_valid = bytes.size() >= 8 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'));
        m_big = m_valid && bytes[0] == 'M';
        m_valid = m_valid && U16(2) == 42;
    }
    [[nodiscard]] bool IsValid() const { return m_valid; }
    [[nodiscard]] bool Fits(std::uint64_t at, std::uint64_t count) const {
        return at <= m_bytes.size() && count <= m_bytes.size() - at;
    }
    [[nodiscard]] std::uint16_t U16(std::uint64_t at) const {
        return Fits(at, 2) ? kvbytes::LoadU16(m_bytes.data() + at, m_big) : 0;
    }
    [[nodiscard]] std::uint32_t U32(std::uint64_t at) const {
        return Fits(at, 4) ? kvbytes::LoadU32(m_bytes.data() + at, m_big) : 0;
    }
    [[nodiscard]] const std::uint8_t* At(std::uint64_t at) const { return m_bytes.data() + at; }

private:
    std::span<const std::uint8_t> m_bytes;
    bool m_valid = false;
    bool m_big = false;
};

/// One directory entry: its tag, type, count and where its value lies (inside the entry when it fits in four
/// bytes).
struct SEntry {
    std::uint16_t tag = 0, type = 0;
    std::uint32_t count = 0;
    std::uint64_t value = 0;
};

template <class Visit>
void ForEachEntry(const CExifView& view, std::uint32_t directory, Visit&& visit) {
    const std::uint16_t count = view.U16(directory);
    if (count == 0 || count > kMaxEntries || !view.Fits(directory + 2, std::uint64_t{count} * 12)) return;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint64_t at = directory + 2 + std::uint64_t{i} * 12;
        SEntry entry{view.U16(at), view.U16(at + 2), view.U32(at + 4), at + 8};
        const std::uint64_t size = std::uint64_t{entry.count} * (entry.type == kRational ? 8
                                                                 : entry.type == kLong   ? 4
                                                                 : entry.type == kShort  ? 2
                                                                                         : 1);
        if (size > 4) entry.value = view.U32(at + 8);
        if (view.Fits(entry.value, size)) visit(entry);
    }
}

std::string Text(const CExifView& view, const SEntry& entry) {
    if (entry.type != kAscii) return {};
    std::string text(reinterpret_cast<const char*>(view.At(entry.value)), entry.count);
    const std::size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

double Number(const CExifView& view, const SEntry& entry) {
    if (entry.count == 0) return NAN;
    switch (entry.type) {
        case kShort:
            return view.U16(entry.value);
        case kLong:
            return view.U32(entry.value);
        case kRational: {
            const std::uint32_t denominator = view.U32(entry.value + 4);
            return denominator == 0 ? NAN : double(view.U32(entry.value)) / denominator;
        }
        default:
            return NAN;
    }
}

}  // namespace

void KvReadExifProperties(std::span<const std::uint8_t> tiff, CKvStillImage& image) {
    const CExifView view(tiff);
    if (!view.IsValid()) return;
    std::uint32_t exif = 0;
    // Writers do not all keep to the directories that the standard gives each tag: both are read for every tag.
    const auto read = [&](const SEntry& entry) {
        if (entry.tag == kExifPointer) {
            if ((entry.type == kLong || entry.type == kIfd) && entry.count == 1 && exif == 0)
                exif = view.U32(entry.value);
        } else if (entry.tag == kTakenAt) {
            // "YYYY:MM:DD HH:MM:SS"
            const std::string text = Text(view, entry);
            if (text.size() >= 19 && text[10] == ' ') {
                kvproperty::SetText(image, "Src.ShootDate", text.substr(0, 10));
                kvproperty::SetText(image, "Src.ShootTime", text.substr(11, 8));
            }
        } else {
            for (const SField& field : kFields) {
                if (field.tag != entry.tag) continue;
                if (field.text)
                    kvproperty::SetText(image, field.property, Text(view, entry));
                else
                    kvproperty::SetReal(image, field.property, Number(view, entry));
            }
        }
    };
    const std::uint32_t first = view.U32(4);
    ForEachEntry(view, first, read);
    if (exif != 0 && exif != first) ForEachEntry(view, exif, read);
}
