#include <algorithm>

#include "composition/CompositionSnapshot.h"
#include "composition/Playhead.h"
#include "imaging/FrameBuffer.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/IFrameCache.h"
#include "timeline/Timeline.h"

void CKvPlayhead::UpdateReadAhead(std::int32_t position, const CKvFrameRequest& request) {
    m_readAhead.Clear();
    if (m_timeline == nullptr) return;
    CKvReadAheadShape shape;
    shape.position = position;
    shape.forward = request.forward;
    shape.ahead = m_readAheadFrames;
    shape.behind = m_readBehind;
    if (m_player != nullptr) {
        shape.range = m_player->GetPlayRange();
        shape.loopMode = m_player->GetLoopMode();
    }
    m_readAhead.Update(*m_timeline, shape, m_last.readAheadQuality.get());
}

bool CKvPlayhead::RequestFrame(IKvFrameCache& cache, const CKvFrameRequest& request, bool& ready,
                               std::int32_t* pending) {
    const std::int32_t position = GetPosition();
    // Nothing to do until `Prepare` has shown the set-up or the position moves. A ready set-up of another
    // position (the player sought since) does not count: it is rebuilt below.
    if (position == m_shownPosition || (m_pending->ready && m_builtPosition == position)) {
        ready = true;
        return true;
    }
    if (request.readAhead) {
        // Enough frames ahead to keep every loader thread of the cache busy.
        const std::uint32_t frames = std::max(m_readAheadSetting, cache.GetTicketThreads() + 2);
        if (frames != m_readAheadFrames) {
            m_readAheadFrames = frames;
            m_builtPosition = kKvNoPosition;
        }
    }
    BuildRenderSetup(request);

    ready = true;
    bool allOk = true;
    m_pending->frameCache = &cache;
    for (const auto& entry : m_pending->inputs) {
        CKvSetupInput& input = *entry.value;
        if (input.obtained) {
            if (input.failed) allOk = false;
            continue;
        }
        bool failed = false;
        CKvString error;
        CKvFrameCacheEntry* locked = cache.Lock(entry.key, position, failed, error, input.requestProperties.get());
        if (locked == nullptr) {
            ready = false;
            continue;
        }
        input.picture = locked->GetFrame();
        input.obtained = true;
        StampPicture(input, position);
        if (failed) {
            allOk = false;
            input.failed = true;
            input.errorText = error;
            m_pending->failed = true;
        }
    }

    if (pending != nullptr) *pending = 0;
    if (request.readAhead && m_followsPlayer) {
        for (const auto* list : {&m_readAhead.GetAfter(), &m_readAhead.GetBefore()})
            for (const CKvPrefetchRequest& ahead : *list)
                if (!cache.Request(ahead.key, ahead.distance, ahead.frame, ahead.properties.Get()) && pending)
                    ++*pending;
    }
    m_pending->ready = ready;
    if (ready) FinishRenderSetup();
    return allOk;
}

// The picture takes the shot's frame properties of the request, the position and the composition string,
// under the names the display and the render output read.
void CKvPlayhead::StampPicture(CKvSetupInput& input, std::int32_t position) const {
    if (input.requestProperties == nullptr) return;
    const std::unique_ptr<CKvMetadata> properties = std::move(input.requestProperties);
    if (input.picture == nullptr) return;
    CKvString composition = m_pending->mainString;
    if (!m_pending->suffix.IsEmpty()) composition += " (+" + m_pending->suffix + ")";
    CKvMetadata& metadata = input.picture->GetMetadata();
    metadata.Merge(*properties, false);
    // The name of the timeline as it is now, as the position is: a picture cached before a rename, or before the
    // undo of one, keeps the name it was first shown with otherwise.
    if (std::unique_ptr<CKvProperty> name = properties->Find("TimeLine.Name")) metadata.Add(std::move(name));
    metadata.Add(std::make_unique<CKvProperty>("TimeLine.Position", position));
    metadata.Add(std::make_unique<CKvProperty>("Internal.CompositionString", composition));
    if (metadata.Contains("Internal.AspectRatioCorrection")) {
        metadata.SetWeak("Internal.AspectRatioCorrection");
        input.picture->UpdateAspectRatio();
    }
    if (metadata.Contains("Internal.RenderSize")) metadata.SetWeak("Internal.RenderSize");
    metadata.SetWeak("Asset.");
}

