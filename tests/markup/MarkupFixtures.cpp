#include "MarkupFixtures.h"

#include <gtest/gtest.h>

#include <memory>

#include "raster/UIPreferences.h"
#include "raster/UIResources.h"
#include "support/BundleBuilder.h"
#include "support/TempFolder.h"

namespace {

class BundleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { LoadMarkupTestBundle(); }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new BundleEnvironment);

}  // namespace

void LoadMarkupTestBundle() {
    static std::unique_ptr<TempFolder> folder;
    if (folder) return;
    folder = std::make_unique<TempFolder>();
    const std::string dot(6 * 5 * 4, '\xFF');
    const std::string bytes = BundleBuilder()
                                  .Font("DejaVuSans", DejaVuBytes("DejaVuSans.ttf"))
                                  .Font("DejaVuSans-Bold", DejaVuBytes("DejaVuSans-Bold.ttf"))
                                  .Font("DejaVuSans-Oblique", DejaVuBytes("DejaVuSans-Oblique.ttf"))
                                  .Image("Dot", 6, 5, 4, dot)
                                  .Bytes();
    folder->WriteFile("Resources.kvf", bytes);
    ASSERT_TRUE(LoadUIResources(folder->File("Resources.kvf").c_str()));
    // The preferences take their fonts from the bundle that is current when they are first asked for.
    (void)CKvUIPreferences::Instance();
}

CKvFont& RegularFont() {
    return *g_UIResources->GetFont("DejaVuSans");
}
CKvFont& BoldFont() {
    return *g_UIResources->GetFont("DejaVuSans-Bold");
}

std::string Describe(const CKvMarkupContainer& container) {
    std::string out;
    for (const auto& child : container.GetChildren()) {
        if (child->IsContainer()) {
            out += "{" + Describe(static_cast<const CKvMarkupContainer&>(*child)) + "}";
            continue;
        }
        const auto& box = static_cast<const CKvMarkupTextBox&>(*child);
        out += "[";
        for (const char c : box.GetText().View()) {
            switch (c) {
                case EMarkupChar::ParagraphEnd:
                    out += '|';
                    break;
                case EMarkupChar::TabStopCommand:
                    out += '^';
                    break;
                case EMarkupChar::Command:
                    out += '#';
                    break;
                case EMarkupChar::NonBreakingBlank:
                    out += '~';
                    break;
                default:
                    out += c;
                    break;
            }
        }
        for (const CKvMarkupStyle& run : box.GetRuns()) {
            out += " " + run.name.Str() + "@" + std::to_string(run.start);
            if (!run.link.IsEmpty()) out += "(" + run.link.Str() + ")";
        }
        for (const CKvMarkupCommand& command : box.GetCommands()) {
            out += " !" + std::to_string(static_cast<int>(command.kind)) + "=" + std::to_string(command.value) + "/" +
                   std::to_string(command.flags);
        }
        for (const CKvMarkupPlacement& placement : box.GetPlacements()) {
            out += " *" + placement.object->GetName().Str() + "@" + std::to_string(placement.offset);
        }
        out += "]";
    }
    return out;
}
