#include "VideoEncoderInstance.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include "MovieTrackFlags.h"
#include "core/TimeCode.h"
#include "core/settings/Settings.h"
#include "platform/SharedWord.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr std::int32_t kIdle = -1;
// How often a worker that waits for the main program looks whether it should stop.
constexpr std::chrono::microseconds kStopLook{100'000};
// The video block's header fields, by byte offset.
constexpr std::size_t kRequested = 0, kServed = 4, kSlotCount = 8, kSlotBytes = 12, kPlanes = 16, kWidth = 44,
                      kHeight = 48, kFormat = 52, kLineStride = 72, kOne = 84, kError = 87, kMovieState = 88;
// The messages of a failure follow the header; the frames' slots follow them, each a header and a picture.
constexpr std::size_t kMessageBytes = 4096, kSlotsAt = CKvVideoEncoderOoPInstance::kHeaderBytes + kMessageBytes,
                      kSlotHeaderBytes = 64;
// A slot's header fields, by byte offset from the slot's start.
constexpr std::size_t kSlotIndex = 0, kSlotTimeCode = 4, kSlotSamples = 8, kSlotDropFrame = 12;
// The sound block's.
constexpr std::size_t kRate = 8, kChannels = 12, kBits = 16, kCapacity = 20, kSoundError = 29;
constexpr std::int32_t kNoTimeCode = 0x7FFFFFFF;
// The movie state: running, written whole, or failed (the reason follows the header).
constexpr std::uint8_t kRunning = 0, kWritten = 1, kFailed = 2;
// The pixel formats the main program hands pictures over in (its own layout, precision and order numbers).
constexpr std::int32_t kRgb = 768, kRgba = 1024, kBits10 = 1, kInt16 = 3, kOrderRgb = 1;

std::atomic_ref<std::int32_t> Word(std::uint8_t* block, std::size_t offset) {
    return std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(block + offset));
}

template <typename T>
void Put(std::uint8_t* block, std::size_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof value);
}

template <typename T>
T Get(const std::uint8_t* block, std::size_t offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

std::string RateText(double rate) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15f", rate);
    std::string result = text;
    result.erase(result.find_last_not_of('0') + 1);
    if (!result.empty() && result.back() == '.') result.pop_back();
    return result;
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

/// A frame count as time code: drop frame with a ';' before the frames, which the muxer writes as the track's
/// drop-frame flag; else non-drop at the rounded-up rate.
std::string TimeCodeText(std::uint32_t frame, double fps, bool dropFrame) {
    if (dropFrame) return CKvTimeCode::FromFrames(frame, fps, true).FormatFrameText().GetText();
    const auto base = std::uint32_t(std::ceil(fps));
    const std::uint32_t ff = frame % base, seconds = frame / base;
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", (seconds / 3600) % 24, (seconds / 60) % 60, seconds % 60,
                  ff);
    return text;
}

}  // namespace

std::unique_ptr<CKvVideoEncoderOoPInstance> CKvVideoEncoderOoPInstance::Create(const SKvEncoderRequest& request,
                                                                               std::string& error) {
    // The encoders' reports would fill the main program's standard error: only their errors go there.
    av_log_set_level(AV_LOG_ERROR);
    std::unique_ptr<CKvVideoEncoderOoPInstance> instance(new CKvVideoEncoderOoPInstance);
    if (!instance->Setup(request, error)) return nullptr;
    return instance;
}

CKvVideoEncoderOoPInstance::~CKvVideoEncoderOoPInstance() {
    if (m_worker.joinable()) {
        m_worker.request_stop();
        platform::WakeSharedWord(reinterpret_cast<const std::int32_t*>(m_block.GetData() + kRequested));
        m_worker.join();
    }
    // The frame being encoded is finished; what waits behind it is dropped with the movie.
    if (m_encoder.joinable()) {
        m_encoder.request_stop();
        m_encoder.join();
    }
    if (!m_finished) Abandon();
    ReleaseCodecs();
    if (!m_statsPath.empty()) {
        for (const char* suffix : {"", ".mbtree", ".temp", ".mbtree.temp"}) std::remove((m_statsPath + suffix).c_str());
    }
}

