#include "compositing/CompositionWalk.h"

#include <cmath>
#include <exception>

#include "compositing/CompositionSource.h"
#include "compositing/RawCameraTerms.h"
#include "core/Environment.h"
#include "core/FileSystem.h"
#include "grading/FloatingWindow.h"
#include "grading/Framing.h"
#include "grading/Grading.h"
#include "grading/Mask.h"
#include "grading/PanScan.h"
#include "grading/TransformationStack.h"
#include "imaging/FrameBuffer.h"
#include "imaging/ImageBuffer.h"

namespace {

[[noreturn]] void Throw(ERenderError error) {
    throw error;
}

bool StartsWith(const CKvString& text, const char* prefix) {
    return text.StartsWith(CKvString(prefix), false);
}

/// Takes the next term off the front of `rest`, empty terms skipped; false when none is left.
bool NextTerm(CKvString& rest, CKvString& term) {
    while (!rest.IsEmpty()) {
        const int bar = rest.FindChar('|');
        if (bar < 0) {
            term = rest;
            rest = CKvString();
        } else {
            term = rest.Left(bar);
            rest = rest.Mid(bar + 1);
        }
        if (!term.IsEmpty()) return true;
    }
    return false;
}

}  // namespace

bool CKvWalkPass::SameAs(const CKvWalkPass& other) const {
    return effect == other.effect && masks == other.masks && std::fabs(phase - other.phase) <= 1e-9;
}

CKvCompositionWalk::CKvCompositionWalk(IKvWalkEngine& engine, const CKvRenderRequest& request)
    : m_engine(engine), m_request(request) {}

CKvString CKvCompositionWalk::RemoveReadoutTerms(const CKvString& composition) {
    // Only whole terms: a frame key or a LUT path that holds the text is a name, not an operator.
    CKvString result;
    CKvString rest = composition;
    bool first = true;
    for (;;) {
        const int bar = rest.FindChar('|');
        const CKvString term = bar < 0 ? rest : rest.Left(bar);
        if (!term.EqualsNoCase("*readout")) {
            if (!first) result.Append("|");
            result.Append(term.GetText(), term.GetLength());
            first = false;
        }
        if (bar < 0) break;
        rest = rest.Mid(bar + 1);
    }
    return result;
}

std::uint32_t CKvCompositionWalk::RunForEngine(IKvWalkEngine& engine, const CKvRenderRequest& request,
                                               bool probeLastPass) {
    if (request.composition.IsEmpty()) return static_cast<std::uint32_t>(ERenderError::EmptyComposition);
    std::uint32_t error = 0;
    try {
        CKvCompositionWalk walk(engine, request);
        walk.Run(probeLastPass);
    } catch (ERenderError code) {
        error = static_cast<std::uint32_t>(code);
    } catch (const std::exception&) {
        error = static_cast<std::uint32_t>(ERenderError::Unexpected);
    }
    engine.EndWalk();
    return error;
}

