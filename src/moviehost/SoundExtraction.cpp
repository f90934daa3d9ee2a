#include "SoundExtraction.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

CKvSoundExtraction::~CKvSoundExtraction() {
    swr_free(&m_resampler);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

bool CKvSoundExtraction::Begin(const std::string& path, std::int64_t origin) {
    const std::string url = "file:" + path;  // local files only
    if (avformat_open_input(&m_format, url.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(m_format, nullptr) < 0) return false;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_stream < 0) return false;
    for (int i = 0; i < static_cast<int>(m_format->nb_streams); ++i)
        if (i != m_stream) m_format->streams[i]->discard = AVDISCARD_ALL;
    AVStream* stream = m_format->streams[m_stream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    m_codec = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (m_codec == nullptr || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0 ||
        avcodec_open2(m_codec, codec, nullptr) < 0)
        return false;
    m_codec->pkt_timebase = stream->time_base;
    m_rate = static_cast<std::uint32_t>(std::max(0, m_codec->sample_rate));
    m_channels = static_cast<std::uint32_t>(std::max(0, m_codec->ch_layout.nb_channels));
    if (m_rate == 0 || m_channels == 0) return false;
    if (swr_alloc_set_opts2(&m_resampler, &m_codec->ch_layout, AV_SAMPLE_FMT_FLTP, m_codec->sample_rate,
                            &m_codec->ch_layout, m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(m_resampler) < 0)
        return false;
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (m_packet == nullptr || m_frame == nullptr) return false;

    const AVRational samples{1, static_cast<int>(m_rate)};
    m_soundStart = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    m_startTime = origin != AV_NOPTS_VALUE ? av_rescale_q(origin, AV_TIME_BASE_Q, stream->time_base) : m_soundStart;
    m_silence = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(av_rescale_q(m_soundStart - m_startTime, stream->time_base, samples), 0, 0xFFFFFFFE));
    // The length in sample frames: to the end of the stream's duration at the sample rate, rounded to the
    // nearest frame.
    std::int64_t frames = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        frames = av_rescale_q(m_soundStart + stream->duration - m_startTime, stream->time_base, samples);
    } else {
        // Without a duration of its own (AVI), the sound ends with its last packet: the container's duration
        // also spans the pictures, and would promise samples that never come.
        // With an index, only the packets from its last entry on are read.
        const int entries = avformat_index_get_entries_count(stream);
        if (entries > 0)
            (void)av_seek_frame(m_format, m_stream, avformat_index_get_entry(stream, entries - 1)->timestamp,
                                AVSEEK_FLAG_BACKWARD);
        std::int64_t end = AV_NOPTS_VALUE;
        while (av_read_frame(m_format, m_packet) >= 0) {
            if (m_packet->stream_index == m_stream && m_packet->pts != AV_NOPTS_VALUE)
                end = std::max(end, m_packet->pts + m_packet->duration);
            av_packet_unref(m_packet);
        }
        if (end != AV_NOPTS_VALUE)
            frames = av_rescale_q(end - m_startTime, stream->time_base, samples);
        else if (m_format->duration > 0)
            frames = av_rescale(m_format->duration, m_rate, AV_TIME_BASE);
        // The first read seeks back to its sample.
    }
    if (frames <= 0 || frames > 0xFFFFFFFEll) return false;
    m_sampleCount = static_cast<std::uint32_t>(frames);
    m_pending.assign(m_channels, {});
    return true;
}

bool CKvSoundExtraction::Seek(std::uint32_t first) {
    const AVStream* stream = m_format->streams[m_stream];
    // A transform codec's first frame after a seek lacks the overlap of the one before it and comes out wrong, so
    // decoding starts this far ahead of the wanted sample; `Read` drops what lies before it. Two frames cover the
    // overlap (and the delay of AAC's band replication), or more where the stream says it needs more.
    const std::int64_t frame = std::max(stream->codecpar->frame_size, 1024);
    const std::int64_t preroll = std::max<std::int64_t>(stream->codecpar->seek_preroll, 2 * frame);
    // Near the start that lies before it: an encoder's priming frames (AAC's) do, and they carry the overlap of
    // the first frame heard.
    const std::int64_t time = m_startTime + av_rescale_q(std::int64_t{first} - preroll,
                                                         AVRational{1, static_cast<int>(m_rate)}, stream->time_base);
    for (auto& plane : m_pending) plane.clear();
    m_pendingStart = -1;
    m_ended = false;
    avcodec_flush_buffers(m_codec);
    if (av_seek_frame(m_format, m_stream, time, AVSEEK_FLAG_BACKWARD) >= 0) return true;
    // A reader that finds nothing before its first packet starts there.
    return time < m_soundStart && av_seek_frame(m_format, m_stream, m_soundStart, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool CKvSoundExtraction::DecodeMore() {
    while (!m_ended) {
        int status = avcodec_receive_frame(m_codec, m_frame);
        if (status == 0) {
            const std::int64_t pts = m_frame->best_effort_timestamp;
            if (m_pendingStart < 0 || m_pending[0].empty()) {
                const AVStream* stream = m_format->streams[m_stream];
                m_pendingStart = pts != AV_NOPTS_VALUE ? av_rescale_q(pts - m_startTime, stream->time_base,
                                                                      AVRational{1, static_cast<int>(m_rate)})
                                                       : std::max<std::int64_t>(m_pendingStart, 0);
            }
            const int samples = m_frame->nb_samples;
            const std::size_t before = m_pending[0].size();
            std::vector<std::uint8_t*> planes(m_channels);
            for (std::uint32_t c = 0; c < m_channels; ++c) {
                m_pending[c].resize(before + static_cast<std::size_t>(samples));
                planes[c] = reinterpret_cast<std::uint8_t*>(m_pending[c].data() + before);
            }
            const int converted = swr_convert(m_resampler, planes.data(), samples,
                                              const_cast<const std::uint8_t**>(m_frame->extended_data), samples);
            av_frame_unref(m_frame);
            for (auto& plane : m_pending) plane.resize(before + static_cast<std::size_t>(std::max(0, converted)));
            if (converted < 0) return false;
            return true;
        }
        if (status == AVERROR_EOF) {
            m_ended = true;
            return false;
        }
        if (status != AVERROR(EAGAIN)) return false;
        status = av_read_frame(m_format, m_packet);
        if (status < 0) {
            avcodec_send_packet(m_codec, nullptr);  // drains the decoder
            continue;
        }
        if (m_packet->stream_index == m_stream) (void)avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
    }
    return false;
}

std::uint32_t CKvSoundExtraction::Read(std::uint32_t first, std::uint32_t count, float* const* planes) {
    if (first < m_silence) {  // before the sound starts; the next read starts at the sound's first sample
        const std::uint32_t quiet = std::min(count, m_silence - first);
        for (std::uint32_t c = 0; c < m_channels; ++c) std::fill(planes[c], planes[c] + quiet, 0.0f);
        return quiet;
    }
    const auto pending = [this] { return static_cast<std::int64_t>(m_pending[0].size()); };
    // Reading on from where the last request ended continues; anything else seeks.
    if (m_pendingStart < 0 || first < m_pendingStart || first > m_pendingStart + pending()) {
        if (!Seek(first)) return 0;
    }
    while (m_pendingStart < 0 || m_pendingStart + pending() < static_cast<std::int64_t>(first) + count) {
        if (!DecodeMore()) break;
    }
    if (m_pendingStart < 0 || m_pendingStart > first) return 0;
    // Samples before the request are dropped; they were served or lie before the seek target.
    const auto skip = static_cast<std::size_t>(first - m_pendingStart);
    for (auto& plane : m_pending)
        plane.erase(plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(std::min(skip, plane.size())));
    m_pendingStart = first;
    const auto delivered = static_cast<std::uint32_t>(std::min<std::int64_t>(count, pending()));
    for (std::uint32_t c = 0; c < m_channels; ++c) {
        std::memcpy(planes[c], m_pending[c].data(), delivered * sizeof(float));
        m_pending[c].erase(m_pending[c].begin(), m_pending[c].begin() + delivered);
    }
    m_pendingStart += delivered;
    return delivered;
}
