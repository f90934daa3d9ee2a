#pragma once

#include <random>
#include <string>
#include <string_view>

/// A few random edits of a parser's input, for fuzz loops with a fixed seed: bytes overwritten, inserted or cut,
/// the new bytes drawn half from `syntax` (the characters that mean something to the parser) and half at random.
std::string Mutated(std::string_view original, std::mt19937& random, std::string_view syntax);
