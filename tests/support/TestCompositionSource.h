#pragma once

#include <map>
#include <string>
#include <vector>

#include "compositing/CompositionSource.h"
#include "core/SharedObject.h"
#include "grading/Annotations.h"
#include "grading/FloatingWindow.h"
#include "grading/Framing.h"
#include "grading/Grading.h"
#include "grading/Mask.h"
#include "grading/PanScan.h"
#include "grading/TransformationStack.h"
#include "imaging/FrameBuffer.h"

/// A composition source for engine tests: a composition string and the objects it names, registered by hand
/// (no composition document). Pictures and objects are borrowed; the test keeps them alive.
class CTestCompositionSource final : public IKvCompositionSource {
public:
    std::map<std::string, CKvFrameBuffer*> inputs;
    std::map<std::string, CKvGrading*> gradings;
    std::map<std::string, CKvMask*> masks;
    std::map<std::string, CKvPanScan*> panScans;
    std::map<std::string, CKvFloatingWindow*> windows;
    std::map<std::string, CKvTransformationStack*> geometry;
    CKvFraming* framing = nullptr;
    CKvString composition;
    std::vector<CKvAnnotations*> annotations;

    /// Registers the grading under its op name and returns that name.
    CKvString AddGrading(CKvGrading& grading) {
        const CKvString name = grading.GetOpName();
        gradings[name.GetText()] = &grading;
        return name;
    }

    [[nodiscard]] bool IsValid() const override { return true; }
    [[nodiscard]] CKvFraming* GetFraming() override { return framing; }
    [[nodiscard]] bool IsStereo() const override { return false; }
    [[nodiscard]] CKvString GetCompositionString(bool, int, bool) override { return composition; }
    [[nodiscard]] bool HasFailedInputs() const override { return false; }
    [[nodiscard]] bool HasErrorFrames() const override { return false; }
    [[nodiscard]] CKvFrameBuffer* GetInputImage(const CKvString& name) override { return Find(inputs, name); }
    [[nodiscard]] CKvGrading* GetGrading(const CKvString& name) override { return Find(gradings, name); }
    [[nodiscard]] CKvMask* GetMask(const CKvString& name) override { return Find(masks, name); }
    [[nodiscard]] CKvPanScan* GetPanScan(const CKvString& name) override { return Find(panScans, name); }
    [[nodiscard]] CKvFloatingWindow* GetFloatingWindow(const CKvString& name) override { return Find(windows, name); }
    [[nodiscard]] CKvTransformationStack* GetGeometry(const CKvString& name) override { return Find(geometry, name); }
    [[nodiscard]] bool UsesGrading(const void* object) override {
        for (const auto& [name, grading] : gradings)
            if (grading == object) return true;
        return false;
    }
    [[nodiscard]] CKvArray<CKvAnnotations> GetAnnotations() override {
        CKvArray<CKvAnnotations> list;
        for (CKvAnnotations* notes : annotations) (void)list.Add(notes);
        return list;
    }

private:
    template <class T>
    static T* Find(const std::map<std::string, T*>& map, const CKvString& name) {
        const auto it = map.find(name.GetText());
        return it == map.end() ? nullptr : it->second;
    }
};
