#pragma once
// TQtPrompts: the connection's dialogs drawn with Qt — the password dialog for a refused
// password, and the repair questions and notices through the catalogue's message boxes.
#include "client/Prompts.h"

class IMessageBoxes;

class TQtPrompts : public IZDBPrompts {
public:
    explicit TQtPrompts(IMessageBoxes& boxes) : boxes_(boxes) {}

    bool PromptPassword(const std::string& databaseName, std::string& password) override;
    bool AskYesNo(const std::string& question) override;
    void ShowInformation(const std::string& text) override;
    void ShowWarning(const std::string& text) override;

private:
    IMessageBoxes& boxes_;
};
