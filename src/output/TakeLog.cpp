#include "output/TakeLog.h"

#include <cstdio>

#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/TimeCode.h"
#include "core/settings/Settings.h"
#include "formats/ImageFileIO.h"
#include "media/assets/Asset.h"
#include "media/assets/TimelineReel.h"
#include "media/reels/Reel.h"
#include "media/reels/ReelSequence.h"
#include "media/sound/SoundSource.h"
#include "output/JobErrorCodes.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"

namespace {

// The reference frame's properties that the 201 record reads.
class CFilmFacts {
public:
    explicit CFilmFacts(const CKvStillImage& image) : m_image(image) {}

    [[nodiscard]] const CKvString* Find(const char* name) const {
        for (const auto& [key, value] : m_image.Properties())
            if (key.EqualsNoCase(name)) return &value;
        return nullptr;
    }
    [[nodiscard]] CKvString Text(const char* name) const {
        const CKvString* value = Find(name);
        return value ? *value : CKvString();
    }
    [[nodiscard]] std::int32_t Int(const char* name, std::int32_t fallback) const {
        std::int32_t value = fallback;
        if (const CKvString* text = Find(name)) (void)text->ToInt(value);
        return value;
    }

private:
    const CKvStillImage& m_image;
};

// "16", "2P", "3P", "35" or two blanks; a frame with a film manufacturer is 35 mm when it names no gauge.
[[nodiscard]] CKvString FilmGauge(const CFilmFacts& facts) {
    static const char* const kGauges[] = {"16", "2P", "3P", "35"};
    CKvString gauge("  ");
    if (facts.Find("Src.FilmGaugeAndFormatCode")) {
        const std::int32_t code = facts.Int("Src.FilmGaugeAndFormatCode", 5);
        if (code >= 1 && code <= 4) gauge = kGauges[code - 1];
    }
    if (gauge == "  " && facts.Find("Src.EdgeCodeFilmManufacturer")) gauge = "35";
    return gauge;
}

[[nodiscard]] CKvString FilmManufacturer(const CFilmFacts& facts) {
    static const char* const kMakers[] = {"AGFA ", "EASTM", "FUJI "};
    if (!facts.Find("Src.EdgeCodeFilmManufacturer")) return CKvString("     ");
    const std::int32_t code = facts.Int("Src.EdgeCodeFilmManufacturer", 4);
    return CKvString(code >= 1 && code <= 3 ? kMakers[code - 1] : "     ");
}

// A text padded on the left with "0" to the width, as "%06s" pads in the log's own printf.
[[nodiscard]] CKvString ZeroPadded(const CKvString& text, int width) {
    return text.GetLength() >= width ? text : CKvString::Repeat('0', width - text.GetLength()) + text;
}

[[nodiscard]] CKvString Footage(const CFilmFacts& facts) {
    CKvString footage = ZeroPadded(facts.Text("Src.FilmFeet"), 6) + "+" + ZeroPadded(facts.Text("Src.FilmFrames"), 2) +
                        " p" + facts.Text("Src.FilmPerfPosition");
    if (footage.EndsWith(CKvString(" p"))) footage += " ";
    return footage;
}

[[nodiscard]] CKvString Printed(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return CKvString(text);
}

}  // namespace

bool CKvTakeLog::Open(CKvTimeline& timeline, const CKvString& pathTemplate, double frameRate, bool subfolders,
                      int& code, CKvString& error) {
    m_timeline = &timeline;
    m_template = pathTemplate;
    m_frameRate = frameRate > 0 ? frameRate : 24.0;
    m_subfolders = subfolders;
    m_master = timeline.FindFirstTrack(EKvClipKind::Shot);
    if (!m_master) {
        code = jobcode::kNoMasterTrack;
        error = CKvString("Could not determine the master video track, internal error");
        return false;
    }
    CKvString drive, folder, name;
    SplitPath(pathTemplate, &drive, &folder, &name, nullptr);
    m_path = MakePath(drive, folder, name, CKvString(".flx"));
    m_file.reset(std::fopen(m_path.GetText(), "wb"));
    if (!m_file) {
        code = jobcode::kFlexNotOpened;
        error = CKvString("Could not open the FLEx file for writing");
        return false;
    }
    Write(CKvString("000 Manufacturer Korvex     No.     Equip Tintara    Version 2007     FLEx 1005\n\n"));
    return true;
}

void CKvTakeLog::Write(const CKvString& text) {
    CKvString crlf = text;
    crlf.Replace(CKvString("\n"), CKvString("\r\n"));
    std::fwrite(crlf.GetText(), 1, static_cast<std::size_t>(crlf.GetLength()), m_file.get());
}

