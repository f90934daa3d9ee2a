#include "output/Output.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "colour/Lut.h"
#include "core/FileSystem.h"
#include "imaging/ImageBuffer.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCache.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/movies/VideoFrameLoaderFactory.h"
#include "output/OutputCalibration.h"

namespace {

void Report(IKvOutputProgress* progress, double percent) {
    if (!progress) return;
    progress->OnProgress("Output calibration " +
                         CKvString::FromInt(static_cast<std::int32_t>(std::floor(percent + 0.5))) + "%");
}

// Every grey picture of the frame as colour at its own precision; no pixel converter turns one into the other.
bool ExpandGrey(CKvOutputFrame& frame) {
    for (auto& image : frame) {
        if (!image || !image->GetFormat().IsIntensity()) continue;
        const CKvPixelFormat& own = image->GetFormat();
        const std::uint32_t width = image->GetWidth(), height = image->GetHeight();
        auto colour = CKvImageBuffer::Create(width, height,
                                             CKvPixelFormat(EPixelLayout::Rgb, own.GetPrecision(), EChannelOrder::Rgb,
                                                            own.IsBigEndian(), own.IsTopToBottom()));
        if (!colour || !colour->GetData()) return false;
        std::vector<float> row(4 * std::size_t(width));
        for (std::uint32_t y = 0; y < height; ++y) {
            image->ReadRowRgbaF(y, 0, width, row.data());
            if (!colour->WriteRowRgbaF(y, 0, width, row.data(), true)) return false;
        }
        colour->Attributes() = image->Attributes();
        colour->GetMetadata() = image->GetMetadata();
        image = std::move(colour);
    }
    return true;
}

}  // namespace

CKvOutput::CKvOutput(const CKvString& profileText)
    : m_profileText(profileText), m_settings(&m_profileText, CKvString("EncodingProfile"), true) {
    (void)m_settings.Load();  // the profile was parsed before an output was made of it
}

CKvOutput::~CKvOutput() = default;

bool CKvOutput::OpenCalibrated(CKvOutputFrame& firstFrame, std::int32_t frameCount, IKvAudioSource* audio,
                               double startSeconds, bool calibrate, CKvString& error, IKvOutputProgress* progress) {
    if (m_open) {
        error = "Output is already open";
        return false;
    }
    m_calibration.reset();
    if (!TakesGrey() && !ExpandGrey(firstFrame)) {
        error = "Failed to convert image to a suitable output format.";
        return false;
    }
    if (calibrate && !SkipsCalibration() && !Calibrate(firstFrame, error, progress)) return false;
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
    m_open = Open(firstFrame, frameCount, audio, startSeconds, error);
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
    if (!TakesGrey() && !ExpandGrey(frame)) {
        error = "Failed to convert image to a suitable output format.";
        return false;
    }
    if (m_calibration)
        for (auto& image : frame)
            if (image && !kvcalibration::Apply(*m_calibration, image)) {
                error = "Could not apply output calibration LUT to frame " + CKvString::FromInt(frameIndex);
                return false;
            }
    if (!ConvertForWrite(frame, error)) return false;
    return Write(frame, frameIndex, error, writtenFile);
}

bool CKvOutput::CloseIfOpen(CKvString& error) {
    m_calibration.reset();
    if (!m_open) return true;
    m_open = false;
    return Close(error);
}

