#pragma once

#include <cstdint>
#include <span>

#include "core/ScriptInterpreter.h"

/// A built-in function of the script language; every built-in has a result.
struct CKvScriptBuiltin {
    const char* name;
    CKvScriptProcedure procedure;
    std::uint32_t argumentCount;
};

/// The 31 built-in functions in alphabetical order.
[[nodiscard]] std::span<const CKvScriptBuiltin> ScriptBuiltins();
/// The built-in of that name (compared without regard to case), or null.
[[nodiscard]] const CKvScriptBuiltin* FindScriptBuiltin(const CKvString& name);
/// The value of the constant true, false, null or pi (any case); false when the name is none of them.
[[nodiscard]] bool FindScriptConstant(const CKvString& name, double& value);

/// The integer reading of a value, used by the bitwise and logical operators: truncation toward zero; NaN and
/// values outside the signed 32-bit range give INT32_MIN.
[[nodiscard]] std::int32_t ScriptToInt32(double value);
/// Truth of a condition, `!` and `bool`: false when the magnitude is at most 1e-12 (a NaN is true).
[[nodiscard]] bool ScriptIsTrue(double value);

// The operator procedures. Prefix operators take one slot, binary operators two.
namespace ScriptOperator {
bool Not(double* args, CKvString* error);
bool Complement(double* args, CKvString* error);
bool Negate(double* args, CKvString* error);
bool Multiply(double* args, CKvString* error);
bool Divide(double* args, CKvString* error);
bool Remainder(double* args, CKvString* error);
bool Add(double* args, CKvString* error);
bool Subtract(double* args, CKvString* error);
bool ShiftLeft(double* args, CKvString* error);
bool ShiftRight(double* args, CKvString* error);
bool Less(double* args, CKvString* error);
bool LessOrEqual(double* args, CKvString* error);
bool Greater(double* args, CKvString* error);
bool GreaterOrEqual(double* args, CKvString* error);
bool Equal(double* args, CKvString* error);
bool NotEqual(double* args, CKvString* error);
bool BitAnd(double* args, CKvString* error);
bool BitXor(double* args, CKvString* error);
bool BitOr(double* args, CKvString* error);
bool LogicalAnd(double* args, CKvString* error);
bool LogicalOr(double* args, CKvString* error);
}  // namespace ScriptOperator

/// Names begin with a letter or "_" and go on with letters, digits and "_".
[[nodiscard]] constexpr bool IsScriptNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
[[nodiscard]] constexpr bool IsScriptNameChar(char c) {
    return IsScriptNameStart(c) || (c >= '0' && c <= '9');
}

/// Stores a message for the caller, cut to the 255 characters that callers' buffers hold.
void SetScriptError(CKvString* error, const CKvString& message);
