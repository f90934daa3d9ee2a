#include "sound/SoundSubsystem.h"

#include <pthread.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <system_error>
#include <typeinfo>

#include "core/Dictionary.h"
#include "core/Logger.h"
#include "core/settings/SettingsInterface.h"
#include "sound/AlsaDriver.h"
#include "sound/JackDriver.h"
#include "timeline/clips/AudioSource.h"

namespace {

std::atomic<CKvLogger*> g_soundLogger{nullptr};
CKvSoundDriver* g_currentDriver = nullptr;  // the first driver initialised; by the engine's thread

}  // namespace

void SetSoundLogger(CKvLogger* logger) {
    g_soundLogger = logger;
}

void SoundLog(const char* category, const char* format, ...) {
    CKvLogger* logger = g_soundLogger;
    if (!logger) return;
    va_list arguments;
    va_start(arguments, format);
    logger->LogV(category, format, arguments);
    va_end(arguments);
}

// ------------------------------------------------------------------------------------------------------- drivers

CKvSoundDriver::~CKvSoundDriver() {
    if (g_currentDriver == this) g_currentDriver = nullptr;
}

bool CKvSoundDriver::Init(std::uint32_t device, std::uint32_t rate, std::uint32_t bits, CKvSpeakerLayout& layout,
                          std::uint32_t firstChannel, double latency) {
    (void)device;
    if (g_currentDriver && (!g_currentDriver->AllowsSeveralDevices() || typeid(*g_currentDriver) != typeid(*this)))
        return false;
    m_sampleRate = rate;
    m_bitsPerSample = bits;
    m_layout = &layout;
    m_channelCount = layout.GetChannelCount();
    m_firstChannel = firstChannel;
    m_latency = latency;
    if (!g_currentDriver) g_currentDriver = this;
    return true;
}

std::unique_ptr<CKvSoundDriver> CreateSoundDriver(ESoundDriverKind kind, CKvSoundSubsystem* owner) {
    switch (kind) {
        case ESoundDriverKind::Alsa:
            return std::make_unique<CKvAlsaDriver>(owner);
        case ESoundDriverKind::AlsaMulti:
            return std::make_unique<CKvAlsaMultiDriver>(owner);
        case ESoundDriverKind::Jack:
            return std::make_unique<CKvJackDriver>(owner);
        default:
            return nullptr;
    }
}

std::string SoundDriverName(ESoundDriverKind kind) {
    const char* literal = nullptr;
    switch (kind) {
        case ESoundDriverKind::None:
            literal = "$$$/Settings/Sound/Dropdowns/Engine/NoSound=No sound";
            break;
        case ESoundDriverKind::Alsa:
            literal = "$$$/Settings/Sound/Dropdowns/Engine/ALSA=ALSA";
            break;
        case ESoundDriverKind::AlsaMulti:
            literal = "$$$/Settings/Sound/Dropdowns/Engine/ALSAMulti=ALSA (several devices)";
            break;
        case ESoundDriverKind::Jack:
            literal = "$$$/Settings/Sound/Dropdowns/Engine/JACK=JACK";
            break;
        case ESoundDriverKind::CoreAudio:
            literal = "$$$/Settings/Sound/Dropdowns/Engine/CoreAudio=Core Audio";
            break;
        default:
            return {};
    }
    return CKvDictionary::Instance().Translate(CKvString(literal)).GetText();
}

const std::vector<ESoundDriverKind>& EnumerateSoundDrivers() {
    static const std::vector<ESoundDriverKind> kinds = [] {
        std::vector<ESoundDriverKind> list{ESoundDriverKind::None};
        for (std::uint32_t k = 1; k <= 8; ++k) {
            auto probe = CreateSoundDriver(ESoundDriverKind(k), nullptr);
            if (probe && probe->IsAvailable()) list.push_back(ESoundDriverKind(k));
        }
        return list;
    }();
    return kinds;
}

std::vector<std::string> EnumerateSoundDevices(ESoundDriverKind kind) {
    auto probe = CreateSoundDriver(kind, nullptr);
    if (!probe || !probe->IsAvailable()) return {"(null)"};
    return probe->EnumerateDevices();
}

