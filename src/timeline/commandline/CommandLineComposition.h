#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "core/XMLWriter.h"
#include "grading/Framing.h"

class IKvCommandLineMedia;

/// Turns the composition arguments of the main program's command line into the text of a version-3
/// composition document, which the caller then loads like a composition file: sources, sequences, wildcards,
/// ranges, offsets, mirroring, LUTs, sound files, and groups of shots ("Q[ ]Q"), tracks ("L[ ]L") and timelines
/// ("A[ ]A" to "K[ ]K"), or one composition, playlist or edit list file followed only by options. The output
/// framing and the calibration LUT that the arguments name stay here for the owner to read after the build.
///
/// The application's command-line handler derives from it and takes its own options through the hooks.
/// Used from the main thread.
class CKvCommandLineComposition {
public:
    static constexpr std::int32_t kUnset = INT32_MAX;

    /// The rate from "Playback.DefaultFps" (24); no points, framing or calibration. Movies and sound files are
    /// probed through `media` (borrowed; the program's own by default).
    explicit CKvCommandLineComposition(IKvCommandLineMedia* media = nullptr);
    virtual ~CKvCommandLineComposition();
    CKvCommandLineComposition(const CKvCommandLineComposition&) = delete;
    CKvCommandLineComposition& operator=(const CKvCommandLineComposition&) = delete;

    /// Builds from `CommandLineArguments()` (element 0, the program, is never read). True: `result` holds the
    /// document. False: `result` is empty and `error` holds the first wrong argument's report; or, with no
    /// report and `result` untouched, the hooks refused or there were no arguments. The document is also saved
    /// as "LastCommandLine.kvcp" in the folder of the user settings, complete or not (see `SetSaveLater`).
    [[nodiscard]] bool BuildCompositionFromArguments(CKvString& result, std::unique_ptr<CKvError>& error,
                                                     bool defaultStereo);
    /// The same over an argument list of its own (element 0 is skipped).
    [[nodiscard]] bool BuildComposition(const std::vector<CKvString>& arguments, CKvString& result,
                                        std::unique_ptr<CKvError>& error, bool defaultStereo);

    /// Frames per second of the built composition.
    [[nodiscard]] double GetFrameRate() const { return m_frameRate; }
    /// The rate was given with "-f" or taken from a movie; the application then keeps it as the base rate.
    [[nodiscard]] bool IsFrameRateFixed() const { return m_frameRateFixed; }
    [[nodiscard]] std::int32_t GetInPoint() const { return m_inPoint; }
    [[nodiscard]] std::int32_t GetOutPoint() const { return m_outPoint; }
    /// The output framing of the options, null when none was given.
    [[nodiscard]] const CKvRef<CKvFraming>& GetFraming() const { return m_framing; }
    /// Hands the framing over to the caller; the builder forgets it.
    [[nodiscard]] CKvRef<CKvFraming> DetachFraming() { return std::move(m_framing); }
    [[nodiscard]] const CKvString& GetCalibrationLut() const { return m_calibrationLut; }
    /// A composition or playlist file was loaded by the last build.
    [[nodiscard]] bool IsCompositionLoaded() const { return m_compositionLoaded; }
    /// The edit list that the last build named, alone or with options only; empty when none. The build's
    /// document then holds no material: the owner conforms the list and opens that instead.
    [[nodiscard]] const CKvString& GetEditList() const { return m_editList; }
    /// The composition file (".kvcp") that the last build loaded, whatever options stood around it; empty when none.
    [[nodiscard]] const CKvString& GetCompositionPath() const { return m_compositionPath; }

    /// A build's document for "LastCommandLine.kvcp", numbered in the order the builds of the process ended.
    struct SDocument {
        CKvString text;
        std::uint64_t build = 0;
    };
    /// With `later`, the builds that follow keep their document for `SaveLastCommandLine` instead of saving it
    /// themselves, so that the program may start with it before the copy is written (and synced).
    void SetSaveLater(bool later) { m_saveLater = later; }
    /// The document of the last build made with `SetSaveLater`, not saved yet; it is handed over once.
    [[nodiscard]] std::optional<SDocument> TakeUnsavedDocument() { return std::exchange(m_unsaved, std::nullopt); }
    /// Saves `document` as "LastCommandLine.kvcp" in the folder of the user settings, unless the document of a
    /// later build is already there; a failure is ignored, as losing that copy loses nothing else. Safe on any
    /// thread.
    static void SaveLastCommandLine(const SDocument& document);

    /// The picture files (kinds 1 to 4) that a wildcard names, in the finder's order, depth first.
    static void CollectFiles(std::vector<CKvString>& files, const CKvString& pattern, bool recursive);

protected:
    /// Called first by every build.
    virtual void Reset() {}
    /// False makes the build return false at once.
    [[nodiscard]] virtual bool ValidateArguments(const std::vector<CKvString>& arguments,
                                                 std::unique_ptr<CKvError>& error) {
        (void)arguments;
        (void)error;
        return true;
    }
    /// Called before every argument; may move `index` past arguments it takes itself. False ends the argument
    /// loop without an error.
    [[nodiscard]] virtual bool ConsumeOwnOptions(const std::vector<CKvString>& arguments, std::size_t& index,
                                                 std::unique_ptr<CKvError>& error) {
        (void)arguments;
        (void)index;
        (void)error;
        return true;
    }

private:
    class CBuild;
    friend class CBuild;

    void EnsureFraming();
    /// Opens "timeline" with its head; the calibration LUT is written into the first timeline that opens.
    [[nodiscard]] std::unique_ptr<CKvXMLElementScope> OpenTimeline(CKvXMLWriter& writer, bool stereo);

    IKvCommandLineMedia* m_media;
    bool m_compositionLoaded = false;
    CKvString m_editList;
    CKvString m_compositionPath;
    double m_frameRate = 24.0;
    bool m_frameRateFixed = false;
    std::int32_t m_inPoint = kUnset;
    std::int32_t m_outPoint = kUnset;
    CKvRef<CKvFraming> m_framing;
    CKvString m_calibrationLut;
    bool m_saveLater = false;
    std::optional<SDocument> m_unsaved;
};

/// A language-independent test: 'a' to 'z' or 'A' to 'Z'.
[[nodiscard]] constexpr bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
