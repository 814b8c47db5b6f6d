#include "tools/zdb/ZdbPassword.h"

#include "tools/zdb/ZdbCommand.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads one line from the descriptor byte by byte, so nothing after it is consumed.
std::string ReadLine(int fd) {
    std::string line;
    line.reserve(256); // so that typical passwords leave no copies behind in freed memory
    char c;
    while (true) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

TZDBPassword TakePassword(std::string& text, uint8_t cipherId) {
    TZDBPassword password(text, cipherId);
    ZDBWipe(text);
    return password;
}

// Turns terminal echo off for its lifetime.
class TEchoOff {
public:
    explicit TEchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            restore_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~TEchoOff() {
        if (restore_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    int fd_;
    termios saved_{};
    bool restore_ = false;
};

} // namespace

TZDBPassword ZdbPasswordFromStdin(uint8_t cipherId) {
    std::string text = ReadLine(STDIN_FILENO);
    return TakePassword(text, cipherId);
}

TZDBPassword ZdbOptionalPassword(bool fromStdin) {
    // The file's header names the cipher when it is opened.
    return fromStdin ? ZdbPasswordFromStdin(0) : TZDBPassword();
}

TZDBPassword ZdbPasswordFromTerminal(const std::string& prompt, uint8_t cipherId) {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) throw EZdbError("no terminal to ask for the password on; use --password-stdin");
    std::string text;
    {
        TEchoOff quiet(tty);
        (void)!::write(tty, prompt.data(), prompt.size());
        text = ReadLine(tty);
        (void)!::write(tty, "\n", 1);
    }
    ::close(tty);
    return TakePassword(text, cipherId);
}
