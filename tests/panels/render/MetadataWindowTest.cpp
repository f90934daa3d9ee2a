#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "composition/ScreenLayout.h"
#include "core/settings/Settings.h"
#include "imaging/ImageBuffer.h"
#include "panels/browsers/desktop/FileFilterControl.h"
#include "panels/render/MetadataWindow.h"
#include "playback/PlaybackFixtures.h"
#include "playback/display/DisplayBlitter.h"
#include "support/TestCompositionSource.h"
#include "support/ui/PixelHost.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/MetadataTokenSelector.h"

namespace {

/// A display without drawing that shows one picture, carrying metadata, in the one cell of its layout.
class MetadataDisplay final : public CKvDisplayBlitter {
public:
    MetadataDisplay() {
        picture->GetMetadata().Add(CKvString("Src.FileName"), CKvString("a.1001.dpx"));
        picture->GetMetadata().Add(CKvString("Src.ReelName"), CKvString("A001"));
        layout.SetPlayheadCount(1, false);
        SetLayout(&layout);
        source.inputs = {{"A", picture.get()}};
        source.composition = "A";
        SetViewSources({&source});
        UpdateLayout();
    }
    bool Initialize(IKvDisplayWindow*) override { return true; }
    bool AttachSecondaryDisplay(IKvDisplayWindow*) override { return true; }
    bool IsDisplayUsable() const override { return true; }
    void Show(CKvFrameBuffer* image) {
        CKvFrameBuffer* images[] = {image};
        SetViewImages(image ? images : nullptr, image ? 1 : 0);
        UpdateLayout();
    }

    CKvScreenLayout layout;
    std::unique_ptr<CKvImageBuffer> picture = CKvImageBuffer::Create(
        64, 48, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, true));
    CTestCompositionSource source;

protected:
    void UpdateClientSizes() override { SetClientSizes({1920, 1080}, {}, false); }
};

struct MetadataRig {
    MetadataRig() {
        (void)settings.Load();
        player.AddSpan(0, 100);
        display.Show(display.picture.get());
    }
    [[nodiscard]] std::unique_ptr<CKvMetadataWindow> Make() {
        return std::make_unique<CKvMetadataWindow>(host.root.get(), CKvRect{0, 0, 600, 100}, player.engine.get(),
                                                   display, settings);
    }
    [[nodiscard]] static std::vector<CKvRect> RowRects(const CKvMetadataWindow& window) {
        std::vector<CKvRect> rects;
        for (const auto& row : window.GetRows()) rects.push_back(row->GetRect());
        return rects;
    }

    PixelHost host;
    PlaybackRig player;
    MetadataDisplay display;
    CKvString settingsText;
    CKvSettings settings{&settingsText, CKvString("values"), false};
};

}  // namespace

// Rows fill a grid line by line: as many columns as rows of the first row's key width and 200 pixels fit beside
// the margins, 26 pixels from one line to the next; the window's height follows the rows and the saved layouts.
TEST(MetadataWindow, LaysItsRowsOutInAGridAndGrowsWithThem) {
    MetadataRig rig;
    auto window = rig.Make();
    ASSERT_EQ(window->GetRows().size(), 1u);
    EXPECT_FALSE(window->IsVisible());
    const std::int32_t key = window->GetRows().front()->GetKeyWidth();
    EXPECT_GE(key, 150);
    EXPECT_TRUE(window->GetRows().front()->GetKeyButton().IsVisible());
    window->InsertRowAfter(window->GetRows().front().get());
    window->InsertRowAfter(window->GetRows().back().get());
    ASSERT_EQ(window->GetRows().size(), 3u);

    const std::int32_t columns = std::min(3, (1000 - 20) / (key + 200));
    window->SetGeometry({0, 0, 1000, window->Height()}, true);
    window->OnSizeChanged(window->Height());
    const std::int32_t width = (1000 - 10 * (columns + 1)) / columns;
    std::vector<CKvRect> expected;
    for (std::int32_t i = 0; i < 3; ++i) {
        const std::int32_t left = 10 + (i % columns) * (width + 10), top = 25 + (i / columns) * 26;
        expected.push_back({left, top, left + width, top + 21});
    }
    EXPECT_EQ(MetadataRig::RowRects(*window), expected);
    EXPECT_LE(expected.back().right, 1000 - 10) << "every column stays inside the window";
    EXPECT_EQ(window->Height(), expected.back().bottom + 51 + 10);
    EXPECT_EQ(window->GetRect().top, 0);  // a floating window keeps its top edge

    // The last row cannot go; the others can.
    window->RemoveRow(window->GetRows().front().get());
    window->RemoveRow(window->GetRows().front().get());
    window->RemoveRow(window->GetRows().front().get());
    rig.host.Dispatch();
    EXPECT_EQ(window->GetRows().size(), 1u);
}

