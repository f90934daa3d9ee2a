#include "grading/PanScan.h"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "core/XMLElementLine.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/FloatingWindow.h"
#include "grading/ModelXml.h"
#include "grading/PanScanGizmo.h"
#include "imaging/Transform2D.h"

namespace {

const char* const kCurveTags[CKvPanScan::kCurveCount] = {"scalex", "scaley", "rotation", "panx", "pany"};
constexpr double kNeutral[CKvPanScan::kCurveCount] = {1, 1, 0, 0, 0};

}  // namespace

CKvPanScan::CKvPanScan(double time) : m_gizmo(std::make_unique<CKvPanScanGizmo>(*this)) {
    AddTypeId<CKvPanScan>();
    m_curves.SetKeys({kNeutral, kNeutral + kCurveCount}, time, true);
    m_curves.SetCurrentTime(time);
    m_curves.UpdateAtKeyframe();
}

CKvPanScan::CKvPanScan(const CKvPanScan& source)
    : CKvSharedResource(source),
      CKvVersioned(source),
      IKvKeyframed(source),
      m_curves(source.m_curves),
      m_constraints(source.m_constraints),
      m_flags(source.m_flags),
      m_bypass(source.m_bypass),
      m_gizmoCentre(source.m_gizmoCentre),
      m_gizmo(std::make_unique<CKvPanScanGizmo>(*this)) {
    m_gizmo->CopyFrom(*source.m_gizmo);
}

CKvPanScan::~CKvPanScan() = default;

void CKvPanScan::DragGizmo(double time, Vec2 referenceCentre) {
    const double now = GetCurrentTime();
    const double rotationNow = Evaluate(Rotation, now) * std::numbers::pi / 180.0;
    // The axes match the rotation unless they were turned alone (or the gizmo was never placed).
    const double angle = m_gizmo->GetAngle();
    if (angle != DBL_MAX && std::fabs(angle - rotationNow) < 1e-9) {
        const CKvTransformGizmo::Vec centre = m_gizmo->GetCentre();
        const Vec2 from = GizmoPanAt(now, m_gizmoCentre), to = GizmoPanAt(time, referenceCentre);
        const double dx = referenceCentre.x - m_gizmoCentre.x + to.x - from.x;
        const double dy = referenceCentre.y - m_gizmoCentre.y + to.y - from.y;
        m_gizmo->SetCentre({centre.x + dx, centre.y + dy}, Evaluate(Rotation, time) * std::numbers::pi / 180.0);
    }
    m_gizmoCentre = referenceCentre;
    SetCurrentTime(time);
}

void CKvPanScan::UpdateGizmoRotation() {
    const double now = GetCurrentTime();
    const Vec2 pan = GizmoPanAt(now, m_gizmoCentre);
    m_gizmo->SetCentre({m_gizmoCentre.x + pan.x, m_gizmoCentre.y + pan.y},
                       Evaluate(Rotation, now) * std::numbers::pi / 180.0);
}

CKvPanScan::Vec2 CKvPanScan::GizmoPanAt(double time, Vec2 referenceCentre) const {
    // A percent pan counts hundredths of the side, twice the reference centre; on screen Y points down.
    const double x = Evaluate(PanX, time), y = Evaluate(PanY, time);
    return {m_flags.panXPercent ? x * referenceCentre.x / 50 : x,
            -(m_flags.panYPercent ? y * referenceCentre.y / 50 : y)};
}

CKvString CKvPanScan::GetPanScanOpName() const {
    return CKvString("*panscan") + CKvString::FromUInt(GetStamp());
}
CKvString CKvPanScan::GetXformOpName() const {
    return CKvString("*xform") + CKvString::FromUInt(GetStamp());
}

void CKvPanScan::Changed(bool tellListener) {
    Touch();
    if (tellListener && m_listener) m_listener->Refresh();
}

void CKvPanScan::SetBypassed(bool bypass) {
    m_bypass = bypass;
    Changed(false);
}

bool CKvPanScan::IsIdentity() const {
    if (m_bypass) return true;
    for (std::uint32_t c = 0; c < kCurveCount; ++c)
        for (const auto& key : m_curves.Curve(c).GetKeys())
            if (std::fabs(key.value - kNeutral[c]) > 1e-9) return false;
    return true;
}

