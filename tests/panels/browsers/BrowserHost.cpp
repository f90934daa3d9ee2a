#include "BrowserHost.h"

#include <filesystem>

#include "panels/browsers/desktop/BreadcrumbControl.h"

bool Listener::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::DialogResult) {
        const auto& result = static_cast<const CKvDialogResultEvent&>(event);
        codes.push_back(result.code);
        texts.push_back(result.text.Str());
        seconds.push_back(result.secondText.Str());
        return true;
    }
    if (event.GetType() == EEventType::Breadcrumb) {
        const auto& change = static_cast<const CKvPathChangedEvent&>(event);
        paths.push_back(change.path.Str() + (change.refresh ? "!" : ""));
        return true;
    }
    return false;
}

std::string MakeFolders(const TempFolder& folder, const std::vector<std::string>& relative) {
    for (const std::string& path : relative) std::filesystem::create_directories(folder.Path() + path);
    return folder.Path();
}
