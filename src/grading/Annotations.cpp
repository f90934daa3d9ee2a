#include "grading/Annotations.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/XMLElementLine.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/ModelXml.h"

namespace {

const char* const kBadFrame = "$$$/Errors/InvalidFrameNote=Invalid frame number in annotation";
const char* const kBadTextNote = "$$$/Errors/InvalidTextNote=Invalid text note in annotation";

void WriteTextNote(const CKvAnnotationDrawing& note, CKvString& out, std::uint32_t indent) {
    const CKvString blanks = CKvString::Repeat(' ', static_cast<int>(indent));
    const std::uint32_t inner = indent + 2;
    out += blanks + "<textnote>\n";
    out += XMLElementLine(inner, CKvString("position"), ModelDoubleText(note.x) + "," + ModelDoubleText(note.y));
    out += XMLElementLine(inner, CKvString("text"), note.text);
    out += XMLElementLine(inner, CKvString("anchors"),
                          CKvString::FromUInt(note.horizontalAnchor) + "," + CKvString::FromUInt(note.verticalAnchor));
    out += XMLElementLine(inner, CKvString("modifiedby"), note.modifiedBy);
    out += XMLElementLine(inner, CKvString("modified"), note.modified);
    out += XMLElementLine(inner, CKvString("textcolor"), note.textColour);
    out += XMLElementLine(inner, CKvString("bordercolor"), note.borderColour);
    out += XMLElementLine(inner, CKvString("backgroundcolor"), note.backgroundColour);
    out += XMLElementLine(inner, CKvString("textsize"), note.textSize);
    out += XMLElementLine(inner, CKvString("arrow"), note.arrow);
    out += blanks + "</textnote>\n";
}

/// Null with a report when a value does not read.
std::optional<CKvAnnotationDrawing> ReadTextNote(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    CKvAnnotationDrawing note(0, 0, CKvString());
    bool ok = true;
    while (!reader.NextElement()) {
        if (reader.IsAtEnd()) break;
        const CKvString& tag = reader.GetTagName();
        if (tag.EqualsNoCase("position")) {
            ok &= ReadLeafText(reader).ToDouble2(note.x, note.y) && std::isfinite(note.x) && std::isfinite(note.y);
        } else if (tag.EqualsNoCase("text")) {
            note.text = ReadLeafText(reader);
        } else if (tag.EqualsNoCase("anchors")) {
            const CKvString text = ReadLeafText(reader);
            const int comma = text.FindChar(',');
            ok &= comma > 0 && text.Left(comma).ToUInt(note.horizontalAnchor, 0, 5) &&
                  text.Mid(comma + 1).ToUInt(note.verticalAnchor, 0, 5);
        } else if (tag.EqualsNoCase("modifiedby")) {
            note.modifiedBy = ReadLeafText(reader);
        } else if (tag.EqualsNoCase("modified")) {
            note.modified = CKvDateTime::ParseUtc(ReadLeafText(reader));
        } else if (tag.EqualsNoCase("textcolor")) {
            ok &= ReadLeafText(reader).ToUInt(note.textColour);
        } else if (tag.EqualsNoCase("bordercolor")) {
            ok &= ReadLeafText(reader).ToUInt(note.borderColour);
        } else if (tag.EqualsNoCase("backgroundcolor")) {
            ok &= ReadLeafText(reader).ToUInt(note.backgroundColour);
        } else if (tag.EqualsNoCase("textsize")) {
            ok &= ReadLeafText(reader).ToUInt(note.textSize, 1, 1000);
        } else if (tag.EqualsNoCase("arrow")) {
            ok &= ReadLeafText(reader).ToBool(note.arrow);
        } else {
            SkipModelElement(reader);
        }
    }
    if (ok) return note;
    error = MakeModelReadError(reader, kBadTextNote);
    return std::nullopt;
}

std::uint64_t NewNoteIdentity() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

/// The note of `data` (const or not) that has the identity; null when none has.
template <class TData>
auto FindNote(TData& data, std::uint64_t identity) -> decltype(&data.clipNote) {
    if (data.clipNote.GetIdentity() == identity) return &data.clipNote;
    for (auto& entry : data.frameNotes)
        if (entry.second->GetIdentity() == identity) return entry.second.get();
    return nullptr;
}

void AddError(std::unique_ptr<CKvError>& errors, std::unique_ptr<CKvError> error) {
    if (!error) return;
    if (errors)
        errors->AddChild(std::move(error));
    else
        errors = std::move(error);
}

}  // namespace

CKvAnnotationDrawing::CKvAnnotationDrawing(double px, double py, CKvString noteText)
    : x(px), y(py), text(std::move(noteText)), modified(CKvDateTime::Now()) {}

