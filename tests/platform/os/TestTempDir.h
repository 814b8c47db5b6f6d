/*
 * mkdtemp replaces the six X's with a unique suffix and creates the folder, and the constructor
 * aborts if it cannot. The destructor first gives the owner full rights on the top folder so
 * remove_all can enter it, ignoring errors.
 */
#pragma once
// A unique folder under the temporary folder for one test, removed with everything in it when
// the test ends.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class TTestTempDir {
public:
    TTestTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zdbtestXXXXXX").string();
        // mkdtemp rewrites its argument in place, so it needs a writable, NUL-terminated buffer.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        path_ = name.data();
    }
    ~TTestTempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is deleted so that only one object removes the folder.
    TTestTempDir(const TTestTempDir&) = delete;
    TTestTempDir& operator=(const TTestTempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
