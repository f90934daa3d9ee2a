#include "core/Environment.h"

#include <algorithm>
#include <cstdlib>

#include "core/AsciiCase.h"
#include "core/CpuFeatures.h"
#include "core/FileFinder.h"
#include "core/FileSystem.h"
#include "core/GlExtensions.h"
#include "core/LogFile.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "core/StringList.h"
#include "core/Versioned.h"
#include "core/settings/ObservableSettings.h"
#include "core/settings/UnreadableSettings.h"

namespace {

const SKvProgramIdentity* g_identity = &kTintaraIdentity;

constexpr std::uint32_t kLogLimitKiB = 1024;

struct PresetKey {
    const char* key;
    const char* file;
};
// In the order of CKvEnvironment::EPreset.
constexpr PresetKey kPresetKeys[] = {
    {"CropPresets", "settings/Crop.svps"},
    {"RenderSizePresets", "settings/RenderSizes.svps"},
    {"ResamplePresets", "settings/Resample.svps"},
    {"AspectRatioPresets", "settings/AspectRatio.svps"},
    {"ZoomStepsPresets", "settings/ZoomSteps.svps"},
    {"SafeAreaPresets", "settings/Overlays.svps"},
    {"RangeWheelPresets", "settings/ColorRanges.svps"},
    {"ResolutionPresets", "settings/Resolutions.svps"},
    {"NoteColorPresets", "settings/AnnotationColors.svps"},
    {"FilmTypes", "settings/FilmTypes.svps"},
    {"DefaultLook", "settings/Default.look"},
};
static_assert(std::size(kPresetKeys) == static_cast<std::size_t>(CKvEnvironment::EPreset::Count));

const CKvString kBlanks("\n\t \r");

CKvString WithSlash(CKvString folder) {
    if (!folder.EndsWith("/")) folder += "/";
    return folder;
}

// The CPU features that our kernels never choose, disabled whatever the machine has.
constexpr int kAlwaysDisabledFeatures[] = {8, 6, 12, 13, 15, 9, 16, 17, 18, 19};
constexpr int kFeatureAvx = 10;

std::string LutKey(const CKvString& name) {
    return AsciiUpperCopy(name.View());
}

// The full paths of the files (not folders) of a folder that match the patterns, in listing order.
std::vector<CKvString> ListFiles(const CKvString& folder, const char* patterns) {
    std::vector<CKvString> files;
    CKvFileFinder finder(WithSlash(folder) + patterns, false);
    while (finder.Next())
        if (!finder.IsDotEntry() && !finder.IsFolder()) files.push_back(finder.GetPath());
    return files;
}

}  // namespace

void CKvEnvironment::SetIdentity(const SKvProgramIdentity& identity) {
    g_identity = &identity;
}

CKvEnvironment& CKvEnvironment::Instance() {
    static CKvEnvironment& environment = []() -> CKvEnvironment& {
        // The extension answers are built first, so they are destroyed after the environment, whose destructor
        // writes their report.
        (void)GlExtensionReportLines();
        static CKvEnvironment built(*g_identity);
        return built;
    }();
    return environment;
}

CKvEnvironment::CKvEnvironment(const SKvProgramIdentity& identity, const CKvString& installFolder)
    : m_productTitle(identity.productTitle) {
    m_installFolder = WithSlash(installFolder.IsEmpty() ? GetParentFolder(GetProgramFolder()) : installFolder);
    m_userFolder = WithSlash(MakePath(CKvString(), GetSpecialFolder(ESpecialFolder::ApplicationData),
                                      CKvString(identity.userFolderName), CKvString()));

    // The global settings are read here and nowhere else; a missing file leaves every key at its default.
    CKvSettings global(m_installFolder + "settings/Global_Settings.xml", CKvString("values"), false);
    (void)global.Load();
    OpenLog(global, identity.defaultLogFile);
    OpenUserSettings(global);
    m_jobQueueFolder = WithSlash(PathSetting(global, "JobQueuePath", m_userFolder, "jobs"));
    ApplyCpuFeatureSettings();
    m_localizationFolder = WithSlash(PathSetting(global, "LocalizationPath", m_installFolder, "resources/dict"));
    m_resourceFolder = WithSlash(PathSetting(global, "ResourcePath", m_installFolder, "resources"));
    m_shaderFolder = WithSlash(PathSetting(global, "ShaderPath", m_installFolder, "shaders"));
    m_uiFolder = WithSlash(PathSetting(global, "UIPath", m_installFolder, "UI"));
    FindPresetFiles(global);
    FindFolderLists(global);
    ReadStereoNaming(global);
    // No '/' is added: the desktop's own form, or the path as the settings give it.
    m_projectFolder = PathSetting(global, "Timeline.ProjectPath", GetSpecialFolder(ESpecialFolder::Desktop), "");
}

