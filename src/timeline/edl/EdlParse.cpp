#include <cerrno>
#include <cstdlib>

#include "core/Dictionary.h"
#include "timeline/edl/Edl.h"

namespace {

bool StartsWithNoCase(const CKvString& text, const char* prefix) {
    return text.StartsWith(CKvString(prefix), false);
}

/// Reads one EDL into a list; every failure throws with the line it stands on.
class CEdlReader {
public:
    explicit CEdlReader(CKvEdl& edl) : m_edl(edl) {}

    void ReadLine(CKvString line, std::int32_t number) {
        m_lineNumber = number;
        line.Trim("\n\t \r");
        if (line.IsEmpty()) return;
        m_line = line;
        const char first = line.GetAt(0);
        if (first == '*' || first == ';' || StartsWithNoCase(line, "REEL"))
            ReadComment(line);
        else
            ReadStatement(line);
    }

private:
    [[noreturn]] void Fail(const CKvString& message) const {
        throw CKvError(message, m_line, m_lineNumber, 0, EKvSeverity::Error);
    }
    [[noreturn]] void FailInEvent(const char* literal, std::int32_t event) const {
        Fail(Tr(literal) + " " + CKvString::FromInt(event));
    }

    // Takes a required word; fails with the literal and the event number when the line has none.
    CKvString Word(CKvString& rest, const char* missing, std::int32_t event) const {
        CKvString word;
        if (!rest.NextToken(" \t", word)) FailInEvent(missing, event);
        return word;
    }

    CKvTimeCode TimeCode(CKvString& rest, const char* missing, const char* invalid, std::int32_t event) const {
        // Editing systems write a drop-frame time code with a semicolon before its frames: "01:00:00;02".
        const CKvTimeCode timeCode = CKvTimeCode::FromFrameText(Word(rest, missing, event));
        if (timeCode.IsInvalid()) {
            CKvString reason = timeCode.GetErrorText();
            reason.Trim("\n\r");
            Fail(Tr(invalid) + ": " + reason + " " + Tr("$$$/Errors/InEdit=in edit") + " " + CKvString::FromInt(event));
        }
        return timeCode;
    }

    void ReadComment(CKvString line) {
        line.Trim(" \t*;");
        CKvString word;
        if (StartsWithNoCase(line, "FROM") || StartsWithNoCase(line, "TO")) {
            const bool from = StartsWithNoCase(line, "FROM");
            (void)line.NextToken(" \t", word);
            if (StartsWithNoCase(line, "CLIP")) (void)line.NextToken(" \t", word);
            if (StartsWithNoCase(line, "NAME")) (void)line.NextToken(" \t:", word);
            line.Trim("\n\t \r");
            if (!line.IsEmpty())
                m_edl.AttachClipName(line, from ? CKvEdl::EClipNameKind::From : CKvEdl::EClipNameKind::To, false);
        } else if (StartsWithNoCase(line, "SOURCE")) {
            (void)line.NextToken(" \t", word);
            if (!StartsWithNoCase(line, "FILE")) return;
            (void)line.NextToken(" \t:", word);
            line.Trim("\n\t \r");
            if (!line.IsEmpty()) m_edl.AttachClipName(line, CKvEdl::EClipNameKind::Source, true);
        } else if (StartsWithNoCase(line, "REEL")) {
            (void)line.NextToken(" \t", word);  // "REEL"
            (void)line.NextToken(" \t", word);  // the reel's name, which the event line gives too
            if (StartsWithNoCase(line, "IS")) (void)line.NextToken(" \t", word);
            if (!StartsWithNoCase(line, "CLIP")) return;
            (void)line.NextToken(" \t", word);
            line.Trim("\n\t \r");
            if (!line.IsEmpty()) m_edl.AttachClipName(line, CKvEdl::EClipNameKind::Source, false);
        } else if (StartsWithNoCase(line, "FCM:")) {
            line.RemoveLeft(4);
            line.Trim("\n\t \r");
            if (line.EqualsNoCase("DIGITAL TV 24P")) m_edl.fps = 24.0;
        } else {
            bool found = false;
            bool flip = false;
            bool flop = false;
            CKvString item;
            while (line.NextToken(",", item)) {
                item.Trim("\n\t \r");
                if (item.EqualsNoCase("FLIP-FLOP")) {
                    found = flip = flop = true;
                } else if (item.EqualsNoCase("FLIP")) {
                    found = flip = true;
                    flop = false;
                } else if (item.EqualsNoCase("FLOP")) {
                    found = flop = true;
                    flip = false;
                }
            }
            if (found) m_edl.SetNewestFlipFlop(flip, flop);
        }
    }

    void ReadStatement(CKvString line) {
        static const char kFinalCutReel[] = "FINAL CUT PRO REEL:";
        if (StartsWithNoCase(line, kFinalCutReel)) {
            line.RemoveLeft(static_cast<int>(sizeof kFinalCutReel) - 1);
            line.Trim("\n\t \r");  // an old name must stand before the words
            const int at = line.Find("REPLACED BY:", 0, false);
            if (at < 1)
                Fail(
                    Tr("$$$/Errors/UnsupportedFinalCutProReelName=Unsupported Final Cut Pro reel name "
                       "replacement syntax"));
            CKvString oldName = line.Left(at);
            CKvString newName = line.Mid(at + 12);
            oldName.Trim("\n\t \r");
            newName.Trim("\n\t \r");
            m_edl.ReplaceReelName(oldName, newName);
            return;
        }
        CKvString first;
        if (!line.NextToken(" \t", first)) return;
        if (first.EqualsNoCase("TITLE:") || first.EqualsNoCase("FCM:")) {
            line.Trim("\n\t \r");
            (first.EqualsNoCase("TITLE:") ? m_edl.title : m_edl.fcm) = line;
        } else if (first.EqualsNoCase("SPLIT:")) {
            FailInEvent("$$$/Errors/SplitNotSupportedInEdit=Split not supported in edit", m_eventNumber + 1);
        } else if (first.GetAt(0) == 'M') {
            ReadMotion(first, line);
        } else if (IsUnsignedNumber(first)) {
            ReadEvent(first, line);
        }
    }

