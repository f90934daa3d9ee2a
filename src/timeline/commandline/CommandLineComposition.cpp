#include "timeline/commandline/CommandLineComposition.h"

#include <cmath>
#include <mutex>
#include <optional>

#include "core/CommandLine.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/FileFinder.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "core/TimeCode.h"
#include "core/settings/ObservableSettings.h"
#include "media/assets/AssetList.h"
#include "media/assets/ReelTable.h"
#include "media/reels/MediaPathInfo.h"
#include "media/reels/SequenceScanner.h"
#include "timeline/commandline/CommandLineMedia.h"
#include "timeline/commandline/CommandLineShot.h"
#include "timeline/commandline/CommandLineSound.h"
#include "timeline/commandline/GradingElement.h"
#include "timeline/commandline/PlaylistComposition.h"

namespace {

// The translated literal with `parameter` in place of its first "%s". The parameter is never read as a format:
// a path such as "a.%04d.dpx" stays as it is.
CKvString TranslateWith(const char* literal, const CKvString& parameter) {
    CKvString text = Tr(literal);
    const int at = text.Find("%s");
    if (at >= 0) text = text.Left(at) + parameter + text.Mid(at + 2);
    return text;
}

bool StartsWithNoCase(const CKvString& text, const char* prefix) {
    return text.StartsWith(CKvString(prefix), false);
}

double DefaultFrameRate() {
    return CKvEnvironment::Instance().GetUserSettings().GetDouble("Playback.DefaultFps", 24.0);
}

bool IsFrameRateArgument(const CKvString& argument) {
    return StartsWithNoCase(argument, "-f") && (argument.GetLength() == 2 || !IsAsciiLetter(argument.GetAt(2)));
}

// A scale token: digits with at most one '%', one '.' and one of the letters W and H.
bool IsScaleToken(const CKvString& token) {
    if (token.IsEmpty() || !token.ContainsOnly(".0123456789%WHwh")) return false;
    int letters = 0;
    for (const char c : token) letters += c > '9' ? 1 : 0;
    return token.Count('%') <= 1 && token.Count('.') <= 1 && letters <= 1;
}

// A crop token: "L10", "50%", "16:9", "W1.5:H1" and the like: at most one ':', one '%', one '.' on each side of
// the ':', and letters only at the start or right after the ':'.
bool IsCropToken(const CKvString& token) {
    if (token.IsEmpty() || !token.ContainsOnly(".0123456789%:TLRBWHtlrbwh")) return false;
    if (token.Count(':') > 1 || token.Count('%') > 1) return false;
    const int colon = token.FindChar(':');
    const CKvString before = colon < 0 ? token : token.Left(colon);
    const CKvString after = colon < 0 ? CKvString() : token.Mid(colon + 1);
    if (before.Count('.') > 1 || after.Count('.') > 1) return false;
    for (int i = 0; i < token.GetLength(); ++i)
        if (IsAsciiLetter(token.GetAt(i)) && i != 0 && i != colon + 1) return false;
    return true;
}

bool IsRangeArgument(const CKvString& argument) {
    return argument.Count('-') == 1 && argument.GetAt(0) != '-' && argument.ContainsOnly("-0123456789:");
}

CKvString AbsoluteFromCurrentFolder(const CKvString& path) {
    return IsAbsolutePath(path) ? path : MakeAbsolutePath(path, GetCurrentFolder());
}

}  // namespace

/// One build: the working state of `BuildComposition` and a step for each kind of argument. Every step returns
/// false once it has reported an error.
class CKvCommandLineComposition::CBuild {
public:
    CBuild(CKvCommandLineComposition& owner, const std::vector<CKvString>& arguments, CKvString& result, bool stereo)
        : m_owner(owner),
          m_media(owner.m_media ? *owner.m_media : KvMovieHostMedia()),
          m_arguments(arguments),
          m_result(result),
          m_writer(&result, CKvXMLWriter::EKind::Xml),
          m_stereo(stereo) {}

    void PrePass();
    void WriteHead();
    /// The argument loop and the end of the material; false with the error set.
    bool Run();
    void Finish();
    [[nodiscard]] static std::uint64_t NextBuildNumber();
    std::unique_ptr<CKvError> TakeError() { return std::move(m_error); }

private:
    bool Fail(const CKvString& message) {
        m_error = std::make_unique<CKvError>(message, EKvSeverity::Error);
        return false;
    }
    [[nodiscard]] bool HasNext() const { return m_index < m_arguments.size(); }
    // The value of an option of `letters` characters: the rest of the argument, else the next argument.
    std::optional<CKvString> OptionValue(const CKvString& argument, int letters) {
        if (argument.GetLength() > letters) return argument.Mid(letters);
        if (!HasNext()) return std::nullopt;
        return m_arguments[m_index++];
    }