bool CKvVideoEncoderOoPInstance::Setup(const SKvEncoderRequest& request, std::string& error) {
    CKvString text(request.profile.c_str());
    CKvSettings profile(&text, CKvString("EncodingProfile"), true);
    if (!profile.Load()) {
        error = "$$$/OoPInstances/Errors/ProfileError=Syntax error in output profile.";
        return false;
    }
    m_path = request.path;
    m_width = request.width;
    m_height = request.height;
    m_frames = request.frames;
    // AVI profiles name their compressor and options their own way.
    const bool avi = CKvString(profile.GetString(CKvString("EncoderID"), CKvString())).StartsWith("Korvex.AVI", false);
    m_container = avi ? "avi" : "mov";
    const std::string name = profile.GetString(CKvString(avi ? "CodecName" : "VideoCodecName"), CKvString()).GetText();
    m_codec = FindVideoCodec(name, avi ? EKvCodecNameMatch::AnyCase : EKvCodecNameMatch::Exact);
    if (m_codec == nullptr || !(avi ? m_codec->avi : m_codec->mov)) {
        // AVI's message is the one its users know, word for word.
        error = avi ? "Video CODEC " + name + "is unavailable on this system."
                    : "The video codec \"" + name + "\" is not known for QuickTime movies";
        return false;
    }
    if (avcodec_find_encoder_by_name(m_codec->encoder) == nullptr) {
        error = "The video codec \"" + name + "\" cannot be written: this system's FFmpeg has no " + m_codec->encoder +
                " encoder";
        return false;
    }
    m_fps = profile.GetDouble(CKvString("Fps"), avi ? 24.0 : 30.0);
    if (!(m_fps > 0) || m_fps > 1000) {
        error = "$$$/OoPInstances/Errors/MovieSetupError=Encountered an error during movie file setup.";
        return false;
    }
    m_timeScale = std::uint32_t(std::floor(m_fps * 1000 + 0.5));
    m_alpha = request.alpha && !profile.GetBool(CKvString("StripAlpha"), avi) && m_codec->alphaPixels != nullptr;
    m_keyFrameRate = profile.GetUInt(CKvString("KeyFrameRate"), avi ? 12 : 15);
    if (avi) {
        const double quality = profile.GetDouble(CKvString("Quality"), 50);
        m_quality = std::int32_t(std::floor(quality / 20 + 0.5));
        if (profile.GetBool(CKvString("LimitRate"), false))
            m_bitRate = std::int64_t(profile.GetUInt(CKvString("DataRate"), 1024)) * 1024 * 8;
    } else {
        m_quality = profile.GetInt(CKvString("QualityCode"), 2);
        if (profile.GetBool(CKvString("RateSpecified"), false))
            m_bitRate = std::int64_t(profile.GetUInt(CKvString("DataRate"), 1024)) * 1024 * 8;
    }
    const std::uint32_t maxPasses = profile.GetUInt(CKvString("MaxPasses"), 1);
    // Only an encoder that keeps a stats file runs two passes; the others run the one that serves.
    if (maxPasses >= 2 && m_codec->multiPass) {
        m_passes = 2;
        m_firstOfTwo = true;
        if (m_bitRate == 0) m_bitRate = std::int64_t(profile.GetUInt(CKvString("DataRate"), 1024)) * 1024 * 8;
    }
    m_timeCode = !avi && profile.GetBool(CKvString("TimeCode"), true);
    m_timeCodeVisible = m_timeCode && profile.GetBool(CKvString("TimeCodeVisible"), false);

    m_sound = request.sound && profile.GetBool(CKvString(avi ? "EnableAudio" : "EnableAudio"), avi);
    if (m_sound) {
        if (avi) {
            m_soundCode = 0, m_sampleRate = 44100, m_channels = 2, m_bitsPerSample = 16;
        } else {
            m_soundCode = profile.GetInt(CKvString("AudioCodecType"), 0);
            m_sampleRate = profile.GetUInt(CKvString("AudioFrequency"), 44100);
            m_channels = profile.GetBool(CKvString("AudioStereo"), true) ? 2 : 1;
            m_bitsPerSample = profile.GetUInt(CKvString("AudioBitsPerSample"), 16);
        }
        const SKvSoundCodecRow* sound = FindSoundCodec(m_soundCode);
        if (sound == nullptr || sound->encoder == nullptr) {
            error = "The sound format " + (sound ? std::string(sound->name) : std::to_string(m_soundCode)) +
                    " cannot be written: this system's FFmpeg has no encoder for it";
            return false;
        }
        if (m_sampleRate < 8000 || m_sampleRate > 192000 ||
            (m_bitsPerSample != 8 && m_bitsPerSample != 16 && m_bitsPerSample != 24 && m_bitsPerSample != 32)) {
            error = "Sound of " + std::to_string(m_bitsPerSample) + " bits at " + std::to_string(m_sampleRate) +
                    " Hz cannot be written";
            return false;
        }
    }
    // The video block: the header, the text of a failure, then the frames' slots, each a header and a picture
    // in the form the header names. Deeper codecs take the renderer's own 16-bit RGBA, so that the main program
    // hands its pictures over as they are; without alpha, as three planes of it (green, blue, red, each row after
    // row), which the scalers read as they stand: FFmpeg converts planar RGB by its fast road, and interleaved
    // 16-bit RGB sample by sample.
    const bool tenBit = IsTenBitRgb(*m_codec);
    m_planar = !tenBit && !m_alpha;
    const std::uint64_t stride = std::uint64_t(m_width) * (m_planar ? 2 : tenBit ? 4 : 8);
    const std::uint64_t pictureBytes = stride * m_height * (m_planar ? 3 : 1);
    // Whole cache lines to a slot, so that the pictures start on one.
    m_slotBytes = std::size_t((kSlotHeaderBytes + pictureBytes + 63) / 64 * 64);
    const std::uint64_t bytes = kSlotsAt + std::uint64_t(kSlots) * m_slotBytes;
    if (bytes > 0x7FFFFFFFu) {
        error = "$$$/OoPInstances/Errors/SharedMemoryError=Shared memory allocation failed.";
        return false;
    }
    // The block is made while the encoders open, and only the first slot's pages are put in place at once: the
    // others fault in with their first frames, while the movie is under way.
    std::future<bool> created =
        std::async(std::launch::async, [&] { return m_block.Create(std::size_t(bytes), kSlotsAt + m_slotBytes); });
    if (!OpenVideoCodec(error) || (m_sound && !OpenSound(error))) return false;  // the future waits for the block
    if (!created.get()) {
        error = "$$$/OoPInstances/Errors/SharedMemoryError=Shared memory allocation failed.";
        return false;
    }
    std::uint8_t* block = m_block.GetData();
    Put<std::int32_t>(block, kRequested, kIdle);
    Put<std::int32_t>(block, kServed, kIdle);
    Put<std::uint32_t>(block, kSlotCount, kSlots);
    Put<std::uint32_t>(block, kSlotBytes, std::uint32_t(m_slotBytes));
    Put<std::uint32_t>(block, kPlanes, m_planar ? 1 : 0);
    Put<std::uint32_t>(block, kWidth, m_width);
    Put<std::uint32_t>(block, kHeight, m_height);
    Put<std::int32_t>(block, kFormat, tenBit ? kRgb : kRgba);
    Put<std::int32_t>(block, kFormat + 4, tenBit ? kBits10 : kInt16);
    Put<std::int32_t>(block, kFormat + 8, kOrderRgb);
    block[kFormat + 12] = tenBit ? 1 : 0;  // big-endian words: the layout of a 10-bit DPX file
    block[kFormat + 13] = 1;               // top row first
    Put<std::uint32_t>(block, kLineStride, std::uint32_t(stride));
    Put<std::int32_t>(block, kOne, 1);

    m_reply = std::to_string(request.id) + " " + m_block.GetName() + " " + std::to_string(bytes) + " " +
              std::to_string(m_passes) + " " + RateText(m_fps);
    if (m_sound) {
        // One frame's sound at a time, at the mix's sample width (16 bits, or 32 for anything deeper).
        m_soundCapacity = std::uint32_t(std::ceil(m_sampleRate / m_fps)) + 1;
        const std::uint32_t sampleBytes = m_bitsPerSample <= 16 ? 2 : 4;
        m_chunkBytes = std::size_t(m_soundCapacity) * m_channels * sampleBytes;
        const std::size_t soundBytes = kSoundHeaderBytes + kSlots * m_chunkBytes;
        if (!m_soundBlock.Create(soundBytes)) {
            error = "$$$/OoPInstances/Errors/SharedMemoryError=Shared memory allocation failed.";
            return false;
        }
        std::uint8_t* sound = m_soundBlock.GetData();
        Put<std::int32_t>(sound, kRequested, kIdle);
        Put<std::int32_t>(sound, kServed, kIdle);
        Put<std::uint32_t>(sound, kRate, m_sampleRate);
        Put<std::uint32_t>(sound, kChannels, m_channels);
        Put<std::uint32_t>(sound, kBits, m_bitsPerSample <= 16 ? 16 : 32);
        Put<std::uint32_t>(sound, kCapacity, m_soundCapacity);
        m_reply += " " + m_soundBlock.GetName() + " " + std::to_string(soundBytes);
    }
    m_encoder = std::jthread([this](const std::stop_token& stop) { Encode(stop); });
    m_worker = std::jthread([this](const std::stop_token& stop) { Run(stop); });
    return true;
}

