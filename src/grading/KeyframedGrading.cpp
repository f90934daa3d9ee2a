#include "grading/KeyframedGrading.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/XMLElementLine.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/ModelListeners.h"
#include "grading/ModelXml.h"

namespace {
constexpr double kTimeEpsilon = 1e-9;
}

double EaseBlend(double u, double easeOut, double easeIn) {
    u = std::clamp(u, 0.0, 1.0);
    const double p1 = (1.0 - easeOut) / 3.0;
    const double p2 = 1.0 - (1.0 - easeIn) / 3.0;
    const double v = 1.0 - u;
    return 3.0 * v * v * u * p1 + 3.0 * v * u * u * p2 + u * u * u;
}

CKvRef<CKvGradingKeyframes> CKvGradingKeyframes::Clone() const {
    auto copy = MakeRef<CKvGradingKeyframes>();
    copy->name = name;
    copy->m_keys.reserve(m_keys.size());
    for (const auto& key : m_keys) copy->m_keys.push_back(MakeRef<CKvGrading>(*key));
    copy->SetFrame(m_frame);
    return copy;
}

std::uint64_t CKvGradingKeyframes::GetMemoryUse() const {
    std::uint64_t bytes = static_cast<std::uint64_t>(name.GetLength()) + 1;
    for (const auto& key : m_keys) bytes += sizeof(CKvGrading) + key->GetMemoryUse();
    const std::int32_t holders = GetRefCount();
    return holders > 0 ? bytes / static_cast<std::uint64_t>(holders) : bytes;
}

std::uint32_t CKvGradingKeyframes::Append(CKvRef<CKvGrading> grading) {
    const double time = grading->GetTime();
    const auto at = std::upper_bound(m_keys.begin(), m_keys.end(), time,
                                     [](double t, const CKvRef<CKvGrading>& key) { return t < key->GetTime(); });
    const auto index = static_cast<std::uint32_t>(at - m_keys.begin());
    m_keys.insert(at, std::move(grading));
    return index;
}

void CKvGradingKeyframes::RemoveAt(std::uint32_t index) {
    if (index >= m_keys.size()) return;
    m_next = nullptr;
    m_keys.erase(m_keys.begin() + index);
}

void CKvGradingKeyframes::Clear() {
    m_next = nullptr;
    m_current = 0;
    m_blend = 0;
    m_keys.clear();
}

void CKvGradingKeyframes::Sort() {
    std::stable_sort(m_keys.begin(), m_keys.end(), [](const CKvRef<CKvGrading>& a, const CKvRef<CKvGrading>& b) {
        return a->GetTime() < b->GetTime();
    });
}

void CKvGradingKeyframes::SetFrame(double frame) {
    m_frame = frame;
    m_current = 0;
    m_next = nullptr;
    m_blend = 0;
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i]->GetTime() <= frame + kTimeEpsilon) m_current = static_cast<std::int32_t>(i);
    const auto following = static_cast<std::size_t>(m_current) + 1;
    if (following >= m_keys.size() || !m_keys[following]->IsTween()) return;
    const CKvGrading& from = *m_keys[static_cast<std::size_t>(m_current)];
    const CKvGrading& to = *m_keys[following];
    const double span = to.GetTime() - from.GetTime();
    if (frame <= from.GetTime() || span <= kTimeEpsilon) return;
    m_next = m_keys[following].Get();
    m_blend = EaseBlend((frame - from.GetTime()) / span, from.GetEaseOut(), to.GetEaseIn());
}

void CKvGradingKeyframes::SetGradingAtCurrent(CKvRef<CKvGrading> grading) {
    if (m_keys.empty()) {
        Append(std::move(grading));
    } else {
        grading->SetTime(m_keys[static_cast<std::size_t>(m_current)]->GetTime());
        m_keys[static_cast<std::size_t>(m_current)] = std::move(grading);
    }
    SetFrame(m_frame);
}

void CKvGradingKeyframes::Refresh() {
    SetFrame(m_frame);
}

CKvKeyframedGrading::CKvKeyframedGrading(CKvRef<CKvGrading> initial) : m_keys(MakeRef<CKvGradingKeyframes>()) {
    AddTypeId<CKvKeyframedGrading>();
    m_keys->Append(initial ? std::move(initial) : MakeRef<CKvGrading>());
    m_keys->SetFrame(0);
}

CKvKeyframedGrading::CKvKeyframedGrading(const CKvKeyframedGrading& source)
    : CKvSharedResource(source), IKvKeyframed(source), m_keys(source.m_keys) {}

CKvKeyframedGrading::~CKvKeyframedGrading() {
    KeyframedGradingListeners().NotifyAll(&IKvKeyframedGradingListener::OnModelDestroyed,
                                          static_cast<const CKvKeyframedGrading&>(*this));
}

CKvGradingKeyframes& CKvKeyframedGrading::MakeUnique() {
    // A count of 1 cannot rise behind our back: only holders of the keyframes can add references.
    if (m_keys->GetRefCount() > 1) m_keys = m_keys->Clone();
    return *m_keys;
}

void CKvKeyframedGrading::CopyFrom(const CKvKeyframedGrading& other) {
    if (&other == this) return;
    m_keys = other.m_keys->Clone();
}

void CKvKeyframedGrading::Reset() {
    CKvGradingKeyframes& keys = MakeUnique();
    keys.Clear();
    keys.Append(MakeRef<CKvGrading>());
    keys.SetFrame(keys.GetFrame());
}

void CKvKeyframedGrading::SetName(const CKvString& name) {
    MakeUnique().name = name;
}

void CKvKeyframedGrading::SetFrame(double frame) {
    m_keys->SetFrame(frame);
}