// --- Snapshots ---

namespace {

// Thumbnails load the RGB variant of every key.
void UseRgbKeys(CKvString& text, bool keepKeys) {
    if (!keepKeys) (void)text.Replace("::AnyCS", "::RGBOnly");
}

}  // namespace

std::unique_ptr<CKvCompositionSnapshot> CKvPlayhead::TakeSnapshot(bool keepKeys) {
    auto snapshot = std::make_unique<CKvCompositionSnapshot>(m_current->frameCache);
    for (const auto& entry : m_current->inputs) {
        CKvString name = entry.key;
        UseRgbKeys(name, keepKeys);
        auto properties = std::make_unique<CKvMetadata>();
        if (const CKvFrameBuffer* picture = entry.value->picture) {
            *properties = picture->GetMetadata();
            properties->SetWeak(CKvString());
        }
        (void)snapshot->AddInputImage(name, nullptr, std::move(properties));
    }
    CKvString main = m_current->mainString;
    CKvString second = m_current->secondString;
    UseRgbKeys(main, keepKeys);
    UseRgbKeys(second, keepKeys);

    // Each object is copied at the shown time and the strings name the copy, so that later edits of the
    // timeline change neither.
    const auto rename = [&](const CKvString& from, const CKvString& to) {
        (void)KvReplaceTerm(main, from, to);
        (void)KvReplaceTerm(second, from, to);
    };
    for (const auto& entry : m_current->gradings) {
        const auto copy = MakeRef<CKvGrading>(**entry.value);
        // Gray-out is a way of looking at the layer being edited: a render or a thumbnail never carries it.
        copy->ApplyGrayOut();
        rename(entry.key, copy->GetOpName());
        (void)snapshot->SetGrading(copy->GetOpName(), copy.Get());
    }
    for (const auto& entry : m_current->masks) {
        const auto copy = MakeRef<CKvMask>(*GetMask(entry.key));
        rename(entry.key, copy->GetOpName());
        (void)snapshot->SetMask(copy->GetOpName(), copy.Get());
    }
    for (const auto& entry : m_current->panScans) {
        const auto copy = MakeRef<CKvPanScan>(*GetPanScan(entry.key));
        // The string names correction and adjustment by "*xform", the track's pan and scan by "*panscan".
        const CKvString name =
            entry.key.StartsWith("*xform", false) ? copy->GetXformOpName() : copy->GetPanScanOpName();
        rename(entry.key, name);
        (void)snapshot->SetPanScan(name, copy.Get());
    }
    for (const auto& entry : m_current->floatingWindows) {
        const auto copy = MakeRef<CKvFloatingWindow>(*GetFloatingWindow(entry.key));
        rename(entry.key, copy->GetOpName());
        (void)snapshot->SetFloatingWindow(copy->GetOpName(), copy.Get());
    }
    for (const auto& entry : m_current->geometries) {
        const auto copy = MakeRef<CKvTransformationStack>(*GetGeometry(entry.key));
        rename(entry.key, copy->GetOpName());
        (void)snapshot->SetGeometry(copy->GetOpName(), copy.Get());
    }
    snapshot->SetCompositionString(main, m_current->suffix, 0);
    snapshot->SetCompositionString(second, m_current->suffix, 1);
    snapshot->SetStereo(IsStereo());
    if (const CKvFraming* framing = GetFraming()) snapshot->SetFormatInfo(MakeRef<CKvFraming>(*framing).Get());
    return snapshot;
}
