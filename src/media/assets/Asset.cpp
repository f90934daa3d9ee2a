#include "media/assets/Asset.h"

#include <algorithm>
#include <cmath>

#include "core/FileSystem.h"
#include "core/XMLElementLine.h"
#include "core/XMLReader.h"
#include "media/reels/ReelXml.h"
#include "media/sound/AudioCache.h"

namespace {

CKvString Blanks(int count) {
    return CKvString(std::string(static_cast<std::size_t>(std::max(count, 0)), ' '));
}

CKvString Doubles(const double* values, int count) {
    CKvString text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ",";
        text += CKvString::FromDouble(values[i], 15, false, true);
    }
    return text;
}

bool ParseDoubles(const CKvString& text, double* values, int count) {
    CKvString rest(text);
    double parsed[4] = {};
    for (int i = 0; i < count; ++i) {
        CKvString token;
        if (!rest.NextToken(",", token)) return false;
        token.Trim(" ");
        if (!token.ToDouble(parsed[i])) return false;
    }
    CKvString extra;
    if (rest.NextToken(",", extra)) return false;
    std::copy(parsed, parsed + count, values);
    return true;
}

}  // namespace

CKvAsset::CKvAsset(const CKvString& path, EAssetKind kind)
    : m_path(path),
      m_kind(kind),
      m_transformation{MakeRef<CKvTransformationStack>(), MakeRef<CKvTransformationStack>()} {
    m_audio.carries = kind == EAssetKind::VideoFile;
}

void CKvAsset::SetReel(std::unique_ptr<CKvReel> reel) {
    m_reel = std::move(reel);
    if (m_reel) (void)m_reel->SetLocking(true);
}

CKvAsset::CKvAsset(const CKvAsset& other)
    : CKvSharedObject(),
      m_path(other.m_path),
      m_kind(other.m_kind),
      m_reel(other.m_reel ? other.m_reel->Split(0, UINT32_MAX) : nullptr),
      m_length(other.m_length),
      m_frameRate(other.m_frameRate),
      m_requestedFrameRate(other.m_requestedFrameRate),
      m_timeBase(other.m_timeBase),
      m_followsTable(other.m_followsTable),
      m_offset(other.m_offset),
      m_rightOffset(other.m_rightOffset),
      m_missingFrameMode(other.m_missingFrameMode),
      m_ownEyeSettings(other.m_ownEyeSettings),
      m_swapEyes(other.m_swapEyes),
      m_stereo(other.m_stereo),
      m_stereoSource(other.m_stereoSource),
      m_singleFrameStereoMode(other.m_singleFrameStereoMode),
      m_singleFrameStereoSplit(other.m_singleFrameStereoSplit),
      m_transformation{MakeRef<CKvTransformationStack>(*other.m_transformation[0]),
                       MakeRef<CKvTransformationStack>(*other.m_transformation[1])},
      m_aspectRatioCorrection(other.m_aspectRatioCorrection),
      m_lookPath(other.m_lookPath),
      m_modified(other.m_modified),
      m_scenes(other.m_scenes) {
    if (m_reel) (void)m_reel->SetLocking(true);
    std::copy(other.m_flip, other.m_flip + 2, m_flip);
    std::copy(other.m_flop, other.m_flop + 2, m_flop);
    std::copy(other.m_whiteBalance, other.m_whiteBalance + 4, m_whiteBalance);
    std::copy(other.m_color, other.m_color + 4, m_color);
    const std::lock_guard lock(other.m_audioMutex);
    m_audio = other.m_audio;  // the streams are shared: they hold no samples
}

