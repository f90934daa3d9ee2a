#include "grading/Mask.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/XMLElementLine.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/Grading.h"
#include "grading/ModelXml.h"

namespace {

const char* const kBadSize = "$$$/Errors/InvalidMaskSize=Invalid reference size in mask definition";
const char* const kBadActive = "$$$/Errors/InvalidActiveMaskContour=Invalid active contour in mask definition";

/// A look keeps its mask as a still shape in a "mask" element.
class CKvLookMaskIO final : public IKvLookMaskIO {
public:
    bool ReadMask(CKvXMLReader& reader, CKvRef<CKvMask>& slot, std::unique_ptr<CKvError>& error) override {
        CKvRef<CKvMask> mask = CKvMask::ReadXml(reader, error);
        if (!mask) return false;
        if (!mask->IsEmpty()) slot = mask;
        return true;
    }
    void WriteMask(const CKvMask& mask, CKvString& out, std::uint32_t indent) override {
        const CKvString blanks = CKvString::Repeat(' ', static_cast<int>(indent));
        out += blanks + "<mask>\n";
        mask.WriteXml(out, indent + 2, false);
        out += blanks + "</mask>\n";
    }
};

}  // namespace

CKvMaskData::CKvMaskData(const CKvMaskData& source)
    : CKvSharedResource(), name(source.name), contours(source.contours), activeContour(source.activeContour) {
    AddTypeId<CKvMaskData>();
}

std::uint64_t CKvMaskData::GetMemoryUse() const {
    std::uint64_t bytes = sizeof(*this) + static_cast<std::uint64_t>(name.GetLength());
    for (const CKvMaskContour& contour : contours) bytes += contour.GetMemoryUse();
    const auto holders = static_cast<std::uint64_t>(std::max(1, GetRefCount()));
    return bytes / holders;
}

CKvMask::CKvMask() {
    AddTypeId<CKvMask>();
}

CKvMask::CKvMask(const CKvMask& source)
    : CKvSharedResource(),
      CKvVersioned(source),
      IKvKeyframed(source),
      m_data(source.m_data),
      m_referenceWidth(source.m_referenceWidth),
      m_referenceHeight(source.m_referenceHeight),
      m_currentTime(source.m_currentTime) {
    AddTypeId<CKvMask>();
}

CKvString CKvMask::GetOpName() const {
    return CKvString("*mask") + CKvString::FromUInt(GetStamp());
}

void CKvMask::Changed(bool tellListener) {
    Touch();
    if (tellListener && m_listener) m_listener->Refresh();
}

CKvMaskData& CKvMask::Edit() {
    Touch();
    return m_data.Write();
}

void CKvMask::MakeUnique() {
    (void)m_data.Write();
}

CKvMaskContour& CKvMask::EditActiveContour() {
    CKvMaskData& data = Edit();
    if (data.activeContour < 0 || data.activeContour >= static_cast<std::int32_t>(data.contours.size())) {
        if (data.contours.empty()) data.contours.emplace_back();
        data.activeContour = 0;
    }
    return data.contours[static_cast<std::size_t>(data.activeContour)];
}

CKvMaskContour* CKvMask::GetEditingContour() {
    const CKvMaskData& shared = Data();
    if (shared.activeContour < 0 || shared.activeContour >= static_cast<std::int32_t>(shared.contours.size()))
        return nullptr;
    CKvMaskData& data = m_data.Write();
    return &data.contours[static_cast<std::size_t>(data.activeContour)];
}

void CKvMask::Clear() {
    m_data = CKvSharedDataHolder<CKvMaskData>();
    m_referenceWidth = 0;
    m_referenceHeight = 0;
    Changed(true);
}

void CKvMask::CopyFrom(const CKvMask& other) {
    if (&other == this) return;
    m_data = CKvSharedDataHolder<CKvMaskData>(MakeRef<CKvMaskData>(other.Data()));
    m_referenceWidth = other.m_referenceWidth;
    m_referenceHeight = other.m_referenceHeight;
    Changed(false);
}

