#include "timeline/clips/SoundClip.h"

#include <atomic>
#include <cmath>

#include "core/Environment.h"
#include "core/Path.h"
#include "core/XMLElementLine.h"
#include "core/XMLReader.h"
#include "grading/ModelXml.h"
#include "timeline/clips/ClipXml.h"
#include "timeline/clips/Track.h"

namespace {

std::atomic<IKvShotSoundOpener*> g_shotSoundOpener{nullptr};
std::atomic<IKvSoundFileOpener*> g_soundFileOpener{nullptr};

}  // namespace

void KvSetShotSoundOpener(IKvShotSoundOpener* opener) {
    g_shotSoundOpener.store(opener);
}

IKvShotSoundOpener* KvGetShotSoundOpener() {
    return g_shotSoundOpener.load();
}

void KvSetSoundFileOpener(IKvSoundFileOpener* opener) {
    g_soundFileOpener.store(opener);
}

IKvSoundFileOpener* KvGetSoundFileOpener() {
    return g_soundFileOpener.load();
}

std::int32_t SoundFramesAt(const IKvSoundFile& source, double frameRate) {
    const double rate = source.GetSampleRate();
    if (!(rate > 0) || !(frameRate > 0)) return 1;
    const double frames = std::ceil((double(source.GetSampleCount()) / rate - 0.005) * frameRate);
    return static_cast<std::int32_t>(std::clamp(frames, 1.0, double(kKvUnlimitedFrames)));
}

namespace {

// The length of the project folder's prefix of the path (its separator included), 0 when the path lies outside.
std::int32_t ProjectPrefixLength(const CKvString& path, CKvString folder) {
    if (folder.IsEmpty() || folder == "/" || folder == "\\") return 0;
    if (folder.Right(1) != "/") folder += "/";
    // Letter case counts: a file of "/Project" lies outside "/project", and written relative to it would name
    // another file.
    if (path.GetLength() <= folder.GetLength() || !path.StartsWith(folder)) return 0;
    return folder.GetLength() - 1;  // without the separator, which the writer drops with the prefix
}

}  // namespace

CKvSoundClip::CKvSoundClip(std::int32_t position, CKvRef<IKvSoundFile> source, double frameRate, std::int32_t duration,
                           const CKvString& projectFolder)
    : CKvMediaClip(position, duration, frameRate), m_source(std::move(source)) {
    m_sourceLength = SoundFramesAt(*m_source, frameRate);
    if (duration == -1) m_duration = m_sourceLength;
    m_projectPrefixLength = ProjectPrefixLength(m_source->GetPath(), projectFolder);
}

std::unique_ptr<CKvClip> CKvSoundClip::Clone(bool) const {
    return std::unique_ptr<CKvClip>(new CKvSoundClip(*this));  // the source is always shared
}

void CKvSoundClip::SetFrameRate(double frameRate) {
    if (std::fabs(frameRate - m_frameRate) <= 1e-9) return;
    m_frameRate = frameRate;
    // A sound file has no frame rate of its own: counted in the clip's frames, it still plays in real time.
    m_sourceFrameRate = frameRate;
    m_sourceLength = SoundFramesAt(*m_source, frameRate);
    if (m_duration <= m_sourceLength) return;
    m_duration = m_sourceLength;
    // The track's end, and the timeline's range with it, follow the shorter clip.
    if (m_track) m_track->UpdateExtent();
}

void CKvSoundClip::Reload() {
    Reload(CKvEnvironment::Instance().GetProjectPath());
}

void CKvSoundClip::Reload(const CKvString& project) {
    const bool noProject = project.IsEmpty() || project == "/" || project == "\\";
    IKvSoundFileOpener* opener = KvGetSoundFileOpener();
    if (m_projectPrefixLength > 0 && !noProject && opener) {
        // The part inside the old project folder, found again in the new one.
        const CKvString path = MakeAbsolutePath(m_source->GetPath().Mid(m_projectPrefixLength + 1), project);
        CKvRef<IKvSoundFile> source = opener->Open(path);
        if (!source) source = opener->MakePlaceholder(path, m_duration, m_frameRate);
        if (source) {
            source->SetGuid(m_source->GetGuid());
            m_source = std::move(source);
            m_sourceLength = SoundFramesAt(*m_source, m_frameRate);
        }
    }
    m_projectPrefixLength = ProjectPrefixLength(m_source->GetPath(), noProject ? CKvString() : project);
}

void CKvSoundClip::SetSourceIn(std::int32_t frame) {
    SetDurationFromEnd(std::max(1, GetSourceIn() + m_duration - frame));
}

void CKvSoundClip::SetSourceOut(std::int32_t frame) {
    SetDuration(std::max(1, frame + m_duration - GetSourceOut()));
}

void CKvSoundClip::SetSource(CKvRef<IKvSoundFile> source) {
    if (!source) return;
    m_source = std::move(source);
    if (m_track) m_track->UpdateExtent();
}

void CKvSoundClip::SetProjectFolder(const CKvString& folder) {
    m_projectPrefixLength = ProjectPrefixLength(m_source->GetPath(), folder);
}

