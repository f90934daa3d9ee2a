#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/String.h"
#include "core/TimeCode.h"

/// One image element of a DPX header: how the samples of one picture (or one channel) are laid out.
struct CKvDpxImageElement {
    std::uint32_t dataSign = 0;  ///< 0 unsigned, 1 signed
    std::uint32_t refLowCode = 0;
    float refLowQuantity = std::numeric_limits<float>::quiet_NaN();
    std::uint32_t refHighCode = 0;
    float refHighQuantity = std::numeric_limits<float>::quiet_NaN();
    /// 6 luma, 50 RGB, 51 RGBA, 52 ABGR (others are not read).
    std::uint8_t descriptor = 50;
    std::uint8_t transfer = 2;      ///< 1 printing density, 2 linear, 3 logarithmic, ...
    std::uint8_t colorimetric = 2;  ///< same codes as transfer
    std::uint8_t bitSize = 10;
    /// 0 packed into 32-bit words without padding; 1 filled, method A (padding in the low bits); 2 filled,
    /// method B (padding in the high bits).
    std::uint16_t packing = 1;
    std::uint16_t encoding = 0;  ///< 0 none, 1 run-length
    std::uint32_t dataOffset = 0;
    std::uint32_t eolPadding = 0;
    std::uint32_t eoiPadding = 0;
    std::string description;
};

/// The header of a SMPTE DPX file: file, image and source information always, film and television information
/// when the file has them. Values that a file leaves undefined (all bits set) read as `kUndefined` or NaN.
///
/// Files as they are found: a header of 1,664 bytes (as ffmpeg writes it) has no film or television section,
/// so `hasFilm` and `hasTelevision` are false and the pixels that follow are never taken for a time code; an
/// aspect ratio of 0 reads as 1.
class CKvDpxHeader {
public:
    static constexpr std::uint32_t kUndefined = 0xFFFFFFFFu;
    /// Undefined float fields; written as all bits set.
    static constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    static constexpr std::uint32_t kMagic = 0x53445058u;  // "SDPX"
    static constexpr std::uint32_t kFullHeaderBytes = 2048;
    static constexpr std::uint32_t kGenericHeaderBytes = 1664;

    /// Reads and validates the header of the file at `path`. Throws `CKvError` when the file cannot be
    /// opened, is not a DPX file or its header cannot be read.
    [[nodiscard]] static CKvDpxHeader Read(const CKvString& path);
    /// The same over bytes in memory; `path` only names the file in messages.
    [[nodiscard]] static CKvDpxHeader Parse(std::span<const std::uint8_t> bytes, const CKvString& path);
    /// Whether the bytes begin with the DPX magic in either byte order.
    [[nodiscard]] static bool HasMagic(std::span<const std::uint8_t> bytes);

    /// The header as 2,048 bytes in the header's byte order (`bigEndian`).
    [[nodiscard]] std::vector<std::uint8_t> Serialize() const;

    /// The television time code as "hh:mm:ss:ff" (";" before the frames for drop frame); empty when the file
    /// has no television section or the field is undefined or not BCD.
    [[nodiscard]] CKvString GetTimeCodeText() const;
    /// The television time code, without a frame rate (the header's TV frame rate is often absent or wrong);
    /// an invalid time code (with a reason in its error text) when the file has none.
    [[nodiscard]] CKvTimeCode GetTimeCode() const;
    /// Hours, minutes, seconds and frames of the time code; false when there is none (as above).
    [[nodiscard]] bool GetTimeCodeFields(unsigned& hours, unsigned& minutes, unsigned& seconds, unsigned& frames,
                                         bool& dropFrame) const;
    /// Sets the time code from "hh:mm:ss:ff" (or with ";" for drop frame); false for another text.
    [[nodiscard]] bool SetTimeCodeText(std::string_view text);
    /// Horizontal over vertical pixel aspect; 1 when undefined or 0.
    [[nodiscard]] double PixelAspect() const;

    bool bigEndian = true;
    // File information.
    std::uint32_t imageOffset = kFullHeaderBytes;
    std::string version = "V2.0";
    std::uint32_t fileSize = 0;
    std::uint32_t dittoKey = 1;
    std::uint32_t genericSize = kGenericHeaderBytes;
    std::uint32_t industrySize = kFullHeaderBytes - kGenericHeaderBytes;
    std::uint32_t userSize = 0;
    std::string fileName;
    std::string creationTime;
    std::string creator;
    std::string project;
    std::string copyright;
    std::uint32_t encryptionKey = kUndefined;
    // Image information.
    std::uint16_t orientation = 0;
    std::uint16_t elementCount = 1;
    std::uint32_t pixelsPerLine = 0;
    std::uint32_t linesPerElement = 0;
    std::array<CKvDpxImageElement, 8> elements{};
    // Image source information.
    std::uint32_t xOffset = kUndefined;
    std::uint32_t yOffset = kUndefined;
    float xCenter = kNaN;
    float yCenter = kNaN;
    std::uint32_t xOriginalSize = kUndefined;
    std::uint32_t yOriginalSize = kUndefined;
    std::string sourceFileName;
    std::string sourceTime;
    std::string inputDevice;
    std::string inputSerial;
    std::array<std::uint16_t, 4> border{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::array<std::uint32_t, 2> aspectRatio{1, 1};
    float xScannedSize = kNaN;
    float yScannedSize = kNaN;
    // Film information.
    bool hasFilm = true;
    std::string filmManufacturerId;  ///< 2 characters
    std::string filmType;            ///< 2
    std::string perfsOffset;         ///< 2
    std::string filmPrefix;          ///< 6
    std::string filmCount;           ///< 4
    std::string filmFormat;          ///< 32
    std::uint32_t framePosition = kUndefined;
    std::uint32_t sequenceLength = kUndefined;
    std::uint32_t heldCount = kUndefined;
    float filmFrameRate = kNaN;
    float shutterAngle = kNaN;
    std::string frameId;
    std::string slateInfo;
    // Television information.
    bool hasTelevision = true;
    std::uint32_t timeCode = kUndefined;  ///< BCD: hours in the highest byte
    std::uint32_t userBits = kUndefined;
    std::uint8_t interlace = 0xFF;
    std::uint8_t fieldNumber = 0xFF;
    std::uint8_t videoSignal = 0xFF;
    float horizontalSampleRate = kNaN;
    float verticalSampleRate = kNaN;
    float tvFrameRate = kNaN;
    float timeOffset = kNaN;
    float gamma = kNaN;
    float blackLevel = kNaN;
    float blackGain = kNaN;
    float breakPoint = kNaN;
    float whiteLevel = kNaN;
    float integrationTimes = kNaN;
};
