#pragma once
// Runs a function in a forked child process and returns its exit status (or -1 when the child
// did not exit normally). The child never returns into the test framework.
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

inline int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 1;
        try {
            status = body();
        } catch (...) {
            status = 99;
        }
        ::_exit(status);
    }
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
