#include "panels/timeline/GradingPrecache.h"

#include <algorithm>
#include <cmath>

#include "composition/Composition.h"
#include "core/Dictionary.h"
#include "core/settings/SettingsInterface.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/ProgressDialog.h"

namespace {

constexpr const char* kNext = "PrecacheNext";
constexpr const char* kDone = "PrecachingDone";

CKvLookHolder* LookHolderOf(CKvClip& clip) {
    if (auto* shot = dynamic_cast<CKvShotClip*>(&clip)) return shot;
    if (auto* grading = dynamic_cast<CKvGradingClip*>(&clip)) return grading;
    return nullptr;
}

}  // namespace

CKvGradingPrecache::CKvGradingPrecache(CKvEventQueue* queue, IKvSettings& settings, CKvWindowContainer* dialogParent,
                                       KvCanRender canRender, KvRenderFrame render)
    : CKvEventTarget(queue, false),
      m_settings(settings),
      m_canRender(std::move(canRender)),
      m_render(std::move(render)) {
    // Its own messages reach it as one of the queue's listeners: it is no window.
    if (queue != nullptr) queue->AddListener(this);
    if (dialogParent != nullptr) {
        m_dialog = std::make_unique<CKvProgressDialog>(
            dialogParent, Tr("$$$/Timeline/ProgressWindow/Title/Optimizing=Optimizing Timeline"),
            Tr("$$$/Timeline/ProgressWindow/Text/PleaseWait=Please wait, optimizing timeline."),
            Tr("$$$/Timeline/ProgressWindow/Buttons/Abort=Abort"));
    }
}

CKvGradingPrecache::~CKvGradingPrecache() {
    CKvLookHolder::RemoveLifetimeObserver(this);
    Stop();
    if (CKvEventQueue* queue = GetQueue()) queue->RemoveListener(this);
}

void CKvGradingPrecache::BeginCollecting() {
    if (m_collecting || m_running || !m_render) return;
    if (m_canRender && !m_canRender()) return;
    if (!m_settings.GetBool(CKvString("Timeline.PrecacheGradings"), true)) return;
    {
        const CKvMutexLock lock(&m_mutex);
        m_holders.clear();
    }
    m_collecting = true;
    CKvLookHolder::AddLifetimeObserver(this);
}

void CKvGradingPrecache::OnLookHolderCreated(CKvLookHolder& holder) {
    const CKvMutexLock lock(&m_mutex);
    m_holders.insert(&holder);
}

void CKvGradingPrecache::OnLookHolderDestroyed(CKvLookHolder& holder) {
    const CKvMutexLock lock(&m_mutex);
    m_holders.erase(&holder);
}

std::vector<std::int32_t> CKvGradingPrecache::FramesOf(std::int32_t start, std::int32_t duration,
                                                       const std::vector<std::pair<double, bool>>& keyframes) {
    std::vector<std::int32_t> frames;
    bool pending = false;
    const std::int64_t first = start;
    const std::int64_t last = std::int64_t{start} + duration - 1;
    const auto add = [&frames](std::int64_t frame) {
        frames.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, INT32_MIN, INT32_MAX)));
    };
    for (const auto& [time, neutral] : keyframes) {
        const double rounded = std::floor(time + 0.5);
        if (rounded < 0) {
            pending = !neutral;
            continue;
        }
        if (rounded == 0) {
            pending = false;
            if (!neutral) add(first);
            continue;
        }
        if (rounded < duration) {
            add(first + static_cast<std::int64_t>(rounded));
            continue;
        }
        if (!neutral && duration > 0) add(last);
        break;
    }
    // A grading that begins before the clip reaches into its first frame.
    if (pending) add(first);
    return frames;
}

