#include "media/reels/ReelXml.h"

#include <algorithm>

#include "core/XMLElementLine.h"
#include "core/XMLReader.h"

namespace {

CKvString Blanks(int count) {
    return CKvString(std::string(static_cast<std::size_t>(std::max(count, 0)), ' '));
}

}  // namespace

void CKvReelXml::WriteSegmentXml(CKvString& out, int indent, const CKvString& wildcard, CKvFrameNumberList& numbers,
                                 int padding) {
    out += Blanks(indent) + "<segment>\n";
    out += XMLElementLine(static_cast<std::uint32_t>(indent + 2), "wildcard", wildcard);
    if (numbers.GetTotal() > 0) {
        out += XMLElementLine(static_cast<std::uint32_t>(indent + 2), "padding", static_cast<std::uint32_t>(padding));
        out += Blanks(indent + 2) + "<numbers>";
        numbers.Write(out);
        out += "</numbers>\n";
    }
    out += Blanks(indent) + "</segment>\n";
}

void CKvReelXml::WriteSequenceXml(CKvReel& reel, CKvString& out, int indent) {
    CKvMutexLock lock(reel.m_mutex.get());
    out += Blanks(indent) + "<sequence>\n";
    const int inner = indent + 2;
    reel.SortSequences();
    CKvString wildcard;
    int padding = 0;
    CKvFrameNumberList numbers;
    for (const auto& entry : reel.m_entriesByPath) {
        const CKvString sequencePath = entry->GetSequencePath();
        if (wildcard.IsEmpty() || sequencePath.Compare(wildcard, EStringCompare::Path) != 0 ||
            entry->GetDigitCount() != padding) {
            if (!wildcard.IsEmpty()) WriteSegmentXml(out, inner, wildcard, numbers, padding);
            wildcard = sequencePath;
            padding = entry->GetDigitCount();
            numbers.Clear();
        }
        if (entry->GetMediaPath().HasFrameNumber()) numbers.Add(entry->GetFrameNumber());
    }
    if (!wildcard.IsEmpty()) WriteSegmentXml(out, inner, wildcard, numbers, padding);
    out += XMLElementLine(static_cast<std::uint32_t>(inner), "timecodescanned", reel.m_timeCodesScanned);
    if (reel.m_timeCodeScanMode != -1)
        out += XMLElementLine(static_cast<std::uint32_t>(inner), "timecodescanmode",
                              static_cast<std::uint32_t>(reel.m_timeCodeScanMode));
    if (reel.m_hasTimeCodeList && reel.m_timeCodesScanned && !reel.m_entriesByTimeCode.empty()) {
        const CKvTimeCode& base = reel.m_entriesByTimeCode.front()->GetScannedTimeCode();
        const std::int32_t baseFrames = reel.m_entriesByTimeCode.front()->GetScannedFrames();
        CKvFrameNumberList offsets;
        for (const auto& entry : reel.m_entriesByPath) offsets.Add(entry->GetScannedFrames() - baseFrames);
        out += XMLElementLine(static_cast<std::uint32_t>(inner), "basetimecode", base.Format(1));
        if (offsets.GetTotal() > 1) {
            out += Blanks(inner) + "<relativetimecode>";
            offsets.Write(out);
            out += "</relativetimecode>\n";
        }
    }
    out += Blanks(indent) + "</sequence>\n";
}