void CKvMask::SetReferenceSize(double width, double height) {
    if (!(width >= 0 && height >= 0 && std::isfinite(width) && std::isfinite(height))) return;
    m_referenceWidth = width;
    m_referenceHeight = height;
    Changed(false);
}

bool CKvMask::IsEmpty() const {
    for (const CKvMaskContour& contour : Data().contours)
        if (contour.IsInverted() || contour.GetPointCount() > 1) return false;
    return true;
}

bool CKvMask::IsEmptyAt(double time) const {
    for (const CKvMaskContour& contour : Data().contours)
        if (contour.IsInverted() || contour.GetPointCountAt(time) > 1) return false;
    return true;
}

bool CKvMask::HoldsNoShape() const {
    for (const CKvMaskContour& contour : Data().contours)
        if (contour.IsInverted() || !contour.HoldsNoShape()) return false;
    return true;
}

void CKvMask::SetCurrentTime(double time) {
    // The time is the viewer's, not the shape's: it changes neither the data nor the stamp.
    m_currentTime = time;
}

void CKvMask::ShiftKeyframes(double delta, bool keepSingleAtZero) {
    for (CKvMaskContour& contour : Edit().contours) contour.ShiftKeyframes(delta, keepSingleAtZero);
    Changed(true);
}

bool CKvMask::ApplySelectionEdit(bool spline, bool smooth, bool autoKey) {
    CKvMaskData& data = Edit();
    if (data.activeContour < 0 || data.activeContour >= static_cast<std::int32_t>(data.contours.size())) return false;
    const bool changed =
        data.contours[static_cast<std::size_t>(data.activeContour)].ApplySelectionEdit(spline, smooth, autoKey);
    Changed(true);
    return changed;
}

void CKvMask::FitToBox(double from, double to, double tolerance) {
    CKvMaskData& data = Edit();
    if (data.activeContour < 0 || data.activeContour >= static_cast<std::int32_t>(data.contours.size())) return;
    data.contours[static_cast<std::size_t>(data.activeContour)].FitToBox(from, to, tolerance);
    Changed(true);
}

void CKvMask::DeleteSelected() {
    CKvMaskData& data = Edit();
    if (data.activeContour < 0 || data.activeContour >= static_cast<std::int32_t>(data.contours.size())) return;
    data.contours[static_cast<std::size_t>(data.activeContour)].DeleteSelected();
    Changed(true);
}

bool CKvMask::TransformPoint(double x, double y, double radius, int filter, double& outX, double& outY) const {
    const CKvMaskData& data = Data();
    if (data.activeContour < 0 || data.activeContour >= static_cast<std::int32_t>(data.contours.size())) return false;
    return data.contours[static_cast<std::size_t>(data.activeContour)].NearestOutlinePoint(x, y, radius, filter, outX,
                                                                                           outY);
}

void CKvMask::CopyKeyframe(double from, double to) {
    CKvMaskData& data = Edit();
    if (data.activeContour < 0 || data.activeContour >= static_cast<std::int32_t>(data.contours.size())) return;
    data.contours[static_cast<std::size_t>(data.activeContour)].CopyKeyframe(from, to);
    Changed(true);
}

bool CKvMask::SetSharedData(const CKvRef<CKvSharedResource>& payload) {
    if (!m_data.SetSharedData(payload)) return false;
    Changed(true);
    return true;
}

bool CKvMask::HasKeyframes() const {
    for (const CKvMaskContour& contour : Data().contours)
        if (contour.HasKeyframes()) return true;
    return false;
}

double CKvMask::FirstKeyframeTime(int* kind) const {
    double first = DBL_MAX;
    for (const CKvMaskContour& contour : Data().contours) first = std::min(first, contour.FirstKeyframeTime());
    if (kind && first != DBL_MAX) *kind = static_cast<int>(EKeyframeKind::Interpolated);
    return first;
}

