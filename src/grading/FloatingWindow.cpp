#include "grading/FloatingWindow.h"

#include <cmath>
#include <vector>

#include "core/XMLElementLine.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/ModelXml.h"

namespace {
const char* const kEyeTags[2] = {"lefteye", "righteye"};
const char* const kCornerTags[4] = {"topleft", "bottomleft", "topright", "bottomright"};
}  // namespace

CKvFloatingWindow::CKvFloatingWindow() {
    AddTypeId<CKvFloatingWindow>();
    m_curves.SetKeys(std::vector<double>(kCurveCount, 0.0), 0, true);
}

CKvFloatingWindow::CKvFloatingWindow(const CKvFloatingWindow& source)
    : CKvSharedResource(source), CKvVersioned(source), IKvKeyframed(source), m_curves(source.m_curves) {}

void CKvFloatingWindow::Assign(const CKvFloatingWindow& other) {
    if (&other == this) return;
    m_curves = other.m_curves;
    Changed(false);
}

void CKvFloatingWindow::Changed(bool tellListener) {
    Touch();
    if (tellListener && m_listener) m_listener->Refresh();
}

bool CKvFloatingWindow::IsActive() const {
    if (m_curves.HasKeyframes()) return true;
    for (std::uint32_t c = 0; c < kCurveCount; ++c) {
        const auto keys = m_curves.Curve(c).GetKeys();
        if (!keys.empty() && keys[0].value > 1e-9) return true;
    }
    return false;
}

void CKvFloatingWindow::SetCornerAtCurrent(std::uint32_t curve, double percent) {
    m_curves.SetValueAtCurrent(curve, percent);
    Changed(false);
}

void CKvFloatingWindow::ToggleKeyframe() {
    m_curves.ToggleKeyframe();
    Changed(true);
}

void CKvFloatingWindow::DeleteCurrentKeyframe() {
    if (m_curves.Curve(0).GetKeyCount() < 2) return;
    m_curves.DeleteCurrentKeyframe();
    Changed(true);
}

void CKvFloatingWindow::SetFirstKeyFromCurrent() {
    m_curves.SetFirstKeyFromCurrent();
    Changed(true);
}

void CKvFloatingWindow::ShiftKeyframes(double delta, bool keepSingleAtZero) {
    m_curves.ShiftKeyframes(delta, keepSingleAtZero);
    Changed(true);
}

void CKvFloatingWindow::DeleteKeyframe(double time) {
    m_curves.DeleteKeyframe(time);
    Changed(true);
}

void CKvFloatingWindow::MoveKeyframe(double from, double to) {
    m_curves.MoveKeyframe(from, to);
    Changed(true);
}

bool CKvFloatingWindow::SetSharedData(const CKvRef<CKvSharedResource>& payload) {
    if (!payload || !payload->IsKindOf<CKvFloatingWindow>()) return false;
    m_curves = static_cast<const CKvFloatingWindow&>(*payload).m_curves;
    Changed(true);
    return true;
}

void CKvFloatingWindow::GetEdges(CKvPictureSize size, double edges[4], double antiAlias[2], bool rightEye) const {
    const std::uint32_t first = rightEye ? 4 : 0;
    for (std::uint32_t corner = 0; corner < 4; ++corner)
        edges[corner] = m_curves.Evaluate(first + corner, m_curves.GetCurrentTime()) * size.width / 100.0;
    antiAlias[0] = size.width ? 1.0 / size.width : 0.0;
    antiAlias[1] = size.height ? 1.0 / size.height : 0.0;
}

void CKvFloatingWindow::WriteXml(CKvString& out, std::uint32_t indent) const {
    const CKvString blanks = CKvString::Repeat(' ', static_cast<int>(indent));
    for (std::uint32_t eye = 0; eye < 2; ++eye) {
        out += blanks + "<" + kEyeTags[eye] + ">\n";
        for (std::uint32_t corner = 0; corner < 4; ++corner)
            out +=
                XMLElementLine(indent + 2, CKvString(kCornerTags[corner]), m_curves.Curve(eye * 4 + corner).ToText());
        out += blanks + "</" + kEyeTags[eye] + ">\n";
    }
}

CKvRef<CKvFloatingWindow> CKvFloatingWindow::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    CKvRef<CKvFloatingWindow> window = MakeRef<CKvFloatingWindow>();
    try {
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) break;
            int eye = -1;
            for (int e = 0; e < 2; ++e)
                if (reader.GetTagName().EqualsNoCase(kEyeTags[e])) eye = e;
            if (eye < 0) {
                SkipModelElement(reader);
                continue;
            }
            while (!reader.NextElement()) {
                if (reader.IsAtEnd()) break;
                int corner = -1;
                for (int c = 0; c < 4; ++c)
                    if (reader.GetTagName().EqualsNoCase(kCornerTags[c])) corner = c;
                if (corner < 0) {
                    SkipModelElement(reader);
                    continue;
                }
                const auto index = static_cast<std::uint32_t>(eye * 4 + corner);
                if (!window->m_curves.Curve(index).Parse(ReadLeafText(reader))) {
                    error = MakeModelReadError(
                        reader, "$$$/Errors/InvalidCurveInFloatingWindow=Invalid curve in floating window");
                    return nullptr;
                }
            }
        }
    } catch (const CKvXMLParseError& parseError) {
        error = MakeParseErrorReport(reader, parseError);
        return nullptr;
    }
    window->m_curves.UpdateAtKeyframe();
    return window;
}
