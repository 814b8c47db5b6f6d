#pragma once
// Runs build/bin/zdb (or another program beside this test program) as a child process with the
// given arguments and standard input, detached from any terminal, and collects its exit status and
// output.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct TZdbRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A program built beside this test program.
inline std::string ProgramPath(const std::string& name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

inline std::string ZdbPath() {
    return ProgramPath("zdb");
}

inline std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// `scratch` is a folder for the captured output. With `addressSpace` (bytes), the child runs
// under that limit of its address space (ulimit -v), so that an oversized allocation fails.
inline TZdbRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& input, const std::string& scratch,
                          rlim_t addressSpace = 0) {
    const std::string inPath = scratch + "/zdb.in", outPath = scratch + "/zdb.out",
                      errPath = scratch + "/zdb.err";
    std::ofstream(inPath, std::ios::binary | std::ios::trunc) << input;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid(); // no controlling terminal: a password prompt cannot wait for a person
        const rlimit limit{addressSpace, addressSpace};
        if (addressSpace != 0 && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(122);
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0)
            ::_exit(120);
        ::execv(argv[0], argv.data());
        ::_exit(121);
    }
    TZdbRun run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = ReadTextFile(outPath);
    run.err = ReadTextFile(errPath);
    return run;
}

inline TZdbRun RunZdb(const std::vector<std::string>& args, const std::string& input,
                      const std::string& scratch, rlim_t addressSpace = 0) {
    return RunProgram(ZdbPath(), args, input, scratch, addressSpace);
}
