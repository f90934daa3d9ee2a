#include "support/Mutations.h"

#include <cstddef>

std::string Mutated(std::string_view original, std::mt19937& random, std::string_view syntax) {
    std::string bytes(original);
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int edit = 0; edit < edits && !bytes.empty(); ++edit) {
        const std::size_t at = random() % bytes.size();
        const char c = random() % 2 && !syntax.empty() ? syntax[random() % syntax.size()] : char(random());
        switch (random() % 3) {
            case 0:
                bytes[at] = c;
                break;
            case 1:
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), c);
                break;
            default:
                bytes.erase(at, 1 + random() % 8);
        }
    }
    return bytes;
}