    bool Dispatch(const CKvString& argument);
    bool DispatchMaterial(const CKvString& argument, bool soundContext);
    bool FrameRate(const CKvString& argument);
    bool Point(const CKvString& argument);
    bool Mirror(const CKvString& argument);
    bool Lut(const CKvString& argument);
    bool Scale(const CKvString& argument);
    bool Crop(const CKvString& argument);
    bool Aspect(const CKvString& argument);
    bool Sounds(const CKvString& argument);
    bool Tag(const CKvString& tag);
    bool Offset(const CKvString& argument, bool soundContext);
    bool Range(const CKvString& argument);
    bool File(const CKvString& argument);
    bool Wildcard(const CKvString& path);
    bool CompositionFile(const CKvString& path);
    bool EditListFile(const CKvString& path);
    /// False with the error when an option or other material stands before a file that must stand alone.
    bool StandsAlone(const char* afterOption, const char* withMaterial);

    void AdoptFrameRate(const CKvCommandLineShot::SOpened& opened);
    void EnsureTimeline() {
        if (!m_timeline) m_timeline = m_owner.OpenTimeline(m_writer, m_stereo);
    }
    void EnsureTrack() {
        EnsureTimeline();
        if (!m_track) m_track = std::make_unique<CKvXMLElementScope>(m_writer, "track");
    }
    void CloseTrack() {
        m_track.reset();
        m_shot.SetTimelinePosition(0);
    }
    void CloseTimeline();

    CKvCommandLineComposition& m_owner;
    IKvCommandLineMedia& m_media;
    const std::vector<CKvString>& m_arguments;
    std::size_t m_index = 1;
    CKvString& m_result;
    CKvXMLWriter m_writer;
    CKvReelTable m_reels;
    CKvCommandLineShot m_shot{m_writer};
    CKvCommandLineSoundList m_sounds{m_writer, m_owner.m_frameRate};
    std::unique_ptr<CKvXMLElementScope> m_composition;
    std::unique_ptr<CKvXMLElementScope> m_timeline;
    std::unique_ptr<CKvXMLElementScope> m_track;
    CKvString m_globalLut;
    CKvString m_lastOption;
    bool m_stereo;
    bool m_endOfArguments = false;
    std::unique_ptr<CKvError> m_error;
};

void CKvCommandLineComposition::CBuild::PrePass() {
    for (std::size_t i = 1; i < m_arguments.size(); ++i) {
        const CKvString& argument = m_arguments[i];
        const bool hasNext = i + 1 < m_arguments.size();
        if (IsFrameRateArgument(argument)) {
            const CKvString value =
                argument.GetLength() == 2 ? (hasNext ? m_arguments[i + 1] : CKvString()) : argument.Mid(2);
            double rate = 0;
            if (value.ToDouble(rate)) {
                m_owner.m_frameRate = std::max(rate, 1.0);
                m_owner.m_frameRateFixed = true;
            }
        } else if (argument.EqualsNoCase("-in") || argument.EqualsNoCase("-out")) {
            std::int32_t point = 0;
            if (hasNext && m_arguments[i + 1].ToInt(point))
                (argument.EqualsNoCase("-in") ? m_owner.m_inPoint : m_owner.m_outPoint) = point;
        } else if (argument.EqualsNoCase("-stereo")) {
            m_stereo = true;
        }
    }
    if (m_owner.m_inPoint != kUnset && m_owner.m_outPoint != kUnset)
        m_owner.m_outPoint =
            static_cast<std::int32_t>(std::max<std::int64_t>(m_owner.m_outPoint, std::int64_t{m_owner.m_inPoint} + 1));
    m_sounds.SetFrameRate(m_owner.m_frameRate);
}

void CKvCommandLineComposition::CBuild::WriteHead() {
    m_composition = std::make_unique<CKvXMLElementScope>(m_writer, "KorvexComposition");
    {
        CKvXMLElementScope general(m_writer, "general");
        m_writer.WriteValue("version", "3");
        m_writer.WriteValue("basefps", "%BASEFPS%");
        m_writer.WriteValue("dropframe", "0");
        m_writer.WriteValue("masterplayhead", "0");
        m_writer.WriteValue("mastertime", "0");
        m_writer.WriteValue("currentview", "0");
        if (m_owner.m_inPoint != kUnset) m_writer.WriteValue("inpoint", CKvString::FromInt(m_owner.m_inPoint));
        if (m_owner.m_outPoint != kUnset) m_writer.WriteValue("outpoint", CKvString::FromInt(m_owner.m_outPoint));
        CKvXMLElementScope view(m_writer, "view");
        m_writer.WriteValue("firstvisibleframe", "0");
        m_writer.WriteValue("secondsshown", "1");
    }
    m_result += "%ASSETTABLE%\n\n";
}

bool CKvCommandLineComposition::CBuild::Run() {
    while (!m_endOfArguments) {
        if (!m_owner.ConsumeOwnOptions(m_arguments, m_index, m_error)) break;
        if (!HasNext()) break;
        const CKvString argument = m_arguments[m_index++];
        if (!Dispatch(argument)) return false;
    }
    // The end of the material: a pending shot and the sounds go into the last timeline.
    if (m_shot.IsPending() || !m_sounds.IsEmpty()) {
        EnsureTimeline();
        if (m_shot.IsPending()) {
            EnsureTrack();
            m_shot.Write();
        }
        CloseTrack();
        m_sounds.WriteTracks();
    }
    // A track left open by a wildcard or an unclosed group ends before the timeline's own grading.
    if (m_track) CloseTrack();
    if (m_timeline) KvWriteGradingElement("globalgrading", CKvString(), m_writer, m_globalLut);
    return true;
}

