// The interpreter object, its variables and host interface, and the evaluator of compiled code. The compiler
// is in ScriptCompiler.cpp.

#include "core/ScriptInterpreter.h"

#include <cmath>
#include <new>

#include "core/AsciiCase.h"
#include "core/ScriptBuiltins.h"

// ---- Scopes

CKvScriptVariable* CKvScriptScope::Find(const CKvString& name) const {
    for (const CKvScriptScope* scope = this; scope; scope = scope->m_enclosing)
        if (CKvScriptVariable* variable = scope->m_names.Find(name)) return variable;
    return nullptr;
}

CKvScriptVariable* CKvScriptScope::Add(const CKvString& name, std::unique_ptr<CKvScriptVariable> variable) {
    CKvScriptVariable* added = m_owned.emplace_back(std::move(variable)).get();
    m_names.Set(name, added);
    return added;
}

const CKvString* CKvScriptScope::NameAt(std::uint32_t index) const {
    for (const CKvScriptScope* scope = this; scope; scope = scope->m_enclosing) {
        if (index < scope->m_names.GetCount()) return &scope->m_names.GetEntry(index).key;
        index -= scope->m_names.GetCount();
    }
    return nullptr;
}

// ---- Variable names

bool CKvScriptInterpreter::ParseVariableName(const CKvString& text, CKvString& name, int& component,
                                             const char*& message) {
    const int dot = text.FindChar('.');
    if (dot >= 0 && text.FindChar('.', dot + 1) >= 0) {
        message = "Too many dots in variable name.";
        return false;
    }
    component = 0;
    if (dot >= 0) {
        component = dot + 2 == text.GetLength() ? ComponentIndex(text.GetAt(dot + 1)) : -1;
        if (component < 0) {
            message = "Invalid vector coordinate.";
            return false;
        }
    }
    name = dot >= 0 ? text.Left(dot) : text;
    bool valid = !name.IsEmpty() && IsScriptNameStart(name.GetAt(0));
    for (char c : name) valid = valid && IsScriptNameChar(c);
    if (!valid) {
        message = "Invalid character in variable name.";
        return false;
    }
    return true;
}

int CKvScriptInterpreter::ComponentIndex(char letter) {
    switch (AsciiLower(letter)) {
        case 'x':
        case 'r':
            return 0;
        case 'y':
        case 'g':
            return 1;
        case 'z':
        case 'b':
            return 2;
        case 'w':
        case 'a':
            return 3;
        default:
            return -1;
    }
}

// ---- Host interface

CKvScriptInterpreter::~CKvScriptInterpreter() = default;

bool CKvScriptInterpreter::SetVector(const CKvString& name, std::span<const double> values) {
    static const char* const kComponents[] = {".x", ".y", ".z", ".w"};
    for (std::size_t c = 0; c < values.size() && c < 4; ++c)
        if (!SetVariable(name + CKvString(kComponents[c]), nullptr, values[c])) return false;
    return true;
}

bool CKvScriptInterpreter::SetVariable(const CKvString& text, CKvString* error, double value) {
    CKvString name;
    int c = 0;
    const char* message = nullptr;
    if (!ParseVariableName(text, name, c, message)) {
        SetScriptError(error, CKvString(message));
        return false;
    }
    if (CKvScriptVariable* variable = m_topScope.Find(name)) {
        if (value != kDeclareOnly) {
            variable->current[c] = value;
            if (!variable->set[c]) {
                variable->set[c] = true;
                variable->initial[c] = value;
            }
        }
        return true;
    }
    if (IsFunction(name)) {
        SetScriptError(error, CKvString("Variable name collides with an existing function."));
        return false;
    }
    auto variable = std::make_unique<CKvScriptVariable>();
    variable->host = true;
    variable->constant = false;
    if (value != kDeclareOnly) {
        variable->current[c] = variable->initial[c] = value;
        variable->set[c] = true;
    }
    m_topScope.Add(name, std::move(variable));
    return true;
}

void CKvScriptInterpreter::SetExistingVariable(const CKvString& text, double value) {
    CKvString name;
    int c = 0;
    const char* message = nullptr;
    if (!ParseVariableName(text, name, c, message)) return;
    if (CKvScriptVariable* variable = m_topScope.Find(name)) {
        variable->current[c] = value;
        if (!variable->set[c]) {
            variable->set[c] = true;
            variable->initial[c] = value;
        }
    }
}

double CKvScriptInterpreter::GetVariable(const CKvString& text, double fallback) const {
    CKvString name;
    int c = 0;
    const char* message = nullptr;
    if (!ParseVariableName(text, name, c, message)) return 0;
    const CKvScriptVariable* variable = m_topScope.Find(name);
    return variable ? variable->current[c] : fallback;
}

const CKvString* CKvScriptInterpreter::GetVariableName(std::uint32_t index) const {
    return m_topScope.NameAt(index);
}

void CKvScriptInterpreter::ResetVariables() {
    m_topScope.ForEach([](CKvScriptVariable& variable) {
        if (!variable.host) return;
        for (int c = 0; c < 4; ++c)
            if (variable.set[c]) variable.current[c] = variable.initial[c];
    });
}