bool CKvVideoEncoderOoPInstance::OpenVideoCodec(std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(m_codec->encoder);
    m_video = avcodec_alloc_context3(codec);
    if (m_video == nullptr) {
        error = "$$$/OoPInstances/Errors/MovieSetupError=Encountered an error during movie file setup.";
        return false;
    }
    const AVPixelFormat pixels = av_get_pix_fmt(m_alpha ? m_codec->alphaPixels : m_codec->pixels);
    m_video->width = int(m_width);
    m_video->height = int(m_height);
    m_video->pix_fmt = pixels;
    m_video->time_base = AVRational{1000, int(m_timeScale)};
    m_video->framerate = AVRational{int(m_timeScale), 1000};
    m_video->sample_aspect_ratio = AVRational{1, 1};
    m_video->gop_size = int(std::max<std::uint32_t>(1, m_keyFrameRate));
    m_video->thread_count = 0;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(pixels);
    const bool ycbcr = descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB);
    if (ycbcr) {
        // HD and larger pictures are Rec. 709, as their players take them; smaller ones Rec. 601.
        const bool hd = m_height >= 720;
        m_video->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        m_video->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
        m_video->color_trc = AVCOL_TRC_BT709;
        m_video->color_range = pixels == AV_PIX_FMT_YUVJ422P ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    }
    AVDictionary* options = nullptr;
    // The encoder's own profile option (the codec context has one of the same name): ProRes takes its number.
    if (m_codec->profile) {
        (void)av_opt_set(m_video->priv_data, "profile", m_codec->profile, 0);
        // ProRes names its profile in the stream's parameters too, which the muxer tags the track by.
        if (std::isdigit(static_cast<unsigned char>(m_codec->profile[0])))
            m_video->profile = std::atoi(m_codec->profile);
    }
    if (m_codec->bitRate > 0) m_video->bit_rate = m_codec->bitRate;
    const std::int32_t step = (m_quality < 0 || m_quality > 5) ? 5 : m_quality;
    const std::string encoder = m_codec->encoder;
    if (encoder == "libx264") {
        static constexpr const char* kCrf[] = {"35", "28", "23", "20", "17", "14"};
        if (m_bitRate > 0) {
            m_video->bit_rate = m_bitRate;
        } else {
            av_dict_set(&options, "crf", kCrf[step], 0);
        }
        av_dict_set(&options, "preset", "medium", 0);
        if (m_passes > 0) {
            // The stats of the first pass, read by the second: one private file for both.
            if (m_statsPath.empty()) {
                char name[] = "/tmp/tintara-x264-XXXXXX";
                const int fd = mkstemp(name);
                if (fd >= 0) close(fd);
                m_statsPath = name;
            }
            av_dict_set(&options, "stats", m_statsPath.c_str(), 0);
            m_video->flags |= m_firstOfTwo ? AV_CODEC_FLAG_PASS1 : AV_CODEC_FLAG_PASS2;
        }
    } else if (encoder == "dnxhd") {
        // Its frame threads each build the encoder's tables when it opens, one after another: close to a second
        // before the first frame at 1080p. Slices of one frame on every thread give the same bits.
        m_video->thread_type = FF_THREAD_SLICE;
    } else if (encoder == "mjpeg") {
        static constexpr int kScale[] = {20, 12, 8, 5, 3, 2};
        m_video->flags |= AV_CODEC_FLAG_QSCALE;
        m_video->global_quality = FF_QP2LAMBDA * kScale[step];
    }
    if (m_container == "mov" || m_container == "avi") m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The scalers depend on the picture alone: they are made while the encoder opens (x264 takes tens of
    // milliseconds to, with the first frame already waiting).
    const SScalerForm form{pixels, m_video->colorspace == AVCOL_SPC_BT709, m_video->color_range == AVCOL_RANGE_JPEG,
                           ycbcr};
    std::string scalerError;
    std::future<bool> scalers =
        std::async(std::launch::async, [this, form, &scalerError] { return MakeScalers(form, scalerError); });
    const int opened = avcodec_open2(m_video, codec, &options);
    av_dict_free(&options);
    const bool scaled = scalers.get();
    if (opened < 0) {
        error = "The video codec \"" + std::string(m_codec->name) + "\" cannot encode " + std::to_string(m_width) +
                "x" + std::to_string(m_height) + " at " + RateText(m_fps) + " frames a second (" + AvError(opened) +
                ")";
        return false;
    }
    if (!scaled) {
        error = scalerError;
        return false;
    }
    m_pixelFormat = pixels;
    return true;
}

