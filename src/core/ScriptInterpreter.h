#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/String.h"
#include "core/StringMap.h"

/// A procedure of the script machine: an operator, a built-in or a host function. Its n arguments lie in
/// consecutive slots from `args`; it writes its result into `args[0]`. On failure it returns false and, when
/// `error` is given, a message of at most 255 characters.
using CKvScriptProcedure = bool (*)(double* args, CKvString* error);

/// One script or host variable: four components x, y, z, w (equally r, g, b, a).
struct CKvScriptVariable {
    double initial[4] = {};  ///< restored by `Run` (script variables) or `ResetVariables` (host variables)
    bool set[4] = {};        ///< per component: it has an initial value
    double current[4] = {};
    bool host = false;      ///< created by the host program with `SetVariable`
    bool constant = true;   ///< its value is known while compiling (never for host variables)
    bool usedEver = false;  ///< referenced by a successfully compiled expression
    bool usedNow = false;   ///< referenced by the expression being compiled
};

/// One step of postfix code.
struct CKvScriptInstruction {
    enum class EKind : std::uint8_t { Operand = 0, Call = 1 };

    EKind kind = EKind::Operand;
    double value = 0;                        ///< constant operand
    CKvScriptVariable* variable = nullptr;   ///< variable operand (null: a constant)
    std::int32_t component = -1;             ///< variable operand: 0 to 3; -1 for a constant
    CKvScriptProcedure procedure = nullptr;  ///< call
    std::uint32_t argumentCount = 0;         ///< call
    bool hasResult = false;                  ///< call: the procedure leaves a value
};

/// One compiled statement. Without code it is a jump; with a target an assignment; otherwise a condition
/// (jump index at or above 0, taken when the value is false) or a call statement (jump index -1).
struct CKvScriptStatement {
    std::vector<CKvScriptInstruction> code;
    CKvScriptVariable* target = nullptr;
    std::int32_t componentOrJump = 0;
};

/// A function that a script can call.
struct CKvScriptFunction {
    CKvScriptProcedure procedure = nullptr;
    std::int32_t argumentCount = 0;
    bool hasResult = true;
};

/// A level of names: the top scope of a script, or the body of an `if`, `else` or `while` while it compiles.
/// Names compare without regard to case and keep the spelling of their first creation; entries run in the order
/// of the CRC-32 of the upper-cased name. Lookups go on into the enclosing scopes.
class CKvScriptScope {
public:
    explicit CKvScriptScope(CKvScriptScope* enclosing = nullptr) : m_enclosing(enclosing) {}

    /// The variable of that name here or in an enclosing scope; null when there is none.
    [[nodiscard]] CKvScriptVariable* Find(const CKvString& name) const;
    /// Adds a variable that this scope owns (the top scope's variables).
    CKvScriptVariable* Add(const CKvString& name, std::unique_ptr<CKvScriptVariable> variable);
    /// Adds a variable that lives elsewhere (a body's variables, owned by the interpreter).
    void AddBorrowed(const CKvString& name, CKvScriptVariable* variable) { m_names.Set(name, variable); }
    /// The name of the index-th entry, this scope first and then the enclosing chain; null past the end.
    [[nodiscard]] const CKvString* NameAt(std::uint32_t index) const;
    /// Removes (and deletes, when owned) every variable that `remove` selects.
    template <class Predicate>
    void RemoveIf(Predicate remove) {
        std::vector<CKvString> doomed;
        for (const auto& entry : m_names)
            if (remove(*entry.value)) doomed.push_back(entry.key);
        for (const CKvString& name : doomed) {
            CKvScriptVariable* variable = m_names.Find(name);
            m_names.Set(name, nullptr);
            std::erase_if(m_owned, [variable](const auto& owned) { return owned.get() == variable; });
        }
    }
    template <class Visit>
    void ForEach(Visit visit) const {
        for (const auto& entry : m_names) visit(*entry.value);
    }
    [[nodiscard]] CKvScriptScope* GetEnclosing() const { return m_enclosing; }

private:
    CKvStringMap<CKvScriptVariable> m_names{128, EKvKeyCase::Insensitive};
    std::vector<std::unique_ptr<CKvScriptVariable>> m_owned;
    CKvScriptScope* m_enclosing;
};

/// The interpreter of the small numeric script language of shader declarations, LUT files and effects:
/// assignments, `if`/`else`, `while`, `break`, `continue` and calls over four-component double variables.
/// A script is compiled once and run many times. Host variables, declared by the host before compiling, carry
/// values in and out; script variables start from their initial values on every run.
///
/// Every failure is reported as false plus, when an error string is given, one message of at most 255
/// characters. One interpreter serves one thread at a time.
class CKvScriptInterpreter {
public:
    /// The value that `SetVariable` takes as "declare only": the largest finite double.
    static constexpr double kDeclareOnly = 1.7976931348623157e308;

    CKvScriptInterpreter() = default;
    CKvScriptInterpreter(const CKvScriptInterpreter&) = delete;
    CKvScriptInterpreter& operator=(const CKvScriptInterpreter&) = delete;
    virtual ~CKvScriptInterpreter();

    /// Compiles a whole script, unloading the previous one first. On failure the interpreter is unloaded and
    /// `errorOffset` receives the offset in characters at which compilation stopped.
    [[nodiscard]] bool Compile(const CKvString& text, int* errorOffset = nullptr, CKvString* error = nullptr);
    /// Discards the compiled script and the script's own variables; host variables and functions stay.
    void Unload();
    [[nodiscard]] bool IsLoaded() const { return m_loaded; }
    /// Runs the compiled script once. A loop whose condition never becomes false does not end.
    [[nodiscard]] bool Run(CKvString* error = nullptr);

