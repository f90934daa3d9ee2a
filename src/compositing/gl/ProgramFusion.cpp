// Joining two fragment programs over their tokens: each statement is split into names, numbers, punctuation
// and the space between them, rewritten token by token, and written back with its spacing.
#include "compositing/gl/ProgramFusion.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

namespace {

constexpr std::string_view kHeader = "!!ARBfp1.0";
constexpr std::string_view kColour = "fuse_colour";  // the first program's colour, read by the second

enum class EToken { Name, Number, Space, Punct };

struct Token {
    EToken kind;
    std::string text;
};

using Statement = std::vector<Token>;

bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c));
}
bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

Statement Tokenise(std::string_view text) {
    Statement tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const std::size_t start = i;
        EToken kind = EToken::Punct;
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            kind = EToken::Space;
        } else if (IsNameStart(c)) {
            while (i < text.size() && IsNameChar(text[i])) ++i;
            kind = EToken::Name;
        } else if (IsDigit(c) || (c == '.' && i + 1 < text.size() && IsDigit(text[i + 1]) &&
                                  (tokens.empty() || tokens.back().kind != EToken::Name))) {
            // A number; "0..3" is a range of two, and "r0.x" a name and its swizzle.
            while (i < text.size() && IsDigit(text[i])) ++i;
            if (i < text.size() && text[i] == '.' && !(i + 1 < text.size() && text[i + 1] == '.')) {
                ++i;
                while (i < text.size() && IsDigit(text[i])) ++i;
            }
            if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
                if (j < text.size() && IsDigit(text[j])) {
                    i = j;
                    while (i < text.size() && IsDigit(text[i])) ++i;
                }
            }
            kind = EToken::Number;
        } else if (c == '.' && i + 1 < text.size() && text[i + 1] == '.') {
            i += 2;
        } else {
            ++i;
        }
        tokens.push_back({kind, std::string(text.substr(start, i - start))});
    }
    return tokens;
}

/// The program's statements without header, comments and "END"; null when the text is not a fragment program.
std::optional<std::vector<Statement>> Statements(std::string_view text) {
    std::string body;
    // Comments run from "#" to the end of the line.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            if (i == text.size()) break;
        }
        body += text[i];
    }
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || body.compare(first, kHeader.size(), kHeader) != 0) return std::nullopt;
    body.erase(0, first + kHeader.size());
    const std::size_t last = body.find_last_not_of(" \t\r\n");
    if (last == std::string::npos || last < 2 || body.compare(last - 2, 3, "END") != 0) return std::nullopt;
    body.erase(last - 2);
    std::vector<Statement> statements;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find(';', start);
        if (end == std::string::npos) end = body.size();
        Statement statement = Tokenise(std::string_view(body).substr(start, end - start));
        const bool empty = std::all_of(statement.begin(), statement.end(),
                                       [](const Token& token) { return token.kind == EToken::Space; });
        if (!empty) statements.push_back(std::move(statement));
        start = end + 1;
    }
    return statements;
}

/// The indices of the non-space tokens of a statement.
std::vector<std::size_t> Solid(const Statement& statement) {
    std::vector<std::size_t> solid;
    for (std::size_t i = 0; i < statement.size(); ++i)
        if (statement[i].kind != EToken::Space) solid.push_back(i);
    return solid;
}

bool Is(const Statement& s, const std::vector<std::size_t>& solid, std::size_t at, std::string_view text) {
    return at < solid.size() && s[solid[at]].text == text;
}

/// Whether `a . b` starts at solid token `at`.
bool IsMember(const Statement& s, const std::vector<std::size_t>& solid, std::size_t at, std::string_view a,
              std::string_view b) {
    return Is(s, solid, at, a) && Is(s, solid, at + 1, ".") && Is(s, solid, at + 2, b);
}

