#include "grading/Drawing.h"

#include <algorithm>
#include <cmath>

#include "core/XMLElementLine.h"
#include "core/XMLReader.h"
#include "grading/ModelXml.h"

CKvDrawingData::CKvDrawingData() {
    AddTypeId<CKvDrawingData>();
    contours.push_back(std::make_unique<CKvContour>());
}

CKvDrawingData::CKvDrawingData(const CKvDrawingData& source)
    : CKvSharedResource(), name(source.name), active(source.active) {
    AddTypeId<CKvDrawingData>();
    for (const auto& contour : source.contours) contours.push_back(std::make_unique<CKvContour>(*contour));
}

std::uint64_t CKvDrawingData::GetMemoryUse() const {
    std::uint64_t bytes = 8 * contours.capacity();
    for (const auto& contour : contours) bytes += contour->GetMemoryUse();
    return bytes;
}

CKvDrawing::CKvDrawing() {
    AddTypeId<CKvDrawing>();
}

CKvDrawing::CKvDrawing(const CKvDrawing& source)
    : CKvSharedResource(),
      CKvVersioned(source),
      IKvKeyframed(source),
      m_data(MakeRef<CKvDrawingData>(source.Data())),
      m_width(source.m_width),
      m_height(source.m_height),
      m_currentTime(source.m_currentTime),
      m_listener(source.m_listener) {
    AddTypeId<CKvDrawing>();
}

CKvString CKvDrawing::GetOpName() const {
    return CKvString("*draw") + CKvString::FromUInt(GetStamp());
}

void CKvDrawing::MakeWritable() {
    (void)m_data.Write();
    Touch();
}

CKvContour& CKvDrawing::ActiveContour() {
    MakeWritable();
    CKvDrawingData& data = m_data.Write();
    return *data.contours[data.active];
}

bool CKvDrawing::IsEmpty() const {
    return std::all_of(Data().contours.begin(), Data().contours.end(),
                       [](const auto& contour) { return contour->GetPointCount() == 0; });
}

void CKvDrawing::SetCurrentTime(double time) {
    m_currentTime = time;
    const auto& contours = m_data.Read().contours;
    const bool differs = std::any_of(contours.begin(), contours.end(), [&](const auto& contour) {
        return std::fabs(contour->GetCurrentTime() - time) > CKvAnimCurve::kTimeTolerance;
    });
    if (!differs) return;
    // The evaluated values live in the data: another holder keeps its own time. No key changes, so no stamp.
    for (auto& contour : m_data.Write().contours) contour->SetCurrentTime(time);
}

void CKvDrawing::AddStrokePoint(SKvVec2 position) {
    if (!m_stroke.empty()) {
        const SKvVec2 d = position - m_stroke.back();
        if (Dot(d, d) < 1e-6) return;
    }
    m_stroke.push_back(position);
}

void CKvDrawing::FinishStroke(double tolerance) {
    if (m_stroke.size() >= 2) {
        MakeWritable();
        CKvDrawingData& data = m_data.Write();
        auto contour = CKvContour::FromStroke(m_stroke, tolerance, m_currentTime);
        contour->listener = m_listener;
        data.contours.push_back(std::move(contour));
        data.active = data.contours.size() - 1;
    }
    m_stroke.clear();
}

void CKvDrawing::SetActiveContour(std::size_t index) {
    if (index >= GetContourCount() || Data().active == index) return;
    MakeWritable();
    CKvDrawingData& data = m_data.Write();
    data.contours[data.active]->SelectAll(false);
    data.active = index;
}

