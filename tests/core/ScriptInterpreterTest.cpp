#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/ScriptInterpreter.h"

namespace {

constexpr double kPi = 3.141592653589793;

/// Compiles "r = <expression>;" against a host variable r (so that the assignment runs at run time), runs it
/// and returns r. Fails the test when compiling or running fails.
double Eval(const std::string& expression) {
    CKvScriptInterpreter script;
    CKvString error;
    EXPECT_TRUE(script.SetVariable(CKvString("r"), &error, CKvScriptInterpreter::kDeclareOnly));
    int offset = -1;
    if (!script.Compile(CKvString(("r = " + expression + ";").c_str()), &offset, &error)) {
        ADD_FAILURE() << expression << ": " << error.GetText() << " at " << offset;
        return NAN;
    }
    if (!script.Run(&error)) ADD_FAILURE() << expression << ": " << error.GetText();
    return script.GetVariable(CKvString("r"), NAN);
}

struct Outcome {
    bool compiled;
    std::string message;
    int offset;
};

/// Compiles `text` with the host variables a, b, c and i (value 0) declared.
Outcome CompileWithHosts(const std::string& text, CKvScriptInterpreter& script) {
    for (const char* name : {"a", "b", "c", "i", "elsewhere"})
        EXPECT_TRUE(script.SetVariable(CKvString(name), nullptr, 0.0));
    CKvString error;
    int offset = -1;
    const bool compiled = script.Compile(CKvString(text.c_str()), &offset, &error);
    return {compiled, error.Str(), compiled ? -1 : offset};
}

}  // namespace

TEST(ScriptInterpreter, OperatorsGroupByTheirOwnRanks) {
    // Expected values by hand from the rank table: every operator has a rank of its own, equal ranks group to
    // the right, a lower rank closes everything pending on its level.
    const struct {
        const char* expression;
        double value;
    } cases[] = {
        {"2 - 1 + 1", 0},                 // 2 - (1 + 1)
        {"8 / 2 * 2", 2},                 // 8 / (2 * 2)
        {"2 * 3 - 1", 5},                 // (2 * 3) - 1
        {"10 - 4 - 3", 9},                // 10 - (4 - 3)
        {"64 / 8 / 2", 16},               // 64 / (8 / 2)
        {"2 * 3 / 4", 1.5},               // (2 * 3) / 4
        {"7 % 4 * 2", 7},                 // 7 % (4 * 2)
        {"7 * 4 % 5", 3},                 // (7 * 4) % 5
        {"12 % 5 / 2", 2},                // 12 % (5 / 2)
        {"12 / 3 % 5", 4},                // (12 / 3) % 5
        {"10 - 2 + 3 * 2", 2},            // 10 - (2 + 3 * 2)
        {"10 - 2 * 3 + 1", 5},            // (10 - 2 * 3) + 1
        {"0 || 1 && 0 + 0 * 0 - 1", -1},  // (0 || (1 && (0 + 0 * 0))) - 1
        {"1 + sin(0) * 2", 2},            // (1 + sin(0)) * 2
        {"2 * sin(0) + 3", 3},            // (2 * sin(0)) + 3
        {"1 << 2 + 1", 8},                // 1 << (2 + 1)
        {"1 + 1 << 2", 8},                // (1 + 1) << 2
        {"6 & 3 | 8", 10},                // (6 & 3) | 8
        {"6 | 3 & 8", 6},                 // 6 | (3 & 8)
        {"5 ^ 1 & 3", 4},                 // 5 ^ (1 & 3)
        {"1 - 2 < 0", 1},                 // (1 - 2) < 0
        {"2 < 3 == 1", 1},                // (2 < 3) == 1
        {"3 > 2 > 1", 1},                 // 3 > (2 > 1)
        {"-2 * 3", -6},                   // (-2) * 3
        {"-2 - -3", 1},                   // (-2) - (-3)
        {"!0 == 1", 1},                   // (!0) == 1
        {"!2 + 1", 1},                    // (!2) + 1
        {"~0 + 2", 1},                    // (~0) + 2
        {"-!0", -1},                      // a prefix before a higher one
        {"(10 - 2) + 3 * 2", 14},         // parentheses group first
        {"2 * (3 + 4) - (1 - (2 - 3))", 12},
        {"max(1 + 2, 2 * 2) - min(4 - 1, 5)", 1},  // arguments are levels of their own
    };
    for (const auto& [expression, value] : cases) EXPECT_EQ(Eval(expression), value) << expression;
}

