#include <algorithm>

#include "colour/Lut.h"
#include "compositing/software/SoftwareEngineImpl.h"
#include "compositing/software/SoftwareMasking.h"
#include "compositing/software/SoftwareSurface.h"
#include "cpushader/CpuShaderMachine.h"
#include "cpushader/EffectCatalogue.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"

namespace {
constexpr std::int32_t kRectangle = static_cast<std::int32_t>(ETextureTarget::Rectangle);
}  // namespace

bool CKvSoftwareCompositingEngine::Impl::DrawGrading(CKvSoftwareEffect& effect, CKvWorkingPicture& picture,
                                                     const CKvWalkDraw& draw, UnboundInput unbound,
                                                     CKvImageBuffer* target, bool& drawnIntoTarget) {
    drawnIntoTarget = false;
    // The working copy of an input still read where it lies, made when a layer needs the picture itself.
    const auto bind = [&] {
        if (!unbound.surface) return;
        picture = Bind(*unbound.surface, static_cast<std::int32_t>(unbound.frame->GetWidth()),
                       static_cast<std::int32_t>(unbound.frame->GetHeight()), unbound.transformByMatrix);
        unbound.surface = nullptr;
    };
    const CKvGrading& grading = *effect.grading;
    for (std::size_t index = 0; index < effect.layers.size(); ++index) {
        CKvSoftwareEffect::LayerProgram& program = effect.layers[index];
        const CKvGradingLayer* layer = grading.FindLayer(program.layerIndex);
        if (!layer) continue;
        if (m_probe && m_probe->requested && m_probe->layer == layer) {
            // The layer's input, taken before anything below decides whether the layer draws at all.
            bind();
            m_probe->finishedPicture = false;
            ServeProbe(picture);
        }
        CKvLayerEvaluation& evaluation = *program.evaluation;
        if (evaluation.Update(*layer, draw.pixelSize) != CKvLayerEvaluation::EUpdate::Unchanged && m_reportEnabled)
            Report(evaluation.GetReport());
        if (evaluation.GetMinPixelSize() > draw.pixelSize + 1e-9) continue;  // shown as it is at this size

        CKvCpuShaderMachine machine;
        // The script's variables are the passes' parameters; LUT scales go in beside them.
        CKvScriptInterpreter& parameters = const_cast<CKvScriptInterpreter&>(evaluation.GetScript());
        std::array<EWalkLutKind, 16> lutKinds{};
        bool texturesOk = true;
        for (const CKvLayerTexture& texture : evaluation.GetTextures()) {
            std::shared_ptr<CKvLut> lut = LoadLut(texture.path, texture.target);
            if (!lut || texture.unit >= CKvCpuShaderMachine::kUnitCount ||
                !BindLutToMachine(machine, parameters, *lut, texture.unit)) {
                texturesOk = false;
                continue;
            }
            lutKinds[texture.unit] = CKvSoftwareSurface::KindOf(*lut);
        }
        std::vector<CKvString> names;
        CKvLayerEvaluation::BuiltInOptions options;
        if (!texturesOk) {
            // The layer cannot be drawn without its table: the missing-texture pattern stands in for it, as on the
            // screen, so that the failure shows in the picture, and the detail says why.
            m_lastErrorDetail = 1;
            names.emplace_back("Korvex.BadTexture");
        } else {
            for (const auto& entry : evaluation.GetLookupTables()) {
                const CKvShaderLookupTable& table = *entry.value;
                if (!machine.SetTexture(table.GetUnit(), CKvShaderLookupTable::kWidth, table.GetRows(), 1,
                                        static_cast<std::int32_t>(ETextureTarget::Texture2D), 4, table.GetData().data(),
                                        false))
                    return false;
            }
            bool haveOptions = false;
            for (const CKvString& pass : evaluation.GetPasses()) {
                CKvString name = pass;
                if (name.EqualsNoCase("Korvex.LUT.Adaptive")) {
                    const EWalkLutKind kind = lutKinds[1];
                    name = CKvString(kind == EWalkLutKind::None      ? "passThrough"
                                     : kind == EWalkLutKind::Table1D ? "Korvex.LUT.1D"
                                     : kind == EWalkLutKind::Cube    ? "Korvex.LUT.3D"
                                                                     : "Korvex.LUT.1D3D");
                }
                if (!FindCpuEffect(name)) {
                    if (m_reportEnabled) Report(CKvLayerEvaluation::MissingShaderReport(pass));
                    continue;  // the pass lets the picture through
                }
                if (!haveOptions && name.StartsWith(CKvString("Korvex."), false)) {
                    options = evaluation.GetBuiltInOptions(name, lutKinds);
                    haveOptions = true;
                }
                names.push_back(name);
            }
        }
        if (names.empty()) continue;
        // Unit 1 is the layer's unprocessed input unless the template binds a table there.
        if (!machine.Unit(1).IsBound()) bind();
        if (!machine.Unit(1).IsBound() && !machine.SetTexture(1, static_cast<std::uint32_t>(picture.width),
                                                              static_cast<std::uint32_t>(picture.height), 1, kRectangle,
                                                              4, picture.pixels.data(), false))
            return false;
        const bool masked = evaluation.GetMaskMode() != 0 && !draw.masks->empty();
        const bool composited = masked || evaluation.GetAlphaMode() != 0 || evaluation.GetOpacity() < 0.999999999f;
        // The last layer of the render, whose result nothing reads as a picture, draws into the render's target.
        const bool last = std::none_of(effect.layers.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                                       effect.layers.end(), [&](const CKvSoftwareEffect::LayerProgram& later) {
                                           return grading.FindLayer(later.layerIndex) != nullptr;
                                       });
        CKvImageBuffer* const destination = target && last && !composited ? target : nullptr;
        CKvWorkingPicture result;
        bool ran = false;
        if (unbound.surface) {
            ran = RunChainOver(names, nullptr, *unbound.frame, result, machine, parameters, options.bytes.data(),
                               options.mode, destination);
        } else if (destination) {
            std::unique_ptr<CKvImageBuffer> source = picture.Wrap();
            ran = RunChainOver(names, nullptr, *source, result, machine, parameters, options.bytes.data(), options.mode,
                               destination);
        } else {
            ran = RunChain(names, nullptr, picture, result, machine, parameters, options.bytes.data(), options.mode);
        }
        if (!ran) return false;
        if (destination) {
            picture = CKvWorkingPicture();
            drawnIntoTarget = true;
            return true;
        }
        if (composited) bind();
        if (composited) {
            std::vector<float> mask;
            if (masked) mask = MaskWeights(*draw.masks, picture.width, picture.height, evaluation.GetMaskMode() == 2);
            Composite(picture, result, evaluation.GetOpacity(), evaluation.GetAlphaMode(),
                      masked ? mask.data() : nullptr, false);
            ++m_passCount;
        }
        picture = std::move(result);
        unbound.surface = nullptr;
    }
    bind();  // no layer ran: the grading shows its input
    return true;
}
