#include "core/StringMap.h"

void RemoveDuplicateTokens(CKvString& text, const CKvString& separators) {
    CKvBasicStringMap<std::uint64_t> tokens(128, EKvKeyCase::Insensitive);
    CKvString rest = text;
    CKvString token;
    while (rest.NextToken(separators, token)) {
        if (!tokens.Contains(token)) tokens.Set(token, 1);
    }
    CKvString result;
    for (const auto& entry : tokens) {
        result += entry.key;
        result += separators;
    }
    text.Swap(result);
}