bool CKvVideoEncoderOoPInstance::OpenSound(std::string& error) {
    std::string encoder = FindSoundCodec(m_soundCode)->encoder;
    if (encoder == "pcm") {
        // QuickTime keeps PCM big-endian ('twos', 'in24', 'in32'); AVI little-endian; 8 bits are unsigned in both.
        const bool little = m_container == "avi";
        encoder = m_bitsPerSample == 8    ? "pcm_u8"
                  : m_bitsPerSample == 16 ? (little ? "pcm_s16le" : "pcm_s16be")
                  : m_bitsPerSample == 24 ? (little ? "pcm_s24le" : "pcm_s24be")
                                          : (little ? "pcm_s32le" : "pcm_s32be");
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (codec == nullptr) {
        error = "The sound cannot be written: this system's FFmpeg has no " + encoder + " encoder";
        return false;
    }
    m_audio = avcodec_alloc_context3(codec);
    if (m_audio == nullptr) return false;
    m_audio->sample_rate = int(m_sampleRate);
    av_channel_layout_default(&m_audio->ch_layout, int(m_channels));
    m_audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (m_bitsPerSample > 16 && codec->sample_fmts)
        for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == AV_SAMPLE_FMT_S32 || *f == AV_SAMPLE_FMT_S32P) m_audio->sample_fmt = *f;
    m_audio->time_base = AVRational{1, int(m_sampleRate)};
    if (encoder == "aac" || encoder == "libmp3lame") m_audio->bit_rate = 128000 * m_channels;
    m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(m_audio, codec, nullptr);
    if (opened < 0) {
        error = "The sound cannot be written with " + encoder + " at " + std::to_string(m_sampleRate) + " Hz (" +
                AvError(opened) + ")";
        return false;
    }
    AVChannelLayout layout;
    av_channel_layout_default(&layout, int(m_channels));
    const AVSampleFormat given = m_bitsPerSample <= 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
    if (swr_alloc_set_opts2(&m_resampler, &m_audio->ch_layout, m_audio->sample_fmt, int(m_sampleRate), &layout, given,
                            int(m_sampleRate), 0, nullptr) < 0 ||
        swr_init(m_resampler) < 0) {
        error = "The sound cannot be converted for " + encoder;
        return false;
    }
    m_fifo = av_audio_fifo_alloc(m_audio->sample_fmt, int(m_channels), 4096);
    return m_fifo != nullptr;
}