TEST(ScriptInterpreter, BuiltinsMatchTheStandardLibrary) {
    const struct {
        const char* expression;
        double value;
    } cases[] = {
        {"abs(-2.75)", 2.75},
        {"acos(0.3)", std::acos(0.3)},
        {"arccos(-0.7)", std::acos(-0.7)},
        {"arcsin(0.3)", std::asin(0.3)},
        {"asin(-0.7)", std::asin(-0.7)},
        {"arctan(1.7)", std::atan(1.7)},
        {"atan(-4.25)", std::atan(-4.25)},
        {"atan2(1.5, -0.5)", std::atan2(1.5, -0.5)},
        {"arctan2(-2.5, 0.75)", std::atan2(-2.5, 0.75)},
        {"atan2(1, 0)", kPi / 2},
        {"bool(0.5)", 1},
        {"bool(1e-13)", 0},
        {"ceil(-1.5)", -1},
        {"ceil(1.25)", 2},
        {"clamp(5, 0, 1)", 1},
        {"clamp(-1, 0, 1)", 0},
        {"clamp(0.5, 2, 1)", 1},
        {"clamp(0.25, 0, 1)", 0.25},
        {"cos(0.6875)", std::cos(0.6875)},
        {"cosh(0.6875)", std::cosh(0.6875)},
        {"exp(1.5)", std::exp(1.5)},
        {"floor(-1.5)", -2},
        {"inrange(1, 1, 2)", 1},
        {"inrange(2.5, 1, 2)", 0},
        {"int(-2.7)", -2},
        {"trunc(-2.7)", -2},
        {"int(3e9)", -2147483648.0},
        {"ldexp(1.5, 3.9)", 12},  // the exponent is truncated to 3
        {"log(2.5)", std::log(2.5)},
        {"log10(250)", std::log10(250.0)},
        {"max(2, -3)", 2},
        {"min(2, -3)", -3},
        {"pow(2.5, 1.7)", std::pow(2.5, 1.7)},
        {"round(2.5)", 3},
        {"round(-2.5)", -2},
        {"round(-2.51)", -3},
        {"sin(0.6875)", std::sin(0.6875)},
        {"sinh(0.6875)", std::sinh(0.6875)},
        {"sqrt(2)", std::sqrt(2.0)},
        {"tan(0.6875)", std::tan(0.6875)},
        {"tanh(0.6875)", std::tanh(0.6875)},
        {"SIN(0.5) + Cos(0.5)", std::sin(0.5) + std::cos(0.5)},
        {"pi", kPi},
        {"TRUE + false + Null", 1},
    };
    for (const auto& [expression, value] : cases) EXPECT_EQ(Eval(expression), value) << expression;
    EXPECT_TRUE(std::isnan(Eval("sqrt(-1)")));  // no error for a negative root
}

TEST(ScriptInterpreter, OperatorsAndLiterals) {
    const struct {
        const char* expression;
        double value;
    } cases[] = {
        {"7 % -3", 1},
        {"-7 % 3", -1},
        {"0.1 + 0.2 == 0.3", 1},
        {"1e-13 == 0", 1},
        {"1 == 1.0000001", 0},
        {"1 != 1.0000001", 1},
        {"~0", -1},
        {"-8 >> 1", -4},
        {"1 << 33", 2},
        {"1 << 31", -2147483648.0},
        {"0.5 && 1", 0},
        {"1.5 && 1", 1},
        {"0.5 || 0", 0},
        {"!0.5", 0},
        {"!1e-12", 1},
        {"2 <= 2", 1},
        {"2 >= 2.5", 0},
        {"0x1f", 31},
        {"0x", 0},
        {"0xffffffff", 4294967295.0},
        {"1e3", 1000},
        {"1d3", 1000},
        {"1e+3", 1000},
        {"2.5e-1", 0.25},
        {"1e", 1},
        {".5", 0.5},
        {"5.", 5},
    };
    for (const auto& [expression, value] : cases) EXPECT_EQ(Eval(expression), value) << expression;
}

