#include "colour/TransferCurves.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

float ToLinear(std::uint32_t index, float x) {
    float rgb[3] = {x, x, x};
    GetTransferCurves().Get(index)->ToLinear(rgb);
    return rgb[0];
}

float FromLinear(std::uint32_t index, float y) {
    float rgb[3] = {y, y, y};
    GetTransferCurves().Get(index)->FromLinear(rgb);
    return rgb[0];
}

// Runs the few fragment-program instructions that the curve texts use on r0 = (x, x, x), as the graphics card
// does: per component, POW with the first components of its operands, CMP choosing by a < 0.
class ProgramRunner {
public:
    float Run(const std::string& program, float x) {
        m_registers.clear();
        m_registers["r0"] = {x, x, x, 1};
        std::string text = program;
        for (char& c : text)
            if (c == '\n') c = ';';
        std::stringstream statements(text);
        std::string statement;
        while (std::getline(statements, statement, ';')) {
            std::stringstream words(statement);
            std::string op, rest, operand;
            if (!(words >> op)) continue;
            std::getline(words, rest);
            std::vector<std::string> operands;
            std::stringstream parts(rest);
            while (std::getline(parts, operand, ',')) operands.push_back(Trim(operand));
            Execute(op, operands);
        }
        return m_registers["r0"][0];
    }

private:
    using Vec = std::array<float, 4>;

    static std::string Trim(const std::string& s) {
        const auto a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
        return a == std::string::npos ? "" : s.substr(a, b - a + 1);
    }
    Vec Read(const std::string& operand) {
        Vec v;
        std::string swizzle;
        if (operand.front() == '{') {  // "{10}.x": a scalar constant
            const float c = std::strtof(operand.c_str() + 1, nullptr);
            v = {c, 0, 0, 1};
            if (const auto close = operand.find("}."); close != std::string::npos) swizzle = operand.substr(close + 2);
        } else if (operand.front() == 'r') {
            const auto dot = operand.find('.');
            v = m_registers[operand.substr(0, dot)];
            if (dot != std::string::npos) swizzle = operand.substr(dot + 1);
        } else {
            const float c = std::strtof(operand.c_str(), nullptr);
            v = {c, c, c, c};
        }
        if (swizzle.size() == 1) {
            const float c = v[std::string("xyzw").find(swizzle[0])];
            v = {c, c, c, c};
        }
        return v;
    }
    void Execute(const std::string& op, const std::vector<std::string>& operands) {
        std::string target = operands[0], mask = "xyzw";
        if (const auto dot = target.find('.'); dot != std::string::npos) {
            mask = target.substr(dot + 1);
            target = target.substr(0, dot);
        }
        const Vec a = Read(operands[1]);
        const Vec b = operands.size() > 2 ? Read(operands[2]) : Vec{};
        const Vec c = operands.size() > 3 ? Read(operands[3]) : Vec{};
        Vec result{};
        for (int i = 0; i < 4; ++i) {
            if (op == "MAD")
                result[i] = a[i] * b[i] + c[i];
            else if (op == "ADD")
                result[i] = a[i] + b[i];
            else if (op == "SUB")
                result[i] = a[i] - b[i];
            else if (op == "MUL")
                result[i] = a[i] * b[i];
            else if (op == "MAX")
                result[i] = std::max(a[i], b[i]);
            else if (op == "CMP")
                result[i] = a[i] < 0 ? b[i] : c[i];
            else if (op == "POW")
                result[i] = std::pow(a[0], b[0]);
            else
                ADD_FAILURE() << "unknown instruction " << op;
        }
        Vec& d = m_registers[target];
        for (char m : mask) d[std::string("xyzw").find(m)] = result[std::string("xyzw").find(m)];
    }

    std::map<std::string, Vec> m_registers;
};

}  // namespace

