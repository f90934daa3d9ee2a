#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/Metadata.h"
#include "core/Path.h"
#include "imaging/ImageBuffer.h"
#include "media/movies/MovieTestSupport.h"
#include "media/movies/PlugInFrameLoader.h"
#include "media/movies/VideoFrameLoaderFactory.h"
#include "media/plugins/DynamicModule.h"
#include "media/plugins/LoaderPlugIn.h"
#include "media/plugins/LoaderPlugInRegistry.h"
#include "media/reels/Reel.h"
#include "media/reels/ReelSequence.h"
#include "platform/Machine.h"
#include "support/TempFolder.h"

using movietest::SyncLoad;

namespace {

/// The test plug-in's pattern: channel c of (x, y) in frame f, 0..255.
int Value(std::uint32_t f, std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    return static_cast<int>((f * 31 + x * 11 + y * 23 + c * 67) & 255);
}

CKvString ModuleBesideTests(const char* name) {
    return GetProgramFolder() + name;
}

/// Frames the test plug-in handed out and the host has not released.
int LiveFrames() {
    CKvDynamicModule module(ModuleBesideTests("cmt1.kvf"));  // the registry's slot 0: the same loaded copy
    EXPECT_TRUE(module.Load(nullptr));
    void* address = nullptr;
    EXPECT_TRUE(module.GetSymbol("KvexTestLiveFrames", address));
    return address != nullptr ? reinterpret_cast<int (*)()>(address)() : -1;
}

/// A camera file of the test plug-in's own format.
std::string WriteCameraFile(const TempFolder& folder, const std::string& name, const std::string& description) {
    const std::string path = folder.File(name);
    movietest::WriteFile(path, "KVEXTEST " + description + "\n");
    return path;
}

class LoaderPlugIns : public testing::Test {
protected:
    void SetUp() override { CKvLoaderPlugInRegistry::Instance().SetModuleFolder(CKvString()); }
    void TearDown() override { CKvLoaderPlugInRegistry::Instance().SetModuleFolder(CKvString()); }
};

}  // namespace

TEST(DynamicModule, LoadsResolvesAndExplainsFailures) {
    CKvDynamicModule missing(CKvString("/no/such/folder\\cmt9.kvf"));
    EXPECT_EQ(missing.GetPath(), "/no/such/folder/cmt9.kvf");
    CKvString error;
    EXPECT_FALSE(missing.Load(&error));
    EXPECT_TRUE(error.StartsWith("Error while loading /no/such/folder/cmt9.kvf: ")) << error.GetText();
    EXPECT_NE(error.Find("No such file or directory"), -1) << error.GetText();
    void* address = &error;
    EXPECT_FALSE(missing.GetSymbol("bKvexInitialize", address));
    EXPECT_EQ(address, nullptr);
    missing.Unload();  // nothing loaded: nothing happens

    CKvDynamicModule plugIn(ModuleBesideTests("cmt2.kvf"));
    ASSERT_TRUE(plugIn.Load(&error)) << error.GetText();
    EXPECT_TRUE(plugIn.GetSymbol("pKvexOpenFile", address));
    EXPECT_NE(address, nullptr);
    EXPECT_FALSE(plugIn.GetSymbol("NoSuchEntryPoint", address));
    plugIn.Unload();
    EXPECT_FALSE(plugIn.IsLoaded());
    EXPECT_FALSE(plugIn.GetSymbol("pKvexOpenFile", address));
}

TEST(DynamicModule, ASetLoadsEveryMatchAndNamesTheOnesThatFail) {
    TempFolder folder;
    std::filesystem::copy_file(ModuleBesideTests("cmt1.kvf").Str(), folder.File("cmt1.kvf"));
    movietest::WriteFile(folder.File("cmt2.kvf"), "not a library");
    CKvDynamicModuleSet set(CKvString(folder.File("cmt*.kvf")));
    set.LoadAll(nullptr);
    ASSERT_EQ(set.GetModules().size(), 1u);
    EXPECT_TRUE(set.GetModules()[0]->GetPath().EndsWith("/cmt1.kvf"));
    EXPECT_TRUE(set.GetErrors().StartsWith("cmt2.kvf Error while loading ")) << set.GetErrors().GetText();
}