void CKvCommandLineComposition::CBuild::Finish() {
    m_track.reset();
    m_timeline.reset();
    m_sounds.DeleteAll();
    m_composition.reset();
    m_result.ReplaceFirst("%BASEFPS%", CKvString::FromDouble(m_owner.m_frameRate, 15, false, true));
    CKvAssetList assets;
    m_reels.CollectAssets(assets);
    CKvString table;
    assets.WriteXml(table, 2);
    m_result.ReplaceFirst("%ASSETTABLE%", table);
    SDocument document{m_result, NextBuildNumber()};
    if (m_owner.m_saveLater)
        m_owner.m_unsaved = std::move(document);
    else
        SaveLastCommandLine(document);
}

namespace {

// The builds of the process and the one whose document the file holds: a start-up build saved on its own thread
// never replaces the document of a build that ended after it.
std::mutex g_lastCommandLineMutex;
std::uint64_t g_builds = 0;      // by g_lastCommandLineMutex
std::uint64_t g_savedBuild = 0;  // by g_lastCommandLineMutex

}  // namespace

std::uint64_t CKvCommandLineComposition::CBuild::NextBuildNumber() {
    const std::lock_guard lock(g_lastCommandLineMutex);
    return ++g_builds;
}

void CKvCommandLineComposition::SaveLastCommandLine(const SDocument& document) {
    const std::lock_guard lock(g_lastCommandLineMutex);
    if (document.build < g_savedBuild) return;
    g_savedBuild = document.build;
    // A copy for the user to open again, beside the user settings; losing it loses nothing else.
    (void)SaveToFile(document.text, CKvEnvironment::Instance().GetSettingsFolder() + "LastCommandLine.kvcp", false);
}

void CKvCommandLineComposition::CBuild::CloseTimeline() {
    if (m_shot.IsPending()) {
        EnsureTrack();
        m_shot.Write();
    }
    CloseTrack();
    m_sounds.WriteTracks();
    KvWriteGradingElement("globalgrading", CKvString(), m_writer, m_globalLut);
    m_globalLut = CKvString();
    m_timeline.reset();
}

bool CKvCommandLineComposition::CBuild::Dispatch(const CKvString& argument) {
    if (IsFrameRateArgument(argument)) return FrameRate(argument);
    if (argument.EqualsNoCase("-in") || argument.EqualsNoCase("-out")) return Point(argument);
    if (argument.EqualsNoCase("-stereo")) {
        m_lastOption = argument;
        return true;
    }
    if (StartsWithNoCase(argument, "-flip") || StartsWithNoCase(argument, "-mirror")) return Mirror(argument);
    if (argument.EqualsNoCase("-lut") || argument.EqualsNoCase("-calibration")) return Lut(argument);
    if ((StartsWithNoCase(argument, "-r") || StartsWithNoCase(argument, "-outputres") ||
         StartsWithNoCase(argument, "-outputsize")) &&
        !argument.EqualsNoCase("-recursive"))
        return Scale(argument);
    if (StartsWithNoCase(argument, "-c")) return Crop(argument);
    if (StartsWithNoCase(argument, "-aspect")) return Aspect(argument);
    const struct {
        const char* option;
        CKvFraming::EFit fit;
    } fits[] = {{"-fit", CKvFraming::EFit::Inside},
                {"-inside", CKvFraming::EFit::Inside},
                {"-fill", CKvFraming::EFit::Outside},
                {"-outside", CKvFraming::EFit::Outside},
                {"-stretch", CKvFraming::EFit::Stretch}};
    for (const auto& [option, fit] : fits) {
        if (!argument.EqualsNoCase(option)) continue;
        m_owner.EnsureFraming();
        m_owner.m_framing->fit = fit;
        m_lastOption = argument;
        return true;
    }
    if (m_owner.m_compositionLoaded) {
        const CKvString named = argument.GetAt(0) == '-' ? argument : AbsoluteFromCurrentFolder(argument);
        if (!m_owner.m_editList.IsEmpty())
            return Fail(
                TranslateWith("$$$/Errors/TheArgumentCantBeUsedTogetherWithAnEditList=The %s argument "
                              "can't be used together with an edit list.",
                              named));
        return Fail(
            TranslateWith("$$$/Errors/TheArgumentCantBeUsedTogetherWithAnKVCPFile=The %s argument can't be "
                          "used together with an KVCP file.",
                          named));
    }
    if (StartsWithNoCase(argument, "-s")) return Sounds(argument);
    return DispatchMaterial(argument, false);
}

bool CKvCommandLineComposition::CBuild::DispatchMaterial(const CKvString& argument, bool soundContext) {
    const int length = argument.GetLength();
    if (length == 2 && (argument.GetAt(1) == '[' || argument.GetAt(0) == ']')) return Tag(argument);
    if (StartsWithNoCase(argument, "-o")) return Offset(argument, soundContext);
    if (argument.EqualsNoCase("-d"))
        return Fail(
            Tr("$$$/Errors/DeinterlacingIsCurrentlyNotSupported=Deinterlacing (-d) is currently not supported."));
    if (argument.EqualsNoCase("-recursive"))
        return Fail(
            Tr("$$$/Errors/TheRecursiveSwitchIsOnlyValidAfterWildcard=The -recursive switch is only "
               "valid after a wildcard."));
    if (length == 2 && argument.GetAt(0) == '-')
        return Fail(Tr("$$$/Errors/UnknownArgument=Unknown argument") + ": " + argument);
    if (IsRangeArgument(argument)) return Range(argument);
    return File(argument);
}