double CKvMask::NextKeyframeTime(double time, int* kind) const {
    double next = DBL_MAX;
    for (const CKvMaskContour& contour : Data().contours) {
        const double t = contour.NextKeyframeTime(time);
        if (t > time) next = std::min(next, t);
    }
    if (next == DBL_MAX) return time - 1;
    if (kind) *kind = static_cast<int>(EKeyframeKind::Interpolated);
    return next;
}

void CKvMask::DeleteKeyframe(double time) {
    for (CKvMaskContour& contour : Edit().contours) contour.DeleteKeyframe(time);
    Changed(true);
}

void CKvMask::MoveKeyframe(double from, double to) {
    for (CKvMaskContour& contour : Edit().contours) contour.MoveKeyframe(from, to);
    Changed(true);
}

void CKvMask::WriteXml(CKvString& out, std::uint32_t indent, bool full) const {
    const CKvMaskData& data = Data();
    out += XMLElementLine(indent, CKvString("name"), data.name);
    out += XMLElementLine(indent, CKvString("activecontour"), data.activeContour);
    out += XMLElementLine(indent, CKvString("width"), ModelDoubleText(m_referenceWidth));
    out += XMLElementLine(indent, CKvString("height"), ModelDoubleText(m_referenceHeight));
    for (const CKvMaskContour& contour : data.contours) {
        if (full) {
            contour.WriteXml(out, indent);
        } else {
            CKvMaskContour still(contour);
            still.FreezeAt(m_currentTime);
            still.WriteXml(out, indent);
        }
    }
}

CKvRef<CKvMask> CKvMask::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    CKvMaskData& data = mask->m_data.Write();
    std::int32_t active = -1;
    // A fault is remembered and the element read to its end, so that the caller's reader stays in step.
    const auto refuse = [&](const char* literal) {
        if (!error) error = MakeModelReadError(reader, literal);
    };
    error.reset();
    try {
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) break;
            const CKvString& tag = reader.GetTagName();
            if (tag.EqualsNoCase("name")) {
                data.name = ReadLeafText(reader);
            } else if (tag.EqualsNoCase("activecontour")) {
                if (!ReadLeafText(reader).ToInt(active, -1)) refuse(kBadActive);
            } else if (tag.EqualsNoCase("width") || tag.EqualsNoCase("height")) {
                const bool width = tag.EqualsNoCase("width");
                double side = 0;
                if (ReadLeafText(reader).ToDouble(side, 0, 1e9))
                    (width ? mask->m_referenceWidth : mask->m_referenceHeight) = side;
                else
                    refuse(kBadSize);
            } else if (tag.EqualsNoCase("contour")) {
                std::unique_ptr<CKvError> contourError;
                std::unique_ptr<CKvMaskContour> contour = CKvMaskContour::ReadXml(reader, contourError);
                if (contour)
                    data.contours.push_back(std::move(*contour));
                else if (!error)
                    error = std::move(contourError);
            } else {
                SkipModelElement(reader);
            }
        }
    } catch (const CKvXMLParseError& parseError) {
        error = MakeParseErrorReport(reader, parseError);
        return nullptr;
    }
    if (active >= static_cast<std::int32_t>(data.contours.size())) refuse(kBadActive);
    if (error) return nullptr;
    data.activeContour = active;
    return mask;
}

void CKvMask::WriteXml(CKvString& out, std::uint32_t indent) const {
    const CKvString blanks = CKvString::Repeat(' ', static_cast<int>(indent));
    out += blanks + "<Mask>\n";
    WriteXml(out, indent + 2, true);
    out += blanks + "</Mask>\n";
}

CKvSettingsObjectPtr CKvMask::Clone() const {
    return CKvSettingsObjectPtr(MakeRef<CKvMask>(*this).Detach());
}

CKvSettingsObjectPtr CKvMask::CreateFromXml(CKvXMLReader& reader) {
    std::unique_ptr<CKvError> error;
    CKvRef<CKvMask> mask = ReadXml(reader, error);
    return mask ? CKvSettingsObjectPtr(mask.Detach()) : nullptr;
}

IKvLookMaskIO& CKvMask::LookIO() {
    static CKvLookMaskIO io;
    return io;
}
