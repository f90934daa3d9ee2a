#include <algorithm>
#include <cmath>
#include <optional>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Path.h"
#include "core/XMLElementLine.h"
#include "core/XMLReader.h"
#include "grading/GradingLayer.h"
#include "grading/ModelXml.h"
#include "media/assets/ReelTable.h"
#include "media/reels/Reel.h"
#include "timeline/clips/ClipXml.h"
#include "timeline/clips/ShotClip.h"

#include "timeline/GradingElement.h"

namespace {

const char* const kIncomplete = "$$$/Errors/IncompleteShotSequenceDefinition=Incomplete shot/sequence definition";

void WriteLayerBlock(CKvString& out, std::uint32_t indent, const char* tag, const CKvGrading& grading) {
    AppendOpenTag(out, indent, tag);
    if (const CKvGradingLayer* layer = grading.FindLayer(0)) layer->WriteXml(out, indent + 2);
    AppendCloseTag(out, indent, tag);
}

// What the element says of one reel and its asset.
struct ReelValues {
    CKvString guid, originalId, originalName, baseFolder, sequence, aspectRatioCorrection;
    std::uint32_t timeBase = 3;
    std::optional<std::uint32_t> missingFrameMode;
    std::int32_t offset = 0;
    bool flipLeft = false, flopLeft = false, flipRight = false, flopRight = false;
    bool swapEyes = false;
    std::int32_t rightOffset = 0;
    std::uint32_t singleFrameMode = 0;
    double singleFrameSplit = 0.5;
    bool stereoRead = false;
    CKvRef<CKvTransformationStack> stacks[2];  // left, right; null when not read
};

bool ReadReelValue(CKvXMLReader& reader, const CKvString& tag, ReelValues& values) {
    CKvString* texts[] = {&values.guid,       &values.originalId, &values.originalName,
                          &values.baseFolder, &values.sequence,   &values.aspectRatioCorrection};
    const char* const names[] = {"guid",       "originalid", "originalname",
                                 "basefolder", "sequence",   "aspectratiocorrection"};
    for (std::size_t i = 0; i < 6; ++i)
        if (tag.EqualsNoCase(names[i])) {
            *texts[i] = ReadLeafText(reader);
            return true;
        }
    if (tag.EqualsNoCase("timebase")) {
        std::uint32_t value = 0;
        if (ReadLeafText(reader).ToUInt(value, 0, 4)) values.timeBase = value;
    } else if (tag.EqualsNoCase("missingframemode")) {
        std::uint32_t value = 0;
        if (ReadLeafText(reader).ToUInt(value)) values.missingFrameMode = value;
    } else if (tag.EqualsNoCase("offset")) {
        values.offset = ReadLeafInt(reader, values.offset);
    } else if (tag.EqualsNoCase("reelmirrorh")) {
        values.flipLeft = ReadLeafBool(reader, values.flipLeft);
    } else if (tag.EqualsNoCase("reelmirrorv")) {
        values.flopLeft = ReadLeafBool(reader, values.flopLeft);
    } else if (tag.EqualsNoCase("swapstereoeyes")) {
        values.swapEyes = ReadLeafBool(reader, values.swapEyes);
    } else {
        return false;
    }
    return true;
}

}  // namespace

