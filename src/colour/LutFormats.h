#pragma once

// The format readers behind ReadLut; not for use elsewhere.

#include "colour/LutReader.h"

#include <string>
#include <string_view>
#include <vector>

namespace lutformats {

/// What one reader made of the bytes: it took them (with success or failure), or they are not its format.
enum class EOutcome { Accepted, Refused, NotMine };

/// A reader's view of one load: the table, the options and where its reason goes.
struct SContext {
    CKvLut& lut;
    const SKvLutReadOptions& options;
    std::string reason;  // why the read was refused; empty while nothing failed

    /// Records the first reason and answers Refused.
    EOutcome Refuse(std::string text) {
        if (reason.empty()) reason = std::move(text);
        return EOutcome::Refused;
    }
    /// Resize with the size rules of every reader: at least two entries per axis.
    [[nodiscard]] bool Size(std::uint32_t size, bool is3D, const char* what);
};

EOutcome ReadBinary(SContext& context, std::span<std::uint8_t> bytes);
EOutcome Read3Lut(SContext& context, std::span<std::uint8_t> bytes);
EOutcome ReadLookXml(SContext& context, std::string_view text);

/// The text's lines, cut at "\r" and "\n", trimmed of "\n\t \r"; empty lines are dropped.
std::vector<std::string_view> SplitLines(std::string_view text);

EOutcome ReadCubeText(SContext& context, const std::vector<std::string_view>& lines);
EOutcome ReadTruelight(SContext& context, const std::vector<std::string_view>& lines);
EOutcome ReadIntegerMesh(SContext& context, const std::vector<std::string_view>& lines, std::string_view text);

/// The lookup-table fallback: the text sampled at 1024 inputs into a 1D table.
EOutcome ReadLookupTable(SContext& context, std::string_view text);

/// Reads numbers and words the way the LUT texts are written: blanks skipped before each item, decimal
/// integers, floats in any C form (never the locale's). Each read consumes only what it accepts.
class CScanner {
public:
    explicit CScanner(std::string_view text) : m_text(text) {}

    [[nodiscard]] bool Float(float& out);
    [[nodiscard]] bool UInt(std::uint32_t& out);
    [[nodiscard]] bool Int(std::int32_t& out);
    /// Blanks, then exactly `literal` (blanks inside it match any run of blanks, or none).
    [[nodiscard]] bool Literal(std::string_view literal);
    /// Blanks, then the next run of characters that are not blanks; false at the end.
    [[nodiscard]] bool Word(std::string_view& out);
    /// The number of floats (at most `max`) that follow one another.
    int Floats(float* out, int max);
    int UInts(std::uint32_t* out, int max);
    void SkipBlanks();
    [[nodiscard]] bool AtEnd() {
        SkipBlanks();
        return m_text.empty();
    }

private:
    template <class Integer>
    [[nodiscard]] bool Integral(Integer& out);

    std::string_view m_text;
};

[[nodiscard]] bool EqualsNoCase(std::string_view a, std::string_view b);
[[nodiscard]] bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace lutformats