void CKvKeyframedGrading::Refresh() {
    RefreshKeys(*m_keys);
}

void CKvKeyframedGrading::RefreshKeys(CKvGradingKeyframes& keys) {
    keys.Refresh();
    if (m_listener) m_listener->Refresh();
}

void CKvKeyframedGrading::ShiftKeyframes(double delta, bool keepSingleAtZero) {
    if (keepSingleAtZero && m_keys->GetCount() == 1 && std::fabs(m_keys->GetAt(0)->GetTime()) <= kTimeEpsilon) return;
    CKvGradingKeyframes& keys = MakeUnique();
    for (std::uint32_t i = 0; i < keys.GetCount(); ++i) keys.GetAt(i)->SetTime(keys.GetAt(i)->GetTime() + delta);
    keys.SetFrame(keys.GetFrame());
}

bool CKvKeyframedGrading::AnyLayerOutputsAlpha() const {
    for (std::uint32_t i = 0; i < m_keys->GetCount(); ++i)
        if (m_keys->GetAt(i)->AnyLayerOutputsAlpha()) return true;
    return false;
}

std::int32_t CKvKeyframedGrading::FindKeyframe(double time) const {
    for (std::uint32_t i = 0; i < m_keys->GetCount(); ++i)
        if (std::fabs(m_keys->GetAt(i)->GetTime() - time) <= kTimeEpsilon) return static_cast<std::int32_t>(i);
    return -1;
}

bool CKvKeyframedGrading::IsAtKeyframe() const {
    return FindKeyframe(m_keys->GetFrame()) >= 0;
}

void CKvKeyframedGrading::ToggleKeyframe() {
    CKvGradingKeyframes& keys = MakeUnique();
    const double frame = keys.GetFrame();
    const std::int32_t index = FindKeyframe(frame);
    if (index >= 0) {
        CKvGrading& key = *keys.GetAt(static_cast<std::uint32_t>(index));
        key.SetTween(!key.IsTween());
    } else if (CKvGrading* current = keys.GetCurrent()) {
        auto copy = MakeRef<CKvGrading>(*current);
        copy->SetTime(frame);
        keys.Append(std::move(copy));
    } else {
        auto grading = MakeRef<CKvGrading>();
        grading->SetTime(frame);
        keys.Append(std::move(grading));
    }
    RefreshKeys(keys);
}

void CKvKeyframedGrading::DeleteCurrentKeyframe() {
    DeleteKeyframe(m_keys->GetFrame());
}

void CKvKeyframedGrading::DeleteKeyframe(double time) {
    const std::int32_t index = FindKeyframe(time);
    if (index < 0) return;
    CKvGradingKeyframes& keys = MakeUnique();
    keys.RemoveAt(static_cast<std::uint32_t>(index));
    if (keys.GetCount() == 0) keys.Append(MakeRef<CKvGrading>());  // a grading always has a keyframe
    RefreshKeys(keys);
}

void CKvKeyframedGrading::MoveKeyframe(double from, double to) {
    const std::int32_t index = FindKeyframe(from);
    if (index < 0) return;
    CKvGradingKeyframes& keys = MakeUnique();
    keys.GetAt(static_cast<std::uint32_t>(index))->SetTime(to);
    keys.Sort();
    RefreshKeys(keys);
}

double CKvKeyframedGrading::FirstKeyframeTime(int* kind) const {
    const CKvGrading* first = m_keys->GetAt(0);
    (void)kind;  // a grading's first keyframe reports no kind: nothing comes before it
    return first ? first->GetTime() : DBL_MAX;
}

double CKvKeyframedGrading::NextKeyframeTime(double time, int* kind) const {
    for (std::uint32_t i = 0; i < m_keys->GetCount(); ++i) {
        const CKvGrading& key = *m_keys->GetAt(i);
        if (key.GetTime() > time + kTimeEpsilon) {
            if (kind) *kind = static_cast<int>(key.IsTween() ? EKeyframeKind::Interpolated : EKeyframeKind::Held);
            return key.GetTime();
        }
    }
    return time - 1;
}

bool CKvKeyframedGrading::SetSharedData(const CKvRef<CKvSharedResource>& payload) {
    if (!payload || !payload->IsKindOf<CKvGradingKeyframes>()) return false;
    m_keys = CKvRef<CKvGradingKeyframes>::Retain(static_cast<CKvGradingKeyframes*>(payload.Get()));
    return true;
}

void CKvKeyframedGrading::WriteXml(CKvString& out, std::uint32_t indent) const {
    out += XMLElementLine(indent, CKvString("name"), m_keys->name);
    const CKvString blanks = CKvString::Repeat(' ', static_cast<int>(indent));
    for (std::uint32_t i = 0; i < m_keys->GetCount(); ++i) {
        out += blanks + "<keyframe>\n";
        m_keys->GetAt(i)->WriteContent(out, indent + 2);
        out += blanks + "</keyframe>\n";
    }
}

bool CKvKeyframedGrading::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    auto grading = MakeRef<CKvGrading>();
    bool empty = true;
    try {
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) break;
            empty = false;
            bool failed = false;
            if (!grading->ReadContentElement(reader, error, failed)) SkipModelElement(reader);
            if (failed) return false;
        }
    } catch (const CKvXMLParseError& parseError) {
        error = MakeParseErrorReport(reader, parseError);
        return false;
    }
    if (empty) {
        error = MakeModelReadError(
            reader, "$$$/Errors/EmptyKeyframeTagInGradingDefinition=Empty <keyframe> tag in grading definition");
        return false;
    }
    CKvGradingKeyframes& keys = MakeUnique();
    keys.Append(std::move(grading));
    keys.SetFrame(keys.GetFrame());
    return true;
}
