#include "timeline/commandline/CommandLineSound.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <list>

#include "timeline/commandline/CommandLineMedia.h"

bool CKvCommandLineSound::Load(const CKvString& file, IKvCommandLineMedia& media) {
    CKvString normalised = file;
    normalised.NormalizePath();
    SKvSoundFacts facts;
    if (!media.ProbeSound(normalised, facts) || facts.sampleRate == 0) return false;
    path = normalised;
    sampleRate = facts.sampleRate;
    samples = facts.samples;
    duration = static_cast<double>(samples) / sampleRate * frameRate;
    return true;
}

void CKvCommandLineSound::SetFrameRate(double rate) {
    position += timeOffset * (rate - frameRate);
    if (sampleRate > 0) duration = static_cast<double>(samples) / sampleRate * rate;
    frameRate = rate;
}

namespace {

// Whole frames as the timeline counts them: 32 bits. A sound file may report more.
std::int64_t TimelineFrames(double frames) {
    return static_cast<std::int64_t>(std::clamp(frames, double{INT32_MIN}, double{INT32_MAX}));
}

}  // namespace

std::int64_t CKvCommandLineSound::FirstFrame() const {
    return TimelineFrames(std::floor(position));
}

std::int64_t CKvCommandLineSound::EndFrame() const {
    const std::int64_t first = FirstFrame();
    return first + TimelineFrames(std::ceil(position + duration - static_cast<double>(first)));
}

void CKvCommandLineSound::WriteXml(CKvXMLWriter& writer) const {
    const std::int64_t first = FirstFrame();
    CKvXMLElementScope sound(writer, "sound");
    writer.WriteValue("soundfile", path);
    // The sound clip's volume is a gain in decibels: 0 plays the file as it is.
    writer.WriteValue("volume", "0");
    writer.WriteValue("offset", CKvString::FromDouble(position - static_cast<double>(first), 15, false, true));
    writer.WriteValue("timelineposition", CKvString::FromInt64(first));
    writer.WriteValue("duration", CKvString::FromInt64(EndFrame() - first));
}

CKvCommandLineSound& CKvCommandLineSoundList::AddNew() {
    m_sounds.push_back(std::make_unique<CKvCommandLineSound>(m_frameRate));
    return *m_sounds.back();
}

void CKvCommandLineSoundList::SetFrameRate(double rate) {
    m_frameRate = rate;
    for (const auto& sound : m_sounds) sound->SetFrameRate(rate);
}

void CKvCommandLineSoundList::WriteTracks() {
    if (m_sounds.empty()) return;
    // The working list stays sorted by track; within a track by start.
    std::list<CKvCommandLineSound*> packed;
    for (const auto& owned : m_sounds) {
        CKvCommandLineSound* sound = owned.get();
        sound->trackIndex = 0;
        const std::int64_t start = sound->FirstFrame();
        const std::int64_t end = sound->EndFrame();
        auto at = packed.begin();
        for (; at != packed.end(); ++at) {
            const CKvCommandLineSound& other = **at;
            if (other.trackIndex < sound->trackIndex) continue;
            if (other.trackIndex > sound->trackIndex) break;
            if (start < other.EndFrame() && other.FirstFrame() < end) {
                ++sound->trackIndex;
            } else if (other.FirstFrame() > end) {
                break;
            }
        }
        packed.insert(at, sound);
    }
    std::uint32_t openTrack = 0;
    m_writer.OpenElement("track");
    for (const CKvCommandLineSound* sound : packed) {
        if (sound->trackIndex > openTrack) {
            m_writer.CloseElement("track");
            m_writer.OpenElement("track");
            openTrack = sound->trackIndex;
        }
        sound->WriteXml(m_writer);
    }
    m_writer.CloseElement("track");
    DeleteAll();
}
