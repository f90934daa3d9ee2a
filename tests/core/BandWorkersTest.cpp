#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/BandWorkers.h"

// Movie pictures go through these on both sides of the movie host: a band run twice or left out is a stripe in
// the movie, and a Run that returns while a band still runs lets the next picture overwrite it.
TEST(BandWorkers, EveryBandRunsOnceAndRunReturnsAfterTheLast) {
    for (const std::size_t bands : {std::size_t(1), std::size_t(3), std::size_t(8)}) {
        CKvBandWorkers workers(bands);
        std::vector<std::atomic<int>> runs(bands);
        std::atomic<int> running{0};
        for (int pass = 1; pass <= 2000; ++pass) {
            workers.Run([&](std::size_t band) {
                running.fetch_add(1);
                // Long enough that the workers wake and take bands, not the caller alone.
                volatile unsigned spin = 0;
                for (unsigned i = 0; i < 20000; ++i) spin = spin + i;
                runs[band].fetch_add(1);
                running.fetch_sub(1);
            });
            ASSERT_EQ(running.load(), 0) << bands << " bands, pass " << pass;
            for (std::size_t band = 0; band < bands; ++band)
                ASSERT_EQ(runs[band].load(), pass) << "band " << band << " of " << bands;
        }
    }
}

// A worker that woke late for a job the others had already done goes back to sleep as the owner goes away: the
// stop must reach it then, or the owner's destruction waits for it for ever.
TEST(BandWorkers, GoingAwayRightAfterARunEnds) {
    for (int round = 0; round < 1000; ++round) {
        CKvBandWorkers workers(4);
        workers.Run([](std::size_t) {});
    }
}
