#pragma once
// TZdbProgress: a progress line ("importing: 120 of 2000 items") kept up to date in place on a
// terminal. When standard output is not a terminal (a script, a pipe, a test) it prints
// nothing, so that output stays free of carriage returns.
#include <cstdint>
#include <string>

class TZdbProgress {
public:
    TZdbProgress(std::string what, int64_t total);
    // Ends the line if one was shown.
    ~TZdbProgress();
    TZdbProgress(const TZdbProgress&) = delete;
    TZdbProgress& operator=(const TZdbProgress&) = delete;

    void Step();

private:
    void Show();

    std::string what_;
    int64_t total_;
    int64_t done_ = 0;
    int shownPercent_ = -1;
    bool terminal_;
};