// ------------------------------------------------------------------------------------------------------ settings

SKvSoundConfig SKvSoundConfig::FromSettings(IKvSettings& settings) {
    SKvSoundConfig config;
    const auto& kinds = EnumerateSoundDrivers();
    SoundLog("SoundSubsystem", "Successfully initialized sound subsystem.");
    SoundLog("SoundSubsystem", "%d Sound driver(s) available:", int(kinds.size()));
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto devices = EnumerateSoundDevices(kinds[i]);
        SoundLog("SoundSubsystem", "  Driver \"%s\" has %d device(s):", SoundDriverName(kinds[i]).c_str(),
                 int(devices.size()));
        for (std::size_t d = 0; d < devices.size(); ++d)
            SoundLog("SoundSubsystem", "    Driver %d - Device %d: \"%s\"", int(i), int(d), devices[d].c_str());
    }
    std::uint32_t position = settings.GetOrInitUInt(CKvString("System.Sound.Driver"), 1);
    if (position >= kinds.size()) {
        SoundLog("SoundSubsystem", "Invalid sound driver number (%i) specified in settings - using default",
                 int(position));
        position = kinds.size() > 1 ? 1 : 0;
        // Kept as used, so that the options page shows the driver that plays.
        settings.Set(CKvString("System.Sound.Driver"), CKvString(std::to_string(position)));
    }
    config.kind = kinds[position];
    const auto devices = EnumerateSoundDevices(config.kind);
    const std::string list = settings.GetString(CKvString("System.Sound.Device"), CKvString("0")).GetText();
    config.devices.clear();
    // At most eight items are looked at, whether or not they parse.
    for (std::size_t start = 0, items = 0; items < kMaxDevices; ++items) {
        const std::size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::erase_if(item, [](char c) { return c == '\n' || c == '\t' || c == ' ' || c == '\r'; });
        if (!item.empty() && std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            item.size() < 10) {
            std::uint32_t n = std::uint32_t(std::stoul(item));
            if (n >= devices.size()) {
                SoundLog("SoundSubsystem", "Invalid sound device number (%i) specified in settings - using default",
                         int(n));
                n = 0;
            }
            config.devices.push_back(n);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (config.devices.empty()) config.devices.push_back(0);
    std::string written;
    for (std::uint32_t n : config.devices) written += (written.empty() ? "" : ", ") + std::to_string(n);
    settings.Set(CKvString("System.Sound.Device"), CKvString(written));
    for (std::size_t n = 1; n <= config.devices.size(); ++n)
        config.layouts.push_back(
            settings.GetString(CKvString("System.Sound.Device" + std::to_string(n)), CKvString("stereo")).GetText());
    config.mixingRate = settings.GetOrInitUInt(CKvString("System.Sound.MixingFrequency"), 44100);
    config.bitsPerSample = settings.GetOrInitUInt(CKvString("System.Sound.BitsPerSample"), 16);
    config.startupLatency = settings.GetOrInitDouble(CKvString("System.Sound.StartupLatency"), 0.05);
    config.maxSyncDeviation = settings.GetOrInitDouble(CKvString("System.Sound.MaxSyncDeviation"), 0.05);
    if (config.kind == ESoundDriverKind::Jack) {
        config.channelGroup = settings.GetOrInitInt(CKvString("System.Sound.ASIO.ChannelGroup"), -1);
        config.skipChannels = settings.GetOrInitInt(CKvString("System.Sound.ASIO.SkipChannels"), 0);
    }
    return config;
}

// ----------------------------------------------------------------------------------------------------- subsystem

CKvSoundSubsystem::CKvSoundSubsystem(SKvSoundConfig config) : m_config(std::move(config)) {
    if (m_config.devices.empty()) m_config.devices.push_back(0);
    if (m_config.devices.size() > SKvSoundConfig::kMaxDevices) m_config.devices.resize(SKvSoundConfig::kMaxDevices);
    for (std::size_t i = 0; i < m_config.devices.size(); ++i)
        m_layouts[i].SetFromText(i < m_config.layouts.size() ? m_config.layouts[i] : "stereo", 1);
    m_threshold = std::max(m_config.maxSyncDeviation, 0.01);
    m_config.startupLatency = std::clamp(m_config.startupLatency, 0.01, 1.0);
    m_config.maxSyncDeviation = std::clamp(m_config.maxSyncDeviation, 0.01, 1.0);
    std::string used;
    const auto names = EnumerateSoundDevices(m_config.kind);
    SoundLog("SoundSubsystem", "Using sound driver '%s' - device%s:", SoundDriverName(m_config.kind).c_str(),
             m_config.devices.size() > 1 ? "s" : "");
    for (std::size_t i = 0; i < m_config.devices.size(); ++i)
        SoundLog("SoundSubsystem", "\t%s (%s)",
                 m_config.devices[i] < names.size() ? names[m_config.devices[i]].c_str() : "(null)",
                 m_layouts[i].GetName().c_str());
}

CKvSoundSubsystem::~CKvSoundSubsystem() {
    Detach();
}

std::uint64_t CKvSoundSubsystem::Now() {
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool CKvSoundSubsystem::CallbackKind() const {
    return !m_drivers.empty() && m_drivers[0]->PullsThroughCallback();
}

bool CKvSoundSubsystem::StopDue() const {
    return m_stopScheduled.load(std::memory_order_acquire) && Now() >= m_stopTime.load(std::memory_order_acquire);
}

bool CKvSoundSubsystem::AttachTimeline(IKvAudioSource* source, CKvString* error) {
    if (!source) {
        Detach();
        return true;
    }
    if (m_source) {
        // Only the source changes; the block in flight ends first.
        const std::lock_guard lock(m_renderMutex);
        m_source = source;
        return true;
    }
    if (m_config.kind == ESoundDriverKind::None) {
        m_source = source;
        m_clockReference = Now();
        m_clockPosition = 0;
        m_running = false;
        return true;
    }
    std::uint32_t firstChannel = 0;
    for (std::size_t i = 0; i < m_config.devices.size(); ++i) {
        auto driver = CreateSoundDriver(m_config.kind, this);
        if (!driver || !driver->Init(m_config.devices[i], m_config.mixingRate, m_config.bitsPerSample, m_layouts[i],
                                     firstChannel, m_config.startupLatency)) {
            if (error)
                *error = CKvDictionary::Instance().Translate(
                    CKvString("$$$/Errors/FailedToInitializeSoundLayer=Failed to initialize sound player"));
            m_drivers.clear();
            return false;
        }
        firstChannel += driver->GetChannelCount();
        m_positions[i] = 0;
        m_drivers.push_back(std::move(driver));
    }
    {
        const std::lock_guard lock(m_renderMutex);
        m_source = source;
    }
    m_running = false;
    m_stopScheduled = true;  // a callback device plays silence until Start
    m_stopTime = 0;
    return true;
}

void CKvSoundSubsystem::StopThread() {
    if (!m_thread.joinable()) return;
    m_threadStop = true;
    m_stopScheduled = false;
    m_parkChanged.notify_all();
    m_thread.join();
    m_threadStop = false;
}

void CKvSoundSubsystem::Detach() {
    if (!m_source && m_drivers.empty()) return;
    StopThread();
    {
        // A callback device may be rendering: it sees no source after this.
        const std::lock_guard lock(m_renderMutex);
        m_source = nullptr;
    }
    m_drivers.clear();
    m_running = false;
}

void CKvSoundSubsystem::Start() {
    if (!m_source) return;
    {
        const std::lock_guard lock(m_parkMutex);
        m_stopScheduled.store(false, std::memory_order_release);
    }
    m_parkChanged.notify_all();
    if (IsPlaying()) return;
    if (m_config.kind == ESoundDriverKind::None) {
        m_clockReference = Now();
        m_running = true;
        return;
    }
    if (CallbackKind()) return;
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] {
                pthread_setname_np(pthread_self(), "Sound");
                Feed();
            });
        } catch (const std::system_error& error) {
            SoundLog("SoundSubsystem", "Cannot start the sound thread: %s", error.what());
            return;
        }
    }
    // The feeding thread says when it runs, new or woken from its park.
    std::unique_lock park(m_parkMutex);
    m_parkChanged.wait(park, [this] {
        return m_running.load(std::memory_order_acquire) || m_stopScheduled.load(std::memory_order_acquire);
    });
}

