#include "playback/display/SdiDevice.h"

namespace {

/// No board is driven on this platform: the probe fails and nothing past it is reached.
class CKvNoSdiDevice final : public IKvSdiDevice {
public:
    [[nodiscard]] bool Probe() override { return false; }
    [[nodiscard]] bool EnumDataFormat(std::uint32_t, SKvSdiDataFormatEntry&) override { return false; }
    [[nodiscard]] bool HasVideoOutputExtensions() override { return false; }
    [[nodiscard]] std::int32_t Open() override { return -1; }
    void CloseDevice() override {}
    [[nodiscard]] std::int32_t IsRunning() override { return 0; }
    void Stop() override {}
    [[nodiscard]] std::uint32_t DetectSync() override { return 0; }
    [[nodiscard]] SKvSdiSyncStatus GetSyncStatus() override { return {}; }
    [[nodiscard]] bool IsFrameLockCompatible(std::int32_t, std::int32_t) override { return false; }
    [[nodiscard]] std::int32_t SetConfig(const SKvSdiConfig&) override { return -1; }
    [[nodiscard]] bool BindVideoDevice(void*, bool) override { return false; }
    [[nodiscard]] std::uint64_t GetVideoClock() override { return 0; }
    void Present(const SKvSdiPresent&) override {}
    [[nodiscard]] std::uint32_t CreateQuery() override { return 0; }
    void DeleteQuery(std::uint32_t) override {}
    [[nodiscard]] bool GetQueryResult(std::uint32_t, std::uint64_t&) override { return false; }
    [[nodiscard]] bool InitializeAncillary() override { return false; }
    void ReleaseAncillary() override {}
    void SendAncillary(const CKvSdiAncillaryRecord&) override {}
};

}  // namespace

std::unique_ptr<IKvSdiDevice> CreateSystemSdiDevice() {
    return std::make_unique<CKvNoSdiDevice>();
}