CKvEnvironment::~CKvEnvironment() {
    if (m_saveAtExit && !SaveUserSettings())
        m_logger->Log("GlobalSettings", "Failed to to save user settings. Probably no write permissions.");
    WriteGlExtensionReport(*m_logger);
    m_logger->Log("GlobalSettings", "Last object UID: 0x%08X", CKvVersioned::NextStamp());
}

CKvLogger& CKvEnvironment::GetLogger() {
    return *m_logger;
}

CKvString CKvEnvironment::PathSetting(IKvSettings& global, const char* key, const CKvString& folder,
                                      const char* relative) const {
    CKvString text = global.GetString(CKvString(key), CKvString());
    if (text.IsEmpty()) return folder + relative;
    ExpandEnvironmentVariables(text);
    text.NormalizePath();
    return text;
}

void CKvEnvironment::OpenLog(IKvSettings& global, const char* defaultLogFile) {
    const CKvString path = PathSetting(global, "Log", m_userFolder, defaultLogFile);
    m_logFolder = GetFolder(path);
    (void)CreateFolderPath(m_logFolder);
    m_logger = std::make_unique<CKvLogFile>(path, kLogLimitKiB, true);
}

void CKvEnvironment::OpenUserSettings(IKvSettings& global) {
    const CKvString path = PathSetting(global, "UserSettings", m_userFolder, "settings/User_Settings.xml");
    m_settingsFolder = GetFolder(path);
    m_logger->Log("GlobalSettings", "Loading user settings from %s", path.GetText());
    // Empty values are written: a text that the user cleared stays cleared, rather than coming back as its default.
    m_userSettings = std::make_unique<CKvObservableSettings>(path, CKvString("values"), true);
    if (!m_userSettings->Load()) {
        m_logger->Log("GlobalSettings", "Failed to load user settings, using default values.");
        // What was read before a fault is not used, and the file is not saved over at exit.
        const CKvString kept = KvKeepUnreadableSettings(*m_userSettings, path);
        if (!kept.IsEmpty()) m_logger->Log("GlobalSettings", "%s", kept.GetText());
        (void)CreateFolderPath(m_settingsFolder);
    }
}

void CKvEnvironment::ApplyCpuFeatureSettings() {
    CKvCpuFeatures& features = CKvCpuFeatures::Instance();
    const CKvString overrides = m_userSettings->GetString(CKvString("System.CPU.Features"), CKvString());
    if (!overrides.IsEmpty()) {
        features.SetEnabledFeatures(overrides);
        m_logger->Log("GlobalSettings", "CPU feature override option(s) specified");
        m_logger->Log("GlobalSettings", "  Features: %s", features.EnabledFeatureText().GetText());
    }
    if (!m_userSettings->GetOrInitBool(CKvString("System.CPU.EnableAVX"), true)) (void)features.Disable(kFeatureAvx);
    for (const int feature : kAlwaysDisabledFeatures) (void)features.Disable(feature);
}

void CKvEnvironment::FindPresetFiles(IKvSettings& global) {
    for (std::size_t i = 0; i < std::size(kPresetKeys); ++i) {
        const CKvString path = PathSetting(global, kPresetKeys[i].key, m_userFolder, kPresetKeys[i].file);
        m_presetFiles[i] = FileExists(path, true) ? path : m_installFolder + kPresetKeys[i].file;
    }
}

