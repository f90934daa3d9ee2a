#include "timeline/clips/MaskClip.h"

#include "core/XMLElementLine.h"
#include "core/XMLReader.h"
#include "grading/ModelXml.h"
#include "timeline/clips/ClipXml.h"
#include "timeline/clips/Track.h"

CKvMaskClip::CKvMaskClip(std::int32_t position, std::int32_t duration, CKvRef<CKvMask> mask)
    : CKvClip(position, duration, 0), CKvMaskHolder(std::move(mask)) {}

std::unique_ptr<CKvClip> CKvMaskClip::Clone(bool shareData) const {
    return std::unique_ptr<CKvClip>(new CKvMaskClip(*this, shareData));
}

std::uint64_t CKvMaskClip::GetSizeInBytes() const {
    return sizeof(*this) + m_mask->GetMemoryUse();
}

void CKvMaskClip::TrimHead(std::int32_t frames) {
    GetWritableMask()->ShiftKeyframes(-frames, true);
}

IKvTrackTimeline* CKvMaskClip::GetTimeline() const {
    return m_track ? m_track->GetTimeline() : nullptr;
}

void CKvMaskClip::WriteXml(CKvString& out, std::uint32_t indent) const {
    AppendOpenTag(out, indent, "mask");
    out += XMLElementLine(indent + 2, "name", GetNameOrDefault());
    out += XMLElementLine(indent + 2, "timelineposition", m_position);
    out += XMLElementLine(indent + 2, "duration", static_cast<std::uint32_t>(m_duration));
    AppendOpenTag(out, indent + 2, "data");
    WriteNamedMask(out, indent + 2);
    AppendCloseTag(out, indent + 2, "data");
    AppendCloseTag(out, indent, "mask");
}

std::unique_ptr<CKvMaskClip> CKvMaskClip::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    const char* const incomplete = "$$$/Errors/IncompleteMaskDefinition=Incomplete mask definition";
    std::int32_t position = 0;
    std::uint32_t duration = 0;
    CKvRef<CKvMask> mask;
    const EKvChildWalk walk = ReadClipChildren(reader, error, incomplete, [&](const CKvString& tag) {
        if (tag.EqualsNoCase("timelineposition")) {
            position = ReadLeafInt(reader, position);
        } else if (tag.EqualsNoCase("duration")) {
            duration = ReadLeafUInt(reader, duration);
        } else if (tag.EqualsNoCase("data")) {
            mask = CKvMask::ReadXml(reader, error);
            if (!mask) return false;
        } else {
            SkipModelElement(reader);  // "name" too: the mask's own name comes with its data
        }
        return true;
    });
    if (walk != EKvChildWalk::Read) return nullptr;
    if (!mask || duration == 0 || duration > std::uint32_t{kKvUnlimitedFrames}) {
        error = MakeClipReadError(reader, incomplete);
        return nullptr;
    }
    return std::make_unique<CKvMaskClip>(position, static_cast<std::int32_t>(duration), std::move(mask));
}
