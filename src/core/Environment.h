#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/String.h"

class CKvLogFile;
class CKvLogger;
class CKvObservableSettings;
class IKvSettings;
class IKvSettingsValidator;

/// The three texts in which the main program and the movie host's process differ.
struct SKvProgramIdentity {
    const char* productTitle;
    const char* userFolderName;  // below the application-data folder
    const char* defaultLogFile;  // below the user folder
};

inline constexpr SKvProgramIdentity kTintaraIdentity{"Velmora Tintara RX6", "Velmora/Tintara/6.0", "log/Tintara.log"};
inline constexpr SKvProgramIdentity kMovieHostIdentity{"Velmora Utility RX6", "Velmora/Utility/6.0", "log/Utility.log"};

/// Knows where everything is: the installation (the parent of bin/) and the user folder
/// ($XDG_CONFIG_HOME/Velmora/Tintara/6.0/), the user settings, the log, the folders of dictionaries,
/// resources, shaders and UI files, the preset lists, the default look, the folders of LUTs, burn-ins,
/// scripts and output profiles, the stereo naming pairs and the project folder. The installation's
/// "settings/Global_Settings.xml" may move any of them; it is read once, at construction. Folders end with
/// '/' unless said otherwise. The folder lists, the LUT cache and the burn-in list belong to the main thread.
class CKvEnvironment {
public:
    /// The preset list files, in the order of the global settings keys.
    enum class EPreset {
        Crop,
        RenderSizes,
        Resample,
        AspectRatio,
        ZoomSteps,
        SafeAreas,
        RangeWheels,
        Resolutions,
        NoteColors,
        FilmTypes,
        DefaultLook,
        Count
    };

    struct SStereoPair {
        CKvString left;
        CKvString right;
    };

    /// Chooses the identity of the process's environment; call before the first Instance.
    static void SetIdentity(const SKvProgramIdentity& identity);
    /// The process-wide environment, built on the first call (on the main thread, before other threads).
    [[nodiscard]] static CKvEnvironment& Instance();

    /// Builds everything; an empty install folder means the parent of the running program's folder.
    explicit CKvEnvironment(const SKvProgramIdentity& identity = kTintaraIdentity,
                            const CKvString& installFolder = CKvString());
    /// Saves the user settings (unless told not to) and closes the log.
    ~CKvEnvironment();
    CKvEnvironment(const CKvEnvironment&) = delete;
    CKvEnvironment& operator=(const CKvEnvironment&) = delete;

    [[nodiscard]] CKvString GetProductName() const { return m_productTitle; }
    [[nodiscard]] const CKvString& GetInstallFolder() const { return m_installFolder; }
    [[nodiscard]] const CKvString& GetUserFolder() const { return m_userFolder; }
    [[nodiscard]] CKvObservableSettings& GetUserSettings() { return *m_userSettings; }
    [[nodiscard]] CKvLogger& GetLogger();
    [[nodiscard]] CKvLogFile& GetLogFile() { return *m_logger; }
    [[nodiscard]] const CKvString& GetLogFolder() const { return m_logFolder; }
    [[nodiscard]] const CKvString& GetSettingsFolder() const { return m_settingsFolder; }
    [[nodiscard]] const CKvString& GetLocalizationPath() const { return m_localizationFolder; }
    [[nodiscard]] const CKvString& GetResourcePath() const { return m_resourceFolder; }
    [[nodiscard]] const CKvString& GetShaderPath() const { return m_shaderFolder; }
    [[nodiscard]] const CKvString& GetUIPath() const { return m_uiFolder; }
    [[nodiscard]] const CKvString& GetJobQueuePath() const { return m_jobQueueFolder; }
    [[nodiscard]] const CKvString& GetPresetFile(EPreset preset) const {
        return m_presetFiles[static_cast<std::size_t>(preset)];
    }
    /// No trailing '/' is added.
    [[nodiscard]] const CKvString& GetProjectPath() const { return m_projectFolder; }
    [[nodiscard]] const std::vector<CKvString>& GetLutFolders() const { return m_lutFolders; }
    [[nodiscard]] const std::vector<CKvString>& GetBurnInFolders() const { return m_burnInFolders; }
    [[nodiscard]] const std::vector<CKvString>& GetScriptFolders() const { return m_scriptFolders; }
    [[nodiscard]] const std::vector<CKvString>& GetOutputProfileFolders() const { return m_outputProfileFolders; }
    /// More specific names first: a pair comes before every pair whose names it contains.
    [[nodiscard]] const std::vector<SStereoPair>& GetStereoNamingPairs() const { return m_stereoPairs; }

