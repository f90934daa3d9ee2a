#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/String.h"

class CKvTimeline;
class CKvTrack;

/// One take of a render in takes mode: a run of frames of one clip of the master video track whose reel entries
/// belong to one keyframe group.
struct CKvTake {
    std::int32_t first = 0;  ///< timeline frame
    std::int32_t end = 0;    ///< exclusive; the job's out point does not shorten a take
    /// The take's output path: the job's, or with a subfolder named by the take UID.
    CKvString pathTemplate;
    /// The source frame number of its first entry (or the frames of its scanned time code) and the digit count of
    /// a numbered sequence (0 for none): the numbering of the take's files.
    std::int32_t sourceStart = 0;
    std::int32_t digits = 0;
};

/// Takes mode of the render engine: finds the takes of the master video track (its first shot track) one after
/// another and writes the FLEx telecine log beside the output (the template's name with ".flx", CR LF line ends,
/// fixed-column records). Errors carry the engine's codes and texts.
class CKvTakeLog {
public:
    enum class ENext { Take, NoMoreTakes, Failed };

    CKvTakeLog() = default;
    CKvTakeLog(const CKvTakeLog&) = delete;
    CKvTakeLog& operator=(const CKvTakeLog&) = delete;

    /// Finds the master track of the timeline and opens the FLEx file with its header. `subfolders` puts every
    /// take into a folder of its UID. False with the code (`jobcode::kNoMasterTrack`, `kFlexNotOpened`) and text.
    [[nodiscard]] bool Open(CKvTimeline& timeline, const CKvString& pathTemplate, double frameRate, bool subfolders,
                            int& code, CKvString& error);
    /// The take that starts at or after frame `from`, its records written. `Failed` with the code
    /// (`jobcode::kTakeReelNotSequence` to `kTakeFolderNotMade`) and text.
    [[nodiscard]] ENext Next(std::int32_t from, CKvTake& take, int& code, CKvString& error);

    [[nodiscard]] const CKvString& GetPath() const { return m_path; }

private:
    void Write(const CKvString& text);

    CKvTimeline* m_timeline = nullptr;  // borrowed: the job's
    CKvTrack* m_master = nullptr;
    CKvString m_template;
    CKvString m_path;
    double m_frameRate = 24;
    bool m_subfolders = false;
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;  // the FLEx log, closed with the object
    std::int32_t m_recordBase = 0;              // the source start of the first take
    bool m_haveBase = false;
};