bool CKvCommandLineComposition::CBuild::FrameRate(const CKvString& argument) {
    const std::optional<CKvString> value = OptionValue(argument, 2);
    double rate = 0;
    if (!value || !value->ToDouble(rate))
        return Fail(
            Tr("$$$/Errors/FrameRateArgumentFWithoutANumericalValue=Frame rate argument (-f) without "
               "a numerical value."));
    if (m_timeline)
        return Fail(
            Tr("$$$/Errors/FrameRateArgumentFInsideATimelineDefinition=Frame rate argument (-f) "
               "inside a timeline definition."));
    m_lastOption = "-f";
    return true;
}

bool CKvCommandLineComposition::CBuild::Point(const CKvString& argument) {
    const bool in = argument.EqualsNoCase("-in");
    m_lastOption = argument;
    if (m_timeline)
        return Fail(TranslateWith(in ? "$$$/Errors/InPointArgumentInsideATimelineDefinition=In point argument (%s) "
                                       "inside a timeline definition."
                                     : "$$$/Errors/OutPointArgumentInsideATimelineDefinition=Out point argument (%s) "
                                       "inside a timeline definition.",
                                  argument));
    std::int32_t point = 0;
    if (!HasNext() || !m_arguments[m_index].ToInt(point))
        return Fail(TranslateWith(in ? "$$$/Errors/InPointArgumentWithoutANumericalValue=In point argument (%s) "
                                       "without a numerical value."
                                     : "$$$/Errors/OutPointArgumentWithoutANumericalValue=Out point argument (%s) "
                                       "without a numerical value.",
                                  argument));
    ++m_index;  // the value was taken by the pre-pass
    return true;
}

bool CKvCommandLineComposition::CBuild::Mirror(const CKvString& argument) {
    m_lastOption = argument;
    CKvString rest = argument.Mid(StartsWithNoCase(argument, "-flip") ? 5 : 7);
    bool rightEye = false;
    if (StartsWithNoCase(rest, "left:")) {
        rest = rest.Mid(5);
    } else if (StartsWithNoCase(rest, "right:")) {
        rest = rest.Mid(6);
        rightEye = true;
    } else {
        return Fail(Tr("$$$/Errors/UnknownArgument=Unknown argument") + ": " + argument);
    }
    bool vertical = false;
    if (rest.EqualsNoCase("v") || rest.EqualsNoCase("vert") || rest.EqualsNoCase("vertically")) {
        vertical = true;
    } else if (!rest.EqualsNoCase("h") && !rest.EqualsNoCase("horz") && !rest.EqualsNoCase("horizontally")) {
        return Fail(Tr("$$$/Errors/ExpectedHorzOrVertAfter=Expected 'horz' or 'vert' after") + " " +
                    argument.Left(argument.FindChar(':')));
    }
    m_shot.ToggleMirror(rightEye, vertical);
    return true;
}

bool CKvCommandLineComposition::CBuild::Lut(const CKvString& argument) {
    const bool calibration = argument.EqualsNoCase("-calibration");
    m_lastOption = argument;
    if (!HasNext())
        return Fail(Tr(calibration ? "$$$/Errors/CalibrationLUTExpectsAFilename=Calibration LUT (-calibration) "
                                     "expects a file name in the following argument."
                                   : "$$$/Errors/TimelineClipLUTExpectsAFilename=Timeline / clip LUT (-lut) "
                                     "expects a file name in the following argument."));
    const CKvString file = KvResolveCommandLineLut(m_arguments[m_index++]);
    if (calibration || (m_owner.m_compositionLoaded && !(m_timeline && m_shot.IsPending())))
        m_owner.m_calibrationLut = file;
    else if (m_timeline && m_shot.IsPending())
        m_shot.SetLut(file);
    else
        m_globalLut = file;
    return true;
}

