#include "SharedMovie.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "HostLog.h"
#include "core/settings/Settings.h"
#include "core/settings/UnreadableSettings.h"
#include "platform/Folders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Path to movie, without a reference: a movie removes itself when its last decoder lets it go. Keyed by the
// exact path, since file names differ by letter case here.
struct SRegistry {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<CKvSharedMovie>> movies;
};

SRegistry& Registry() {
    static SRegistry registry;
    return registry;
}

std::int64_t PacketTime(const AVPacket& packet) {
    return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

/// A movie whose pictures are simple enough for a deep delivery format: one shown video track, and a display
/// matrix that at most scales and moves.
bool IsSimple(const AVFormatContext& format, int video) {
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream& other = *format.streams[i];
        if (int(i) == video || other.codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        if ((other.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 && (other.disposition & AV_DISPOSITION_DEFAULT) != 0)
            return false;  // a second enabled visual track
    }
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(format.streams[video], AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    return matrix == nullptr || (matrix[1] == 0 && matrix[3] == 0);  // no rotation or shear
}

SKvMoviePixelFormat ChooseFormat(const AVFormatContext& format, int video) {
    if (!IsSimple(format, video)) return {};
    const AVPixFmtDescriptor* source =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format.streams[video]->codecpar->format));
    if (source == nullptr) return {};
    const bool ycbcr = (source->flags & AV_PIX_FMT_FLAG_RGB) == 0 && source->nb_components >= 3;
    const bool alpha = (source->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    const std::vector<EKvMoviePixelCode> offered =
        KvOfferedPixelCodes(source->comp[0].depth, ycbcr, alpha, source->log2_chroma_w, source->log2_chroma_h);
    if (offered.empty()) return {};
    // Read on every open, so that a changed switch serves the next movie; a key met for the first time is
    // written back with its default.
    const std::string path = KvMovieHostSettingsPath();
    if (path.empty()) {  // no user folder: the defaults
        CKvString text;
        CKvSettings defaults(&text, CKvString("values"), false);
        return KvChooseMoviePixelFormat(offered, defaults);
    }
    CKvSettings settings(CKvString(path.c_str()), CKvString("values"), false);
    if (!settings.Load()) {  // a missing file is an empty store; one that does not read is kept, not saved over
        const CKvString kept = KvKeepUnreadableSettings(settings, settings.GetFilePath());
        if (!kept.IsEmpty()) KvMovieHostLog(kept.GetText());
    }
    const std::uint32_t before = settings.GetCount();
    const SKvMoviePixelFormat chosen = KvChooseMoviePixelFormat(offered, settings);
    if (settings.GetCount() != before) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        (void)settings.Save(false);  // the switches stay at their defaults when the folder cannot be written
    }
    return chosen;
}

}  // namespace

std::string KvMovieHostSettingsPath() {
    const std::string appData = platform::ApplicationDataFolder();
    return appData.empty() ? std::string() : appData + "Velmora/Utility/6.0/settings/User_Settings.xml";
}

CKvSharedMovie::~CKvSharedMovie() {
    avformat_close_input(&m_probe);
    SRegistry& registry = Registry();
    const std::lock_guard lock(registry.mutex);
    const auto it = registry.movies.find(m_path);
    // Only its own entry: a later open of the path may have registered another movie meanwhile.
    if (it != registry.movies.end() && it->second.expired()) registry.movies.erase(it);
}

std::shared_ptr<CKvSharedMovie> FindSharedMovie(const std::string& path) {
    SRegistry& registry = Registry();
    const std::lock_guard lock(registry.mutex);
    const auto it = registry.movies.find(path);
    return it != registry.movies.end() ? it->second.lock() : nullptr;
}

std::shared_ptr<CKvSharedMovie> CKvSharedMovie::OpenAndRegister(const std::string& path, std::string& error) {
    std::shared_ptr<CKvSharedMovie> movie(new CKvSharedMovie(path));
    if (!movie->Open(error)) return nullptr;
    SRegistry& registry = Registry();
    const std::lock_guard lock(registry.mutex);
    registry.movies[path] = movie;
    return movie;
}

std::shared_ptr<CKvSharedMovie> AcquireSharedMovie(const std::string& path, std::string& error) {
    if (std::shared_ptr<CKvSharedMovie> known = FindSharedMovie(path)) return known;
    return CKvSharedMovie::OpenAndRegister(path, error);
}

