#include "timeline/clips/GradingClip.h"

#include "core/XMLElementLine.h"
#include "core/XMLReader.h"
#include "grading/GradingLayer.h"
#include "grading/ModelXml.h"
#include "timeline/clips/ClipXml.h"
#include "timeline/clips/Track.h"

CKvGradingClip::CKvGradingClip(std::int32_t position, std::int32_t duration, CKvRef<CKvKeyframedGrading> grading,
                               CKvRef<CKvMask> mask)
    : CKvClip(position, duration, 0), CKvLookHolder(std::move(grading), std::move(mask)) {}

CKvGradingClip::CKvGradingClip(const CKvGradingClip& source, bool shareData)
    : CKvClip(source), CKvLookHolder(source, shareData) {}

std::unique_ptr<CKvClip> CKvGradingClip::Clone(bool shareData) const {
    return std::unique_ptr<CKvClip>(new CKvGradingClip(*this, shareData));
}

std::uint64_t CKvGradingClip::GetSizeInBytes() const {
    return sizeof(*this) + m_grading->GetMemoryUse() + m_mask->GetMemoryUse();
}

void CKvGradingClip::TrimHead(std::int32_t frames) {
    (void)GetWritableMask();
    m_grading->ShiftKeyframes(-frames, true);
    m_mask->ShiftKeyframes(-frames, true);
}

IKvTrackTimeline* CKvGradingClip::GetTimeline() const {
    return m_track ? m_track->GetTimeline() : nullptr;
}

CKvString CKvGradingClip::BuildCompositionString(std::int32_t frame) {
    m_grading->SetFrame(frame - m_position);
    const CKvString term = BuildLookTerm(static_cast<double>(std::int64_t{frame} - m_position));
    return term.IsEmpty() ? CKvString("*noop") : term;
}

void CKvGradingClip::WriteXml(CKvString& out, std::uint32_t indent) const {
    AppendOpenTag(out, indent, "grading");
    out += XMLElementLine(indent + 2, "timelineposition", m_position);
    out += XMLElementLine(indent + 2, "duration", static_cast<std::uint32_t>(m_duration));
    m_grading->WriteXml(out, indent + 2);
    if (!m_mask->HoldsNoShape()) {
        AppendOpenTag(out, indent + 2, "mask");
        out += XMLElementLine(indent + 4, "name", GetNameOrDefault());
        AppendOpenTag(out, indent + 4, "data");
        WriteNamedMask(out, indent + 4);
        AppendCloseTag(out, indent + 4, "data");
        AppendCloseTag(out, indent + 2, "mask");
    }
    AppendCloseTag(out, indent, "grading");
}

namespace {

// Reads the older form's layers into a grading; a layer without shader id is dropped.
bool ReadOldLayer(CKvXMLReader& reader, CKvGrading& grading, std::unique_ptr<CKvError>& error) {
    std::unique_ptr<CKvGradingLayer> layer = CKvGradingLayer::ReadXml(reader, error);
    if (!layer) return false;
    if (!layer->GetShaderId().IsEmpty()) grading.AddLayer(std::move(layer));
    return true;
}

// A "mask" block: "name" and "data"; the read mask takes the name.
CKvRef<CKvMask> ReadMaskBlock(CKvXMLReader& reader, std::unique_ptr<CKvError>& error, bool& failed) {
    CKvString name;
    CKvRef<CKvMask> mask;
    while (!reader.NextElement()) {
        if (reader.IsAtEnd()) break;
        const CKvString tag = reader.GetTagName();
        if (tag.EqualsNoCase("name")) {
            name = ReadLeafText(reader);
        } else if (tag.EqualsNoCase("data")) {
            mask = CKvMask::ReadXml(reader, error);
            if (!mask) {
                failed = true;
                return nullptr;
            }
        } else {
            SkipModelElement(reader);
        }
    }
    if (mask && !name.IsEmpty()) mask->SetName(name);
    return mask;
}

}  // namespace

