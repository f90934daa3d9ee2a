#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "compositing/CompositingEngine.h"
#include "core/Rect.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "imaging/Transform2D.h"

class CKvFrameBuffer;
class CKvGrading;
class CKvMask;
class CKvWarpMesh;

/// The kind of table a LUT surface holds.
enum class EWalkLutKind { None, Table1D, Cube, CubeWithShaper };

/// The picture a layer of the walk shows, made by the engine: an input frame (borrowed from the source for the
/// render), a working picture the engine drew (a render target), a LUT, or a constant colour (a working
/// picture). Lives for one render. The transform, the flips and the filtering flag belong to the walk: they
/// travel with the surface and the engine applies them when it draws the surface.
class CKvWalkSurface : public CKvSharedObject {
public:
    enum class EKind { InputFrame, Target, Lut };

    [[nodiscard]] virtual EKind GetKind() const = 0;
    /// The frame an input surface shows; null for the other kinds.
    [[nodiscard]] virtual CKvFrameBuffer* GetInputFrame() const { return nullptr; }
    /// The picture's width and height: the input frame's, or the drawn part of a target. False for a LUT.
    [[nodiscard]] virtual bool GetPictureSize(std::int32_t& width, std::int32_t& height) const = 0;
    [[nodiscard]] virtual EWalkLutKind GetLutKind() const { return EWalkLutKind::None; }

    CKvTransform2D transform;
    bool mayBeFiltered = true;  ///< cleared for line-doubled views
    bool flipHorizontal = false;
    bool flipVertical = false;

protected:
    ~CKvWalkSurface() override = default;
};

/// One of an engine's three stereo grids, drawn by "*stereomesh0" to "*stereomesh2": the first vertical line
/// lies `offset` picture widths right of the centre (left of it for readout slot 0), the lines are `cellsAcross`
/// cells apart across the width and `lineWidth` pixels wide, in the colour's red, green and blue bytes.
struct CKvStereoGrid {
    double offset = 0;
    double cellsAcross = 16;
    double lineWidth = 1;
    std::array<std::uint8_t, 4> colour{};

    /// Red, green and blue grids with no offset, 16 cells across, one pixel wide.
    [[nodiscard]] static std::array<CKvStereoGrid, 3> Defaults() {
        std::array<CKvStereoGrid, 3> grids{};
        grids[0].colour = {0xFF, 0x00, 0x00, 0xFF};
        grids[1].colour = {0x00, 0xFF, 0x00, 0xFF};
        grids[2].colour = {0x00, 0x00, 0xFF, 0xFF};
        return grids;
    }
};

/// How big a pass's working picture is.
enum class EEffectSizing : std::int32_t { Canvas = 0, FirstInput = 1, Output = 2 };

/// An entry of an engine's effect table, as the walk sees it. Owned by the engine; lives across renders.
class CKvWalkEffect {
public:
    virtual ~CKvWalkEffect() = default;
    /// Layers the effect consumes: 1 or 2.
    [[nodiscard]] virtual int GetInputCount() const = 0;
    [[nodiscard]] virtual EEffectSizing GetSizing() const = 0;
    /// A parameter of a built-in effect's program (ignored by effects made from gradings).
    virtual void SetLocal(const char* name, double x, double y, double z, double w) = 0;
    /// The three rows of a colour matrix as "RCoeffs", "GCoeffs" and "BCoeffs".
    virtual void SetColourCoefficients(const std::array<float, 12>& rows) = 0;
    /// "__scale1" and "__offset1" from the LUT the surface holds.
    virtual void SetLutScaleOffset(const CKvWalkSurface& lut) = 0;
};

/// An effect queued on a layer, drawn when the layer is flushed.
struct CKvWalkPass {
    CKvWalkEffect* effect = nullptr;
    std::vector<CKvMask*> masks;  ///< the masks current when the pass was queued, borrowed from the source
    double phase = 0.0;

    /// Same effect, same masks in the same order, phases within 1e-9.
    [[nodiscard]] bool SameAs(const CKvWalkPass& other) const;
};

