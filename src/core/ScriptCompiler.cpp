// The compiler of the script language: statements into the statement list, expressions into postfix code by
// one pass over the text with a stack of pending operators.
//
// Operator ranks (higher binds tighter). Every operator has a rank of its own, and a binary operator closes
// the pending operators of its level only when its rank is below the level's last rank, so equal ranks group
// to the right: a - b - c is a - (b - c), and a - b + c is a - (b + c). Stored scripts rely on this.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/AsciiCase.h"
#include "core/ScriptBuiltins.h"
#include "core/ScriptInterpreter.h"

namespace {

namespace Rank {
constexpr int Call = 22, Not = 21, Complement = 20, Negate = 19;
constexpr int Multiply = 18, Divide = 17, Remainder = 16, Add = 15, Subtract = 14;
constexpr int ShiftLeft = 13, ShiftRight = 12;
constexpr int Less = 11, LessOrEqual = 10, Greater = 9, GreaterOrEqual = 8, Equal = 7, NotEqual = 6;
constexpr int BitAnd = 5, BitXor = 4, BitOr = 3, LogicalAnd = 2, LogicalOr = 1;
}  // namespace Rank

// What the expression parser accepts next.
enum Expect : unsigned {
    kOperator = 1,  // a binary operator
    kOperand = 2,   // a number, a variable or a constant
    kFunction = 4,  // a function name
    kGroup = 8,     // "("
    kClose = 16,    // ")"
    kEnd = 32,      // the end of the expression text
};
constexpr unsigned kStart = kOperand | kFunction | kGroup;
constexpr unsigned kAfterOperand = kOperator | kClose | kEnd;
constexpr unsigned kAwaitParenthesis = kGroup;
constexpr unsigned kEndOnly = kEnd;

// Nesting beyond this (parentheses, or statements inside statements) is refused as a resource failure
// instead of exhausting the thread's stack on a garbled text.
constexpr int kMaxNesting = 256;

bool Fail(CKvString* error, const char* message) {
    SetScriptError(error, CKvString(message));
    return false;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// Skips blanks, line comments and block comments; comments do not nest.
const char* SkipBlanks(const char* p) {
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (p[0] == '/' && p[1] == '/') {
            p += 2;
            while (*p && *p != '\n' && *p != '\r') ++p;  // the line end itself is a blank
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            return p;
        }
    }
}

/// From just after an opening parenthesis to its match, stepping over comments. Fails at the end of the text
/// or at ";", "{" or "}", where `p` is left.
bool FindClosingParenthesis(const char*& p) {
    int depth = 1;
    for (;;) {
        p = SkipBlanks(p);
        switch (*p) {
            case '\0':
            case ';':
            case '{':
            case '}':
                return false;
            case '(':
                ++depth;
                break;
            case ')':
                if (--depth == 0) return true;
                break;
            default:
                break;
        }
        ++p;
    }
}

/// The keyword at `p` (any case) not followed by a name character or ".".
bool IsKeywordAt(const char* p, const char* keyword) {
    const std::size_t length = std::strlen(keyword);
    for (std::size_t i = 0; i < length; ++i)
        if (p[i] == '\0' || AsciiLower(p[i]) != keyword[i]) return false;
    return !IsScriptNameChar(p[length]) && p[length] != '.';
}

bool IsLowerHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

/// One numeric literal; `p` is at a digit or ".". Signs are never part of a literal.
bool ParseNumber(const char*& p, double& value, CKvString* error) {
    if (p[0] == '0' && p[1] == 'x') {
        const char* q = p + 2;
        std::uint32_t number = 0;
        for (int digits = 0; IsLowerHexDigit(*q); ++q) {
            if (++digits > 8) return Fail(error, "Value too large.");
            number = number * 16 + static_cast<std::uint32_t>(*q <= '9' ? *q - '0' : *q - 'a' + 10);
        }
        value = number;
        p = q;
        return true;
    }

    std::string text;
    int dots = 0;
    int exponents = 0;
    for (const char* q = p;; ++q) {
        const char c = *q;
        const bool sign = (c == '+' || c == '-') && exponents > 0 && (q[-1] == 'e' || q[-1] == 'd');
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'd' || sign)) {
            p = q;
            break;
        }
        if (text.size() == 255) return Fail(error, "Number too long.");
        dots += c == '.';
        exponents += c == 'e' || c == 'd';
        text += c == 'd' ? 'e' : c;
    }
    if (dots > 1 || exponents > 1 || text.back() == '+' || text.back() == '-') return Fail(error, "Invalid number.");

    // The conversion stops before an exponent letter that no digit follows ("1e" is 1).
    value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status == std::errc::result_out_of_range) value = std::strtod(text.c_str(), nullptr);  // inf or 0
    (void)end;
    return true;
}

}  // namespace