void CKvShotClip::WriteXmlBody(const CKvTimelineReel& reel, CKvString& out, std::uint32_t indent, bool rightEye) const {
    const CKvAsset& asset = *reel.GetAsset();
    const bool hasFiles =
        asset.GetReel() || asset.GetKind() == EAssetKind::VideoFile || asset.GetKind() == EAssetKind::Placeholder;
    if (!hasFiles) {
        // A solid colour: its source text stands for the file.
        CKvString source;
        (void)reel.BuildSourceTerm(source, 0, false, false, CKvString(), 0, nullptr);
        out += XMLElementLine(indent, "basefolder", "");
        out += XMLElementLine(indent, "sequence", source);
        return;
    }
    const CKvString& path =
        asset.GetReel() || asset.GetKind() == EAssetKind::VideoFile ? asset.GetPath() : reel.GetPath();
    out +=
        XMLElementLine(indent, "timebase", asset.FollowsTable() ? 3 : static_cast<std::int32_t>(asset.GetTimeBase()));
    out += XMLElementLine(indent, "missingframemode", asset.GetMissingFrameMode());
    out += XMLElementLine(indent, "offset", asset.GetOffset());
    // Inside the project folder the folder is written relative to it, so that the project can move.
    CKvString folder;
    CKvString name;
    CKvEnvironment::Instance().SplitPathRelativeToProject(path, folder, name);
    out += XMLElementLine(indent, "basefolder", folder);
    out += XMLElementLine(indent, "sequence", name);
    if (!asset.GetAspectRatioCorrection().IsEmpty())
        out += XMLElementLine(indent, "aspectratiocorrection", asset.GetAspectRatioCorrection());
    if (rightEye) return;

    AppendOpenTag(out, indent, "stereo");
    const std::uint32_t in = indent + 2;
    out += XMLElementLine(in, "mirrorh", asset.GetFlip(0));
    out += XMLElementLine(in, "mirrorv", asset.GetFlop(0));
    out += XMLElementLine(in, "rmirrorh", asset.GetFlip(1));
    out += XMLElementLine(in, "rmirrorv", asset.GetFlop(1));
    out += XMLElementLine(in, "swapeyes", asset.GetSwapEyes());
    if (!m_rightReel) out += XMLElementLine(in, "roffset", asset.GetRightOffset());
    AppendOpenTag(out, in, "correction");
    m_correction->WriteXml(out, in + 2, true, nullptr);
    AppendCloseTag(out, in, "correction");
    if (!m_leftGrading->IsNeutral() || !m_rightGrading->IsNeutral()) {
        AppendOpenTag(out, in, "colorcorrection");
        if (!m_leftGrading->IsNeutral()) WriteLayerBlock(out, in + 2, "left", *m_leftGrading);
        if (!m_rightGrading->IsNeutral()) WriteLayerBlock(out, in + 2, "right", *m_rightGrading);
        AppendCloseTag(out, in, "colorcorrection");
    }
    AppendOpenTag(out, in, "transformationstack");
    for (int eye = 0; eye < 2; ++eye) {
        const char* side = eye == 0 ? "left" : "right";
        AppendOpenTag(out, in + 2, side);
        asset.GetTransformationStack(eye).WriteXml(out, in + 4);
        AppendCloseTag(out, in + 2, side);
    }
    AppendCloseTag(out, in, "transformationstack");
    AppendOpenTag(out, in, "adjustment");
    m_adjustment->WriteXml(out, in + 2, true, nullptr);
    AppendCloseTag(out, in, "adjustment");
    AppendOpenTag(out, in, "floatingwindow");
    m_floatingWindow->WriteXml(out, in + 2);
    AppendCloseTag(out, in, "floatingwindow");
    AppendOpenTag(out, in, "singleframestereo");
    out += XMLElementLine(in + 2, "mode", asset.GetSingleFrameStereoMode());
    out += XMLElementLine(in + 2, "split", ModelDoubleText(asset.GetSingleFrameStereoSplit()));
    AppendCloseTag(out, in, "singleframestereo");
    AppendCloseTag(out, indent, "stereo");

    if (HasWhiteBalance()) {
        AppendOpenTag(out, indent, "bayerwb");
        const char* const names[] = {"red", "green1", "green2", "blue"};
        for (std::size_t i = 0; i < 4; ++i) out += XMLElementLine(in, names[i], ModelDoubleText(m_whiteBalance[i]));
        AppendCloseTag(out, indent, "bayerwb");
    }
    if (m_metadata->GetCount() > 0) {
        AppendOpenTag(out, indent, "properties");
        m_metadata->WriteXml(out, in);
        AppendCloseTag(out, indent, "properties");
    }
}

