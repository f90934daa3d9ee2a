#include "timeline/clips/OperatorClip.h"

#include <algorithm>

#include "core/XMLElementLine.h"
#include "core/XMLReader.h"
#include "grading/ModelXml.h"
#include "timeline/clips/ClipXml.h"
#include "timeline/clips/Track.h"

namespace {

constexpr const char* kIncomplete = "$$$/Errors/IncompleteOperatorDefinition=Incomplete operator definition";
constexpr const char* kOperatorNames[] = {"BuiltIn.Fade", "BuiltIn.BlendForeground"};
constexpr const char* kEnvelopeNames[] = {"constant up", "constant down", "linear up", "linear down"};

// Older files name a transition by one function that gives its operator and envelope.
struct LegacyFunction {
    const char* name;
    std::int32_t operatorKind;
    std::int32_t envelope;
};
constexpr LegacyFunction kLegacyFunctions[] = {
    {"BuiltIn.FadeUp", CKvOperatorClip::Fade, CKvOperatorClip::LinearUp},
    {"BuiltIn.FadeDown", CKvOperatorClip::Fade, CKvOperatorClip::LinearDown},
    {"BuiltIn.BlendIn", CKvOperatorClip::Over, CKvOperatorClip::LinearUp},
    {"BuiltIn.BlendOut", CKvOperatorClip::Over, CKvOperatorClip::LinearDown},
};

// The index of the name in the table, compared without regard to case; -1 when absent.
template <std::size_t N>
std::int32_t FindName(const char* const (&names)[N], const CKvString& text, std::size_t count = N) {
    for (std::size_t i = 0; i < count; ++i)
        if (text.EqualsNoCase(names[i])) return static_cast<std::int32_t>(i);
    return -1;
}

const char* EnvelopeName(std::int32_t envelope) {
    return envelope >= 0 && envelope < 4 ? kEnvelopeNames[envelope] : kEnvelopeNames[0];
}

}  // namespace

CKvOperatorClip::CKvOperatorClip(std::int32_t position, std::int32_t duration, std::int32_t operatorKind,
                                 std::int32_t envelope, std::int32_t operatorAfter, std::int32_t envelopeAfter)
    : CKvClip(position, duration, 0),
      m_operator(operatorKind),
      m_envelope(envelope),
      m_operatorAfter(operatorAfter),
      m_envelopeAfter(envelopeAfter) {}

std::unique_ptr<CKvClip> CKvOperatorClip::Clone(bool) const {
    return std::unique_ptr<CKvClip>(new CKvOperatorClip(*this));
}

void CKvOperatorClip::ToggleOperator() {
    m_operator = ~m_operator & 1;
    NotifyTrack();
}

void CKvOperatorClip::CycleEnvelope() {
    m_envelope = (m_envelope + 1) & 3;
    NotifyTrack();
}

CKvString CKvOperatorClip::BuildCompositionString(std::int32_t frame) const {
    if (frame < m_position) return m_track ? m_track->BuildDefaultTerm() : CKvString("*over 0.0");
    if (frame >= GetEnd()) {
        CKvString term(m_operatorAfter != 0 ? "*over " : "*fade ");
        term += m_envelopeAfter == ConstantDown ? "0.0" : "1.0";
        return term;
    }
    if (m_operator != Fade && m_operator != Over) return "*fade 0.0";
    // The blend at the middle of the frame, so that a clip of n frames steps through 0.5/n ... 1 - 0.5/n.
    const double x = std::clamp((frame - m_position + 0.5) / m_duration, 0.0, 1.0);
    CKvString term(m_operator == Over ? "*over! " : "*fade! ");
    switch (m_envelope) {
        case ConstantUp:
            term += "1.0";
            break;
        case LinearUp:
            term += ModelDoubleText(x);
            break;
        case LinearDown:
            term += ModelDoubleText(1 - x);
            break;
        default:
            term += "0.0";
            break;
    }
    return term;
}

void CKvOperatorClip::WriteXml(CKvString& out, std::uint32_t indent) const {
    AppendOpenTag(out, indent, "operator");
    out += XMLElementLine(indent + 2, "operator", kOperatorNames[m_operator != Fade ? 1 : 0]);
    out += XMLElementLine(indent + 2, "envelope", EnvelopeName(m_envelope));
    out += XMLElementLine(indent + 2, "operatorafter", kOperatorNames[m_operatorAfter != Fade ? 1 : 0]);
    out += XMLElementLine(indent + 2, "envelopeafter", EnvelopeName(m_envelopeAfter));
    out += XMLElementLine(indent + 2, "timelineposition", m_position);
    out += XMLElementLine(indent + 2, "duration", static_cast<std::uint32_t>(m_duration));
    AppendCloseTag(out, indent, "operator");
}

std::unique_ptr<CKvOperatorClip> CKvOperatorClip::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    std::int32_t operatorKind = -1;  // unset
    std::int32_t operatorAfter = -1;
    std::int32_t envelope = ConstantUp;
    std::int32_t envelopeAfter = ConstantUp;
    std::int32_t position = 0;
    std::uint32_t duration = 0;
    const EKvChildWalk walk = ReadClipChildren(reader, error, kIncomplete, [&](const CKvString& tag) {
        if (tag.EqualsNoCase("operator") || tag.EqualsNoCase("operatorafter")) {
            const CKvString value = ReadLeafText(reader);
            const std::int32_t found = FindName(kOperatorNames, value);
            if (found < 0) {
                error = MakeClipReadError(reader, "$$$/Errors/UnsupportedOperator=Unsupported operator", ": " + value);
                return false;
            }
            (tag.EqualsNoCase("operator") ? operatorKind : operatorAfter) = found;
        } else if (tag.EqualsNoCase("envelope") || tag.EqualsNoCase("envelopeafter")) {
            const bool after = tag.EqualsNoCase("envelopeafter");
            const CKvString value = ReadLeafText(reader);
            // Only a constant blend can follow a transition.
            const std::int32_t found = FindName(kEnvelopeNames, value, after ? 2 : 4);
            if (found < 0) {
                error = MakeClipReadError(reader, "$$$/Errors/UnsupportedEnvelope=Unsupported envelope", ": " + value);
                return false;
            }
            (after ? envelopeAfter : envelope) = found;
        } else if (tag.EqualsNoCase("function")) {
            const CKvString value = ReadLeafText(reader);
            for (const LegacyFunction& function : kLegacyFunctions) {
                if (!value.EqualsNoCase(function.name)) continue;
                operatorKind = function.operatorKind;
                envelope = function.envelope;
                operatorAfter = Fade;
                envelopeAfter = ConstantDown;
            }
        } else if (tag.EqualsNoCase("timelineposition")) {
            position = ReadLeafInt(reader, position);
        } else if (tag.EqualsNoCase("duration")) {
            duration = ReadLeafUInt(reader, duration);
        } else {
            SkipModelElement(reader);
        }
        return true;
    });
    if (walk != EKvChildWalk::Read) return nullptr;
    // A duration past the largest frame count is no duration the timeline can hold.
    if (operatorKind < 0 || operatorAfter < 0 || duration == 0 || duration > std::uint32_t{kKvUnlimitedFrames}) {
        error = MakeClipReadError(reader, kIncomplete);
        return nullptr;
    }
    return std::make_unique<CKvOperatorClip>(position, static_cast<std::int32_t>(duration), operatorKind, envelope,
                                             operatorAfter, envelopeAfter);
}
