#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PixelFormat.h"
#include "panels/grading/LutSelector.h"
#include "panels/render/LookExportDialog.h"
#include "raster/Font.h"
#include "support/TempFolder.h"
#include "support/ui/PixelHost.h"
#include "ui/core/Event.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

IKvSettings& User() {
    return CKvEnvironment::Instance().GetUserSettings();
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        std::size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
        ::pclose(pipe);
    }
    return out;
}

std::vector<std::string> EntryNames(const std::string& archive) {
    std::vector<std::string> names;
    std::string all = Shell("unzip -Z1 '" + archive + "' 2>/dev/null");
    for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(all.substr(start, end - start));
    return names;
}

CKvRef<CKvGrading> Look(const char* lut = nullptr) {
    auto grading = MakeRef<CKvGrading>();
    auto primary = std::make_unique<CKvGradingLayer>();
    primary->SetShaderId(CKvString("Primary"));
    (void)grading->AddLayer(std::move(primary));
    if (lut) {
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString("LUT"));
        (void)layer->SetText(CKvString("LUT"), CKvString(lut), CKvString());
        (void)grading->AddLayer(std::move(layer));
    }
    return grading;
}

class LookExport : public ::testing::Test {
protected:
    void SetUp() override {
        CKvEnvironment::Instance().ClearUserSettings();
        User().Set(CKvString("LookBrowser.LookLUTSize"), 0u);
    }
    /// The dialog lives until it deletes itself; `Gone` tells when it has.
    CKvLookExportDialog* Open(const CKvGrading& look, const std::string& lookPath) {
        return new CKvLookExportDialog(host.root.get(), {960, 540}, look, CKvString(lookPath), nullptr, User());
    }
    bool Gone(const CKvLookExportDialog* dialog) const {
        return std::find(host.forgotten.begin(), host.forgotten.end(), dialog) != host.forgotten.end();
    }
    /// Dispatches until `done` or ten seconds have passed; the export runs meanwhile.
    bool Until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            host.Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void ClearAllBoxes(CKvLookExportDialog& dialog) {
        for (std::int32_t box = 0; box < CKvLookExportDialog::Count; ++box)
            dialog.GetBox(static_cast<CKvLookExportDialog::EBox>(box)).SetChecked(false, false);
    }

    PixelHost host;
    TempFolder folder;
};

}  // namespace

TEST_F(LookExport, TheBoxesComeFromTheSettingsTheOneDBoxesStayDisabledAndClosingKeepsThem) {
    User().Set(CKvString("Application.ExportDialog.Cube"), false);
    User().Set(CKvString("Application.ExportDialog.Stwo"), true);
    CKvLookExportDialog* dialog = Open(*Look(), folder.File("Warm.look"));
    using B = CKvLookExportDialog;
    EXPECT_FALSE(dialog->GetBox(B::Cube).IsChecked());
    EXPECT_TRUE(dialog->GetBox(B::FilmLight).IsChecked());
    for (const B::EBox box : {B::STwo, B::BlackMagic, B::Clipster, B::SonySrw, B::Cdl}) {
        EXPECT_FALSE(dialog->GetBox(box).IsEnabled()) << box;
        EXPECT_TRUE(dialog->GetBox(box).IsChecked()) << box;
    }
    for (const B::EBox box : {B::Dpx, B::FilmLight, B::Luther, B::ThreeDL, B::Cube})
        EXPECT_TRUE(dialog->GetBox(box).IsEnabled()) << box;
    // The display shades a disabled control over its rect: a box reaches no further than its text, so that the
    // shading greys the row's box and label and not a bar across the dialog.
    for (std::int32_t i = 0; i < B::Count; ++i) {
        const CKvCheckButton& box = dialog->GetBox(static_cast<B::EBox>(i));
        const std::int32_t text = WidgetText::Font().MeasureText(box.GetText().GetText(), WidgetText::kSize).width;
        EXPECT_GT(box.Width(), text + 17) << i;
        EXPECT_LE(box.Width(), text + 40) << i;
        EXPECT_EQ(box.GetRect().left, 20) << i;
    }
    dialog->GetBox(B::ThreeDL).SetChecked(false, false);
    dialog->SetVisible(false);  // the close button
    ASSERT_TRUE(Until([&] { return Gone(dialog); }));
    EXPECT_FALSE(User().GetBool(CKvString("Application.ExportDialog.ThreeDL"), true));
    EXPECT_FALSE(User().GetBool(CKvString("Application.ExportDialog.Cube"), true));
    EXPECT_TRUE(User().GetBool(CKvString("Application.ExportDialog.Stwo"), false));
}