bool CKvSharedMovie::Open(std::string& error) {
    av_log_set_level(AV_LOG_FATAL);  // the decoders' notes after a seek would fill the main program's error output
    // Local files only: a protocol prefix such as "http:" would otherwise be followed.
    const std::string url = "file:" + m_path;
    if (avformat_open_input(&m_probe, url.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(m_probe, nullptr) < 0) {
        error = kKvErrorNotAMovie;
        return false;
    }
    m_videoStream = av_find_best_stream(m_probe, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_videoStream >= 0) m_format = ChooseFormat(*m_probe, m_videoStream);
    // The sound counts from the first picture, so that the two keep in step.
    std::int64_t origin = AV_NOPTS_VALUE;
    if (m_videoStream >= 0) {
        const AVStream* video = m_probe->streams[m_videoStream];
        if (video->start_time != AV_NOPTS_VALUE)
            origin = av_rescale_q(video->start_time, video->time_base, AV_TIME_BASE_Q);
    }
    auto sound = std::make_unique<CKvSoundExtraction>();
    if (sound->Begin(m_path, origin)) m_sound = std::move(sound);
    if (m_videoStream < 0 && m_sound == nullptr) {
        error = kKvErrorNotAMovie;
        return false;
    }
    return true;
}

std::uint32_t CKvSharedMovie::ReadSound(std::uint32_t first, std::uint32_t count, float* const* planes) {
    const std::lock_guard lock(m_soundMutex);
    return m_sound ? m_sound->Read(first, count, planes) : 0;
}

const SKvMovieVideoIndex* CKvSharedMovie::GetVideo(std::string& error) const {
    std::call_once(m_indexed, [this] { IndexVideo(); });
    if (m_video == nullptr) error = m_videoError;
    return m_video.get();
}

void CKvSharedMovie::IndexVideo() const {
    m_videoError = kKvErrorNoFrames;
    AVFormatContext* format = m_probe;
    AVPacket* packet = av_packet_alloc();
    if (m_videoStream < 0 || format == nullptr || packet == nullptr) {
        av_packet_free(&packet);
        return;
    }
    auto index = std::make_unique<SKvMovieVideoIndex>();
    index->stream = m_videoStream;
    index->format = m_format;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != m_videoStream) format->streams[i]->discard = AVDISCARD_ALL;
    // One presentation time per packet that is not discarded, and the key frames.
    struct SPacket {
        std::int64_t pts;
        std::int64_t dts;
        std::int64_t duration;
        bool key;
    };
    std::vector<SPacket> packets;  // in decode order
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == m_videoStream && (packet->flags & AV_PKT_FLAG_DISCARD) == 0 &&
            PacketTime(*packet) != AV_NOPTS_VALUE)
            packets.push_back({packet->pts, packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts, packet->duration,
                               (packet->flags & AV_PKT_FLAG_KEY) != 0});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Times that only repeat the decode time say nothing of the order pictures are shown in (AVI: the parser's
    // guess for the pictures shown as they are decoded).
    const bool someUntimed =
        std::any_of(packets.begin(), packets.end(), [](const SPacket& p) { return p.pts == AV_NOPTS_VALUE; });
    const bool reordered = std::any_of(packets.begin(), packets.end(),
                                       [](const SPacket& p) { return p.pts != AV_NOPTS_VALUE && p.pts != p.dts; });
    const bool untimed = someUntimed && !reordered;
    if (someUntimed && reordered) {
        // A reference picture (one without a time, or shown later than decoded) is shown when the next one is
        // decoded; the last is shown after every picture decoded.
        const SPacket& last = packets.back();
        std::int64_t step = last.duration;
        if (step <= 0 && packets.size() > 1) step = last.dts - packets[packets.size() - 2].dts;
        std::int64_t nextReference = last.dts + std::max<std::int64_t>(step, 1);
        for (auto it = packets.rbegin(); it != packets.rend(); ++it) {
            const bool reference = it->pts == AV_NOPTS_VALUE || it->pts != it->dts;
            if (it->pts == AV_NOPTS_VALUE) it->pts = nextReference;
            if (reference) nextReference = it->dts;
        }
    }
    // Without presentation times the decoder names each picture by the decode time of the packet that let it
    // out, as many frames on as it holds pictures back to reorder them.
    std::int64_t untimedDelay = 0;
    if (untimed && packets.size() > 1) {
        const std::int64_t step = packets[0].duration > 0 ? packets[0].duration : packets[1].dts - packets[0].dts;
        untimedDelay = std::max<std::int64_t>(format->streams[m_videoStream]->codecpar->video_delay, 0) * step;
    }
    for (const SPacket& p : packets) {
        const std::int64_t time = untimed ? p.dts + untimedDelay : p.pts;
        index->presentation.push_back(time);
        if (p.key) index->keys.push_back({time, p.dts});
    }
    auto& presentation = index->presentation;
    std::sort(presentation.begin(), presentation.end());
    presentation.erase(std::unique(presentation.begin(), presentation.end()), presentation.end());
    std::sort(
        index->keys.begin(), index->keys.end(),
        [](const SKvMovieVideoIndex::KeyFrame& a, const SKvMovieVideoIndex::KeyFrame& b) { return a.pts < b.pts; });
    const AVStream* stream = format->streams[m_videoStream];
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0 && presentation.size() > 1) index->rate = av_q2d(rate);
    index->width = static_cast<std::uint32_t>(std::max(0, stream->codecpar->width));
    index->height = static_cast<std::uint32_t>(std::max(0, stream->codecpar->height));
    avformat_close_input(&m_probe);
    if (presentation.empty() || index->keys.empty() || index->width == 0 || index->height == 0) return;
    m_video = std::move(index);
}
