#include "sound/SoundRecorder.h"

#include <alsa/asoundlib.h>

#include <pthread.h>

#include <cmath>

#include "core/Clock.h"
#include "sound/Ltc.h"
#include "sound/SoundSubsystem.h"

CKvSoundRecorder::~CKvSoundRecorder() {
    Stop();
    if (m_pcm) snd_pcm_close(m_pcm);
}

bool CKvSoundRecorder::Open(std::uint32_t rate, bool stereo, const std::string& device) {
    if (m_pcm) return false;
    if (snd_pcm_open(&m_pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, 0) < 0) {
        m_pcm = nullptr;
        return false;
    }
    m_channels = stereo ? 2 : 1;
    m_rate = rate;
    // Four blocks of room, so that a late thread loses nothing.
    if (snd_pcm_set_params(m_pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, m_channels, rate, 1,
                           unsigned(4e6 * kBlockFrames / rate)) < 0) {
        SoundLog("SoundRecorder", "Cannot capture %u channel(s) at %u Hz from \"%s\"", m_channels, rate,
                 device.c_str());
        snd_pcm_close(m_pcm);
        m_pcm = nullptr;
        return false;
    }
    return true;
}

void CKvSoundRecorder::AddListener(Listener listener) {
    const std::lock_guard lock(m_listenerMutex);
    m_listeners.push_back(std::move(listener));
}

void CKvSoundRecorder::Start() {
    if (!m_pcm || m_thread.joinable()) return;
    m_stop = false;
    m_delivered = 0;
    m_positionErrors = 0;
    {
        const std::lock_guard lock(m_trackingMutex);
        m_tracking = Tracking{.answerTime = CKvClock::Instance().Now()};
    }
    snd_pcm_prepare(m_pcm);
    snd_pcm_start(m_pcm);
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "SoundRecorder");
        Run();
    });
}

void CKvSoundRecorder::Stop() {
    if (!m_thread.joinable()) return;
    m_stop = true;
    m_thread.join();
    snd_pcm_drop(m_pcm);
}

void CKvSoundRecorder::Run() {
    std::vector<std::int16_t> samples(std::size_t(kBlockFrames) * m_channels);
    CKvAudioBuffer block;
    block.bitsPerSample = 16;
    block.sampleRate = m_rate;
    block.speakerLayout = m_channels == 2 ? "stereo" : "mono";
    block.channelCount = m_channels;
    block.channelData = {samples.data()};
    while (!m_stop) {
        // Wake at least every 100 ms to see a stop request.
        if (snd_pcm_wait(m_pcm, 100) == 0) continue;
        const snd_pcm_sframes_t got = snd_pcm_readi(m_pcm, samples.data(), kBlockFrames);
        if (got == -EPIPE || got == -ESTRPIPE) {
            // An overrun: what the device took in meanwhile is lost.
            ++m_positionErrors;
            Resume();
            continue;
        }
        if (m_positionErrors.load() >= m_maxPositionErrors) {
            SoundLog("SoundRecorder", "Capture restarted after %u position errors", m_positionErrors.load());
            snd_pcm_drop(m_pcm);
            Resume();
            m_positionErrors = 0;
            ++m_restarts;
            continue;
        }
        if (got < 0) {
            SoundLog("SoundRecorder", "Capture ended: %s", snd_strerror(int(got)));
            return;
        }
        block.frameCount = std::uint32_t(got);
        const std::uint64_t first = GetPositionOffset() + m_delivered.fetch_add(std::uint64_t(got));
        {
            const std::lock_guard lock(m_listenerMutex);
            for (const Listener& listener : m_listeners) listener(block, first);
        }
        // Keeps the answer, which a later loss is bridged from, close to the clock even when nobody asks.
        (void)GetSamplePosition();
    }
}

void CKvSoundRecorder::Resume() {
    snd_pcm_prepare(m_pcm);
    {
        const std::lock_guard lock(m_trackingMutex);
        const std::uint64_t now = CKvClock::Instance().Now();
        const auto passed =
            std::uint64_t(std::llround(double(now - std::min(now, m_tracking.answerTime)) * 1e-9 * double(m_rate)));
        const std::uint64_t next = m_tracking.offset + m_delivered.load();
        const std::uint64_t resumeAt = std::max(next, m_tracking.answer + passed);
        m_tracking.offset += resumeAt - next;
        m_tracking.answer = resumeAt;
        m_tracking.answerTime = now;
    }
    snd_pcm_start(m_pcm);
}

std::uint64_t CKvSoundRecorder::GetSamplePosition() const {
    // The count before the device's: a block handed over between the two readings then shows as a dip, which
    // the answer bridges, never as a jump ahead.
    const std::uint64_t delivered = m_delivered.load();
    const snd_pcm_sframes_t waiting = m_pcm ? snd_pcm_avail(m_pcm) : 0;
    const std::lock_guard lock(m_trackingMutex);
    // An overrun that the capture thread has not yet seen: the device tells nothing until it is resumed.
    if (waiting < 0) return m_tracking.answer;
    const std::uint64_t position = delivered + std::uint64_t(waiting);
    m_tracking.lastPosition = position;
    if (m_tracking.offset + position > m_tracking.answer) {
        m_tracking.answer = m_tracking.offset + position;
        m_tracking.answerTime = CKvClock::Instance().Now();
    }
    return m_tracking.answer;
}

std::uint64_t CKvSoundRecorder::GetLastPosition() const {
    const std::lock_guard lock(m_trackingMutex);
    return m_tracking.lastPosition;
}

std::uint64_t CKvSoundRecorder::GetPositionOffset() const {
    const std::lock_guard lock(m_trackingMutex);
    return m_tracking.offset;
}

void KvListenLtc(CKvSoundRecorder& recorder, CKvLtcReader& reader) {
    recorder.AddListener([&reader](const CKvAudioBuffer& block, std::uint64_t first) { reader.Decode(block, first); });
}
