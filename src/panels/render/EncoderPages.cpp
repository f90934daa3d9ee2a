#include "panels/render/EncoderPages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/Dictionary.h"
#include "core/settings/Property.h"
#include "core/settings/SettingsInterface.h"
#include "formats/ImageFileFormat.h"
#include "formats/ImageFileIO.h"
#include "output/DirectMovOutput.h"

namespace {

/// The text of a literal as the page's markup takes it.
[[nodiscard]] std::string TrString(const char* literal) {
    return Tr(literal).Str();
}

// Every occurrence; false when there was none.
bool ReplaceAll(CKvString& text, const char* placeholder, const std::string& value) {
    std::string s = text.Str();
    const std::string key = placeholder;
    bool found = false;
    for (std::size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size())) {
        s.replace(at, key.size(), value);
        found = true;
    }
    if (found) text = CKvString(s.c_str());
    return found;
}

[[nodiscard]] bool Contains(const CKvString& text, const char* placeholder) {
    return text.Str().find(placeholder) != std::string::npos;
}

[[nodiscard]] std::string JoinNames(const std::vector<SKvCodecListEntry>& codecs) {
    std::string names;
    for (const SKvCodecListEntry& codec : codecs) names += (names.empty() ? "" : ",") + codec.name.Str();
    return names;
}

[[nodiscard]] std::string NumberText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15f", value);
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

// The codec options every movie page shares: quality, key frames, data rate, as the codec has them.
[[nodiscard]] std::string MovieQualityOptions(const SKvCodecListEntry& codec, const char* qualityDefault) {
    std::string options =
        "<p>" + TrString("$$$/RenderDialog/OutputPreset/Labels/Quality=Quality") +
        "<tab><dropdown size=120 name=QualityCode items=\"%QUALITYCODES%\" align=center default=" + qualityDefault +
        ">";
    if (codec.temporal)
        options += "</p><p>" + TrString("$$$/RenderDialog/OutputPreset/Labels/Keyframe=Keyframe every") +
                   "<tab><editbox name=\"KeyFrameRate\" align=\"center\" type=\"uint\" min=\"1\" max=\"1000\" "
                   "default=\"12\"> " +
                   TrString("$$$/RenderDialog/OutputPreset/Labels/Frames=frames");
    if (codec.rateLimit)
        options += "</p><p><tab><checkbox name=\"RateSpecified\" align=\"center\" default=\"0\"> " +
                   TrString("$$$/RenderDialog/OutputPreset/Labels/TargetDataRate=Target data rate") +
                   "<tab><editbox name=\"DataRate\" align=\"center\" type=\"uint\" min=\"1\" max=\"1048576\" "
                   "default=\"1024\"> " +
                   TrString("$$$/RenderDialog/OutputPreset/KBs=KByte/s");
    return options + "</p>";
}

}  // namespace

KvCodecSource MovieHostCodecSource() {
    return [] {
        CKvString error;
        auto proxy = CKvCodecListOoPProxy::Open(error);
        return proxy ? proxy->GetAll() : std::vector<SKvCodecListEntry>();
    };
}

// Image sequences.

CKvFrameSequencePage::CKvFrameSequencePage(CKvWindowContainer* parent, const CKvRect& rect,
                                           const CKvString& templateText)
    : CKvEncoderPage(parent, rect, templateText) {
    GetProfile().Set(CKvString("EncoderID"), CKvString(kEncoderID));
}

void CKvFrameSequencePage::ExpandTemplate(CKvString& text) {
    CKvString fallback;
    if (Contains(text, "%CONVERTERNAMES%")) {
        if (m_converterNames.IsEmpty()) {
            std::string names;
            const CKvImageFileIO& formats = CKvImageFileIO::Instance();
            for (std::uint32_t i = 0; i < formats.GetCount(); ++i) {
                const CKvImageFileFormat* format = formats.GetFormat(i);
                if (format == nullptr || !format->CanWrite()) continue;
                if (names.empty()) fallback = format->GetName();
                names += (names.empty() ? "" : ",") + format->GetName().Str();
            }
            m_converterNames = CKvString(names.c_str());
        }
        (void)ReplaceAll(text, "%CONVERTERNAMES%", m_converterNames.Str());
    }
    IKvSettings& profile = GetProfile();
    const CKvString converter = profile.GetString(CKvString("ConverterName"), fallback);
    const CKvImageFileFormat* format = CKvImageFileIO::Instance().FindByName(converter.GetText());
    (void)ReplaceAll(text, "%FORMATOPTIONS%", format ? format->GetOptionsMarkup().Str() : std::string());
    (void)ReplaceAll(text, "%COMPATIBILITY%", std::string());
    if (format) profile.Set(CKvString("Extension"), format->GetExtension());
}