    static bool IsUnsignedNumber(const CKvString& word) {
        if (word.IsEmpty() || word.GetAt(0) < '0' || word.GetAt(0) > '9') return false;
        errno = 0;
        char* end = nullptr;
        const unsigned long value = std::strtoul(word.GetText(), &end, 10);
        return *end == 0 && errno == 0 && value <= 0xFFFFFFFFul;
    }

    void ReadMotion(const CKvString& transition, CKvString rest) {
        const std::int32_t event = m_eventNumber;
        const CKvString reel = Word(rest, "$$$/Errors/MissingSequenceIDInEdit=Missing Sequence ID in edit", event);
        const CKvString speed =
            Word(rest, "$$$/Errors/MissingMotionEffectParameterInEdit=Missing Motion effect parameter in edit", event);
        const CKvTimeCode entry =
            TimeCode(rest, "$$$/Errors/MissingMotionEffectTimecodeInEdit=Missing Motion effect timecode in edit",
                     "$$$/Errors/MotionEffectTimecodeIsInvalid=Motion effect timecode is invalid", event);
        m_edl.AddEvent(std::make_unique<CKvEdlEvent>(event, reel, CKvString(), transition, speed, entry, entry, entry,
                                                     entry, m_lineNumber));
    }

    void ReadEvent(const CKvString& number, CKvString rest) {
        m_eventNumber = static_cast<std::int32_t>(std::strtoul(number.GetText(), nullptr, 10));
        const std::int32_t event = m_eventNumber;
        const CKvString reel = Word(rest, "$$$/Errors/MissingSequenceIDInEdit=Missing Sequence ID in edit", event);
        const CKvString channel = Word(rest, "$$$/Errors/MissingTrackInfoInEdit=Missing Track Info in edit", event);
        const CKvString type =
            Word(rest, "$$$/Errors/MissingEditTypeInEdit=Missing edit type (C, D or W) in edit", event);
        CKvString parameter;
        if (type.EqualsNoCase("D")) {
            parameter = Word(rest, "$$$/Errors/MissingParameterInEdit=Missing parameter in edit", event);
        } else if (type.EqualsNoCase("K")) {
            FailInEvent("$$$/Errors/KeyNotSupportedInEdit=Key not supported in edit", event);
        } else if (type.EqualsNoCase("W")) {
            FailInEvent("$$$/Errors/WipeNotSupportedInEdit=Wipe not supported in edit", event);
        } else if (!type.EqualsNoCase("C")) {
            Fail(Tr("$$$/Errors/UnsupportedEditInfo=Unsupported edit info") + ": '" + type + "' " +
                 Tr("$$$/Errors/InEdit=in edit") + " " + CKvString::FromInt(event));
        }
        const CKvTimeCode sourceIn =
            TimeCode(rest, "$$$/Errors/MissingInPointTimecodeInEdit=Missing in point timecode in edit",
                     "$$$/Errors/InPOintTimecodeIsInvalid=In point timecode is invalid", event);
        const CKvTimeCode sourceOut =
            TimeCode(rest, "$$$/Errors/MissingOutPointTimecodeInEdit=Missing out point timecode in edit",
                     "$$$/Errors/OutPointTimecodeIsInvalid=Out point timecode is invalid", event);
        const CKvTimeCode recordIn =
            TimeCode(rest, "$$$/Errors/MissingRecordInPointTimecodeInEdit=Missing record in point timecode in edit",
                     "$$$/Errors/RecordInPointTimecodeIsInvalid=Record in point timecode is invalid", event);
        const CKvTimeCode recordOut =
            TimeCode(rest, "$$$/Errors/MissingRecordOutPointTimecodeInEdit=Missing record out point timecode in edit",
                     "$$$/Errors/RecordOutPointTimecodeIsInvalid=Record out point timecode is invalid", event);
        for (const CKvTimeCode* timeCode : {&sourceIn, &sourceOut})
            m_edl.sourceFrameLimit = std::max(m_edl.sourceFrameLimit, timeCode->GetFrames() + 1);
        for (const CKvTimeCode* timeCode : {&recordIn, &recordOut})
            m_edl.recordFrameLimit = std::max(m_edl.recordFrameLimit, timeCode->GetFrames() + 1);
        m_edl.AddEvent(std::make_unique<CKvEdlEvent>(event, reel, channel, type, parameter, sourceIn, sourceOut,
                                                     recordIn, recordOut, m_lineNumber));
    }

    CKvEdl& m_edl;
    CKvString m_line;  // the line being read, trimmed, for reports
    std::int32_t m_lineNumber = 0;
    std::int32_t m_eventNumber = 0;
};

}  // namespace

std::unique_ptr<CKvEdl> CKvEdl::Parse(CKvString text) {
    auto edl = std::make_unique<CKvEdl>();
    CEdlReader reader(*edl);
    CKvString line;
    std::int32_t number = 0;
    // A byte-order mark that an editor saved before the first line is not part of it: the title, or the first
    // event, would go unread.
    if (text.StartsWith(CKvString("\xEF\xBB\xBF"))) text.RemoveLeft(3);
    while (text.NextToken("\n\r", line)) reader.ReadLine(line, ++number);
    edl->DetectUniqueReels();
    return edl;
}