std::string Keyword(const Statement& s) {
    const std::vector<std::size_t> solid = Solid(s);
    if (solid.empty()) return {};
    std::string word = s[solid.front()].text;
    for (char& c : word) c = char(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

/// The names a program declares.
std::set<std::string> Declared(const std::vector<Statement>& statements) {
    std::set<std::string> names;
    for (const Statement& s : statements) {
        const std::string keyword = Keyword(s);
        const std::vector<std::size_t> solid = Solid(s);
        if (keyword == "TEMP" || keyword == "ADDRESS") {
            for (std::size_t k = 1; k < solid.size(); ++k)
                if (s[solid[k]].kind == EToken::Name) names.insert(s[solid[k]].text);
        } else if (keyword == "PARAM" || keyword == "ATTRIB" || keyword == "OUTPUT" || keyword == "ALIAS") {
            if (solid.size() > 1 && s[solid[1]].kind == EToken::Name) names.insert(s[solid[1]].text);
        }
    }
    return names;
}

/// The numbers inside `texture[...]` or `program.local[...]` (both ends of a range), with their token indices.
struct IndexUse {
    std::size_t token;
    std::uint32_t value;
};
std::vector<IndexUse> Indices(const Statement& s, bool texture) {
    std::vector<IndexUse> uses;
    const std::vector<std::size_t> solid = Solid(s);
    for (std::size_t k = 0; k < solid.size(); ++k) {
        std::size_t open = 0;
        if (texture && Is(s, solid, k, "texture") && Is(s, solid, k + 1, "["))
            open = k + 1;
        else if (!texture && IsMember(s, solid, k, "program", "local") && Is(s, solid, k + 3, "["))
            open = k + 3;
        else
            continue;
        for (std::size_t j = open + 1; j < solid.size() && !Is(s, solid, j, "]"); ++j)
            if (s[solid[j]].kind == EToken::Number)
                uses.push_back({solid[j], std::uint32_t(std::stoul(s[solid[j]].text))});
    }
    return uses;
}

/// Prefixes every use of a declared name; a name after "." is a swizzle or a member, never a variable.
void Rename(std::vector<Statement>& statements, const std::set<std::string>& names, const std::string& prefix) {
    for (Statement& s : statements) {
        const std::vector<std::size_t> solid = Solid(s);
        for (std::size_t k = 0; k < solid.size(); ++k) {
            Token& token = s[solid[k]];
            if (token.kind != EToken::Name || !names.count(token.text)) continue;
            if (k > 0 && s[solid[k - 1]].text == ".") continue;
            token.text = prefix + token.text;
        }
    }
}

/// The first program writes its colour into the temporary; false when it writes anything it cannot keep.
bool DivertColour(std::vector<Statement>& statements) {
    bool writes = false;
    for (Statement& s : statements) {
        const std::string keyword = Keyword(s);
        if (keyword == "KIL" || keyword == "OUTPUT" || keyword == "OPTION") return false;
        const std::vector<std::size_t> solid = Solid(s);
        for (std::size_t k = 0; k < solid.size(); ++k) {
            if (IsMember(s, solid, k, "result", "depth")) return false;
            if (!IsMember(s, solid, k, "result", "color")) continue;
            if (Is(s, solid, k + 3, "[")) return false;  // several draw buffers
            s[solid[k]].text = kColour;
            s[solid[k + 1]].text.clear();
            s[solid[k + 2]].text.clear();
            writes = true;
        }
    }
    return writes;
}

/// The second program's read of its input at its own coordinate becomes a copy of the temporary; false when it
/// reads the input or the coordinates in any other way.
bool ReadColour(std::vector<Statement>& statements) {
    bool reads = false;
    for (Statement& s : statements) {
        const std::string keyword = Keyword(s);
        if (keyword == "OPTION") return false;
        const std::vector<std::size_t> solid = Solid(s);
        // TEX[_SAT] dst, fragment.texcoord[0], texture[0], RECT
        std::size_t comma = 1;
        while (comma < solid.size() && !Is(s, solid, comma, ",")) ++comma;
        std::size_t k = comma + 1;
        bool input = (keyword == "TEX" || keyword == "TEX_SAT") && IsMember(s, solid, k, "fragment", "texcoord");
        if (input) {
            k += 3;
            if (Is(s, solid, k, "[")) {
                input = Is(s, solid, k + 1, "0") && Is(s, solid, k + 2, "]");
                k += 3;
            }
            input = input && Is(s, solid, k, ",") && Is(s, solid, k + 1, "texture") && Is(s, solid, k + 2, "[") &&
                    Is(s, solid, k + 3, "0") && Is(s, solid, k + 4, "]") && Is(s, solid, k + 5, ",") &&
                    Is(s, solid, k + 6, "RECT") && k + 7 == solid.size();
        }
        if (input) {
            std::string copy = keyword == "TEX_SAT" ? "MOV_SAT " : "MOV ";
            for (std::size_t j = 1; j < comma; ++j) copy += s[solid[j]].text;
            copy += ", ";
            copy += kColour;
            s = Tokenise(copy);
            reads = true;
            continue;
        }
        for (std::size_t j = 0; j < solid.size(); ++j)
            if (IsMember(s, solid, j, "fragment", "texcoord") || IsMember(s, solid, j, "fragment", "position"))
                return false;
        for (const IndexUse& use : Indices(s, true))
            if (use.value == 0) return false;
    }
    return reads;
}

/// Bindings and texture references of a program as spans by first unit.
std::optional<CKvUnitSpans> UnitsOf(const std::vector<Statement>& statements, const CKvUnitSpans& bound) {
    CKvUnitSpans spans = bound;
    std::array<bool, CKvFusedProgram::kUnits> covered{};
    for (std::uint32_t u = 0; u < CKvFusedProgram::kUnits; ++u)
        for (std::uint32_t j = u; j < u + spans[u] && j < CKvFusedProgram::kUnits; ++j) covered[j] = true;
    for (const Statement& s : statements)
        for (const IndexUse& use : Indices(s, true)) {
            if (use.value >= CKvFusedProgram::kUnits) return std::nullopt;
            if (!covered[use.value]) {
                spans[use.value] = 1;
                covered[use.value] = true;
            }
        }
    return spans;
}

std::string Join(const std::vector<Statement>& statements) {
    std::string text;
    for (const Statement& s : statements) {
        for (const Token& token : s) text += token.text;
        text += ";\n";
    }
    return text;
}

}  // namespace

std::optional<CKvFusedProgram> FuseFragmentPrograms(std::string_view first, std::string_view second,
                                                    const CKvUnitSpans& firstBound, const CKvUnitSpans& secondBound) {
    auto a = Statements(first);
    auto b = Statements(second);
    if (!a || !b) return std::nullopt;
    const std::set<std::string> namesA = Declared(*a), namesB = Declared(*b);
    for (const std::set<std::string>* names : {&namesA, &namesB})
        for (const std::string& name : *names)
            if (name.rfind("fuse", 0) == 0) return std::nullopt;
    if (!DivertColour(*a) || !ReadColour(*b)) return std::nullopt;
    Rename(*a, namesA, "fuse0_");
    Rename(*b, namesB, "fuse1_");

    CKvFusedProgram fused;
    // The second's locals above the highest of the first's.
    for (const Statement& s : *a)
        for (const IndexUse& use : Indices(s, false)) fused.localOffset = std::max(fused.localOffset, use.value + 1);
    fused.localCount = fused.localOffset;
    for (Statement& s : *b)
        for (const IndexUse& use : Indices(s, false)) {
            s[use.token].text = std::to_string(use.value + fused.localOffset);
            fused.localCount = std::max(fused.localCount, use.value + fused.localOffset + 1);
        }

    // The second's units: where they are if the first leaves them free, else on the lowest free run.
    const auto unitsA = UnitsOf(*a, firstBound), unitsB = UnitsOf(*b, secondBound);
    if (!unitsA || !unitsB) return std::nullopt;
    constexpr std::uint32_t kUnits = CKvFusedProgram::kUnits;
    std::array<bool, kUnits> taken{};
    taken[0] = true;
    for (std::uint32_t u = 0; u < kUnits; ++u)
        for (std::uint32_t j = u; j < u + (*unitsA)[u]; ++j) {
            if (j >= kUnits) return std::nullopt;
            taken[j] = true;
        }
    for (std::uint32_t u = 0; u < kUnits; ++u) fused.unitMap[u] = u;
    const auto free = [&taken](std::uint32_t from, std::uint32_t span) {
        for (std::uint32_t j = from; j < from + span; ++j)
            if (j >= kUnits || taken[j]) return false;
        return true;
    };
    const auto take = [&taken](std::uint32_t from, std::uint32_t span) {
        for (std::uint32_t j = from; j < from + span; ++j) taken[j] = true;
    };
    std::vector<std::uint32_t> moved;
    for (std::uint32_t u = 1; u < kUnits; ++u) {
        if ((*unitsB)[u] == 0) continue;
        if (free(u, (*unitsB)[u]))
            take(u, (*unitsB)[u]);
        else
            moved.push_back(u);
    }
    for (const std::uint32_t u : moved) {
        const std::uint32_t span = (*unitsB)[u];
        std::uint32_t to = 1;
        while (to < kUnits && !free(to, span)) ++to;
        if (to >= kUnits) return std::nullopt;
        take(to, span);
        for (std::uint32_t j = 0; j < span; ++j) fused.unitMap[u + j] = to + j;
    }
    for (Statement& s : *b)
        for (const IndexUse& use : Indices(s, true)) s[use.token].text = std::to_string(fused.unitMap[use.value]);

    fused.text = std::string(kHeader) + "\nTEMP " + std::string(kColour) + ";\n" + Join(*a) + Join(*b) + "END";
    return fused;
}
