#pragma once

#include <cstdint>

#include "compositing/CompositionWalk.h"
#include "compositing/software/WorkingPicture.h"

class CKvSoftwareSurface;
class CKvWarpMesh;

/// The surface at the size of a pass, through its transform (crop included) when asked; its flips always apply.
/// Without a transform the part of the source that the pass shows is taken from its centre, as the engine on
/// screen binds it. `filter` allows bilinear sampling where the surface may be filtered.
[[nodiscard]] CKvWorkingPicture BindSurfaceForPass(CKvSoftwareSurface& surface, std::int32_t width, std::int32_t height,
                                                   bool transformByMatrix, bool filter);

/// Whether `BindSurfaceForPass` gives an input frame's pixels as they lie: the pass has the frame's size, and
/// neither a transform nor a flip applies.
[[nodiscard]] bool BindsAsItLies(const CKvSoftwareSurface& surface, std::int32_t width, std::int32_t height,
                                 bool transformByMatrix);

/// Draws the picture through the mesh's faces into a cleared picture of its size, as the screen draws a mesh
/// pass.
[[nodiscard]] CKvWorkingPicture WarpThroughMesh(const CKvWorkingPicture& source, const CKvWarpMesh& mesh, bool linear);

/// Draws the grid's lines over the picture, as the screen draws lines of their width: a pixel is covered when
/// its centre lies within half the width on the left of a line (or above it) or less than that on the right
/// (or below). `rightOffset` puts the first vertical line right of the centre.
void DrawStereoGridLines(CKvWorkingPicture& picture, const CKvStereoGrid& grid, bool rightOffset);