TEST_F(LoaderPlugIns, RefusesModulesWithoutAnApiOrThatFailToInitialise) {
    const struct {
        const char* module;
        bool usable;
    } cases[] = {{"required-only.kvf", false}, {"failing-init.kvf", false}, {"no-such.kvf", false}};
    for (const auto& [module, usable] : cases) {
        CKvLoaderPlugIn plugIn(CKvString(std::string(TINTARA_TEST_PLUGINS) + module));
        EXPECT_EQ(plugIn.HasFileApi(), usable) << module;
        EXPECT_EQ(plugIn.HasDataApi(), usable) << module;
        std::uint32_t units = 0, count = 0;
        double rate = 0;
        EXPECT_EQ(plugIn.OpenFile(CKvString("/tmp/x.r3d"), units, count, rate), nullptr) << module;
        CKvString error;
        EXPECT_EQ(plugIn.DecodeFileFrame(nullptr, 0, false, nullptr, CKvString(), &error), nullptr);
        EXPECT_EQ(error, "File API not supported by plug-in");
    }
    CKvLoaderPlugIn good(ModuleBesideTests("cmt1.kvf"));
    EXPECT_TRUE(good.HasFileApi());
    EXPECT_TRUE(good.HasDataApi());
    EXPECT_EQ(good.GetAcceleratorUnits(), 0u);
}

TEST_F(LoaderPlugIns, SlotsComeFromTheNumberedModuleCopies) {
    CKvLoaderPlugInRegistry& registry = CKvLoaderPlugInRegistry::Instance();
    const std::uint32_t expected = std::min(2u, platform::ProcessorCount());
    EXPECT_EQ(registry.GetSlotCount(CKvString("/a/clip.R3D")), expected);
    EXPECT_EQ(registry.GetSlotCount(CKvString("/a/clip.rdc")), expected);
    EXPECT_EQ(registry.GetSlotCount(CKvString("/a/clip.mov")), 0u);
    CKvLoaderPlugIn* first = registry.GetPlugInForFile(CKvString("/a/clip.r3d"), 0);
    CKvLoaderPlugIn* second = registry.GetPlugInForFile(CKvString("/a/clip.r3d"), 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->GetPath().EndsWith("/cmt1.kvf"));  // cmt0.kvf is passed over
    EXPECT_TRUE(second->GetPath().EndsWith("/cmt2.kvf"));
    EXPECT_EQ(registry.GetPlugInForFile(CKvString("/b/OTHER.RDC"), 0), first);
    EXPECT_EQ(registry.GetPlugInForFile(CKvString("/a/clip.r3d"), 2), nullptr);
    EXPECT_EQ(registry.GetPlugInForFile(CKvString("/a/clip.mov"), 0), nullptr);

    CKvTimeCode code;
    bool contiguous = false;
    TempFolder folder;
    std::uint32_t units = 0, count = 0;
    double rate = 0;
    void* file = first->OpenFile(CKvString(WriteCameraFile(folder, "tc.r3d", "rgb 8 4 2 30 0")), units, count, rate);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(count, 30u);
    ASSERT_TRUE(first->GetTimeCode(file, 29, false, code, contiguous));
    EXPECT_EQ(code.Format(0), "01:00:01:05");
    EXPECT_TRUE(contiguous);
    EXPECT_FALSE(first->GetTimeCode(file, 29, true, code, contiguous));
    first->CloseFile(file);

    // A reel of such a file counts on from the first frame's time code; the plug-in has no second track.
    const std::string path = WriteCameraFile(folder, "reel.r3d", "rgb 8 4 2 30 0");
    CKvReel reel(CKvString(path), EMediaKind::Movie);
    reel.AddSequence(std::make_unique<CKvReelSequence>(CKvString(path)));
    ASSERT_TRUE(reel.HasTimeCode(false));
    EXPECT_FALSE(reel.HasTimeCode(true));
    EXPECT_EQ(reel.GetTimeCode(29, false).Format(0), "01:00:01:05");
}

TEST_F(LoaderPlugIns, AnAcceleratedPlugInServesEverySlotFromItsFirstCopy) {
    TempFolder folder;
    std::filesystem::copy_file(ModuleBesideTests("cmt1.kvf").Str(), folder.File("cmt7.kvf"));
    CKvLoaderPlugInRegistry& registry = CKvLoaderPlugInRegistry::Instance();
    registry.SetModuleFolder(CKvString(folder.Path()));
    setenv("KVEX_TEST_UNITS", "16", 1);
    CKvLoaderPlugIn* first = registry.GetPlugInForFile(CKvString("/a/clip.r3d"), 0);
    unsetenv("KVEX_TEST_UNITS");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetAcceleratorUnits(), 16u);
    EXPECT_EQ(registry.GetPlugInForFile(CKvString("/a/clip.r3d"), 3), first);
}

