#pragma once

#include <cstdint>

#include "core/SharedObject.h"
#include "panels/browsers/presets/PresetBrowser.h"

class CKvButton;
class CKvFrameBuffer;
class CKvGrading;
class CKvMask;

/// The preset browser of looks: ".look" files, each with its JPEG thumbnail beside it. Dropping a clip saves its
/// grading as a look; selecting a look previews it on the current clip, clicking it again applies it; the Export
/// button over the hovered look opens the look export. Main thread only.
class CKvLooksBrowser final : public CKvPresetBrowser {
public:
    /// The run-time type id of the browser, by which the timeline's clip views know it as a drop target.
    [[nodiscard]] static std::uint32_t TypeId();
    /// The run-time type id of its dragged looks (`CKvLookPreset`).
    [[nodiscard]] static std::uint32_t ItemTypeId();
    /// "looks" beside the user settings.
    [[nodiscard]] static CKvString DefaultFolder();

    /// Hidden. On a first start (no tabs saved) the example folders of the installation follow the default tab.
    CKvLooksBrowser(CKvWindowContainer* parent, const CKvRect& rect, IKvPresetBrowserHost* host);
    ~CKvLooksBrowser() override;

    /// Saves a new look of `grading` and `mask` (may be null) with `thumbnail` (may be null) under `name` in
    /// the current folder, at the place of the last drop or at the end. `source` (may be null) repaints after.
    void AddPreset(const CKvGrading& grading, const CKvMask* mask, const CKvFrameBuffer* thumbnail, CKvWindow* source,
                   const CKvString& name);
    [[nodiscard]] CKvButton& GetExportButton() const { return *m_exportButton; }

    bool OnEvent(CKvEvent& event) override;
    /// An edit list from the desktop is taken over a look's cell, and opens as a timeline graded with that look
    /// (Alt: its gradings alone); the rest as every preset browser takes it.
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
              std::uint32_t modifiers) override;

protected:
    void OnItemSelected(CKvPresetItem* item) override;
    [[nodiscard]] CKvRef<CKvPresetItem> CreateItem(const CKvString& name) override;
    [[nodiscard]] CKvRef<CKvPresetItem> LoadItem(const CKvString& path) override;
    void CopyPreset(CKvPresetItem& item, const CKvString& name) override;
    [[nodiscard]] SMoveMessages GetMoveMessages() const override;
    [[nodiscard]] bool AcceptsSource(const CKvPresetSourcePayload& source) const override {
        return source.OffersGrading();
    }
    void OnHoverChanged(std::int32_t cell) override;

private:
    void AddExampleTabs();
    /// The look whose cell holds the dragged picture's corner (`point` plus `dragOffset`), when `payload` is an
    /// edit list from the desktop; null otherwise.
    [[nodiscard]] CKvLookPreset* EditListTarget(const CKvDragPayload* payload, const CKvPoint& point,
                                                const CKvPoint& dragOffset) const;

    // The look being saved, during `AddPreset` only.
    struct SPending {
        const CKvGrading* grading = nullptr;
        const CKvMask* mask = nullptr;
        const CKvFrameBuffer* thumbnail = nullptr;
    } m_pending;
    CKvButton* m_exportButton = nullptr;
};
