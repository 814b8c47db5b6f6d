/*
 * Implements the whole-file services over POSIX calls, each failing function returning errno.
 * Deletions and folder syncs are reported to the file log installed by OSSetFileLog, and only
 * after they succeed.
 */
#include "platform/os/OSFileSystem.h"

#include "platform/os/OSFileLog.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool OSFileExists(const std::string& path) {
    struct stat info;
    // False for folders and whenever stat fails, whether the path is missing or cannot be reached.
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

int OSDeleteFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return errno;
    // Recorded only after unlink succeeds, so a failed delete leaves no log entry.
    if (TOSFileLog* log = OSFileLogInUse())
        log->Record({TOSFileOperation::TKind::Delete, path, 0, {}});
    return 0;
}

bool OSIsFileReadOnly(const std::string& path) {
    // Also true when the file does not exist, since access then fails too.
    return ::access(path.c_str(), W_OK) != 0;
}

std::string OSTempFolder() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string folder = (dir && *dir) ? dir : "/tmp";
    // Trailing slashes are dropped but a lone root is kept: "/var/tmp//" gives "/var/tmp", and "/"
    // stays "/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

int OSCreateTempFile(const std::string& folder, const std::string& prefix, std::string& path) {
    std::string pattern = folder + "/" + prefix + "XXXXXX";
    // mkostemp rewrites the six X's in place, so the name needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    // The descriptor is already closed; the new empty file stays on disk for the caller to open by
    // path.
    path.assign(name.data());
    return 0;
}

std::string OSFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // Examples: "b" gives ".", "/a" gives "/", and "a/b" gives "a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string OSNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // A path ending in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int OSListFolder(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return errno;
    // readdir returns null both at the end and on error, so errno is cleared first and read after
    // the loop to tell the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Names are appended; entries already in the vector are kept.
        if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    return error;
}

int OSSyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Logged only when fsync succeeded.
    if (TOSFileLog* log = OSFileLogInUse(); log != nullptr && error == 0)
        log->Record({TOSFileOperation::TKind::SyncFolder, folder, 0, {}});
    return error;
}
