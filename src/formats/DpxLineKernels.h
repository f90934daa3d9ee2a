#pragma once

#include <cstddef>
#include <cstdint>

/// The lines of a render's 10-bit RGB DPX files in one pass each, with no line of 16-bit samples between: words of
/// three samples, the first at bit 22 (method A), one word a pixel. `swap` when the file's byte order is not the
/// processor's. One form per instruction set, all giving the same bits; the unsuffixed names run the best one
/// the processor has.
///
/// Import: each word into a float RGBA pixel, opaque; each sample widened to 16 bits and taken over 65535, the
/// values of `kvimport::FloatTable(10)`.
using DpxImportKernel = void (*)(const std::uint8_t* words, float* rgba, std::size_t width, bool swap);
/// Export: each 16-bit RGBA pixel's colour rescaled to 10 bits (rounded to nearest, as `kvpacking::Rescale`
/// does) into a word; the alpha is not written.
using DpxExportKernel = void (*)(const std::uint16_t* rgba, std::uint8_t* words, std::size_t width, bool swap);

void ImportDpxWords10(const std::uint8_t* words, float* rgba, std::size_t width, bool swap);
void ExportDpxWords10(const std::uint16_t* rgba, std::uint8_t* words, std::size_t width, bool swap);

void ImportDpxWords10Base(const std::uint8_t* words, float* rgba, std::size_t width, bool swap);
void ExportDpxWords10Base(const std::uint16_t* rgba, std::uint8_t* words, std::size_t width, bool swap);
/// Only where the processor has AVX2.
void ImportDpxWords10Avx2(const std::uint8_t* words, float* rgba, std::size_t width, bool swap);
void ExportDpxWords10Avx2(const std::uint16_t* rgba, std::uint8_t* words, std::size_t width, bool swap);