void CKvCompositionWalk::Run(bool probeLastPass) {
    if (!m_request.source) Throw(ERenderError::Unexpected);
    CKvRect crop{0, 0, m_request.canvasWidth, m_request.canvasHeight};
    if (const CKvFraming* framing = m_request.source->GetFraming(); framing && framing->enabled) {
        CKvRect rect;
        if (framing->crop.GetRect(m_request.canvasWidth, m_request.canvasHeight, rect)) crop = rect;
    }
    m_engine.BeginWalk(m_request, crop);

    m_remaining = m_request.readoutEnabled ? m_request.composition : RemoveReadoutTerms(m_request.composition);
    if (probeLastPass) m_remaining.Append("|*noop!|*noop!");

    CKvString term;
    while (NextTerm(m_remaining, term)) {
        if (term == CKvString("?")) {
            m_layers.push_back({});
        } else if (term.GetAt(0) != '*') {
            Input(term);
        } else if (StartsWith(term, "*panscan") || StartsWith(term, "*xform")) {
            PanScan(term);
        } else if (StartsWith(term, "*stretch")) {
            Stretch(term);
        } else if (StartsWith(term, "*opxform")) {
            OpTransform(term);
        } else if (StartsWith(term, "*mscope")) {
            LineDoubled(term);
        } else if (StartsWith(term, "*mesh")) {
            Mesh(term);
        } else if (StartsWith(term, "*stereomesh")) {
            StereoGrid(term);
        } else if (StartsWith(term, "*fwindow")) {
            FloatingWindow(term);
        } else if (StartsWith(term, "*formatcs")) {
            // The display resolves the format's colour space before the string reaches an engine.
        } else if (StartsWith(term, "*mask")) {
            if (CKvMask* mask = m_request.source->GetMask(term)) m_masks.push_back(mask);
        } else if (StartsWith(term, "*push")) {
            Push();
        } else if (StartsWith(term, "*pop")) {
            Pop();
        } else if (StartsWith(term, "*rgb")) {
            Colour(term);
        } else if (StartsWith(term, "*flip")) {
            Flip(term);
        } else if (term.EqualsNoCase("*readout")) {
            m_readoutPending = true;
            if (m_remaining.IsEmpty()) m_remaining = CKvString("*noop");
        } else {
            Effect(term);
        }
    }
    Finish();
}

CKvWalkLayer& CKvCompositionWalk::TopWithSurface() {
    if (m_layers.empty() || !m_layers.back().surface) Throw(ERenderError::MissingLayer);
    return m_layers.back();
}

void CKvCompositionWalk::Prepend(const CKvString& terms) {
    CKvString joined = terms;
    joined.Append(m_remaining.GetText(), m_remaining.GetLength());
    m_remaining = joined;
}

bool CKvCompositionWalk::RemainingStartsWith(const char* prefix) const {
    return StartsWith(m_remaining, prefix);
}

void CKvCompositionWalk::Input(const CKvString& term) {
    if (CKvFrameBuffer* frame = m_request.source->GetInputImage(term)) {
        InputFrame(*frame);
        return;
    }
    InputLut(term);
}

void CKvCompositionWalk::InputFrame(CKvFrameBuffer& frame) {
    m_layers.push_back({m_engine.MakeFrameSurface(frame), {}});
    const CKvFrameAttributes& attributes = frame.Attributes();
    const std::uint32_t width = frame.GetWidth(), height = frame.GetHeight();
    // A frame loaded smaller than its source stands for the source's picture: the framing counts in the source's
    // pixels, and the pixel size is already the frame's own scale.
    const bool reduced = m_request.inputsAtPixelSize && attributes.fullWidth != 0 && attributes.fullHeight != 0;
    const std::uint32_t shownWidth = attributes.displayWidth ? attributes.displayWidth
                                     : reduced               ? attributes.fullWidth
                                                             : width;
    const std::uint32_t shownHeight = attributes.displayHeight ? attributes.displayHeight
                                      : reduced                ? attributes.fullHeight
                                                               : height;
    const CKvFraming* framing = m_request.source->GetFraming();
    // A framing that crops, resamples and stretches nothing leaves the picture as it is, pixel for pixel.
    const bool framed = framing && framing->enabled && !framing->IsIdentity();
    const double aspectX = attributes.pixelAspectX, aspectY = attributes.pixelAspectY;
    const bool square = (aspectX - 1.0) * (aspectX - 1.0) + (aspectY - 1.0) * (aspectY - 1.0) <= 1e-9;
    const bool plain =
        shownWidth == width && shownHeight == height && !framed && (!attributes.hasPixelAspect || square);
    if (!plain && width > 0 && height > 0) {
        m_pendingTransform.Scale(static_cast<double>(shownWidth) / width * m_request.pixelSize,
                                 static_cast<double>(shownHeight) / height * m_request.pixelSize);
        if (framing) {
            CKvPictureSize size{shownWidth, shownHeight};
            const CKvString renderSize = frame.GetMetadata().GetString(CKvString("Internal.RenderSize"));
            if (renderSize.EqualsNoCase("halfw")) size.width /= 2;
            if (renderSize.EqualsNoCase("halfh")) size.height /= 2;
            const double aspect[2] = {aspectX, aspectY};
            // The framing places the crop's centre-relative points in the corner-based pixels of its output; the
            // walk's transforms work about the centres, so the crop's centre goes to the output's.
            CKvTransform2D placement;
            framing->ApplyToTransform(size, placement, attributes.hasPixelAspect ? aspect : nullptr);
            CKvRect crop{0, 0, static_cast<std::int32_t>(size.width), static_cast<std::int32_t>(size.height)};
            if (framing->enabled)
                (void)framing->crop.GetRect(static_cast<std::int32_t>(size.width),
                                            static_cast<std::int32_t>(size.height), crop);
            const double cropX = (crop.left - (static_cast<double>(size.width) - crop.right)) / 2.0;
            const double cropY = (crop.top - (static_cast<double>(size.height) - crop.bottom)) / 2.0;
            double originX = 0, originY = 0;
            placement.Apply(0, 0, originX, originY);
            m_pendingTransform.Translate(-cropX, -cropY);
            m_pendingTransform.Concatenate(placement);
            m_pendingTransform.Translate(-originX, -originY);
        } else {
            m_pendingTransform.Scale(aspectX, aspectY);
        }
        if (!RemainingStartsWith("*stretch")) Prepend(CKvString("*opxform|"));
    }
    RawCameraTerms(frame);
}

