#include <gtest/gtest.h>

#include <clocale>
#include <csignal>

int main(int argc, char** argv) {
    // Numbers in files never depend on the locale, and a closed peer is an error, not a signal.
    std::setlocale(LC_ALL, "C");
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