TEST(ScriptInterpreter, CompileFailuresGiveTheMessageAndWhereCompilationStopped) {
    const std::string digits(300, '7');
    const struct {
        std::string script;
        const char* message;
        int offset;
    } cases[] = {
        {"x = 0xFF;", "Unknown identifier.", 3},
        {"x = 0x123456789;", "Value too large.", 3},
        {"x = 1.2.3;", "Invalid number.", 3},
        {"x = 1e-;", "Invalid number.", 3},
        {"x = 1E3;", "Unknown identifier.", 3},
        {"x = " + digits + ";", "Number too long.", 3},
        {"x = y;", "Unknown identifier.", 3},
        {"x = x + 1;", "A variable can't be used to initialize itself.", 3},
        {"break;", "'break' found, but not in a loop.", 0},
        {"x = 1; continue;", "'continue' found, but not in a loop.", 7},
        {"while (a) { break }", "Missing semicolon after 'break'", 18},
        {"while (a) { continue x", "Missing semicolon after 'continue'", 21},
        {"if (a) { t = 1; } x = t;", "Unknown identifier.", 21},
        {"x = sin();", "Syntax error: missing operand.", 8},
        {"x = pow(1);", "Too few arguments for this function", 8},
        {"x = pow(1, 2, 3);", "Too many arguments passed to function.", 8},
        {"x = (1, 2);", "Syntax error: comma outside function call.", 5},
        {"x = a ? b : c;", "Unsupported operator.", 3},
        {"if (a = 1) x = 1;", "Syntax error: assignments not allowed.", 4},
        {"#define x", "Unknown directive.", 0},
        {"x = 1;\n  #x", "Unknown directive.", 9},
        {"{ { x = 1; } }", "Identifier expected.", 2},
        {"x = 1; }", "Identifier expected.", 7},
        {"x = (a + );", "Syntax error: missing operand.", 5},
        {"x = 1", "Missing semicolon.", 5},
        {"sin(1)", "Missing semicolon.", 6},
        {"if x = 1;", "strLeft parenthesis expected after 'if'.", 3},
        {"while\n{", "strLeft parenthesis expected after 'while'.", 6},
        {"while (1", "Missing right parenthesis.", 8},
        {"if (a; x = 1;", "Missing right parenthesis.", 5},
        {"if ( /* */ ) x = 1;", "Expression expected.", 4},
        {"else x = 1;", "Illegal 'else' without matching 'if'.", 0},
        {"x.q = 1;", "Invalid vector coordinate.", 0},
        {"x.xy = 1;", "Invalid vector coordinate.", 0},
        {"a.b.c = 1;", "Too many dots in variable name.", 0},
        {"x 1;", "Assignment or semicolon expected.", 2},
        {"x = 1 / 0;", "An error occured while initializing 'x': Division by zero.", 3},
        {"x = 1 / 1e-13;", "An error occured while initializing 'x': Division by zero.", 3},
        {"k = log(0);", "An error occured while initializing 'k': Non-positive value passed to function log().", 3},
        {"{ x = 1;", "Unexpected end of script", 8},
        {"if (a)", "Unexpected end of script", 6},
        {"x = 1 ~ 2;", "Syntax error: unary operator (~) not expected.", 3},
        {"x = 1 ! 2;", "Syntax error: unary operator (!) not expected.", 3},
        {"x = * 2;", "Syntax error: operator not expected.", 3},
        {"x = != 2;", "Syntax error: operator not expected.", 3},
        {"x = 2 3;", "Syntax error: missing operator.", 3},
        {"x = a b;", "Syntax error: missing operator.", 3},
        {"x = sin 3;", "Syntax error: missing parenthesis.", 3},
        {"x = 1 );", "Syntax error: no matching left parenthesis.", 3},
        {"x = (1;", "Syntax error: missing right parenthesis.", 5},
        {"x = 1 $ 2;", "Invalid character in expression.", 3},
        {"x = ;", "Unexpected end of expression.", 3},
        {"x = sin;", "Unexpected end of expression.", 3},
        {"x = 2 (3);", "Misplaced left parenthesis.", 3},
        {"x = a.q;", "Syntax error: invalid vector coordinate.", 3},
        {"x = a.xy;", "Syntax error: invalid vector coordinate.", 3},
        {"x = max(1, 2) + (pow(2, 1, 3));", "Too many arguments passed to function.", 21},
        // Inputs that would leave a call or prefix operator without its operand are refused too.
        {"x = pow(, 1);", "Syntax error: missing operand.", 8},
        {"x = clamp(1, , 1);", "Syntax error: missing operand.", 10},
        {"x = !-1;", "Syntax error: operator not expected.", 3},
        {"x = 2 * ~-1;", "Syntax error: operator not expected.", 3},
        {"x = sin -1;", "Syntax error: missing parenthesis.", 3},
    };
    for (const auto& [script, message, offset] : cases) {
        CKvScriptInterpreter interpreter;
        const Outcome outcome = CompileWithHosts(script, interpreter);
        EXPECT_FALSE(outcome.compiled) << script;
        EXPECT_EQ(outcome.message, message) << script;
        EXPECT_EQ(outcome.offset, offset) << script;
        EXPECT_FALSE(interpreter.IsLoaded()) << script;
    }
}

