#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Joins two single-pass ARB fragment programs into one, where the second reads the first's picture only at
/// the fragment it draws: the first writes its colour into a temporary instead of the result, and the second's
/// read of unit 0 at its own coordinate becomes a copy of that temporary. Each program keeps its arithmetic; its
/// names are prefixed apart, the second's locals move above the first's and its texture units onto units the
/// first leaves free. Pure text: the caller binds the second's locals and textures where `localOffset` and
/// `unitMap` place them.
struct CKvFusedProgram {
    static constexpr std::uint32_t kUnits = 16;

    std::string text;
    std::uint32_t localOffset = 0;                // the second's program.local[n] is the fused program's [n + offset]
    std::array<std::uint32_t, kUnits> unitMap{};  // the second's unit u is the fused program's unitMap[u]
    std::uint32_t localCount = 0;                 // the highest local the fused program reads, plus one
};

/// The textures a program's owner binds, by first unit: how many consecutive units each takes from there (a
/// chained shaper and cube take two), 0 where none starts.
using CKvUnitSpans = std::array<std::uint8_t, CKvFusedProgram::kUnits>;

/// Null when the two cannot be joined: the first kills fragments, writes depth or names its output; the second
/// reads its input elsewhere than at its own coordinate, reads the coordinates otherwise, or the two need more
/// than the units there are.
[[nodiscard]] std::optional<CKvFusedProgram> FuseFragmentPrograms(std::string_view first, std::string_view second,
                                                                  const CKvUnitSpans& firstBound,
                                                                  const CKvUnitSpans& secondBound);