    /// Reloads the user settings from their file, or parses the text when one is given.
    [[nodiscard]] bool LoadUserSettings(const CKvString* text = nullptr);
    /// Saves the user settings to their file, or writes them into the text when one is given.
    [[nodiscard]] bool SaveUserSettings(CKvString* text = nullptr);
    void ClearUserSettings();
    /// Whether the destructor saves the user settings; it does by default.
    void SetSaveAtExit(bool save) { m_saveAtExit = save; }
    /// The object that the user settings ask before accepting a change; null removes it.
    void SetSettingsValidator(IKvSettingsValidator* validator);

    /// Stores the path as "Timeline.ProjectPath"; true when the project folder changed.
    bool SetProjectPath(const CKvString& path);
    /// The folder that `SplitPathRelativeToProject` writes folders relative to; empty when there is none. A
    /// document that holds such folders names it, so that its reader finds them again.
    [[nodiscard]] CKvString GetRelativePathBase() const;
    /// The file name, and its folder written relative to the project folder ("." or "./shots/") where it lies
    /// inside it, else absolute.
    void SplitPathRelativeToProject(const CKvString& path, CKvString& folder, CKvString& name) const;
    /// The first script folder that holds a relative name; otherwise, and for an absolute name, the name.
    [[nodiscard]] CKvString FindInScriptFolders(const CKvString& name) const;

    /// Lists the LUT folders anew; the first folder that holds a name wins. The LUT and burn-in lists may be read
    /// and rescanned from any thread: engines on several threads resolve names at once.
    void ScanLutFolders();
    /// Forgets the listing; the next lookup lists the folders again.
    void ClearLutCache();
    /// The LUT names found, sorted by byte.
    [[nodiscard]] std::vector<CKvString> GetLutNames();
    /// The full path of a LUT file name; else the name made absolute against the base folder, when one is
    /// given; else the name.
    [[nodiscard]] CKvString ResolveLutPath(const CKvString& name, const CKvString& baseFolder);
    /// The ".burnin" files of the burn-in folders, in listing order.
    [[nodiscard]] std::vector<CKvString> GetBurnInPresets();

    /// The luma coefficients (Kr, Kg, Kb) of "ColorTransforms.YUV.Coefficients": Rec. 601, SMPTE 240M,
    /// Rec. 709, FCC.
    [[nodiscard]] std::array<float, 3> GetYuvCoefficients();
    /// Rows R, G, B; columns multiply Y, Cb and Cr (each 0 to 1, chroma centred on 0.5) and 1.
    [[nodiscard]] std::array<std::array<double, 4>, 3> CreateYuvToRgbMatrix();

private:
    void OpenLog(IKvSettings& global, const char* defaultLogFile);
    void OpenUserSettings(IKvSettings& global);
    void ApplyCpuFeatureSettings();
    void FindPresetFiles(IKvSettings& global);
    void FindFolderLists(IKvSettings& global);
    void ReadStereoNaming(IKvSettings& global);

    // Path rule: the key's text with %NAME% expanded and normalised, or the default folder + relative name.
    [[nodiscard]] CKvString PathSetting(IKvSettings& global, const char* key, const CKvString& folder,
                                        const char* relative) const;

    const CKvString m_productTitle;
    CKvString m_installFolder;
    CKvString m_userFolder;
    std::unique_ptr<CKvObservableSettings> m_userSettings;
    bool m_saveAtExit = true;
    std::unique_ptr<CKvLogFile> m_logger;
    CKvString m_localizationFolder;
    CKvString m_resourceFolder;
    CKvString m_shaderFolder;
    CKvString m_uiFolder;
    CKvString m_jobQueueFolder;
    CKvString m_logFolder;
    CKvString m_settingsFolder;
    std::array<CKvString, static_cast<std::size_t>(EPreset::Count)> m_presetFiles;
    CKvString m_projectFolder;
    std::vector<CKvString> m_lutFolders;
    void ScanLutFoldersLocked();

    std::mutex m_listsMutex;  // guards the LUT and burn-in listings below
    bool m_lutsScanned = false;
    std::vector<CKvString> m_lutNames;
    std::unordered_map<std::string, CKvString> m_lutPaths;  // upper-cased file name -> full path: LUT names ignore case
    std::vector<CKvString> m_burnInFolders;
    std::vector<CKvString> m_burnInPresets;
    std::vector<CKvString> m_scriptFolders;
    std::vector<CKvString> m_outputProfileFolders;
    std::vector<SStereoPair> m_stereoPairs;
};
