#include "composition/RenderSetup.h"

#include "grading/Annotations.h"
#include "grading/FloatingWindow.h"
#include "grading/Grading.h"
#include "grading/Mask.h"
#include "grading/PanScan.h"
#include "grading/TransformationStack.h"
#include "imaging/FrameBuffer.h"
#include "media/cache/IFrameCache.h"

namespace {

template <class T>
void AddTimed(CKvOwningStringMap<CKvTimedObject<T>>& table, const CKvString& name, T* object, std::int32_t timeOrigin) {
    if (object == nullptr || name.IsEmpty() || table.Contains(name)) return;
    (void)table.Set(name,
                    std::make_unique<CKvTimedObject<T>>(CKvTimedObject<T>{CKvRef<T>::Retain(object), timeOrigin}));
}

template <class Map>
std::uint64_t TableBytes(const Map& table, std::uint64_t entryBytes) {
    std::uint64_t bytes = table.GetCount() * entryBytes;
    for (const auto& entry : table) bytes += static_cast<std::uint64_t>(entry.key.GetLength()) + entryBytes;
    return bytes;
}

}  // namespace

void CKvRenderSetup::Reset() {
    if (frameCache != nullptr) {
        for (const auto& entry : inputs)
            if (entry.value->obtained) (void)frameCache->Unlock(entry.key);
        frameCache = nullptr;
    }
    inputs.RemoveAll();
    gradings.RemoveAll();
    masks.RemoveAll();
    panScans.RemoveAll();
    floatingWindows.RemoveAll();
    geometries.RemoveAll();
    annotations.clear();
    mainString = CKvString();
    secondString = CKvString();
    suffix = CKvString();
    failed = false;
    ready = false;
    position = kKvNoPosition;
}

bool CKvRenderSetup::AddInput(const CKvString& key, std::unique_ptr<CKvMetadata>& properties) {
    if (inputs.Contains(key)) return false;
    auto input = std::make_unique<CKvSetupInput>();
    input->requestProperties = std::move(properties);
    return inputs.Set(key, std::move(input));
}

void CKvRenderSetup::AddGrading(const CKvString& name, CKvGrading* grading, bool replace) {
    if (grading == nullptr || name.IsEmpty() || (!replace && gradings.Contains(name))) return;
    (void)gradings.Set(name, std::make_unique<CKvRef<CKvGrading>>(CKvRef<CKvGrading>::Retain(grading)));
}

void CKvRenderSetup::AddMask(const CKvString& name, CKvMask* mask, std::int32_t timeOrigin) {
    AddTimed(masks, name, mask, timeOrigin);
}

void CKvRenderSetup::AddPanScan(const CKvString& name, CKvPanScan* panScan, std::int32_t timeOrigin) {
    AddTimed(panScans, name, panScan, timeOrigin);
}

void CKvRenderSetup::AddFloatingWindow(const CKvString& name, CKvFloatingWindow* window, std::int32_t timeOrigin) {
    AddTimed(floatingWindows, name, window, timeOrigin);
}

void CKvRenderSetup::AddGeometry(const CKvString& name, CKvTransformationStack* geometry, std::int32_t timeOrigin) {
    AddTimed(geometries, name, geometry, timeOrigin);
}

bool CKvRenderSetup::UsesGrading(const void* object) const {
    for (const auto& entry : gradings)
        if (entry.value->Get() == object) return true;
    return false;
}

bool CKvRenderSetup::HasErrorFrames() const {
    for (const auto& entry : inputs)
        if (entry.value->picture != nullptr && entry.value->picture->Attributes().isErrorFrame) return true;
    return false;
}

std::uint64_t CKvRenderSetup::MemoryUsage() const {
    using Entry = CKvOwningStringMap<CKvSetupInput>::Entry;
    std::uint64_t bytes =
        static_cast<std::uint64_t>(mainString.GetLength()) + secondString.GetLength() + suffix.GetLength();
    bytes += TableBytes(inputs, sizeof(Entry) + sizeof(CKvSetupInput));
    bytes += TableBytes(gradings, sizeof(Entry));
    bytes += TableBytes(masks, sizeof(Entry) + sizeof(CKvTimedObject<CKvMask>));
    return bytes;
}