CKvAnnotation::CKvAnnotation() : m_drawing(MakeRef<CKvDrawing>()), m_identity(NewNoteIdentity()) {
    m_drawing->SetLineWeight(5);
}

CKvAnnotation::CKvAnnotation(const CKvAnnotation& source)
    : textNotes(source.textNotes),
      m_drawing(MakeRef<CKvDrawing>(*source.m_drawing)),
      m_selected(source.m_selected),
      m_identity(source.m_identity) {}

bool CKvAnnotation::IsEmpty() const {
    return m_drawing->IsEmpty() && textNotes.empty();
}

void CKvAnnotation::SelectDrawing(int index) {
    for (auto& note : textNotes) note.selected = false;
    m_selected = index >= 0 && static_cast<std::size_t>(index) < textNotes.size() ? index : -1;
    if (m_selected >= 0) textNotes[static_cast<std::size_t>(m_selected)].selected = true;
}

void CKvAnnotation::WriteXml(CKvString& out, std::uint32_t indent) const {
    const CKvString blanks = CKvString::Repeat(' ', static_cast<int>(indent + 2));
    out += blanks + "<drawing>\n";
    m_drawing->WriteXml(out, indent + 2, false);
    out += blanks + "</drawing>\n";
    for (const auto& note : textNotes) WriteTextNote(note, out, indent + 2);
}

void CKvAnnotation::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& errors) {
    while (!reader.NextElement()) {
        if (reader.IsAtEnd()) break;
        const CKvString& tag = reader.GetTagName();
        if (tag.EqualsNoCase("drawing")) {
            if (CKvRef<CKvDrawing> drawing = CKvDrawing::ReadXml(reader, errors)) m_drawing = drawing;
        } else if (tag.EqualsNoCase("textnote")) {
            std::unique_ptr<CKvError> error;
            if (auto note = ReadTextNote(reader, error))
                textNotes.push_back(std::move(*note));
            else
                AddError(errors, std::move(error));
        } else {
            SkipModelElement(reader);
        }
    }
}

CKvAnnotationsData::CKvAnnotationsData(const CKvAnnotationsData& source)
    : CKvSharedResource(), clipNote(source.clipNote) {
    AddTypeId<CKvAnnotationsData>();
    for (const auto& [frame, note] : source.frameNotes)
        frameNotes.emplace(frame, std::make_unique<CKvAnnotation>(*note));
}

CKvAnnotations::CKvAnnotations() {
    AddTypeId<CKvAnnotations>();
}

CKvAnnotations::CKvAnnotations(const CKvAnnotations& source)
    : CKvSharedResource(),
      CKvVersioned(source),
      IKvSharedDataHolder(),
      m_data(source.m_data),
      m_currentFrame(source.m_currentFrame),
      m_currentTime(source.m_currentTime),
      m_width(source.m_width),
      m_height(source.m_height) {
    AddTypeId<CKvAnnotations>();
    frameMode = source.frameMode;
}

/// One note's drawing for the undo history, looked up by the note's identity in whatever notes the owner holds.
class CKvAnnotations::DrawingHolder final : public IKvSharedDataHolder {
public:
    DrawingHolder(CKvAnnotations& owner, std::uint64_t identity) : m_owner(owner), m_identity(identity) {}

    /// Null while the owner's notes hold no such note.
    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const override {
        const CKvAnnotation* note = FindNote(m_owner.Data(), m_identity);
        return note != nullptr ? note->GetDrawing().GetSharedData() : nullptr;
    }

    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override {
        if (!payload || !payload->IsKindOf<CKvDrawingData>() || FindNote(m_owner.Data(), m_identity) == nullptr)
            return false;
        m_owner.MakeUnique();
        return FindNote(m_owner.m_data.Write(), m_identity)->GetDrawing().SetSharedData(payload);
    }

private:
    CKvAnnotations& m_owner;  // owns this holder
    const std::uint64_t m_identity;
};

CKvAnnotations::~CKvAnnotations() = default;

IKvSharedDataHolder& CKvAnnotations::GetDrawingHolder(const CKvAnnotation& note) {
    std::unique_ptr<DrawingHolder>& holder = m_drawingHolders[note.GetIdentity()];
    if (!holder) holder = std::make_unique<DrawingHolder>(*this, note.GetIdentity());
    return *holder;
}

bool CKvAnnotations::IsDrawingHolder(const IKvSharedDataHolder* object) const {
    return std::any_of(m_drawingHolders.begin(), m_drawingHolders.end(),
                       [&](const auto& entry) { return entry.second.get() == object; });
}

void CKvAnnotations::MakeUnique() {
    // The current note is kept by its frame, which names the same note in the copy.
    (void)m_data.Write();
    Touch();
}