CKvString CKvFrameSequencePage::DefaultExtension() {
    return GetProfile().GetString(CKvString("Extension"), CKvString());
}

void CKvFrameSequencePage::ToProfile(IKvSettings& profile) {
    constexpr double kAbsent = std::numeric_limits<double>::max();
    const double quality = profile.GetDouble(CKvString("IntegerQuality"), kAbsent);
    if (quality < kAbsent) profile.Set(CKvString("IntegerQuality"), static_cast<std::uint32_t>(quality + 0.5));
}

void CKvFrameSequencePage::PruneProfile() {
    KeepOnly({"EncoderID", "ConverterName", "AbsNumbering", "StartFrame", "FramePadding"});
}

// QuickTime through the movie host.

CKvQuickTimePage::CKvQuickTimePage(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& templateText,
                                   KvCodecSource codecs)
    : CKvEncoderPage(parent, rect, templateText), m_source(std::move(codecs)) {
    GetProfile().Set(CKvString("EncoderID"), CKvString(kEncoderID));
}

void CKvQuickTimePage::FillCodecList() {
    if (!m_codecs.empty() || !m_source) return;
    m_codecs = m_source();
    std::erase_if(m_codecs, [](const SKvCodecListEntry& entry) { return !entry.mov; });
    std::sort(m_codecs.begin(), m_codecs.end(),
              [](const SKvCodecListEntry& a, const SKvCodecListEntry& b) { return a.name.Str() < b.name.Str(); });
}

void CKvQuickTimePage::ExpandTemplate(CKvString& text) {
    FillCodecList();
    if (m_codecs.empty()) {
        text =
            CKvString(("<p>" +
                       TrString("$$$/RenderDialog/OutputPreset/Labels/QTNotInitialized=The movie host did not answer, "
                                "so its codecs cannot be listed.") +
                       "</p><p>" +
                       TrString("$$$/RenderDialog/OutputPreset/Labels/QTInstalled=Please make sure MovieHost is "
                                "installed beside Tintara.") +
                       "</p>")
                          .c_str());
        return;
    }
    if (Contains(text, "%VIDEOCODECS%")) {
        if (m_codecNames.IsEmpty()) m_codecNames = CKvString(JoinNames(m_codecs).c_str());
        (void)ReplaceAll(text, "%VIDEOCODECS%", m_codecNames.Str());
    }
    IKvSettings& profile = GetProfile();
    const std::string name = profile.GetOrInitString(CKvString("VideoCodecName"), m_codecs.front().name).Str();
    auto codec = std::find_if(m_codecs.begin(), m_codecs.end(),
                              [&](const SKvCodecListEntry& entry) { return entry.name.Str() == name; });
    if (codec == m_codecs.end()) {
        codec = m_codecs.begin();
        profile.Set(CKvString("VideoCodecName"), codec->name);
    }
    (void)ReplaceAll(text, "%QUALITYOPTIONS%", MovieQualityOptions(*codec, "2"));
    (void)ReplaceAll(text, "%QUALITYCODES%",
                     codec->lossless
                         ? TrString("$$$/RenderDialog/OutputPreset/Labels/LosslessCompresion=Minimum,Low,Normal,High,"
                                    "Maximum,Lossless")
                         : TrString("$$$/RenderDialog/OutputPreset/Labels/Compresion=Minimum,Low,Normal,High,Maximum"));
    // By "AudioCodecType": the MACE formats have no encoder here and are refused by name when rendered.
    (void)ReplaceAll(text, "%AUDIOCODECS%", "Uncompressed,MACE 3:1,MACE 6:1,IMA 4:1,uLaw 2:1,ALaw 2:1");
    if (!profile.FindProperty(CKvString("AudioCodecType")) ||
        !profile.FindProperty(CKvString("AudioCodecType"))->ParseUInt())
        profile.Set(CKvString("AudioCodecType"), std::uint32_t{0});
    char size[160];
    std::snprintf(
        size, sizeof size, "%s",
        TrString("$$$/RenderDialog/OutputPreset/Labels/MinInputSize=Min. input image size: %d x %d pixels").c_str());
    std::string note = size;
    for (const std::int32_t value : {codec->minimumWidth, codec->minimumHeight})
        if (const std::size_t at = note.find("%d"); at != std::string::npos) note.replace(at, 2, std::to_string(value));
    (void)ReplaceAll(text, "%COMPATIBILITY%",
                     "<h4>" +
                         TrString("$$$/RenderDialog/OutputPreset/Labels/ProfileCompatibility=Profile Compatibility") +
                         "</h4><p>" + note + "</p>");
}