std::vector<CKvGradingPrecache::SItem> CKvGradingPrecache::CollectItems(CKvComposition& composition) {
    // The notes are only compared with the look holders of the composition, which live on this thread: a holder
    // that another thread made and freed meanwhile is never followed.
    std::vector<SItem> items;
    const CKvMutexLock lock(&m_mutex);
    for (std::int32_t t = 0; t < composition.GetTimelineCount(); ++t) {
        const CKvTimeline* timeline = composition.GetTimeline(t);
        if (timeline == nullptr) continue;
        for (std::int32_t k = 0; k < timeline->GetTrackCount(); ++k) {
            const CKvTrack* track = timeline->GetTrack(k);
            if (track == nullptr) continue;
            for (std::int32_t c = 0; c < track->GetClipCount(); ++c) {
                CKvClip* clip = track->GetClip(c);
                CKvLookHolder* holder = clip != nullptr ? LookHolderOf(*clip) : nullptr;
                if (holder == nullptr || !m_holders.contains(holder)) continue;
                const CKvGradingKeyframes& keys = holder->GetKeyframedGrading().GetKeyframes();
                std::vector<std::pair<double, bool>> keyframes;
                for (std::uint32_t i = 0; i < keys.GetCount(); ++i) {
                    const CKvGrading* grading = keys.GetAt(i);
                    if (grading != nullptr) keyframes.emplace_back(grading->GetTime(), grading->IsNeutral(true));
                }
                for (std::int32_t frame : FramesOf(clip->GetPosition(), clip->GetDuration(), keyframes))
                    items.push_back({t, frame});
            }
        }
    }
    m_holders.clear();
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
}

void CKvGradingPrecache::Run(CKvComposition* composition) {
    if (m_running || !m_collecting) return;
    m_collecting = false;
    std::vector<SItem> items = composition != nullptr ? CollectItems(*composition) : std::vector<SItem>{};
    CKvLookHolder::RemoveLifetimeObserver(this);
    {
        const CKvMutexLock lock(&m_mutex);
        m_holders.clear();
    }
    if (items.size() < 3) {
        m_composition = composition;
        for (const SItem& item : items) RenderItem(item);
        m_composition = nullptr;
        return;
    }
    m_composition = composition;
    m_items = std::move(items);
    m_running = true;
    m_progress = 0;
    m_progressStep = 1.0 / static_cast<double>(m_items.size());
    if (m_dialog) {
        m_dialog->SetProgress(0);
        m_dialog->SetVisible(true);
        m_dialog->GetParent()->SetActiveChild(m_dialog.get());
    }
    if (CKvEventQueue* queue = GetQueue())
        queue->PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, CKvString(kNext)));
}

void CKvGradingPrecache::RenderItem(const SItem& item) {
    if (m_composition == nullptr || !m_render) return;
    CKvTimeline* timeline = m_composition->GetTimeline(item.timeline);
    if (timeline != nullptr) m_render(*timeline, item.frame);
}

bool CKvGradingPrecache::OnEvent(CKvEvent& event) {
    // As a listener it sees every message of the queue: only those addressed to it are its own.
    if (event.GetType() != EEventType::Message || event.target != this) return false;
    const auto& message = static_cast<const CKvMessageEvent&>(event);
    if (!m_running) return true;
    if (message.IsNamed(kDone)) {
        Finish();
        return true;
    }
    if (!message.IsNamed(kNext)) return true;
    if (m_dialog && m_dialog->IsAborted()) m_items.clear();
    if (!m_items.empty()) {
        // From the end of the sorted list: the highest timeline and frame first.
        const SItem item = m_items.back();
        m_items.pop_back();
        RenderItem(item);
        m_progress += m_progressStep;
    }
    if (m_dialog) m_dialog->SetProgress(std::min(1.0, m_progress));
    if (CKvEventQueue* queue = GetQueue())
        queue->PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, CKvString(m_items.empty() ? kDone : kNext)));
    return true;
}

void CKvGradingPrecache::Finish() {
    m_running = false;
    m_items.clear();
    m_composition = nullptr;
    if (m_dialog && m_dialog->IsVisible()) {
        if (m_dialog->GetParent()->GetActiveChild() == m_dialog.get()) m_dialog->GetParent()->SetActiveChild(nullptr);
        m_dialog->SetVisible(false);
    }
}

void CKvGradingPrecache::Stop() {
    if (m_collecting) {
        m_collecting = false;
        CKvLookHolder::RemoveLifetimeObserver(this);
        const CKvMutexLock lock(&m_mutex);
        m_holders.clear();
    }
    if (m_running) Finish();
}
