#include "app/actions/ActionTable.h"

#include <cstring>
#include <vector>

#include "app/actions/ActionRows.h"

namespace {

using N = EKvActionNeed;

// The categories in catalogue order; within a category the rows keep their group's order.
constexpr const char* kCategoryOrder[] = {
    "Undo",
    "Python",
    "Tools",
    "User_Interface",
    "Preset_Browser",
    "Desktop",
    "Zoom_and_Pan",
    "Playback",
    "Timeline",
    "In_Outs",
    "Help",
    "Split",
    "Channels",
    "Property_Window",
    "Annotation_Editor",
    "Grading_Interface",
    "Copy_Grade",
    "Base_Shader",
    "Secondary_Range",
    "GrayOut",
    "Masks",
    "Alpha",
    "PanAndScan",
    "Keyframing",
    "Stereo_Panel",
    "Remote",
    "System",
    "TangentDevices",
};

std::vector<SKvActionEntry> CatalogueOrder() {
    const std::span<const SKvActionEntry> groups[] = {SystemActionRows(),   ViewerActionRows(),  PlaybackActionRows(),
                                                      TimelineActionRows(), GradingActionRows(), MaskActionRows()};
    std::vector<SKvActionEntry> table;
    for (const char* category : kCategoryOrder) {
        for (const auto rows : groups) {
            for (const SKvActionEntry& row : rows) {
                if (std::strcmp(row.category, category) == 0) table.push_back(row);
            }
        }
    }
    return table;
}

}  // namespace

std::span<const SKvActionEntry> ActionTable() {
    static const std::vector<SKvActionEntry> table = CatalogueOrder();
    return table;
}

const char* ActionNeedName(EKvActionNeed need) {
    switch (need) {
        case N::None:
            return "";
        case N::Application:
            return "application";
        case N::TimelineEditor:
            return "timeline editor";
        case N::GradingPanel:
            return "grading panel";
        case N::StereoPanel:
            return "stereo panel";
        case N::MaskEditors:
            return "mask editors";
        case N::Browsers:
            return "browsers";
        case N::Windows:
            return "windows";
        case N::Scopes:
            return "scopes";
        case N::ScriptConsole:
            return "script console";
        case N::UndoHistory:
            return "undo history";
        case N::HelpViewer:
            return "help viewer";
        case N::ControlPanels:
            return "control panels";
    }
    return "";
}