void CKvQuickTimePage::PruneProfile() {
    KeepOnly({"EncoderID", "Fps", "VideoCodecName", "AudioCodecType", "EnableAudio"});
}

// AVI through the movie host.

CKvAviPage::CKvAviPage(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& templateText,
                       KvCodecSource codecs)
    : CKvEncoderPage(parent, rect, templateText), m_source(std::move(codecs)) {
    GetProfile().Set(CKvString("EncoderID"), CKvString(kEncoderID));
}

void CKvAviPage::ExpandTemplate(CKvString& text) {
    if (!m_listed) {
        m_listed = true;
        if (m_source) m_codecs = m_source();
        std::erase_if(m_codecs, [](const SKvCodecListEntry& entry) { return !entry.avi; });
        // The uncompressed choice comes first, as the profiles of old name it.
        const auto full = std::find_if(m_codecs.begin(), m_codecs.end(), [](const SKvCodecListEntry& entry) {
            return entry.name.Str() == "Full Frames (Uncompressed)";
        });
        if (full != m_codecs.end()) std::rotate(m_codecs.begin(), full, full + 1);
        if (m_codecs.empty()) {
            SKvCodecListEntry uncompressed;
            uncompressed.name = CKvString("Full Frames (Uncompressed)");
            uncompressed.lossless = true;
            m_codecs.push_back(uncompressed);
        }
    }
    if (Contains(text, "%VIDEOCODECS%")) {
        if (m_codecNames.IsEmpty()) m_codecNames = CKvString(JoinNames(m_codecs).c_str());
        (void)ReplaceAll(text, "%VIDEOCODECS%", m_codecNames.Str());
    }
    IKvSettings& profile = GetProfile();
    const CKvString name = profile.GetOrInitString(CKvString("CodecName"), m_codecs.front().name);
    auto codec = std::find_if(m_codecs.begin(), m_codecs.end(),
                              [&](const SKvCodecListEntry& entry) { return entry.name.EqualsNoCase(name.GetText()); });
    if (codec == m_codecs.end()) {
        codec = m_codecs.begin();
        profile.Set(CKvString("CodecName"), codec->name);
    }
    (void)ReplaceAll(text, "%ABOUTBUTTON%", std::string());  // no compressor here has an about box
    if (Contains(text, "%QUALITYOPTIONS%")) {
        // What the profile holds stays (a loaded preset keeps its choices); a compressor's defaults fill the rest.
        std::string options;
        // Lossless compressors keep every picture whole: quality means nothing to them.
        if (!codec->lossless) {
            const double quality = profile.GetOrInitDouble(CKvString("Quality"), 75);
            options += "<p>" + TrString("$$$/RenderDialog/OutputPreset/Labels/Quality=Quality") +
                       "<tab><editbox name=\"Quality\" align=\"center\" type=\"float\"> %  <slider name=\"Quality\" "
                       "align=\"center\" size=\"124\" max=\"100\" default=\"" +
                       NumberText(quality) + "\"></p>";
        } else {
            profile.Set(CKvString("Quality"), std::uint32_t{100});  // the most a lossless compressor keeps
        }
        if (codec->temporal) {
            (void)profile.GetOrInitUInt(CKvString("KeyFrameRate"), 12);
            options += "<p>" + TrString("$$$/RenderDialog/OutputPreset/Labels/Keyframe=Keyframe every") +
                       "<tab><editbox name=\"KeyFrameRate\" align=\"center\" type=\"uint\" min=\"1\" max=\"1000\"> " +
                       TrString("$$$/RenderDialog/OutputPreset/Labels/Frames=frames") + "</p>";
        } else {
            profile.Set(CKvString("KeyFrameRate"), std::uint32_t{0});
        }
        if (codec->rateLimit) {
            (void)profile.GetOrInitBool(CKvString("LimitRate"), true);
            options += "<p><tab><checkbox name=\"LimitRate\" align=\"center\" default=\"1\"> " +
                       TrString("$$$/RenderDialog/OutputPreset/Labels/LimitDataRate=Limit data rate to") +
                       "<tab><editbox name=\"DataRate\" align=\"center\" type=\"uint\" min=\"1\" max=\"1048576\" "
                       "default=\"1024\"> " +
                       TrString("$$$/RenderDialog/OutputPreset/KBs=KByte/s") + "</p>";
        } else {
            profile.Set(CKvString("LimitRate"), false);
        }
        if (options.empty())
            options = "<p><tab>" +
                      TrString(
                          "$$$/RenderDialog/OutputPreset/Labels/NoQualityOptions=The selected video CODEC has no "
                          "quality options.") +
                      "<br></p>";
        (void)ReplaceAll(text, "%QUALITYOPTIONS%", options);
    }
    (void)ReplaceAll(text, "%COMPATIBILITY%", std::string());
}

