#include "tools/zdb/ZdbProgress.h"

#include <cstdio>
#include <unistd.h>

TZdbProgress::TZdbProgress(std::string what, int64_t total)
    : what_(std::move(what)), total_(total), terminal_(::isatty(STDOUT_FILENO) == 1) {
    Show();
}

TZdbProgress::~TZdbProgress() {
    if (terminal_) std::fputc('\n', stdout);
}

void TZdbProgress::Step() {
    ++done_;
    Show();
}

void TZdbProgress::Show() {
    if (!terminal_) return;
    // Redrawn once per percent, so a large import does not spend its time on the terminal.
    const int percent = total_ > 0 ? static_cast<int>(done_ * 100 / total_) : 100;
    if (percent == shownPercent_ && done_ != total_) return;
    shownPercent_ = percent;
    std::printf("\r%s: %lld of %lld items (%d%%)", what_.c_str(), static_cast<long long>(done_),
                static_cast<long long>(total_), percent);
    std::fflush(stdout);
}