std::int32_t CKvAsset::GetFrameCount() const {
    if (!m_reel) return m_length;
    CKvReel& reel = *m_reel;
    const auto entries = static_cast<std::int32_t>(reel.GetSequenceCount());
    if (m_missingFrameMode == 0 || entries == 0) return entries;
    switch (m_timeBase) {
        case ETimeBase::SequenceNumber:
            if (!reel.IsSingleSequence()) return entries;
            return static_cast<std::int32_t>(static_cast<std::int64_t>(reel.GetLastFrameNumber()) -
                                             reel.GetFirstFrameNumber() + 1);
        case ETimeBase::TimeCode:
            if (!reel.HasTimeCode(false)) return entries;
            return static_cast<std::int32_t>(reel.GetLastTimeCode(false).ToFrames() -
                                             reel.GetFirstTimeCode(false).ToFrames() + 1);
        default:
            return entries;
    }
}

std::int32_t CKvAsset::IndexToFrameNumber(std::int32_t index) const {
    if (!m_reel || index < 0) return index;
    CKvReel& reel = *m_reel;
    switch (m_timeBase) {
        case ETimeBase::SequenceNumber:
            if (!reel.IsSingleSequence()) return index;
            if (m_missingFrameMode == 1) return reel.GetFirstFrameNumber() + index;
            return static_cast<std::uint32_t>(index) < reel.GetFrameCount()
                       ? reel.GetFrameNumber(static_cast<std::uint32_t>(index))
                       : reel.GetFirstFrameNumber() + index;
        case ETimeBase::TimeCode:
            if (!reel.HasTimeCode(false)) return index;
            if (m_missingFrameMode == 1)
                return static_cast<std::int32_t>(reel.GetFirstTimeCode(false).ToFrames()) + index;
            return static_cast<std::int32_t>(reel.GetTimeCode(static_cast<std::uint32_t>(index), false).ToFrames());
        default:
            return index;
    }
}

CKvReelSequence* CKvAsset::FindSourceEntry(std::int32_t source) const {
    if (!m_reel) return nullptr;
    switch (m_timeBase) {
        case ETimeBase::SequenceNumber:
            return m_reel->GetFrameFile(source);
        case ETimeBase::TimeCode:
            return m_reel->GetFrameFileAtTimeCode(CKvTimeCode::FromFrames(source, m_reel->GetTimeCodeFps(), false));
        default:
            return source >= 0 ? m_reel->GetSequence(static_cast<std::uint32_t>(source)) : nullptr;
    }
}

std::int32_t CKvAsset::FindEntryIndex(const CKvReelSequence* entry) const {
    if (!m_reel) return -1;
    for (std::uint32_t i = 0; i < m_reel->GetSequenceCount(); ++i) {
        if (m_reel->GetSequence(i) == entry) return static_cast<std::int32_t>(i);
    }
    return -1;
}

bool CKvAsset::HasSequenceNumbers() const {
    if (!m_reel) return false;
    const EMediaKind kind = m_reel->GetFirstSequence().GetKind();
    return (kind == EMediaKind::NumberedStill || kind == EMediaKind::FhgFrame) && m_reel->IsSingleSequence() &&
           m_reel->GetFrameCount() > 0;
}

bool CKvAsset::HasTimeCode(int eye) const {
    return m_reel && m_reel->HasTimeCode(eye != 0);
}

bool CKvAsset::SupportsTimeBase(ETimeBase base) const {
    const bool unknown = m_kind == EAssetKind::Placeholder;
    switch (base) {
        case ETimeBase::FrameIndex:
            return true;
        case ETimeBase::SequenceNumber:
            return unknown || HasSequenceNumbers();
        case ETimeBase::TimeCode:
            return unknown || HasTimeCode(0);
        case ETimeBase::AlternateTimeCode:
            return unknown || HasTimeCode(1);
        default:
            return false;
    }
}

void CKvAsset::SetTimeCodeScanMode(ETimeBase wanted, ETimeBase fallback) {
    if (SupportsTimeBase(wanted)) {
        m_timeBase = wanted;
    } else if (SupportsTimeBase(fallback)) {
        m_timeBase = fallback;
    } else {
        m_timeBase = ETimeBase::FrameIndex;
    }
}