bool CKvVideoEncoderOoPInstance::StartMuxing(std::uint32_t timeCodeFrame, bool dropFrame, std::string& error) {
    if (avformat_alloc_output_context2(&m_format, nullptr, m_container.c_str(), m_path.c_str()) < 0) {
        error = "$$$/OoPInstances/Errors/CreateMovieFileFailed=CreateMovieFile() failed.";
        return false;
    }
    m_videoStream = avformat_new_stream(m_format, nullptr);
    if (m_videoStream == nullptr || avcodec_parameters_from_context(m_videoStream->codecpar, m_video) < 0) {
        error = "$$$/OoPInstances/Errors/MovieSetupError=Encountered an error during movie file setup.";
        return false;
    }
    // QuickTime counts in thousandths of a frame; AVI counts frames.
    m_videoStream->time_base = m_container == "avi" ? m_video->time_base : AVRational{1, int(m_timeScale)};
    m_videoStream->avg_frame_rate = m_video->framerate;
    // QuickTime takes the codec's own four characters; AVI the muxer's choice.
    const std::uint32_t code = m_codec->fourCc;
    m_videoStream->codecpar->codec_tag =
        m_container == "mov" ? (code >> 24 | (code >> 8 & 0xFF00) | (code << 8 & 0xFF0000) | code << 24) : 0;
    if (m_timeCode)
        av_dict_set(&m_videoStream->metadata, "timecode", TimeCodeText(timeCodeFrame, m_fps, dropFrame).c_str(), 0);
    if (m_audio) {
        m_soundStream = avformat_new_stream(m_format, nullptr);
        if (m_soundStream == nullptr || avcodec_parameters_from_context(m_soundStream->codecpar, m_audio) < 0) {
            error = "$$$/OoPInstances/Errors/MovieSetupError=Encountered an error during movie file setup.";
            return false;
        }
        m_soundStream->time_base = AVRational{1, int(m_sampleRate)};
    }
    int result = avio_open(&m_format->pb, m_path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        error = "Could not create " + m_path + " (" + AvError(result) + ")";
        return false;
    }
    m_created = true;
    AVDictionary* options = nullptr;
    if (m_container == "mov") av_dict_set(&options, "movflags", "+write_colr", 0);
    result = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    if (result < 0) {
        error = "Could not write the header of " + m_path + " (" + AvError(result) + ")";
        return false;
    }
    m_muxing = true;
    return true;
}