TEST_F(LookExport, WithEveryBoxClearedAndNoPictureThePackageHoldsTheLookAloneAndTheWindowCloses) {
    CKvLookExportDialog* dialog = Open(*Look(), folder.File("Warm.look"));
    ClearAllBoxes(*dialog);
    const std::string path = folder.File("Night Shift.zip");
    ASSERT_TRUE(dialog->StartExport(CKvString(path)));
    EXPECT_FALSE(dialog->GetExportButton().IsEnabled());
    ASSERT_TRUE(Until([&] { return Gone(dialog); }));
    EXPECT_NE(Shell("unzip -t '" + path + "' 2>&1").find("No errors detected"), std::string::npos);
    EXPECT_EQ(EntryNames(path), (std::vector<std::string>{"Night Shift.look"}));
}

TEST_F(LookExport, AnAddedLutComesLastInTheExportedLookButNotInTheBrowsersLook) {
    folder.WriteFile("grade.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const CKvRef<CKvGrading> look = Look();
    CKvLookExportDialog* dialog = Open(*look, folder.File("Warm.look"));
    ClearAllBoxes(*dialog);
    dialog->GetBox(CKvLookExportDialog::Cube).SetChecked(true, false);
    dialog->GetLutSelector().SelectLut(CKvString(folder.File("grade.cube")), false);
    const std::string path = folder.File("Warm.zip");
    ASSERT_TRUE(dialog->StartExport(CKvString(path)));
    ASSERT_TRUE(Until([&] { return Gone(dialog); }));
    EXPECT_EQ(EntryNames(path), (std::vector<std::string>{"Warm.look", "Warm.cube"}));
    const std::string text = Shell("unzip -p '" + path + "' Warm.look");
    const std::size_t primary = text.find("\"Primary\"");
    const std::size_t lut = text.find("grade.cube");
    ASSERT_NE(primary, std::string::npos) << text;
    ASSERT_NE(lut, std::string::npos) << text;
    EXPECT_LT(primary, lut);
    EXPECT_EQ(look->GetLayerCount(), 1u);
    EXPECT_EQ(User().GetString(CKvString("Application.ExportDialog.AdditionalLUT"), CKvString()).Str(),
              folder.File("grade.cube"));
}

TEST_F(LookExport, ALookWhoseLutIsMissingFailsLeavesNoArchiveAndStaysOpenInRed) {
    const std::string missing = folder.File("gone.cube");
    CKvLookExportDialog* dialog = Open(*Look(missing.c_str()), folder.File("Warm.look"));
    ClearAllBoxes(*dialog);
    dialog->GetBox(CKvLookExportDialog::Cube).SetChecked(true, false);
    const std::string path = folder.File("Warm.zip");
    ASSERT_TRUE(dialog->StartExport(CKvString(path)));
    ASSERT_TRUE(Until([&] { return !dialog->IsExporting() && dialog->ShowsError(); }));
    host.Dispatch();
    EXPECT_EQ(dialog->GetStatus().Str(), "Error during look export.");
    EXPECT_TRUE(dialog->ShowsError());
    EXPECT_FALSE(Gone(dialog));
    EXPECT_FALSE(std::filesystem::exists(path));
    delete dialog;
}

TEST_F(LookExport, ClosingWhileTheExportRunsStopsItAndLeavesNoArchive) {
    const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    std::unique_ptr<CKvImageBuffer> picture = CKvImageBuffer::Create(1920, 1080, format);
    ASSERT_NE(picture, nullptr);
    auto* dialog = new CKvLookExportDialog(host.root.get(), {960, 540}, *Look(), CKvString(folder.File("Warm.look")),
                                           std::move(picture), User());
    const std::string path = folder.File("Warm.zip");
    ASSERT_TRUE(dialog->StartExport(CKvString(path)));
    delete dialog;  // waits for the export's thread, which stops at its next step
    host.Dispatch();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LookExport, CancelClosesTheWindowAndStopsAnExportThatRunsAsEscapeDoes) {
    const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    for (const bool escape : {false, true}) {
        std::unique_ptr<CKvImageBuffer> picture = CKvImageBuffer::Create(1920, 1080, format);
        ASSERT_NE(picture, nullptr);
        auto* dialog = new CKvLookExportDialog(host.root.get(), {960, 540}, *Look(),
                                               CKvString(folder.File("Warm.look")), std::move(picture), User());
        const std::string path = folder.File(escape ? "Escaped.zip" : "Cancelled.zip");
        ASSERT_TRUE(dialog->StartExport(CKvString(path)));
        EXPECT_TRUE(dialog->GetCancelButton().IsEnabled());  // unlike Export, it stays usable while the export runs
        if (escape)
            host.Deliver(std::make_unique<CKvKeyEvent>(dialog, EKeyCode::Escape, 0, true, false, false, false));
        else
            host.Deliver(std::make_unique<CKvButtonEvent>(dialog, &dialog->GetCancelButton(), EButtonEventKind::Click));
        ASSERT_TRUE(Until([&] { return Gone(dialog); })) << "escape " << escape;
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
}
