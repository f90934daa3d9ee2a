#pragma once

#include <string>
#include <vector>

#include "core/Logger.h"

/// A log that keeps its lines, to count those that hold a text.
class LogLines final : public CKvLogger {
public:
    void WriteText(const char* text) override { lines.emplace_back(text); }
    [[nodiscard]] int Count(const std::string& part) const {
        int n = 0;
        for (const auto& line : lines) n += line.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};