void CKvPanScan::SetValueAtCurrent(ECurve curve, double value) {
    m_curves.SetValueAtCurrent(curve, value);
    m_bypass = false;
    Changed(false);
}

void CKvPanScan::ToggleKeyframe() {
    m_curves.ToggleKeyframe();
    Changed(true);
}

void CKvPanScan::DeleteCurrentKeyframe() {
    if (m_curves.Curve(ScaleX).GetKeyCount() < 2) return;
    m_curves.DeleteCurrentKeyframe();
    Changed(true);
}

void CKvPanScan::SetFirstKeyFromCurrent() {
    m_curves.SetFirstKeyFromCurrent();
    Changed(true);
}

void CKvPanScan::ShiftKeyframes(double delta, bool keepSingleAtZero) {
    m_curves.ShiftKeyframes(delta, keepSingleAtZero);
    Changed(true);
}

void CKvPanScan::ApplyRightEyeMirror() {
    if (m_flags.mirrorPanX) m_curves.NegateCurve(PanX);
    if (m_flags.mirrorPanY) m_curves.NegateCurve(PanY);
    if (m_flags.mirrorRotation) m_curves.NegateCurve(Rotation);
    if (m_flags.mirrorScale) {
        m_curves.NegateCurve(ScaleX);
        m_curves.NegateCurve(ScaleY);
    }
    m_flags.mirrorPanX = m_flags.mirrorPanY = m_flags.mirrorRotation = m_flags.mirrorScale = false;
    Changed(false);
}

void CKvPanScan::DeleteKeyframe(double time) {
    m_curves.DeleteKeyframe(time);
    Changed(true);
}

void CKvPanScan::MoveKeyframe(double from, double to) {
    m_curves.MoveKeyframe(from, to);
    Changed(true);
}

void CKvPanScan::SetConstraints(const Constraints& constraints) {
    m_constraints = constraints;
    Changed(false);
}

void CKvPanScan::SetFlags(const Flags& flags) {
    m_flags = flags;
    Changed(false);
}

bool CKvPanScan::SetSharedData(const CKvRef<CKvSharedResource>& payload) {
    if (!payload || !payload->IsKindOf<CKvPanScan>()) return false;
    const auto& other = static_cast<const CKvPanScan&>(*payload);
    m_curves = other.m_curves;
    m_constraints = other.m_constraints;
    m_flags = other.m_flags;
    m_bypass = other.m_bypass;
    Changed(true);
    return true;
}

void CKvPanScan::BuildTransform(CKvTransform2D& transform, double frame, CKvPictureSize size, double pixelScale,
                                bool mirror) const {
    if (m_bypass) return;
    const auto value = [&](ECurve curve, bool mirrored) {
        const double v = m_curves.Evaluate(curve, frame);
        return mirror && mirrored ? -v : v;
    };
    const double scaleX = value(ScaleX, m_flags.mirrorScale);
    const double scaleY = value(ScaleY, m_flags.mirrorScale);
    const double degrees = value(Rotation, m_flags.mirrorRotation);
    double panX = value(PanX, m_flags.mirrorPanX);
    double panY = value(PanY, m_flags.mirrorPanY);
    panX = m_flags.panXPercent ? panX * size.width / 100.0 : panX * pixelScale;
    panY = m_flags.panYPercent ? panY * size.height / 100.0 : panY * pixelScale;
    const double cx = size.width / 2.0;
    const double cy = size.height / 2.0;
    transform.Translate(-cx, -cy);
    if (std::fabs(scaleX) > 1e-12 && std::fabs(scaleY) > 1e-12) transform.Scale(scaleX, scaleY);
    transform.Rotate(degrees * std::numbers::pi / 180.0);
    transform.Translate(cx + panX, cy - panY);
}

