#pragma once

#include <cstdint>

#include "core/String.h"

// The fragment programs the engine owns: the fallbacks of a program that does not compile or a LUT that cannot be
// bound, the LUT, mesh and colour-matrix effects that only this engine runs and the composite
// programs that blend an effect's result over its input. Texture unit 0 carries the input (the deeper layer of a
// two-input effect), unit 1 the top layer; "phase" is local 2 of the compositing effects.

/// The checker of 32-pixel cells with colour ramps that stands in for a broken program when reports are on.
[[nodiscard]] const CKvString& CheckerProgramText();
/// The input unchanged: the stand-in for a broken program when reports are off, and the plain copy.
[[nodiscard]] const CKvString& PassThroughProgramText();
/// The pattern a layer draws while one of its LUT files cannot be bound.
[[nodiscard]] const CKvString& MissingTextureProgramText();

/// A built-in effect of the table in its order: name, inputs, whether masks limit it, sizing by the first input,
/// blending of the final pass (0: none, 1: source alpha and one minus, 2: additive) and its program text. A text
/// may be the name of a processor effect ("=name"), printed as a fragment program by the engine; without a text the
/// engine prints the program both engines share under the effect's name ("*noop" has none and draws nothing).
struct CKvGLBuiltInEffect {
    const char* name;
    std::int32_t inputs;
    bool masked;
    bool sizedByInput;
    std::int32_t blend;
    const char* text;
};
/// The table without the de-Bayer orders (which the quality chooses) and the channel views.
[[nodiscard]] const CKvGLBuiltInEffect* GetBuiltInEffects(std::uint32_t& count);

/// The channel views "*channelview1" to "*channelview38", printed from the description both engines share.
constexpr std::uint32_t kChannelViewCount = 39;

/// Composite program 0 to 8: t0 + w (t1 - t0), the weight w from the opacity (fog coordinate), the mask (primary
/// colour, or the mask texture on unit 2) and the input's alpha.
[[nodiscard]] CKvString CompositeProgramText(std::uint32_t index);

/// The processor effects that make the four de-Bayer orders at a quality (GRBG, GBRG, RGGB, BGGR): one name, or
/// two separated by "|" for the two-pass quality.
[[nodiscard]] CKvString DeBayerPasses(std::int32_t quality, std::uint32_t order);
