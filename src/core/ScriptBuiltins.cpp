#include "core/ScriptBuiltins.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kZeroTolerance = 1e-12;

bool Fail(CKvString* error, const char* message) {
    SetScriptError(error, CKvString(message));
    return false;
}

// The built-ins, one procedure each; x, y, z are the arguments in order.
bool Abs(double* a, CKvString*) {
    return a[0] = std::fabs(a[0]), true;
}
bool Acos(double* a, CKvString*) {
    return a[0] = std::acos(a[0]), true;
}
bool Asin(double* a, CKvString*) {
    return a[0] = std::asin(a[0]), true;
}
bool Atan(double* a, CKvString*) {
    return a[0] = std::atan(a[0]), true;
}
bool Atan2(double* a, CKvString*) {
    return a[0] = std::atan2(a[0], a[1]), true;
}
bool Bool(double* a, CKvString*) {
    return a[0] = std::fabs(a[0]) > kZeroTolerance ? 1.0 : 0.0, true;
}
bool Ceil(double* a, CKvString*) {
    return a[0] = std::ceil(a[0]), true;
}
bool Clamp(double* a, CKvString*) {
    const double m = a[1] > a[0] ? a[1] : a[0];
    a[0] = m > a[2] ? a[2] : m;
    return true;
}
bool Cos(double* a, CKvString*) {
    return a[0] = std::cos(a[0]), true;
}
bool Cosh(double* a, CKvString*) {
    return a[0] = std::cosh(a[0]), true;
}
bool Exp(double* a, CKvString*) {
    return a[0] = std::exp(a[0]), true;
}
bool Floor(double* a, CKvString*) {
    return a[0] = std::floor(a[0]), true;
}
bool InRange(double* a, CKvString*) {
    return a[0] = a[1] <= a[0] && a[0] <= a[2] ? 1.0 : 0.0, true;
}
bool Int(double* a, CKvString*) {
    return a[0] = ScriptToInt32(a[0]), true;
}
bool Ldexp(double* a, CKvString*) {
    return a[0] = std::ldexp(a[0], ScriptToInt32(a[1])), true;
}
bool Log(double* a, CKvString* error) {
    if (a[0] > kZeroTolerance) return a[0] = std::log(a[0]), true;
    a[0] = 0;
    return Fail(error, "Non-positive value passed to function log().");
}
bool Log10(double* a, CKvString* error) {
    if (a[0] > kZeroTolerance) return a[0] = std::log10(a[0]), true;
    a[0] = 0;
    return Fail(error, "Non-positive value passed to function log10().");
}
bool Max(double* a, CKvString*) {
    return a[0] = a[1] > a[0] ? a[1] : a[0], true;
}
bool Min(double* a, CKvString*) {
    return a[0] = a[1] < a[0] ? a[1] : a[0], true;
}
bool Pow(double* a, CKvString*) {
    return a[0] = std::pow(a[0], a[1]), true;
}
bool Round(double* a, CKvString*) {
    return a[0] = std::floor(a[0] + 0.5), true;
}
bool Sin(double* a, CKvString*) {
    return a[0] = std::sin(a[0]), true;
}
bool Sinh(double* a, CKvString*) {
    return a[0] = std::sinh(a[0]), true;
}
bool Sqrt(double* a, CKvString*) {
    return a[0] = std::sqrt(a[0]), true;
}
bool Tan(double* a, CKvString*) {
    return a[0] = std::tan(a[0]), true;
}
bool Tanh(double* a, CKvString*) {
    return a[0] = std::tanh(a[0]), true;
}

constexpr CKvScriptBuiltin kBuiltins[] = {
    {"abs", Abs, 1},       {"acos", Acos, 1},       {"arccos", Acos, 1}, {"arcsin", Asin, 1}, {"arctan", Atan, 1},
    {"arctan2", Atan2, 2}, {"asin", Asin, 1},       {"atan", Atan, 1},   {"atan2", Atan2, 2}, {"bool", Bool, 1},
    {"ceil", Ceil, 1},     {"clamp", Clamp, 3},     {"cos", Cos, 1},     {"cosh", Cosh, 1},   {"exp", Exp, 1},
    {"floor", Floor, 1},   {"inrange", InRange, 3}, {"int", Int, 1},     {"ldexp", Ldexp, 2}, {"log", Log, 1},
    {"log10", Log10, 1},   {"max", Max, 2},         {"min", Min, 2},     {"pow", Pow, 2},     {"round", Round, 1},
    {"sin", Sin, 1},       {"sinh", Sinh, 1},       {"sqrt", Sqrt, 1},   {"tan", Tan, 1},     {"tanh", Tanh, 1},
    {"trunc", Int, 1},
};
static_assert(std::size(kBuiltins) == 31);

}  // namespace