void CKvSoundSubsystem::StopAfter(std::uint64_t delay) {
    if (!m_source) return;
    m_stopTime.store(Now() + delay, std::memory_order_release);
    m_stopScheduled.store(true, std::memory_order_release);
    if (m_config.kind == ESoundDriverKind::None) {
        if (m_running) {
            (void)GetPosition();
            m_running = false;
        }
        return;
    }
    if (delay == 0) {
        // Wait for the block in flight: once it is done no block renders before the next Start.
        const std::lock_guard lock(m_renderMutex);
        if (!CallbackKind())
            for (auto& driver : m_drivers) driver->Reset();
    }
}

bool CKvSoundSubsystem::IsPlaying() const {
    if (!m_source) return false;
    if (CallbackKind()) return !StopDue();
    return m_running.load(std::memory_order_acquire);
}

void CKvSoundSubsystem::SetSpeed(double speed) {
    if (!m_source) return;
    if (m_config.kind == ESoundDriverKind::None) {
        if (m_running) (void)GetPosition();
        m_speed = speed;
        return;
    }
    if (IsPlaying()) {
        if (!m_speedPending.load(std::memory_order_acquire)) {
            m_pendingSpeed.store(speed, std::memory_order_relaxed);
            m_speedPending.store(true, std::memory_order_release);
        }
        return;
    }
    m_speed = speed;
    m_speedPending = false;
}

