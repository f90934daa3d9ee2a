#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One video codec that movies can be written with: the name a profile's "VideoCodecName" gives, the FFmpeg
/// encoder that serves it, and how its pictures are laid out.
struct SKvVideoCodecRow {
    const char* name;
    const char* encoder;      ///< FFmpeg's encoder name
    std::uint32_t fourCc;     ///< what the codec list reports as its type
    const char* pixels;       ///< FFmpeg pixel format of the pictures
    const char* alphaPixels;  ///< with alpha, or null when the codec keeps none
    const char* profile;      ///< the encoder's "profile" option, or null
    std::int64_t bitRate;     ///< for codecs that need one (DNxHD), else 0
    bool lossless;
    bool temporal;   ///< key frames and predicted frames
    bool multiPass;  ///< takes a first pass that writes a stats file
    bool avi;        ///< may go into an AVI file
    bool mov;        ///< may go into a QuickTime movie
};

/// The rows in name order, as the codec list shows them.
[[nodiscard]] const std::vector<SKvVideoCodecRow>& VideoCodecTable();
/// The row of a name, byte for byte (QuickTime profiles), or without regard to letter case (AVI profiles, which
/// name their compressor by its description); null for none.
enum class EKvCodecNameMatch { Exact, AnyCase };
[[nodiscard]] const SKvVideoCodecRow* FindVideoCodec(const std::string& name,
                                                     EKvCodecNameMatch match = EKvCodecNameMatch::Exact);

/// True for the codecs whose pictures the main program hands over as 10-bit RGB words, as DPX files keep them.
[[nodiscard]] bool IsTenBitRgb(const SKvVideoCodecRow& row);

/// True for the codecs that hold an average data rate when the profile asks for one ("RateSpecified", "LimitRate"):
/// the others keep their own quality scale and would ignore it.
[[nodiscard]] bool LimitsDataRate(const SKvVideoCodecRow& row);

/// One sound format of "AudioCodecType" (its code is the index), with the FFmpeg encoder that serves it; null
/// where no encoder of this build does.
struct SKvSoundCodecRow {
    const char* name;
    const char* encoder;  ///< null: not available here
};

[[nodiscard]] const SKvSoundCodecRow* FindSoundCodec(std::int32_t code);