void CKvEnvironment::FindFolderLists(IKvSettings& global) {
    const struct {
        std::vector<CKvString>& folders;
        const char* key;
        const char* relative;
    } lists[] = {{m_lutFolders, "LUTPaths", "LUTs"},
                 {m_burnInFolders, "BurnInPaths", "settings/burn-in"},
                 {m_scriptFolders, "ScriptPaths", "scripts"},
                 {m_outputProfileFolders, "OutputProfilePaths", "settings/output"}};
    for (const auto& [folders, key, relative] : lists) {
        folders.push_back(m_userFolder + relative);
        CKvString text = PathSetting(global, key, m_installFolder, relative);
        const std::size_t before = folders.size();
        CKvString piece;
        while (text.NextToken(CKvString(";"), piece)) {
            piece.Trim(kBlanks);
            if (!piece.IsEmpty()) folders.push_back(WithSlash(piece));
        }
        if (folders.size() == before) folders.push_back(m_installFolder + relative);
    }
}

void CKvEnvironment::ReadStereoNaming(IKvSettings& global) {
    const char* relative = "settings/StereoNaming.svps";
    CKvString text;
    if (!LoadFromFile(text, PathSetting(global, "StereoNaming", m_userFolder, relative), false) &&
        !LoadFromFile(text, m_installFolder + relative, false))
        return;
    CKvString line;
    while (text.NextToken(CKvString("\n"), line)) {
        line.Trim(kBlanks);
        const int split = line.FindOneOf(" \t");
        if (split < 0) continue;
        SStereoPair pair{line.Left(split), line.Mid(split + 1)};
        pair.left.Trim(kBlanks);
        pair.right.Trim(kBlanks);
        if (pair.left.IsEmpty() || pair.right.IsEmpty()) continue;
        // A more specific name goes before every name that it contains.
        const auto at = std::find_if(m_stereoPairs.begin(), m_stereoPairs.end(), [&](const SStereoPair& held) {
            return pair.left.Find(held.left.GetText()) >= 0 || pair.right.Find(held.right.GetText()) >= 0;
        });
        m_stereoPairs.insert(at, std::move(pair));
    }
}

bool CKvEnvironment::LoadUserSettings(const CKvString* text) {
    if (!text) return m_userSettings->Load();
    CKvString copy = *text;
    m_userSettings->SetTextBuffer(&copy);
    const bool loaded = m_userSettings->Load();
    m_userSettings->SetTextBuffer(nullptr);
    return loaded;
}

bool CKvEnvironment::SaveUserSettings(CKvString* text) {
    if (!text) return m_userSettings->Save(false);
    m_userSettings->SetTextBuffer(text);
    const bool saved = m_userSettings->Save(false);
    m_userSettings->SetTextBuffer(nullptr);
    return saved;
}

void CKvEnvironment::ClearUserSettings() {
    m_userSettings->Clear();
}

void CKvEnvironment::SetSettingsValidator(IKvSettingsValidator* validator) {
    m_userSettings->SetValidator(validator);
}

bool CKvEnvironment::SetProjectPath(const CKvString& path) {
    m_userSettings->Set(CKvString("Timeline.ProjectPath"), path);
    CKvString normalized = path;
    normalized.NormalizePath();
    if (normalized.Compare(m_projectFolder, EStringCompare::Path) == 0) return false;
    m_projectFolder = normalized;
    return true;
}

CKvString CKvEnvironment::GetRelativePathBase() const {
    CKvString project = m_userSettings->GetString(CKvString("Timeline.ProjectPath"), m_projectFolder);
    if (project.Compare(CKvString("/"), EStringCompare::Path) == 0) project = CKvString();
    return project;
}

void CKvEnvironment::SplitPathRelativeToProject(const CKvString& path, CKvString& folder, CKvString& name) const {
    const CKvString project = GetRelativePathBase();
    name = GetFileName(path);
    folder = path.Left(path.GetLength() - name.GetLength());
    if (project.IsEmpty() || !IsInFolder(folder, project)) return;
    const CKvString rest = folder.Mid(project.GetLength());
    if (rest.IsEmpty() || rest == "/")
        folder = ".";
    else if (rest.StartsWith("/"))
        folder = "." + rest;
    else
        folder = "./" + rest;
}

