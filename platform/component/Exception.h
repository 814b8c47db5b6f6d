#pragma once
// The platform's base exception: a message text. Engine errors, component (database) errors and
// the dataset framework's errors all derive from it, so the application's error handler can show
// any of them the same way.
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

protected:
    void SetMessage(std::string message) { message_ = std::move(message); }

private:
    std::string message_;
};