CKvTakeLog::ENext CKvTakeLog::Next(std::int32_t from, CKvTake& take, int& code, CKvString& error) {
    const auto fail = [&](int failure, const char* text) {
        code = failure;
        error = CKvString(text);
        return ENext::Failed;
    };
    CKvShotClip* clip = nullptr;
    for (std::int32_t i = 0; i < m_master->GetClipCount() && !clip; ++i)
        if (m_master->GetClip(i)->GetEnd() > from) clip = dynamic_cast<CKvShotClip*>(m_master->GetClip(i));
    if (!clip) return ENext::NoMoreTakes;
    const std::int32_t first = std::max(from, clip->GetPosition());
    CKvAsset* asset = clip->GetReel() ? clip->GetReel()->GetAsset() : nullptr;
    CKvReel* reel = asset ? asset->GetReel() : nullptr;
    CKvReelSequence* entry =
        reel ? reel->GetSequence(static_cast<std::uint32_t>(first - clip->GetPosition())) : nullptr;
    if (!entry)
        return fail(jobcode::kTakeReelNotSequence,
                    "Can't render takes to folders with placeholder or other non-sequence reels");
    reel->AssignKeyframes();
    const std::int32_t n = entry->GetFrameNumber();
    const CKvString stem = "Frame" + CKvString::FromInt(n);

    // The take UID: from the reel, else numbered by the timeline; four characters, padded with "0".
    const auto uidOf = [&] {
        const CKvProperty* value = reel->GetMetadataValue(entry, stem + ".TakeUID");
        return value ? value->GetString() : CKvString();
    };
    CKvString uid = uidOf();
    if (uid.IsEmpty() || uid.GetLength() > 4) {
        m_timeline->CollectTakeProperties(false);
        uid = uidOf();
    }
    if (uid.IsEmpty() || uid.GetLength() > 4)
        return fail(jobcode::kTakeUidInvalid, "Invalid or missing take UID in reel metadata");
    uid = ZeroPadded(uid, 4);
    const auto metadata = [&](const char* key) {
        const CKvProperty* value = reel->GetMetadataValue(entry, stem + key);
        return value ? value->GetString().Left(8) : CKvString();
    };
    const CKvString scene = metadata(".Scene"), takeName = metadata(".Take"), cameraRoll = metadata(".CameraReel");
    // The sound roll: the reel of the sound that the asset keeps for this frame, when it keeps one.
    CKvString soundRoll;
    asset->OpenAudio();
    if (const CKvRef<CKvSoundSource> sound = asset->FindAudio(stem)) {
        sound->LoadMetadata();
        if (const CKvSettings* tree = sound->GetMetadata())
            soundRoll = tree->GetString(CKvString("Audio.Reel"), CKvString()).Left(8);
    }
    if (!reel->AreTimeCodesScanned()) reel->ScanTimeCodes();
    const CKvString sourceTimeCode =
        (entry->HasTimeCode() ? entry->GetTimeCode() : CKvTimeCode::FromFrames(0, m_frameRate, false)).Format();

    // The take ends where the next keyframe group begins, or with the clip.
    std::int32_t end = clip->GetEnd();
    for (std::int32_t f = first + 1; f < clip->GetEnd(); ++f) {
        const CKvReelSequence* other = reel->GetSequence(static_cast<std::uint32_t>(f - clip->GetPosition()));
        if (other && other->GetKeyframeIndex() != entry->GetKeyframeIndex()) {
            end = f;
            break;
        }
    }
    // The reference frame gives the film facts of the records.
    const std::unique_ptr<CKvStillImage> reference = CKvImageFileIO::Instance().ReadFile(entry->GetPath());
    if (!reference) return fail(jobcode::kReferenceFrameMissing, "Could not load reference frame");
    const CFilmFacts facts(*reference);

    const std::int32_t sourceStart = entry->HasScannedTimeCode() ? entry->GetScannedFrames() : n;
    if (!m_haveBase) {
        m_recordBase = sourceStart;
        m_haveBase = true;
    }
    const auto code3 = [this](std::int64_t frames) {
        return CKvTimeCode::FromFrames(frames, m_frameRate, false).Format();
    };
    CKvString records;
    records += Printed("100 Edit %s to V           Field A1 HD%s Split             Delay\n", uid.GetText(),
                       CKvString::FromUInt(static_cast<std::uint32_t>(m_frameRate)).GetText());
    const CKvString edgeCode = facts.Text("Src.EdgeCodeFilmID").Left(2) + facts.Text("Src.EdgeCodePrefix").Left(6);
    records += Printed("201 IMAGE %s %05.2f %s     %09d %09d Key %s %s %s\n", FilmGauge(facts).GetText(), m_frameRate,
                       uid.GetText(), n, end - first, FilmManufacturer(facts).GetText(), edgeCode.GetText(),
                       Footage(facts).GetText());
    records += Printed("110 Scene %-8s Take %-8s Cam Roll %-8s Sound %-8s %s.0\n", scene.GetText(), takeName.GetText(),
                       cameraRoll.GetText(), soundRoll.GetText(), sourceTimeCode.GetText());
    records += Printed("300 VTR-1 Assemble  %s     At %s.0 For %s.0 Using          \n\n", uid.GetText(),
                       code3(std::int64_t{m_recordBase} + first).GetText(), code3(end - first).GetText());
    Write(records);

    take.first = first;
    take.end = end;
    take.sourceStart = sourceStart;
    take.digits = entry->GetKind() == EMediaKind::NumberedStill ? entry->GetDigitCount() : 0;
    take.pathTemplate = m_template;
    if (m_subfolders) {
        CKvString drive, folder, name, extension;
        SplitPath(m_template, &drive, &folder, &name, &extension);
        take.pathTemplate = MakePath(drive, MakePath(CKvString(), folder, uid, CKvString()) + "/", name, extension);
        if (!CreateFolderPath(GetFolder(take.pathTemplate)))
            return fail(jobcode::kTakeFolderNotMade, "Could not create take subfolder");
    }
    return ENext::Take;
}