void CKvShotClip::WriteXml(CKvString& out, std::uint32_t indent) const {
    if (m_duration == 0) return;
    const std::uint32_t in = indent + 2;
    AppendOpenTag(out, indent, "shot");
    out += XMLElementLine(in, "guid", m_reel->GetGuid().ToText());
    if (!m_reel->GetReelId().IsEmpty()) out += XMLElementLine(in, "originalid", m_reel->GetReelId());
    if (!m_reel->GetReelName().IsEmpty()) out += XMLElementLine(in, "originalname", m_reel->GetReelName());
    WriteXmlBody(*m_reel, out, in, false);
    if (m_rightReel) {
        AppendOpenTag(out, in, "righteye");
        WriteXmlBody(*m_rightReel, out, in + 2, true);
        AppendCloseTag(out, in, "righteye");
    }
    const bool reversed = IsReversed();
    out += XMLElementLine(in, "timelineposition", m_position);
    out += XMLElementLine(in, "startframe", reversed ? m_sourceOut + 1 : m_sourceIn);
    out += XMLElementLine(in, "endframe", reversed ? m_sourceIn : m_sourceOut - 1);
    out += XMLElementLine(in, "reverse", reversed);
    if (m_stretched) out += XMLElementLine(in, "duration", static_cast<std::uint32_t>(m_duration));
    out += XMLElementLine(in, "mirrorh", m_mirrorH);
    out += XMLElementLine(in, "mirrorv", m_mirrorV);
    const bool colorSpaceNeutral = m_colorSpaceGrading->IsNeutral();
    if (m_colorOverride || !colorSpaceNeutral) {
        AppendOpenTag(out, in, "colorspace");
        out += XMLElementLine(in + 2, "override", m_colorOverride);
        if (!colorSpaceNeutral)
            if (const CKvGradingLayer* layer = m_colorSpaceGrading->FindLayer(0)) layer->WriteXml(out, in + 2);
        AppendCloseTag(out, in, "colorspace");
    }
    AppendOpenTag(out, in, "grading");
    m_grading->WriteXml(out, in + 2);
    if (!m_mask->HoldsNoShape()) {
        AppendOpenTag(out, in + 2, "mask");
        out += XMLElementLine(in + 4, "name", GetNameOrDefault());
        AppendOpenTag(out, in + 4, "data");
        WriteNamedMask(out, in + 4);
        AppendCloseTag(out, in + 4, "data");
        AppendCloseTag(out, in + 2, "mask");
    }
    AppendCloseTag(out, in, "grading");
    AppendOpenTag(out, in, "notes");
    m_notes->WriteXml(out, in, true);
    AppendCloseTag(out, in, "notes");
    AppendCloseTag(out, indent, "shot");
}

