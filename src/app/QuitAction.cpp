#include "app/QuitAction.h"

std::unique_ptr<CKvAction> KvMakeQuitAction(std::function<void()> quit) {
    auto body = [quit = std::move(quit)](const CKvCommandMessage&) { quit(); };
    return std::make_unique<CKvSimpleAction<decltype(body)>>("Application", "Quit", "Close application",
                                                             "Closes the application", std::move(body));
}
