#include "playback/SoundOutput.h"

#include "core/Logger.h"
#include "sound/Ltc.h"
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

}  // namespace

CKvSoundOutput::CKvSoundOutput(IKvSettings& settings, CKvLogger& log)
    : m_log(log),
      m_generator(std::make_unique<CKvLtcGenerator>()),
      m_subsystem(std::make_unique<CKvSoundSubsystem>(SKvSoundConfig::FromSettings(settings, &log))) {}

CKvSoundOutput::~CKvSoundOutput() {
    // The feeding thread must be done with the generator before it goes.
    m_subsystem.reset();
    SetSoundLogger(nullptr);
}

std::unique_ptr<IKvLtcOutput> CKvSoundOutput::CreateLtcOutput() {
    return std::make_unique<CLtcOutput>(*m_generator);
}

bool CKvSoundOutput::HasSource() const {
    return m_subsystem->IsAttached();
}

void CKvSoundOutput::AttachTimeline(CKvTimeline* timeline) {
    CKvString error;
    if (!m_subsystem->AttachSource(timeline, &error))
        m_log.Log("PlaybackEngine", "Failed to open the sound output: %s", error.GetText());
}

void CKvSoundOutput::AttachLtcGenerator() {
    CKvString error;
    if (!m_subsystem->AttachSource(m_generator.get(), &error))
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
