#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/File.h"
#include "output/Output.h"

/// One uncompressed QuickTime format that the direct movie output writes.
struct SKvKnownMovCodec {
    const char* name;        ///< matched against "VideoCodecName", byte for byte
    const char* compressor;  ///< the compressor name in the sample description
    char vendor[5];
    char format[5];
    bool tenBit;
    bool wordSwapped;  ///< 'r210': two zero bits, then red, green and blue
    bool ycbcr;
    std::uint32_t rowAlignment;  ///< bytes
};

[[nodiscard]] std::uint32_t KnownMovCodecCount();
/// The row's name; null past the table.
[[nodiscard]] const char* KnownMovCodecName(std::uint32_t index);
[[nodiscard]] const SKvKnownMovCodec* FindKnownMovCodec(const CKvString& name);

/// Writes a QuickTime movie itself, atom by atom: one video track in an uncompressed RGB or 4:2:2 Y'CbCr format
/// of AJA, Blackmagic or Apple, and a time-code track from the frames' "Src.TimeCode". Frames are appended to the
/// media data as they come; the sample tables are written when the output closes. Y'CbCr is written in video
/// range (the range these formats are defined in) with the matrix of "ColorTransforms.YUV.Coefficients" named in
/// a 'colr' atom. Movies longer than 32-bit durations allow get 64-bit header atoms.
class CKvDirectMovOutput final : public CKvOutput {
public:
    CKvDirectMovOutput(const CKvString& path, const CKvString& profileText);
    ~CKvDirectMovOutput() override;

    [[nodiscard]] bool AcceptsAnyFormat() const override { return true; }
    [[nodiscard]] const CKvString& GetPath() const { return m_path; }

    /// The bytes of one frame as the format stores it, from a picture of any format; false when it cannot be
    /// converted. `luma` holds the Y'CbCr formats' coefficients Kr, Kg, Kb.
    [[nodiscard]] static bool PackFrame(const SKvKnownMovCodec& codec, const CKvImageBuffer& image,
                                        const std::array<float, 3>& luma, std::vector<std::uint8_t>& sample);

protected:
    [[nodiscard]] bool Open(CKvOutputFrame& firstFrame, std::int32_t frameCount, IKvAudioSource* audio,
                            double startSeconds, CKvString& error) override;
    [[nodiscard]] bool Write(CKvOutputFrame& frame, std::int32_t frameIndex, CKvString& error,
                             CKvString* writtenFile) override;
    /// Writes the time-code samples and the movie atom. A failure removes the file, whose media data no player
    /// could find, and says so.
    [[nodiscard]] bool Close(CKvString& error) override;

private:
    struct SizeRun {
        std::uint32_t size;
        std::uint32_t count;
    };
    struct TimeCodeRun {
        std::uint32_t first;
        std::uint32_t length;
    };

    [[nodiscard]] std::vector<std::uint8_t> BuildMovieAtom(std::uint64_t timeCodeStart,
                                                           const std::vector<TimeCodeRun>& runs) const;

    CKvString m_path;
    CKvString m_writingPath;  // the hidden file beside m_path until the movie is finished
    CKvFile m_file;
    const SKvKnownMovCodec* m_codec = nullptr;
    std::uint32_t m_width = 0, m_height = 0;
    double m_fps = 24.0;
    bool m_timeCode = true;
    std::array<float, 3> m_luma{0.299f, 0.587f, 0.114f};
    std::uint16_t m_nclcMatrix = 6;          // the 'colr' atom's matrix code of m_luma
    std::vector<std::uint32_t> m_timeCodes;  // one per written frame, counted drop frame when m_dropFrame
    bool m_dropFrame = false;                // the first frame's time code is drop frame
    std::vector<SizeRun> m_sizes;
    std::vector<std::uint64_t> m_offsets;  // one per written frame
    std::vector<std::uint8_t> m_sample;    // the frame being written
};