void CKvSoundClip::WriteXml(CKvString& out, std::uint32_t indent) const {
    const std::uint32_t in = indent + 2;
    AppendOpenTag(out, indent, "sound");
    out += XMLElementLine(in, "guid", m_source->GetGuid().ToText());
    const CKvString& path = m_source->GetPath();
    // Relative only to the folder that the timeline's element names as the project's, the current one: a file
    // relative to the folder it was read with would be looked for in another place when read again.
    const std::int32_t prefix = ProjectPrefixLength(path, CKvEnvironment::Instance().GetProjectPath());
    out += XMLElementLine(in, "soundfile", prefix > 0 ? path.Mid(prefix + 1) : path);
    out += XMLElementLine(in, "volume", ModelDoubleText(m_volume));  // decibels; 0 plays the file as it is
    out += XMLElementLine(in, "offset", ModelDoubleText(m_audioOffset));
    out += XMLElementLine(in, "offsetframes", m_offsetFrames);
    out += XMLElementLine(in, "timelineposition", m_position);
    out += XMLElementLine(in, "duration", static_cast<std::uint32_t>(m_duration));
    AppendCloseTag(out, indent, "sound");
}

std::unique_ptr<CKvSoundClip> CKvSoundClip::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error,
                                                    const SKvSoundReadContext& context, double frameRate) {
    const char* const incomplete = "$$$/Errors/IncompleteSoundDefinition=Incomplete sound definition";
    std::int32_t position = 0;
    std::int64_t duration = -1;
    std::int32_t offsetFrames = 0;
    double volume = 0;
    double offset = 0;
    std::uint32_t inHandle = 0;
    std::uint32_t outHandle = 0;
    CKvString guidText;
    CKvString path;
    const EKvChildWalk walk = ReadClipChildren(reader, error, incomplete, [&](const CKvString& tag) {
        if (tag.EqualsNoCase("guid")) {
            guidText = ReadLeafText(reader);
        } else if (tag.EqualsNoCase("soundfile")) {
            path = ReadLeafText(reader);
        } else if (tag.EqualsNoCase("volume")) {
            volume = ReadLeafDouble(reader, volume);
        } else if (tag.EqualsNoCase("offset")) {
            offset = ReadLeafDouble(reader, offset);
        } else if (tag.EqualsNoCase("offsetframes")) {
            offsetFrames = ReadLeafInt(reader, offsetFrames);
        } else if (tag.EqualsNoCase("timelineposition")) {
            position = ReadLeafInt(reader, position);
        } else if (tag.EqualsNoCase("duration")) {
            std::uint32_t value = 0;
            if (ReadLeafText(reader).ToUInt(value, 0, std::uint32_t{kKvUnlimitedFrames})) duration = value;
        } else if (tag.EqualsNoCase("inhandle")) {
            inHandle = ReadLeafUInt(reader, inHandle);
        } else if (tag.EqualsNoCase("outhandle")) {
            outHandle = ReadLeafUInt(reader, outHandle);
        } else {
            SkipModelElement(reader);
        }
        return true;
    });
    if (walk != EKvChildWalk::Read) return nullptr;
    if (path.IsEmpty() || !context.opener) {
        error = MakeClipReadError(reader, incomplete);
        return nullptr;
    }
    // A relative path lies in the project folder first, in the composition's folder second.
    CKvString candidate = path;
    if (!IsAbsolutePath(path)) {
        if (!context.fileFolder.IsEmpty()) candidate = MakePath(CKvString(), context.fileFolder, path, CKvString());
        path = MakePath(CKvString(), context.projectFolder, path, CKvString());
    }

    CKvRef<IKvSoundFile> source;
    bool listed = false;
    if (!guidText.IsEmpty() && context.byGuid) {
        const auto found = context.byGuid->find(guidText);
        if (found != context.byGuid->end()) source = found->second;
    }
    if (!source && context.sources) {
        for (const auto& known : *context.sources) {
            if (known->GetPath().Compare(path, EStringCompare::Path) == 0 ||
                known->GetPath().Compare(candidate, EStringCompare::Path) == 0) {
                source = known;
                path = known->GetPath();
                listed = true;
                break;
            }
        }
    }
    if (!source) {
        source = context.opener->Open(path);
        if (!source && candidate != path) {
            source = context.opener->Open(candidate);
            if (source) path = candidate;
        }
        if (!source) {
            const std::int32_t frames = duration >= 0 ? static_cast<std::int32_t>(duration) : 1;
            source = context.opener->MakePlaceholder(path, frames, frameRate);
        }
        if (!source) {
            error = MakeClipReadError(reader, incomplete);
            return nullptr;
        }
        CKvGuid guid;
        if (!guidText.IsEmpty() && guid.FromText(guidText)) source->SetGuid(guid);
    }
    if (!listed && context.sources) context.sources->push_back(source);

    auto clip = std::make_unique<CKvSoundClip>(position, source, frameRate, static_cast<std::int32_t>(duration),
                                               context.projectFolder);
    // Handles are limited to the read duration less one; without a duration (-1 as unsigned) nothing limits them.
    const std::uint32_t limit = static_cast<std::uint32_t>(duration - 1);
    const auto trim = [&](std::uint32_t handle) { return static_cast<std::int32_t>(std::min(handle, limit)); };
    if (const std::int32_t head = trim(inHandle); head != 0 && head < clip->m_duration) {
        clip->m_duration -= head;
        clip->TrimHead(head);
    }
    if (const std::int32_t tail = trim(outHandle); tail != 0 && tail < clip->m_duration) {
        clip->m_duration -= tail;
        clip->TrimTail(-tail);
    }
    clip->m_offsetFrames = offsetFrames;
    clip->m_volume = volume;
    clip->SetAudioOffset(offset);
    return clip;
}