void CKvVideoEncoderOoPInstance::Run(const std::stop_token& stop) {
    std::uint8_t* block = m_block.GetData();
    const auto* requestWord = reinterpret_cast<const std::int32_t*>(block + kRequested);
    while (!stop.stop_requested()) {
        const std::int32_t requested = Word(block, kRequested).load(std::memory_order_acquire);
        const bool endOfPass = requested == kIdle && Word(block, kServed).load(std::memory_order_relaxed) != kIdle;
        if (!endOfPass && (requested == kIdle || requested < m_nextSequence)) {
            // Asleep until the main program hands over a frame; the destructor wakes it to stop.
            platform::WaitSharedWord(requestWord, requested, kStopLook);
            continue;
        }
        std::string error;
        if (endOfPass && m_finished) {
            // The movie ended already, written or failed: ending it again changes neither it nor its state.
            Answer(kIdle);
            continue;
        }
        if (endOfPass) {
            bool ended = false;
            const std::string pending = Drain(stop);
            if (stop.stop_requested()) break;
            if (!pending.empty()) {
                error = pending;
                Abandon();
            } else {
                ended = EndPass(error);
            }
            block[kMovieState] = m_finished ? (ended ? kWritten : kFailed) : kRunning;
            if (!ended) Report(error);
            Answer(kIdle);
            continue;
        }
        // The frames handed over since the last one taken, in their order, each converted straight out of its
        // slot and answered: the main program fills the next slots while these encode. A failure fails a later
        // frame, or the end of the movie.
        const std::int32_t sequence = m_nextSequence++;
        const std::uint8_t* slot = block + kSlotsAt + std::size_t(sequence % kSlots) * m_slotBytes;
        bool staged = false;
        SStaged frame;
        if (m_finished)
            error = m_path + " is already finished";
        else if (error = PendingError(); error.empty())
            staged = Stage(slot, std::size_t(sequence % kSlots), frame, error);
        if (!staged && block[kError] == 0) {
            Report(error);
            block[kError] = 1;
            std::lock_guard lock(m_encodeMutex);
            if (m_pendingError.empty()) m_pendingError = error;
        }
        Answer(sequence);
        if (staged && frame.picture != nullptr) Enqueue(std::move(frame), stop);
    }
}

void CKvVideoEncoderOoPInstance::Report(const std::string& error) {
    std::snprintf(reinterpret_cast<char*>(m_block.GetData() + kHeaderBytes), kMessageBytes, "%s", error.c_str());
}

void CKvVideoEncoderOoPInstance::Answer(std::int32_t served) {
    std::uint8_t* block = m_block.GetData();
    Word(block, kServed).store(served, std::memory_order_release);
    platform::WakeSharedWord(reinterpret_cast<const std::int32_t*>(block + kServed));
}

void CKvVideoEncoderOoPInstance::Encode(const std::stop_token& stop) {
    std::unique_lock lock(m_encodeMutex);
    for (;;) {
        if (!m_encodeChanged.wait(lock, stop, [&] { return !m_queue.empty(); })) return;
        SStaged frame = std::move(m_queue.front());
        m_queue.pop_front();
        m_encoding = true;
        // After a failure the movie cannot go on: the frames behind it are dropped.
        const bool failed = !m_pendingError.empty();
        lock.unlock();
        m_encodeChanged.notify_all();
        std::string error;
        const bool taken = failed || TakeFrame(frame, error);
        lock.lock();
        if (!taken && m_pendingError.empty()) m_pendingError = error;
        std::erase(m_held, frame.picture);
        m_encoding = false;
        m_encodeChanged.notify_all();
    }
}

void CKvVideoEncoderOoPInstance::Enqueue(SStaged frame, const std::stop_token& stop) {
    // Two frames waiting keep the encoders fed without holding more pictures than that.
    constexpr std::size_t kWaiting = 2;
    std::unique_lock lock(m_encodeMutex);
    if (!m_encodeChanged.wait(lock, stop, [&] { return m_queue.size() < kWaiting; })) {
        lock.unlock();
        Release(frame.picture);
        return;
    }
    m_queue.push_back(std::move(frame));
    lock.unlock();
    m_encodeChanged.notify_all();
}

std::string CKvVideoEncoderOoPInstance::Drain(const std::stop_token& stop) {
    std::unique_lock lock(m_encodeMutex);
    (void)m_encodeChanged.wait(lock, stop, [&] { return m_queue.empty() && !m_encoding; });
    return m_pendingError;
}

void CKvVideoEncoderOoPInstance::Release(AVFrame* picture) {
    std::lock_guard lock(m_encodeMutex);
    std::erase(m_held, picture);
}

std::string CKvVideoEncoderOoPInstance::PendingError() {
    std::lock_guard lock(m_encodeMutex);
    return m_pendingError;
}

bool CKvVideoEncoderOoPInstance::Stage(const std::uint8_t* slot, std::size_t chunk, SStaged& frame,
                                       std::string& error) {
    const auto index = Get<std::int32_t>(slot, kSlotIndex);
    if (m_firstOfTwo || m_passes == 0 || m_lowest < 0) {
        if (m_lowest < 0 || index < m_lowest) m_lowest = index;
        if (index > m_highest) m_highest = index;
    } else if (index < m_lowest || index > m_highest) {
        return true;  // the second pass encodes only the frames of the first
    }
    const std::uint8_t* block = m_block.GetData();
    frame.timeCode = Get<std::int32_t>(slot, kSlotTimeCode);
    frame.dropFrame = slot[kSlotDropFrame] != 0;
    if (m_audio) {
        std::uint8_t* sound = m_soundBlock.GetData();
        const auto count = Get<std::uint32_t>(slot, kSlotSamples);
        if (count > m_soundCapacity) {
            sound[kSoundError] = 1;
            error = "A frame's sound of " + std::to_string(count) + " samples does not fit its block of " +
                    std::to_string(m_soundCapacity);
            return false;
        }
        const std::size_t bytes = std::size_t(count) * m_channels * (m_bitsPerSample <= 16 ? 2 : 4);
        const std::uint8_t* samples = sound + kSoundHeaderBytes + chunk * m_chunkBytes;
        frame.sound.assign(samples, samples + bytes);
        frame.samples = count;
    }
    AVFrame* picture = FreePicture();
    if (picture == nullptr) {
        error = "Out of memory for a frame of " + m_path;
        return false;
    }
    if (!Convert(slot + kSlotHeaderBytes, Get<std::uint32_t>(block, kLineStride), *picture)) {
        Release(picture);
        error = "A frame of " + m_path + " could not be converted for its encoder";
        return false;
    }
    frame.picture = picture;
    return true;
}