bool CKvCommandLineComposition::CBuild::Scale(const CKvString& argument) {
    const bool resample = StartsWithNoCase(argument, "-r");
    const CKvString option = resample ? "-r" : "-outputres";
    m_lastOption = option;
    m_owner.EnsureFraming();
    CKvScaleSpec& target = resample ? m_owner.m_framing->resample : m_owner.m_framing->outputSize;
    if (!target.IsIdentity())
        return Fail(TranslateWith("$$$/Errors/UnexpectedSecondArgument=Unexpected second %s argument.", option));
    if (m_track)
        return Fail(option + " " + Tr("$$$/Errors/ArgumentInsideATrackDefinition=argument inside a track definition."));
    const int letters = resample ? 2 : (StartsWithNoCase(argument, "-outputres") ? 10 : 11);
    CKvString attached = argument.Mid(letters);
    // The candidates: the attached text, then the following arguments; a candidate that is taken is consumed.
    const auto peek = [&](CKvString& candidate) {
        if (!attached.IsEmpty()) {
            candidate = attached;
            return true;
        }
        if (!HasNext()) return false;
        candidate = m_arguments[m_index];
        return true;
    };
    const auto take = [&] {
        if (!attached.IsEmpty())
            attached = CKvString();
        else
            ++m_index;
    };
    const CKvString noParameters =
        option + " " + Tr("$$$/Errors/ArgumentWithoutParameters=argument without parameters.");
    CKvString text;
    CKvString candidate;
    if (!peek(candidate)) return Fail(noParameters);
    if (candidate.EqualsNoCase("fit")) {
        text = "fit";
        take();
    }
    int numbers = 0;
    while (numbers < 2 && peek(candidate) && IsScaleToken(candidate)) {
        text += text.IsEmpty() ? candidate : " " + candidate;
        take();
        ++numbers;
    }
    if (numbers == 0) return Fail(noParameters);
    CKvString errorText;
    if (!target.Parse(text, nullptr, &errorText))
        return Fail(!errorText.IsEmpty() ? errorText
                                         : TranslateWith("$$$/Errors/UnspecifiedErrorInArgument=Unspecified error in "
                                                         "%s argument.",
                                                         option));
    return true;
}

bool CKvCommandLineComposition::CBuild::Crop(const CKvString& argument) {
    m_owner.EnsureFraming();
    if (m_owner.m_framing->crop.IsActive())
        return Fail(Tr("$$$/Errors/UnexpectedSecondCropArgument=Unexpected second crop (-c) argument."));
    if (m_track) return Fail(Tr("$$$/Errors/CropInsideATrackDefinition=Crop (-c) inside a track definition."));
    const CKvString noParameters =
        Tr("$$$/Errors/CropArgumentWithoutParameters=Crop argument (-c) without parameters.");
    CKvString text;
    int tokens = 0;
    CKvString candidate = argument.Mid(2);
    bool fromArgument = !candidate.IsEmpty();
    if (!fromArgument && !HasNext()) return Fail(noParameters);
    while (tokens < 4) {
        if (!fromArgument) {
            if (!HasNext()) break;
            candidate = m_arguments[m_index];
        }
        if (!IsCropToken(candidate)) break;
        text += text.IsEmpty() ? candidate : " " + candidate;
        if (!fromArgument) ++m_index;
        fromArgument = false;
        ++tokens;
    }
    if (tokens == 0) return Fail(noParameters);
    CKvString errorText;
    if (!m_owner.m_framing->crop.Parse(text, &errorText))
        return Fail(!errorText.IsEmpty() ? errorText
                                         : Tr("$$$/Errors/UnspecifiedErrorInCropArgument=Unspecified error in "
                                              "crop argument (-c)."));
    m_lastOption = "-c";
    return true;
}

bool CKvCommandLineComposition::CBuild::Aspect(const CKvString& argument) {
    m_owner.EnsureFraming();
    const std::optional<CKvString> value = OptionValue(argument, 7);
    if (!value)
        return Fail(
            Tr("$$$/Errors/PixelAspectRatioArgumentWithoutParameters=Pixel aspect ratio argument "
               "(-aspect) without parameters."));
    CKvCropSpec scratch;
    if (!scratch.Parse(*value) || !scratch.IsAspect())
        return Fail(
            Tr("$$$/Errors/InvalidParameterForAspectRatio=Invalid parameter for -aspect, use -aspect "
               "W:H with no whitespace around :"));
    double width = scratch.Get(CKvCropSpec::Width).value;
    double height = scratch.Get(CKvCropSpec::Height).value;
    if (width > 1.0 && height > 1.0) {
        const double smaller = std::min(width, height);
        width /= smaller;
        height /= smaller;
    }
    m_owner.m_framing->pixelAspectX = width;
    m_owner.m_framing->pixelAspectY = height;
    m_lastOption = "-aspect";
    return true;
}

bool CKvCommandLineComposition::CBuild::Sounds(const CKvString& first) {
    CKvString argument = first;
    while (StartsWithNoCase(argument, "-s")) {
        const std::optional<CKvString> file = OptionValue(argument, 2);
        if (!file)
            return Fail(
                Tr("$$$/Errors/SoundFileArgumentWithoutAFilename=Sound file argument (-s) without a "
                   "file name."));
        CKvCommandLineSound& sound = m_sounds.AddNew();
        if (!sound.Load(AbsoluteFromCurrentFolder(*file), m_media))
            return Fail(
                TranslateWith("$$$/Errors/SoundFileCouldNotBeLoaded=Sound file %s could not be loaded.", *file));
        if (m_shot.IsPending()) sound.position += m_shot.GetTimelinePosition();
        m_lastOption = "-s";
        if (!HasNext()) {
            m_endOfArguments = true;
            return true;
        }
        argument = m_arguments[m_index++];
    }
    return DispatchMaterial(argument, true);
}

