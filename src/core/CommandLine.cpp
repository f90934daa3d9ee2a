#include "core/CommandLine.h"

CKvStringList& CommandLineArguments() {
    static CKvStringList arguments;
    return arguments;
}

void CKvStringList::SplitCommandLine(const CKvString& text) {
    DeleteAll();
    CKvString rest = text;
    CKvString word;
    // Blanks separate words and a double-quoted stretch keeps its blanks; a tab is an ordinary character.
    while (rest.NextToken(CKvString(" "), word, true)) {
        const int length = word.GetLength();
        if (length >= 1 && word.GetAt(0) == '"' && word.GetAt(length - 1) == '"')
            word = length == 1 ? CKvString() : word.Mid(1, length - 2);
        Append(word);
    }
}

void CKvStringList::SetFromArgv(int argc, const char* const* argv) {
    CKvString line;
    for (int i = 0; i < argc; ++i) {
        const CKvString argument(argv[i] ? argv[i] : "");
        if (i == 0) {
            const bool quoted = !argument.IsEmpty() && argument.GetAt(0) == '"';
            line = quoted ? argument : "\"" + argument + "\"";
        } else if (argument.FindChar(' ') < 0) {
            line += " " + argument;
        } else {
            line += " \"" + argument + "\"";
        }
    }
    SplitCommandLine(line);
}

CKvString CKvStringList::JoinCommandLine() const {
    CKvString line;
    for (const auto& element : *this) {
        if (!line.IsEmpty()) line += CKvString(" ");
        if (element->FindOneOf(" \t") >= 0) {
            line += "\"" + *element + "\"";  // embedded double quotes are not escaped
        } else {
            line += *element;
        }
    }
    return line;
}

CKvString CKvStringList::JoinArguments() const {
    CKvString line = JoinCommandLine();
    CKvString program;
    if (!line.NextToken(CKvString(" "), program, true)) return {};
    return line;
}

CKvString CKvStringList::GetAtOr(std::uint32_t n, const CKvString& fallback) const {
    const CKvString* element = GetAt(n);
    return element ? *element : fallback;
}

void CKvStringList::DeleteAt(std::uint32_t n) {
    if (const Position node = GetNodeAt(n)) RemoveNode(node);
}
