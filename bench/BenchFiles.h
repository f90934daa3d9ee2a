#pragma once

// The inputs that the render benchmarks share: a numbered 10-bit DPX frame and a 33-point cube.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "formats/DpxFormat.h"

/// Writes `image` as folder + "/in/f.NNNN.dpx", numbered from 1001; aborts when it cannot.
inline void KvWriteBenchFrame(const std::string& folder, int frame, const CKvStillImage& image) {
    char name[64];
    std::snprintf(name, sizeof name, "/in/f.%04d.dpx", 1001 + frame);
    CKvString error;
    if (!CKvDpxFormat().WriteFile(CKvString((folder + name).c_str()), image, nullptr, error)) std::abort();
}

/// A 33-point cube that bends each channel by its own power.
inline void KvWriteBenchCube(const std::string& path) {
    std::ofstream cube(path);
    cube << "LUT_3D_SIZE 33\n";
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r)
                cube << std::pow(r / 32.0, 0.8) << ' ' << std::pow(g / 32.0, 1.1) << ' ' << std::pow(b / 32.0, 0.9)
                     << '\n';
}