bool CKvOutput::Calibrate(const CKvOutputFrame& firstFrame, CKvString& error, IKvOutputProgress* progress) {
    using namespace kvcalibration;
    const EChannelOrder order =
        PreferredChannelOrder() == EChannelOrder::None ? EChannelOrder::Rgb : PreferredChannelOrder();
    const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Bits8, order, false, PreferredRowOrder() != 1);
    const auto testFrame = [&](std::uint32_t k) {
        CKvOutputFrame frame;
        auto picture = CKvImageBuffer::Create(kFrameSide, kFrameSide, format);
        if (!picture) return frame;
        if (!firstFrame.empty() && firstFrame.front()) {
            picture->Attributes() = firstFrame.front()->Attributes();
            picture->GetMetadata() = firstFrame.front()->GetMetadata();
        }
        DrawPattern(*picture, k);
        frame.push_back(std::move(picture));
        return frame;
    };
    CKvOutputFrame frame = testFrame(0);
    if (frame.empty()) {
        error = "Could not allocate temporary buffer for calibration";
        return false;
    }
    // The test frames go where the job's first file goes; the file is deleted before the real open.
    if (!Open(frame, kLevels, nullptr, 0, error)) return false;
    CKvString written;
    for (std::uint32_t k = 0; k < kLevels; ++k) {
        if (k > 0) frame = testFrame(k);
        if (frame.empty() || !WriteFrame(frame, static_cast<std::int32_t>(k), error, &written)) {
            if (frame.empty()) error = "Could not allocate temporary buffer for calibration";
            CKvString ignored;
            (void)Close(ignored);  // a calibration that fails leaves no open container behind
            if (!written.IsEmpty()) (void)DeleteFile(written);
            return false;
        }
        Report(progress, k * 0.03125 * 20);
    }
    if (!Close(error)) {
        if (!written.IsEmpty()) (void)DeleteFile(written);
        return false;
    }
    std::vector<std::unique_ptr<CKvImageBuffer>> pictures;
    CKvString reason;
    const bool read = ReadBackCalibration(written, kLevels, pictures, reason);
    Table table;
    for (std::uint32_t k = 0; read && k < kLevels; ++k) {
        if (!pictures[k] || !Measure(*pictures[k], k, table)) {
            error = "Automatic output calibration failed: " + error;
            (void)DeleteFile(written);
            return false;
        }
        Report(progress, k * 0.03125 * 20 + 20);
    }
    (void)DeleteFile(written);
    if (!read) {
        error = CKvString("Automatic output calibration failed");
        return false;
    }
    const double before = Error(table);
    if (before > 0.01) {
        double after = 0;
        m_calibration = Invert(table, after, [progress](std::uint32_t l) { Report(progress, l * 0.03125 * 60 + 40); });
        // A LUT that leaves a larger error than none is no calibration: the output runs without it.
        if (m_calibration && after > before) m_calibration.reset();
    }
    Report(progress, 100);
    return true;
}

bool CKvOutput::ReadBackCalibration(const CKvString& file, std::uint32_t frames,
                                    std::vector<std::unique_ptr<CKvImageBuffer>>& pictures, CKvString& error) {
    std::uint32_t count = 0;
    double rate = 0;
    if (!ProbeMovieFile(file, count, rate) || count != frames) {
        error = file + " does not read back as a movie of " + CKvString::FromUInt(frames) + " frames";
        return false;
    }
    CKvFrameCache cache(false, 0, 0);
    cache.SetDefaultDepthKind(static_cast<std::int32_t>(EDepthKind::Float32));
    for (std::uint32_t k = 0; k < frames; ++k) {
        const CKvString key = "Video::" + file + "::" + CKvString::FromUInt(k);
        CKvFrameCacheEntry* entry = nullptr;
        bool noPicture = false;
        // A frame that does not come within a minute has failed.
        for (int wait = 0; wait < 600 && !entry && !noPicture && error.IsEmpty(); ++wait) {
            const std::uint64_t seen = cache.GetLoadCount();
            entry = cache.Lock(key, kNoCachePosition, noPicture, error, nullptr);
            if (!entry && !noPicture && error.IsEmpty()) cache.WaitForLoad(seen, std::chrono::milliseconds(100));
        }
        const auto* picture = entry ? dynamic_cast<const CKvImageBuffer*>(entry->GetFrame()) : nullptr;
        if (picture && error.IsEmpty() && !picture->Attributes().isErrorFrame)
            pictures.push_back(picture->ConvertCopy(picture->GetFormat()));
        else
            pictures.push_back(nullptr);
        if (entry) (void)cache.Unlock(key);
        error = CKvString();
    }
    return true;
}

void CKvOutput::AdaptFrameBuffer(CKvImageBuffer& buffer) const {
    if (PreferredChannelOrder() != EChannelOrder::None && buffer.GetChannelOrder() != PreferredChannelOrder())
        buffer.ConvertChannelOrder(PreferredChannelOrder());
    if (PreferredRowOrder() != 0 && buffer.GetFormat().IsTopToBottom() != (PreferredRowOrder() == 2))
        buffer.FlipVertical();
}
