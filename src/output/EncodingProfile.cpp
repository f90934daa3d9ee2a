#include "output/EncodingProfile.h"

#include <array>

#include "output/DirectMovOutput.h"
#include "output/KhssOutput.h"
#include "output/MovieHostOutput.h"
#include "output/SequenceOutput.h"

namespace {

const CKvString kRoot("EncodingProfile");

[[nodiscard]] bool StartsWithAny(const CKvString& text, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes)
        if (text.StartsWith(CKvString(prefix), false)) return true;
    return false;
}

}  // namespace

EKvEncoder EncoderOf(const CKvString& id) {
    const struct {
        const char* id;
        EKvEncoder encoder;
    } table[] = {
        {"Korvex.Quicktime", EKvEncoder::RetiredQuickTime},
        {"Korvex.Quicktime.2", EKvEncoder::RetiredQuickTime},
        {"Korvex.MPEG.1", EKvEncoder::RetiredMpeg1},
        {"Korvex.FrameSequence", EKvEncoder::Sequence},
        {"Korvex.FrameSequence.2", EKvEncoder::Sequence},
        {"Korvex.KHSS", EKvEncoder::Khss},
        {"Korvex.Quicktime.Internal", EKvEncoder::DirectMov},
        {"Korvex.Quicktime.3", EKvEncoder::MovieHostMov},
        {"Korvex.AVI", EKvEncoder::Avi},
        {"Korvex.AVI.2", EKvEncoder::Avi},
    };
    for (const auto& row : table)
        if (id.EqualsNoCase(row.id)) return row.encoder;
    return EKvEncoder::Unknown;
}

CKvEncodingProfile::CKvEncodingProfile() : m_settings(&m_text, kRoot, true) {}

std::unique_ptr<CKvEncodingProfile> CKvEncodingProfile::Parse(const CKvString& text, CKvString& error) {
    auto profile = std::make_unique<CKvEncodingProfile>();
    profile->m_text = text;
    if (!profile->m_settings.Load()) {
        error += CKvString("This is not a valid Encoder Profile - bad format");
        return nullptr;
    }
    const IKvSettings& settings = profile->m_settings;
    const CKvString id = settings.GetString(CKvString("EncoderID"), CKvString());
    if (id.IsEmpty()) {
        error += CKvString("This is not a valid Encoder Profile - missing identifier EncoderID");
        return nullptr;
    }
    switch (EncoderOf(id)) {
        case EKvEncoder::RetiredQuickTime:
            error += CKvString(
                "This profile was created using an old version of Outfitter. Please create a new profile using a more "
                "recent version.");
            return nullptr;
        case EKvEncoder::RetiredMpeg1:
            error += CKvString("MPEG-1 output is no longer supported.");
            return nullptr;
        case EKvEncoder::Unknown:
            error += CKvString("Encoder ID ") + id + CKvString(" is unknown.");
            return nullptr;
        case EKvEncoder::Sequence: {
            profile->m_sequence = true;
            const CKvString converter = settings.GetString(CKvString("ConverterName"), CKvString());
            profile->m_timeCode = StartsWithAny(converter, {"SMPTE DPX", "CinemaDNG"});
            profile->m_extension = settings.GetString(CKvString("Extension"), CKvString());
            profile->m_highPrecision =
                StartsWithAny(converter, {"SMPTE DPX", "Kodak Cineon", "CinemaDNG", "OpenEXR", "TIFF"});
            break;
        }
        case EKvEncoder::Khss:
            profile->m_extension = ".KHSS";
            profile->m_twoEyes =
                settings.GetUInt(CKvString("MaxChannels"), 0) > 1 || settings.GetBool(CKvString("BiChannel"), false);
            break;
        case EKvEncoder::DirectMov:
        case EKvEncoder::MovieHostMov: {
            profile->m_extension = ".MOV";
            // Only a truth word sets the flag; anything else leaves it off.
            const CKvString word = settings.GetString(CKvString("TimeCode"), CKvString());
            profile->m_timeCode = word.EqualsNoCase("1") || word.EqualsNoCase("true") || word.EqualsNoCase("on") ||
                                  word.EqualsNoCase("yes");
            break;
        }
        case EKvEncoder::Avi:
            profile->m_extension = ".AVI";
            break;
    }
    return profile;
}

const CKvString& CKvEncodingProfile::GetText() {
    (void)m_settings.Save(false);  // a store over text cannot fail to write it
    return m_text;
}

bool CKvEncodingProfile::WritesThroughMovieHost() const {
    const EKvEncoder encoder = EncoderOf(m_settings.GetString(CKvString("EncoderID"), CKvString()));
    return encoder == EKvEncoder::MovieHostMov || encoder == EKvEncoder::Avi;
}

std::unique_ptr<CKvOutput> CKvEncodingProfile::CreateOutput(const CKvString& outputPath) {
    const CKvString& text = GetText();
    const CKvString id = m_settings.GetString(CKvString("EncoderID"), CKvString());
    switch (EncoderOf(id)) {
        case EKvEncoder::Sequence:
            return std::make_unique<CKvSequenceOutput>(outputPath, text);
        case EKvEncoder::Khss:
            return std::make_unique<CKvKhssOutput>(outputPath, text);
        case EKvEncoder::DirectMov:
            return std::make_unique<CKvDirectMovOutput>(outputPath, text);
        case EKvEncoder::MovieHostMov:
            return std::make_unique<CKvMovieHostMovOutput>(outputPath, text);
        case EKvEncoder::Avi:
            return std::make_unique<CKvAviOutput>(outputPath, text);
        default:
            return nullptr;
    }
}