std::unique_ptr<CKvReel> CKvReelXml::ReadSequenceXml(CKvXMLReader& reader, const CKvString& reelPath, EMediaKind kind) {
    if (reader.NextElement() || reader.IsAtEnd()) return nullptr;  // an empty block
    auto reel = std::make_unique<CKvReel>(reelPath, kind);
    CKvTimeCode base;
    CKvString relativeText;
    bool scanned = false;
    bool baseValid = false;
    do {
        const CKvString tag = reader.GetTagName();
        if (tag.EqualsNoCase("timecodescanned")) {
            bool flag = false;
            if (reader.Text().ToBool(flag)) scanned = flag;
        } else if (tag.EqualsNoCase("relativetimecode")) {
            relativeText = reader.Text();
        } else if (tag.EqualsNoCase("basetimecode")) {
            base = CKvTimeCode::FromText(reader.Text());
            baseValid = base.IsValid();
        } else if (tag.EqualsNoCase("timecodescanmode")) {
            std::uint32_t mode = 0;
            if (reader.Text().ToUInt(mode, 0, 2)) reel->m_timeCodeScanMode = static_cast<std::int32_t>(mode);
        } else if (tag.EqualsNoCase("segment")) {
            CKvString wildcard;
            CKvString numbersText;
            std::int64_t padding = -1;
            while (!reader.NextElement() && !reader.IsAtEnd()) {
                const CKvString child = reader.GetTagName();
                if (child.EqualsNoCase("wildcard")) wildcard = reader.Text();
                if (child.EqualsNoCase("numbers")) numbersText = reader.Text();
                if (child.EqualsNoCase("padding")) {
                    std::uint32_t value = 0;
                    padding = reader.Text().ToUInt(value, 0, kMaxPadding) ? static_cast<std::int64_t>(value) : -1;
                }
                if (!reader.SkipElement()) break;
            }
            if (!wildcard.IsEmpty()) {
                // Only the file name holds the mark: "#" and "?" in a folder's name are the folder's own.
                const int nameStart = std::max(wildcard.ReverseFindChar('/'), wildcard.ReverseFindChar('\\')) + 1;
                CKvString name = wildcard.Mid(nameStart);
                name.ReplaceChar('?', '#');
                wildcard = wildcard.Left(nameStart) + name;
                const int hash = FindFrameMark(wildcard);
                if (hash < 0) {
                    reel->AddSequence(std::make_unique<CKvReelSequence>(wildcard));
                } else if (wildcard.FindChar('#', hash + 1) < 0 && padding >= 0 && !numbersText.IsEmpty()) {
                    if (auto numbers = CKvFrameNumberList::Parse(numbersText)) {
                        const CKvString head = wildcard.Left(hash);
                        const CKvString tail = wildcard.Mid(hash + 1);
                        for (std::uint32_t i = 0; i < numbers->GetTotal(); ++i) {
                            CKvString number = CKvString::FromInt(numbers->Next());
                            while (number.GetLength() < padding) number = "0" + number;
                            reel->AddSequence(std::make_unique<CKvReelSequence>(head + number + tail));
                        }
                    }
                }
            }
            continue;  // the segment's end tag has been read
        }
        if (!reader.SkipElement()) break;
    } while (!reader.NextElement() && !reader.IsAtEnd());

    if (reel->m_entriesByPath.empty()) return nullptr;
    reel->SetComplete(true);
    reel->SortSequences();
    bool hasList = false;
    if (baseValid) {
        const std::size_t count = reel->m_entriesByPath.size();
        auto offsets = relativeText.IsEmpty() ? nullptr : CKvFrameNumberList::Parse(relativeText);
        const double fps = base.HasFps() ? base.GetFps() : 24.0;
        if (offsets && offsets->GetTotal() == count) {
            for (const auto& entry : reel->m_entriesByPath) {
                CKvTimeCode timeCode = base;
                timeCode.SetFps(fps, base.IsDropFrame());
                timeCode.AddFrames(offsets->Next());
                entry->SetTimeCode(timeCode);
            }
            hasList = true;
        } else if (!offsets && count == 1) {
            reel->m_entriesByPath.front()->SetTimeCode(base);
            hasList = true;
        }
    }
    reel->m_timeCodesScanned = scanned;
    reel->m_hasTimeCodeList = hasList;
    if (hasList) {
        reel->SortTimeCodes();
    } else {
        reel->m_entriesByTimeCode.clear();
    }
    return reel;
}
