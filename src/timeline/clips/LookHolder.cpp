#include "timeline/clips/LookHolder.h"

#include <algorithm>
#include <vector>

#include "core/Dictionary.h"
#include "core/Mutex.h"
#include "grading/ModelXml.h"
#include "timeline/clips/TrackTimeline.h"

namespace {

const char* const kUntitledGrading = "$$$/Timeline/Clip/Name/Grading/Untitled=Untitled grading";

// Holders are built on the set-up and start-up threads as well as the main one. Re-entrant, so that an observer
// may build or destroy a holder while it is told of another.
struct SLifetimeObservers {
    CKvMutex mutex;
    std::vector<IKvLookHolderObserver*> observers;  // borrowed
};

SLifetimeObservers& LifetimeObservers() {
    // Never destroyed: holders kept by other statics (the undo history's compositions) go at exit after it.
    static auto* const observers = new SLifetimeObservers;
    return *observers;
}

template <typename Call>
void TellObservers(Call call) {
    SLifetimeObservers& registry = LifetimeObservers();
    const CKvMutexLock lock(&registry.mutex);
    // By index: an observer may remove itself while it is told.
    for (std::size_t i = 0; i < registry.observers.size(); ++i) call(*registry.observers[i]);
}

}  // namespace

void CKvLookHolder::AddLifetimeObserver(IKvLookHolderObserver* observer) {
    SLifetimeObservers& registry = LifetimeObservers();
    const CKvMutexLock lock(&registry.mutex);
    if (observer &&
        std::find(registry.observers.begin(), registry.observers.end(), observer) == registry.observers.end())
        registry.observers.push_back(observer);
}

void CKvLookHolder::RemoveLifetimeObserver(IKvLookHolderObserver* observer) {
    SLifetimeObservers& registry = LifetimeObservers();
    const CKvMutexLock lock(&registry.mutex);
    std::erase(registry.observers, observer);
}

CKvLookHolder::CKvLookHolder(CKvRef<CKvKeyframedGrading> grading, CKvRef<CKvMask> mask)
    : CKvMaskHolder(std::move(mask)), m_grading(grading ? std::move(grading) : MakeRef<CKvKeyframedGrading>()) {
    TellObservers([this](IKvLookHolderObserver& observer) { observer.OnLookHolderCreated(*this); });
}

CKvLookHolder::CKvLookHolder(const CKvLookHolder& source, bool share) : CKvMaskHolder(source, share) {
    if (share) {
        m_grading = source.m_grading;
    } else {
        m_grading = MakeRef<CKvKeyframedGrading>();
        m_grading->CopyFrom(*source.m_grading);
    }
    TellObservers([this](IKvLookHolderObserver& observer) { observer.OnLookHolderCreated(*this); });
}

CKvLookHolder::~CKvLookHolder() {
    TellObservers([this](IKvLookHolderObserver& observer) { observer.OnLookHolderDestroyed(*this); });
}

CKvString CKvLookHolder::GetName() {
    // Read from paint and tooltips: naming the grading here would change the saved composition outside any undo
    // step, and would swap in a private copy where the history shares the grading.
    const CKvString& name = m_grading->GetName();
    return name.IsEmpty() ? CKvString(Tr(kUntitledGrading)) : name;
}

void CKvLookHolder::SetName(const CKvString& name) {
    (void)GetWritableMask();
    m_grading->SetName(name.IsEmpty() ? Tr(kUntitledGrading) : name);
}

CKvMask* CKvLookHolder::GetWritableMask() {
    if (m_grading->GetRefCount() > 1) {
        auto copy = MakeRef<CKvKeyframedGrading>();
        copy->CopyFrom(*m_grading);
        m_grading = std::move(copy);
    }
    return CKvMaskHolder::GetWritableMask();
}

void CKvLookHolder::SetGrading(CKvRef<CKvGrading> grading) {
    (void)GetWritableMask();
    m_grading->MakeUnique().SetGradingAtCurrent(std::move(grading));
}

CKvGrading* CKvLookHolder::GetCurrentGrading() const {
    CKvGrading* current = m_grading->GetCurrentGrading();
    if (const IKvTrackTimeline* timeline = GetTimeline())
        if (CKvGrading* replacement = timeline->GetGradingReplacement(current)) return replacement;
    return current;
}

CKvGrading* CKvLookHolder::GetNextGrading() const {
    CKvGrading* next = m_grading->GetKeyframes().GetNext();
    if (!next) return nullptr;
    if (const IKvTrackTimeline* timeline = GetTimeline())
        if (CKvGrading* replacement = timeline->GetGradingReplacement(next)) return replacement;
    return next;
}

CKvString CKvLookHolder::GetNextGradingOpName() const {
    const CKvGrading* next = m_grading->GetKeyframes().GetNext();
    return next ? next->GetOpName() : CKvString();
}

CKvString CKvLookHolder::BuildLookTerm(double maskTime) const {
    const CKvGrading* current = GetCurrentGrading();
    const CKvGrading* next = GetNextGrading();
    const bool currentNeutral = !current || current->IsNeutral();
    if (currentNeutral && (!next || next->IsNeutral())) return CKvString();
    CKvString term;
    const CKvMask* mask = GetMask();
    if (mask && !mask->IsEmptyAt(maskTime)) term += GetMaskOpName() + "|";
    const CKvString currentName = current ? current->GetOpName() : CKvString();
    if (!next) {
        term += currentName;
        return term;
    }
    const double x = m_grading->GetKeyframes().GetBlend();
    if (x < 1e-9)
        term += currentName;
    else if (x > 0.999999999)
        term += GetNextGradingOpName();
    else
        term += "*push|" + currentName + "|*pop|" + GetNextGradingOpName() + "|*fade " + ModelDoubleText(x);
    return term;
}