TEST(MetadataWindow, KeepsTheKeysAsALayoutAndLoadsLayoutsPieceByPiece) {
    MetadataRig rig;
    auto window = rig.Make();
    const struct {
        const char* layout;
        std::vector<std::string> keys;
    } cases[] = {
        {"{Src.FileName}{Src.ReelName}", {"Src.FileName", "Src.ReelName"}},
        {"{Src.FileName}{}", {"Src.FileName", ""}},
        {"Src.FileName}Src.ReelName", {"Src.FileName", "Src.ReelName"}},  // no "{": each piece is a key
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(window->LoadLayout(CKvString(c.layout))) << c.layout;
        std::vector<std::string> keys;
        for (const auto& row : window->GetRows()) keys.push_back(row->GetKey().Str());
        EXPECT_EQ(keys, c.keys) << c.layout;
    }
    EXPECT_FALSE(window->LoadLayout(CKvString()));
    EXPECT_EQ(window->GetRows().size(), 2u);  // an empty layout changes nothing

    // The rows' keys are offered to the saved layouts as the current one.
    window->UpdateCurrentLayout();
    EXPECT_EQ(window->GetLayoutString(), CKvString("{Src.FileName}{Src.ReelName}"));
    EXPECT_EQ(window->GetLayoutsControl().GetCurrentFilter(), CKvString("{Src.FileName}{Src.ReelName}"));
}

// Each frame shown puts the values of the viewer's frame into the rows; a key without a value shows nothing,
// and a hidden window does no work at all.
TEST(MetadataWindow, ShowsTheValuesOfTheFrameOnScreenOnlyWhileShown) {
    MetadataRig rig;
    auto window = rig.Make();
    ASSERT_TRUE(window->LoadLayout(CKvString("{Src.FileName}{Src.Nothing}{Src.ReelName}")));
    const auto values = [&] {
        std::vector<std::string> shown;
        for (const auto& row : window->GetRows()) shown.push_back(row->GetValueBox().GetText().Str());
        return shown;
    };
    window->OnFrameShown();
    EXPECT_EQ(values(), (std::vector<std::string>{"", "", ""}));  // hidden

    window->SetVisible(true);
    window->OnFrameShown();
    EXPECT_EQ(values(), (std::vector<std::string>{"a.1001.dpx", "", "A001"}));

    // A saved layout chosen while the picture stands still shows its values at once.
    window->GetLayoutsControl().SetCurrentFilter(CKvString("{Src.ReelName}{Src.FileName}"));
    rig.host.Deliver(std::make_unique<CKvFileFilterEvent>(window.get(), &window->GetLayoutsControl()));
    EXPECT_EQ(values(), (std::vector<std::string>{"A001", "a.1001.dpx"}));

    // No frame in the viewer: the rows keep what they show.
    rig.display.Show(nullptr);
    window->OnFrameShown();
    EXPECT_EQ(values(), (std::vector<std::string>{"A001", "a.1001.dpx"}));
}

// Docked along the bottom at its docked height, floating at its own rect; both come back in a new window.
TEST(MetadataWindow, DocksAndFloatsAndKeepsBothGeometries) {
    MetadataRig rig;
    CKvRect floating;
    {
        auto window = rig.Make();
        window->SetGeometry({100, 200, 800, 330}, true);
        window->OnSizeChanged(window->Height());
        floating = window->GetRect();
        CKvButtonEvent click(window.get(), &window->GetDockButton(), EButtonEventKind::Click);
        EXPECT_TRUE(window->OnEvent(click));
        EXPECT_TRUE(window->IsDocked());
        EXPECT_EQ(window->GetDockSide(), EDockSide::Bottom);
        EXPECT_EQ(rig.settings.GetRect(CKvString("MetaDataDisplay.UndockedSize"), {}), floating);
        EXPECT_TRUE(window->OnEvent(click));
        EXPECT_FALSE(window->IsDocked());
        EXPECT_EQ(window->GetDockSide(), EDockSide::Floating);
        EXPECT_EQ(window->GetRect(), floating);
        EXPECT_TRUE(window->OnEvent(click));
    }
    EXPECT_TRUE(rig.settings.GetBool(CKvString("MetaDataDisplay.Docked"), false));
    auto again = rig.Make();
    EXPECT_TRUE(again->IsDocked());
    EXPECT_EQ(again->GetDockSide(), EDockSide::Bottom);
}
