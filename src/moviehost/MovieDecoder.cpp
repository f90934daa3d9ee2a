#include "MovieDecoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

/// The pictures of one group kept for stepping backwards; beyond this the nearest are decoded again.
constexpr std::uint64_t kKeptBytesLimit = 768ull << 20;

int ScalerMatrix(AVColorSpace space, int height) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;  // untagged: what the size suggests
    }
}

std::int64_t PacketTime(const AVPacket& packet) {
    return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

}  // namespace

CKvMovieDecoder::~CKvMovieDecoder() {
    sws_freeContext(m_scaler);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

bool CKvMovieDecoder::Open(const std::string& path, std::string& error) {
    av_log_set_level(AV_LOG_FATAL);  // the decoders' notes after a seek would fill the main program's error output
    // Local files only: a protocol prefix such as "http:" would otherwise be followed.
    const std::string url = "file:" + path;
    if (avformat_open_input(&m_format, url.c_str(), nullptr, nullptr) < 0) {
        error = "$$$/OoPInstances/Errors/ErrorOpeningNotQT=Error opening file, or file is not a QuickTime movie.";
        return false;
    }
    if (avformat_find_stream_info(m_format, nullptr) < 0 ||
        (m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)) < 0) {
        error = "$$$/OoPInstances/Errors/NoFrames=Movie file contains no video frames.";
        return false;
    }
    m_hasSound = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    AVStream* stream = m_format->streams[m_stream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    m_codec = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (m_codec == nullptr || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0 ||
        avcodec_open2(m_codec, codec, nullptr) < 0) {
        error = "$$$/OoPInstances/Errors/ErrorOpeningNotQT=Error opening file, or file is not a QuickTime movie.";
        return false;
    }
    m_codec->pkt_timebase = stream->time_base;
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (m_packet == nullptr || m_frame == nullptr) {
        error = "$$$/OoPInstances/Errors/ErrorOpeningNotQT=Error opening file, or file is not a QuickTime movie.";
        return false;
    }
    for (int i = 0; i < static_cast<int>(m_format->nb_streams); ++i)
        if (i != m_stream) m_format->streams[i]->discard = AVDISCARD_ALL;

    // The index: one presentation time per packet that is not discarded, and the key frames.
    while (av_read_frame(m_format, m_packet) >= 0) {
        if (m_packet->stream_index == m_stream && (m_packet->flags & AV_PKT_FLAG_DISCARD) == 0 &&
            PacketTime(*m_packet) != AV_NOPTS_VALUE) {
            m_presentation.push_back(PacketTime(*m_packet));
            if ((m_packet->flags & AV_PKT_FLAG_KEY) != 0)
                m_keys.push_back(
                    {PacketTime(*m_packet), m_packet->dts != AV_NOPTS_VALUE ? m_packet->dts : PacketTime(*m_packet)});
        }
        av_packet_unref(m_packet);
    }
    std::sort(m_presentation.begin(), m_presentation.end());
    m_presentation.erase(std::unique(m_presentation.begin(), m_presentation.end()), m_presentation.end());
    std::sort(m_keys.begin(), m_keys.end(), [](const KeyFrame& a, const KeyFrame& b) { return a.pts < b.pts; });
    if (m_presentation.empty() || m_keys.empty()) {
        error = "$$$/OoPInstances/Errors/NoFrames=Movie file contains no video frames.";
        return false;
    }

    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0 && m_presentation.size() > 1) m_rate = av_q2d(rate);

    m_width = static_cast<std::uint32_t>(m_codec->width);
    m_height = static_cast<std::uint32_t>(m_codec->height);
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(m_codec->pix_fmt);
    if (m_width == 0 || m_height == 0 || description == nullptr) {
        error = "$$$/OoPInstances/Errors/NoFrames=Movie file contains no video frames.";
        return false;
    }
    m_deep = description->comp[0].depth > 8;
    m_alpha = (description->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    return true;
}

std::int64_t CKvMovieDecoder::FrameIndexOf(std::int64_t pts) const {
    const auto it = std::lower_bound(m_presentation.begin(), m_presentation.end(), pts);
    if (it == m_presentation.end() || *it != pts) return -1;
    return it - m_presentation.begin();
}

bool CKvMovieDecoder::SeekTo(const KeyFrame& key) {
    m_kept.clear();
    m_keptBytes = 0;
    m_lastSeen = -1;
    m_ended = false;
    avcodec_flush_buffers(m_codec);
    return av_seek_frame(m_format, m_stream, key.dts, AVSEEK_FLAG_BACKWARD) >= 0;
}

void CKvMovieDecoder::Keep(std::uint32_t index, const AVFrame& frame, bool wanted) {
    if (m_kept.count(index) != 0 || (!wanted && m_keptBytes + ImageBytes() > kKeptBytesLimit)) return;
    std::vector<std::uint8_t> pixels(ImageBytes());
    if (!Convert(frame, pixels.data())) return;
    m_keptBytes += pixels.size();
    m_kept.emplace(index, std::move(pixels));
}

bool CKvMovieDecoder::DecodeUntil(std::uint32_t index) {
    while (!m_ended) {
        int status = avcodec_receive_frame(m_codec, m_frame);
        if (status == 0) {
            const std::int64_t seen = FrameIndexOf(m_frame->best_effort_timestamp);
            if (seen >= 0) {
                Keep(static_cast<std::uint32_t>(seen), *m_frame, seen == index);
                m_lastSeen = std::max(m_lastSeen, seen);
            }
            av_frame_unref(m_frame);
            if (m_kept.count(index) != 0) return true;
            continue;
        }
        if (status == AVERROR_EOF) {
            m_ended = true;
            break;
        }
        if (status != AVERROR(EAGAIN)) return false;
        status = av_read_frame(m_format, m_packet);
        if (status < 0) {
            avcodec_send_packet(m_codec, nullptr);  // drains the delayed pictures
            continue;
        }
        if (m_packet->stream_index == m_stream) (void)avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
    }
    return m_kept.count(index) != 0;
}

bool CKvMovieDecoder::ReadFrame(std::uint32_t index, std::uint8_t* target) {
    if (index >= GetFrameCount()) return false;
    const std::int64_t pts = m_presentation[index];
    auto key = std::upper_bound(m_keys.begin(), m_keys.end(), pts,
                                [](std::int64_t time, const KeyFrame& k) { return time < k.pts; });
    if (key != m_keys.begin()) --key;  // a leading picture before the first key frame decodes from that one
    const std::int64_t group = key - m_keys.begin();

    if (group == m_groupKey) {
        if (const auto kept = m_kept.find(index); kept != m_kept.end()) {
            std::memcpy(target, kept->second.data(), kept->second.size());
            return true;
        }
    }
    // Playing on within the group, or into the next one, continues the decoding; all else seeks.
    const bool onwards = m_groupKey >= 0 && group >= m_groupKey && group <= m_groupKey + 1 &&
                         static_cast<std::int64_t>(index) > m_lastSeen && !m_ended;
    if (!onwards) {
        if (!SeekTo(*key)) return false;
        m_groupKey = group;
    } else if (group != m_groupKey) {
        // The pictures of the group behind are no longer needed once the next one is reached.
        m_kept.clear();
        m_keptBytes = 0;
        m_groupKey = group;
    }
    if (!DecodeUntil(index)) {
        m_groupKey = -1;  // a failed decode leaves the decoder where it was: seek next time
        return false;
    }
    const std::vector<std::uint8_t>& pixels = m_kept.at(index);
    std::memcpy(target, pixels.data(), pixels.size());
    return true;
}

bool CKvMovieDecoder::Convert(const AVFrame& frame, std::uint8_t* target) {
    if (frame.width != static_cast<int>(m_width) || frame.height != static_cast<int>(m_height)) return false;
    const AVPixelFormat output =
        m_alpha ? (m_deep ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_RGBA) : (m_deep ? AV_PIX_FMT_RGB48LE : AV_PIX_FMT_RGB24);
    const auto input = static_cast<AVPixelFormat>(frame.format);
    m_scaler = sws_getCachedContext(m_scaler, frame.width, frame.height, input, frame.width, frame.height, output,
                                    SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr,
                                    nullptr, nullptr);
    if (m_scaler == nullptr) return false;
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(input);
    if (description != nullptr && (description->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
        // The picture's own tags, else the stream's (a container's colour atom), else what the size suggests.
        const AVCodecParameters& stream = *m_format->streams[m_stream]->codecpar;
        const AVColorSpace space = frame.colorspace != AVCOL_SPC_UNSPECIFIED ? frame.colorspace : stream.color_space;
        const AVColorRange range =
            frame.color_range != AVCOL_RANGE_UNSPECIFIED ? frame.color_range : stream.color_range;
        const int* coefficients = sws_getCoefficients(ScalerMatrix(space, frame.height));
        const int fullRange = range == AVCOL_RANGE_JPEG ? 1 : 0;
        sws_setColorspaceDetails(m_scaler, coefficients, fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);
    }
    std::uint8_t* planes[4] = {target, nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(LineBytes()), 0, 0, 0};
    return sws_scale(m_scaler, frame.data, frame.linesize, 0, frame.height, planes, strides) ==
           static_cast<int>(m_height);
}