namespace {

// Everything a shot element says, gathered before the shot is built.
using Error = std::unique_ptr<CKvError>;

struct ShotValues {
    ReelValues main;
    ReelValues right;
    bool hasRight = false;
    std::int32_t position = 0;
    std::int32_t startFrame = 0;
    std::int32_t endFrame = 2147483646;
    std::int64_t duration = -1;
    bool reverse = false;
    std::uint32_t inHandle = 0;
    std::uint32_t outHandle = 0;
    bool mirrorH = false;
    bool mirrorV = false;
    bool colorOverride = false;
    std::unique_ptr<CKvGradingLayer> colorSpaceLayer;
    double whiteBalance[4] = {1.0, 1.0, 1.0, 1.0};
    CKvRef<CKvPanScan> correction;
    CKvRef<CKvPanScan> adjustment;
    CKvRef<CKvFloatingWindow> floatingWindow;
    CKvRef<CKvGrading> leftGrading;
    CKvRef<CKvGrading> rightGrading;
    CKvRef<CKvKeyframedGrading> grading;
    CKvRef<CKvMask> mask;
    std::unique_ptr<CKvMetadata> properties;
    CKvRef<CKvAnnotations> notes;
    bool notesRead = false;
    Error notesError;  // a notes element that does not read is reported while the shot is still built
};

// Each block reader stands after its start tag and returns after its end tag; false with `error` set on failure.
bool Fail(CKvXMLReader& reader, Error& error, const char* literal) {
    error = MakeClipReadError(reader, literal);
    return false;
}

bool ReadLayers(CKvXMLReader& reader, Error& error, CKvRef<CKvGrading>& grading) {
    grading = MakeRef<CKvGrading>();
    while (!reader.NextElement() && !reader.IsAtEnd()) {
        if (!reader.GetTagName().EqualsNoCase("shader")) {
            SkipModelElement(reader);
            continue;
        }
        std::unique_ptr<CKvGradingLayer> layer = CKvGradingLayer::ReadXml(reader, error);
        if (!layer) return false;
        if (!layer->GetShaderId().IsEmpty()) grading->AddLayer(std::move(layer));
    }
    return true;
}

// Hands each "left" and "right" child of a block to `read` (true for left); other children are skipped. False as
// soon as `read` is.
template <class Read>
bool ReadEyeChildren(CKvXMLReader& reader, Read&& read) {
    while (!reader.NextElement() && !reader.IsAtEnd()) {
        const CKvString side = reader.GetTagName();
        const bool left = side.EqualsNoCase("left");
        if (!left && !side.EqualsNoCase("right")) {
            SkipModelElement(reader);
            continue;
        }
        if (!read(left)) return false;
    }
    return true;
}

bool ReadStereo(CKvXMLReader& reader, Error& error, ShotValues& shot, ReelValues& reel, bool rightEye) {
    reel.stereoRead = true;
    while (!reader.NextElement() && !reader.IsAtEnd()) {
        const CKvString tag = reader.GetTagName();
        if (tag.EqualsNoCase("mirrorh")) {
            (rightEye ? reel.flipRight : reel.flipLeft) = ReadLeafBool(reader, false);
        } else if (tag.EqualsNoCase("mirrorv")) {
            (rightEye ? reel.flopRight : reel.flopLeft) = ReadLeafBool(reader, false);
        } else if (tag.EqualsNoCase("swapeyes")) {
            reel.swapEyes = ReadLeafBool(reader, reel.swapEyes);
        } else if (rightEye) {
            SkipModelElement(reader);
        } else if (tag.EqualsNoCase("rmirrorh")) {
            reel.flipRight = ReadLeafBool(reader, reel.flipRight);
        } else if (tag.EqualsNoCase("rmirrorv")) {
            reel.flopRight = ReadLeafBool(reader, reel.flopRight);
        } else if (tag.EqualsNoCase("roffset")) {
            reel.rightOffset = ReadLeafInt(reader, reel.rightOffset);
        } else if (tag.EqualsNoCase("correction") || tag.EqualsNoCase("adjustment")) {
            const bool correction = tag.EqualsNoCase("correction");
            CKvRef<CKvPanScan>& slot = correction ? shot.correction : shot.adjustment;
            if (slot)
                return Fail(reader, error,
                            correction ? "$$$/Errors/DuplicateCorrectionTagInTheStereoSectionOfAShotDefinition="
                                         "Duplicate <correction> tag in the <stereo> section of a shot definition"
                                       : "$$$/Errors/DuplicateAdjustmentTagInTheStereoSectionOfAShotDefinition="
                                         "Duplicate <adjustment> tag in the <stereo> section of a shot definition");
            slot = CKvPanScan::ReadXml(reader, correction ? nullptr : shot.floatingWindow.Get(), nullptr, error);
            if (!slot) return false;
        } else if (tag.EqualsNoCase("floatingwindow")) {
            if (shot.floatingWindow)
                return Fail(reader, error,
                            "$$$/Errors/DuplicateFloatingwindowTagInTheStereoSectionOfAShotDefinition=Duplicate "
                            "<floatingwindow> tag in the <stereo> section of a shot definition");
            shot.floatingWindow = CKvFloatingWindow::ReadXml(reader, error);
            if (!shot.floatingWindow) return false;
        } else if (tag.EqualsNoCase("colorcorrection")) {
            const bool read = ReadEyeChildren(reader, [&](bool left) {
                CKvRef<CKvGrading>& slot = left ? shot.leftGrading : shot.rightGrading;
                if (slot) {
                    error = MakeClipReadError(reader,
                                              "$$$/Errors/DuplicateTagInTheColorcorrectionSectionOfAShotDefinition="
                                              "Duplicate <%s> tag in the <colorcorrection> section of a shot "
                                              "definition");
                    // The message names the side in place of its "%s".
                    CKvString message = error->GetMessage();
                    const int at = message.Find("%s");
                    if (at >= 0) message = message.Left(at) + (left ? "left" : "right") + message.Mid(at + 2);
                    error = std::make_unique<CKvError>(message, error->GetFile(), error->GetLine(), error->GetColumn());
                    return false;
                }
                return ReadLayers(reader, error, slot);
            });
            if (!read) return false;
        } else if (tag.EqualsNoCase("singleframestereo")) {
            while (!reader.NextElement() && !reader.IsAtEnd()) {
                const CKvString child = reader.GetTagName();
                if (child.EqualsNoCase("mode")) {
                    std::uint32_t mode = 0;
                    if (ReadLeafText(reader).ToUInt(mode, 0, 4)) reel.singleFrameMode = mode;
                } else if (child.EqualsNoCase("split")) {
                    double split = 0;
                    if (ReadLeafText(reader).ToDouble(split, 0, 1)) reel.singleFrameSplit = split;
                } else {
                    SkipModelElement(reader);
                }
            }
        } else if (tag.EqualsNoCase("transformationstack")) {
            const bool read = ReadEyeChildren(reader, [&](bool left) {
                CKvRef<CKvTransformationStack>& slot = reel.stacks[left ? 0 : 1];
                if (slot)
                    return Fail(reader, error,
                                left ? "$$$/Errors/DuplicateLeftTagInATransformationStackDefinition=Duplicate <left> "
                                       "tag in a transformation stack definition"
                                     : "$$$/Errors/DuplicateRightTagInATransformationStackDefinition=Duplicate "
                                       "<right> tag in a transformation stack definition");
                slot = CKvTransformationStack::ReadXml(reader, error);
                return slot != nullptr;
            });
            if (!read) return false;
        } else {
            SkipModelElement(reader);
        }
    }
    return true;
}

// The grading element's own keyframes, or the short LUT form of command-line compositions.
bool ReadGrading(CKvXMLReader& reader, Error& error, ShotValues& shot) {
    SKvGradingElement element;
    if (!KvReadGradingElement(reader, element, error,
                              "$$$/Errors/DuplicateMaskTagInAShotDefinition=Duplicate <mask> tag in a shot definition"))
        return false;
    shot.grading = element.grading;
    shot.mask = element.mask;
    return true;
}

bool ReadShotChild(CKvXMLReader& reader, Error& error, ShotValues& shot) {
    const CKvString tag = reader.GetTagName();
    if (ReadReelValue(reader, tag, shot.main)) return true;
    if (tag.EqualsNoCase("timelineposition")) {
        shot.position = ReadLeafInt(reader, shot.position);
    } else if (tag.EqualsNoCase("startframe")) {
        shot.startFrame = ReadLeafInt(reader, shot.startFrame);
    } else if (tag.EqualsNoCase("endframe")) {
        shot.endFrame = ReadLeafInt(reader, shot.endFrame);
    } else if (tag.EqualsNoCase("duration")) {
        std::uint32_t value = 0;
        if (ReadLeafText(reader).ToUInt(value, 0, std::uint32_t{kKvUnlimitedFrames})) shot.duration = value;
    } else if (tag.EqualsNoCase("inhandle")) {
        shot.inHandle = ReadLeafUInt(reader, shot.inHandle);
    } else if (tag.EqualsNoCase("outhandle")) {
        shot.outHandle = ReadLeafUInt(reader, shot.outHandle);
    } else if (tag.EqualsNoCase("reverse")) {
        shot.reverse = ReadLeafBool(reader, shot.reverse);
    } else if (tag.EqualsNoCase("mirrorh")) {
        shot.mirrorH = ReadLeafBool(reader, shot.mirrorH);
    } else if (tag.EqualsNoCase("mirrorv")) {
        shot.mirrorV = ReadLeafBool(reader, shot.mirrorV);
    } else if (tag.EqualsNoCase("righteye")) {
        shot.hasRight = true;
        while (!reader.NextElement() && !reader.IsAtEnd()) {
            const CKvString child = reader.GetTagName();
            if (child.EqualsNoCase("reelmirrorh")) {
                shot.right.flipRight = ReadLeafBool(reader, shot.right.flipRight);
            } else if (child.EqualsNoCase("reelmirrorv")) {
                shot.right.flopRight = ReadLeafBool(reader, shot.right.flopRight);
            } else if (child.EqualsNoCase("stereo")) {
                if (!ReadStereo(reader, error, shot, shot.right, true)) return false;
            } else if (!ReadReelValue(reader, child, shot.right)) {
                SkipModelElement(reader);
            }
        }
    } else if (tag.EqualsNoCase("stereo")) {
        return ReadStereo(reader, error, shot, shot.main, false);
    } else if (tag.EqualsNoCase("colorspace")) {
        while (!reader.NextElement() && !reader.IsAtEnd()) {
            const CKvString child = reader.GetTagName();
            if (child.EqualsNoCase("override")) {
                shot.colorOverride = ReadLeafBool(reader, shot.colorOverride);
            } else if (child.EqualsNoCase("shader")) {
                if (shot.colorSpaceLayer)
                    return Fail(reader, error,
                                "$$$/Errors/DuplicateCSpaceTagInReelDefinition=Duplicate <colorspace> tag in a reel "
                                "definition");
                shot.colorSpaceLayer = CKvGradingLayer::ReadXml(reader, error);
                if (!shot.colorSpaceLayer) return false;
            } else {
                SkipModelElement(reader);
            }
        }
    } else if (tag.EqualsNoCase("bayerwb")) {
        const char* const names[] = {"red", "green1", "green2", "blue"};
        while (!reader.NextElement() && !reader.IsAtEnd()) {
            const CKvString child = reader.GetTagName();
            bool known = false;
            for (std::size_t i = 0; i < 4 && !known; ++i)
                if (child.EqualsNoCase(names[i])) {
                    shot.whiteBalance[i] = ReadLeafDouble(reader, shot.whiteBalance[i]);
                    known = true;
                }
            if (!known) SkipModelElement(reader);
        }
    } else if (tag.EqualsNoCase("grading")) {
        if (shot.grading)
            return Fail(reader, error,
                        "$$$/Errors/DuplicateGradingTagInAShotDefinition=Duplicate <grading> tag in a shot definition");
        return ReadGrading(reader, error, shot);
    } else if (tag.EqualsNoCase("notes")) {
        if (shot.notesRead)
            return Fail(reader, error,
                        "$$$/Errors/DuplicateNotesTagInAShotDefinition=Duplicate <notes> tag in a shot definition");
        shot.notesRead = true;
        shot.notes = CKvAnnotations::ReadXml(reader, shot.notesError);
    } else if (tag.EqualsNoCase("properties")) {
        if (shot.properties)
            return Fail(reader, error,
                        "$$$/Errors/DuplicatePropertiesTagInReelDefinition=Duplicate <properties> tag in a reel "
                        "definition");
        shot.properties = ReadMetadata(reader, error);
        if (!shot.properties) return false;
    } else {
        SkipModelElement(reader);
    }
    return true;
}

// The reel an element names: by reuse, by opening the file, as a solid colour, or as a placeholder.
// `pairOf`: the main reel of a shot whose right eye is sought; a camera's partner file stands in for a missing one.
CKvTimelineReel* FindShotReel(const ReelValues& values, CKvReelTable& table, const CKvReelReuseMap* reuse,
                              const CKvTimelineReel* pairOf = nullptr) {
    if (!values.guid.IsEmpty() && reuse) {
        // An open reel whose source went while it was open is left to the composition it belongs to: the element
        // is read as the file tells it, onto a reel that is not loaded.
        const auto open = reuse->find(values.guid);
        const bool there = open != reuse->end() && open->second && open->second->GetAsset() != nullptr &&
                           open->second->GetAsset()->IsOnDisk();
        if (there)
            if (CKvTimelineReel* adopted = table.AdoptReel(values.guid, *reuse)) return adopted;
    }
    CKvString sequence = values.sequence;
    sequence.Replace("?", "#");
    if (values.baseFolder.IsEmpty() && sequence.GetLength() >= 4 && sequence.Left(4).EqualsNoCase("*rgb")) {
        float rgba[4] = {0, 0, 0, 1};
        const CKvString numbers = sequence.Mid(4);
        int start = 0;
        for (int i = 0; i < 4; ++i) {
            const int comma = numbers.Find(",", start);
            double value = 0;
            if (numbers.Mid(start, comma < 0 ? numbers.GetLength() - start : comma - start).ToDouble(value))
                rgba[i] = static_cast<float>(value);
            if (comma < 0) break;
            start = comma + 1;
        }
        return table.GetSolidColorReel(rgba);
    }
    // A folder written relative to the project opens from the project folder the timeline names.
    CKvString folder = values.baseFolder;
    if (!folder.IsEmpty()) {
        folder.ReplaceNumberFormats();
        folder.NormalizePath();
        const CKvString& project = table.GetBaseFolder();
        if (!IsAbsolutePath(folder) && !project.IsEmpty())
            folder = folder.IsEmpty() ? project : MakeAbsolutePath(folder, project);
    }
    const CKvString path = MakePath(CKvString(), folder, sequence, CKvString());
    if (!values.baseFolder.IsEmpty())
        if (CKvTimelineReel* opened = table.OpenMovie(path, true)) return opened;
    if (CKvTimelineReel* known = table.FindReel(path)) return known;
    if (pairOf && !pairOf->IsPlaceholder()) {
        bool partnerIsRight = false;
        if (CKvTimelineReel* partner = table.MatchR3DStereoPair(*pairOf, partnerIsRight)) return partner;
    }
    return table.GetOrCreateReel(path);
}

void ApplyReelValues(const ReelValues& values, CKvTimelineReel& reel, const CKvReelTable& table) {
    CKvAsset* asset = reel.MakeAssetUnique();
    if (values.timeBase != 3) {
        auto base = static_cast<ETimeBase>(values.timeBase);
        if (!asset->SupportsTimeBase(base)) base = ETimeBase::FrameIndex;
        asset->SetFollowsTable(false);
        asset->SetTimeCodeScanMode(base, base);
        // The scanned reel keys its keyframe groups in the order of this time base: files, frames or time code.
        if (CKvReel* scanned = asset->GetReel())
            scanned->LoadMetadata(base == ETimeBase::FrameIndex ? 0 : base == ETimeBase::SequenceNumber ? 1 : 2);
    } else {
        asset->SetTimeCodeScanMode(table.GetTimeCodeScanMode(), table.GetSecondaryTimeCodeScanMode());
    }
    if (values.missingFrameMode)  // every mode above 1 counts as 1, also past the 32-bit signed range
        asset->SetMissingFrameMode(static_cast<std::int32_t>(std::min<std::uint32_t>(*values.missingFrameMode, 1)));
    else if (reel.HasMissingFrames())
        asset->SetMissingFrameMode(1);
    asset->SetOffset(values.offset);
    asset->SetFlip(0, values.flipLeft);
    asset->SetFlop(0, values.flopLeft);
    asset->SetFlip(1, values.flipRight);
    asset->SetFlop(1, values.flopRight);
    if (values.stereoRead) {
        asset->SetRightOffset(values.rightOffset);
        asset->SetSwapEyes(values.swapEyes);
        asset->SetSingleFrameStereoMode(values.singleFrameMode);
        asset->SetSingleFrameStereoSplit(values.singleFrameSplit);
        for (int eye = 0; eye < 2; ++eye)
            if (values.stacks[eye]) asset->SetTransformationStack(eye, values.stacks[eye]);
        asset->SetOwnEyeSettings(true);
    } else if (values.swapEyes) {
        asset->SetSwapEyes(true);
    }
    if (!values.aspectRatioCorrection.IsEmpty()) asset->SetAspectRatioCorrection(values.aspectRatioCorrection);
    if (!values.originalId.IsEmpty()) reel.SetReelId(values.originalId);
    if (!values.originalName.IsEmpty()) reel.SetReelName(values.originalName);
    CKvGuid guid;
    if (!values.guid.IsEmpty() && guid.FromText(values.guid)) reel.SetGuid(guid);
}

}  // namespace

