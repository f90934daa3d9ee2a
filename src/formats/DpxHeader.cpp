#include "formats/DpxHeader.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/Error.h"
#include "formats/ByteOrder.h"
#include "platform/FileIo.h"

namespace {

// Field offsets of the header sections.
constexpr std::uint32_t kImageInfo = 768;
constexpr std::uint32_t kElementBytes = 72;
constexpr std::uint32_t kSourceInfo = 1408;
constexpr std::uint32_t kFilmInfo = 1664;
constexpr std::uint32_t kTelevisionInfo = 1920;

/// Reads fields out of header bytes.
struct FieldReader {
    const CKvByteView& view;
    bool bigEndian;
    void U8(std::uint32_t at, std::uint8_t& v) const { v = view.U8(at); }
    void U16(std::uint32_t at, std::uint16_t& v) const { v = view.U16(at, bigEndian); }
    void U32(std::uint32_t at, std::uint32_t& v) const { v = view.U32(at, bigEndian); }
    void F32(std::uint32_t at, float& v) const { v = view.F32(at, bigEndian); }
    void Text(std::uint32_t at, std::uint32_t length, std::string& v) const { v = std::string(view.Text(at, length)); }
};

/// Writes fields into header bytes; texts are cut to their field and NUL-padded.
struct FieldWriter {
    std::vector<std::uint8_t>& bytes;
    bool bigEndian;
    void U8(std::uint32_t at, const std::uint8_t& v) const { bytes[at] = v; }
    void U16(std::uint32_t at, const std::uint16_t& v) const { kvbytes::StoreU16(&bytes[at], v, bigEndian); }
    void U32(std::uint32_t at, const std::uint32_t& v) const { kvbytes::StoreU32(&bytes[at], v, bigEndian); }
    void F32(std::uint32_t at, const float& v) const {
        if (std::isnan(v)) {
            kvbytes::StoreU32(&bytes[at], CKvDpxHeader::kUndefined, bigEndian);
        } else {
            kvbytes::StoreF32(&bytes[at], v, bigEndian);
        }
    }
    void Text(std::uint32_t at, std::uint32_t length, const std::string& v) const {
        for (std::uint32_t i = 0; i < length; ++i) bytes[at + i] = i < v.size() ? static_cast<std::uint8_t>(v[i]) : 0;
    }
};

/// The one description of the layout, walked by the reader and by the writer.
template <class Io, class Header>
void VisitMainSections(const Io& io, Header& h) {
    io.U32(4, h.imageOffset);
    io.Text(8, 8, h.version);
    io.U32(16, h.fileSize);
    io.U32(20, h.dittoKey);
    io.U32(24, h.genericSize);
    io.U32(28, h.industrySize);
    io.U32(32, h.userSize);
    io.Text(36, 100, h.fileName);
    io.Text(136, 24, h.creationTime);
    io.Text(160, 100, h.creator);
    io.Text(260, 200, h.project);
    io.Text(460, 200, h.copyright);
    io.U32(660, h.encryptionKey);

    io.U16(kImageInfo, h.orientation);
    io.U16(kImageInfo + 2, h.elementCount);
    io.U32(kImageInfo + 4, h.pixelsPerLine);
    io.U32(kImageInfo + 8, h.linesPerElement);
    for (std::uint32_t i = 0; i < 8; ++i) {
        auto& e = h.elements[i];
        const std::uint32_t at = kImageInfo + 12 + i * kElementBytes;
        io.U32(at, e.dataSign);
        io.U32(at + 4, e.refLowCode);
        io.F32(at + 8, e.refLowQuantity);
        io.U32(at + 12, e.refHighCode);
        io.F32(at + 16, e.refHighQuantity);
        io.U8(at + 20, e.descriptor);
        io.U8(at + 21, e.transfer);
        io.U8(at + 22, e.colorimetric);
        io.U8(at + 23, e.bitSize);
        io.U16(at + 24, e.packing);
        io.U16(at + 26, e.encoding);
        io.U32(at + 28, e.dataOffset);
        io.U32(at + 32, e.eolPadding);
        io.U32(at + 36, e.eoiPadding);
        io.Text(at + 40, 32, e.description);
    }

    io.U32(kSourceInfo, h.xOffset);
    io.U32(kSourceInfo + 4, h.yOffset);
    io.F32(kSourceInfo + 8, h.xCenter);
    io.F32(kSourceInfo + 12, h.yCenter);
    io.U32(kSourceInfo + 16, h.xOriginalSize);
    io.U32(kSourceInfo + 20, h.yOriginalSize);
    io.Text(kSourceInfo + 24, 100, h.sourceFileName);
    io.Text(kSourceInfo + 124, 24, h.sourceTime);
    io.Text(kSourceInfo + 148, 32, h.inputDevice);
    io.Text(kSourceInfo + 180, 32, h.inputSerial);
    for (std::uint32_t i = 0; i < 4; ++i) io.U16(kSourceInfo + 212 + 2 * i, h.border[i]);
    io.U32(kSourceInfo + 220, h.aspectRatio[0]);
    io.U32(kSourceInfo + 224, h.aspectRatio[1]);
    io.F32(kSourceInfo + 228, h.xScannedSize);
    io.F32(kSourceInfo + 232, h.yScannedSize);
}

template <class Io, class Header>
void VisitFilmSection(const Io& io, Header& h) {
    io.Text(kFilmInfo, 2, h.filmManufacturerId);
    io.Text(kFilmInfo + 2, 2, h.filmType);
    io.Text(kFilmInfo + 4, 2, h.perfsOffset);
    io.Text(kFilmInfo + 6, 6, h.filmPrefix);
    io.Text(kFilmInfo + 12, 4, h.filmCount);
    io.Text(kFilmInfo + 16, 32, h.filmFormat);
    io.U32(kFilmInfo + 48, h.framePosition);
    io.U32(kFilmInfo + 52, h.sequenceLength);
    io.U32(kFilmInfo + 56, h.heldCount);
    io.F32(kFilmInfo + 60, h.filmFrameRate);
    io.F32(kFilmInfo + 64, h.shutterAngle);
    io.Text(kFilmInfo + 68, 32, h.frameId);
    io.Text(kFilmInfo + 100, 100, h.slateInfo);
}

template <class Io, class Header>
void VisitTelevisionSection(const Io& io, Header& h) {
    io.U32(kTelevisionInfo, h.timeCode);
    io.U32(kTelevisionInfo + 4, h.userBits);
    io.U8(kTelevisionInfo + 8, h.interlace);
    io.U8(kTelevisionInfo + 9, h.fieldNumber);
    io.U8(kTelevisionInfo + 10, h.videoSignal);
    io.F32(kTelevisionInfo + 12, h.horizontalSampleRate);
    io.F32(kTelevisionInfo + 16, h.verticalSampleRate);
    io.F32(kTelevisionInfo + 20, h.tvFrameRate);
    io.F32(kTelevisionInfo + 24, h.timeOffset);
    io.F32(kTelevisionInfo + 28, h.gamma);
    io.F32(kTelevisionInfo + 32, h.blackLevel);
    io.F32(kTelevisionInfo + 36, h.blackGain);
    io.F32(kTelevisionInfo + 40, h.breakPoint);
    io.F32(kTelevisionInfo + 44, h.whiteLevel);
    io.F32(kTelevisionInfo + 48, h.integrationTimes);
}

[[noreturn]] void Fail(const CKvString& path, const std::string& reason) {
    throw CKvError(CKvString("Cannot read the DPX header of " + path.Str() + ": " + reason), path, 0, 0);
}

bool IsBcd(std::uint32_t value) {
    for (int i = 0; i < 8; ++i) {
        if (((value >> (4 * i)) & 0xF) > 9) return false;
    }
    return true;
}

unsigned FromBcd(std::uint32_t value) {
    return (value >> 4 & 0xF) * 10 + (value & 0xF);
}

}  // namespace

