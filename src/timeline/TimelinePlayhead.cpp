#include "timeline/TimelinePlayhead.h"

#include "core/XMLElementLine.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/ModelXml.h"
#include "timeline/clips/ClipXml.h"

#include <atomic>

namespace {

class CStoredPlayheadFactory : public IKvPlayheadFactory {
public:
    [[nodiscard]] std::unique_ptr<IKvTimelinePlayhead> Create() override {
        return std::make_unique<CKvStoredPlayhead>();
    }
    [[nodiscard]] std::unique_ptr<IKvTimelinePlayhead> ReadXml(CKvXMLReader& reader,
                                                               std::unique_ptr<CKvError>& error) override {
        return KvReadStoredPlayhead(reader, error);
    }
};

CStoredPlayheadFactory g_storedFactory;
// Set by the program at its start and by the first renderer of a process on whichever thread loads it, while other
// threads may be reading timelines: so it is atomic.
std::atomic<IKvPlayheadFactory*> g_factory{&g_storedFactory};

}  // namespace

void KvSetPlayheadFactory(IKvPlayheadFactory* factory) {
    g_factory.store(factory ? factory : &g_storedFactory, std::memory_order_release);
}

IKvPlayheadFactory& KvGetPlayheadFactory() {
    return *g_factory.load(std::memory_order_acquire);
}

std::unique_ptr<IKvTimelinePlayhead> CKvStoredPlayhead::Copy() const {
    auto copy = std::make_unique<CKvStoredPlayhead>();
    copy->m_timeline = m_timeline;
    copy->m_offset = m_offset;
    copy->m_playing = m_playing;
    return copy;
}

void CKvStoredPlayhead::WriteXml(CKvString& out, std::uint32_t indent) const {
    AppendOpenTag(out, indent, "playhead");
    out += XMLElementLine(indent + 2, "playing", m_playing);
    out += XMLElementLine(indent + 2, "offset", m_offset);
    AppendCloseTag(out, indent, "playhead");
}

std::unique_ptr<CKvStoredPlayhead> KvReadStoredPlayhead(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    auto playhead = std::make_unique<CKvStoredPlayhead>();
    const EKvChildWalk walk = ReadClipChildren(
        reader, error, "$$$/Errors/UnexpectedEndOfFileWhileLookingFor=Unexpected End of File while looking for",
        [&](const CKvString& tag) {
            if (tag.EqualsNoCase("offset"))
                playhead->SetOffset(ReadLeafInt(reader, playhead->GetOffset()));
            else if (tag.EqualsNoCase("playing"))
                playhead->SetPlaying(ReadLeafBool(reader, playhead->IsPlaying()));
            else
                SkipModelElement(reader);
            return true;
        });
    if (walk == EKvChildWalk::Failed) return nullptr;
    return playhead;
}
