#include "sound/AlsaDriver.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sound/SoundSubsystem.h"
#include "timeline/mix/SpeakerLayout.h"

namespace {

snd_pcm_format_t FormatFor(std::uint32_t bits) {
    if (bits == 8) return SND_PCM_FORMAT_U8;
    if (bits == 16) return SND_PCM_FORMAT_S16_LE;
    return SND_PCM_FORMAT_S32_LE;  // the mix writes 32-bit samples for every other width
}

// ALSA's own messages (a machine without a sound card has many) go to the log rather than to standard error.
void ToLog(const char* file, int line, const char* function, int error, const char* format, ...) {
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    SoundLog("ALSADriver", "%s%s%s", message, error != 0 ? ": " : "", error != 0 ? snd_strerror(error) : "");
}

constexpr SKvAlsaStyle kDirect{"ALSADriver", 5, 2, false, false, "desired format not supported by hardware"};
constexpr SKvAlsaStyle kMulti{"ALSAMultiDriver", 4, 1, true, true, "format not supported, trying less channels"};

/// The usual formats, best first: rate, bits, channels.
struct SDefaultFormat {
    std::uint32_t rate, bits, channels;
};
constexpr SDefaultFormat kDefaultFormats[] = {
    {44100, 16, 2}, {44100, 8, 2}, {22050, 16, 2}, {22050, 8, 2}, {11025, 16, 2}, {11025, 8, 2},
    {44100, 16, 1}, {44100, 8, 1}, {22050, 16, 1}, {22050, 8, 1}, {11025, 16, 1}, {11025, 8, 1},
};
constexpr std::size_t kFirstMonoFormat = 6;

}  // namespace

CKvAlsaDriver::CKvAlsaDriver(CKvSoundSubsystem* owner) : CKvAlsaBlockDriver(owner, kDirect) {}

CKvAlsaMultiDriver::CKvAlsaMultiDriver(CKvSoundSubsystem* owner) : CKvAlsaBlockDriver(owner, kMulti) {}

CKvAlsaBlockDriver::~CKvAlsaBlockDriver() {
    Close();
}

void CKvAlsaBlockDriver::Close() {
    if (m_pcm) snd_pcm_close(m_pcm);
    m_pcm = nullptr;
}

bool CKvAlsaBlockDriver::IsAvailable() {
    // ALSA is there when the default device can be opened, even by a server that plays it (JACK, PipeWire).
    snd_lib_error_set_handler(&ToLog);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    snd_pcm_close(pcm);
    return true;
}

std::vector<std::string> CKvAlsaBlockDriver::EnumerateDevices() {
    std::vector<std::string> names{"default"};
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) return names;
    for (void** hint = hints; *hint; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* io = snd_device_name_get_hint(*hint, "IOID");
        if (name && (!io || std::strcmp(io, "Output") == 0) && std::strcmp(name, "default") != 0 &&
            std::strcmp(name, "null") != 0)
            names.emplace_back(name);
        std::free(name);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
    return names;
}

