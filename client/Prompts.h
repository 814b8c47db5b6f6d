#pragma once
// IZDBPrompts: the dialogs a connection may show (password, repair questions and messages). The
// client components draw no windows; the application supplies an implementation (see
// TZDBEngine::SetPrompts). Every operation has a silent default: no password, the answer "no",
// and nothing shown, which is also what a connection with SilentMode gets.
#include <string>

class IZDBPrompts {
public:
    virtual ~IZDBPrompts() = default;

    // The password dialog ("Database authentication"): shows the database name, an empty
    // password edit, "OK" and "Cancel". True (with the entered text) only for "OK".
    virtual bool PromptPassword(const std::string& databaseName, std::string& password) {
        (void)databaseName;
        (void)password;
        return false;
    }
    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(const std::string& question) {
        (void)question;
        return false;
    }
    virtual void ShowInformation(const std::string& text) { (void)text; }
    virtual void ShowWarning(const std::string& text) { (void)text; }
};