bool CKvScriptInterpreter::IsVariableUsed(const CKvString& text) const {
    CKvString name;
    int c = 0;
    const char* message = nullptr;
    if (!ParseVariableName(text, name, c, message)) return false;
    const CKvScriptVariable* variable = m_topScope.Find(name);
    return variable && variable->usedEver;
}

bool CKvScriptInterpreter::RegisterFunction(const CKvString& name, CKvScriptProcedure procedure, int argumentCount,
                                            bool hasResult, CKvString* error) {
    if (name.IsEmpty() || !IsScriptNameStart(name.GetAt(0))) {
        SetScriptError(error, CKvString("Function name starts with an invalid character."));
        return false;
    }
    int dots = 0;
    for (char c : name) {
        if (c == '.' && ++dots > 1) {
            SetScriptError(error, CKvString("Too many dots in function name."));
            return false;
        }
        if (c != '.' && !IsScriptNameChar(c)) {
            SetScriptError(error, CKvString("Invalid character in function name."));
            return false;
        }
    }
    if (argumentCount < 0) {
        SetScriptError(error, CKvString("Invalid argument count."));
        return false;
    }
    double constant = 0;
    if (m_topScope.Find(name)) {
        SetScriptError(error, CKvString("Function name collides with an existing variable."));
        return false;
    }
    if (FindScriptConstant(name, constant)) {
        SetScriptError(error, CKvString("Function name collides with an existing constant."));
        return false;
    }
    m_hostFunctions.Set(name,
                        std::make_unique<CKvScriptFunction>(CKvScriptFunction{procedure, argumentCount, hasResult}));
    return true;
}

bool CKvScriptInterpreter::IsFunction(const CKvString& name) const {
    return m_hostFunctions.Contains(name) || FindScriptBuiltin(name) != nullptr;
}

// ---- Evaluation

namespace {
bool Fail(CKvString* error, const char* message) {
    SetScriptError(error, CKvString(message));
    return false;
}
}  // namespace

bool CKvScriptInterpreter::Evaluate(const std::vector<CKvScriptInstruction>& code, bool resultRequired, double& value,
                                    CKvString* error) {
    if (code.empty()) {
        SetScriptError(error, CKvString("No code."));
        return false;
    }
    // `top` is the index of the top slot, -1 when the stack is empty.
    std::ptrdiff_t top = -1;
    // The stack grows by 8 slots when it is full, and is kept for the next evaluation.
    const auto reserve = [this](std::ptrdiff_t slot) {
        if (static_cast<std::size_t>(slot) < m_stack.size()) return true;
        try {
            m_stack.resize(static_cast<std::size_t>(slot) + 8);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    };
    for (const CKvScriptInstruction& step : code) {
        if (step.kind == CKvScriptInstruction::EKind::Operand) {
            if (!reserve(++top)) return Fail(error, "Out of memory.");
            m_stack[top] = step.variable ? step.variable->current[step.component] : step.value;
            continue;
        }
        const auto n = static_cast<std::ptrdiff_t>(step.argumentCount);
        const std::ptrdiff_t first = top - n + 1;
        if (first < 0) {
            // The compiler never emits a call without its arguments; refuse rather than read below the stack.
            SetScriptError(error, CKvString("Internal interpreter error (expression yielded no result)."));
            return false;
        }
        if (!reserve(first)) return Fail(error, "Out of memory.");
        if (error) error->Assign("");
        if (!step.procedure(&m_stack[first], error)) {
            if (error && error->IsEmpty()) *error = "Unspecified error.";
            return false;
        }
        top = step.hasResult ? first : first - 1;
    }
    if (top != 0) {
        if (!resultRequired) return true;
        SetScriptError(error, CKvString("Internal interpreter error (expression yielded no result)."));
        return false;
    }
    value = m_stack[0];
    return true;
}

bool CKvScriptInterpreter::Run(CKvString* error) {
    if (!m_loaded) {
        SetScriptError(error, CKvString("No script loaded."));
        return false;
    }
    if (error) error->Assign("");

    const auto reset = [](CKvScriptVariable& variable) {
        for (int c = 0; c < 4; ++c)
            if (variable.set[c]) variable.current[c] = variable.initial[c];
    };
    for (const auto& variable : m_innerVariables) reset(*variable);
    m_topScope.ForEach([&](CKvScriptVariable& variable) {
        if (!variable.host) reset(variable);
    });

    CKvString message;
    std::size_t i = 0;
    while (i < m_statements.size()) {
        const CKvScriptStatement& statement = m_statements[i];
        if (statement.code.empty()) {
            i = static_cast<std::size_t>(statement.componentOrJump);
            continue;
        }
        double value = 0;
        if (!Evaluate(statement.code, statement.target != nullptr, value, error ? &message : nullptr)) {
            if (message.IsEmpty()) message = "Unspecified error.";
            SetScriptError(error, "An error occured while executing script: " + message);
            return false;
        }
        if (statement.target) {
            statement.target->current[statement.componentOrJump] = value;
            ++i;
        } else if (statement.componentOrJump >= 0) {
            i = std::fabs(value) <= 1e-12 ? static_cast<std::size_t>(statement.componentOrJump) : i + 1;
        } else {
            ++i;
        }
    }
    return true;
}