void CKvShotClip::ApplyCompatibility(CKvShotClip& clip, EKvCompatibilityMode mode, std::int32_t inHandle) {
    if (mode == EKvCompatibilityMode::Current) return;
    // Versions 2 to 4 keyed the correction from the start of the source's room before the clip.
    clip.m_correction->ShiftKeyframes(-double(clip.GetForwardHeadRoom()), true);
    if (mode != EKvCompatibilityMode::Version3 || inHandle == 0) return;
    // Versions 2 and 3 timed gradings, masks and notes from the in handle, not from the clip's first frame.
    clip.GetKeyframedGrading().ShiftKeyframes(inHandle, false);
    if (CKvMask* mask = clip.GetWritableMask()) mask->ShiftKeyframes(inHandle, true);
    clip.m_notes->ShiftFrames(inHandle);
}

std::unique_ptr<CKvShotClip> CKvShotClip::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error,
                                                  CKvReelTable& reelTable, double frameRate,
                                                  const CKvReelReuseMap* reelReuse,
                                                  EKvCompatibilityMode compatibility) {
    ShotValues shot;
    const EKvChildWalk walk = ReadClipChildren(reader, error, kIncomplete,
                                               [&](const CKvString&) { return ReadShotChild(reader, error, shot); });
    if (walk != EKvChildWalk::Read) return nullptr;
    if (shot.main.sequence.IsEmpty()) {
        error = MakeClipReadError(reader, kIncomplete);
        return nullptr;
    }
    CKvTimelineReel* reel = FindShotReel(shot.main, reelTable, reelReuse);
    if (!reel) {
        error = std::make_unique<CKvError>(
            CKvDictionary::Instance().Translate(CKvString("$$$/Errors/InternalError=Internal error")));
        return nullptr;
    }
    if (reel->GetAsset()->GetFrameCount() == kKvUnlimitedFrames && shot.duration == -1 && shot.startFrame == 0 &&
        shot.endFrame == 2147483646) {
        error = MakeClipReadError(reader, "$$$/Errors/ShotSequenceCouldNotBeFound=Shot/sequence could not be found",
                                  " (" + shot.main.sequence + ")");
        return nullptr;
    }
    ApplyReelValues(shot.main, *reel, reelTable);

    const std::int32_t sourceIn = shot.reverse ? shot.endFrame : shot.startFrame;
    const std::int32_t sourceOut = shot.reverse ? shot.startFrame - 1 : shot.endFrame + 1;
    auto clip = std::make_unique<CKvShotClip>(shot.position, frameRate, CKvRef<CKvTimelineReel>::Retain(reel), sourceIn,
                                              sourceOut, static_cast<std::int32_t>(shot.duration), shot.grading,
                                              shot.mask, shot.notes);
    std::int32_t handle =
        static_cast<std::int32_t>(std::min<std::int64_t>(shot.inHandle, std::int64_t{clip->m_duration} - 1));
    const std::int32_t inHandle = std::max(handle, 0);
    if (handle > 0) {
        clip->m_duration -= handle;
        clip->TrimHead(handle);
    }
    handle = static_cast<std::int32_t>(std::min<std::int64_t>(shot.outHandle, std::int64_t{clip->m_duration} - 1));
    if (handle > 0) {
        clip->TrimTail(-handle);
        clip->m_duration -= handle;
    }
    clip->m_mirrorH = shot.mirrorH;
    clip->m_mirrorV = shot.mirrorV;
    clip->m_colorOverride = shot.colorOverride;
    if (shot.colorSpaceLayer)
        if (CKvGradingLayer* layer = clip->m_colorSpaceGrading->GetLayer(0)) layer->ShareData(*shot.colorSpaceLayer);
    // The stereo pan and scans always pan in percent and mirror for the right eye, whatever the file says.
    for (CKvRef<CKvPanScan>* read : {&shot.correction, &shot.adjustment}) {
        if (!*read) continue;
        CKvPanScan::Flags flags = (*read)->GetFlags();
        flags.panXPercent = flags.panYPercent = true;
        flags.mirrorPanX = flags.mirrorPanY = flags.mirrorRotation = flags.mirrorScale = true;
        (*read)->SetFlags(flags);
    }
    if (shot.correction) clip->m_correction = shot.correction;
    if (shot.adjustment) clip->m_adjustment = shot.adjustment;
    if (shot.floatingWindow) clip->m_floatingWindow = shot.floatingWindow;
    if (shot.leftGrading) clip->m_leftGrading = shot.leftGrading;
    if (shot.rightGrading) clip->m_rightGrading = shot.rightGrading;
    if (shot.properties) clip->m_metadata = std::move(shot.properties);
    std::copy(shot.whiteBalance, shot.whiteBalance + 4, clip->m_whiteBalance.begin());

    if (shot.hasRight) {
        if (shot.right.sequence.IsEmpty()) {
            error = MakeClipReadError(reader, kIncomplete);
            return nullptr;
        }
        CKvTimelineReel* right = FindShotReel(shot.right, reelTable, reelReuse, reel);
        if (!right) {
            error = std::make_unique<CKvError>(
                CKvDictionary::Instance().Translate(CKvString("$$$/Errors/InternalError=Internal error")));
            return nullptr;
        }
        // The right asset takes the shot's four flips (its own block may add its eye's) and only its own eye swap.
        ReelValues values = shot.right;
        values.flipLeft = shot.main.flipLeft;
        values.flopLeft = shot.main.flopLeft;
        values.flipRight = shot.main.flipRight || shot.right.flipRight;
        values.flopRight = shot.main.flopRight || shot.right.flopRight;
        values.stereoRead = false;
        ApplyReelValues(values, *right, reelTable);
        clip->m_rightReel = CKvRef<CKvTimelineReel>::Retain(right);
    }
    ApplyCompatibility(*clip, compatibility, inHandle);
    if (shot.notesError) error = std::move(shot.notesError);
    return clip;
}