std::span<const CKvScriptBuiltin> ScriptBuiltins() {
    return kBuiltins;
}

const CKvScriptBuiltin* FindScriptBuiltin(const CKvString& name) {
    for (const CKvScriptBuiltin& builtin : kBuiltins)
        if (name.EqualsNoCase(builtin.name)) return &builtin;
    return nullptr;
}

bool FindScriptConstant(const CKvString& name, double& value) {
    static constexpr struct {
        const char* name;
        double value;
    } kConstants[] = {{"true", 1.0}, {"false", 0.0}, {"null", 0.0}, {"pi", 3.141592653589793}};
    for (const auto& constant : kConstants) {
        if (name.EqualsNoCase(constant.name)) {
            value = constant.value;
            return true;
        }
    }
    return false;
}

std::int32_t ScriptToInt32(double value) {
    // Only values whose truncation fits convert; NaN fails both comparisons.
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<std::int32_t>(value);
    return INT32_MIN;
}

bool ScriptIsTrue(double value) {
    return !(std::fabs(value) <= kZeroTolerance);
}

void SetScriptError(CKvString* error, const CKvString& message) {
    if (error) *error = message.Left(255);
}

namespace ScriptOperator {

namespace {
std::int32_t I(double value) {
    return ScriptToInt32(value);
}
double B(bool value) {
    return value ? 1.0 : 0.0;
}
}  // namespace

bool Not(double* a, CKvString*) {
    return a[0] = B(std::fabs(a[0]) <= kZeroTolerance || std::isnan(a[0])), true;
}
bool Complement(double* a, CKvString*) {
    return a[0] = ~I(a[0]), true;
}
bool Negate(double* a, CKvString*) {
    return a[0] = -a[0], true;
}
bool Multiply(double* a, CKvString*) {
    return a[0] = a[0] * a[1], true;
}
bool Divide(double* a, CKvString* error) {
    if (std::fabs(a[1]) < kZeroTolerance) return Fail(error, "Division by zero.");
    return a[0] = a[0] / a[1], true;
}
bool Remainder(double* a, CKvString* error) {
    if (std::fabs(a[1]) < kZeroTolerance) return Fail(error, "Division by zero.");
    return a[0] = std::fmod(a[0], a[1]), true;
}
bool Add(double* a, CKvString*) {
    return a[0] = a[0] + a[1], true;
}
bool Subtract(double* a, CKvString*) {
    return a[0] = a[0] - a[1], true;
}
bool ShiftLeft(double* a, CKvString*) {
    // Shifted as unsigned so that bits leaving the top are dropped, then read back as signed.
    const auto bits = static_cast<std::uint32_t>(I(a[0])) << (static_cast<std::uint32_t>(I(a[1])) & 31u);
    return a[0] = static_cast<std::int32_t>(bits), true;
}
bool ShiftRight(double* a, CKvString*) {
    return a[0] = I(a[0]) >> (static_cast<std::uint32_t>(I(a[1])) & 31u), true;  // arithmetic: sign-filling
}
bool Less(double* a, CKvString*) {
    return a[0] = B(a[0] < a[1]), true;
}
bool LessOrEqual(double* a, CKvString*) {
    return a[0] = B(a[0] <= a[1]), true;
}
bool Greater(double* a, CKvString*) {
    return a[0] = B(a[0] > a[1]), true;
}
bool GreaterOrEqual(double* a, CKvString*) {
    return a[0] = B(a[0] >= a[1]), true;
}
bool Equal(double* a, CKvString*) {
    return a[0] = B(std::fabs(a[0] - a[1]) < kZeroTolerance), true;
}
bool NotEqual(double* a, CKvString*) {
    return a[0] = B(!(std::fabs(a[0] - a[1]) < kZeroTolerance)), true;
}
bool BitAnd(double* a, CKvString*) {
    return a[0] = I(a[0]) & I(a[1]), true;
}
bool BitXor(double* a, CKvString*) {
    return a[0] = I(a[0]) ^ I(a[1]), true;
}
bool BitOr(double* a, CKvString*) {
    return a[0] = I(a[0]) | I(a[1]), true;
}
bool LogicalAnd(double* a, CKvString*) {
    return a[0] = B(I(a[0]) != 0 && I(a[1]) != 0), true;
}
bool LogicalOr(double* a, CKvString*) {
    return a[0] = B(I(a[0]) != 0 || I(a[1]) != 0), true;
}

}  // namespace ScriptOperator
