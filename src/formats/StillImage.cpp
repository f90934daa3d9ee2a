#include "formats/StillImage.h"

#include "formats/TextCase.h"

bool CKvStillImage::Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                             std::uint32_t bitDepth) {
    const std::uint64_t samples = std::uint64_t{width} * height * channels;
    if (samples == 0 || samples > kMaxSamples) return false;
    m_samples.resize(static_cast<std::size_t>(samples));
    m_width = width;
    m_height = height;
    m_channels = channels;
    m_bitDepth = bitDepth;
    return true;
}

bool CKvStillImage::AllocateFloat(std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
    const std::uint64_t samples = std::uint64_t{width} * height * channels;
    if (samples == 0 || samples > kMaxSamples) return false;
    m_samples.clear();
    m_floats.resize(static_cast<std::size_t>(samples));
    m_width = width;
    m_height = height;
    m_channels = channels;
    m_bitDepth = 32;
    m_sampleType = EStillSampleType::Float;
    return true;
}

void CKvStillImage::SetProperty(std::string_view name, const CKvString& value) {
    for (auto& [key, existing] : m_properties) {
        if (kvtext::EqualsNoCase(key.View(), name)) {
            existing = value;
            return;
        }
    }
    m_properties.emplace_back(CKvString(name), value);
}

const CKvString* CKvStillImage::FindProperty(std::string_view name) const {
    for (const auto& [key, value] : m_properties) {
        if (kvtext::EqualsNoCase(key.View(), name)) return &value;
    }
    return nullptr;
}
