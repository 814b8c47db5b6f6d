#pragma once
// Whole-file services: existence, deletion, write permission and the temporary folder.
// Functions that can fail return 0 or the system error number.
#include <string>
#include <vector>

bool OSFileExists(const std::string& path);

int OSDeleteFile(const std::string& path);

// True when the current user may not write the file (the counterpart of the read-only
// attribute: a file on a read-only file system or without write permission for this user).
bool OSIsFileReadOnly(const std::string& path);

// The folder for temporary files: $TMPDIR when set, else /tmp. No trailing separator.
std::string OSTempFolder();

// Creates a new empty file with a unique name "<folder>/<prefix>XXXXXX" and returns its path in
// `path`.
int OSCreateTempFile(const std::string& folder, const std::string& prefix, std::string& path);
// The folder part of a path ("." for a bare name) and the name part.
std::string OSFolderOf(const std::string& path);
std::string OSNameOf(const std::string& path);
// The names of the entries of a folder (not "." and ".."), in no particular order.
int OSListFolder(const std::string& folder, std::vector<std::string>& names);
// Makes the folder's entries durable: a file created, deleted or renamed in it survives a power
// loss once this returns.
int OSSyncFolder(const std::string& folder);