/// One entry of the layer stack: a surface (null for an empty layer, "?") and its queued passes, oldest first.
struct CKvWalkLayer {
    CKvRef<CKvWalkSurface> surface;
    std::vector<CKvWalkPass> passes;
};

/// How one effect is to be drawn.
struct CKvWalkDraw {
    const std::vector<CKvMask*>* masks = nullptr;  ///< never null
    double phase = 0.0;
    double pixelSize = 1.0;
    /// The last pass of the render: draw into the destination (the target frame buffer's picture, or the
    /// screen) rather than into a working picture.
    bool toDestination = false;
    /// Draw the input through its surface's transform (crop included); off inside a flush.
    bool transformByMatrix = false;
    const CKvWarpMesh* mesh = nullptr;  ///< draw through this mesh instead of a plain quad
    bool readout = false;               ///< fill the readout image from the effect's input first
    bool lastTerm = false;              ///< no "|" follows in the string: the colour probe of the last pass
    /// No term at all follows: what the draw leaves is the render's result, with nothing left to change it.
    bool finalTerm = false;
};

/// What a draw leaves.
struct CKvWalkDrawResult {
    bool ok = false;
    /// The picture drawn, to be pushed as a new layer; null when the effect drew into the destination, drew
    /// into the main context, or drew nothing because its input could not be shown.
    CKvRef<CKvWalkSurface> surface;
    /// The effect left its inputs on the stack (it drew into the main context).
    bool keptInputs = false;
};

/// What the walk needs of an engine. The OpenGL engine and the software engine implement it; the walk decides
/// which effect draws when, over which layers, and the engine draws.
class IKvWalkEngine {
public:
    virtual ~IKvWalkEngine() = default;

    /// The render begins: the request and the output crop in canvas pixels (the framing's crop, else the
    /// canvas). The engine stores the sizes and the destination.
    virtual void BeginWalk(const CKvRenderRequest& request, const CKvRect& crop) = 0;
    /// The effect under the name (letter case ignored), or null.
    [[nodiscard]] virtual CKvWalkEffect* FindEffect(const CKvString& name) = 0;
    /// Makes an effect from the grading and registers it under the name; null when that fails.
    [[nodiscard]] virtual CKvWalkEffect* AddGradingEffect(const CKvString& name, CKvGrading& grading) = 0;
    /// The engine's "*noop" effect, which flushes skip.
    [[nodiscard]] virtual const CKvWalkEffect* GetNoopEffect() const = 0;

    /// A surface showing the frame, which the source keeps alive for the render. Never null.
    [[nodiscard]] virtual CKvRef<CKvWalkSurface> MakeFrameSurface(CKvFrameBuffer& frame) = 0;
    /// A surface for the LUT file at the resolved path; throws `ERenderError` 15 or 16 when it cannot be made.
    /// The caller has checked that the file exists.
    [[nodiscard]] virtual CKvRef<CKvWalkSurface> MakeLutSurface(const CKvString& path) = 0;
    /// A surface cached under the path by an earlier render, or null.
    [[nodiscard]] virtual CKvRef<CKvWalkSurface> FindCachedLut(const CKvString& path) = 0;
    /// A working picture of the canvas size cleared to the colour.
    [[nodiscard]] virtual CKvRef<CKvWalkSurface> MakeColourSurface(const std::array<float, 4>& rgba) = 0;

    /// Draws `effect` over `inputs` (deepest first; as many as the effect takes; an entry may be null for an
    /// empty layer).
    [[nodiscard]] virtual CKvWalkDrawResult Draw(CKvWalkEffect& effect, const std::vector<CKvWalkSurface*>& inputs,
                                                 const CKvWalkDraw& draw) = 0;
    /// Draws grid lines of one of the three stereo grid settings over the surface, first drawing it into a
    /// working picture of the canvas size when it is none; the surface may be replaced.
    [[nodiscard]] virtual bool DrawStereoGrid(CKvRef<CKvWalkSurface>& surface, int setting) = 0;
    /// Copies the `rect` of a target surface into the frame buffer (the end of a render with a target).
    virtual void ReadBack(const CKvWalkSurface& surface, const CKvRect& rect, CKvFrameBuffer& target) = 0;
    /// The walk is over (after success or failure): the engine lets go of the render's pictures.
    virtual void EndWalk() = 0;
};

