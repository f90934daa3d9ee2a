#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "colour/Lut.h"
#include "output/Output.h"
#include "output/OutputCalibration.h"
#include "support/TempFolder.h"

namespace {

const CKvPixelFormat kFloat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);

std::unique_ptr<CKvImageBuffer> Flat(float red, float green, float blue) {
    auto picture = CKvImageBuffer::Create(4, 2, kFloat);
    const float rgba[4] = {red, green, blue, 1};
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) picture->WritePixelRgbaF(x, y, rgba);
    return picture;
}

// A movie output whose codec raises every sample to a power, written into memory and read back from there; its
// "file" is a real empty file, so that its removal shows.
class CGammaOutput final : public CKvOutput {
public:
    CGammaOutput(float power, std::string file, bool readable)
        : CKvOutput(CKvString("<EncodingProfile/>")), m_power(power), m_file(std::move(file)), m_readable(readable) {}

    std::vector<std::unique_ptr<CKvImageBuffer>> written;

protected:
    bool Open(CKvOutputFrame&, std::int32_t, IKvAudioSource*, double, CKvString&) override {
        written.clear();
        return true;
    }
    bool Write(CKvOutputFrame& frame, std::int32_t, CKvString&, CKvString* writtenFile) override {
        const CKvImageBuffer& in = *frame.front();
        auto out = CKvImageBuffer::Create(in.GetWidth(), in.GetHeight(), in.GetFormat());
        std::vector<float> row(std::size_t{in.GetWidth()} * 4);
        for (std::uint32_t y = 0; y < in.GetHeight(); ++y) {
            in.ReadRowRgbaF(y, 0, in.GetWidth(), row.data());
            for (std::size_t i = 0; i < row.size(); ++i)
                if (i % 4 != 3) row[i] = std::pow(row[i], m_power);
            (void)out->WriteRowRgbaF(y, 0, in.GetWidth(), row.data(), true);
        }
        written.push_back(std::move(out));
        if (written.size() == 1) std::ofstream(m_file).put('\0');
        if (writtenFile) *writtenFile = CKvString(m_file.c_str());
        return true;
    }
    bool Close(CKvString&) override { return true; }
    bool ReadBackCalibration(const CKvString&, std::uint32_t frames,
                             std::vector<std::unique_ptr<CKvImageBuffer>>& pictures, CKvString& error) override {
        if (!m_readable || written.size() != frames) {
            error = CKvString("no decoder");
            return false;
        }
        for (auto& picture : written) pictures.push_back(std::move(picture));
        written.clear();
        return true;
    }

private:
    float m_power;
    std::string m_file;
    bool m_readable;
};

struct Progress : IKvOutputProgress {
    std::vector<std::string> texts;
    void OnProgress(const CKvString& text) override { texts.emplace_back(text.GetText()); }
};

}  // namespace

TEST(OutputCalibration, TheLutMeetsEachLatticePointAndInterpolatesBetweenThem) {
    // A table that squares each channel: between lattice points the trilinear result is the straight line
    // between the squares of the two neighbouring points, computed here by hand.
    CKvLut lut;
    ASSERT_TRUE(lut.Resize(32, true));
    for (std::uint32_t b = 0; b < 32; ++b)
        for (std::uint32_t g = 0; g < 32; ++g)
            for (std::uint32_t r = 0; r < 32; ++r) {
                float* entry = lut.GetEntry(r, g, b);
                entry[0] = (r / 31.0f) * (r / 31.0f);
                entry[1] = (g / 31.0f) * (g / 31.0f);
                entry[2] = (b / 31.0f) * (b / 31.0f);
            }
    auto picture = Flat(0.3f, 10 / 31.0f, 0.7f);
    ASSERT_TRUE(kvcalibration::Apply(lut, picture));
    float rgba[4];
    picture->ReadPixelRgbaF(3, 1, rgba);
    // 0.3 × 31 = 9.3: 0.7 of (9/31)² and 0.3 of (10/31)². Read at c × 32 − 0.5 instead, it would be 0.086.
    EXPECT_NEAR(rgba[0], (0.7 * 81 + 0.3 * 100) / 961, 1e-5);
    EXPECT_NEAR(rgba[1], 100.0 / 961, 1e-5);  // a lattice point comes back as its entry
    // 0.7 × 31 = 21.7: 0.3 of (21/31)² and 0.7 of (22/31)².
    EXPECT_NEAR(rgba[2], (0.3 * 441 + 0.7 * 484) / 961, 1e-5);
    EXPECT_EQ(rgba[3], 1.0f);
}

TEST(OutputCalibration, AnOutputThatDistortsColourIsWrittenThroughTheInverse) {
    TempFolder folder;
    const std::string file = folder.File("calibration.mov");
    CGammaOutput output(1.4f, file, true);
    Progress progress;
    CKvOutputFrame first;
    first.push_back(Flat(0.5f, 0.5f, 0.5f));
    CKvString error;
    ASSERT_TRUE(output.OpenCalibrated(first, 10, nullptr, 0, true, error, &progress)) << error.GetText();
    ASSERT_NE(output.GetCalibrationLut(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file)) << "the calibration frames are deleted";
    ASSERT_FALSE(progress.texts.empty());
    EXPECT_EQ(progress.texts.front(), "Output calibration 0%");
    EXPECT_EQ(progress.texts.back(), "Output calibration 100%");

    // Through the inverse and the codec a picture comes back as it was rendered, within the 8-bit steps the
    // output writes in; uncalibrated, 0.5 would come back as 0.38.
    for (const float value : {0.2f, 0.5f, 0.8f}) {
        CKvOutputFrame frame;
        frame.push_back(Flat(value, value, value));
        ASSERT_TRUE(output.WriteFrame(frame, 0, error, nullptr)) << error.GetText();
        float rgba[4];
        output.written.back()->ReadPixelRgbaF(1, 1, rgba);
        EXPECT_NEAR(rgba[0], value, 3 / 255.0) << value;
    }
    EXPECT_FALSE(output.OpenCalibrated(first, 10, nullptr, 0, true, error, nullptr));
    EXPECT_EQ(error, "Output is already open");
    EXPECT_TRUE(output.CloseIfOpen(error));
    EXPECT_EQ(output.GetCalibrationLut(), nullptr);
}

TEST(OutputCalibration, AFaithfulOutputNeedsNoLutAndAnUnreadableOneDoesNotOpen) {
    TempFolder folder;
    CKvOutputFrame first;
    first.push_back(Flat(0.5f, 0.5f, 0.5f));
    CKvString error;
    CGammaOutput faithful(1.0f, folder.File("a.mov"), true);
    ASSERT_TRUE(faithful.OpenCalibrated(first, 10, nullptr, 0, true, error, nullptr)) << error.GetText();
    EXPECT_EQ(faithful.GetCalibrationLut(), nullptr);
    EXPECT_TRUE(faithful.IsOpen());

    CGammaOutput unreadable(1.4f, folder.File("b.mov"), false);
    EXPECT_FALSE(unreadable.OpenCalibrated(first, 10, nullptr, 0, true, error, nullptr));
    EXPECT_EQ(error, "Automatic output calibration failed");
    EXPECT_FALSE(unreadable.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(folder.File("b.mov")));
}