bool CKvDrawing::SelectContourAt(SKvVec2 viewPoint, double pixels, const CKvRect& area, SKvVec2 target,
                                 SKvVec2 reference) {
    int best = -1;
    double bestDistance = 0;
    const auto& contours = m_data.Read().contours;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        // Building an outline is a cache of the shape, not a change of it.
        auto& contour = const_cast<CKvContour&>(*contours[i]);
        const SKvContourMapping mapping = contour.MapToView(area, target, reference);
        if (!(std::fabs(mapping.scale.x) > 0)) continue;  // flattened to a line: nothing of it can be picked
        const auto nearest =
            contour.FindNearestOnOutline(mapping.Invert(viewPoint), pixels / std::fabs(mapping.scale.x));
        if (nearest.point < 0) continue;
        // Contours of different modes are compared in view pixels.
        const SKvVec2 offset = mapping.Apply(nearest.position) - viewPoint;
        const double d = Dot(offset, offset);
        if (best < 0 || d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    if (best < 0) return false;
    SetActiveContour(static_cast<std::size_t>(best));
    return true;
}

SKvContourMapping CKvDrawing::MapActiveToView(const CKvRect& area, SKvVec2 target, SKvVec2 reference) const {
    CKvContour contour(ActiveContour());  // the outline that places it is built on a copy
    return contour.MapToView(area, target, reference);
}

CKvString CKvDrawing::GetContourName(std::size_t index) const {
    return index < GetContourCount() ? Data().contours[index]->name : CKvString();
}

void CKvDrawing::SetReferenceSize(double width, double height) {
    m_width = width;
    m_height = height;
}

void CKvDrawing::SetLineColour(const std::array<float, 4>& colour) {
    ActiveContour().lineColour = colour;
}

void CKvDrawing::SetLineWeight(float weight) {
    ActiveContour().lineWeight = weight;
}

void CKvDrawing::DeleteSelected() {
    ActiveContour().DeleteSelected();
}

bool CKvDrawing::IsOverGizmo(SKvVec2 point, SKvVec2 viewScale) const {
    return IsTransformWidgetEnabled() &&
           ActiveContour().GetGizmo().IsOverHandle({point.x, point.y}, {viewScale.x, viewScale.y});
}

void CKvDrawing::BeginGizmoDrag(SKvVec2 point, SKvVec2 viewScale) {
    if (IsTransformWidgetEnabled())
        ActiveContour().GetGizmo().BeginDrag({point.x, point.y}, {viewScale.x, viewScale.y});
}

void CKvDrawing::GizmoHandleDrag(SKvVec2 point, bool silent, bool force) {
    CKvContour& contour = ActiveContour();
    contour.GetGizmo().HandleDrag({point.x, point.y}, silent, contour.HasSelection(), force);
}

void CKvDrawing::GizmoApplyDrag(std::int32_t kind, double a, double b, bool silent, bool force) {
    CKvContour& contour = ActiveContour();
    contour.GetGizmo().ApplyCommand(kind, a, b, silent, contour.HasSelection(), force);
}

void CKvDrawing::MoveSelectedPoints(SKvVec2 delta, bool force) {
    ActiveContour().MoveSelectedPoints(delta, force);
}

void CKvDrawing::DragHandle(SKvVec2 delta, bool force) {
    ActiveContour().DragHandle(delta, force);
}

bool CKvDrawing::SetSharedData(const CKvRef<CKvSharedResource>& payload) {
    if (!m_data.SetSharedData(payload)) return false;
    Touch();
    return true;
}

bool CKvDrawing::HasKeyframes() const {
    return std::any_of(Data().contours.begin(), Data().contours.end(),
                       [](const auto& contour) { return contour->HasAnimation(); });
}

double CKvDrawing::FirstKeyframeTime(int* kind) const {
    if (kind) *kind = 0;
    const CKvContour& contour = ActiveContour();
    return contour.FirstKeyTime(contour.HasSelection());
}

double CKvDrawing::NextKeyframeTime(double time, int* kind) const {
    if (kind) *kind = 0;
    const CKvContour& contour = ActiveContour();
    if (!contour.HasSelection()) return time - 1;
    return contour.NextKeyTime(time, true);
}

void CKvDrawing::DeleteKeyframe(double time) {
    CKvContour& contour = ActiveContour();
    contour.DeleteKeyAt(time, contour.HasSelection());
}

void CKvDrawing::MoveKeyframe(double from, double to) {
    CKvContour& contour = ActiveContour();
    contour.MoveKey(from, to, contour.HasSelection());
}

void CKvDrawing::SetListener(IKvKeyframeListener* listener) {
    m_listener = listener;
    for (auto& contour : m_data.Write().contours) contour->listener = listener;
}

void CKvDrawing::WriteXml(CKvString& out, std::uint32_t indent, bool withSize) const {
    if (withSize) {
        out += XMLElementLine(indent + 2, CKvString("width"), ModelDoubleText(m_width));
        out += XMLElementLine(indent + 2, CKvString("height"), ModelDoubleText(m_height));
    }
    const CKvDrawingData& data = Data();
    std::uint32_t active = static_cast<std::uint32_t>(data.active);
    for (std::size_t i = 0; i < data.contours.size(); ++i) {
        if (data.contours[i]->GetPointCount() != 0)
            data.contours[i]->WriteXml(out, indent + 2);
        else if (i <= data.active && active > 0)
            --active;
    }
    out += XMLElementLine(indent + 2, CKvString("activecontour"), active);
}

CKvRef<CKvDrawing> CKvDrawing::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& errors) {
    CKvRef<CKvDrawing> drawing;
    std::uint32_t active = 0;
    double width = 0, height = 0;
    while (!reader.NextElement()) {
        if (reader.IsAtEnd()) break;
        const CKvString& tag = reader.GetTagName();
        if (tag.EqualsNoCase("activecontour")) {
            if (!ReadLeafText(reader).ToUInt(active)) active = 0;
        } else if (tag.EqualsNoCase("width")) {
            width = ReadLeafDouble(reader, 0);
        } else if (tag.EqualsNoCase("height")) {
            height = ReadLeafDouble(reader, 0);
        } else if (tag.EqualsNoCase("contour")) {
            std::unique_ptr<CKvContour> contour = CKvContour::ReadXml(reader, errors);
            if (!contour) continue;
            if (!drawing) {
                drawing = MakeRef<CKvDrawing>();
                drawing->m_data.Write().RemoveAllContours();
            }
            drawing->m_data.Write().contours.push_back(std::move(contour));
        } else {
            SkipModelElement(reader);
        }
    }
    if (!drawing) return nullptr;
    CKvDrawingData& data = drawing->m_data.Write();
    data.active = std::min<std::size_t>(active, data.contours.size() - 1);
    drawing->m_width = width;
    drawing->m_height = height;
    for (auto& contour : data.contours) contour->SetCurrentTime(0);
    return drawing;
}
