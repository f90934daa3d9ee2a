#include "core/DateTime.h"
#include "core/TimingSamples.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The report without its date and time lines, which depend on when it was made.
std::string WithoutClockLines(const std::string& report) {
    const std::size_t first = report.find('\n');
    const std::size_t third = report.find('\n', report.find('\n', first + 1) + 1);
    return report.substr(0, first + 1) + report.substr(third + 1);
}

}  // namespace

TEST(TimingSamples, RingKeepsTheLastSamplesInSlotOrder) {
    CKvTimingSamples samples("Decode", 3);
    for (std::uint64_t ms : {1u, 2u, 3u, 4u}) samples.Add(ms * 1000000);
    EXPECT_EQ(samples.GetCount(), 3u);
    EXPECT_EQ(samples.GetMin(), 2000000u);
    EXPECT_EQ(samples.GetAverage(), 3000000u);
    EXPECT_EQ(samples.GetMax(), 4000000u);
    EXPECT_DOUBLE_EQ(samples.GetMaxMs(), 4.0);
    EXPECT_DOUBLE_EQ(samples.GetMinSeconds(), 0.002);
    EXPECT_DOUBLE_EQ(samples.GetSampleMs(0), 4.0);
    EXPECT_DOUBLE_EQ(samples.GetSampleMs(3), 0.0);

    TempFolder folder;
    ASSERT_TRUE(samples.WriteReport(CKvString(folder.File("decode.txt"))));
    const std::string report = folder.ReadFile("decode.txt");
    EXPECT_EQ(WithoutClockLines(report),
              "Decode\n\nAll values in milliseconds\nMin:     2\nAve:     3\nMax:     4\nSamples: 3\n\n"
              "<---BEGIN SAMPLES--->\n4ms\n2ms\n3ms\n<---END SAMPLES--->\n");
    const std::size_t dateEnd = report.find('\n', 7);
    EXPECT_EQ(report.substr(7, dateEnd - 7), CKvDateTime::Now().FormatLocalDate().Str());
}

TEST(TimingSamples, EmptyAndFractionalReports) {
    CKvTimingSamples empty("Idle", 4);
    EXPECT_FALSE(empty.HasSamples());
    EXPECT_EQ(WithoutClockLines(empty.ReportText().Str()),
              "Idle\n\nAll values in milliseconds\nMin:     0\nAve:     0\nMax:     0\nSamples: 0\n\n"
              "<---BEGIN SAMPLES--->\n<---END SAMPLES--->\n");

    CKvTimingSamples fine("Blit", 2);
    fine.AddSeconds(0.0015);
    fine.Add(1234);
    EXPECT_EQ(WithoutClockLines(fine.ReportText().Str()),
              "Blit\n\nAll values in milliseconds\nMin:     0.001234\nAve:     0.750617\nMax:     1.5\n"
              "Samples: 2\n\n<---BEGIN SAMPLES--->\n1.5ms\n0.001234ms\n<---END SAMPLES--->\n");
}
