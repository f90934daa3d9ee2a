#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/Metadata.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "core/StringMap.h"
#include "grading/FloatingWindow.h"
#include "grading/Grading.h"
#include "grading/Mask.h"
#include "grading/PanScan.h"
#include "grading/TransformationStack.h"

class CKvAnnotations;
class CKvFloatingWindow;
class CKvFrameBuffer;
class CKvGrading;
class CKvMask;
class CKvPanScan;
class CKvTransformationStack;
class IKvFrameCache;

/// A playhead position that stands for none.
inline constexpr std::int32_t kKvNoPosition = std::numeric_limits<std::int32_t>::max();

/// One input picture of a render set-up: a frame-cache key and, once it arrived, the picture locked under it.
struct CKvSetupInput {
    /// Locked in the frame cache from arrival until the set-up is reset; null until then.
    CKvFrameBuffer* picture = nullptr;
    /// The cache gave an entry (and holds a lock for it).
    bool obtained = false;
    /// The cache reported that the picture could not be loaded.
    bool failed = false;
    CKvString errorText;
    /// The shot's frame properties, stamped on the picture when it arrives; dropped then.
    std::unique_ptr<CKvMetadata> requestProperties;
};

/// An animated object of a set-up and the timeline frame that is time 0 for it (its clip's start).
template <class T>
struct CKvTimedObject {
    CKvRef<T> object;
    std::int32_t timeOrigin = 0;
};

/// Everything one frame of a playhead needs for a render: the composition string of each eye, the calibration
/// terms that follow them, the input pictures the strings name and the model objects their operator terms
/// name. The playhead keeps two, one being built and one shown, and swaps them; the set-up holds a reference
/// on each object and a frame-cache lock on each picture that arrived, until `Reset`.
class CKvRenderSetup {
public:
    CKvRenderSetup() = default;
    ~CKvRenderSetup() { Reset(); }
    CKvRenderSetup(const CKvRenderSetup&) = delete;
    CKvRenderSetup& operator=(const CKvRenderSetup&) = delete;

    /// Unlocks every picture that arrived, drops every object and empties the strings and tables.
    void Reset();

    /// Names an input; the first caller's properties stay with it. False when it was named already.
    bool AddInput(const CKvString& key, std::unique_ptr<CKvMetadata>& properties);
    [[nodiscard]] CKvSetupInput* FindInput(const CKvString& key) const { return inputs.Find(key); }

    /// Enters an object under its op name unless the name is there already (`replace`: the new one wins).
    void AddGrading(const CKvString& name, CKvGrading* grading, bool replace = false);
    void AddMask(const CKvString& name, CKvMask* mask, std::int32_t timeOrigin);
    void AddPanScan(const CKvString& name, CKvPanScan* panScan, std::int32_t timeOrigin);
    void AddFloatingWindow(const CKvString& name, CKvFloatingWindow* window, std::int32_t timeOrigin);
    void AddGeometry(const CKvString& name, CKvTransformationStack* geometry, std::int32_t timeOrigin);

    [[nodiscard]] bool UsesGrading(const void* object) const;
    [[nodiscard]] bool HasErrorFrames() const;
    /// An estimate of the bytes the set-up holds besides its pictures.
    [[nodiscard]] std::uint64_t MemoryUsage() const;

    CKvString mainString;
    CKvString secondString;  ///< the second eye's; equal to the main one on a mono timeline
    CKvString suffix;        ///< the timeline's calibration LUT terms
    bool failed = false;     ///< some input's picture was reported failed
    bool ready = false;      ///< every input has its entry and the set-up was finished
    /// The playhead position the set-up was built for; `kKvNoPosition` while empty.
    std::int32_t position = kKvNoPosition;

    /// Frame-cache keys are file identities: compared case-sensitively.
    CKvOwningStringMap<CKvSetupInput> inputs{128, EKvKeyCase::Sensitive};
    CKvOwningStringMap<CKvRef<CKvGrading>> gradings{128, EKvKeyCase::Sensitive};
    CKvOwningStringMap<CKvTimedObject<CKvMask>> masks{128, EKvKeyCase::Sensitive};
    CKvOwningStringMap<CKvTimedObject<CKvPanScan>> panScans{128, EKvKeyCase::Sensitive};
    CKvOwningStringMap<CKvTimedObject<CKvFloatingWindow>> floatingWindows{128, EKvKeyCase::Sensitive};
    CKvOwningStringMap<CKvTimedObject<CKvTransformationStack>> geometries{128, EKvKeyCase::Sensitive};
    /// The notes of the set-up's shots, in track order. Borrowed: the shots keep them.
    std::vector<CKvAnnotations*> annotations;
    /// The cache the pictures were locked in; null until the first request. Borrowed.
    IKvFrameCache* frameCache = nullptr;
};
