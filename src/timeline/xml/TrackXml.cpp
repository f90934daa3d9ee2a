#include "timeline/xml/TrackXml.h"

#include <algorithm>
#include <array>

#include "core/Dictionary.h"
#include "core/XMLElementLine.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/ModelXml.h"
#include "timeline/clips/ClipXml.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/PanScanClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"

namespace {

constexpr const char* kEnvelopeNames[] = {"constant up", "constant down", "linear up", "linear down"};
constexpr std::uint32_t kBothEyes = 2;

/// The clip elements a track holds, with the message given when one turns up in a track of another kind.
struct SClipElement {
    const char* tag;
    EKvClipKind kind;
    const char* mismatch;
};
constexpr std::array<SClipElement, 7> kClipElements = {{
    {"shot", EKvClipKind::Shot,
     "$$$/Errors/TrackClipTypeMismatchOnlyShotAndSequenceTagsAreAllowed=Track/clip type mismatch. Only <shot> and "
     "<sequence> tags are allowed in shot tracks."},
    {"sequence", EKvClipKind::Shot,
     "$$$/Errors/TrackClipTypeMismatchOnlyShotAndSequenceTagsAreAllowed=Track/clip type mismatch. Only <shot> and "
     "<sequence> tags are allowed in shot tracks."},
    {"grading", EKvClipKind::Grading,
     "$$$/Errors/TrackClipTypeMismatchOnlyGradingTagsAreAllowed=Track/clip type mismatch. Only <grading> tags are "
     "allowed in grading tracks."},
    {"mask", EKvClipKind::Mask,
     "$$$/Errors/TrackClipTypeMismatchOnlyMaskTagsAreAllowed=Track/clip type mismatch. Only <mask> tags are allowed "
     "in mask tracks."},
    {"operator", EKvClipKind::Operator,
     "$$$/Errors/TrackClipTypeMismatchOnlyOperatorTagsAreAllowed=Track/clip type mismatch. Only <operator> tags are "
     "allowed in operator tracks."},
    {"sound", EKvClipKind::Sound,
     "$$$/Errors/TrackClipTypeMismatchOnlySoundTagsAreAllowed=Track/clip type mismatch. Only <sound> tags are "
     "allowed in audio tracks."},
    {"panandscan", EKvClipKind::PanScan,
     "$$$/Errors/OnlyOnePanandscanTagIsAllowed=Only one <panandscan> tag allowed in each pan & scan track."},
}};

std::unique_ptr<CKvClip> ReadClip(EKvClipKind kind, CKvXMLReader& reader, std::unique_ptr<CKvError>& error,
                                  double frameRate, const SKvTrackReadContext& context) {
    switch (kind) {
        case EKvClipKind::Shot:
            return CKvShotClip::ReadXml(reader, error, context.reelTable, frameRate, context.reelReuse,
                                        context.compatibility);
        case EKvClipKind::Sound:
            if (!context.sound.opener) {
                // A reader set up without sound files cannot place a sound; the element is passed over.
                SkipModelElement(reader);
                return nullptr;
            }
            return CKvSoundClip::ReadXml(reader, error, context.sound, frameRate);
        case EKvClipKind::Grading:
            return CKvGradingClip::ReadXml(reader, error);
        case EKvClipKind::Mask:
            return CKvMaskClip::ReadXml(reader, error);
        case EKvClipKind::Operator:
            return CKvOperatorClip::ReadXml(reader, error);
        case EKvClipKind::PanScan:
            return CKvPanScanClip::ReadXml(reader, error);
        default:
            return nullptr;
    }
}

}  // namespace

void KvWriteTrackXml(const CKvTrack& track, CKvString& out, std::uint32_t indent) {
    const CKvString pad(std::string(indent, ' ').c_str());
    if (track.GetKind() == EKvClipKind::GroupBegin) {
        out += pad + "<groupbegin></groupbegin>\n";
        return;
    }
    if (track.GetKind() == EKvClipKind::GroupEnd) {
        out += pad + "<groupend></groupend>\n";
        return;
    }
    AppendOpenTag(out, indent, "track");
    const std::uint32_t inner = indent + 2;
    out += XMLElementLine(inner, "visible", track.IsVisible());
    out += XMLElementLine(inner, "audible", track.IsAudible());
    out += XMLElementLine(inner, "locked", track.IsLocked());
    out += XMLElementLine(inner, "collapsed", track.IsCollapsed());
    if (track.GetKind() == EKvClipKind::Operator) {
        out += XMLElementLine(inner, "defaultoperator",
                              track.GetDefaultOperator() != 0 ? "BuiltIn.BlendForeground" : "BuiltIn.Fade");
        const std::int32_t envelope = track.GetDefaultEnvelope();
        out += XMLElementLine(inner, "defaultenvelope", kEnvelopeNames[envelope >= 0 && envelope < 4 ? envelope : 1]);
    }
    if (track.GetStereoEye() != std::int32_t(kBothEyes)) {
        out += XMLElementLine(inner, "stereoeye", std::uint32_t(track.GetStereoEye()));
    }
    for (std::int32_t i = 0; i < track.GetClipCount(); ++i) track.GetClip(i)->WriteXml(out, inner);
    AppendCloseTag(out, indent, "track");
}