bool CKvDpxHeader::HasMagic(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return false;
    return kvbytes::LoadU32(bytes.data(), true) == kMagic || kvbytes::LoadU32(bytes.data(), false) == kMagic;
}

CKvDpxHeader CKvDpxHeader::Read(const CKvString& path) {
    // The header alone: its fields all lie in its first kFullHeaderBytes, and a time-code scan reads a header of
    // every frame of a sequence.
    std::string bytes;
    const platform::Status status = platform::ReadFileStart(path.Str(), kFullHeaderBytes, bytes);
    if (!status) throw CKvError(CKvString(status.message), path, 0, 0);
    return Parse(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), path);
}

CKvDpxHeader CKvDpxHeader::Parse(std::span<const std::uint8_t> bytes, const CKvString& path) {
    if (!HasMagic(bytes)) Fail(path, "it is not a DPX file");
    const CKvByteView view(bytes);
    CKvDpxHeader header;
    header.bigEndian = kvbytes::LoadU32(bytes.data(), true) == kMagic;
    if (!view.Has(0, kFilmInfo)) {
        Fail(path, "the file holds " + std::to_string(bytes.size()) + " bytes, fewer than the 1664 of a header");
    }
    const FieldReader reader{view, header.bigEndian};
    VisitMainSections(reader, header);

    // The industry sections exist only where the header says so and the pixels do not begin before them.
    const std::uint64_t headerEnd = std::min<std::uint64_t>(header.imageOffset, bytes.size());
    const bool industryUndefined = header.industrySize == kUndefined;
    const std::uint64_t industry = industryUndefined ? headerEnd : header.industrySize;
    header.hasFilm = headerEnd >= kTelevisionInfo && industry >= kTelevisionInfo - kFilmInfo;
    header.hasTelevision = headerEnd >= kFullHeaderBytes && industry >= kFullHeaderBytes - kFilmInfo;
    if (header.hasFilm) VisitFilmSection(reader, header);
    if (header.hasTelevision) VisitTelevisionSection(reader, header);

    if (header.elementCount == 0 || header.elementCount > 8) {
        Fail(path, "it names " + std::to_string(header.elementCount) + " image elements");
    }
    if (header.imageOffset < kGenericHeaderBytes && header.imageOffset != 0) {
        Fail(path, "its pixels begin at byte " + std::to_string(header.imageOffset) + ", inside the header");
    }
    return header;
}