bool CKvCommandLineComposition::CBuild::Tag(const CKvString& tag) {
    m_lastOption = tag;
    const bool opening = tag.GetAt(1) == '[';
    const char letter = opening ? tag.GetAt(0) : tag.GetAt(1);
    if (letter >= 'A' && letter <= 'K') {
        if (opening) {
            if (m_timeline)
                return Fail(
                    TranslateWith("$$$/Errors/OpeningTagWithThePreviousTimelineDefinitionNotTerminated=Opening "
                                  "%s tag with the previous timeline definition not terminated.",
                                  tag));
            if (m_shot.IsPending())
                return Fail(TranslateWith("$$$/Errors/UnexpectedOpeningTag=Unexpected opening %s tag.", tag));
            EnsureTimeline();
            return true;
        }
        if (!m_timeline)
            return Fail(TranslateWith(
                "$$$/Errors/ClosingTagWithoutAMatchingOpeningTag=Closing %s tag without a matching opening tag.", tag));
        CloseTimeline();
        return true;
    }
    if (letter == 'L') {
        if (opening) {
            if (m_track)
                return Fail(
                    Tr("$$$/Errors/OpeningLTagWithThePreviousTrackDefinitionNotTerminated=Opening L[ "
                       "tag with the previous track definition not terminated."));
            if (m_shot.IsPending()) return Fail(Tr("$$$/Errors/UnexpectedOpeningLTag=Unexpected opening L[ tag."));
            EnsureTrack();
            return true;
        }
        if (!m_track)
            return Fail(
                Tr("$$$/Errors/ClosingLTagWithoutAMatchingOpeningTag=Closing ]L tag without a matching opening tag."));
        if (m_shot.IsPending()) m_shot.Write();
        CloseTrack();  // the next track starts at frame 0; its sounds stay until the timeline closes
        return true;
    }
    if (letter == 'Q') {
        if (opening) {
            if (m_shot.IsPending())
                return Fail(
                    Tr("$$$/Errors/OpeningQTagAfterASimpleSequence=Opening Q[ tag after a simple "
                       "sequence / video file. Use Q[ ]Q for all sequences."));
            return true;
        }
        EnsureTrack();
        m_shot.Write();
        return true;
    }
    return Fail(Tr("$$$/Errors/UnknownParameter=Unknown parameter") + ": " + tag);
}

bool CKvCommandLineComposition::CBuild::Offset(const CKvString& argument, bool soundContext) {
    const std::optional<CKvString> value = OptionValue(argument, 2);
    if (!value)
        return Fail(
            Tr("$$$/Errors/OffsetArgumentWithoutANumericalValue=Offset argument (-o) without a "
               "numerical value."));
    m_lastOption = "-o";
    if (soundContext) {
        CKvCommandLineSound& sound = m_sounds.Last();
        CKvString number = *value;
        // Seconds per unit of a time; 0 for frames.
        double unit = 0.0;
        if (number.EndsWith(CKvString("ms"), false)) {
            unit = 0.001;
            number.RemoveRight(2);
        } else if (number.EndsWith(CKvString("#"))) {
            unit = 1.0 / sound.sampleRate;
            number.RemoveRight(1);
        } else if (number.EndsWith(CKvString("s"))) {
            unit = 1.0;
            number.RemoveRight(1);
        } else if (number.EndsWith(CKvString("f"))) {
            number.RemoveRight(1);
        }
        double amount = 0;
        const bool parsed = number.ToDouble(amount);
        const double frames = unit > 0.0 ? amount * unit * sound.frameRate : amount;
        // The sound must still start on a frame that the timeline can hold; beyond it the reader would put
        // the sound at frame 0.
        const auto onTimeline = [](double position) {
            return std::isfinite(position) && std::fabs(std::floor(position)) <= double{INT32_MAX};
        };
        if (!parsed || !onTimeline(sound.position + frames))
            return Fail(
                Tr("$$$/Errors/SoundOffsetExpectsANumericalParameter=Sound offset (-o) expects a "
                   "numerical parameter with optional #, ms, f, or s suffix."));
        sound.position += frames;
        if (unit > 0.0) sound.timeOffset += amount * unit;
        return true;
    }
    std::int32_t frames = 0;
    if (!value->ToInt(frames))
        return Fail(
            Tr("$$$/Errors/IntegerValueExpectedAsParameterForFrameOffset=Integer value expected as "
               "parameter for frame offset (-o)."));
    m_shot.SetFrameOffset(frames);
    return true;
}

bool CKvCommandLineComposition::CBuild::Range(const CKvString& argument) {
    m_lastOption = argument;
    const int dash = argument.FindChar('-');
    CKvString first = argument.Left(dash);
    CKvString second = argument.Mid(dash + 1);
    first.Trim("\n\t \r");
    second.Trim("\n\t \r");
    const CKvString invalid = Tr("$$$/Errors/InvalidRange=Invalid range") + ": " + argument;
    if (first.FindChar(':') < 0) {
        std::uint32_t in = 0;
        std::uint32_t out = 0;
        if (!first.ToUInt(in) || !second.ToUInt(out)) return Fail(invalid);
        const auto frame = [](std::uint32_t n) {
            return static_cast<std::int32_t>(std::min<std::uint32_t>(n, INT32_MAX));
        };
        m_shot.SetRange(frame(in), frame(out), false);
        return true;
    }
    const CKvTimeCode in = CKvTimeCode::FromText(first, m_owner.m_frameRate, false);
    const CKvTimeCode out = CKvTimeCode::FromText(second, m_owner.m_frameRate, false);
    if (in.IsInvalid() || out.IsInvalid()) return Fail(invalid);
    m_shot.SetRange(static_cast<std::int32_t>(in.ToFrames()), static_cast<std::int32_t>(out.ToFrames()), true);
    return true;
}

