#include "LutFileTestSupport.h"

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace luttest;

TEST(LutLoad, ReadsFilesAndFollowsTheUpsampleSetting) {
    TempFolder folder;
    CKvEnvironment& environment = CKvEnvironment::Instance();
    environment.SetSaveAtExit(false);
    IKvSettings& settings = environment.GetUserSettings();

    folder.WriteFile("grade.cube", CubeText(3));
    folder.WriteFile("scan.3dl", ThreeLut(false, 4, [](auto r, auto g, auto b) { return r << 20 | g << 10 | b; }));
    CKvString error;
    CKvLut cube;
    ASSERT_TRUE(cube.Load(CKvString(folder.File("grade.cube")), false, ELutKind::Cube, true, &error)) << error.Str();
    EXPECT_EQ(cube.GetSize(), 3u);

    CKvLut asStored;
    settings.Set(CKvString("ColorTransforms.AlwaysUpsampleToPoT"), false);
    ASSERT_TRUE(asStored.Load(CKvString(folder.File("scan.3dl")), false, ELutKind::Any, true, &error));
    EXPECT_EQ(asStored.GetSize(), 17u);
    CKvLut upsampled;
    settings.Set(CKvString("ColorTransforms.AlwaysUpsampleToPoT"), true);
    ASSERT_TRUE(upsampled.Load(CKvString(folder.File("scan.3dl")), false, ELutKind::Any, true, &error));
    EXPECT_EQ(upsampled.GetSize(), 32u);
    settings.Set(CKvString("ColorTransforms.AlwaysUpsampleToPoT"), false);

    CKvLut missing;
    EXPECT_FALSE(missing.Load(CKvString(folder.File("none.cube")), false, ELutKind::Any, true, &error));
    EXPECT_NE(error.Find("none.cube"), -1) << error.Str();
}