void CKvSoundSubsystem::SetPosition(double seconds) {
    if (!m_source) return;
    if (m_config.kind == ESoundDriverKind::None) {
        m_clockPosition = seconds;
        m_clockReference = Now();
        return;
    }
    if (IsPlaying()) {
        if (!m_positionPending.load(std::memory_order_acquire)) {
            m_pendingPosition.store(seconds, std::memory_order_relaxed);
            m_positionPending.store(true, std::memory_order_release);
        }
        return;
    }
    const std::lock_guard lock(m_renderMutex);
    for (double& position : m_positions) position = seconds;
    m_positionPending = false;
}

void CKvSoundSubsystem::SetMinSyncDeviation(double seconds) {
    m_threshold = std::max(seconds, m_config.maxSyncDeviation);
}

double CKvSoundSubsystem::GetPosition() {
    if (m_config.kind == ESoundDriverKind::None) {
        if (m_running) {
            const std::uint64_t now = Now();
            m_clockPosition += m_speed * double(now - m_clockReference) * 1e-9;
            m_clockReference = now;
        }
        return m_clockPosition;
    }
    const std::lock_guard lock(m_renderMutex);
    return m_positions[0];
}

void CKvSoundSubsystem::Feed() {
    const auto period = std::chrono::milliseconds(std::max(1, int(m_drivers[0]->GetLatency() * 200)));
    {
        const std::lock_guard park(m_parkMutex);
        m_running = true;
    }
    m_parkChanged.notify_all();
    const std::size_t count = m_drivers.size();
    std::vector<EBufferStatus> status(count);
    std::vector<CKvAudioBuffer*> buffers(count);
    std::vector<double> queued(count);
    while (!m_threadStop) {
        std::chrono::nanoseconds wait = period;
        if (m_stopScheduled.load(std::memory_order_acquire)) {
            const std::uint64_t now = Now(), at = m_stopTime.load(std::memory_order_acquire);
            if (now < at) {
                // Close to the stop: sleep until it, not a whole period past it.
                wait = std::min(wait, std::chrono::nanoseconds(at - now));
            } else {
                {
                    const std::lock_guard lock(m_renderMutex);
                    for (auto& driver : m_drivers) driver->Reset();
                }
                std::unique_lock park(m_parkMutex);
                m_running = false;
                m_parkChanged.wait(park, [this] { return !m_stopScheduled || m_threadStop; });
                m_running = true;
                m_parkChanged.notify_all();  // Start waits for it
                continue;
            }
        }
        bool fed = false;
        {
            const std::lock_guard lock(m_renderMutex);
            if (StopDue() || !m_source) continue;
            const double speed = m_speed;
            const bool speedPending = m_speedPending.load(std::memory_order_acquire);
            const bool positionPending = m_positionPending.load(std::memory_order_acquire);
            const double newSpeed = m_pendingSpeed.load(std::memory_order_relaxed);
            const double newPosition = m_pendingPosition.load(std::memory_order_relaxed);
            for (std::size_t i = 0; i < count; ++i) {
                status[i] = m_drivers[i]->GetBuffer(queued[i], buffers[i]);
                if (speedPending) {
                    const double correction = queued[i] * newSpeed - queued[i] * speed;
                    if (std::fabs(correction) > m_threshold) m_positions[i] += correction;
                }
                queued[i] *= speed;
                if (positionPending && std::fabs(m_positions[i] - queued[i] - newPosition) > m_threshold)
                    m_positions[i] = newPosition + queued[i];
            }
            if (speedPending) m_speed = newSpeed;
            m_speedPending.store(false, std::memory_order_release);
            m_positionPending.store(false, std::memory_order_release);
            const double now = m_speed;
            for (std::size_t i = 0; i < count; ++i) {
                if (status[i] == EBufferStatus::Busy || !buffers[i]) continue;
                if (status[i] == EBufferStatus::Restarted) {
                    m_positions[i] += queued[i];
                    m_source->OnDiscontinuity(m_drivers[i]->GetFirstChannel(), m_drivers[i]->GetChannelCount());
                }
                m_source->RenderAudio(*buffers[i], m_positions[i], now, true);
                const std::uint32_t frames = m_drivers[i]->Submit();
                m_positions[i] += frames * now / buffers[i]->sampleRate;
                fed = true;
            }
        }
        if (!fed && wait.count() > 0) std::this_thread::sleep_for(wait);
    }
    m_running = false;
}