bool CKvAsset::IsOnDisk() const {
    switch (m_kind) {
        case EAssetKind::SolidColor:
            return true;
        case EAssetKind::Placeholder:
            return false;
        case EAssetKind::VideoFile:
            return FileExists(m_path, true);
        default: {
            // A folder that went takes every frame with it; a sequence cut short at both ends says nothing either
            // way, and is looked for by a scan.
            const std::uint32_t count = m_reel ? m_reel->GetSequenceCount() : 0;
            if (count == 0) return false;
            for (const std::uint32_t index : {0u, count - 1})
                if (const CKvReelSequence* entry = m_reel->GetSequence(index);
                    entry && FileExists(entry->GetPath(), true))
                    return true;
            return false;
        }
    }
}

void CKvAsset::SetFrameRate(double fps) {
    if (std::fabs(fps - m_requestedFrameRate) <= 1e-9 && std::fabs(fps - m_frameRate) <= 1e-9) return;
    m_requestedFrameRate = fps;
    if (m_kind != EAssetKind::SolidColor && m_kind != EAssetKind::Placeholder) m_frameRate = fps;
}

void CKvAsset::SetWhiteBalance(const double gains[4]) {
    std::copy(gains, gains + 4, m_whiteBalance);
}

void CKvAsset::SetColor(const float rgba[4]) {
    std::copy(rgba, rgba + 4, m_color);
}

void CKvAsset::CopySettings(const CKvAsset& source, ETimeBase tablePrimary, ETimeBase tableFallback) {
    m_offset = source.m_offset;
    m_followsTable = source.m_followsTable;
    m_missingFrameMode = source.m_missingFrameMode;
    if (m_followsTable) {
        SetTimeCodeScanMode(tablePrimary, tableFallback);
    } else if (m_kind == EAssetKind::Placeholder || SupportsTimeBase(source.m_timeBase)) {
        m_timeBase = source.m_timeBase;
    }
    if (!source.m_ownEyeSettings) return;
    std::copy(source.m_flip, source.m_flip + 2, m_flip);
    std::copy(source.m_flop, source.m_flop + 2, m_flop);
    m_swapEyes = source.m_swapEyes;
    if (source.m_kind != EAssetKind::Placeholder) {
        m_singleFrameStereoMode = source.m_singleFrameStereoMode;
        m_singleFrameStereoSplit = source.m_singleFrameStereoSplit;
    }
    m_aspectRatioCorrection = source.m_aspectRatioCorrection;
    m_ownEyeSettings = true;
}

void CKvAsset::SetTransformationStack(int eye, CKvRef<CKvTransformationStack> stack) {
    if (stack) m_transformation[eye & 1] = std::move(stack);
}

bool CKvAsset::CarriesAudio() const {
    const std::lock_guard lock(m_audioMutex);
    return m_audio.carries;
}

void CKvAsset::SetCarriesAudio(bool carries) {
    const std::lock_guard lock(m_audioMutex);
    m_audio.carries = carries;
}

void CKvAsset::OpenAudio() {
    const std::lock_guard lock(m_audioMutex);
    if (!m_audio.carries || m_kind != EAssetKind::VideoFile || !m_audio.streams.empty()) return;
    if (GetAudioCache() == nullptr) return;
    auto source = MakeRef<CKvSoundSource>();
    if (source->Open(m_path))
        m_audio.streams.emplace(m_path, std::move(source));
    else
        m_audio.carries = false;
}

CKvRef<CKvSoundSource> CKvAsset::FindAudio(const CKvString& name) const {
    const std::lock_guard lock(m_audioMutex);
    const auto found = m_audio.streams.find(name);
    return found == m_audio.streams.end() ? CKvRef<CKvSoundSource>() : found->second;
}

void CKvAsset::Refresh() {
    if (m_reel) m_reel->Refresh();
}