std::vector<std::uint8_t> CKvDpxHeader::Serialize() const {
    std::vector<std::uint8_t> bytes(kFullHeaderBytes, 0);
    const FieldWriter writer{bytes, bigEndian};
    kvbytes::StoreU32(bytes.data(), kMagic, bigEndian);
    VisitMainSections(writer, *this);
    // Reserved space reads as undefined.
    std::fill(bytes.begin() + 664, bytes.begin() + kImageInfo, 0xFF);
    if (hasFilm) VisitFilmSection(writer, *this);
    if (hasTelevision) VisitTelevisionSection(writer, *this);
    return bytes;
}

bool CKvDpxHeader::GetTimeCodeFields(unsigned& hours, unsigned& minutes, unsigned& seconds, unsigned& frames,
                                     bool& dropFrame) const {
    if (!hasTelevision || timeCode == kUndefined) return false;
    // The flag bits of the time code word: drop frame (bit 6 of the frames byte), colour frame (bit 7), the
    // field mark (bit 7 of the seconds byte) and the binary group flags (bits 6 and 7 of the hours byte).
    const std::uint32_t digits = timeCode & 0x3F7F7F3Fu;
    if (!IsBcd(digits)) return false;
    hours = FromBcd(digits >> 24);
    minutes = FromBcd(digits >> 16);
    seconds = FromBcd(digits >> 8);
    frames = FromBcd(digits);
    dropFrame = (timeCode & 0x40u) != 0;
    return hours < 24 && minutes < 60 && seconds < 60;
}

CKvTimeCode CKvDpxHeader::GetTimeCode() const {
    unsigned hours, minutes, seconds, frames;
    bool dropFrame;
    if (!GetTimeCodeFields(hours, minutes, seconds, frames, dropFrame)) {
        CKvTimeCode none;
        none.AddError(
            CKvString(hasTelevision ? "the DPX time code is undefined" : "the DPX header has no television section"));
        return none;
    }
    return CKvTimeCode(hours, minutes, seconds, frames, 0.0, dropFrame);
}

CKvString CKvDpxHeader::GetTimeCodeText() const {
    unsigned hours, minutes, seconds, frames;
    bool dropFrame;
    if (!GetTimeCodeFields(hours, minutes, seconds, frames, dropFrame)) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", hours, minutes, seconds, dropFrame ? ';' : ':', frames);
    return CKvString(text);
}

bool CKvDpxHeader::SetTimeCodeText(std::string_view text) {
    if (text.size() != 11) return false;
    unsigned fields[4];
    for (int i = 0; i < 4; ++i) {
        const char tens = text[3 * i];
        const char units = text[3 * i + 1];
        if (tens < '0' || tens > '9' || units < '0' || units > '9') return false;
        if (i < 3 && text[3 * i + 2] != ':' && !(i == 2 && text[3 * i + 2] == ';')) return false;
        fields[i] = static_cast<unsigned>((tens - '0') << 4 | (units - '0'));
    }
    if (fields[0] > 0x23 || fields[1] > 0x59 || fields[2] > 0x59 || fields[3] > 0x39) return false;
    const bool dropFrame = text[8] == ';';
    timeCode = fields[0] << 24 | fields[1] << 16 | fields[2] << 8 | fields[3] | (dropFrame ? 0x40u : 0u);
    hasTelevision = true;
    return true;
}

double CKvDpxHeader::PixelAspect() const {
    const auto [h, v] = aspectRatio;
    if (h == 0 || v == 0 || h == kUndefined || v == kUndefined) return 1.0;
    return static_cast<double>(h) / static_cast<double>(v);
}
