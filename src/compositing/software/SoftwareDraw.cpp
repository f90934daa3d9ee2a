#include <algorithm>

#include "colour/Lut.h"
#include "compositing/BuiltInPrograms.h"
#include "compositing/RawCameraTerms.h"
#include "compositing/software/SoftwareEngineImpl.h"
#include "compositing/software/SoftwareGeometry.h"
#include "compositing/software/SoftwareMasking.h"
#include "core/TextLayout.h"
#include "cpushader/CpuShaderMachine.h"
#include "cpushader/EffectCatalogue.h"
#include "imaging/FrameBuffer.h"
#include "imaging/ImageBuffer.h"

namespace {
constexpr std::int32_t kRectangle = static_cast<std::int32_t>(ETextureTarget::Rectangle);

// Little-endian float RGBA in RGB order: the working pictures' own layout, which the machine samples in place.
bool IsPlainFloatRgba(const CKvPixelFormat& format) {
    return format.GetPrecision() == EPixelPrecision::Float && format.GetLayout() == EPixelLayout::Rgba &&
           format.GetChannelOrder() == EChannelOrder::Rgb && !format.IsBigEndian();
}
}  // namespace

CKvWorkingPicture CKvSoftwareCompositingEngine::Impl::Bind(CKvSoftwareSurface& surface, std::int32_t width,
                                                           std::int32_t height, bool transformByMatrix) {
    return BindSurfaceForPass(surface, width, height, transformByMatrix, m_filter);
}

std::vector<float> CKvSoftwareCompositingEngine::Impl::MaskWeights(const std::vector<CKvMask*>& masks,
                                                                   std::int32_t width, std::int32_t height,
                                                                   bool inverted) const {
    if (!m_maskTexture) return MaskWeightsByGeometry(masks, width, height, inverted);
    // The mask texture holds the summed coverage, at most 1, or one minus that.
    std::vector<float> weights = MaskCoverage(masks, width, height);
    for (float& w : weights) w = inverted ? 1.0f - std::min(1.0f, w) : std::min(1.0f, w);
    return weights;
}

void CKvSoftwareCompositingEngine::Impl::ReportMachineError(const CKvCpuShaderMachine& machine) {
    CKvString report("<h4>");
    report.Append(EscapeHtml(machine.LastError()).GetText());
    report.Append("</h4>");
    Report(report);
}

bool CKvSoftwareCompositingEngine::Impl::RunChain(const std::vector<CKvString>& names, const CKvCpuEffect* program,
                                                  CKvWorkingPicture& source, CKvWorkingPicture& result,
                                                  CKvCpuShaderMachine& machine, CKvScriptInterpreter& parameters,
                                                  const std::uint8_t* options, std::uint32_t mode) {
    if (source.width <= 0 || source.height <= 0) {
        result = CKvWorkingPicture(source.width, source.height);
        return true;
    }
    std::unique_ptr<CKvImageBuffer> in = source.Wrap();
    return RunChainOver(names, program, *in, result, machine, parameters, options, mode);
}

bool CKvSoftwareCompositingEngine::Impl::RunChainOver(const std::vector<CKvString>& names, const CKvCpuEffect* program,
                                                      CKvImageBuffer& source, CKvWorkingPicture& result,
                                                      CKvCpuShaderMachine& machine, CKvScriptInterpreter& parameters,
                                                      const std::uint8_t* options, std::uint32_t mode,
                                                      CKvImageBuffer* destination) {
    if (m_threads) machine.SetThreadCount(m_threads);
    // The machine writes every pixel of a run that succeeds; a failed run's picture is dropped.
    std::unique_ptr<CKvImageBuffer> out;
    if (destination) {
        result = CKvWorkingPicture();
    } else {
        result = CKvWorkingPicture(static_cast<std::int32_t>(source.GetWidth()),
                                   static_cast<std::int32_t>(source.GetHeight()), CKvWorkingPicture::Uncleared{});
        out = result.Wrap();
        destination = out.get();
    }
    bool ok = false;
    if (program) {
        const CKvShaderProgram built = BuildCpuEffect(*program, options, mode);
        ok = machine.RunPrograms(destination, &source, &built, 1, &parameters, {});
    } else {
        ok = machine.Run(destination, &source, names.data(), static_cast<std::uint32_t>(names.size()), &parameters, {},
                         options, mode);
    }
    m_passCount += static_cast<std::uint32_t>(program ? 1 : names.size());
    if (!ok) ReportMachineError(machine);
    return ok;
}