void CKvCommandLineComposition::CBuild::AdoptFrameRate(const CKvCommandLineShot::SOpened& opened) {
    if (!opened.isMovie || m_owner.m_frameRateFixed) return;
    const double limit = CKvEnvironment::Instance().GetUserSettings().GetDouble("Timeline.MaxBaseFpsFromVideo", 30.0);
    if (opened.frameRate <= 0.999999999 || opened.frameRate > limit) return;
    m_owner.m_frameRate = opened.frameRate;
    m_owner.m_frameRateFixed = true;
    m_sounds.SetFrameRate(opened.frameRate);
}

bool CKvCommandLineComposition::CBuild::File(const CKvString& argument) {
    CKvString path = AbsoluteFromCurrentFolder(argument);
    const CKvString extension = GetFileExtension(path);
    if (extension.EqualsNoCase(".kvcp") || extension.EqualsNoCase(".kvpl")) return CompositionFile(path);
    if (m_shot.IsPending())
        return Fail(
            TranslateWith("$$$/Errors/TheSequenceOrVideoFileNeedsToBeEnclosedInQTags=The sequence / video "
                          "file %s needs to be enclosed in Q[ ]Q tags.",
                          path));
    if (path.FindChar('*') >= 0) return Wildcard(path);
    // A printf pattern, a run of question marks or of '#' in the file name stands for the frame number: one '#'.
    const CKvString folder = GetFolder(path);
    CKvString name = path.Mid(folder.GetLength());
    name.ReplaceNumberFormats();
    const int question = name.FindChar('?');
    if (question >= 0) {
        name.SetAt(question, '#');
        name.RemoveChars("?");
    }
    for (int hash = name.FindChar('#'); hash >= 0; hash = name.FindChar('#', hash + 1))
        while (hash + 1 < name.GetLength() && name.GetAt(hash + 1) == '#')
            name = name.Left(hash + 1) + name.Mid(hash + 2);
    path = folder + name;
    if (name.FindChar('#') < 0) {
        const CKvMediaPathInfo info(path);
        if (info.GetKind() == EMediaKind::NumberedStill ||
            (info.GetKind() == EMediaKind::FhgFrame && info.HasFrameNumber()))
            path = info.GetSequencePath();  // one frame names its whole sequence
    }
    CKvString reason;
    if (!CheckMediaPath(path, reason)) return Fail(reason);
    if (CKvMediaPathInfo(path).GetKind() == EMediaKind::Edl && FileExists(path, true)) return EditListFile(path);
    CKvCommandLineShot::SOpened opened;
    if (!m_shot.OpenSource(m_reels, path, nullptr, m_stereo, m_media, opened)) {
        if (!opened.error.IsEmpty()) return Fail(opened.error);
        return Fail(TranslateWith(
            "$$$/Errors/TheSequenceOrVideoFileCouldNotBeFound=The sequence / video file %s could not be found.", path));
    }
    AdoptFrameRate(opened);
    return true;
}

bool CKvCommandLineComposition::CBuild::Wildcard(const CKvString& path) {
    bool recursive = false;
    if (HasNext() && m_arguments[m_index].EqualsNoCase("-recursive")) {
        recursive = true;
        ++m_index;
    }
    std::vector<CKvString> files;
    CollectFiles(files, path, recursive);
    if (files.empty()) return true;
    CKvFrameSequencer sequencer(files, CKvFrameSequencer::SOptions{});
    (void)sequencer.Wait();
    if (sequencer.GetReelCount() == 0) return true;
    EnsureTrack();
    for (const CKvString& reelName : sequencer.GetReelNames()) {
        CKvReel* reel = sequencer.FindReel(reelName);
        CKvCommandLineShot::SOpened opened;
        if (!reel || !m_shot.OpenSource(m_reels, CKvString(), reel, m_stereo, m_media, opened)) continue;
        m_shot.Write();
        AdoptFrameRate(opened);
    }
    return true;
}

bool CKvCommandLineComposition::CBuild::StandsAlone(const char* afterOption, const char* withMaterial) {
    if (!m_lastOption.IsEmpty()) return Fail(TranslateWith(afterOption, m_lastOption));
    if (m_timeline || m_shot.IsPending() || !m_sounds.IsEmpty()) return Fail(Tr(withMaterial));
    return true;
}