void CKvCompositionWalk::RawCameraTerms(CKvFrameBuffer& frame) {
    const CKvFrameAttributes& attributes = frame.Attributes();
    if (attributes.isLogC) {
        if (ReadDeBayerAlgorithmSetting() == 4 && m_engine.FindEffect(CKvString("*artifactremover")))
            Prepend(CKvString("*artifactremover!|"));
        if (CKvWalkEffect* logC = m_engine.FindEffect(CKvString("*alexalogc"))) SetLogCLocals(*logC, frame);
        Prepend(CKvString("*alexalogc!|"));
    }
    if (attributes.isBayer) {
        const CKvBayerTerms terms = BayerTermsFor(frame);
        CKvString prefix;
        CKvWalkEffect* rawGain = terms.gainsPresent ? m_engine.FindEffect(CKvString("*rawgain")) : nullptr;
        if (rawGain) {
            rawGain->SetLocal("gain4", terms.gain4[0], terms.gain4[1], terms.gain4[2], terms.gain4[3]);
            prefix = CKvString("*rawgain!|");
        }
        prefix.Append(DeBayerTerm(rawGain ? terms.storedPattern : terms.memoryPattern).GetText());
        if (m_remaining.IsEmpty()) {
            if (DeBayerTerm(rawGain ? terms.storedPattern : terms.memoryPattern).EqualsNoCase("*debayerNONE")) {
                Prepend(prefix);
                return;
            }
            prefix.Append("|*noop");
        } else {
            prefix.Append("|");
        }
        Prepend(prefix);
        return;
    }
    if (attributes.hasColourMatrix) {
        // 4:2:2 chroma repeated over each pair is spread over the pixels as the movie decoder spreads it into RGB,
        // not shown in blocks of two.
        const bool repeated = attributes.colourMatrixMode == 0 && attributes.repeatedChroma == 1;
        const char* name = repeated                           ? "*colorspacerepeated"
                           : attributes.colourMatrixMode == 0 ? "*colorspace"
                           : attributes.colourMatrixMode == 1 ? "*colorspace422"
                                                              : nullptr;
        if (!name) return;
        if (CKvWalkEffect* effect = m_engine.FindEffect(CKvString(name)))
            effect->SetColourCoefficients(attributes.colourMatrix);
        CKvString prefix(name);
        prefix.Append("!|");
        Prepend(prefix);
    }
}