    /// Sets a component ("name" is component x, or "name.c") of a variable, creating a host variable when the
    /// name is unknown. `kDeclareOnly` declares without giving a value.
    [[nodiscard]] bool SetVariable(const CKvString& name, CKvString* error, double value);
    /// Sets the components "name.x", "name.y", "name.z" and "name.w" of a vector from `values`, as many as it
    /// holds (at most four), as `SetVariable` does; false when one of them is refused.
    [[nodiscard]] bool SetVector(const CKvString& name, std::span<const double> values);
    /// Sets a component of an existing variable; nothing happens for an unknown or malformed name.
    void SetExistingVariable(const CKvString& name, double value);
    /// The current value of a component; `fallback` for an unknown name, 0 for a malformed one.
    [[nodiscard]] double GetVariable(const CKvString& name, double fallback) const;
    /// The name of the index-th variable of the top scope; null past the end.
    [[nodiscard]] const CKvString* GetVariableName(std::uint32_t index) const;
    /// Every host variable back to its initial values.
    void ResetVariables();
    /// Whether a successfully compiled expression referenced the variable.
    [[nodiscard]] bool IsVariableUsed(const CKvString& name) const;
    /// Registers or replaces a host function; names may hold one dot.
    [[nodiscard]] bool RegisterFunction(const CKvString& name, CKvScriptProcedure procedure, int argumentCount,
                                        bool hasResult, CKvString* error);
    /// Whether the name is a built-in or a registered host function.
    [[nodiscard]] bool IsFunction(const CKvString& name) const;

    /// Splits "name" or "name.c" into the name proper and a component 0 to 3. False with one of the messages
    /// "Too many dots in variable name.", "Invalid vector coordinate." or "Invalid character in variable name.".
    [[nodiscard]] static bool ParseVariableName(const CKvString& text, CKvString& name, int& component,
                                                const char*& message);
    /// x and r 0, y and g 1, z and b 2, w and a 3, in either case; -1 for any other letter.
    [[nodiscard]] static int ComponentIndex(char letter);

private:
    struct LoopContext;
    struct PendingOperator {
        CKvScriptProcedure procedure;
        int depth;
        int argumentCount;
        bool hasResult;
    };
    /// A function name read whose "(" is still to come.
    struct Waiting {
        bool active = false;
        int argumentCount = 0;
        bool hasResult = true;
    };
    /// The parser's state on one parenthesis level.
    struct ExpressionLevel {
        int depth = 0;
        unsigned expect = 2 | 4 | 8;  // an operand, a function or "("
        int lastRank = 0;             // of the last operator pushed on this level
        int prefixRank = 0;           // of the prefix operator just read, 0 after any other token
        Waiting waiting;
    };

    // Compilation (ScriptCompiler.cpp).
    [[nodiscard]] bool CompileStatement(const char*& cursor, LoopContext* loop, CKvScriptScope& scope,
                                        CKvString* error);
    [[nodiscard]] bool CompileSimpleStatement(const char*& cursor, LoopContext* loop, CKvScriptScope& scope,
                                              CKvString* error);
    [[nodiscard]] bool CompileCondition(const char*& cursor, const char* keyword, CKvScriptScope& scope,
                                        CKvString* error);
    [[nodiscard]] bool CompileIf(const char*& cursor, LoopContext* loop, CKvScriptScope& scope, CKvString* error);
    [[nodiscard]] bool CompileWhile(const char*& cursor, CKvScriptScope& scope, CKvString* error);
    [[nodiscard]] bool CompileAssignment(const char*& cursor, const char* start, const CKvString& name,
                                         LoopContext* loop, CKvScriptScope& scope, CKvString* error);
    [[nodiscard]] bool CompileExpression(const CKvString& text, bool resultRequired, CKvScriptScope& scope,
                                         int& errorOffset, CKvString* error);
    [[nodiscard]] bool ParseExpression(const char*& cursor, int depth, int argumentsExpected, CKvScriptScope& scope,
                                       CKvString* error);
    [[nodiscard]] bool ParseName(const char*& cursor, ExpressionLevel& level, CKvScriptScope& scope, CKvString* error);
    void PushOperator(CKvScriptProcedure procedure, int rank, int depth, int argumentCount, bool hasResult,
                      int& lastRank);
    void FlushOperators(int depth);
    /// The host function of that name, else the built-in (copied into `builtin`); null when there is none.
    [[nodiscard]] const CKvScriptFunction* FindFunction(const CKvString& name, CKvScriptFunction& builtin,
                                                        bool& isHost) const;
    CKvScriptStatement& AppendStatement();
    [[nodiscard]] std::int32_t NextIndex() const { return static_cast<std::int32_t>(m_statements.size()); }

    // Evaluation (ScriptInterpreter.cpp).
    [[nodiscard]] bool Evaluate(const std::vector<CKvScriptInstruction>& code, bool resultRequired, double& value,
                                CKvString* error);

    CKvScriptScope m_topScope;
    std::vector<std::unique_ptr<CKvScriptVariable>> m_innerVariables;  // created in bodies; owned here
    CKvOwningStringMap<CKvScriptFunction> m_hostFunctions{128, EKvKeyCase::Insensitive};
    std::vector<CKvScriptStatement> m_statements;
    bool m_loaded = false;

    // Compile state, reset by each expression.
    std::vector<CKvScriptInstruction> m_code;
    std::vector<PendingOperator> m_pending;
    const char* m_savedPosition = nullptr;  // where an expression's failure is reported
    int m_nesting = 0;                      // statements inside statements
    bool m_expressionConstant = false;
    bool m_expressionCallsHost = false;
    bool m_resultRequired = false;

    // The evaluator's stack; kept between runs so that a run allocates nothing once it has grown.
    std::vector<double> m_stack;
};
