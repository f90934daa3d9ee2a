#pragma once

#include <cstdint>

#include "core/String.h"
#include "core/TimeCode.h"

/// What an edit type text means. The numbers are kept.
enum class EKvEdlTransition : std::int32_t {
    Unknown = 0,
    Cut = 1,       ///< "C"
    Dissolve = 2,  ///< "D"
    TimeWarp = 3,  ///< "M2", a motion line
};
/// The kind of an edit type text, in any case.
[[nodiscard]] EKvEdlTransition ParseEdlTransition(const CKvString& transition);
/// "Cut", "Dissolve", "TimeWarp" or "Unknown".
[[nodiscard]] const char* EdlTransitionName(EKvEdlTransition kind);

/// One event line (or motion line) of an edit decision list: a source reel, a channel, an edit type and four
/// time codes, with the clip name that comments gave it.
class CKvEdlEvent {
public:
    CKvEdlEvent(std::int32_t eventNumber, const CKvString& reel, const CKvString& channel, const CKvString& transition,
                const CKvString& parameter, const CKvTimeCode& sourceIn, const CKvTimeCode& sourceOut,
                const CKvTimeCode& recordIn, const CKvTimeCode& recordOut, std::int32_t line);

    [[nodiscard]] const CKvString& GetReel() const { return m_reel; }
    void SetReel(const CKvString& reel) { m_reel = reel; }
    /// "V" for video; an event is a video event when its channel ends in 'V'.
    [[nodiscard]] const CKvString& GetChannel() const { return m_channel; }
    [[nodiscard]] bool IsVideo() const {
        return !m_channel.IsEmpty() && m_channel.GetAt(m_channel.GetLength() - 1) == 'V';
    }
    [[nodiscard]] const CKvString& GetTransition() const { return m_transition; }
    [[nodiscard]] EKvEdlTransition GetTransitionKind() const { return ParseEdlTransition(m_transition); }
    /// The dissolve length in frames (D) or the speed in frames per second (motion line).
    [[nodiscard]] const CKvString& GetParameter() const { return m_parameter; }
    [[nodiscard]] const CKvString& GetClipName() const { return m_clipName; }
    void SetClipName(const CKvString& name, bool fromSourceFile) {
        m_clipName = name;
        m_clipNameFromSourceFile = fromSourceFile;
    }
    /// A clip name is set and, when asked, came from a source-file comment.
    [[nodiscard]] bool HasClipName(bool requireSourceFile) const {
        return !m_clipName.IsEmpty() && (!requireSourceFile || m_clipNameFromSourceFile);
    }
    [[nodiscard]] bool IsClipNameFromSourceFile() const { return m_clipNameFromSourceFile; }
    [[nodiscard]] std::int32_t GetEventNumber() const { return m_eventNumber; }
    /// Read: the number of the line among the non-empty lines, from 1. Written: the output slot.
    [[nodiscard]] std::int32_t GetLine() const { return m_line; }
    [[nodiscard]] CKvTimeCode GetSourceIn() const { return m_sourceIn; }
    [[nodiscard]] CKvTimeCode GetSourceOut() const { return m_sourceOut; }
    [[nodiscard]] CKvTimeCode GetRecordIn() const { return m_recordIn; }
    [[nodiscard]] CKvTimeCode GetRecordOut() const { return m_recordOut; }
    void SetFlipFlop(bool flip, bool flop) {
        m_flip = flip;
        m_flop = flop;
    }
    [[nodiscard]] bool GetFlip() const { return m_flip; }
    [[nodiscard]] bool GetFlop() const { return m_flop; }
    /// Visited by a reel-replacement line already.
    [[nodiscard]] bool IsReelReplaced() const { return m_reelReplaced; }
    void SetReelReplaced(bool replaced) { m_reelReplaced = replaced; }

private:
    CKvTimeCode m_sourceIn;
    CKvTimeCode m_sourceOut;
    CKvTimeCode m_recordIn;
    CKvTimeCode m_recordOut;
    CKvString m_reel;
    CKvString m_channel;
    CKvString m_transition;
    CKvString m_parameter;
    CKvString m_clipName;
    bool m_clipNameFromSourceFile = false;
    std::int32_t m_eventNumber;
    std::int32_t m_line;
    bool m_flip = false;
    bool m_flop = false;
    bool m_reelReplaced = false;
};