void CKvCompositionWalk::InputLut(const CKvString& term) {
    const CKvString path = CKvEnvironment::Instance().ResolveLutPath(term, CKvString());
    if (CKvRef<CKvWalkSurface> cached = m_engine.FindCachedLut(path)) {
        m_layers.push_back({std::move(cached), {}});
        return;
    }
    if (!FileExists(path, false)) Throw(ERenderError::MissingInput);
    m_layers.push_back({m_engine.MakeLutSurface(path), {}});
}

void CKvCompositionWalk::PanScan(CKvString& term) {
    CKvPanScan* panScan = m_request.source->GetPanScan(term);
    if (!panScan) Throw(ERenderError::UnknownPanScan);
    CKvWalkLayer& top = TopWithSurface();
    Flush(top);
    CKvWalkSurface& surface = *top.surface;
    // The pan and scan places the picture in its own pixels, about its centre; the walk's transforms work about
    // the centre of the picture, so the placement is taken into those coordinates.
    CKvTransform2D placement;
    panScan->BuildTransform(placement, std::floor(panScan->GetCurrentTime()),
                            CKvPictureSize{static_cast<std::uint32_t>(m_request.outputWidth),
                                           static_cast<std::uint32_t>(m_request.outputHeight)},
                            m_request.pixelSize, m_request.mirror);
    if (!placement.IsIdentity()) {
        const double cx = m_request.outputWidth * 0.5, cy = m_request.outputHeight * 0.5;
        surface.transform.Translate(cx, cy);
        surface.transform.Concatenate(placement);
        surface.transform.Translate(-cx, -cy);
    }
    if (placement.GetCrop().IsActive()) surface.transform.GetCrop().Assign(placement.GetCrop());
    if (StartsWith(term, "*panscan") && m_remaining.Find("*panscan", 0, false) < 0) surface.transform.GetCrop().Clear();
    if (surface.transform.GetCrop().IsActive() || !(RemainingStartsWith("*panscan") || RemainingStartsWith("*xform"))) {
        term = CKvString("*xform!");
        Effect(term);
    }
}

void CKvCompositionWalk::Stretch(CKvString& term) {
    // "*stretch" + side + optional "h", a blank, a fraction in 0..1.
    const int blank = term.FindChar(' ');
    double fraction = 0;
    if (blank < 0 || !term.Mid(blank + 1).ToDouble(fraction, 0.0, 1.0)) Throw(ERenderError::BadStretch);
    CKvString side = term.Mid(8, blank - 8);
    const bool full = side.EndsWith(CKvString("h"), false) && !side.EqualsNoCase("h");
    if (full) side.RemoveRight(1);
    enum { Left, Right, Top, Bottom } which;
    if (side.EqualsNoCase("left"))
        which = Left;
    else if (side.EqualsNoCase("right"))
        which = Right;
    else if (side.EqualsNoCase("top"))
        which = Top;
    else if (side.EqualsNoCase("bottom"))
        which = Bottom;
    else
        Throw(ERenderError::BadStretch);

    CKvWalkLayer& top = TopWithSurface();
    std::int32_t width = 0, height = 0;
    if (!top.surface->GetPictureSize(width, height)) Throw(ERenderError::MissingInput);
    const double l = width, m = height;
    const bool horizontal = which == Left || which == Right;
    const double whole = horizontal ? width : height;
    const double extent = full ? whole : static_cast<double>(static_cast<std::int32_t>(whole) / 2);
    const double part = (which == Left || which == Top) ? fraction : 1.0 - fraction;
    const double span = horizontal ? l : m;
    const double factor = part <= 1e-9 ? 1e9 : extent / (span * part);
    const double shift = (which == Left || which == Top) ? extent * 0.5 : -extent * 0.5;
    CKvTransform2D& transform = top.surface->transform;
    if (horizontal) {
        transform.Translate((0.5 - fraction) * l, 0);
        transform.Scale(factor, 1);
        transform.Translate(shift, 0);
    } else {
        transform.Translate(0, (0.5 - fraction) * m);
        transform.Scale(1, factor);
        transform.Translate(0, shift);
    }
    if (!m_pendingTransform.IsIdentity()) {
        transform.Concatenate(m_pendingTransform);
        m_pendingTransform.Reset();
    }
    term = CKvString("*xform!");
    Effect(term);
}

