#pragma once

#include <cstdint>

#include "core/SharedObject.h"
#include "panels/browsers/presets/PresetBrowser.h"

class CKvFrameBuffer;
class CKvMask;

/// The preset browser of spline masks: ".mask" files, each with its JPEG thumbnail beside it. Dropping a clip
/// that carries a mask saves it; selecting a mask previews it on the current clip, clicking it again applies it.
/// Main thread only.
class CKvMasksBrowser final : public CKvPresetBrowser {
public:
    [[nodiscard]] static std::uint32_t TypeId();
    /// The run-time type id of its dragged masks (`CKvMaskPreset`).
    [[nodiscard]] static std::uint32_t ItemTypeId();
    /// "masks" beside the user settings.
    [[nodiscard]] static CKvString DefaultFolder();

    CKvMasksBrowser(CKvWindowContainer* parent, const CKvRect& rect, IKvPresetBrowserHost* host);
    ~CKvMasksBrowser() override;

    /// Saves `mask` with `thumbnail` (may be null) as a new mask preset under `name`.
    void AddPreset(const CKvMask& mask, const CKvFrameBuffer* thumbnail, CKvWindow* source, const CKvString& name);

    /// The text of a mask file: the declaration, then the mask's elements inside "mask".
    [[nodiscard]] static CKvString FormatMaskFile(const CKvMask& mask);
    /// A mask read back from a mask file's text; null when it does not read.
    [[nodiscard]] static CKvRef<CKvMask> ParseMaskFile(const CKvString& text);

protected:
    void OnItemSelected(CKvPresetItem* item) override;
    [[nodiscard]] CKvRef<CKvPresetItem> CreateItem(const CKvString& name) override;
    [[nodiscard]] CKvRef<CKvPresetItem> LoadItem(const CKvString& path) override;
    void CopyPreset(CKvPresetItem& item, const CKvString& name) override;
    [[nodiscard]] SMoveMessages GetMoveMessages() const override;
    [[nodiscard]] bool AcceptsSource(const CKvPresetSourcePayload& source) const override {
        return source.OffersMask();
    }

private:
    struct SPending {
        const CKvMask* mask = nullptr;
        const CKvFrameBuffer* thumbnail = nullptr;
    } m_pending;
};