void CKvPanScan::WriteXml(CKvString& out, std::uint32_t indent, bool full, const CKvCropSpec* crop,
                          const CKvFloatingWindow* window) const {
    for (std::uint32_t c = 0; c < kCurveCount; ++c)
        out += XMLElementLine(indent, CKvString(kCurveTags[c]), m_curves.Curve(c).ToText());
    if (crop) out += XMLElementLine(indent, CKvString("crop"), crop->ToText());
    if (!full) return;
    out += XMLElementLine(indent, CKvString("bypass"), m_bypass);
    out += XMLElementLine(indent, CKvString("panconstraint"), m_constraints.pan);
    out += XMLElementLine(indent, CKvString("scaleconstraint"), m_constraints.scale);
    out += XMLElementLine(indent, CKvString("rotationconstraint"), m_constraints.rotation);
    out += XMLElementLine(indent, CKvString("panxpercent"), m_flags.panXPercent);
    out += XMLElementLine(indent, CKvString("panypercent"), m_flags.panYPercent);
    out += XMLElementLine(indent, CKvString("mirrorpanx"), m_flags.mirrorPanX);
    out += XMLElementLine(indent, CKvString("mirrorpany"), m_flags.mirrorPanY);
    out += XMLElementLine(indent, CKvString("mirrorrotation"), m_flags.mirrorRotation);
    out += XMLElementLine(indent, CKvString("mirrorscale"), m_flags.mirrorScale);
    if (window) {
        const CKvString blanks = CKvString::Repeat(' ', static_cast<int>(indent));
        out += blanks + "<floatingwindow>\n";
        window->WriteXml(out, indent + 2);
        out += blanks + "</floatingwindow>\n";
    }
}

CKvRef<CKvPanScan> CKvPanScan::ReadXml(CKvXMLReader& reader, CKvFloatingWindow* window, CKvCropSpec* crop,
                                       std::unique_ptr<CKvError>& error) {
    CKvRef<CKvPanScan> panScan = MakeRef<CKvPanScan>();
    const auto fail = [&](const char* literal) {
        error = MakeModelReadError(reader, literal);
        return CKvRef<CKvPanScan>();
    };
    const auto readBool = [&](bool& flag) { flag = ReadLeafBool(reader, flag); };
    const auto readUInt = [&](std::uint32_t& value, std::uint32_t max) {
        std::uint32_t read = 0;
        if (ReadLeafText(reader).ToUInt(read, 0, max)) value = read;
    };
    try {
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) break;
            const CKvString tag = reader.GetTagName();
            bool curve = false;
            for (std::uint32_t c = 0; c < kCurveCount && !curve; ++c) {
                if (!tag.EqualsNoCase(kCurveTags[c])) continue;
                curve = true;
                if (!panScan->m_curves.Curve(c).Parse(ReadLeafText(reader)))
                    return fail("$$$/Errors/InvalidCurveInPanAndScan=Invalid curve in pan & scan");
            }
            if (curve) continue;
            if (tag.EqualsNoCase("crop")) {
                const CKvString text = ReadLeafText(reader);
                CKvCropSpec spec;
                if (!text.IsEmpty() && !spec.Parse(text))
                    return fail("$$$/Errors/InvalidCropDefinitionInPanAndScan=Invalid crop definition in pan & scan");
                if (crop) *crop = spec;
            } else if (tag.EqualsNoCase("bypass")) {
                readBool(panScan->m_bypass);
            } else if (tag.EqualsNoCase("panconstraint")) {
                readUInt(panScan->m_constraints.pan, 3);
            } else if (tag.EqualsNoCase("scaleconstraint")) {
                readUInt(panScan->m_constraints.scale, 4);
            } else if (tag.EqualsNoCase("rotationconstraint")) {
                readUInt(panScan->m_constraints.rotation, 1);
            } else if (tag.EqualsNoCase("panxpercent")) {
                readBool(panScan->m_flags.panXPercent);
            } else if (tag.EqualsNoCase("panypercent")) {
                readBool(panScan->m_flags.panYPercent);
            } else if (tag.EqualsNoCase("mirrorpanx")) {
                readBool(panScan->m_flags.mirrorPanX);
            } else if (tag.EqualsNoCase("mirrorpany")) {
                readBool(panScan->m_flags.mirrorPanY);
            } else if (tag.EqualsNoCase("mirrorrotation")) {
                readBool(panScan->m_flags.mirrorRotation);
            } else if (tag.EqualsNoCase("mirrorscale")) {
                readBool(panScan->m_flags.mirrorScale);
            } else if (tag.EqualsNoCase("floatingwindow") && window) {
                CKvRef<CKvFloatingWindow> read = CKvFloatingWindow::ReadXml(reader, error);
                if (!read) return nullptr;
                window->Assign(*read);
            } else {
                SkipModelElement(reader);
            }
        }
    } catch (const CKvXMLParseError& parseError) {
        error = MakeParseErrorReport(reader, parseError);
        return nullptr;
    }
    panScan->m_curves.UpdateAtKeyframe();
    return panScan;
}