bool CKvVideoEncoderOoPInstance::TakeFrame(SStaged& frame, std::string& error) {
    AVFrame* picture = frame.picture;
    picture->pts = m_nextPts++;
    if (!m_muxing && !m_firstOfTwo) {
        const std::int32_t code = frame.timeCode;
        const bool none = code == kNoTimeCode || code < 0;
        if (!StartMuxing(none ? 0 : std::uint32_t(code), !none && frame.dropFrame, error)) return false;
    }
    if (m_audio && m_muxing) {
        const std::uint32_t count = frame.samples;
        const std::uint8_t* samples = frame.sound.data();
        const int out = swr_get_out_samples(m_resampler, int(count));
        std::vector<std::uint8_t*> planes(m_channels);
        std::vector<std::vector<std::uint8_t>> storage(m_channels);
        const int bytes = av_get_bytes_per_sample(m_audio->sample_fmt);
        const bool planar = av_sample_fmt_is_planar(m_audio->sample_fmt);
        for (std::uint32_t c = 0; c < (planar ? m_channels : 1); ++c) {
            storage[c].resize(std::size_t(std::max(out, 1)) * bytes * (planar ? 1 : m_channels));
            planes[c] = storage[c].data();
        }
        const int converted = swr_convert(m_resampler, planes.data(), out, &samples, int(count));
        if (converted < 0 ||
            av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(planes.data()), converted) < converted) {
            error = "The sound of a frame of " + m_path + " could not be converted";
            return false;
        }
        if (!EncodeSound(false, error)) return false;
    }
    if (!EncodeVideo(picture, error)) return false;
    // The time codes of the frames that the movie holds, for its time-code track.
    if (m_muxing && m_timeCode) {
        const std::int32_t code = frame.timeCode;
        if (code == kNoTimeCode || code < 0)
            m_timeCodesComplete = false;
        else
            m_timeCodeFrames.push_back(std::uint32_t(code));
    }
    return true;
}

AVFrame* CKvVideoEncoderOoPInstance::FreePicture() {
    std::lock_guard lock(m_encodeMutex);
    for (AVFrame* picture : m_pictures)
        if (std::find(m_held.begin(), m_held.end(), picture) == m_held.end() && av_frame_is_writable(picture)) {
            m_held.push_back(picture);
            return picture;
        }
    AVFrame* picture = av_frame_alloc();
    if (picture == nullptr) return nullptr;
    picture->format = m_pixelFormat;  // an AVPixelFormat
    picture->width = int(m_width);
    picture->height = int(m_height);
    picture->color_range = m_video->color_range;
    picture->colorspace = m_video->colorspace;
    picture->color_primaries = m_video->color_primaries;
    picture->color_trc = m_video->color_trc;
    if (av_frame_get_buffer(picture, 0) < 0) {
        av_frame_free(&picture);
        return nullptr;
    }
    m_pictures.push_back(picture);
    m_held.push_back(picture);
    return picture;
}

void CKvVideoEncoderOoPInstance::FreePictures() {
    for (AVFrame*& picture : m_pictures) av_frame_free(&picture);
    m_pictures.clear();
}

