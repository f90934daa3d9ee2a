#pragma once

#include <cstdint>

#include "core/String.h"

/// What a path names, by its extension and name. The numbers are those written in compositions.
enum class EMediaKind : std::int32_t {
    Unknown = 0,
    Movie = 1,          ///< a movie file, or a "Ctplt:" template
    FhgFrame = 2,       ///< one frame file of the FHG movie formats
    Still = 3,          ///< a single still image
    NumberedStill = 4,  ///< one frame of a numbered still-image sequence
    Lut = 5,
    Audio = 6,
    IflList = 8,
    Composition = 9,  ///< composition or playlist
    Edl = 10,
    Look = 11,
};

/// Two paths of one file: separators normalised, a trailing '/' ignored, case kept (A.dpx and a.dpx are two files).
[[nodiscard]] inline bool IsSameFilePath(const CKvString& a, const CKvString& b) {
    return a.Compare(b, EStringCompare::Path) == 0;
}

/// Where the "#" that stands for the frame number lies in a sequence path: the first one in its file name, -1
/// when the name holds none. A folder's name may hold a "#" (or a "?") of its own.
[[nodiscard]] int FindFrameMark(const CKvString& path);

/// Kinds 1 to 4: the kinds that show pictures.
[[nodiscard]] bool IsVideoMediaKind(EMediaKind kind);

/// The classification of one path: its kind and, for picture files, the folder, the name pattern (the frame
/// digits replaced by one '#') and the frame number with its digit count and padding.
class CKvMediaPathInfo {
public:
    CKvMediaPathInfo() = default;
    explicit CKvMediaPathInfo(const CKvString& path) { Classify(path); }

    void Classify(const CKvString& path);

    [[nodiscard]] EMediaKind GetKind() const { return m_kind; }
    /// The folder with its trailing '/'.
    [[nodiscard]] const CKvString& GetFolder() const { return m_folder; }
    /// The file name with its frame digits replaced by '#', or the file name itself.
    [[nodiscard]] const CKvString& GetPattern() const { return m_pattern; }
    /// Folder plus pattern: the key that groups the frames of one sequence.
    [[nodiscard]] CKvString GetSequencePath() const { return m_folder + m_pattern; }
    [[nodiscard]] std::int32_t GetFrameNumber() const { return m_frameNumber; }
    [[nodiscard]] std::int32_t GetDigitCount() const { return m_digitCount; }
    /// The digit run began with "0".
    [[nodiscard]] bool IsZeroPadded() const { return m_zeroPadded; }
    [[nodiscard]] bool HasFrameNumber() const { return m_digitCount > 0; }

private:
    EMediaKind m_kind = EMediaKind::Unknown;
    CKvString m_folder;
    CKvString m_pattern;
    std::int32_t m_frameNumber = 0;
    std::int32_t m_digitCount = 0;
    bool m_zeroPadded = false;
};