TEST_F(LoaderPlugIns, FramesOfEveryLayoutArriveAsThePlugInDrewThem) {
    TempFolder folder;
    const struct {
        const char* description;
        double tolerance;  // of 255
    } layouts[] = {
        // Half floats hold 11 significant bits: up to 0.13 of 255 off.
        {"rgb 8 7 3 10 0", 0.001},    {"bgr 8 7 3 10 0", 0.001},    {"rgb 16 5 2 10 0", 0.01},
        {"rgb 32f 5 2 10 0", 0.13},   {"rgba 8 6 2 10 0", 0.001},   {"rgba 16f 6 2 10 0", 0.13},
        {"planes 8 9 3 10 0", 0.001}, {"planes 16 9 3 10 0", 0.01}, {"ycbcr 16 6 2 10 0", 0.13},
    };
    int index = 0;
    for (const auto& [description, tolerance] : layouts) {
        const std::string path = WriteCameraFile(folder, "clip" + std::to_string(index++) + ".r3d", description);
        CKvRef<CKvVideoFrameLoader> loader = CreateVideoFrameLoader(CKvString(path));
        ASSERT_TRUE(loader) << description;
        ASSERT_TRUE(loader->Open(CKvString(path), nullptr)) << description;
        EXPECT_EQ(loader->GetFrameCount(), 10u);
        EXPECT_NEAR(loader->GetFrameRate(), 23.976, 0.001);
        SyncLoad load(*loader, CKvString("Video::" + path + "::3::RGBOnly"), EDepthKind::Max16f);
        ASSERT_NE(load.Image(), nullptr) << description << ": " << load.entry.GetError().GetText();
        const std::uint32_t channels = std::string(description).starts_with("ycbcr") ? 1 : 3;
        double worst = 0;
        for (std::uint32_t y = 0; y < load.Image()->GetHeight(); ++y)
            for (std::uint32_t x = 0; x < load.Image()->GetWidth(); ++x) {
                float rgba[4];
                load.Image()->ReadPixelRgbaF(x, y, rgba);
                for (std::uint32_t c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(rgba[c] * 255.0 - Value(3, x, y, channels == 1 ? 0 : c)));
            }
        EXPECT_LE(worst, tolerance) << description;
        EXPECT_EQ(load.Property("Src.Test.Frame"), "3") << description;
        EXPECT_EQ(load.Image()->Attributes().fullWidth, 2 * load.Image()->GetWidth()) << description;
    }
    EXPECT_EQ(LiveFrames(), 0);
}

TEST_F(LoaderPlugIns, FormatsThatCannotBeTakenAreRefusedWithTheirReason) {
    TempFolder folder;
    const struct {
        const char* description;
        const char* error;
    } cases[] = {
        {"rgb 12 4 2 10 0", "Bit-depth returned by plug-in is not supported"},
        {"rgb 32 4 2 10 0", "Data format returned by plug-in is not supported"},
        {"ycbcr 8 4 2 10 0", "Bit-depth returned by plug-in is not supported for YUV images"},
    };
    int index = 0;
    for (const auto& [description, error] : cases) {
        const std::string path = WriteCameraFile(folder, "bad" + std::to_string(index++) + ".r3d", description);
        CKvRef<CKvVideoFrameLoader> loader = CreateVideoFrameLoader(CKvString(path));
        ASSERT_TRUE(loader && loader->Open(CKvString(path), nullptr)) << description;
        SyncLoad load(*loader, CKvString("Video::" + path + "::1"));
        EXPECT_FALSE(load.read) << description;
        EXPECT_EQ(load.entry.GetError(), error);
    }
    EXPECT_EQ(LiveFrames(), 0);
}

TEST_F(LoaderPlugIns, ABayerFrameDevelopsUnlessItsNativeFormIsAsked) {
    TempFolder folder;
    const std::string path = WriteCameraFile(folder, "raw.r3d", "bayer 16 16 8 10 0");
    CKvRef<CKvVideoFrameLoader> loader = CreateVideoFrameLoader(CKvString(path));
    ASSERT_TRUE(loader && loader->Open(CKvString(path), nullptr));
    SyncLoad developed(*loader, CKvString("Video::" + path + "::2::RGBOnly"), EDepthKind::Float32);
    ASSERT_NE(developed.Image(), nullptr) << developed.entry.GetError().GetText();
    EXPECT_FALSE(developed.Image()->Attributes().isBayer);
    float rgba[4];
    developed.Image()->ReadPixelRgbaF(8, 4, rgba);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgba[c] * 255, Value(2, 0, 0, 0), 0.5) << c;
}

