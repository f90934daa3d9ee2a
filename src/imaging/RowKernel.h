#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class CKvPlanarImage;

/// One operation on a row: writes the destination row from the source row (which may be the same row), given
/// the count of 16-byte units of the source. The two units relate the sizes: a kernel that turns 8-bit samples
/// into floats has source unit 1 and destination unit 4.
class CKvRowKernel {
public:
    using Function = std::function<void(std::uint8_t* destination, const std::uint8_t* source, std::uint64_t units)>;

    explicit CKvRowKernel(Function function, std::uint32_t sourceUnit = 4, std::uint32_t destinationUnit = 4)
        : m_function(std::move(function)), m_sourceUnit(sourceUnit), m_destinationUnit(destinationUnit) {}

    void operator()(std::uint8_t* destination, const std::uint8_t* source, std::uint64_t units) const {
        m_function(destination, source, units);
    }
    [[nodiscard]] std::uint64_t ScaleToDestination(std::uint64_t units) const {
        return units * m_destinationUnit / m_sourceUnit;
    }
    [[nodiscard]] std::uint64_t ScaleToSource(std::uint64_t units) const {
        return units * m_sourceUnit / m_destinationUnit;
    }

private:
    Function m_function;
    std::uint32_t m_sourceUnit;
    std::uint32_t m_destinationUnit;
};

/// Runs up to six kernels over every row of up to three planar images of one geometry, through two temporary
/// rows: indexes 0 to 2 name the images, 3 and 4 the temporary rows. Each selected plane is processed in turn.
class CKvRowKernelChain {
public:
    static constexpr int kMaxStages = 6;
    static constexpr int kTemporaryA = 3;
    static constexpr int kTemporaryB = 4;

    /// Valid when images 0 and 1 (and 2 when given) have planes and agree in width, height, storage and channel
    /// count. `planeMask` selects the planes of planar images; interleaved images have the one plane.
    CKvRowKernelChain(CKvPlanarImage* image0, CKvPlanarImage* image1, CKvPlanarImage* image2, std::uint32_t planeMask);

    /// A seventh stage makes the chain invalid. Returns whether the chain is valid.
    bool AddStage(int destination, int source, std::shared_ptr<const CKvRowKernel> kernel);
    [[nodiscard]] bool IsValid() const { return m_valid; }
    /// Every stage on every row of every selected plane; false for an invalid chain.
    [[nodiscard]] bool Run() const;

private:
    struct Stage {
        int destination;
        int source;
        std::shared_ptr<const CKvRowKernel> kernel;
    };

    bool m_valid = false;
    std::array<CKvPlanarImage*, 3> m_images{};
    std::uint32_t m_planeSelect = 15;
    int m_stageCount = 0;
    std::array<Stage, kMaxStages> m_stages;
};