std::unique_ptr<CKvGradingClip> CKvGradingClip::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    const char* const incomplete = "$$$/Errors/IncompleteGradingDefinition=Incomplete grading definition";
    auto keyframed = MakeRef<CKvKeyframedGrading>();
    keyframed->MakeUnique().Clear();
    auto oldGrading = MakeRef<CKvGrading>();
    CKvRef<CKvGrading> dissolve;
    std::int32_t position = 0;
    std::uint32_t duration = 0;
    std::uint32_t dissolveStart = 0;
    std::uint32_t dissolveDuration = std::uint32_t{kKvUnlimitedFrames};
    CKvRef<CKvMask> mask;
    bool keyframesRead = false;
    bool maskBlockRead = false;
    const EKvChildWalk walk = ReadClipChildren(reader, error, incomplete, [&](const CKvString& tag) {
        if (tag.EqualsNoCase("timelineposition")) {
            position = ReadLeafInt(reader, position);
        } else if (tag.EqualsNoCase("duration")) {
            duration = ReadLeafUInt(reader, duration);
        } else if (tag.EqualsNoCase("name")) {
            keyframed->SetName(ReadLeafText(reader));
        } else if (tag.EqualsNoCase("keyframe")) {
            if (!keyframed->ReadXml(reader, error)) return false;
            keyframesRead = true;
        } else if (tag.EqualsNoCase("shader")) {
            if (!ReadOldLayer(reader, *oldGrading, error)) return false;
        } else if (tag.EqualsNoCase("selectedlayer")) {
            oldGrading->SetSelectedLayer(static_cast<std::int32_t>(ReadLeafUInt(reader, 0)));
        } else if (tag.EqualsNoCase("dissolve")) {
            while (!reader.NextElement()) {
                if (reader.IsAtEnd()) break;
                if (!dissolve) dissolve = MakeRef<CKvGrading>();
                const CKvString child = reader.GetTagName();
                if (child.EqualsNoCase("start")) {
                    dissolveStart = ReadLeafUInt(reader, dissolveStart);
                } else if (child.EqualsNoCase("duration")) {
                    dissolveDuration = ReadLeafUInt(reader, dissolveDuration);
                } else if (child.EqualsNoCase("selectedlayer")) {
                    dissolve->SetSelectedLayer(static_cast<std::int32_t>(ReadLeafUInt(reader, 0)));
                } else if (child.EqualsNoCase("shader")) {
                    if (!ReadOldLayer(reader, *dissolve, error)) return false;
                } else {
                    SkipModelElement(reader);
                }
            }
        } else if (tag.EqualsNoCase("mask")) {
            if (maskBlockRead) {
                error = MakeClipReadError(reader,
                                          "$$$/Errors/DuplicateMaskTagInGradingDefinition=Duplicate "
                                          "<mask> tag in grading definition");
                return false;
            }
            maskBlockRead = true;
            bool failed = false;
            mask = ReadMaskBlock(reader, error, failed);
            if (failed) return false;
        } else {
            SkipModelElement(reader);
        }
        return true;
    });
    if (walk != EKvChildWalk::Read) return nullptr;
    if (duration == 0 || duration > std::uint32_t{kKvUnlimitedFrames}) {
        error = MakeClipReadError(reader, incomplete);
        return nullptr;
    }
    if (oldGrading->GetLayerCount() > 0 || dissolve) {
        if (keyframesRead) {
            error = MakeClipReadError(reader,
                                      "$$$/Errors/MixedKeyframeOrOldStyleGradingDefinition=Mixed keyframe / "
                                      "old-style grading definition");
            return nullptr;
        }
        CKvGradingKeyframes& keys = keyframed->MakeUnique();
        if (dissolve) oldGrading->SetTime(dissolveStart);
        keys.Append(oldGrading);
        if (dissolve) {
            // Formed as an unsigned 32-bit sum, as older files meant it: no dissolve duration puts the target
            // past the largest frame.
            dissolve->SetTime(static_cast<std::uint32_t>(dissolveDuration + dissolveStart + 1u));
            keys.Append(dissolve);
        }
        keyframed->Refresh();
    }
    if (!keyframed->HasKeyframes()) keyframed->Reset();
    return std::make_unique<CKvGradingClip>(position, static_cast<std::int32_t>(duration), std::move(keyframed),
                                            std::move(mask));
}