bool CKvCommandLineComposition::CBuild::CompositionFile(const CKvString& path) {
    if (!StandsAlone("$$$/Errors/TheArgumentCantBeUsedTogetherWithKVCPOrKVPLFile=The %s argument can't be used "
                     "together with an KVCP/KVPL file.",
                     "$$$/Errors/AnKVCPOrKVPLFileCantBeLoadedTogetherWithOtherFiles=An KVCP/KVPL file can't be "
                     "loaded together with other files or sequences."))
        return false;
    CKvString text;
    if (!LoadFromFile(text, path, false)) {
        if (FileExists(path, true)) return Fail(Tr("$$$/Errors/ErrorReading=Error reading") + " " + path + ".");
        return Fail(TranslateWith("$$$/Errors/TheFileCouldNotBeFound=The file %s could not be found.", path));
    }
    m_writer = CKvXMLWriter(nullptr, CKvXMLWriter::EKind::Fragment);  // the file replaces what was written
    m_result = text;
    if (GetFileExtension(path).EqualsNoCase(".kvpl")) {
        int line = 0;
        if (!WritePlaylistComposition(m_result, m_result, m_owner.m_frameRate, m_owner.m_frameRateFixed, m_stereo,
                                      &m_media, &line)) {
            m_error = std::make_unique<CKvError>(
                Tr("$$$/Errors/ErrorWhileParsing=Error while parsing") + " " + path + ".", path, line, 0);
            return false;
        }
    }
    if (GetFileExtension(path).EqualsNoCase(".kvcp")) m_owner.m_compositionPath = path;
    m_owner.m_compositionLoaded = true;
    return true;
}

bool CKvCommandLineComposition::CBuild::EditListFile(const CKvString& path) {
    if (!StandsAlone("$$$/Errors/TheArgumentCantBeUsedTogetherWithAnEditList=The %s argument can't be used "
                     "together with an edit list.",
                     "$$$/Errors/AnEditListCantBeLoadedTogetherWithOtherFiles=An edit list can't be loaded "
                     "together with other files or sequences."))
        return false;
    // Its sources are found and conformed as Load Session conforms a list: the owner does that with the path,
    // and the document written here is not what opens.
    m_owner.m_editList = path;
    m_owner.m_compositionLoaded = true;
    return true;
}

CKvCommandLineComposition::CKvCommandLineComposition(IKvCommandLineMedia* media)
    : m_media(media), m_frameRate(DefaultFrameRate()) {}

CKvCommandLineComposition::~CKvCommandLineComposition() = default;

void CKvCommandLineComposition::EnsureFraming() {
    if (m_framing) return;
    m_framing = MakeRef<CKvFraming>();
    m_framing->enabled = true;
}

std::unique_ptr<CKvXMLElementScope> CKvCommandLineComposition::OpenTimeline(CKvXMLWriter& writer, bool stereo) {
    auto timeline = std::make_unique<CKvXMLElementScope>(writer, "timeline");
    writer.WriteValue("title", "Command Line");
    // The shots write a source inside the project folder relative to it: the timeline says which folder that is.
    const CKvString project = CKvEnvironment::Instance().GetRelativePathBase();
    if (!project.IsEmpty()) writer.WriteValue("projectpath", project);
    writer.WriteValue("stereo", stereo ? "1" : "0");
    if (!m_calibrationLut.IsEmpty()) {
        writer.WriteValue("calibration", m_calibrationLut);
        m_calibrationLut = CKvString();
    }
    CKvXMLElementScope playhead(writer, "playhead");
    writer.WriteValue("playing", "1");
    writer.WriteValue("offset", "0");
    return timeline;
}

bool CKvCommandLineComposition::BuildCompositionFromArguments(CKvString& result, std::unique_ptr<CKvError>& error,
                                                              bool defaultStereo) {
    std::vector<CKvString> arguments;
    for (const std::unique_ptr<CKvString>& argument : CommandLineArguments()) arguments.push_back(*argument);
    return BuildComposition(arguments, result, error, defaultStereo);
}

bool CKvCommandLineComposition::BuildComposition(const std::vector<CKvString>& arguments, CKvString& result,
                                                 std::unique_ptr<CKvError>& error, bool defaultStereo) {
    Reset();
    if (!ValidateArguments(arguments, error)) return false;
    if (arguments.size() < 2) return false;
    result = CKvString();
    m_compositionLoaded = false;
    m_editList = CKvString();
    m_compositionPath = CKvString();
    m_frameRate = DefaultFrameRate();
    m_frameRateFixed = false;
    m_inPoint = m_outPoint = kUnset;
    m_framing = nullptr;
    m_calibrationLut = CKvString();

    CBuild build(*this, arguments, result, defaultStereo);
    build.PrePass();
    build.WriteHead();
    const bool built = build.Run();
    build.Finish();
    if (!built) {
        error = build.TakeError();
        result = CKvString();
        return false;
    }
    return true;
}

void CKvCommandLineComposition::CollectFiles(std::vector<CKvString>& files, const CKvString& pattern, bool recursive) {
    const auto addPicture = [&](const CKvString& file) {
        if (IsVideoMediaKind(CKvMediaPathInfo(file).GetKind())) files.push_back(file);
    };
    if (!recursive) {
        CKvFileFinder finder(pattern, false);
        while (finder.Next())
            if (!finder.IsFolder()) addPicture(finder.GetPath());
        return;
    }
    const CKvString filePattern = GetFileName(pattern);
    CKvFileFinder finder(GetFolder(pattern) + "*", false);
    while (finder.Next()) {
        if (finder.IsDotEntry()) continue;
        if (finder.IsFolder()) {
            if (!finder.IsSymbolicLink()) CollectFiles(files, finder.GetPath() + "/" + filePattern, true);
        } else if (finder.GetName().MatchesWildcards(filePattern)) {
            addPicture(finder.GetPath());
        }
    }
}