TEST(ScriptInterpreter, ConditionsLoopsAndScopes) {
    const struct {
        const char* script;
        double a;
        const char* read;
        double value;
    } cases[] = {
        {"if (a) b = 1; c = 2; r = b * 10 + c;", 0, "r", 2},  // only b = 1 depends on the condition
        {"if (a) b = 1; c = 2; r = b * 10 + c;", 1, "r", 12},
        {"if (a > 1) r = 1; else if (a > 0) r = 2; else r = 3;", 5, "r", 1},
        {"if (a > 1) r = 1; else if (a > 0) r = 2; else r = 3;", 0.5, "r", 2},
        {"if (a > 1) r = 1; else if (a > 0) r = 2; else r = 3;", -1, "r", 3},
        {"if (a) x = 1; elsewhere = 2;", 0, "elsewhere", 2},  // "elsewhere" is no else
        {"i = 0; while (i < 3) { if (i == 1) break; i = i + 1; }", 0, "i", 1},
        {"r = 0; i = 0; while (i < 10) { i = i + 1; if (i % 2 == 0) continue; r = r + i; }", 0, "r", 25},
        {"r = 0; i = 0; while (i < 3) { k = 2; j = k * 3; r = r + j; i = i + 1; }", 0, "r", 18},
        {"r = 0; i = 0; while (i < 3) { b = 0; while (1) { b = b + 1; if (b >= 2) break; } r = r + b; i = i + 1; }", 0,
         "r", 6},
        {"r = 0; if (a) { t = 5; r = t; }", 1, "r", 5},
        {"r = 0; if (1e-12) r = 1;", 0, "r", 0},  // a magnitude of at most 1e-12 is false
        {"r = 0; if (2e-12) r = 1;", 0, "r", 1},
        {"r = 0; if (-2e-12) r = 1;", 0, "r", 1},
        {"r /* c */ = // line\r\n 1 + /* ( */ 2; // end", 0, "r", 3},
        {"if (/* ) */ a // (\n) { r = 4; } else { r = 5; }", 1, "r", 4},
        {"IF (A) X.R = 1; r = x.X;", 1, "r", 1},
        {"{ r = 1; ; r = r + 1; }", 0, "r", 2},
        {"   ", 0, "r", -7},  // blanks only: nothing runs
        {"/* only a comment", 0, "r", -7},
        {"v.w = 3; v.a = v.w + 1; r = v.a;", 0, "r", 4},
    };
    for (const auto& [script, a, read, value] : cases) {
        CKvScriptInterpreter interpreter;
        ASSERT_TRUE(interpreter.SetVariable(CKvString("r"), nullptr, -7.0));
        ASSERT_TRUE(interpreter.SetVariable(CKvString("x"), nullptr, CKvScriptInterpreter::kDeclareOnly));
        const Outcome outcome = CompileWithHosts(script, interpreter);
        ASSERT_TRUE(outcome.compiled) << script << ": " << outcome.message << " at " << outcome.offset;
        interpreter.SetExistingVariable(CKvString("a"), a);
        CKvString error;
        ASSERT_TRUE(interpreter.Run(&error)) << script << ": " << error.GetText();
        EXPECT_EQ(interpreter.GetVariable(CKvString(read), NAN), value) << script;
    }
}