bool CKvAlsaBlockDriver::Init(std::uint32_t device, std::uint32_t rate, std::uint32_t bits, CKvSpeakerLayout& layout,
                              std::uint32_t firstChannel, double latency) {
    if (!CKvSoundDriver::Init(device, rate, bits, layout, firstChannel, latency)) return false;
    m_device = device;
    m_bitsPerSample = bits == 8 || bits == 16 ? bits : 32;
    SoundLog(m_style.logSource,
             "Initializing device %u: %u Hz, %u bits per sample, speakers: [ %s ], first channel: %u", device, rate,
             m_bitsPerSample, layout.GetName().c_str(), firstChannel);
    const std::vector<std::string> devices = EnumerateDevices();
    if (device >= devices.size()) return false;
    SoundLog(m_style.logSource, "Device %u: opening ALSA device \"%s\"", device, devices[device].c_str());
    if (snd_pcm_open(&m_pcm, devices[device].c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        SoundLog(m_style.logSource, "Device %u: cannot open \"%s\"", device, devices[device].c_str());
        m_pcm = nullptr;
        return false;
    }
    if (!Negotiate(device, layout)) {
        Close();
        return false;
    }
    snd_pcm_uframes_t ring = 0, period = 0;
    snd_pcm_get_params(m_pcm, &ring, &period);
    m_ringFrames = ring;
    // Start playing with the first block rather than once the ring is full; wake for each block.
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(m_pcm, sw);
    snd_pcm_sw_params_set_start_threshold(m_pcm, sw, m_framesPerBlock);
    snd_pcm_sw_params_set_avail_min(m_pcm, sw, m_framesPerBlock);
    snd_pcm_sw_params(m_pcm, sw);
    m_latency = double(m_framesPerBlock) / m_sampleRate;
    m_frameBytes = m_bitsPerSample / 8 * m_channelCount;
    m_block.assign(std::size_t(m_framesPerBlock) * m_frameBytes, 0);
    m_silence.assign(m_block.size(), m_bitsPerSample == 8 ? 0x80 : 0);
    m_buffer.layout = CKvAudioBuffer::kInterleaved;
    m_buffer.bitsPerSample = m_bitsPerSample;
    m_buffer.signed8 = false;
    m_buffer.sampleRate = m_sampleRate;
    m_buffer.speakerLayout = layout.GetName();
    m_buffer.firstChannel = firstChannel;
    m_buffer.channelCount = m_channelCount;
    m_buffer.frameCount = m_framesPerBlock;
    m_buffer.channelData = {m_block.data()};
    SoundLog(m_style.logSource, "Device %u ready", device);
    return true;
}

bool CKvAlsaBlockDriver::TrySet(std::uint32_t bits, std::uint32_t channels, std::uint32_t rate) {
    const std::uint32_t frames = std::max(1u, std::uint32_t(rate * m_latency));
    const unsigned ringMicroseconds = unsigned(1e6 * m_style.ringBlocks * frames / rate);
    if (snd_pcm_set_params(m_pcm, FormatFor(bits), SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1, ringMicroseconds) <
        0)
        return false;
    m_framesPerBlock = frames;
    return true;
}

bool CKvAlsaBlockDriver::Negotiate(std::uint32_t device, CKvSpeakerLayout& layout) {
    while (!TrySet(m_bitsPerSample, m_channelCount, m_sampleRate)) {
        if (m_channelCount <= 2) break;
        SoundLog(m_style.logSource, "Device %u: %s", device, m_style.refusedMessage);
        layout.SetLayout(LayoutForChannelCount(--m_channelCount));
    }
    if (m_framesPerBlock > 0) return true;
    if (!m_style.defaultFormats) {
        SoundLog(m_style.logSource, "Device %u: %s", device, m_style.refusedMessage);
        return false;
    }
    // Once only: the first of the usual formats that the device takes, mono ones alone for a mono request.
    for (std::size_t i = m_channelCount < 2 ? kFirstMonoFormat : 0; i < std::size(kDefaultFormats); ++i) {
        const SDefaultFormat& format = kDefaultFormats[i];
        if (!TrySet(format.bits, format.channels, format.rate)) continue;
        m_sampleRate = format.rate;
        m_bitsPerSample = format.bits;
        m_channelCount = format.channels;
        layout.SetLayout(LayoutForChannelCount(m_channelCount));
        SoundLog(m_style.logSource, "Device %u: format not supported, trying default format:", device);
        SoundLog(m_style.logSource, "%u channel(s), %u Hz, %u bits per sample", m_channelCount, m_sampleRate,
                 m_bitsPerSample);
        return true;
    }
    SoundLog(m_style.logSource, "Device %u: no usual format is supported either", device);
    return false;
}

void CKvAlsaBlockDriver::Reset() {
    if (!m_pcm || m_lost) return;
    snd_pcm_drop(m_pcm);  // what is queued is not played
    snd_pcm_prepare(m_pcm);
    // Some devices (JACK's plug-in among them) go on playing the stale ring while stopped: leave silence in it.
    for (std::uint32_t b = 0; b < m_style.ringBlocks && WriteBlock(m_silence.data()); ++b) {
    }
}

bool CKvAlsaBlockDriver::WriteBlock(const void* data) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    snd_pcm_uframes_t left = m_framesPerBlock;
    for (int attempts = 0; left > 0 && attempts < 4; ++attempts) {
        const snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, bytes, left);
        if (written >= 0) {
            left -= snd_pcm_uframes_t(written);
            bytes += std::size_t(written) * m_frameBytes;
        } else if (written == -EPIPE) {
            snd_pcm_prepare(m_pcm);
        } else if (written != -EAGAIN) {
            SoundLog(m_style.logSource, "Device %u: lost (%s)", m_device, snd_strerror(int(written)));
            m_lost = true;
            return false;
        }
    }
    return left == 0;
}

EBufferStatus CKvAlsaBlockDriver::GetBuffer(double& queuedSeconds, CKvAudioBuffer*& buffer) {
    queuedSeconds = 0;
    buffer = nullptr;
    if (!m_pcm || m_lost) return EBufferStatus::Busy;
    EBufferStatus status = EBufferStatus::Ready;
    snd_pcm_sframes_t avail = snd_pcm_avail_update(m_pcm);
    const snd_pcm_state_t state = snd_pcm_state(m_pcm);
    if (avail == -EPIPE || state == SND_PCM_STATE_XRUN || state == SND_PCM_STATE_PREPARED) {
        // Ran dry, or stopped: start again with one block of silence.
        if (state != SND_PCM_STATE_PREPARED) snd_pcm_prepare(m_pcm);
        if (!WriteBlock(m_silence.data())) return EBufferStatus::Busy;
        status = EBufferStatus::Restarted;
        avail = snd_pcm_avail_update(m_pcm);
    }
    if (avail < 0) {
        SoundLog(m_style.logSource, "Device %u: lost (%s)", m_device, snd_strerror(int(avail)));
        m_lost = true;
        return EBufferStatus::Busy;
    }
    const std::uint64_t queued = m_ringFrames > std::uint64_t(avail) ? m_ringFrames - std::uint64_t(avail) : 0;
    queuedSeconds = double(queued) / m_sampleRate;
    if (status == EBufferStatus::Ready &&
        (queued > m_style.queuedBlocks * std::uint64_t(m_framesPerBlock) || std::uint64_t(avail) < m_framesPerBlock))
        return EBufferStatus::Busy;
    buffer = &m_buffer;
    return status;
}

std::uint32_t CKvAlsaBlockDriver::Submit() {
    if (!m_pcm || m_lost) return 0;
    return WriteBlock(m_block.data()) ? m_framesPerBlock : 0;
}