std::int64_t CKvAsset::GetSizeInBytes() const {
    std::int64_t bytes = sizeof(CKvAsset) + m_path.GetLength() + m_stereoSource.GetLength() +
                         m_aspectRatioCorrection.GetLength() + m_lookPath.GetLength();
    if (m_reel) bytes += m_reel->GetMemoryFootprint();
    return bytes;
}

void CKvAsset::WriteXml(CKvString& out, int indent) const {
    const auto inner = static_cast<std::uint32_t>(indent + 2);
    out += Blanks(indent) + "<asset>\n";
    out += XMLElementLine(inner, "path", m_path);
    out += XMLElementLine(inner, "kind", static_cast<std::int32_t>(m_kind));
    out += XMLElementLine(inner, "framerate", m_frameRate, 15, false);
    if (m_length != kUnlimited) out += XMLElementLine(inner, "length", m_length);
    out += XMLElementLine(inner, "timebase", static_cast<std::int32_t>(m_timeBase));
    out += XMLElementLine(inner, "followstable", m_followsTable);
    out += XMLElementLine(inner, "offset", m_offset);
    out += XMLElementLine(inner, "roffset", m_rightOffset);
    out += XMLElementLine(inner, "missingframemode", m_missingFrameMode);
    out += XMLElementLine(inner, "eyesettings", m_ownEyeSettings);
    out += XMLElementLine(inner, "mirrorh", m_flip[0]);
    out += XMLElementLine(inner, "mirrorv", m_flop[0]);
    out += XMLElementLine(inner, "rmirrorh", m_flip[1]);
    out += XMLElementLine(inner, "rmirrorv", m_flop[1]);
    out += XMLElementLine(inner, "swapeyes", m_swapEyes);
    out += XMLElementLine(inner, "stereo", m_stereo);
    if (!m_stereoSource.IsEmpty()) out += XMLElementLine(inner, "stereosource", m_stereoSource);
    out += XMLElementLine(inner, "singleframestereo", m_singleFrameStereoMode);
    out += XMLElementLine(inner, "split", m_singleFrameStereoSplit, 15, false);
    if (!m_aspectRatioCorrection.IsEmpty())
        out += XMLElementLine(inner, "aspectratiocorrection", m_aspectRatioCorrection);
    if (!m_lookPath.IsEmpty()) out += XMLElementLine(inner, "look", m_lookPath);
    out += XMLElementLine(inner, "bayerwb", Doubles(m_whiteBalance, 4));
    if (m_kind == EAssetKind::SolidColor) {
        const double color[4] = {m_color[0], m_color[1], m_color[2], m_color[3]};
        out += XMLElementLine(inner, "color", Doubles(color, 4));
    }
    if (m_reel) {
        out += XMLElementLine(inner, "reelpath", m_reel->GetPath());
        out += XMLElementLine(inner, "reelkind", static_cast<std::int32_t>(m_reel->GetKind()));
        CKvReelXml::WriteSequenceXml(*m_reel, out, indent + 2);
    }
    out += Blanks(indent) + "</asset>\n";
}

