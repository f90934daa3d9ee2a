#pragma once

#include "core/String.h"
#include "cpushader/ShaderProgram.h"

/// Prints an effect's program as an ARB fragment program ("!!ARBfp1.0" … "END"), so that the OpenGL engine
/// runs the very list that the CPU machine runs. Where the two targets differ, the text does what the machine
/// does:
/// - rows: the machine counts rows from the top. The local "__rowOrder" = (s, o, 0, 1) maps the texture
///   coordinate row t to the machine's row s * t + o and back; the engine sets (1, 0) when texel row 0 is the
///   picture's top row and (-1, height) when the texture is stored bottom-up.
/// - taps at the picture's edge: rectangle units must clamp to the edge, as the machine clamps nearest taps.
///   The linear tables clamp their coordinates below "__edge<unit>" = ((W - 0.51)/W, (H - 0.51)/H, (D - 0.51)/D,
///   1), where the machine's interpolation stops (0.01 of a texel before the last texel centre).
/// - the power of a base at or below zero (or NaN) is 0; the logarithm of such a base is that of the smallest
///   normal float (-126).
/// - the reciprocal and reciprocal square root are printed with the machine's refinement step, so that the
///   reciprocal of zero is NaN on both.
/// Parameters become "PARAM name = program.local[n];" in the order the program first reads them, after
/// "__rowOrder" (local 0); the "__edge" locals follow.
[[nodiscard]] CKvString PrintArbProgram(const CKvShaderProgram& program);
