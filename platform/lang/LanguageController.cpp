/*
 * Keeps one window's bindings and pushes the manager's text for each of them through its callback.
 * The constructor attaches the controller to the manager, and the destructor detaches it unless
 * the manager has already cleared manager_.
 */
#include "platform/lang/LanguageController.h"

#include "platform/lang/LanguageManager.h"

TLanguageController::TLanguageController(TLanguageManager& manager, std::string section)
    : manager_(&manager), section_(std::move(section)) {
    manager_->Attach(this);
}

TLanguageController::~TLanguageController() {
    if (manager_) manager_->Detach(this);
}

void TLanguageController::Bind(std::string key, std::string builtInText, TApplyText apply) {
    bindings_.push_back({std::move(key), std::move(builtInText), std::move(apply)});
}

std::vector<std::string> TLanguageController::Keys() const {
    std::vector<std::string> keys;
    for (const TBinding& binding : bindings_)
        keys.push_back(binding.key);
    return keys;
}

void TLanguageController::Translate() const {
    if (!manager_) return;
    // Text falls back to the binding's built-in text when the current translation lacks the key.
    for (const TBinding& binding : bindings_)
        binding.apply(manager_->Text(section_, binding.key, binding.builtInText));
}
