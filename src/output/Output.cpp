#include "output/Output.h"

CKvOutput::CKvOutput(const CKvString& profileText)
    : m_profileText(profileText), m_settings(&m_profileText, CKvString("EncodingProfile"), true) {
    (void)m_settings.Load();  // the profile was parsed before an output was made of it
}

CKvOutput::~CKvOutput() = default;

bool CKvOutput::OpenCalibrated(CKvOutputFrame& firstFrame, std::int32_t frameCount, double startSeconds, bool calibrate,
                               CKvString& error, IKvOutputProgress* progress) {
    (void)progress;
    if (m_open) {
        error = "Output is already open";
        return false;
    }
    if (calibrate && !SkipsCalibration()) {
        error = "Automatic output calibration failed: this output cannot be read back";
        return false;
    }
    if (!AcceptsAnyFormat()) {
        for (auto& image : firstFrame) {
            if (!image) continue;
            const CKvPixelFormat format(
                image->GetFormat().GetLayout() == EPixelLayout::Rgba ? EPixelLayout::Rgba : EPixelLayout::Rgb,
                EPixelPrecision::Bits8, EChannelOrder::Rgb, false, false);
            if (!image->ConvertInPlace(format)) {
                error = "Failed to convert image to a suitable output format.";
                return false;
            }
        }
    }
    m_open = Open(firstFrame, frameCount, startSeconds, error);
    return m_open;
}

bool CKvOutput::ConvertForWrite(CKvOutputFrame& frame, CKvString& error) const {
    if (AcceptsAnyFormat()) return true;
    for (auto& image : frame) {
        if (!image) continue;
        const CKvPixelFormat& own = image->GetFormat();
        const EChannelOrder order =
            PreferredChannelOrder() == EChannelOrder::None ? own.GetChannelOrder() : PreferredChannelOrder();
        const bool topToBottom = PreferredRowOrder() == 0 ? own.IsTopToBottom() : PreferredRowOrder() == 2;
        const CKvPixelFormat format(own.GetLayout() == EPixelLayout::Rgba ? EPixelLayout::Rgba : EPixelLayout::Rgb,
                                    EPixelPrecision::Bits8, order, false, topToBottom);
        if (!image->ConvertInPlace(format)) {
            error = "Failed to convert image to a suitable output format.";
            return false;
        }
        AdaptFrameBuffer(*image);
    }
    return true;
}

bool CKvOutput::WriteFrame(CKvOutputFrame& frame, std::int32_t frameIndex, CKvString& error, CKvString* writtenFile) {
    if (!ConvertForWrite(frame, error)) return false;
    return Write(frame, frameIndex, error, writtenFile);
}

bool CKvOutput::CloseIfOpen(CKvString& error) {
    if (!m_open) return true;
    m_open = false;
    return Close(error);
}

void CKvOutput::AdaptFrameBuffer(CKvImageBuffer& buffer) const {
    if (PreferredChannelOrder() != EChannelOrder::None && buffer.GetChannelOrder() != PreferredChannelOrder())
        buffer.ConvertChannelOrder(PreferredChannelOrder());
    if (PreferredRowOrder() != 0 && buffer.GetFormat().IsTopToBottom() != (PreferredRowOrder() == 2))
        buffer.FlipVertical();
}
