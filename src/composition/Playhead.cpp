#include "composition/Playhead.h"

#include "composition/CompositionSnapshot.h"
#include "core/Environment.h"
#include "core/XMLElementLine.h"
#include "core/XMLReader.h"
#include "core/settings/ObservableSettings.h"
#include "grading/ModelXml.h"
#include "grading/TransformationStack.h"
#include "imaging/RenderQuality.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ClipXml.h"
#include "timeline/clips/PanScanClip.h"

CKvPlayhead::CKvPlayhead() : m_framing(MakeRef<CKvFraming>()) {
    IKvSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    m_readAheadSetting = settings.GetOrInitUInt("System.Loader.ReadAhead", 40);
    m_readBehind = settings.GetOrInitUInt("System.Loader.ReadBehind", 10);
    m_readAheadFrames = m_readAheadSetting;
}

CKvPlayhead::CKvPlayhead(const CKvPlayhead& source)
    : IKvCompositionSource(source),
      IKvTimelinePlayhead(source),
      m_player(source.m_player),
      m_timeline(source.m_timeline),
      m_framing(MakeRef<CKvFraming>()),
      m_offset(source.m_offset),
      m_followsPlayer(source.m_followsPlayer),
      m_readAheadSetting(source.m_readAheadSetting),
      m_readAheadFrames(source.m_readAheadSetting),
      m_readBehind(source.m_readBehind) {}

// The set-ups reset themselves, which unlocks their pictures in the frame cache.
CKvPlayhead::~CKvPlayhead() = default;

std::int32_t CKvPlayhead::GetPosition() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetEnginePosition()) +
                                     static_cast<std::uint32_t>(m_offset));
}

std::int32_t CKvPlayhead::GetEnginePosition() const {
    return m_player != nullptr ? m_player->GetCurrentFrame() : 0;
}

std::int32_t CKvPlayhead::GetDisplayedPosition() const {
    return m_player != nullptr ? m_player->GetDisplayedFrame() : 0;
}

void CKvPlayhead::SetTimeline(CKvTimeline* timeline) {
    if (timeline == m_timeline) return;
    m_timeline = timeline;
    Invalidate();
}

void CKvPlayhead::Invalidate() {
    m_cursors.clear();
    m_builtPosition = kKvNoPosition;
    m_shownPosition = kKvNoPosition;
    m_readAhead.Forget();
}

void CKvPlayhead::FlushRenderSetups() {
    Invalidate();
    m_current->Reset();
}

std::unique_ptr<IKvTimelinePlayhead> CKvPlayhead::Copy() const {
    return std::unique_ptr<IKvTimelinePlayhead>(new CKvPlayhead(*this));
}

std::uint32_t CKvPlayhead::MemoryUsage() const {
    std::uint64_t bytes = sizeof(*this) + m_pending->MemoryUsage() + m_current->MemoryUsage();
    for (const auto* list : {&m_readAhead.GetBefore(), &m_readAhead.GetAfter()})
        for (const CKvPrefetchRequest& request : *list)
            bytes += sizeof(CKvPrefetchRequest) + static_cast<std::uint64_t>(request.key.GetLength());
    bytes += m_cursors.capacity() * sizeof(CKvTrackCursor);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX));
}

void CKvPlayhead::WriteXml(CKvString& out, std::uint32_t indent) const {
    AppendOpenTag(out, indent, "playhead");
    out += XMLElementLine(indent + 2, "playing", m_followsPlayer);
    out += XMLElementLine(indent + 2, "offset", m_followsPlayer ? m_offset : GetPosition());
    AppendCloseTag(out, indent, "playhead");
}

std::unique_ptr<CKvPlayhead> CKvPlayhead::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    bool playing = true;
    std::int32_t offset = 0;
    const EKvChildWalk walk = ReadClipChildren(
        reader, error, "$$$/Errors/UnexpectedEndOfFileWhileLookingFor=Unexpected End of File while looking for",
        [&](const CKvString& tag) {
            if (tag.EqualsNoCase("playing"))
                playing = ReadLeafBool(reader, playing);
            else if (tag.EqualsNoCase("offset"))
                offset = ReadLeafInt(reader, offset);
            else
                SkipModelElement(reader);
            return true;
        });
    if (walk != EKvChildWalk::Read) return nullptr;
    // A new playhead has no player yet: the absolute frame of one that does not follow is its offset from 0.
    auto playhead = std::make_unique<CKvPlayhead>();
    playhead->m_followsPlayer = playing;
    playhead->m_offset = offset;
    playhead->Invalidate();
    return playhead;
}

std::unique_ptr<IKvTimelinePlayhead> CKvPlayheadFactory::Create() {
    return std::make_unique<CKvPlayhead>();
}

std::unique_ptr<IKvTimelinePlayhead> CKvPlayheadFactory::ReadXml(CKvXMLReader& reader,
                                                                 std::unique_ptr<CKvError>& error) {
    return CKvPlayhead::ReadXml(reader, error);
}

// --- Cursors ---

void CKvPlayhead::UpdateTrackCursors(std::int32_t position) {
    if (m_timeline == nullptr) {
        m_cursors.clear();
        return;
    }
    const auto count = static_cast<std::size_t>(m_timeline->GetTrackCount());
    // The timeline invalidates its playheads whenever it changes; a track count that no longer matches starts
    // the cursors afresh all the same.
    const bool fresh = m_cursors.size() != count;
    if (fresh) m_cursors.assign(count, CKvTrackCursor{});
    for (std::size_t index = 0; index < count; ++index)
        m_cursors[index].Update(*m_timeline->GetTrack(static_cast<std::int32_t>(index)), position, fresh);
}