CKvString CKvEnvironment::FindInScriptFolders(const CKvString& name) const {
    if (IsAbsolutePath(name)) return name;
    for (const CKvString& folder : m_scriptFolders) {
        const CKvString candidate = MakeAbsolutePath(name, folder);
        if (FileExists(candidate, true)) return candidate;
    }
    return name;
}

void CKvEnvironment::ScanLutFolders() {
    std::lock_guard lock(m_listsMutex);
    ScanLutFoldersLocked();
}

void CKvEnvironment::ScanLutFoldersLocked() {
    m_lutNames.clear();
    m_lutPaths.clear();
    std::vector<CKvString> candidates = {m_userSettings->GetString(CKvString("ColorTransforms.LUTPath1"), CKvString()),
                                         m_userSettings->GetString(CKvString("ColorTransforms.LUTPath2"), CKvString())};
    candidates.insert(candidates.end(), m_lutFolders.begin(), m_lutFolders.end());
    for (CKvString folder : candidates) {
        folder.NormalizePath();
        if (!IsAbsolutePath(folder)) continue;
        for (const CKvString& file : ListFiles(folder, "*.*")) {
            const CKvString lutName = GetFileName(file);
            if (m_lutPaths.emplace(LutKey(lutName), file).second) m_lutNames.push_back(lutName);
        }
    }
    std::sort(m_lutNames.begin(), m_lutNames.end());
    m_lutsScanned = true;
}

void CKvEnvironment::ClearLutCache() {
    std::lock_guard lock(m_listsMutex);
    m_lutNames.clear();
    m_lutPaths.clear();
    m_lutsScanned = false;
}

std::vector<CKvString> CKvEnvironment::GetLutNames() {
    std::lock_guard lock(m_listsMutex);
    if (!m_lutsScanned) ScanLutFoldersLocked();
    return m_lutNames;
}

CKvString CKvEnvironment::ResolveLutPath(const CKvString& name, const CKvString& baseFolder) {
    {
        std::lock_guard lock(m_listsMutex);
        if (!m_lutsScanned) ScanLutFoldersLocked();
        if (const auto found = m_lutPaths.find(LutKey(name)); found != m_lutPaths.end()) return found->second;
    }
    if (!baseFolder.IsEmpty()) return MakeAbsolutePath(name, baseFolder);
    return name;
}

std::vector<CKvString> CKvEnvironment::GetBurnInPresets() {
    std::lock_guard lock(m_listsMutex);
    if (!m_burnInPresets.empty()) return m_burnInPresets;
    for (CKvString folder : m_burnInFolders) {
        folder.NormalizePath();
        if (!IsAbsolutePath(folder)) continue;
        for (const CKvString& file : ListFiles(folder, "*.burnin")) m_burnInPresets.push_back(file);
    }
    return m_burnInPresets;
}

std::array<float, 3> CKvEnvironment::GetYuvCoefficients() {
    static constexpr std::array<float, 3> kCoefficients[] = {
        {0.299f, 0.587f, 0.114f},     // Rec. 601
        {0.212f, 0.701f, 0.087f},     // SMPTE 240M
        {0.2125f, 0.7154f, 0.0721f},  // Rec. 709
        {0.30f, 0.59f, 0.11f},        // FCC
    };
    const std::uint32_t index = m_userSettings->GetUInt(CKvString("ColorTransforms.YUV.Coefficients"), 0);
    return kCoefficients[std::min<std::uint32_t>(index, 3)];
}

std::array<std::array<double, 4>, 3> CKvEnvironment::CreateYuvToRgbMatrix() {
    const auto [kr32, kg32, kb32] = GetYuvCoefficients();
    const double kr = kr32, kg = kg32, kb = kb32;
    return {{{1, 0, 2 * (1 - kr), -(1 - kr)},
             {(1 - kr - kb) / kg, -(kb / kg) * 2 * (1 - kb), -(kr / kg) * 2 * (1 - kr),
              ((1 - kb) * kb + (1 - kr) * kr) / kg},
             {1, 2 * (1 - kb), 0, -(1 - kb)}}};
}