void CKvCompositionWalk::OpTransform(CKvString& term) {
    if (m_pendingTransform.IsIdentity()) return;
    CKvWalkLayer& top = TopWithSurface();
    top.surface->transform.Concatenate(m_pendingTransform);
    m_pendingTransform.Reset();
    if (!(RemainingStartsWith("*panscan") || RemainingStartsWith("*xform") || RemainingStartsWith("*stretch"))) {
        term = CKvString("*xform!");
        Effect(term);
    }
}

void CKvCompositionWalk::LineDoubled(CKvString& term) {
    CKvWalkLayer& top = TopWithSurface();
    top.surface->transform.Scale(1, 2);
    top.surface->mayBeFiltered = false;
    CKvString lines("*scanlines");
    lines.Append(term.Mid(7).GetText());
    if (!m_remaining.IsEmpty()) lines.Append("|");
    Prepend(lines);
    term = CKvString("*xform!");
    Effect(term);
}

void CKvCompositionWalk::Mesh(CKvString& term) {
    CKvTransformationStack* stack = m_request.source->GetGeometry(term);
    if (!stack) return;
    const double width = m_request.outputWidth > 0 ? m_request.outputWidth : 1;
    const double height = m_request.outputHeight > 0 ? m_request.outputHeight : 1;
    stack->PrepareRender(1.0 / width, 1.0 / height);
    m_pendingMesh = &stack->GetMesh();
    term = CKvString("*mesh!");
    Effect(term);
}

void CKvCompositionWalk::StereoGrid(const CKvString& term) {
    CKvWalkLayer& top = TopWithSurface();
    const char digit = term.GetAt(term.GetLength() - 1);
    if (digit < '0' || digit > '2') Throw(ERenderError::BadStereoGrid);
    Flush(top);
    if (!m_engine.DrawStereoGrid(top.surface, digit - '0')) Throw(ERenderError::EffectFailed);
}

void CKvCompositionWalk::FloatingWindow(CKvString& term) {
    CKvFloatingWindow* window = m_request.source->GetFloatingWindow(term);
    if (!window) Throw(ERenderError::UnknownFloatingWindow);
    CKvWalkEffect* effect = m_engine.FindEffect(CKvString("*fwindow"));
    if (effect) {
        double edges[4] = {};
        double antiAlias[2] = {};
        const double width = m_request.outputWidth > 0 ? m_request.outputWidth : 1;
        const double height = m_request.outputHeight > 0 ? m_request.outputHeight : 1;
        window->GetEdges(CKvPictureSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}, edges,
                         antiAlias, m_request.mirror);
        // The model gives each corner's distance in from its own side (top left, bottom left, top right,
        // bottom right) and the soft edge as a fraction of the picture's width and height; the program takes the
        // edges as columns from the left and the reciprocal of the soft edge in pixels.
        const double leftTop = edges[0], leftBottom = edges[1];
        const double rightTop = width - edges[2], rightBottom = width - edges[3];
        const double softLeft = antiAlias[0] * width, softRight = antiAlias[1] * height;
        effect->SetLocal("windowYW", leftBottom, leftBottom, rightBottom, rightBottom);
        effect->SetLocal("windowXZ", leftTop, leftTop, rightTop, rightTop);
        effect->SetLocal("rcpHeightAA", 1.0 / height, softLeft > 0 ? 1.0 / softLeft : 1.0,
                         softRight > 0 ? 1.0 / softRight : 1.0, 0);
    }
    term = CKvString("*fwindow!");
    Effect(term);
}

void CKvCompositionWalk::Push() {
    if (m_layers.empty()) Throw(ERenderError::PushOnEmptyStack);
    Flush(m_layers.back());
    m_pushed.push_back({m_layers.back(), m_masks});
}