CKvRef<CKvAsset> CKvAsset::ReadXml(CKvXMLReader& reader) {
    CKvString path;
    std::int32_t kind = static_cast<std::int32_t>(EAssetKind::Sequence);
    CKvString reelPath;
    std::int32_t reelKind = static_cast<std::int32_t>(EMediaKind::NumberedStill);
    std::unique_ptr<CKvReel> reel;
    auto asset = MakeRef<CKvAsset>(CKvString(), EAssetKind::Sequence);
    CKvAsset& a = *asset;
    auto readBool = [&](bool& field) {
        bool value = false;
        if (reader.Text().ToBool(value)) field = value;
    };
    auto readInt = [&](std::int32_t& field, std::int32_t min, std::int32_t max) {
        std::int32_t value = 0;
        if (reader.Text().ToInt(value, min, max)) field = value;
    };
    while (!reader.NextElement() && !reader.IsAtEnd()) {
        const CKvString tag = reader.GetTagName();
        if (tag.EqualsNoCase("sequence")) {
            // The reel's path and kind come before the block.
            reel = CKvReelXml::ReadSequenceXml(reader, reelPath.IsEmpty() ? path : reelPath,
                                               static_cast<EMediaKind>(reelKind));
            continue;  // the block's end tag has been read
        }
        if (tag.EqualsNoCase("path")) {
            path = reader.Text();
        } else if (tag.EqualsNoCase("kind")) {
            readInt(kind, 1, 5);
        } else if (tag.EqualsNoCase("framerate")) {
            double fps = 0;
            if (reader.Text().ToDouble(fps, 0.0, 1000.0)) a.m_frameRate = a.m_requestedFrameRate = fps;
        } else if (tag.EqualsNoCase("length")) {
            readInt(a.m_length, 0, kUnlimited);
        } else if (tag.EqualsNoCase("timebase")) {
            std::int32_t base = 0;
            if (reader.Text().ToInt(base, 0, 4) && base != 3) a.m_timeBase = static_cast<ETimeBase>(base);
        } else if (tag.EqualsNoCase("followstable")) {
            readBool(a.m_followsTable);
        } else if (tag.EqualsNoCase("offset")) {
            readInt(a.m_offset, INT32_MIN, INT32_MAX);
        } else if (tag.EqualsNoCase("roffset")) {
            readInt(a.m_rightOffset, INT32_MIN, INT32_MAX);
        } else if (tag.EqualsNoCase("missingframemode")) {
            readInt(a.m_missingFrameMode, 0, 1);
        } else if (tag.EqualsNoCase("eyesettings")) {
            readBool(a.m_ownEyeSettings);
        } else if (tag.EqualsNoCase("mirrorh")) {
            readBool(a.m_flip[0]);
        } else if (tag.EqualsNoCase("mirrorv")) {
            readBool(a.m_flop[0]);
        } else if (tag.EqualsNoCase("rmirrorh")) {
            readBool(a.m_flip[1]);
        } else if (tag.EqualsNoCase("rmirrorv")) {
            readBool(a.m_flop[1]);
        } else if (tag.EqualsNoCase("swapeyes")) {
            readBool(a.m_swapEyes);
        } else if (tag.EqualsNoCase("stereo")) {
            readBool(a.m_stereo);
        } else if (tag.EqualsNoCase("stereosource")) {
            a.m_stereoSource = reader.Text();
        } else if (tag.EqualsNoCase("singleframestereo")) {
            std::uint32_t mode = 0;
            if (reader.Text().ToUInt(mode, 0, 4)) a.m_singleFrameStereoMode = mode;
        } else if (tag.EqualsNoCase("split")) {
            double split = 0;
            if (reader.Text().ToDouble(split, 0.0, 1.0)) a.m_singleFrameStereoSplit = split;
        } else if (tag.EqualsNoCase("aspectratiocorrection")) {
            a.m_aspectRatioCorrection = reader.Text();
        } else if (tag.EqualsNoCase("look")) {
            a.m_lookPath = reader.Text();
        } else if (tag.EqualsNoCase("bayerwb")) {
            (void)ParseDoubles(reader.Text(), a.m_whiteBalance, 4);
        } else if (tag.EqualsNoCase("color")) {
            double color[4];
            if (ParseDoubles(reader.Text(), color, 4)) {
                for (int i = 0; i < 4; ++i) a.m_color[i] = static_cast<float>(color[i]);
            }
        } else if (tag.EqualsNoCase("reelpath")) {
            reelPath = reader.Text();
        } else if (tag.EqualsNoCase("reelkind")) {
            readInt(reelKind, 0, 11);
        }
        if (!reader.SkipElement()) break;
    }
    if (path.IsEmpty()) return {};
    a.m_path = path;
    a.m_kind = static_cast<EAssetKind>(kind);
    a.m_audio.carries = a.m_kind == EAssetKind::VideoFile;
    a.m_reel = std::move(reel);
    return asset;
}
