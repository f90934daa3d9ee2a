#include "playback/SoundOutput.h"

#include "core/Logger.h"
#include "core/settings/SettingsInterface.h"
#include "playback/display/LtcStatusOverlay.h"
#include "sound/Ltc.h"
#include "sound/SoundRecorder.h"
#include "sound/SoundSubsystem.h"
#include "timeline/Timeline.h"

namespace {

/// Forwards the engine's time codes to the generator that the sound output plays.
class CLtcOutput final : public IKvLtcOutput {
public:
    explicit CLtcOutput(CKvLtcGenerator& generator) : m_generator(generator) {}
    void SetTimeCode(const CKvTimeCode& timeCode) override { m_generator.SetTimeCode(timeCode); }
    void SetHoldTimeCode(const CKvTimeCode& timeCode) override { m_generator.SetHoldTimeCode(timeCode); }

private:
    CKvLtcGenerator& m_generator;
};

/// Time code read from the capture while the input lives: the recorder's thread decodes each block.
class CCaptureLtcInput final : public IKvLtcInput {
public:
    CCaptureLtcInput(double weakThreshold, std::uint32_t maxPositionErrors) : m_reader(weakThreshold) {
        m_recorder.SetMaxPositionErrors(maxPositionErrors);
    }
    [[nodiscard]] bool Open() {
        if (!m_recorder.Open(kRate, false) && !m_recorder.Open(kRate, true)) return false;
        KvListenLtc(m_recorder, m_reader);
        m_recorder.Start();
        return true;
    }
    [[nodiscard]] bool IsMoving() const override { return m_reader.IsMoving(); }
    [[nodiscard]] bool IsForward() const override { return m_reader.IsForward(); }
    [[nodiscard]] CKvTimeCode GetLastTimeCode() const override { return m_reader.GetLastTimeCode(); }
    [[nodiscard]] CKvTimeCode TimeCodeAt(std::uint64_t sample) const override { return m_reader.TimeCodeAt(sample); }
    [[nodiscard]] std::uint64_t GetSamplePosition() const override { return m_recorder.GetSamplePosition(); }
    [[nodiscard]] double GetSampleRate() const override { return m_recorder.GetSampleRate(); }
    void FillStatus(CKvLtcStatus& status) const override {
        CKvLtcStatus::Reader& reader = status.reader.emplace();
        reader.weakSignalThreshold = m_reader.GetWeakThreshold();
        reader.state = std::int32_t(m_reader.GetState());
        reader.decodedOnce = m_reader.HasDecoded();
        reader.lastTimeCode = m_reader.GetLastTimeCode();
        reader.lastTimeCodeSample = m_reader.GetLastTimeCodeSample();
        reader.moving = m_reader.IsMoving();
        reader.forward = m_reader.IsForward();
        const std::uint64_t now = m_recorder.GetSamplePosition();
        reader.predicted = m_reader.TimeCodeAt(now);
        CKvLtcStatus::Recorder& recorder = status.recorder;
        recorder.sampleRate = m_recorder.GetSampleRate();
        recorder.samplePosition = now;
        recorder.offset = m_recorder.GetPositionOffset();
        recorder.devicePosition = std::uint32_t(m_recorder.GetLastPosition());
        recorder.recordedSamples = m_recorder.GetDeliveredSamples();
        recorder.maxPositionErrors = m_recorder.GetMaxPositionErrors();
        recorder.positionErrors = m_recorder.GetPositionErrors();
    }

private:
    static constexpr std::uint32_t kRate = 44100;
    mutable CKvLtcReader m_reader;  // predicting takes its lock
    CKvSoundRecorder m_recorder;    // after the reader: its thread stops and joins before the reader goes
};

}  // namespace

CKvSoundOutput::CKvSoundOutput(IKvSettings& settings, CKvLogger& log)
    : m_log(log),
      m_weakThreshold(settings.GetOrInitDouble("LTC.WeakSignalThreshold", 0.2)),
      m_maxPositionErrors(settings.GetOrInitUInt("LTC.MaxPositionErrors", 3)),
      m_generator(std::make_unique<CKvLtcGenerator>()),
      m_subsystem(std::make_unique<CKvSoundSubsystem>(SKvSoundConfig::FromSettings(settings, &log))) {}

CKvSoundOutput::~CKvSoundOutput() {
    // The feeding thread must be done with the generator before it goes.
    m_subsystem.reset();
    SetSoundLogger(nullptr);
}

std::unique_ptr<IKvLtcInput> CKvSoundOutput::CreateLtcInput() {
    auto input = std::make_unique<CCaptureLtcInput>(m_weakThreshold, m_maxPositionErrors);
    if (input->Open()) return input;
    m_log.Log("PlaybackEngine", "No sound capture opens: time code cannot be read");
    return nullptr;
}

std::unique_ptr<IKvLtcOutput> CKvSoundOutput::CreateLtcOutput() {
    return std::make_unique<CLtcOutput>(*m_generator);
}

bool CKvSoundOutput::HasSource() const {
    return m_subsystem->IsAttached();
}

void CKvSoundOutput::AttachTimeline(CKvTimeline* timeline) {
    CKvString error;
    if (!m_subsystem->AttachTimeline(timeline, &error))
        m_log.Log("PlaybackEngine", "Failed to open the sound output: %s", error.GetText());
}

void CKvSoundOutput::AttachLtcGenerator() {
    CKvString error;
    if (!m_subsystem->AttachTimeline(m_generator.get(), &error))
        m_log.Log("PlaybackEngine", "Failed to open the sound output: %s", error.GetText());
}

void CKvSoundOutput::Start() {
    m_subsystem->Start();
}

void CKvSoundOutput::StopAfter(std::uint64_t delay) {
    m_subsystem->StopAfter(delay);
}

void CKvSoundOutput::SetPosition(double seconds) {
    m_subsystem->SetPosition(seconds);
}

void CKvSoundOutput::SetSpeed(double speed) {
    m_subsystem->SetSpeed(speed);
}

void CKvSoundOutput::SetMinSyncDeviation(double seconds) {
    m_subsystem->SetMinSyncDeviation(seconds);
}
