/*
 * Keeps the directory entries in memory and moves them to and from the transacted file at page 2
 * as one block. Open parses 5-byte records of a kind and a little-endian start page, and Save
 * writes them all back. Add and Find only change or read the memory copy, so an Add is lost unless
 * Save follows.
 */
#include "engine/storage/SystemDirectory.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/storage/PageManager.h"
#include "engine/storage/PageType.h"

TZDBSystemDirectory::TZDBSystemDirectory(TZDBPageManager& pageManager)
    : file_(pageManager, ptFileSystemDirectory) {}

void TZDBSystemDirectory::Create() {
    file_.Create(TZDBPageManager::SystemSession);
    // Open always reads from StartPage, so a directory created anywhere else could never be found
    // again.
    if (file_.StartPage() != StartPage)
        throw EZDBException(30392,
                            "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real "
                            "PageNo=%d.",
                            {file_.StartPage(), StartPage});
    entries_.clear();
}

void TZDBSystemDirectory::Open() {
    file_.Open(StartPage);
    const std::vector<uint8_t> content = file_.ReadAll(TZDBPageManager::SystemSession, true);
    if (content.size() % EntrySize != 0)
        throw EZDBException(30456, "Invalid system directory size. FileSize=%d",
                            {static_cast<int64_t>(content.size())});
    entries_.clear();
    for (size_t at = 0; at < content.size(); at += EntrySize)
        entries_.push_back({content[at], zdb::LoadLE<int32_t>(content.data() + at + 1)});
}

void TZDBSystemDirectory::Save() {
    std::vector<uint8_t> content(entries_.size() * EntrySize);
    for (size_t i = 0; i < entries_.size(); ++i) {
        content[i * EntrySize] = entries_[i].Kind;
        zdb::StoreLE(content.data() + i * EntrySize + 1, entries_[i].StartPage);
    }
    file_.WriteFile(TZDBPageManager::SystemSession, content.data(), 0, 0,
                    static_cast<int32_t>(content.size()));
}

void TZDBSystemDirectory::Add(uint8_t kind, int32_t startPage) {
    entries_.push_back({kind, startPage});
}

int32_t TZDBSystemDirectory::Find(uint8_t kind) const {
    // Add does not check kinds, so when a kind repeats, the earliest entry added wins.
    for (const TEntry& entry : entries_)
        if (entry.Kind == kind) return entry.StartPage;
    return -1;
}
