#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/SharedDataHolder.h"
#include "core/SharedResource.h"
#include "core/Versioned.h"
#include "core/settings/SettingsObject.h"
#include "grading/GradingLayer.h"

class CKvMask;  // the spline mask model; a look's mask is read and written through `IKvLookMaskIO`
class CKvXMLReader;

/// The layers of a grading and the selected one. Shared by copies of a grading until one of them changes it.
class CKvGradingLayerList : public CKvSharedResource {
public:
    CKvGradingLayerList() { AddTypeId<CKvGradingLayerList>(); }
    /// A list whose layers share the source's layer payloads (each copied on its first change).
    [[nodiscard]] CKvRef<CKvGradingLayerList> Clone() const;
    [[nodiscard]] std::uint64_t GetMemoryUse() const override;

    std::vector<std::unique_ptr<CKvGradingLayer>> layers;
    std::int32_t selectedLayer = 0;

protected:
    ~CKvGradingLayerList() override = default;
};

/// What the undo history keeps of a grading: its layer list (shared, copy on write) and its keyframe values.
/// Never changed after it is made.
class CKvGradingState : public CKvSharedResource {
public:
    CKvGradingState() { AddTypeId<CKvGradingState>(); }
    [[nodiscard]] std::uint64_t GetMemoryUse() const override { return sizeof(*this) + layers->GetMemoryUse(); }

    CKvRef<CKvGradingLayerList> layers;
    double time = 0;
    bool tween = false;
    double easeIn = 0;
    double easeOut = 0;
    std::uint32_t stamp = 0;  // the grading's stamp when the state was taken

protected:
    ~CKvGradingState() override = default;
};