bool CKvVideoEncoderOoPInstance::EncodeVideo(AVFrame* frame, std::string& error) {
    int result = avcodec_send_frame(m_video, frame);
    if (result < 0) {
        error = "The video codec \"" + std::string(m_codec->name) + "\" failed on a frame (" + AvError(result) + ")";
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    while ((result = avcodec_receive_packet(m_video, packet)) >= 0) {
        if (m_muxing) {
            av_packet_rescale_ts(packet, m_video->time_base, m_videoStream->time_base);
            packet->stream_index = m_videoStream->index;
            result = av_interleaved_write_frame(m_format, packet);
            if (result < 0) {
                av_packet_free(&packet);
                error = "Could not write " + m_path + " (" + AvError(result) + ")";
                return false;
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
        error = "The video codec \"" + std::string(m_codec->name) + "\" failed (" + AvError(result) + ")";
        return false;
    }
    return true;
}

bool CKvVideoEncoderOoPInstance::EncodeSound(bool flush, std::string& error) {
    const int frameSize = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    while (ok && (av_audio_fifo_size(m_fifo) >= frameSize || (flush && av_audio_fifo_size(m_fifo) > 0))) {
        const int count = std::min(frameSize, av_audio_fifo_size(m_fifo));
        AVFrame* frame = av_frame_alloc();
        frame->nb_samples = count;
        frame->format = m_audio->sample_fmt;
        frame->sample_rate = m_audio->sample_rate;
        (void)av_channel_layout_copy(&frame->ch_layout, &m_audio->ch_layout);
        ok = av_frame_get_buffer(frame, 0) >= 0 &&
             av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(frame->data), count) == count;
        frame->pts = m_samplesWritten;
        m_samplesWritten += count;
        ok = ok && avcodec_send_frame(m_audio, frame) >= 0;
        av_frame_free(&frame);
        while (ok && avcodec_receive_packet(m_audio, packet) >= 0) {
            av_packet_rescale_ts(packet, m_audio->time_base, m_soundStream->time_base);
            packet->stream_index = m_soundStream->index;
            ok = av_interleaved_write_frame(m_format, packet) >= 0;
            av_packet_unref(packet);
        }
    }
    if (ok && flush && avcodec_send_frame(m_audio, nullptr) >= 0)
        while (ok && avcodec_receive_packet(m_audio, packet) >= 0) {
            av_packet_rescale_ts(packet, m_audio->time_base, m_soundStream->time_base);
            packet->stream_index = m_soundStream->index;
            ok = av_interleaved_write_frame(m_format, packet) >= 0;
            av_packet_unref(packet);
        }
    av_packet_free(&packet);
    if (!ok) error = "Could not write the sound of " + m_path;
    return ok;
}

bool CKvVideoEncoderOoPInstance::EndPass(std::string& error) {
    if (!m_firstOfTwo) return Finish(error);
    // The first of two passes has written its stats: the second encodes with them.
    if (!EncodeVideo(nullptr, error)) {
        Abandon();
        return false;
    }
    avcodec_free_context(&m_video);
    FreePictures();
    for (SwsContext* scaler : m_scalers) sws_freeContext(scaler);
    m_scalers.clear();
    m_firstOfTwo = false;
    m_passes = 1;
    m_nextPts = 0;
    if (!OpenVideoCodec(error)) {
        Abandon();
        return false;
    }
    return true;
}

bool CKvVideoEncoderOoPInstance::Finish(std::string& error) {
    bool ok = true;
    if (!m_muxing) ok = StartMuxing(0, false, error);  // a movie without frames
    ok = ok && EncodeVideo(nullptr, error);
    if (ok && m_audio) ok = EncodeSound(true, error);
    if (ok) {
        const int written = av_write_trailer(m_format);
        if (written < 0) {
            ok = false;
            error = "Could not finish " + m_path + " (" + AvError(written) + ")";
        }
    }
    if (ok && m_format->pb) {
        const int error_ = m_format->pb->error;
        const int closed = avio_closep(&m_format->pb);
        if (error_ < 0 || closed < 0) {
            ok = false;
            error = "Could not finish " + m_path + " (" + AvError(error_ < 0 ? error_ : closed) + ")";
        }
    }
    // A frame without a source time code leaves the muxer's track, counted on from the first frame.
    if (ok && m_timeCode && m_timeCodesComplete && !WriteTimeCodeRuns(m_path, m_timeCodeFrames)) {
        ok = false;
        error = "Could not write the time codes of " + m_path;
    }
    if (ok && m_timeCodeVisible && !EnableTimeCodeTrack(m_path)) {
        ok = false;
        error = "Could not mark the time-code track of " + m_path + " to be shown";
    }
    if (!ok) {
        Abandon();
    } else {
        avformat_free_context(m_format);
        m_format = nullptr;
    }
    m_finished = true;
    return ok;
}

void CKvVideoEncoderOoPInstance::Abandon() {
    if (m_format) {
        if (m_format->pb) avio_closep(&m_format->pb);
        avformat_free_context(m_format);
        m_format = nullptr;
    }
    // What was written is no movie: nothing that looks like one may stay.
    if (m_created) std::remove(m_path.c_str());
    m_created = false;
    m_muxing = false;
    m_finished = true;
}

void CKvVideoEncoderOoPInstance::ReleaseCodecs() {
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    FreePictures();
    for (SwsContext* scaler : m_scalers) sws_freeContext(scaler);
    m_scalers.clear();
    swr_free(&m_resampler);
    if (m_fifo) av_audio_fifo_free(m_fifo);
    m_fifo = nullptr;
    if (m_format) {
        if (m_format->pb) avio_closep(&m_format->pb);
        avformat_free_context(m_format);
        m_format = nullptr;
    }
}
