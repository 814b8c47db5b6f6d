#pragma once
// Opening an existing database for a zdb command: read-only and sharing, so that inspecting a
// file never changes it and never keeps other users out. The password comes from standard input
// with --password-stdin; otherwise an encrypted file asks for it on the terminal.
#include <string>

class TZDBDiskPageManager;

void ZdbOpenForReading(TZDBDiskPageManager& pages, const std::string& fileName,
                       bool passwordFromStdin);