TEST_F(LoaderPlugIns, SettingsFollowTheClipsPropertiesAndSlotsLimitTickets) {
    TempFolder folder;
    const std::string path = WriteCameraFile(folder, "shot.r3d", "rgb 8 4 2 10 0");
    CKvRef<CKvVideoFrameLoader> opened = CreateVideoFrameLoader(CKvString(path));
    ASSERT_TRUE(opened && opened->Open(CKvString(path), nullptr));
    auto& loader = static_cast<CKvPlugInFrameLoader&>(*opened);

    CKvMetadata metadata;
    metadata.Add("Asset.R3D.ISO", "800");
    metadata.Add("Src.Other", "x");
    const CKvString first = loader.UpdateSettings(metadata);
    EXPECT_NE(first.Find("ISO"), -1) << first.GetText();
    EXPECT_NE(first.Find("800"), -1);
    EXPECT_EQ(first.Find("Other"), -1);
    EXPECT_EQ(loader.UpdateSettings(metadata), first);
    metadata.Add("Asset.R3D.ISO", "1600");
    EXPECT_NE(loader.UpdateSettings(metadata).Find("1600"), -1);

    // What the plug-in was given arrives with the frame.
    CKvFrameCacheEntry entry(CKvString("Video::" + path + "::4"), 0, 0, &metadata);
    auto ticket = loader.CreateTicket(entry, nullptr);
    ASSERT_TRUE(ticket->Load());
    CKvFrameLoaderTicket::InsertInto(std::move(ticket), nullptr);
    ASSERT_NE(entry.GetFrame(), nullptr);
    EXPECT_NE(entry.GetFrame()->GetMetadata().GetString("Src.Test.Settings").Find("1600"), -1);

    if (loader.GetSlotCount() < 2) GTEST_SKIP() << "one processor: one slot";
    CKvFrameCacheEntry a(CKvString("Video::" + path + "::1"), 0, 0, nullptr);
    CKvFrameCacheEntry b(CKvString("Video::" + path + "::2"), 0, 0, nullptr);
    CKvFrameCacheEntry c(CKvString("Video::" + path + "::3"), 0, 0, nullptr);
    EXPECT_TRUE(loader.CanStartTicket(a));
    auto holdsSlot0 = loader.CreateTicket(a, nullptr);
    EXPECT_TRUE(loader.CanStartTicket(b));
    auto holdsSlot1 = loader.CreateTicket(b, nullptr);
    EXPECT_FALSE(loader.CanStartTicket(c));
    auto noSlot = loader.CreateTicket(c, nullptr);
    EXPECT_FALSE(noSlot->Load());
    EXPECT_EQ(c.GetError(), "Could not open plug-in instance for thread 0");
    holdsSlot0.reset();  // dropped before its read: its copy is free again
    EXPECT_TRUE(loader.CanStartTicket(c));
    ASSERT_TRUE(holdsSlot1->Load());  // slot 1 opens a file of its own
    CKvFrameLoaderTicket::InsertInto(std::move(holdsSlot1), nullptr);
    ASSERT_NE(b.GetFrame(), nullptr);
    EXPECT_EQ(b.GetFrame()->GetMetadata().GetString("Src.Test.Frame"), "2");
}

TEST_F(LoaderPlugIns, AFileThatAllowsSeveralDecodesServesThemAllFromItsFirstCopy) {
    TempFolder folder;
    // The file allows three decodes at once; the plug-in itself names no units.
    const std::string path = WriteCameraFile(folder, "parallel.r3d", "rgb 8 4 2 10 3");
    CKvRef<CKvVideoFrameLoader> opened = CreateVideoFrameLoader(CKvString(path));
    ASSERT_TRUE(opened && opened->Open(CKvString(path), nullptr));
    auto& loader = static_cast<CKvPlugInFrameLoader&>(*opened);
    ASSERT_EQ(loader.GetFileUnits(), 3u);

    std::vector<std::unique_ptr<CKvFrameCacheEntry>> entries;
    std::vector<std::unique_ptr<CKvFrameLoaderTicket>> tickets;
    for (int frame = 1; frame <= 4; ++frame)
        entries.push_back(std::make_unique<CKvFrameCacheEntry>(
            CKvString("Video::" + path + "::" + std::to_string(frame)), 0, 0, nullptr));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(loader.CanStartTicket(*entries[i])) << i;
        tickets.push_back(loader.CreateTicket(*entries[i], nullptr));
    }
    EXPECT_FALSE(loader.CanStartTicket(*entries[3]));  // three decodes are running
    // Every ticket the loader let start gets its frame.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tickets[i]->Load()) << i << ": " << entries[i]->GetError().GetText();
        CKvFrameLoaderTicket::InsertInto(std::move(tickets[i]), nullptr);
        ASSERT_NE(entries[i]->GetFrame(), nullptr) << i;
        EXPECT_EQ(entries[i]->GetFrame()->GetMetadata().GetString("Src.Test.Frame"), CKvString::FromInt(i + 1));
    }
    EXPECT_TRUE(loader.CanStartTicket(*entries[3]));
}