TEST(ScriptInterpreter, ConstantInitialisersAreFoldedAndRestoredOnEveryRun) {
    CKvScriptInterpreter script;
    ASSERT_TRUE(script.SetVariable(CKvString("first"), nullptr, 1.0));
    ASSERT_TRUE(script.SetVariable(CKvString("r"), nullptr, 0.0));
    ASSERT_TRUE(script.SetVariable(CKvString("s"), nullptr, 0.0));
    ASSERT_TRUE(script.Compile(CKvString("k = 2; j = k * 3; w = 3; v; if (first) { w = 7; v = 5; } r = w; s = v;")));
    // Folded at compile time: no statement is needed for them to hold their values.
    EXPECT_EQ(script.GetVariable(CKvString("k"), NAN), 2);
    EXPECT_EQ(script.GetVariable(CKvString("j"), NAN), 6);

    ASSERT_TRUE(script.Run());
    EXPECT_EQ(script.GetVariable(CKvString("r"), NAN), 7);
    EXPECT_EQ(script.GetVariable(CKvString("s"), NAN), 5);
    script.SetExistingVariable(CKvString("first"), 0);
    ASSERT_TRUE(script.Run());
    EXPECT_EQ(script.GetVariable(CKvString("r"), NAN), 3);  // the folded value comes back
    EXPECT_EQ(script.GetVariable(CKvString("s"), NAN), 5);  // never initialised: keeps the last run's value

    // Unload drops the script's variables and keeps the host's.
    script.Unload();
    EXPECT_EQ(script.GetVariable(CKvString("k"), -1), -1);
    EXPECT_EQ(script.GetVariable(CKvString("r"), -1), 3);
    EXPECT_FALSE(script.Run());
}

TEST(ScriptInterpreter, RunTimeFailuresStopTheRun) {
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"r = 1; r = 1 / a; r = 3;", "An error occured while executing script: Division by zero."},
        {"r = 1 / 1e-13;", "An error occured while executing script: Division by zero."},
        {"r = 5 % a;", "An error occured while executing script: Division by zero."},
        {"r = log(a);", "An error occured while executing script: Non-positive value passed to function log()."},
        {"r = log10(-1);", "An error occured while executing script: Non-positive value passed to function log10()."},
        {"r = 2; while (r < 5) { r = r + 1; if (r == 4) r = sqrt(4) / a; }",
         "An error occured while executing script: Division by zero."},
    };
    for (const auto& [text, message] : cases) {
        CKvScriptInterpreter script;
        ASSERT_TRUE(script.SetVariable(CKvString("r"), nullptr, 0.0));
        ASSERT_TRUE(script.SetVariable(CKvString("a"), nullptr, 0.0));
        ASSERT_TRUE(script.Compile(CKvString(text))) << text;
        CKvString error;
        EXPECT_FALSE(script.Run(&error)) << text;
        EXPECT_EQ(error.Str(), message) << text;
        EXPECT_FALSE(script.Run(nullptr)) << text;  // no buffer: the same failure, silently
    }
    CKvScriptInterpreter script;
    CKvString error;
    EXPECT_FALSE(script.Run(&error));
    EXPECT_EQ(error.Str(), "No script loaded.");
    ASSERT_TRUE(script.SetVariable(CKvString("r"), nullptr, 1.0));
    ASSERT_TRUE(script.Compile(CKvString("r = 1; r = 2 / 0;")));  // r is the host's: evaluated at run time
    EXPECT_FALSE(script.Run());
    EXPECT_EQ(script.GetVariable(CKvString("r"), 0), 1);  // values assigned before the failure stay
}

