#include "core/Dictionary.h"
#include "timeline/edl/Edl.h"

namespace {

// The plain "hh:mm:ss:ff" of lists: never a rate, never a semicolon.
CKvString PlainTimeCode(const CKvTimeCode& timeCode) {
    CKvString text;
    text.Format("%s%02u:%02u:%02u:%02u", timeCode.IsNegative() ? "-" : "", timeCode.GetHours(), timeCode.GetMinutes(),
                timeCode.GetSeconds(), timeCode.GetFrames());
    return text;
}

bool IsSolidColourReel(CKvString reel) {
    reel.RemoveChars("\n\t \r");
    return reel.EqualsNoCase("BL") || reel.EqualsNoCase("WH");
}

bool IsMotionLine(const CKvEdlEvent& event) {
    return event.GetTransition().GetAt(0) == 'M';
}

}  // namespace

CKvString CKvEdl::ToText() const {
    CKvString out = "TITLE: " + title + "\nFCM: " + fcm + "\n";
    std::int32_t slot = 4;
    CKvString pending;  // a clip-name comment that waits for the motion line after its event
    for (std::size_t index = 0; index < m_events.size(); ++index) {
        const CKvEdlEvent& event = *m_events[index];
        for (; slot < event.GetLine(); ++slot) out += "\n";
        if (event.GetLine() != slot)
            throw CKvError(" " + Tr("$$$/Errors/WrongRepresentationOfEDL=Wrong represantation of edl") + " ",
                           EKvSeverity::Error);
        CKvString line;
        if (IsMotionLine(event)) {
            line.Format("%2s   %8s       %5s                 ", event.GetTransition().GetText(),
                        event.GetReel().GetText(), event.GetParameter().GetText());
            out += line + PlainTimeCode(event.GetSourceIn()) + " \n";
            out += pending;
            pending = CKvString();
        } else {
            const bool dissolve = event.GetTransition().GetAt(0) == 'D';
            line.Format(dissolve ? "%03i  %8s %s     %5s %s " : "%03i  %8s %s     %5s    %s ", event.GetEventNumber(),
                        event.GetReel().GetText(), event.GetChannel().GetText(), event.GetTransition().GetText(),
                        event.GetParameter().GetText());
            out += line + PlainTimeCode(event.GetSourceIn()) + " " + PlainTimeCode(event.GetSourceOut()) + " " +
                   PlainTimeCode(event.GetRecordIn()) + " " + PlainTimeCode(event.GetRecordOut()) + "\n";
            const CKvString comment = "* FROM CLIP NAME: " + event.GetClipName() + "\n\n";
            if (index + 1 < m_events.size() && IsMotionLine(*m_events[index + 1])) {
                pending = comment;
            } else if (!IsSolidColourReel(event.GetReel())) {
                pending = CKvString();
                out += comment;
            } else {
                out += "\n";
            }
        }
        ++slot;
    }
    return out;
}