std::unique_ptr<CKvTrack> KvReadTrackXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error, double frameRate,
                                         const SKvTrackReadContext& context) {
    auto report = std::make_unique<CKvError>(Tr("$$$/Errors/ParsingCompositionFile=Parsing Composition File"),
                                             reader.GetPath(), 0, 0, EKvSeverity::Error);
    bool visible = true, audible = true, locked = false, collapsed = false;
    std::int32_t defaultOperator = 0, defaultEnvelope = 1;
    std::uint32_t stereoEye = kBothEyes;
    std::unique_ptr<CKvTrack> track;
    const std::size_t depth = reader.GetDepth();  // the track's start tag stands read
    const auto finish = [&](std::unique_ptr<CKvTrack> result) {
        if (report->GetChildCount() > 0) error = std::move(report);
        return result;
    };
    const auto giveUp = [&](std::unique_ptr<CKvError> child) {
        report->AddChild(std::move(child));
        // The rest of the refused track is passed over, so that the timeline goes on after its end tag.
        (void)reader.SkipToDepth(depth - 1);
        return finish(nullptr);
    };
    try {
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) {
                return giveUp(MakeClipReadError(
                    reader, "$$$/Errors/UnexpectedEndOfFileWhileLookingFor=Unexpected End of File while looking for",
                    " </track>"));
            }
            const CKvString tag = reader.GetTagName();
            if (tag.EqualsNoCase("visible")) {
                visible = ReadLeafBool(reader, visible);
            } else if (tag.EqualsNoCase("audible")) {
                audible = ReadLeafBool(reader, audible);
            } else if (tag.EqualsNoCase("locked")) {
                locked = ReadLeafBool(reader, locked);
            } else if (tag.EqualsNoCase("collapsed")) {
                collapsed = ReadLeafBool(reader, collapsed);
            } else if (tag.EqualsNoCase("defaultoperator")) {
                const CKvString value = ReadLeafText(reader);
                if (value.EqualsNoCase("BuiltIn.Fade")) {
                    defaultOperator = 0;
                } else if (value.EqualsNoCase("BuiltIn.BlendForeground")) {
                    defaultOperator = 1;
                } else {
                    return giveUp(
                        MakeClipReadError(reader, "$$$/Errors/UnsupportedOperator=Unsupported operator", ": " + value));
                }
            } else if (tag.EqualsNoCase("defaultenvelope")) {
                const CKvString value = ReadLeafText(reader);
                if (value.EqualsNoCase("constant up")) {
                    defaultEnvelope = 0;
                } else if (!value.EqualsNoCase("constant down")) {
                    // Files hold only the constant envelopes; "constant down" keeps what was read before.
                    return giveUp(
                        MakeClipReadError(reader, "$$$/Errors/UnsupportedEnvelope=Unsupported envelope", ": " + value));
                }
            } else if (tag.EqualsNoCase("stereoeye")) {
                const std::uint32_t eye = ReadLeafUInt(reader, stereoEye);
                stereoEye = eye <= kBothEyes ? eye : stereoEye;
            } else if (const auto* element = [&]() -> const SClipElement* {
                           for (const auto& e : kClipElements) {
                               if (tag.EqualsNoCase(e.tag)) return &e;
                           }
                           return nullptr;
                       }()) {
                if (element->kind == EKvClipKind::PanScan && track) {
                    return giveUp(MakeClipReadError(reader, element->mismatch));
                }
                if (track && track->GetKind() != element->kind) {
                    const auto expected = std::find_if(kClipElements.begin(), kClipElements.end(),
                                                       [&](const auto& e) { return e.kind == track->GetKind(); });
                    return giveUp(MakeClipReadError(reader, expected->mismatch));
                }
                if (!track) track = std::make_unique<CKvTrack>(element->kind);
                std::unique_ptr<CKvError> clipError;
                std::unique_ptr<CKvClip> clip = ReadClip(element->kind, reader, clipError, frameRate, context);
                report->AddChild(std::move(clipError));
                // A clip reader that gave up inside its element leaves the rest of it unread.
                (void)reader.SkipToDepth(depth);
                if (clip) {
                    // Clips read out of order or overlapping are laid end to end.
                    std::int32_t at = clip->GetPosition();
                    if (track->GetClipCount() > 0 && at < track->GetEndFrame()) at = track->GetEndFrame();
                    track->InsertClip(at, std::move(clip));
                }
            } else {
                CKvString message = Tr("$$$/Errors/UnexpectedTagEncountered=Unexpected tag <%s> encountered.");
                message.Replace("%s", tag);
                report->AddChild(std::make_unique<CKvError>(message, reader.GetPath(), std::int32_t(reader.GetLine()),
                                                            std::int32_t(reader.GetColumn()), EKvSeverity::Warning));
                SkipModelElement(reader);
            }
        }
    } catch (const CKvXMLParseError& parseError) {
        return giveUp(MakeParseErrorReport(reader, parseError));
    } catch (const std::exception&) {
        return giveUp(std::make_unique<CKvError>(
            Tr("$$$/Errors/GeneralFatalErrorWhileParsingCompositionFile=General fatal error while parsing "
               "composition file"),
            reader.GetPath(), std::int32_t(reader.GetLine()), std::int32_t(reader.GetColumn()), EKvSeverity::Internal));
    }
    if (!track) return finish(nullptr);
    track->SetVisible(visible);
    track->SetAudible(audible);
    track->SetLocked(locked);
    track->SetCollapsed(collapsed);
    track->SetDefaultOperator(defaultOperator);
    track->SetDefaultEnvelope(defaultEnvelope);
    track->SetStereoEye(std::int32_t(stereoEye));
    return finish(std::move(track));
}