struct CKvScriptInterpreter::LoopContext {
    std::int32_t conditionIndex = -1;
    std::vector<std::int32_t> breaks;
};

// ---- Scripts and statements

bool CKvScriptInterpreter::Compile(const CKvString& text, int* errorOffset, CKvString* error) {
    Unload();
    const CKvString copy = text;
    const char* const start = copy.GetText();
    const char* cursor = start;
    bool compiled = true;
    try {
        for (;;) {
            cursor = SkipBlanks(cursor);
            if (*cursor == '\0') break;
            if (!CompileStatement(cursor, nullptr, m_topScope, error)) {
                compiled = false;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        compiled = Fail(error, "Out of memory.");
    }
    if (!compiled) {
        if (errorOffset) *errorOffset = static_cast<int>(cursor - start);
        Unload();
        return false;
    }
    m_loaded = true;
    return true;
}

void CKvScriptInterpreter::Unload() {
    m_statements.clear();  // first: statements point at the variables
    m_topScope.RemoveIf([](const CKvScriptVariable& variable) { return !variable.host; });
    m_innerVariables.clear();
    m_code.clear();
    m_pending.clear();
    m_nesting = 0;
    m_loaded = false;
}

CKvScriptStatement& CKvScriptInterpreter::AppendStatement() {
    return m_statements.emplace_back();
}

bool CKvScriptInterpreter::CompileStatement(const char*& cursor, LoopContext* loop, CKvScriptScope& scope,
                                            CKvString* error) {
    if (m_nesting >= kMaxNesting) return Fail(error, "Out of memory.");
    struct Nest {
        int& depth;
        explicit Nest(int& d) : depth(++d) {}
        ~Nest() { --depth; }
    } nest(m_nesting);

    cursor = SkipBlanks(cursor);
    char terminator = ';';
    if (*cursor == '{') {
        terminator = '}';
        ++cursor;
    }
    for (;;) {
        if (*cursor == terminator) {
            ++cursor;
            return true;
        }
        cursor = SkipBlanks(cursor);
        if (*cursor == '\0' || *cursor == terminator) break;
        if (*cursor == ';') {
            ++cursor;
            continue;
        }
        if (!IsScriptNameStart(*cursor) && *cursor != '#') return Fail(error, "Identifier expected.");
        if (!CompileSimpleStatement(cursor, loop, scope, error)) return false;
        if (terminator == ';') return true;
    }
    if (*cursor == terminator) {
        ++cursor;
        return true;
    }
    return Fail(error, "Unexpected end of script");
}

bool CKvScriptInterpreter::CompileSimpleStatement(const char*& cursor, LoopContext* loop, CKvScriptScope& scope,
                                                  CKvString* error) {
    const char* const start = cursor;
    if (*cursor == '#') return Fail(error, "Unknown directive.");
    ++cursor;
    while (IsScriptNameChar(*cursor) || *cursor == '.') ++cursor;
    const CKvString name(start, static_cast<int>(cursor - start));

    if (name.EqualsNoCase("if")) return CompileIf(cursor, loop, scope, error);
    if (name.EqualsNoCase("while")) return CompileWhile(cursor, scope, error);
    if (name.EqualsNoCase("else")) {
        cursor = start;
        return Fail(error, "Illegal 'else' without matching 'if'.");
    }
    const bool isBreak = name.EqualsNoCase("break");
    if (isBreak || name.EqualsNoCase("continue")) {
        if (!loop) {
            cursor = start;
            return Fail(error, isBreak ? "'break' found, but not in a loop." : "'continue' found, but not in a loop.");
        }
        if (isBreak) loop->breaks.push_back(NextIndex());
        AppendStatement().componentOrJump = isBreak ? 0 : loop->conditionIndex;  // a break is patched later
        cursor = SkipBlanks(cursor);
        if (*cursor != ';')
            return Fail(error, isBreak ? "Missing semicolon after 'break'" : "Missing semicolon after 'continue'");
        ++cursor;
        return true;
    }
    if (IsFunction(name)) {
        // A call statement: built-ins only give a value, so only calls that reach the host are kept.
        const char* semicolon = std::strchr(start, ';');
        if (!semicolon) {
            cursor = start + std::strlen(start);
            return Fail(error, "Missing semicolon.");
        }
        int offset = 0;
        if (!CompileExpression(CKvString(start, static_cast<int>(semicolon - start)), false, scope, offset, error)) {
            cursor = start + offset;
            return false;
        }
        if (m_expressionCallsHost) {
            CKvScriptStatement& statement = AppendStatement();
            statement.code = std::move(m_code);
            statement.componentOrJump = -1;
        }
        m_code.clear();
        cursor = semicolon + 1;
        return true;
    }
    return CompileAssignment(cursor, start, name, loop, scope, error);
}

bool CKvScriptInterpreter::CompileCondition(const char*& cursor, const char* missingParenthesis, CKvScriptScope& scope,
                                            CKvString* error) {
    cursor = SkipBlanks(cursor);
    if (*cursor != '(') return Fail(error, missingParenthesis);
    const char* const open = cursor + 1;
    const char* close = open;
    if (!FindClosingParenthesis(close)) {
        cursor = close;
        return Fail(error, "Missing right parenthesis.");
    }
    const CKvString condition(open, static_cast<int>(close - open));
    if (*SkipBlanks(condition.GetText()) == '\0') {
        cursor = open;
        return Fail(error, "Expression expected.");
    }
    int offset = 0;
    if (!CompileExpression(condition, true, scope, offset, error)) {
        cursor = open + offset;
        return false;
    }
    AppendStatement().code = std::move(m_code);  // its jump index is set once the body is compiled
    m_code.clear();
    cursor = close + 1;
    return true;
}

bool CKvScriptInterpreter::CompileIf(const char*& cursor, LoopContext* loop, CKvScriptScope& scope, CKvString* error) {
    if (!CompileCondition(cursor, "strLeft parenthesis expected after 'if'.", scope, error)) return false;
    const std::int32_t condition = NextIndex() - 1;
    {
        CKvScriptScope thenScope(&scope);
        if (!CompileStatement(cursor, loop, thenScope, error)) return false;
    }
    const char* next = SkipBlanks(cursor);
    if (!IsKeywordAt(next, "else")) {
        m_statements[condition].componentOrJump = NextIndex();
        return true;
    }
    cursor = next + 4;
    const std::int32_t jump = NextIndex();
    AppendStatement();
    m_statements[condition].componentOrJump = NextIndex();
    {
        CKvScriptScope elseScope(&scope);
        if (!CompileStatement(cursor, loop, elseScope, error)) return false;
    }
    m_statements[jump].componentOrJump = NextIndex();
    return true;
}

bool CKvScriptInterpreter::CompileWhile(const char*& cursor, CKvScriptScope& scope, CKvString* error) {
    if (!CompileCondition(cursor, "strLeft parenthesis expected after 'while'.", scope, error)) return false;
    LoopContext loop;
    loop.conditionIndex = NextIndex() - 1;
    {
        CKvScriptScope body(&scope);
        if (!CompileStatement(cursor, &loop, body, error)) return false;
    }
    AppendStatement().componentOrJump = loop.conditionIndex;
    const std::int32_t after = NextIndex();
    m_statements[loop.conditionIndex].componentOrJump = after;
    for (const std::int32_t index : loop.breaks) m_statements[index].componentOrJump = after;
    return true;
}

bool CKvScriptInterpreter::CompileAssignment(const char*& cursor, const char* start, const CKvString& text,
                                             LoopContext* loop, CKvScriptScope& scope, CKvString* error) {
    CKvString name;
    int component = 0;
    const char* message = nullptr;
    if (!ParseVariableName(text, name, component, message)) {
        cursor = start;
        return Fail(error, message);
    }
    CKvScriptVariable* variable = scope.Find(name);
    const bool created = variable == nullptr;
    if (created) {
        if (&scope == &m_topScope) {
            variable = m_topScope.Add(name, std::make_unique<CKvScriptVariable>());
        } else {
            // The body's scope ends with its compilation; its statements keep referring to the variable.
            variable = m_innerVariables.emplace_back(std::make_unique<CKvScriptVariable>()).get();
            scope.AddBorrowed(name, variable);
        }
    }

    cursor = SkipBlanks(cursor);
    if (*cursor == ';') {
        ++cursor;
        return true;
    }
    if (*cursor != '=') return Fail(error, "Assignment or semicolon expected.");
    const char* const expression = cursor + 1;
    const char* semicolon = std::strchr(expression, ';');
    if (!semicolon) {
        cursor = expression + std::strlen(expression);
        return Fail(error, "Missing semicolon.");
    }
    int offset = 0;
    if (!CompileExpression(CKvString(expression, static_cast<int>(semicolon - expression)), true, scope, offset,
                           error)) {
        cursor = expression + offset;
        return false;
    }
    if (created && variable->usedNow) {
        cursor = expression;
        return Fail(error, "A variable can't be used to initialize itself.");
    }
    if (created && m_expressionConstant && !loop) {
        // A constant initialiser is evaluated now; every run restores the value instead of executing it.
        double value = 0;
        CKvString failure;
        if (!Evaluate(m_code, true, value, &failure)) {
            cursor = expression;
            if (failure.IsEmpty()) failure = "Unspecified error.";
            SetScriptError(error, "An error occured while initializing '" + name + "': " + failure);
            return false;
        }
        variable->initial[component] = variable->current[component] = value;
        variable->set[component] = true;
        m_code.clear();
    } else {
        CKvScriptStatement& statement = AppendStatement();
        statement.code = std::move(m_code);
        statement.target = variable;
        statement.componentOrJump = component;
        variable->constant = false;
        m_code.clear();
    }
    cursor = semicolon + 1;
    return true;
}

// ---- Expressions

bool CKvScriptInterpreter::CompileExpression(const CKvString& text, bool resultRequired, CKvScriptScope& scope,
                                             int& errorOffset, CKvString* error) {
    const CKvString copy = text;
    m_expressionCallsHost = false;
    m_code.clear();
    m_pending.clear();
    m_resultRequired = resultRequired;
    const auto nearScopes = [&scope](auto visit) {
        scope.ForEach(visit);
        if (CKvScriptScope* enclosing = scope.GetEnclosing()) enclosing->ForEach(visit);
    };
    nearScopes([](CKvScriptVariable& variable) { variable.usedNow = false; });
    m_expressionConstant = true;

    const char* cursor = copy.GetText();
    m_savedPosition = cursor;
    const bool parsed = ParseExpression(cursor, 0, 0, scope, error);
    errorOffset = static_cast<int>(m_savedPosition - copy.GetText());
    if (!parsed) {
        m_code.clear();
        return false;
    }
    nearScopes([](CKvScriptVariable& variable) { variable.usedEver = variable.usedEver || variable.usedNow; });
    return true;
}

void CKvScriptInterpreter::PushOperator(CKvScriptProcedure procedure, int rank, int depth, int argumentCount,
                                        bool hasResult, int& lastRank) {
    if (rank < lastRank) FlushOperators(depth);
    m_pending.push_back({procedure, depth, argumentCount, hasResult});
    lastRank = rank;
}

void CKvScriptInterpreter::FlushOperators(int depth) {
    while (!m_pending.empty() && m_pending.back().depth == depth) {
        const PendingOperator& pending = m_pending.back();
        CKvScriptInstruction call;
        call.kind = CKvScriptInstruction::EKind::Call;
        call.procedure = pending.procedure;
        call.argumentCount = static_cast<std::uint32_t>(pending.argumentCount);
        call.hasResult = pending.hasResult;
        m_code.push_back(call);
        m_pending.pop_back();
    }
}

const CKvScriptFunction* CKvScriptInterpreter::FindFunction(const CKvString& name, CKvScriptFunction& builtin,
                                                            bool& isHost) const {
    if (const CKvScriptFunction* host = m_hostFunctions.Find(name)) {
        isHost = true;
        return host;
    }
    isHost = false;
    const CKvScriptBuiltin* found = FindScriptBuiltin(name);
    if (!found) return nullptr;
    builtin = {found->procedure, static_cast<std::int32_t>(found->argumentCount), true};
    return &builtin;
}

bool CKvScriptInterpreter::ParseExpression(const char*& cursor, int depth, int argumentsExpected, CKvScriptScope& scope,
                                           CKvString* error) {
    if (depth > kMaxNesting) return Fail(error, "Out of memory.");
    ExpressionLevel level;
    level.depth = depth;
    int n = argumentsExpected;

    const auto prefix = [&](CKvScriptProcedure procedure, int rank) {
        if (level.expect == kAwaitParenthesis) return Fail(error, "Syntax error: missing parenthesis.");
        if (level.expect == kEndOnly) return Fail(error, "Syntax error: missing operator.");
        // A prefix operator after one of higher rank would close that one before it has its operand.
        if (level.prefixRank > rank) return Fail(error, "Syntax error: operator not expected.");
        PushOperator(procedure, rank, depth, 1, true, level.lastRank);
        level.prefixRank = rank;
        level.expect = kStart;
        ++cursor;
        return true;
    };
    const auto binary = [&](CKvScriptProcedure procedure, int rank, int length) {
        PushOperator(procedure, rank, depth, 2, true, level.lastRank);
        level.prefixRank = 0;
        level.expect = kStart;
        cursor += length;
        return true;
    };
    const auto missingOperand = [&] {
        return Fail(error, level.expect == kAwaitParenthesis ? "Syntax error: missing parenthesis."
                                                             : "Syntax error: missing operator.");
    };

    for (;;) {
        cursor = SkipBlanks(cursor);
        const char c = *cursor;
        if (c == '(') {
            if (!(level.expect & kGroup)) return Fail(error, "Misplaced left parenthesis.");
            ++cursor;
            m_savedPosition = cursor;
            const Waiting waiting = level.waiting;
            level.waiting = {};
            if (!ParseExpression(cursor, depth + 1, waiting.active ? waiting.argumentCount : 0, scope, error))
                return false;
            level.expect = waiting.active && !waiting.hasResult ? kEndOnly : kAfterOperand;
            level.prefixRank = 0;
            continue;
        }
        if (c == ')') {
            if (!(level.expect & kClose)) return Fail(error, "Syntax error: missing operand.");
            if (depth == 0) return Fail(error, "Syntax error: no matching left parenthesis.");
            if (n >= 2) return Fail(error, "Too few arguments for this function");
            FlushOperators(depth);
            ++cursor;
            m_savedPosition = cursor;
            return true;
        }
        if (c == ',') {
            if (n <= 1)
                return Fail(error, n == 1 ? "Too many arguments passed to function."
                                          : "Syntax error: comma outside function call.");
            if (!(level.expect & kClose)) return Fail(error, "Syntax error: missing operand.");  // empty argument
            FlushOperators(depth);
            level.lastRank = 0;
            level.prefixRank = 0;
            --n;
            level.expect = kStart;
            ++cursor;
            continue;
        }
        if (c == '-') {
            if (level.expect & kOperator) {
                binary(ScriptOperator::Subtract, Rank::Subtract, 1);
            } else if (!prefix(ScriptOperator::Negate, Rank::Negate)) {
                return false;
            }
            continue;
        }
        if (c == '~') {
            if (level.expect & kOperator) return Fail(error, "Syntax error: unary operator (~) not expected.");
            if (!prefix(ScriptOperator::Complement, Rank::Complement)) return false;
            continue;
        }
        if (c == '!') {
            if (cursor[1] == '=') {
                if (!(level.expect & kOperator)) return Fail(error, "Syntax error: operator not expected.");
                binary(ScriptOperator::NotEqual, Rank::NotEqual, 2);
            } else {
                if (level.expect & kOperator) return Fail(error, "Syntax error: unary operator (!) not expected.");
                if (!prefix(ScriptOperator::Not, Rank::Not)) return false;
            }
            continue;
        }
        if (c != '\0' && std::strchr("*/%+<>=&^|?:", c)) {
            if (!(level.expect & kOperator)) return Fail(error, "Syntax error: operator not expected.");
            const char next = cursor[1];
            switch (c) {
                case '?':
                case ':':
                    return Fail(error, "Unsupported operator.");
                case '=':
                    if (next != '=') return Fail(error, "Syntax error: assignments not allowed.");
                    binary(ScriptOperator::Equal, Rank::Equal, 2);
                    break;
                case '*':
                    binary(ScriptOperator::Multiply, Rank::Multiply, 1);
                    break;
                case '/':
                    binary(ScriptOperator::Divide, Rank::Divide, 1);
                    break;
                case '%':
                    binary(ScriptOperator::Remainder, Rank::Remainder, 1);
                    break;
                case '+':
                    binary(ScriptOperator::Add, Rank::Add, 1);
                    break;
                case '<':
                    if (next == '<')
                        binary(ScriptOperator::ShiftLeft, Rank::ShiftLeft, 2);
                    else if (next == '=')
                        binary(ScriptOperator::LessOrEqual, Rank::LessOrEqual, 2);
                    else
                        binary(ScriptOperator::Less, Rank::Less, 1);
                    break;
                case '>':
                    if (next == '>')
                        binary(ScriptOperator::ShiftRight, Rank::ShiftRight, 2);
                    else if (next == '=')
                        binary(ScriptOperator::GreaterOrEqual, Rank::GreaterOrEqual, 2);
                    else
                        binary(ScriptOperator::Greater, Rank::Greater, 1);
                    break;
                case '&':
                    if (next == '&')
                        binary(ScriptOperator::LogicalAnd, Rank::LogicalAnd, 2);
                    else
                        binary(ScriptOperator::BitAnd, Rank::BitAnd, 1);
                    break;
                case '^':
                    binary(ScriptOperator::BitXor, Rank::BitXor, 1);
                    break;
                case '|':
                    if (next == '|')
                        binary(ScriptOperator::LogicalOr, Rank::LogicalOr, 2);
                    else
                        binary(ScriptOperator::BitOr, Rank::BitOr, 1);
                    break;
                default:
                    break;
            }
            continue;
        }
        if ((c >= '0' && c <= '9') || c == '.') {
            if (!(level.expect & kOperand)) return missingOperand();
            CKvScriptInstruction operand;
            if (!ParseNumber(cursor, operand.value, error)) return false;
            m_code.push_back(operand);
            level.expect = kAfterOperand;
            level.prefixRank = 0;
            continue;
        }
        if (IsScriptNameStart(c)) {
            if (!ParseName(cursor, level, scope, error)) return false;
            level.prefixRank = 0;
            continue;
        }
        if (c == '\0') {
            if (!(level.expect & kEnd)) return Fail(error, "Unexpected end of expression.");
            if (depth > 0) return Fail(error, "Syntax error: missing right parenthesis.");
            FlushOperators(0);
            return true;
        }
        return Fail(error, "Invalid character in expression.");
    }
}

bool CKvScriptInterpreter::ParseName(const char*& cursor, ExpressionLevel& level, CKvScriptScope& scope,
                                     CKvString* error) {
    const char* const start = cursor;
    while (IsScriptNameChar(*cursor)) ++cursor;
    CKvString name(start, static_cast<int>(cursor - start));
    const auto missingOperand = [&] {
        return Fail(error, level.expect == kAwaitParenthesis ? "Syntax error: missing parenthesis."
                                                             : "Syntax error: missing operator.");
    };

    if (CKvScriptVariable* variable = scope.Find(name)) {
        variable->usedNow = true;
        if (!variable->constant) m_expressionConstant = false;
        if (!(level.expect & kOperand)) return missingOperand();
        CKvScriptInstruction operand;
        operand.variable = variable;
        operand.component = 0;
        if (*cursor == '.') {
            operand.component = ComponentIndex(cursor[1]);
            if (operand.component < 0 || IsScriptNameChar(cursor[2]))
                return Fail(error, "Syntax error: invalid vector coordinate.");
            cursor += 2;
        }
        m_code.push_back(operand);
        level.expect = kAfterOperand;
        return true;
    }
    CKvScriptInstruction constant;
    if (FindScriptConstant(name, constant.value)) {
        if (!(level.expect & kOperand)) return missingOperand();
        m_code.push_back(constant);
        level.expect = kAfterOperand;
        return true;
    }

    // A function; host function names may hold one dot.
    if (*cursor == '.') {
        ++cursor;
        while (IsScriptNameChar(*cursor)) ++cursor;
        name = CKvString(start, static_cast<int>(cursor - start));
    }
    CKvScriptFunction builtin;
    bool isHost = false;
    const CKvScriptFunction* function = FindFunction(name, builtin, isHost);
    if (!function) return Fail(error, "Unknown identifier.");
    if (isHost) {
        m_expressionConstant = false;
        m_expressionCallsHost = true;
    }
    if (!(level.expect & kFunction)) return Fail(error, "Syntax error: missing operator.");
    if (!function->hasResult && (m_resultRequired || !m_code.empty() || !m_pending.empty()))
        return Fail(error, "Function without return value used in expression.");
    PushOperator(function->procedure, Rank::Call, level.depth, function->argumentCount, function->hasResult,
                 level.lastRank);
    if (function->argumentCount > 0) {
        level.waiting = {true, function->argumentCount, function->hasResult};
        level.expect = kAwaitParenthesis;
        return true;
    }
    cursor = SkipBlanks(cursor);
    if (*cursor != '(') return Fail(error, "Expected left parenthesis after function name");
    cursor = SkipBlanks(cursor + 1);
    if (*cursor != ')') return Fail(error, "Too many arguments passed to function");
    ++cursor;
    m_savedPosition = cursor;
    level.expect = function->hasResult ? kAfterOperand : kEndOnly;
    return true;
}