namespace {
double g_emitted = 0;
int g_calls = 0;
bool Emit(double* args, CKvString*) {
    g_emitted = args[0];
    ++g_calls;
    return true;
}
bool Twice(double* args, CKvString*) {
    args[0] *= 2;
    return true;
}
bool Seven(double* args, CKvString*) {
    args[0] = 7;
    return true;
}
bool Refuse(double* args, CKvString* error) {
    if (args[0] < 0 && error) *error = "negative input";
    return args[0] >= 0;
}
}  // namespace

TEST(ScriptInterpreter, HostFunctions) {
    CKvScriptInterpreter script;
    CKvString error;
    ASSERT_TRUE(script.SetVariable(CKvString("a"), nullptr, 2.0));
    ASSERT_TRUE(script.SetVariable(CKvString("r"), nullptr, 0.0));
    ASSERT_TRUE(script.RegisterFunction(CKvString("emit"), Emit, 1, false, &error));
    ASSERT_TRUE(script.RegisterFunction(CKvString("fx.twice"), Twice, 1, true, &error));
    ASSERT_TRUE(script.RegisterFunction(CKvString("seven"), Seven, 0, true, &error));
    ASSERT_TRUE(script.RegisterFunction(CKvString("refuse"), Refuse, 1, true, &error));
    ASSERT_TRUE(script.RegisterFunction(CKvString("sin"), Twice, 1, true, &error));  // hides the built-in

    ASSERT_TRUE(script.Compile(CKvString("if (a > 1) emit(a * 3); r = FX.Twice(a) + seven() + sin(1); cos(1);")))
        << error.GetText();
    g_calls = 0;
    ASSERT_TRUE(script.Run());
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_emitted, 6);
    EXPECT_EQ(script.GetVariable(CKvString("r"), 0), 4 + 7 + 2);
    script.SetExistingVariable(CKvString("a"), 0);
    ASSERT_TRUE(script.Run());
    EXPECT_EQ(g_calls, 1);  // the call depends on the condition

    // A host function's initialiser is never folded: it runs on every pass.
    ASSERT_TRUE(script.Compile(CKvString("q = refuse(a); r = q;")));
    script.SetExistingVariable(CKvString("a"), -1);
    EXPECT_FALSE(script.Run(&error));
    EXPECT_EQ(error.Str(), "An error occured while executing script: negative input");

    int offset = 0;
    EXPECT_FALSE(script.Compile(CKvString("r = emit(1);"), &offset, &error));
    EXPECT_EQ(error.Str(), "Function without return value used in expression.");
    EXPECT_FALSE(script.Compile(CKvString("r = seven;"), &offset, &error));
    EXPECT_EQ(error.Str(), "Expected left parenthesis after function name");
    EXPECT_FALSE(script.Compile(CKvString("r = seven(1);"), &offset, &error));
    EXPECT_EQ(error.Str(), "Too many arguments passed to function");

    const struct {
        const char* name;
        const char* message;
    } refused[] = {{"pi", "Function name collides with an existing constant."},
                   {"NULL", "Function name collides with an existing constant."},
                   {"a.b.c", "Too many dots in function name."},
                   {"1abc", "Function name starts with an invalid character."},
                   {"", "Function name starts with an invalid character."},
                   {"a-b", "Invalid character in function name."},
                   {"A", "Function name collides with an existing variable."}};
    for (const auto& [name, message] : refused) {
        EXPECT_FALSE(script.RegisterFunction(CKvString(name), Seven, 0, true, &error)) << name;
        EXPECT_EQ(error.Str(), message) << name;
    }
}