CKvWalkDrawResult CKvSoftwareCompositingEngine::Impl::Draw(CKvWalkEffect& walkEffect,
                                                           const std::vector<CKvWalkSurface*>& inputs,
                                                           const CKvWalkDraw& draw) {
    auto& effect = static_cast<CKvSoftwareEffect&>(walkEffect);
    CKvWalkDrawResult result;
    if (inputs.size() < static_cast<std::size_t>(effect.inputs)) return result;
    if (draw.readout) FillReadout(AsSoftwareSurface(inputs[effect.inputs > 1 ? inputs.size() - 2 : inputs.size() - 1]));

    CKvSoftwareSurface* first = AsSoftwareSurface(inputs.front());
    if (!first || first->GetKind() == CKvWalkSurface::EKind::Lut) {
        result.ok = true;  // nothing to show: the layer is empty from here
        return result;
    }
    std::int32_t width = m_request->canvasWidth, height = m_request->canvasHeight;
    if (effect.sizing == EEffectSizing::FirstInput)
        (void)first->GetPictureSize(width, height);
    else if (effect.sizing == EEffectSizing::Output) {
        width = m_request->outputWidth;
        height = m_request->outputHeight;
    }
    using K = CKvSoftwareEffect::EKind;
    // A grading or a LUT of a float frame that the pass shows as it lies reads the frame itself: a working copy
    // would cost a picture's worth of memory and of copying for every frame of a render.
    UnboundInput unbound{nullptr, nullptr, false};
    if ((effect.kind == K::Grading || effect.kind == K::Lut) && !draw.mesh &&
        BindsAsItLies(*first, width, height, draw.transformByMatrix))
        if (CKvFrameBuffer* frame = first->GetInputFrame(); frame && frame->IsKindOf<CKvImageBuffer>())
            if (auto* image = static_cast<CKvImageBuffer*>(frame); IsPlainFloatRgba(image->GetFormat()))
                unbound = {first, image, draw.transformByMatrix};
    CKvWorkingPicture base;
    if (!unbound.surface) base = Bind(*first, width, height, draw.transformByMatrix);
    if (draw.mesh) base = WarpThroughMesh(base, *draw.mesh, first->mayBeFiltered && m_filter);
    (void)effect.parameters.SetVariable(CKvString("phase"), nullptr, draw.phase);
    CKvCpuShaderMachine machine;
    CKvWorkingPicture out;
    bool ok = true;
    bool drawnIntoTarget = false;
    switch (effect.kind) {
        case K::Noop:
            out = std::move(base);
            break;
        case K::Program: {
            CKvWorkingPicture top;
            if (effect.inputs > 1) {
                CKvSoftwareSurface* second = AsSoftwareSurface(inputs[1]);
                top = second ? Bind(*second, width, height, draw.transformByMatrix) : CKvWorkingPicture(width, height);
                ok = machine.SetTexture(1, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1,
                                        kRectangle, 4, top.pixels.data(), false);
            }
            ok = ok && RunChain({}, effect.program, base, out, machine, effect.parameters, nullptr, 0);
            break;
        }
        case K::Catalogue:
        case K::DeBayer: {
            // The Log C program of the processor names its pre-gain "invPrescale".
            if (effect.chain.front().EqualsNoCase("AlexaLogC.RGB")) {
                const double g = effect.parameters.GetVariable(CKvString("invPreGain.x"), 1.0);
                effect.SetLocal("invPrescale", g, g, g, g);
            }
            const bool raw = effect.kind == K::DeBayer || effect.chain.front().EqualsNoCase("RAWGain") ||
                             effect.chain.front().EqualsNoCase("DeBayerNONE");
            ok = raw ? RunRaw(effect, *first, base, out, machine)
                     : RunChain(effect.chain, nullptr, base, out, machine, effect.parameters, nullptr, 0);
            break;
        }
        case K::Lut: {
            CKvSoftwareSurface* lutSurface = AsSoftwareSurface(inputs[1]);
            if (!lutSurface || !lutSurface->Lut()) {
                out = unbound.surface ? Bind(*first, width, height, draw.transformByMatrix) : std::move(base);
                break;
            }
            const CKvLut& lut = *lutSurface->Lut();
            const std::vector<CKvString> chain{CKvString(!lut.Is3D()     ? "Korvex.LUT.1D"
                                                         : lut.GetNext() ? "Korvex.LUT.1D3D"
                                                                         : "Korvex.LUT.3D")};
            // The render's last term draws into its target, unless masks still mix the result with the input.
            CKvImageBuffer* target =
                effect.masked && !draw.masks->empty() ? nullptr : DirectTarget(draw, width, height);
            ok = BindLutToMachine(machine, effect.parameters, lut, 1);
            if (ok && (unbound.surface || target)) {
                std::unique_ptr<CKvImageBuffer> source = unbound.surface ? nullptr : base.Wrap();
                ok = RunChainOver(chain, nullptr, unbound.surface ? *unbound.frame : *source, out, machine,
                                  effect.parameters, nullptr, 0, target);
            } else if (ok) {
                ok = RunChain(chain, nullptr, base, out, machine, effect.parameters, nullptr, 0);
            }
            drawnIntoTarget = ok && target != nullptr;
            break;
        }
        case K::Grading:
            out = std::move(base);
            ok = DrawGrading(effect, out, draw, unbound, DirectTarget(draw, width, height), drawnIntoTarget);
            break;
    }
    if (!ok) return result;
    // Masks limit the built-in effects that take them.
    if (effect.kind != K::Grading && effect.kind != K::Noop && effect.masked && !draw.masks->empty()) {
        CKvWorkingPicture input = Bind(*first, width, height, draw.transformByMatrix);
        const std::vector<float> mask = MaskWeights(*draw.masks, width, height, false);
        Composite(input, out, 1.0f, 0, mask.data(), false);
        ++m_passCount;
    }
    // A probe that names a layer the render did not draw gets the final picture, never another layer's input.
    if (draw.lastTerm && m_probe && m_probe->requested) {
        m_probe->finishedPicture = m_probe->layer != nullptr;
        ServeProbe(out);
    }
    result.ok = true;
    auto surface = MakeRef<CKvSoftwareSurface>(std::move(out));
    if (drawnIntoTarget) surface->MarkDrawnIntoTarget();
    result.surface = std::move(surface);
    return result;
}