void CKvCompositionWalk::Pop() {
    if (m_pushed.empty()) Throw(ERenderError::PopWithoutPush);
    m_masks = std::move(m_pushed.back().masks);
    m_layers.push_back(std::move(m_pushed.back().layer));
    m_pushed.pop_back();
}

void CKvCompositionWalk::Colour(const CKvString& term) {
    // "*rgb r,g,b,a"; a component that does not parse counts 0, a missing alpha 1.
    std::array<float, 4> rgba{0, 0, 0, 1};
    const int blank = term.FindChar(' ');
    if (blank >= 0) {
        CKvString rest = term.Mid(blank + 1);
        CKvString part;
        for (float& component : rgba) {
            if (!rest.NextToken(CKvString(","), part)) break;
            part.Trim(CKvString(" \t"));
            double value = 0;
            component = part.ToDouble(value) ? static_cast<float>(value) : 0.0f;
        }
    }
    m_layers.push_back({m_engine.MakeColourSurface(rgba), {}});
}

void CKvCompositionWalk::Flip(const CKvString& term) {
    if (m_layers.empty()) return;
    CKvWalkLayer& top = m_layers.back();
    Flush(top);
    if (!top.surface) return;
    const char which = term.GetLength() > 5 ? term.GetAt(5) : 'h';
    if (which == 'v' || which == 'V')
        top.surface->flipVertical = !top.surface->flipVertical;
    else
        top.surface->flipHorizontal = !top.surface->flipHorizontal;
}

void CKvCompositionWalk::Flush(CKvWalkLayer& layer) {
    if (layer.passes.empty()) return;
    if (!layer.surface) {
        layer.passes.clear();
        return;
    }
    const CKvRef<CKvWalkSurface> old = layer.surface;
    std::vector<CKvWalkPass> passes = std::move(layer.passes);
    layer.passes.clear();
    CKvRef<CKvWalkSurface> current = old;
    for (const CKvWalkPass& pass : passes) {
        if (pass.effect == m_engine.GetNoopEffect()) continue;
        CKvWalkDraw draw;
        draw.masks = &pass.masks;
        draw.phase = pass.phase;
        draw.pixelSize = m_request.pixelSize;
        const std::vector<CKvWalkSurface*> inputs{current.Get()};
        CKvWalkDrawResult result = m_engine.Draw(*pass.effect, inputs, draw);
        if (!result.ok) Throw(ERenderError::FlushFailed);
        if (!result.keptInputs) current = std::move(result.surface);
        if (!current) break;  // the input could not be shown: the layer is empty from here
    }
    if (current.Get() != old.Get() && current) {
        current->transform.Concatenate(old->transform);
        if (!old->mayBeFiltered) current->mayBeFiltered = false;
    }
    layer.surface = std::move(current);
}

CKvWalkEffect& CKvCompositionWalk::ResolveEffect(CKvString name) {
    if (name.EqualsNoCase("*lut")) {
        if (m_layers.size() < 2) Throw(ERenderError::LutNeedsTwoLayers);
        const CKvWalkSurface* lut = m_layers.back().surface.Get();
        switch (lut ? lut->GetLutKind() : EWalkLutKind::None) {
            case EWalkLutKind::Table1D:
                name = CKvString("*lut1d");
                break;
            case EWalkLutKind::CubeWithShaper:
                name = CKvString("*lut1d3d");
                break;
            case EWalkLutKind::Cube:
                name = CKvString("*lut3d");
                break;
            default:
                Throw(ERenderError::NotALut);
        }
    }
    CKvWalkEffect* effect = m_engine.FindEffect(name);
    if (!effect) {
        CKvGrading* grading = m_request.source->GetGrading(name);
        if (!grading) Throw(ERenderError::UnknownEffect);
        effect = m_engine.AddGradingEffect(name, *grading);
        if (!effect) Throw(ERenderError::UnknownEffect);
    }
    if (StartsWith(name, "*lut") && !m_layers.empty() && m_layers.back().surface)
        effect->SetLutScaleOffset(*m_layers.back().surface);
    return *effect;
}