void CKvSoundSubsystem::FeedCallbackBlock(bool missed, double blockSeconds, CKvAudioBuffer& buffer) {
    const std::lock_guard lock(m_renderMutex);
    const double speed = m_speed;
    if (m_speedPending.load(std::memory_order_acquire)) {
        const double newSpeed = m_pendingSpeed.load(std::memory_order_relaxed);
        const double correction = blockSeconds * newSpeed - blockSeconds * speed;
        if (std::fabs(correction) > m_threshold) m_positions[0] += correction;
        m_speed = newSpeed;
    }
    const double advance = blockSeconds * m_speed;
    if (m_positionPending.load(std::memory_order_acquire)) {
        const double wanted = m_pendingPosition.load(std::memory_order_relaxed);
        if (std::fabs(m_positions[0] - advance - wanted) > m_threshold) m_positions[0] = wanted + advance;
    }
    m_speedPending.store(false, std::memory_order_release);
    m_positionPending.store(false, std::memory_order_release);
    if (StopDue() || !m_source) {
        // Stopped, or not yet started: silence, and the position stays where the player left it.
        const bool unsigned8 = buffer.bitsPerSample == 8 && !buffer.signed8;
        const std::uint32_t bytes = buffer.GetBytesPerSample();
        if (buffer.layout == CKvAudioBuffer::kInterleaved) {
            if (void* data = buffer.GetChannelData(0))
                std::memset(data, unsigned8 ? 0x80 : 0, std::size_t(buffer.frameCount) * buffer.channelCount * bytes);
        } else {
            for (std::uint32_t c = 0; c < buffer.channelCount; ++c)
                if (void* data = buffer.GetChannelData(c))
                    std::memset(data, unsigned8 ? 0x80 : 0, std::size_t(buffer.frameCount) * bytes);
        }
        return;
    }
    if (missed) {
        m_positions[0] += advance;
        m_source->OnDiscontinuity(buffer.firstChannel, buffer.channelCount);
    }
    m_source->RenderAudio(buffer, m_positions[0], m_speed, true);
    m_positions[0] += advance;
}