CKvImageBuffer* CKvSoftwareCompositingEngine::Impl::DirectTarget(const CKvWalkDraw& draw, std::int32_t width,
                                                                 std::int32_t height) const {
    CKvFrameBuffer* target = m_request ? m_request->target : nullptr;
    if (!draw.finalTerm || !target || !target->IsKindOf<CKvImageBuffer>() || (m_probe && m_probe->requested) ||
        width <= 0 || height <= 0)
        return nullptr;
    auto* image = static_cast<CKvImageBuffer*>(target);
    const CKvPixelFormat& format = image->GetFormat();
    const bool sized = static_cast<std::int64_t>(target->GetWidth()) == width &&
                       static_cast<std::int64_t>(target->GetHeight()) == height &&
                       m_request->outputRect.Width() == width && m_request->outputRect.Height() == height;
    const bool quantised = format.GetPrecision() == EPixelPrecision::Int16 &&
                           format.GetLayout() == EPixelLayout::Rgba && !format.IsIntensity();
    return sized && quantised ? image : nullptr;
}

bool CKvSoftwareCompositingEngine::Impl::RunRaw(CKvSoftwareEffect& effect, CKvSoftwareSurface& input,
                                                CKvWorkingPicture& picture, CKvWorkingPicture& out,
                                                CKvCpuShaderMachine& machine) {
    // The mosaic as one float channel (the site values; a drawn picture holds them in every channel).
    const CKvPixelFormat single(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    auto mosaic = CKvImageBuffer::Create(static_cast<std::uint32_t>(picture.width),
                                         static_cast<std::uint32_t>(picture.height), single);
    std::uint8_t* const* rows = mosaic ? mosaic->GetWritableRows() : nullptr;
    if (!rows) return false;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        auto* row = reinterpret_cast<float*>(rows[y]);
        for (std::int32_t x = 0; x < picture.width; ++x) row[x] = picture.At(x, y)[0];
    }
    // The engine on screen samples a bottom-up frame as its rows are stored, and the walk chose the pattern and
    // the gains for that order; this engine reads every frame upright, so it takes them back.
    const CKvFrameBuffer* frame = input.GetInputFrame();
    const bool cellRowsSwapped = frame && LinesSwapCellRows(*frame);
    std::vector<CKvString> chain = effect.chain;
    CKvScriptInterpreter* parameters = &effect.parameters;
    CKvScriptInterpreter upright;
    if (cellRowsSwapped && effect.kind == CKvSoftwareEffect::EKind::DeBayer) {
        static constexpr const char* kSwapped[5] = {"", "*debayerRGGB", "*debayerGRBG", "*debayerGBRG", "*debayerBGGR"};
        if (effect.pattern >= 1 && effect.pattern <= 4)
            if (auto* swapped = static_cast<CKvSoftwareEffect*>(FindEffect(CKvString(kSwapped[effect.pattern]))))
                chain = swapped->chain;
    } else if (cellRowsSwapped && chain.front().EqualsNoCase("RAWGain")) {
        const CKvString name("gain4");
        const double x = effect.parameters.GetVariable(CKvString("gain4.x"), 1);
        const double y = effect.parameters.GetVariable(CKvString("gain4.y"), 1);
        const double z = effect.parameters.GetVariable(CKvString("gain4.z"), 1);
        const double w = effect.parameters.GetVariable(CKvString("gain4.w"), 1);
        const double values[4] = {z, w, x, y};
        (void)upright.SetVector(name, values);
        parameters = &upright;
    }
    if (m_threads) machine.SetThreadCount(m_threads);
    out = CKvWorkingPicture(picture.width, picture.height, CKvWorkingPicture::Uncleared{});
    std::unique_ptr<CKvImageBuffer> result = out.Wrap();
    m_passCount += static_cast<std::uint32_t>(chain.size());
    if (machine.Run(result.get(), mosaic.get(), chain.data(), static_cast<std::uint32_t>(chain.size()), parameters, {}))
        return true;
    ReportMachineError(machine);
    return false;
}
