#pragma once
// TZDBPassword: the password record a connection passes to the disk database: the password text
// and the cipher id. An empty password means the database is not encrypted.
//
// The text is wiped from memory when the record is cleared, reassigned or destroyed; the engine
// keys its ciphers from it at open and create and does not keep it.
#include <cstdint>
#include <string>
#include <string_view>

// Overwrites the whole buffer of a string that held a password, then empties it.
void ZDBWipe(std::string& text);

class TZDBPassword {
public:
    TZDBPassword() = default;
    TZDBPassword(std::string_view text, uint8_t cipherId);
    TZDBPassword(const TZDBPassword& other);
    TZDBPassword& operator=(const TZDBPassword& other);
    ~TZDBPassword();

    std::string_view Text() const { return text_; }
    bool IsEmpty() const { return text_.empty(); }
    uint8_t CipherId() const { return cipherId_; }
    void SetCipherId(uint8_t cipherId) { cipherId_ = cipherId; }
    void Clear();

private:
    std::string text_;
    uint8_t cipherId_ = 0;
};
