// The encoder instance's pictures: the scalers that convert the main program's pictures for the encoder, and the
// conversion of each frame out of its slot.
#include "VideoEncoderInstance.h"

#include <algorithm>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

bool CKvVideoEncoderOoPInstance::MakeScalers(const SScalerForm& form, std::string& error) {
    const auto pixels = static_cast<AVPixelFormat>(form.pixels);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(pixels);
    // The picture is converted in bands at once. Formats that halve chroma vertically filter across rows: their
    // bands only gather the samples, and one scaler converts the picture whole, on threads of its own that each
    // see every row.
    m_bandScalers = descriptor && descriptor->log2_chroma_h == 0;
    std::size_t bands = std::min<std::size_t>(8, m_height / 16);
    bands = std::max<std::size_t>(1, std::min<std::size_t>(bands, std::thread::hardware_concurrency()));
    if (!m_workers || m_workers->GetBandCount() != bands) m_workers = std::make_unique<CKvBandWorkers>(bands);
    m_bandStarts.clear();
    // Bands start on even rows, so that a 4:2:0 chroma row never straddles two.
    for (std::size_t band = 0; band < bands; ++band)
        m_bandStarts.push_back(std::uint32_t(m_height * band / bands) & ~1u);
    m_bandStarts.push_back(m_height);
    if (IsTenBitRgb(*m_codec)) return true;
    const AVPixelFormat source = m_alpha ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_GBRP16LE;
    const int flags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
    for (std::size_t band = 0; band < (m_bandScalers ? bands : 1); ++band) {
        SwsContext* scaler = nullptr;
        if (m_bandScalers) {
            const int rows = int(m_bandStarts[band + 1] - m_bandStarts[band]);
            scaler = sws_getContext(int(m_width), rows, source, int(m_width), rows, pixels, flags, nullptr, nullptr,
                                    nullptr);
        } else if ((scaler = sws_alloc_context()) != nullptr) {
            const bool set =
                av_opt_set_int(scaler, "srcw", m_width, 0) >= 0 && av_opt_set_int(scaler, "srch", m_height, 0) >= 0 &&
                av_opt_set_int(scaler, "src_format", source, 0) >= 0 &&
                av_opt_set_int(scaler, "dstw", m_width, 0) >= 0 && av_opt_set_int(scaler, "dsth", m_height, 0) >= 0 &&
                av_opt_set_int(scaler, "dst_format", pixels, 0) >= 0 &&
                av_opt_set_int(scaler, "sws_flags", flags, 0) >= 0 &&
                av_opt_set_int(scaler, "threads", std::int64_t(bands), 0) >= 0;
            if (!set || sws_init_context(scaler, nullptr, nullptr) < 0) {
                sws_freeContext(scaler);
                scaler = nullptr;
            }
        }
        if (scaler == nullptr) {
            error =
                "The video codec \"" + std::string(m_codec->name) + "\" takes pictures in a form that cannot be made";
            return false;
        }
        m_scalers.push_back(scaler);
        if (form.ycbcr) {
            const int* matrix = sws_getCoefficients(form.rec709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
            (void)sws_setColorspaceDetails(scaler, matrix, 1, matrix, form.fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
        }
    }
    return true;
}

bool CKvVideoEncoderOoPInstance::Convert(const std::uint8_t* pixels, std::uint32_t stride, AVFrame& picture) {
    if (!m_bandScalers && !IsTenBitRgb(*m_codec)) return ScaleWhole(pixels, stride, picture);
    m_workers->Run([&](std::size_t band) {
        const std::uint32_t first = m_bandStarts[band], last = m_bandStarts[band + 1];
        if (IsTenBitRgb(*m_codec)) {
            // Words as in a DPX file, big-endian: red in the top ten bits, then green and blue.
            for (std::uint32_t y = first; y < last; ++y) {
                const std::uint8_t* in = pixels + std::size_t(y) * stride;
                auto* g = reinterpret_cast<std::uint16_t*>(picture.data[0] + std::size_t(y) * picture.linesize[0]);
                auto* b = reinterpret_cast<std::uint16_t*>(picture.data[1] + std::size_t(y) * picture.linesize[1]);
                auto* r = reinterpret_cast<std::uint16_t*>(picture.data[2] + std::size_t(y) * picture.linesize[2]);
                for (std::uint32_t x = 0; x < m_width; ++x, in += 4) {
                    const std::uint32_t word = std::uint32_t(in[0]) << 24 | std::uint32_t(in[1]) << 16 |
                                               std::uint32_t(in[2]) << 8 | std::uint32_t(in[3]);
                    r[x] = std::uint16_t(word >> 22);
                    g[x] = std::uint16_t((word >> 12) & 0x3FF);
                    b[x] = std::uint16_t((word >> 2) & 0x3FF);
                }
            }
            return;
        }
        const std::uint8_t* source[3] = {pixels + std::size_t(first) * stride};
        int strides[3] = {int(stride)};
        for (int p = 1; p < (m_planar ? 3 : 1); ++p) {
            source[p] = source[0] + p * std::size_t(stride) * m_height;
            strides[p] = int(stride);
        }
        std::uint8_t* target[4] = {};
        for (int plane = 0; plane < 4 && picture.data[plane]; ++plane) {
            // Chroma planes have as many rows as the picture: only formats that keep every chroma row are banded.
            target[plane] = picture.data[plane] + std::size_t(first) * picture.linesize[plane];
        }
        sws_scale(m_scalers[band], source, strides, 0, int(last - first), target, picture.linesize);
    });
    return true;
}

bool CKvVideoEncoderOoPInstance::ScaleWhole(const std::uint8_t* pixels, std::uint32_t stride, AVFrame& picture) {
    // The scaler's threads take the picture as a frame: one that borrows the samples, which it only reads.
    AVFrame* source = av_frame_alloc();
    if (source == nullptr) return false;
    const std::size_t plane = std::size_t(stride) * m_height;
    auto* samples = const_cast<std::uint8_t*>(pixels);
    source->buf[0] = av_buffer_create(
        samples, plane * (m_planar ? 3 : 1), [](void*, std::uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
    source->format = m_planar ? AV_PIX_FMT_GBRP16LE : AV_PIX_FMT_RGBA64LE;
    source->width = int(m_width);
    source->height = int(m_height);
    for (int p = 0; p < (m_planar ? 3 : 1); ++p) {
        source->data[p] = samples + p * plane;
        source->linesize[p] = int(stride);
    }
    const bool scaled = source->buf[0] != nullptr && sws_scale_frame(m_scalers.front(), &picture, source) >= 0;
    av_frame_free(&source);
    return scaled;
}