bool CKvCompositionWalk::MergeTwoLayers(bool now) {
    bool apply = false;
    CKvWalkLayer& t = m_layers.back();
    CKvWalkLayer& u = m_layers[m_layers.size() - 2];
    const auto samePasses = [&] {
        if (t.passes.size() != u.passes.size()) return false;
        for (std::size_t i = 0; i < t.passes.size(); ++i)
            if (!t.passes[i].SameAs(u.passes[i])) return false;
        return true;
    };
    const auto allNoop = [&](const CKvWalkLayer& layer) {
        if (layer.passes.empty()) return false;
        for (const CKvWalkPass& pass : layer.passes)
            if (pass.effect != m_engine.GetNoopEffect()) return false;
        return true;
    };
    if (t.surface.Get() == u.surface.Get()) {
        if (!t.surface) {
            m_layers.pop_back();
        } else if (now) {
            if (samePasses())
                m_layers.pop_back();
            else
                apply = true;
        } else if (allNoop(t)) {
            m_layers.pop_back();
        } else if (allNoop(u)) {
            m_layers.erase(m_layers.end() - 2);
        } else if (samePasses()) {
            m_layers.pop_back();
        } else {
            apply = true;
        }
    } else if (t.surface && u.surface) {
        apply = true;
    } else if (t.surface) {
        m_layers.erase(m_layers.end() - 2);
    } else {
        m_layers.pop_back();
    }
    return apply;
}

void CKvCompositionWalk::DrawEffect(CKvWalkEffect& effect, std::size_t inputs, double phase) {
    for (std::size_t i = 0; i < inputs; ++i) Flush(m_layers[m_layers.size() - 1 - i]);
    const bool distinct = inputs == 1 || m_layers.back().surface.Get() != m_layers[m_layers.size() - 2].surface.Get();
    if (distinct) {
        std::vector<CKvWalkSurface*> surfaces;
        for (std::size_t i = inputs; i > 0; --i) surfaces.push_back(m_layers[m_layers.size() - i].surface.Get());
        CKvWalkDraw draw;
        draw.masks = &m_masks;
        draw.phase = phase;
        draw.pixelSize = m_request.pixelSize;
        draw.toDestination = m_remaining.IsEmpty() && !m_request.target;
        draw.transformByMatrix = true;
        draw.mesh = m_pendingMesh;
        draw.readout = m_readoutPending;
        draw.lastTerm = m_remaining.FindChar('|') < 0;
        draw.finalTerm = m_remaining.IsEmpty();
        CKvWalkDrawResult result = m_engine.Draw(effect, surfaces, draw);
        m_pendingMesh = nullptr;
        if (!result.ok) Throw(ERenderError::EffectFailed);
        if (!result.keptInputs) {
            m_layers.resize(m_layers.size() - inputs);
            if (!draw.toDestination) m_layers.push_back({std::move(result.surface), {}});
        }
    } else {
        m_layers.pop_back();
    }
}

void CKvCompositionWalk::Effect(const CKvString& term) {
    // name["!"][" " phase]
    const int blank = term.FindChar(' ');
    CKvString name = blank < 0 ? term : term.Left(blank);
    double phase = 0;
    if (blank >= 0) {
        CKvString text = term.Mid(blank + 1);
        text.Trim(CKvString(" \t"));
        if (!text.ToDouble(phase)) phase = 0;
    }
    const bool now = name.EndsWith(CKvString("!"));
    if (now) name.RemoveRight(1);

    CKvWalkEffect& effect = ResolveEffect(name);
    const std::size_t inputs = static_cast<std::size_t>(effect.GetInputCount());
    if (m_layers.size() < inputs) Throw(ERenderError::MissingLayer);

    const bool atOnce = inputs > 1 || m_remaining.IsEmpty() || m_readoutPending || now;
    if (!atOnce) {
        if (m_layers.empty()) Throw(ERenderError::DeferredOnEmptyStack);
        CKvWalkLayer& top = m_layers.back();
        if (top.surface) top.passes.push_back({&effect, m_masks, phase});
    } else if (inputs == 1 ? m_layers.back().surface != nullptr : MergeTwoLayers(now)) {
        DrawEffect(effect, inputs, phase);
    }
    m_masks.clear();
    m_readoutPending = false;
}

