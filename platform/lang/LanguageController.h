#pragma once
// TLanguageController: translates the captions of one window.
//
// The window binds each translatable property once: its key ("Control.Property", or "Property"
// for the window itself), its built-in text and a callback that puts a text on the control.
// Translate() applies the language in use; the manager calls it again on every language switch.
// The controller registers with the manager for its lifetime. The section is the window's name in
// translation files.
#include <functional>
#include <string>
#include <vector>

class TLanguageManager;

class TLanguageController {
public:
    using TApplyText = std::function<void(const std::string& text)>;

    TLanguageController(TLanguageManager& manager, std::string section);
    TLanguageController(const TLanguageController&) = delete;
    TLanguageController& operator=(const TLanguageController&) = delete;
    ~TLanguageController();

    const std::string& Section() const { return section_; }

    void Bind(std::string key, std::string builtInText, TApplyText apply);
    // The bound keys in binding order (what a translation file can give for this window).
    std::vector<std::string> Keys() const;
    void Translate() const;

private:
    friend class TLanguageManager;

    struct TBinding {
        std::string key;
        std::string builtInText;
        TApplyText apply;
    };

    TLanguageManager* manager_; // null once the manager is gone
    std::string section_;
    std::vector<TBinding> bindings_;
};
