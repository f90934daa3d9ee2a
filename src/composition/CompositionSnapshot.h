#pragma once

#include <array>
#include <memory>
#include <vector>

#include "compositing/CompositionSource.h"
#include "core/Metadata.h"
#include "core/SharedObject.h"
#include "core/StringMap.h"
#include "grading/FloatingWindow.h"
#include "grading/Framing.h"
#include "grading/Grading.h"
#include "grading/Mask.h"
#include "grading/PanScan.h"
#include "grading/TransformationStack.h"

class IKvFrameCache;

/// A frozen composition source: its own copies of the strings, objects and framing one render needs, so that
/// the render can run in another thread, or later, while the timeline goes on changing. Pictures are either
/// given directly (without a frame cache: the caller keeps them alive), or named and locked in the frame cache
/// (`Prepare` waits for those not loaded yet); the snapshot unlocks them when it ends. Belongs to one thread at
/// a time and takes no lock.
class CKvCompositionSnapshot : public IKvCompositionSource {
public:
    /// `frameCache` (may be null) is borrowed and must outlive the snapshot.
    explicit CKvCompositionSnapshot(IKvFrameCache* frameCache = nullptr);
    ~CKvCompositionSnapshot() override;
    CKvCompositionSnapshot(const CKvCompositionSnapshot&) = delete;
    CKvCompositionSnapshot& operator=(const CKvCompositionSnapshot&) = delete;

    /// Without a frame cache the picture (may be null) is used as it is. With one, the name is locked at once
    /// when its picture is loaded, else queued for `Prepare`, which stamps `properties` on the picture. Always
    /// true.
    bool AddInputImage(const CKvString& name, CKvFrameBuffer* picture, std::unique_ptr<CKvMetadata> properties);

    /// With an object: adds it when the name is absent (true) and leaves the table alone when it is present
    /// (false). With null: removes the name (true), false when absent.
    bool SetGrading(const CKvString& name, CKvGrading* grading);
    bool SetMask(const CKvString& name, CKvMask* mask);
    bool SetPanScan(const CKvString& name, CKvPanScan* panScan);
    bool SetFloatingWindow(const CKvString& name, CKvFloatingWindow* window);
    bool SetGeometry(const CKvString& name, CKvTransformationStack* geometry);

    /// Replaces the framing (may be null); a reference is held.
    void SetFormatInfo(CKvFraming* framing);
    /// String `channel` (0 main, 1 second eye) and the suffix both channels share.
    void SetCompositionString(const CKvString& string, const CKvString& suffix, int channel);
    void SetStereo(bool stereo) { m_stereo = stereo; }

    // IKvCompositionSource
    [[nodiscard]] bool IsValid() const override { return true; }
    [[nodiscard]] CKvFraming* GetFraming() override { return m_framing.Get(); }
    [[nodiscard]] bool IsStereo() const override { return m_stereo; }
    /// `current` is ignored; channel 1 falls back to the main string while the second is empty. The suffix is
    /// appended when asked, also to an empty string.
    [[nodiscard]] CKvString GetCompositionString(bool withSuffix, int channel, bool current) override;
    [[nodiscard]] bool HasFailedInputs() const override { return false; }
    /// Some picture given directly is an error frame.
    [[nodiscard]] bool HasErrorFrames() const override;
    [[nodiscard]] CKvFrameBuffer* GetInputImage(const CKvString& name) override;
    [[nodiscard]] CKvGrading* GetGrading(const CKvString& name) override;
    [[nodiscard]] CKvMask* GetMask(const CKvString& name) override;
    [[nodiscard]] CKvPanScan* GetPanScan(const CKvString& name) override;
    [[nodiscard]] CKvFloatingWindow* GetFloatingWindow(const CKvString& name) override;
    [[nodiscard]] CKvTransformationStack* GetGeometry(const CKvString& name) override;
    [[nodiscard]] bool UsesGrading(const void* object) override;
    [[nodiscard]] CKvArray<CKvAnnotations> GetAnnotations() override { return CKvArray<CKvAnnotations>(); }
    /// Waits, on the cache's load signal, until every queued name has its picture or its failure.
    void Prepare() override;

    /// The names still waiting for `Prepare`, in the order asked.
    [[nodiscard]] const std::vector<CKvString>& GetPendingNames() const { return m_pendingNames; }

private:
    template <class T>
    using Table = CKvOwningStringMap<CKvRef<T>>;

    template <class T>
    static bool SetObject(Table<T>& table, const CKvString& name, T* object);
    template <class T>
    static T* FindObject(const Table<T>& table, const CKvString& name);
    void Resolve(const CKvString& name);

    std::array<CKvString, 2> m_strings;
    CKvString m_suffix;
    /// Input pictures are file identities: their names compare case-sensitively.
    CKvStringMap<CKvFrameBuffer> m_ownInputs{128, EKvKeyCase::Sensitive};
    CKvStringMap<CKvFrameBuffer> m_cachedInputs{128, EKvKeyCase::Sensitive};
    /// Every name locked in the cache, once per lock; unlocked when the snapshot ends.
    std::vector<CKvString> m_lockedNames;
    Table<CKvGrading> m_gradings{128, EKvKeyCase::Insensitive};
    Table<CKvMask> m_masks{128, EKvKeyCase::Insensitive};
    Table<CKvPanScan> m_panScans{128, EKvKeyCase::Insensitive};
    Table<CKvFloatingWindow> m_floatingWindows{128, EKvKeyCase::Insensitive};
    Table<CKvTransformationStack> m_geometries{128, EKvKeyCase::Insensitive};
    IKvFrameCache* m_frameCache;  // borrowed
    std::vector<CKvString> m_pendingNames;
    CKvOwningStringMap<CKvMetadata> m_pendingProperties{128, EKvKeyCase::Sensitive};
    CKvRef<CKvFraming> m_framing;
    bool m_stereo = false;
};

/// Replaces every whole term `from` of a composition string by `to`, ignoring case. A term ends at "|", at a
/// blank before its arguments, or at the end, so "*grading12" never matches inside "*grading123". True when
/// anything was replaced.
bool KvReplaceTerm(CKvString& string, const CKvString& from, const CKvString& to);