TEST(ScriptInterpreter, HostVariables) {
    CKvScriptInterpreter script;
    CKvString error;
    ASSERT_TRUE(script.SetVariable(CKvString("in"), &error, CKvScriptInterpreter::kDeclareOnly));
    EXPECT_EQ(script.GetVariable(CKvString("in"), 5), 0);  // declared, no value: its current value
    EXPECT_EQ(script.GetVariable(CKvString("unknown"), 5), 5);

    ASSERT_TRUE(script.SetVariable(CKvString("v.g"), &error, 2));
    EXPECT_EQ(script.GetVariable(CKvString("v.y"), 0), 2);
    EXPECT_EQ(script.GetVariable(CKvString("V.G"), 0), 2);
    EXPECT_EQ(script.GetVariable(CKvString("v.q"), 7), 0);
    EXPECT_EQ(script.GetVariable(CKvString("a.b.c"), 7), 0);

    script.SetExistingVariable(CKvString("in.b"), 3);  // the first value is also the initial one
    script.SetExistingVariable(CKvString("in.b"), 4);
    EXPECT_EQ(script.GetVariable(CKvString("in.z"), 0), 4);
    script.ResetVariables();
    EXPECT_EQ(script.GetVariable(CKvString("in.z"), 0), 3);
    script.SetExistingVariable(CKvString("nothing"), 1);  // unknown: nothing happens
    EXPECT_EQ(script.GetVariable(CKvString("nothing"), -1), -1);

    const struct {
        const char* name;
        const char* message;
    } refused[] = {{"sin", "Variable name collides with an existing function."},
                   {"a.b.c", "Too many dots in variable name."},
                   {"a.q", "Invalid vector coordinate."},
                   {"a.", "Invalid vector coordinate."},
                   {"1a", "Invalid character in variable name."},
                   {"a b", "Invalid character in variable name."}};
    for (const auto& [name, message] : refused) {
        EXPECT_FALSE(script.SetVariable(CKvString(name), &error, 1)) << name;
        EXPECT_EQ(error.Str(), message) << name;
    }

    // Host variables keep what a run gave them; the host resets them.
    ASSERT_TRUE(script.SetVariable(CKvString("gain"), nullptr, 2));
    ASSERT_TRUE(script.Compile(CKvString("gain = gain * 2; unusedHere = 1;")));
    ASSERT_TRUE(script.Run());
    ASSERT_TRUE(script.Run());
    EXPECT_EQ(script.GetVariable(CKvString("gain"), 0), 8);
    script.ResetVariables();
    EXPECT_EQ(script.GetVariable(CKvString("gain"), 0), 2);
    EXPECT_TRUE(script.IsVariableUsed(CKvString("gain")));
    EXPECT_FALSE(script.IsVariableUsed(CKvString("in")));
    EXPECT_FALSE(script.IsVariableUsed(CKvString("a.b.c")));

    // The walk over the names visits each variable once, in the order of the names' hashes, then ends.
    std::vector<std::uint32_t> hashes;
    std::set<std::string> names;
    for (std::uint32_t i = 0; const CKvString* name = script.GetVariableName(i); ++i) {
        hashes.push_back(name->Crc32(true));
        names.insert(name->Str());
    }
    EXPECT_EQ(names, (std::set<std::string>{"gain", "in", "unusedHere", "v"}));
    EXPECT_TRUE(std::is_sorted(hashes.begin(), hashes.end()));
}