bool CKvAnnotations::SetSharedData(const CKvRef<CKvSharedResource>& payload) {
    if (!m_data.SetSharedData(payload)) return false;
    m_currentFrame.reset();
    if (m_currentTime >= 0)
        if (const auto frame = static_cast<std::int32_t>(std::floor(m_currentTime)); Data().frameNotes.contains(frame))
            m_currentFrame = frame;
    Touch();
    return true;
}

void CKvAnnotations::SetCurrentTime(double time) {
    if (time == m_currentTime) return;
    m_currentTime = time;
    const auto frame = static_cast<std::int32_t>(std::floor(time));
    m_currentFrame.reset();
    if (Data().frameNotes.contains(frame)) m_currentFrame = frame;
}

CKvAnnotation* CKvAnnotations::GetNote(bool create) {
    if (!frameMode) {
        MakeUnique();
        return &m_data.Write().clipNote;
    }
    if (!m_currentFrame) {
        if (!create) return nullptr;
        MakeUnique();
        const auto frame = static_cast<std::int32_t>(std::floor(m_currentTime < 0 ? 0 : m_currentTime));
        auto note = std::make_unique<CKvAnnotation>();
        note->GetDrawing().SetReferenceSize(m_width, m_height);
        m_data.Write().frameNotes.emplace(frame, std::move(note));
        m_currentFrame = frame;
    }
    MakeUnique();
    return m_data.Write().frameNotes.at(*m_currentFrame).get();
}

void CKvAnnotations::RemoveCurrentFrameNote() {
    if (!m_currentFrame) return;
    MakeUnique();
    m_data.Write().frameNotes.erase(*m_currentFrame);
    m_currentFrame.reset();
}

void CKvAnnotations::RemoveAllFrameNotes() {
    MakeUnique();
    m_data.Write().frameNotes.clear();
    m_currentFrame.reset();
}

void CKvAnnotations::ShiftFrames(std::int32_t delta) {
    MakeUnique();
    auto& notes = m_data.Write().frameNotes;
    std::map<std::int32_t, std::unique_ptr<CKvAnnotation>> shifted;
    for (auto& [frame, note] : notes) shifted.emplace(frame + delta, std::move(note));
    notes = std::move(shifted);
    if (m_currentFrame) *m_currentFrame += delta;
}

void CKvAnnotations::MoveDrawing(double width, double height) {
    const double dw = width - m_width, dh = height - m_height;
    if (dw * dw + dh * dh < 1e-9) return;
    m_width = width;
    m_height = height;
    MakeUnique();
    CKvAnnotationsData& data = m_data.Write();
    data.clipNote.GetDrawing().SetReferenceSize(width, height);
    for (auto& [frame, note] : data.frameNotes) note->GetDrawing().SetReferenceSize(width, height);
}

void CKvAnnotations::WriteXml(CKvString& out, std::uint32_t indent, bool withFrames) const {
    const CKvString blanks = CKvString::Repeat(' ', static_cast<int>(indent));
    const CKvAnnotationsData& data = Data();
    if (!data.clipNote.IsEmpty()) {
        out += blanks + "<clipnote>\n";
        data.clipNote.WriteXml(out, indent);
        out += blanks + "</clipnote>\n";
    }
    if (!withFrames) return;
    for (const auto& [frame, note] : data.frameNotes) {
        if (note->IsEmpty()) continue;
        out += blanks + "<framenote>\n";
        out += XMLElementLine(indent + 2, CKvString("frame"), frame);
        note->WriteXml(out, indent);
        out += blanks + "</framenote>\n";
    }
}

CKvRef<CKvAnnotations> CKvAnnotations::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    CKvRef<CKvAnnotations> notes = MakeRef<CKvAnnotations>();
    CKvAnnotationsData& data = notes->m_data.Write();
    std::unique_ptr<CKvError> errors;
    try {
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) break;
            const CKvString& tag = reader.GetTagName();
            if (tag.EqualsNoCase("clipnote")) {
                data.clipNote.ReadXml(reader, errors);
            } else if (tag.EqualsNoCase("framenote")) {
                // The frame comes first; the note's children follow it.
                std::int32_t frame = 0;
                if (reader.NextElement() || reader.IsAtEnd() || !reader.GetTagName().EqualsNoCase("frame") ||
                    !ReadLeafText(reader).ToInt(frame)) {
                    error = MakeModelReadError(reader, kBadFrame);
                    return nullptr;
                }
                auto note = std::make_unique<CKvAnnotation>();
                note->ReadXml(reader, errors);
                data.frameNotes.insert_or_assign(frame, std::move(note));
            } else {
                SkipModelElement(reader);
            }
        }
    } catch (const CKvXMLParseError& parseError) {
        error = MakeParseErrorReport(reader, parseError);
        return nullptr;
    }
    if (errors) {
        error = std::move(errors);
        return nullptr;
    }
    return notes;
}