/// The walk over a composition string, shared by both engines: it reads the terms left to right, keeps the layer
/// and push stacks, queues one-input effects on their layer and flushes them when a layer must be drawn, folds
/// geometric terms into one transform, inserts the raw-camera terms in front of a raw input, and has the engine
/// draw. One walk per render; it borrows the engine and the source for the call.
///
/// Terms: "?" an empty layer; a term without "*" an input (a frame of the source, else a LUT file); "*panscan…",
/// "*xform…", "*stretch…", "*opxform", "*mscope…", "*mesh…", "*stereomesh…", "*fwindow…", "*formatcs…"
/// (ignored), "*mask…", "*push", "*pop", "*rgb r,g,b,a", "*flip[h|v]", "*readout", and every other term an
/// effect, optionally followed by "!" (draw at once) and a blank and a phase. "Starts with" ignores case.
class CKvCompositionWalk {
public:
    CKvCompositionWalk(IKvWalkEngine& engine, const CKvRenderRequest& request);

    /// Runs the walk; throws `ERenderError` when a term fails. `probeLastPass` appends two "*noop!" terms, so
    /// that a last pass exists for the colour probe.
    void Run(bool probeLastPass);

    /// Runs a walk for an engine's `Render`: the error code (0 on success) and whether it succeeded, with every
    /// layer released and `EndWalk` called either way. An empty string gives 1 without walking.
    [[nodiscard]] static std::uint32_t RunForEngine(IKvWalkEngine& engine, const CKvRenderRequest& request,
                                                    bool probeLastPass);

    /// The string with every term that is exactly "*readout" (letter case ignored) taken out; other terms, a
    /// path holding that text among them, stay as they are.
    [[nodiscard]] static CKvString RemoveReadoutTerms(const CKvString& composition);

private:
    // Steps of the walk, by term.
    void Input(const CKvString& term);
    void InputFrame(CKvFrameBuffer& frame);
    void RawCameraTerms(CKvFrameBuffer& frame);
    void InputLut(const CKvString& term);
    void PanScan(CKvString& term);
    void Stretch(CKvString& term);
    void OpTransform(CKvString& term);
    void LineDoubled(CKvString& term);
    void Mesh(CKvString& term);
    void StereoGrid(const CKvString& term);
    void FloatingWindow(CKvString& term);
    void Push();
    void Pop();
    void Colour(const CKvString& term);
    void Flip(const CKvString& term);
    void Effect(const CKvString& term);
    void Finish();

    /// The engine's effect of a term's name ("*lut" by the kind of the top layer's table, else an effect or a
    /// grading of the source); its LUT scale and offset set from the top layer for the table effects.
    [[nodiscard]] CKvWalkEffect& ResolveEffect(CKvString name);
    /// Before a two-input effect: drops the layer that would leave the picture as it is (the same surface
    /// twice, an empty one, or one of no-op passes). True when the effect must be drawn.
    [[nodiscard]] bool MergeTwoLayers(bool now);
    /// Draws the effect over the top `inputs` layers, their queued passes first; its result becomes the top.
    void DrawEffect(CKvWalkEffect& effect, std::size_t inputs, double phase);

    /// Draws the layer's queued passes; the layer then shows the result.
    void Flush(CKvWalkLayer& layer);
    /// The top layer, which must have a surface (error 10).
    CKvWalkLayer& TopWithSurface();
    void Prepend(const CKvString& terms);
    [[nodiscard]] bool RemainingStartsWith(const char* prefix) const;

    IKvWalkEngine& m_engine;
    const CKvRenderRequest& m_request;
    CKvString m_remaining;
    std::vector<CKvWalkLayer> m_layers;  // the top is the back
    struct Pushed {
        CKvWalkLayer layer;
        std::vector<CKvMask*> masks;
    };
    std::vector<Pushed> m_pushed;
    std::vector<CKvMask*> m_masks;
    CKvTransform2D m_pendingTransform;
    const CKvWarpMesh* m_pendingMesh = nullptr;
    bool m_readoutPending = false;
};