void CKvPlayhead::GetCurrentClips(std::vector<CKvClip*>& clips) {
    if (m_timeline == nullptr) return;
    if (m_builtPosition == kKvNoPosition) UpdateTrackCursors(GetPosition());
    for (std::size_t index = 0; index < m_cursors.size(); ++index) {
        const CKvTrack& track = *m_timeline->GetTrack(static_cast<std::int32_t>(index));
        if (track.GetKind() != EKvClipKind::Shot) continue;
        if (CKvClip* clip = m_cursors[index].GetCoveringClip(track)) clips.push_back(clip);
    }
}

// --- Showing ---

void CKvPlayhead::Prepare() {
    const std::int32_t position = GetPosition();
    // A set-up built before a seek or a timeline change is not the picture of this position: it waits for the
    // build that the next request makes.
    if (position == m_shownPosition || !m_pending->ready || m_builtPosition != position ||
        m_pending->position != position)
        return;
    m_shownPosition = position;
    std::swap(m_pending, m_current);
    m_pending->Reset();
}

CKvFraming* CKvPlayhead::GetFraming() {
    CKvFraming* base = m_player != nullptr ? m_player->GetOutputFraming() : nullptr;
    const CKvTrack* cropTrack = m_timeline != nullptr ? m_timeline->FindTopVisibleTrack() : nullptr;
    const auto* clip = cropTrack != nullptr ? static_cast<const CKvPanScanClip*>(cropTrack->GetClip(0)) : nullptr;
    if (clip == nullptr || !clip->GetCrop().IsActive()) return base;
    if (base != nullptr)
        m_framing->Assign(*base);
    else
        m_framing->Assign(*MakeRef<CKvFraming>());
    CKvCropSpec crop = clip->GetCrop();
    if (base != nullptr) crop.SetNext(std::make_shared<CKvCropSpec>(base->crop));
    m_framing->crop = crop;
    m_framing->enabled = true;
    return m_framing.Get();
}

bool CKvPlayhead::IsStereo() const {
    return m_timeline != nullptr && m_timeline->IsStereo();
}

CKvString CKvPlayhead::GetCompositionString(bool withSuffix, int channel, bool current) {
    const CKvRenderSetup& setup = current ? *m_current : *m_pending;
    CKvString string = channel == 1 ? setup.secondString : setup.mainString;
    if (string.IsEmpty()) return string;
    if (m_player != nullptr && m_player->IsReadoutActive() && m_player->GetCurrentPlayhead() == this)
        string += "|*readout";
    if (withSuffix) string += setup.suffix;
    return string;
}

CKvFrameBuffer* CKvPlayhead::GetInputImage(const CKvString& name) {
    const CKvSetupInput* input = m_current->FindInput(name);
    return input != nullptr ? input->picture : nullptr;
}

CKvGrading* CKvPlayhead::GetGrading(const CKvString& name) {
    const CKvRef<CKvGrading>* held = m_current->gradings.Find(name);
    return held != nullptr ? held->Get() : nullptr;
}

double CKvPlayhead::ShownTime(std::int32_t timeOrigin) const {
    return static_cast<double>(std::int64_t{m_shownPosition} - timeOrigin);
}

CKvMask* CKvPlayhead::GetMask(const CKvString& name) {
    const CKvTimedObject<CKvMask>* entry = m_current->masks.Find(name);
    if (entry == nullptr) return nullptr;
    if (m_shownPosition != kKvNoPosition && entry->object->HasKeyframes())
        entry->object->SetCurrentTime(ShownTime(entry->timeOrigin));
    return entry->object.Get();
}

namespace {

// Sets a keyed object to the shown frame, relative to its clip, before it is handed out.
template <class T>
T* AtShownTime(const CKvTimedObject<T>* entry, std::int32_t shownPosition) {
    if (entry == nullptr) return nullptr;
    if (shownPosition != kKvNoPosition)
        entry->object->SetCurrentTime(static_cast<double>(std::int64_t{shownPosition} - entry->timeOrigin));
    return entry->object.Get();
}

}  // namespace

CKvPanScan* CKvPlayhead::GetPanScan(const CKvString& name) {
    return AtShownTime(m_current->panScans.Find(name), m_shownPosition);
}

CKvFloatingWindow* CKvPlayhead::GetFloatingWindow(const CKvString& name) {
    return AtShownTime(m_current->floatingWindows.Find(name), m_shownPosition);
}

CKvTransformationStack* CKvPlayhead::GetGeometry(const CKvString& name) {
    const CKvTimedObject<CKvTransformationStack>* entry = m_current->geometries.Find(name);
    if (entry == nullptr) return nullptr;
    if (m_shownPosition != kKvNoPosition) entry->object->SetFrame(ShownTime(entry->timeOrigin));
    return entry->object.Get();
}

bool CKvPlayhead::UsesGrading(const void* object) {
    CKvFrameRequest request;
    request.forward = m_last.forward;
    request.ignoreSwitches = m_last.ignoreSwitches;
    request.quality = m_last.quality.get();
    request.readAheadQuality = m_last.readAheadQuality.get();
    BuildRenderSetup(request);
    return m_current->UsesGrading(object) || m_pending->UsesGrading(object);
}

CKvArray<CKvAnnotations> CKvPlayhead::GetAnnotations() {
    CKvArray<CKvAnnotations> annotations;
    for (CKvAnnotations* notes : m_current->annotations) (void)annotations.Add(notes);
    return annotations;
}
