#pragma once

#include "colour/Lut.h"
#include "core/EncipheredFileKey.h"

#include <cstdint>
#include <span>

/// What a LUT file read may accept and do.
struct SKvLutReadOptions {
    /// Resample tables whose size is not a power of two, where the format allows it (3LUT, Truelight, meshes).
    bool upsample = false;
    ELutKind kind = ELutKind::Any;
    /// When no LUT format matches, read the text as a lookup-table file and sample it into a 1024-entry 1D table.
    bool allowLookupTable = true;
    /// The seed of the key of enciphered "KLX3" bodies.
    std::uint32_t keySeed = kDefaultEncipheredFileKeySeed;
};

/// Fills `lut` (a newly constructed one) from the bytes of a LUT file, recognised by content in this order: the
/// binary "KLX2", "KLX3" and "KVTX" forms, "3LUT" in both byte orders, the LUT section of a look XML document, cube
/// text, Truelight cubes, integer meshes (with a shaper line, a LUT_SIZE or entries comment, or a Mesh line), and
/// at last, when allowed, a lookup-table file. The first format that recognises the bytes decides. Enciphered and
/// big-endian bodies are deciphered and swapped in place, so the bytes change.
///
/// False, with the reason in `error` when one is given, for a file that no format accepts, that breaks off, or
/// whose sizes are absurd (tables of fewer than two entries per axis, cubes above 256, tables above 65,536).
/// `name` is the file the bytes came from, for the messages.
[[nodiscard]] bool ReadLut(CKvLut& lut, std::span<std::uint8_t> bytes, const CKvString& name,
                           const SKvLutReadOptions& options, CKvString* error);
