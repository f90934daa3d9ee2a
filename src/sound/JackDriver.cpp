#include "sound/JackDriver.h"

#include <jack/jack.h>

#include <algorithm>
#include <string>

#include "sound/SoundSubsystem.h"
#include "timeline/mix/SpeakerLayout.h"

namespace {

void ToLog(const char* message) {
    SoundLog("JACKDriver", "%s", message);
}

jack_client_t* OpenClient(const char* name) {
    // JACK's own messages go to the log rather than to standard error.
    jack_set_error_function(&ToLog);
    jack_set_info_function(&ToLog);
    jack_status_t status{};
    // Never start a server: one that is not running means no JACK here.
    return jack_client_open(name, JackNoStartServer, &status);
}

/// Writes a rendered row into a port's buffer, which JACK hands to the readers through its own semaphores.
[[gnu::noinline]] void CopyToPort(const std::int32_t* row, float* port, std::uint32_t frames) {
    for (std::uint32_t i = 0; i < frames; ++i) port[i] = float(row[i] / 2147483647.0);
}

}  // namespace

CKvJackDriver::~CKvJackDriver() {
    if (m_client) {
        jack_deactivate(m_client);
        jack_client_close(m_client);
    }
}

bool CKvJackDriver::IsAvailable() {
    jack_client_t* client = OpenClient("Tintara probe");
    if (!client) return false;
    jack_client_close(client);
    return true;
}

std::vector<std::string> CKvJackDriver::EnumerateDevices() {
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    return {std::string("JACK server \"") + (server && *server ? server : "default") + "\""};
}

bool CKvJackDriver::Init(std::uint32_t device, std::uint32_t rate, std::uint32_t bits, CKvSpeakerLayout& layout,
                         std::uint32_t firstChannel, double latency) {
    if (!CKvSoundDriver::Init(device, rate, bits, layout, firstChannel, latency) || device != 0) return false;
    SoundLog("JACKDriver", "Initializing device %u: %u Hz, %u bits per sample, speakers: [ %s ], first channel: %u",
             device, rate, bits, layout.GetName().c_str(), firstChannel);
    m_client = OpenClient("Tintara");
    if (!m_client) {
        SoundLog("JACKDriver", "Device %u: no JACK server is running", device);
        return false;
    }
    // The server's rate rules; the mix renders at it.
    m_sampleRate = jack_get_sample_rate(m_client);
    const std::vector<std::string> targets = ChooseChannels(device, layout);
    if (targets.empty()) return false;
    for (std::uint32_t c = 0; c < m_channelCount; ++c) {
        jack_port_t* port = jack_port_register(m_client, ("out_" + std::to_string(c + 1)).c_str(),
                                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!port) return false;
        m_ports.push_back(port);
    }
    const std::uint32_t most = jack_get_buffer_size(m_client);
    m_rows.assign(m_channelCount, std::vector<std::int32_t>(std::max(most, 8192u)));
    m_buffer.layout = CKvAudioBuffer::kPlanar;
    m_buffer.bitsPerSample = 32;
    m_buffer.sampleRate = m_sampleRate;
    m_buffer.speakerLayout = layout.GetName();
    m_buffer.firstChannel = firstChannel;
    m_buffer.channelCount = m_channelCount;
    for (auto& row : m_rows) m_buffer.channelData.push_back(row.data());
    m_latency = double(most) / m_sampleRate;
    jack_set_process_callback(m_client, &CKvJackDriver::Process, this);
    jack_set_xrun_callback(m_client, &CKvJackDriver::XRun, this);
    jack_on_shutdown(m_client, &CKvJackDriver::Shutdown, this);
    if (jack_activate(m_client) != 0) return false;
    for (std::uint32_t c = 0; c < m_ports.size(); ++c)
        (void)jack_connect(m_client, jack_port_name(m_ports[c]), targets[c].c_str());
    SoundLog("JACKDriver", "Device %u ready", device);
    return true;
}

std::vector<std::string> CKvJackDriver::ChooseChannels(std::uint32_t device, CKvSpeakerLayout& layout) {
    std::vector<std::string> channels;
    const char** playback =
        jack_get_ports(m_client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    for (std::size_t i = 0; playback && playback[i]; ++i) channels.emplace_back(playback[i]);
    jack_free(playback);
    if (channels.empty()) {
        SoundLog("JACKDriver", "Device has no output channels");
        return {};
    }
    SoundLog("JACKDriver", "Device has the following channels:");
    const SKvSoundConfig* config = m_owner ? &m_owner->GetConfig() : nullptr;
    const std::int32_t group = config ? config->channelGroup : -1;
    std::int32_t skip = config ? config->skipChannels : 0;
    const std::uint32_t wanted = std::min(m_channelCount, 32u);
    std::vector<std::string> owners;  // a group is the client that owns the channels, in order of appearance
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const std::string owner = channels[i].substr(0, channels[i].find(':'));
        auto known = std::find(owners.begin(), owners.end(), owner);
        if (known == owners.end()) known = owners.insert(owners.end(), owner);
        const auto channelGroup = std::int32_t(known - owners.begin());
        // The server mixes in 32-bit float, in the machine's byte order.
        SoundLog("JACKDriver", "  Channel %d in group %d - %s, format: %s", int(i), int(channelGroup),
                 channels[i].c_str(), "Float 32 LSB");
        if ((group >= 0 && group != channelGroup) || chosen.size() >= wanted) continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        if (chosen.empty())
            SoundLog("JACKDriver", "    Will try to use this channel and up to %d following channels in this group",
                     int(wanted) - 1);
        chosen.push_back(channels[i]);
    }
    if (chosen.empty()) {
        SoundLog("JACKDriver", "Device %u: no output channel is left to use", device);
        return {};
    }
    if (chosen.size() < m_channelCount) {
        m_channelCount = std::uint32_t(chosen.size());
        layout.SetLayout(LayoutForChannelCount(m_channelCount));
    }
    return chosen;
}

EBufferStatus CKvJackDriver::GetBuffer(double& queuedSeconds, CKvAudioBuffer*& buffer) {
    queuedSeconds = 0;
    buffer = nullptr;
    return EBufferStatus::Busy;  // the device pulls through Process
}

int CKvJackDriver::XRun(void* self) {
    static_cast<CKvJackDriver*>(self)->m_missed = true;
    return 0;
}

void CKvJackDriver::Shutdown(void* self) {
    static_cast<CKvJackDriver*>(self)->m_lost = true;
    SoundLog("JACKDriver", "The JACK server went away");
}

int CKvJackDriver::Process(std::uint32_t frames, void* self) {
    auto& driver = *static_cast<CKvJackDriver*>(self);
    if (frames > driver.m_rows.front().size()) frames = std::uint32_t(driver.m_rows.front().size());
    driver.m_buffer.frameCount = frames;
    // Exactly the period's duration, so that consecutive periods continue one another sample for sample.
    const double seconds = double(frames) / driver.m_sampleRate;
    if (driver.m_owner) driver.m_owner->FeedCallbackBlock(driver.m_missed.exchange(false), seconds, driver.m_buffer);
    for (std::size_t c = 0; c < driver.m_ports.size(); ++c)
        CopyToPort(driver.m_rows[c].data(), static_cast<float*>(jack_port_get_buffer(driver.m_ports[c], frames)),
                   frames);
    return 0;
}
