#pragma once
// Opening an existing database for a zdb command: read-only and sharing, so that inspecting a
// file never changes what it holds and never keeps other users out. A commit a dead writer left
// half done is rolled back first (briefly opening the file for writing), so that what is read is
// the last committed state. The password comes from standard input
// with --password-stdin; otherwise an encrypted file asks for it on the terminal.
#include <functional>
#include <string>

class TZDBDiskPageManager;

// How the commands open files, from the global options: --wait SECONDS retries an opening
// refused because another process holds the file (or its database lock) for that long;
// --multi-user makes the commands that write open the file in multi-user mode, beside other
// processes that do so, instead of exclusively.
struct TZdbOpenOptions {
    double WaitSeconds = 0;
    bool MultiUser = false;
};
TZdbOpenOptions& ZdbOpenOptions();

// Runs `open` again while it fails because the file is held elsewhere, until --wait runs out.
void ZdbOpenWaiting(const std::function<void()>& open);

void ZdbOpenForReading(TZDBDiskPageManager& pages, const std::string& fileName,
                       bool passwordFromStdin);