/// A grading: a stack of shader layers with the values of the keyframe it forms (time in frames from the clip
/// start, tween flag, ease in and out). Reference counted; copies share the layer list until one side changes
/// it, and every change draws a new stamp, so that the op name "*grading<stamp>" names one state. As a
/// settings object it writes its own "Grading" element. As an undo holder its payload is a `CKvGradingState`.
/// Setters that would change nothing leave the stamp alone. Changed on the main thread; render threads read
/// copies.
///
/// Own edits and outside ones: every change of a layer touches the grading, so an editor that rebuilt whenever
/// the stamp differs from the one it last showed would rebuild after each of its own edits. The rule is that an
/// editor notes the stamp right after each change it makes itself (`GetStamp`) and again after each rebuild;
/// only a stamp that differs from the noted one is an outside change (undo, another editor, a control surface)
/// and rebinds. `CKvStampWatch` holds that one number.
class CKvGrading : public CKvSharedResource,
                   public CKvVersioned,
                   public IKvSettingsObject,
                   public IKvSettingsObjectFactory,
                   public IKvSharedDataHolder {
public:
    CKvGrading();
    /// Shares the layer list and copies the keyframe values; the copy draws a stamp of its own.
    CKvGrading(const CKvGrading& source);
    CKvGrading& operator=(const CKvGrading&) = delete;

    /// Copies the keyframe values and shares the layer list of `source`.
    void Assign(const CKvGrading& source);

    /// "*grading" followed by the stamp in decimal.
    [[nodiscard]] CKvString GetOpName() const;

    [[nodiscard]] std::uint32_t GetLayerCount() const { return static_cast<std::uint32_t>(m_layers->layers.size()); }
    /// The layer for reading, shared with copies; null past the end.
    [[nodiscard]] const CKvGradingLayer* FindLayer(std::uint32_t index) const;
    /// The layer for changing: the list is made private first. Null past the end.
    [[nodiscard]] CKvGradingLayer* GetLayer(std::uint32_t index);
    /// The list for changing, copied first when it is shared.
    CKvGradingLayerList& MakeLayersUnique();
    /// Appends the layer and sets its owner; the new index, -1 when the list cannot grow.
    std::int32_t AddLayer(std::unique_ptr<CKvGradingLayer> layer);
    /// Inserts at the index (0 first; past the end appends).
    std::int32_t InsertLayer(std::uint32_t index, std::unique_ptr<CKvGradingLayer> layer);
    /// Takes the layer out of the list (made private first); null past the end. The selected index stays as it
    /// is: the caller chooses the next one.
    std::unique_ptr<CKvGradingLayer> RemoveLayer(std::uint32_t index);
    /// A new empty layer list.
    void ClearLayers();
    void SetLayerEnabled(std::uint32_t index, bool enabled);
    void SetLayerVisible(std::uint32_t index, bool visible);
    void EnableAllLayers(bool enabled);
    void ApplyGrayOut();
    [[nodiscard]] std::int32_t GetSelectedLayer() const { return m_layers->selectedLayer; }
    void SetSelectedLayer(std::int32_t index);

    /// No layer, or every layer neutral (`CKvGradingLayer::IsNeutral` with the flag).
    [[nodiscard]] bool IsNeutral(bool grayOutNeutral = false) const;
    /// Whether a layer has a "ToAlpha" parameter above 1e-9.
    [[nodiscard]] bool AnyLayerOutputsAlpha() const;

    [[nodiscard]] double GetTime() const { return m_time; }
    void SetTime(double time);
    [[nodiscard]] bool IsTween() const { return m_tween; }
    void SetTween(bool tween);
    [[nodiscard]] double GetEaseIn() const { return m_easeIn; }
    [[nodiscard]] double GetEaseOut() const { return m_easeOut; }
    void SetEase(double easeIn, double easeOut);

    // The settings object: a "Grading" element with the keyframe values and the layers.
    void WriteXml(CKvString& out, std::uint32_t indent) const override;
    [[nodiscard]] CKvSettingsObjectPtr Clone() const override;
    void Release() override { CKvSharedObject::Release(); }
    [[nodiscard]] CKvSettingsObjectPtr CreateFromXml(CKvXMLReader& reader) override;

    // The undo holder: the state is made once per stamp, so that recording twice without a change records the
    // same state.
    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const override;
    /// Puts back a `CKvGradingState`: its layer list (shared) and keyframe values; a new stamp. False for
    /// another payload.
    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override;

    /// The keyframe values and layers at indent: "time", "tween", "easein", "easeout", "selectedlayer" and one
    /// "shader" per layer.
    void WriteContent(CKvString& out, std::uint32_t indent) const;
    /// Reads one child of a grading's element (the start tag just read): the keyframe values and "shader"
    /// layers; a layer without shader id is dropped. Other tags are not consumed: false, so the caller decides.
    [[nodiscard]] bool ReadContentElement(CKvXMLReader& reader, std::unique_ptr<CKvError>& error, bool& failed);

    /// Reads a ".look" text into this grading: appends its "shader" layers that name a shader ("Korvex.ColorSpace"
    /// layers only with `takeColourSpace`), puts a mask that reads and is not empty into `maskSlot` (when given
    /// and a mask reader is installed) and sets `lutSize` from "LUT" "size". False with a message in `error`, and
    /// the grading unchanged, when the text is no readable look.
    [[nodiscard]] bool ReadLookFile(const CKvString& text, CKvRef<CKvMask>* maskSlot, std::uint32_t* lutSize,
                                    bool takeColourSpace, CKvString* error = nullptr);
    /// Fills an n x n x n table of RGB samples of the grading: entry (r, g, b) at ((b * n + g) * n + r) * 3.
    using LutBaker = std::function<bool(const CKvGrading& grading, std::uint32_t n, std::vector<float>& rgb)>;
    /// Writes the ".look" text of the grading with the mask (may be null) and, when `lutSize` is not 0 and a
    /// baker is given, the baked table. False when the baker fails.
    [[nodiscard]] bool WriteLookFile(CKvString& out, const CKvMask* mask, std::uint32_t lutSize,
                                     const LutBaker& baker = nullptr) const;

protected:
    ~CKvGrading() override;

private:
    void AdoptLayers(CKvGradingLayerList& list);

    CKvRef<CKvGradingLayerList> m_layers;     // never null
    mutable CKvRef<CKvGradingState> m_state;  // the last state handed out; current while its stamp is ours
    double m_time = 0;
    bool m_tween = false;
    double m_easeIn = 0;
    double m_easeOut = 0;
};

/// The stamp of a model that an editor last showed or changed itself (see `CKvGrading`).
class CKvStampWatch {
public:
    /// True when the model's stamp differs from the noted one: someone else changed it (or it is another model).
    [[nodiscard]] bool ChangedOutside(const CKvVersioned* model) const {
        return CKvVersioned::GetStamp(model) != m_stamp;
    }
    /// After an own change, or after showing the model again.
    void Note(const CKvVersioned* model) { m_stamp = CKvVersioned::GetStamp(model); }
    void Forget() { m_stamp = 0; }

private:
    std::uint32_t m_stamp = 0;
};

/// How a look's "mask" element is read and written; installed by the mask model. Without it a look's mask is
/// skipped on reading and not written.
class IKvLookMaskIO {
public:
    virtual ~IKvLookMaskIO() = default;
    /// Reads the "mask" element whose start tag was just read, consuming it either way; puts a mask that is not
    /// empty into the slot. False with a report when the element does not read.
    [[nodiscard]] virtual bool ReadMask(CKvXMLReader& reader, CKvRef<CKvMask>& slot,
                                        std::unique_ptr<CKvError>& error) = 0;
    /// Appends the mask's "mask" element at the indent.
    virtual void WriteMask(const CKvMask& mask, CKvString& out, std::uint32_t indent) = 0;
};
void SetLookMaskIO(IKvLookMaskIO* io);
[[nodiscard]] IKvLookMaskIO* GetLookMaskIO();