TEST(TransferCurves, RegistryOrderAndSelection) {
    const CKvTransferCurveRegistry& curves = GetTransferCurves();
    const char* names[] = {"Linear",          "Arriscan Log",
                           "Alexa LogC V2",   "Alexa LogC V3",
                           "S-Log A",         "Cineon Log / REDlogfilm",
                           "REDlog",          "SMPTE-274 SMPTE-292 Panalog",
                           "JPEG Gamma (2.2)"};
    ASSERT_EQ(curves.GetCount(), 9u);
    for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(curves.Get(i)->GetName(), names[i]);
    EXPECT_EQ(curves.Get(9), nullptr);
    // Rounded halves up; past the last curve or below 0 (a wrapped unsigned index) the last one.
    const struct {
        double value;
        std::uint32_t index;
    } selections[] = {{12, 8}, {2.6, 3}, {1.4, 1}, {1.5, 2}, {-0.4, 0}, {-1, 8}, {1e30, 8}, {-1e30, 8}, {NAN, 0}};
    for (const auto& [value, index] : selections) EXPECT_EQ(curves.IndexOf(value), index) << value;
    EXPECT_TRUE(curves.Get(0)->GetToLinearProgram().IsEmpty());
}

TEST(TransferCurves, PublishedPoints) {
    const struct {
        std::uint32_t curve;
        float encoded;
        float linear;
        float tolerance;
    } cases[] = {
        {5, 95.0f / 1023, 0.0f, 1e-6f},   // Cineon reference black, code 95
        {5, 685.0f / 1023, 1.0f, 1e-5f},  // Cineon reference white, code 685
        {1, 685.0f / 1023, 1.0f, 1e-5f},  // the scanner log puts white at 685 too, without black offset
        {3, 0.391f, 0.18f, 2e-4f},        // LogC V3 at EI 800: 18% grey encodes as 0.391
        {7, 64.0f / 1023, 0.0f, 1e-6f},   // Panalog black at code 64
        {7, 680.066f / 1023, 1.0f, 1e-5f},
        {6, 0.0f, -0.012185f * 2.201f, 1e-6f},
        {6, 1.0f, (1 - 0.012185f) * 2.201f, 1e-5f},
        {8, 0.5f, 0.21763764f, 1e-6f},  // 0.5^2.2
        {8, -0.25f, 0.0f, 0.0f},        // no power of a negative value
    };
    for (const auto& [curve, encoded, linear, tolerance] : cases)
        EXPECT_NEAR(ToLinear(curve, encoded), linear, tolerance) << curve << " " << encoded;
}

TEST(TransferCurves, InversesAndTheLogCThreshold) {
    for (std::uint32_t curve : {1u, 4u, 5u, 6u, 7u, 8u})
        for (float x : {0.1f, 0.35f, 0.6f, 0.95f})
            EXPECT_NEAR(FromLinear(curve, ToLinear(curve, x)), x, 2e-5) << curve << " " << x;
    EXPECT_EQ(FromLinear(2, 0.3f), 0.3f);
    EXPECT_EQ(FromLinear(3, 0.3f), 0.3f);

    // The float nearest 0.131292 lies above the double threshold and takes the logarithmic segment.
    const float nearest = 0.131292f;
    const float below = std::nextafter(nearest, 0.0f);
    const float log = (std::pow(10.0f, (nearest - 0.3910068f) / 0.2471896f) + 0.6229143f) / 182.2024f;
    const float linear = (below + 0.5651548f) / 178.2469f;
    EXPECT_FLOAT_EQ(ToLinear(2, nearest), (log - 0.003907204f) * 36.0f);
    EXPECT_FLOAT_EQ(ToLinear(2, below), (linear - 0.003907204f) * 36.0f);
}

TEST(TransferCurves, ProgramsComputeWhatTheProcessorDoes) {
    ProgramRunner runner;
    for (std::uint32_t curve = 1; curve < 9; ++curve) {
        const std::string program = GetTransferCurves().Get(curve)->GetToLinearProgram().Str();
        for (float x : {-0.1f, 0.02f, 0.12f, 0.2f, 0.391f, 0.7f, 1.0f}) {
            if (x < 0 && curve != 8) continue;  // the log curves are defined for negative codes too, but not tested
            const float expected = ToLinear(curve, x);
            EXPECT_NEAR(runner.Run(program, x), expected, 1e-4 * std::max(1.0f, std::fabs(expected)))
                << GetTransferCurves().Get(curve)->GetName().Str() << " at " << x;
        }
    }
    const std::string inverse = GetTransferCurves().Get(8)->GetFromLinearProgram().Str();
    EXPECT_NEAR(runner.Run(inverse, 0.21763764f), 0.5f, 1e-5);
    EXPECT_EQ(runner.Run(inverse, -1.0f), 0.0f);
    for (std::uint32_t curve = 0; curve < 8; ++curve)
        EXPECT_TRUE(GetTransferCurves().Get(curve)->GetFromLinearProgram().IsEmpty()) << curve;
}