void CKvCompositionWalk::Finish() {
    if (m_layers.empty()) return;
    CKvWalkLayer layer = std::move(m_layers.back());
    m_layers.pop_back();
    if (CKvFrameBuffer* target = m_request.target) {
        Flush(layer);
        if (!layer.surface) {
            if (std::uint8_t* data = target->GetWritableData()) std::fill_n(data, target->GetImageBytes(), 0);
            return;
        }
        const CKvWalkSurface& surface = *layer.surface;
        if (CKvFrameBuffer* frame = surface.GetInputFrame()) {
            // The input itself is the result: its pixels (shared where the formats allow) into the target.
            CKvImageBuffer* source = frame->IsKindOf<CKvImageBuffer>() ? static_cast<CKvImageBuffer*>(frame) : nullptr;
            std::unique_ptr<CKvImageBuffer> wrapped;
            if (!source) {
                wrapped = std::make_unique<CKvImageBuffer>(*frame);
                source = wrapped.get();
            }
            if (!source->CopyPixelsTo(*target)) Throw(ERenderError::FinalPassFailed);
            if (surface.flipHorizontal || surface.flipVertical) {
                CKvImageBuffer* out =
                    target->IsKindOf<CKvImageBuffer>() ? static_cast<CKvImageBuffer*>(target) : nullptr;
                std::unique_ptr<CKvImageBuffer> view;
                if (!out) {
                    view = std::make_unique<CKvImageBuffer>(*target);
                    out = view.get();
                }
                if (surface.flipHorizontal && !out->MirrorHorizontally()) Throw(ERenderError::FinalPassFailed);
                if (surface.flipVertical) out->FlipVertical();
            }
            return;
        }
        // The output rectangle, centred on the drawn picture.
        std::int32_t width = 0, height = 0;
        (void)surface.GetPictureSize(width, height);
        const std::int32_t outWidth = m_request.outputRect.Width(), outHeight = m_request.outputRect.Height();
        CKvRect rect;
        rect.left = (width - outWidth) / 2;
        rect.top = (height - outHeight) / 2;
        rect.right = rect.left + outWidth;
        rect.bottom = rect.top + outHeight;
        m_engine.ReadBack(surface, rect, *target);
        return;
    }
    if (!layer.surface) return;
    // The final pass onto the screen: the most recent queued pass, when it is not sized by its input, draws
    // straight into the destination; otherwise a plain copy does.
    CKvWalkEffect* finalEffect = nullptr;
    std::vector<CKvMask*> masks;
    double phase = 0;
    if (!layer.passes.empty() && layer.passes.back().effect->GetSizing() != EEffectSizing::FirstInput) {
        CKvWalkPass last = std::move(layer.passes.back());
        layer.passes.pop_back();
        Flush(layer);
        finalEffect = last.effect;
        masks = std::move(last.masks);
        phase = last.phase;
    } else {
        Flush(layer);
        finalEffect = const_cast<CKvWalkEffect*>(m_engine.GetNoopEffect());
    }
    if (!layer.surface || !finalEffect) return;
    CKvWalkDraw draw;
    draw.masks = &masks;
    draw.phase = phase;
    draw.pixelSize = m_request.pixelSize;
    draw.toDestination = true;
    draw.transformByMatrix = true;
    draw.lastTerm = true;
    const std::vector<CKvWalkSurface*> inputs{layer.surface.Get()};
    if (!m_engine.Draw(*finalEffect, inputs, draw).ok) Throw(ERenderError::FinalPassFailed);
}
