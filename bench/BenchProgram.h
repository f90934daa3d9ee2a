#pragma once

// For the benchmarks that run the real program on a display of their own: the sample maker's footage in a
// temporary folder, which goes again with the object.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "system/TintaraFixture.h"

/// `frames` frames of the sample maker (`maker`) in a fresh folder under /tmp named after `name`; Empty() when they
/// could not be made, which it says on the standard error.
class CKvSampleFootage {
public:
    CKvSampleFootage(const char* maker, const std::string& name, int frames) {
        std::string pattern = "/tmp/tintara-" + name + "-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        m_folder = pattern;
        tintara_test::Child sample(maker, {m_folder, "--frames", std::to_string(frames)}, {},
                                   m_folder + "/make_sample.txt");
        if (tintara_test::ExitedWith(sample.Wait(std::chrono::seconds(600)), 0)) return;
        std::fprintf(stderr, "the sample footage could not be made: %s\n",
                     tintara_test::ReadAll(m_folder + "/make_sample.txt").c_str());
        std::filesystem::remove_all(m_folder);
        m_folder.clear();
    }
    ~CKvSampleFootage() {
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
    }
    CKvSampleFootage(const CKvSampleFootage&) = delete;
    CKvSampleFootage& operator=(const CKvSampleFootage&) = delete;

    [[nodiscard]] bool Empty() const { return m_folder.empty(); }
    [[nodiscard]] const std::string& Folder() const { return m_folder; }
    /// The first frame, which opens the whole sequence.
    [[nodiscard]] std::string Sequence() const { return m_folder + "/sample.1001.dpx"; }

private:
    std::string m_folder;
};