TEST(ScriptInterpreter, TruncatedAndGarbledScriptsFailCleanly) {
    // Every specified compile message; a failure must give one of them, never a crash or a hang.
    const std::set<std::string> messages = {"Identifier expected.",
                                            "Unknown directive.",
                                            "strLeft parenthesis expected after 'if'.",
                                            "strLeft parenthesis expected after 'while'.",
                                            "Missing right parenthesis.",
                                            "Expression expected.",
                                            "Illegal 'else' without matching 'if'.",
                                            "'break' found, but not in a loop.",
                                            "'continue' found, but not in a loop.",
                                            "Missing semicolon after 'break'",
                                            "Missing semicolon after 'continue'",
                                            "Missing semicolon.",
                                            "Too many dots in variable name.",
                                            "Invalid vector coordinate.",
                                            "Invalid character in variable name.",
                                            "Assignment or semicolon expected.",
                                            "A variable can't be used to initialize itself.",
                                            "Unexpected end of script",
                                            "Out of memory.",
                                            "Misplaced left parenthesis.",
                                            "Syntax error: missing operand.",
                                            "Syntax error: no matching left parenthesis.",
                                            "Too few arguments for this function",
                                            "Too many arguments passed to function.",
                                            "Syntax error: comma outside function call.",
                                            "Syntax error: unary operator (~) not expected.",
                                            "Syntax error: unary operator (!) not expected.",
                                            "Syntax error: operator not expected.",
                                            "Unsupported operator.",
                                            "Syntax error: assignments not allowed.",
                                            "Syntax error: missing parenthesis.",
                                            "Syntax error: missing operator.",
                                            "Syntax error: invalid vector coordinate.",
                                            "Unknown identifier.",
                                            "Function without return value used in expression.",
                                            "Expected left parenthesis after function name",
                                            "Too many arguments passed to function",
                                            "Invalid character in expression.",
                                            "Unexpected end of expression.",
                                            "Syntax error: missing right parenthesis.",
                                            "Value too large.",
                                            "Number too long.",
                                            "Invalid number."};
    const std::string initialising = "An error occured while initializing '";
    const std::vector<std::string> seeds = {
        "k = 2; j = k * 3 - -1; if (a > 0.5) { r = clamp(a, 0, 1) * 0x1f; } else r = pow(2, 1e-3);",
        "i = 0; while (i < 4) { i = i + 1; if (i % 2 == 0) continue; b = b + ~i & 3 << 1; if (b) break; }",
        "/* head */ BlackLevel.x = BlackLevel.x * Exposure.x; // tail\r\nBlackLevel.y = !(a || b) && c.w;",
        "r = atan2(a, b) / pi; g = int(r * 255) >> 2; if (!g) ; else { g = round(g) != 3; }",
    };
    const std::string alphabet = "(){};,.=+-*/%<>!~&|^?:#0123456789abexdwif \t\r\n/*\"$";
    std::mt19937 random(20261228);
    int compiled = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[random() % seeds.size()];
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            const std::size_t at = random() % (text.size() + 1);
            switch (random() % 4) {
                case 0:
                    text.insert(at, 1, alphabet[random() % alphabet.size()]);
                    break;
                case 1:
                    text.erase(at, 1 + random() % 6);
                    break;
                case 2:
                    text.resize(at);
                    break;  // truncated
                default:
                    if (!text.empty()) text[at % text.size()] = alphabet[random() % alphabet.size()];
                    break;
            }
        }
        CKvScriptInterpreter script;
        for (const char* name : {"a", "b", "c", "r", "Exposure", "BlackLevel"})
            ASSERT_TRUE(script.SetVariable(CKvString(name), nullptr, 0.75));
        CKvString error;
        int offset = -1;
        if (script.Compile(CKvString(text.c_str()), &offset, &error)) {
            ++compiled;
            // A loop may never end by design; everything else must run to completion or fail with a message.
            if (text.find("while") == std::string::npos && !script.Run(&error)) {
                EXPECT_EQ(error.Str().rfind("An error occured while executing script: ", 0), 0u) << text;
            }
            continue;
        }
        EXPECT_TRUE(messages.contains(error.Str()) || error.Str().rfind(initialising, 0) == 0)
            << text << " -> " << error.GetText();
        EXPECT_GE(offset, 0) << text;
        EXPECT_LE(offset, static_cast<int>(text.size())) << text;
    }
    EXPECT_GT(compiled, 100);  // the mutations leave some scripts valid, so both paths ran
}

TEST(ScriptInterpreter, DeepNestingIsRefusedNotOverflowed) {
    CKvScriptInterpreter script;
    CKvString error;
    int offset = 0;
    const int depth = 200000;
    EXPECT_FALSE(script.Compile(
        CKvString(("x = " + std::string(depth, '(') + "1" + std::string(depth, ')') + ";").c_str()), &offset, &error));
    EXPECT_EQ(error.Str(), "Out of memory.");
    std::string ifs;
    for (int i = 0; i < depth; ++i) ifs += "if (1) ";
    EXPECT_FALSE(script.Compile(CKvString((ifs + "x = 1;").c_str()), &offset, &error));
    EXPECT_EQ(error.Str(), "Out of memory.");
    // Moderate nesting works.
    ASSERT_TRUE(script.SetVariable(CKvString("r"), nullptr, 0.0));
    ASSERT_TRUE(
        script.Compile(CKvString(("r = " + std::string(100, '(') + "2" + std::string(100, ')') + ";").c_str())));
    ASSERT_TRUE(script.Run());
    EXPECT_EQ(script.GetVariable(CKvString("r"), 0), 2);
}