void CKvAviPage::FromProfile(IKvSettings& profile) {
    profile.Set(CKvString("Quality"), profile.GetDouble(CKvString("Quality"), 0) * 0.01);
}

void CKvAviPage::ToProfile(IKvSettings& profile) {
    profile.Set(CKvString("Quality"),
                static_cast<std::uint32_t>(std::floor(profile.GetDouble(CKvString("Quality"), 0) * 100 + 0.5)));
}

void CKvAviPage::PruneProfile() {
    KeepOnly({"EncoderID", "CodecName", "FPS", "StripAlpha", "EnableAudio"});
}

// QuickTime movies written here.

CKvNativeMovPage::CKvNativeMovPage(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& templateText)
    : CKvEncoderPage(parent, rect, templateText) {
    GetProfile().Set(CKvString("EncoderID"), CKvString(kEncoderID));
}

void CKvNativeMovPage::ExpandTemplate(CKvString& text) {
    CKvString fallback;
    if (Contains(text, "%VIDEOCODECS%")) {
        if (m_codecNames.IsEmpty()) {
            std::string names;
            for (std::uint32_t i = 0; i < KnownMovCodecCount(); ++i)
                names += (names.empty() ? "" : ",") + std::string(KnownMovCodecName(i));
            m_codecNames = CKvString(names.c_str());
            fallback = CKvString(KnownMovCodecName(0));
        }
        (void)ReplaceAll(text, "%VIDEOCODECS%", m_codecNames.Str());
    }
    IKvSettings& profile = GetProfile();
    if (profile.GetString(CKvString("VideoCodecName"), CKvString()).IsEmpty() && !fallback.IsEmpty())
        profile.Set(CKvString("VideoCodecName"), fallback);
    (void)ReplaceAll(text, "%COMPATIBILITY%", std::string());
}

// KHSS.

CKvKhssPage::CKvKhssPage(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& templateText)
    : CKvEncoderPage(parent, rect, templateText) {
    IKvSettings& profile = GetProfile();
    profile.Set(CKvString("EncoderID"), CKvString(kEncoderID));
    profile.Set(CKvString("EnableSound"), CKvString("0"));
    profile.Set(CKvString("MaxChannels"), CKvString("2"));
    profile.Set(CKvString("BiChannel"), CKvString("1"));
}

void CKvKhssPage::ExpandTemplate(CKvString& text) {
    (void)ReplaceAll(text, "%COMPATIBILITY%", std::string());
}

bool CKvKhssPage::Validate(const CKvString& key, IKvSettings* settings, CKvProperty* property, CKvString& message) {
    (void)message;
    if (key.EqualsNoCase("BiChannel") && settings != nullptr)
        settings->Set(CKvString("MaxChannels"),
                      static_cast<std::int32_t>(property && property->GetBool(false) ? 2 : 1));
    return true;
}
