#pragma once
// TZdbCatalogueFile: a catalogue database opened by zdb for the item table's bulk work: new
// files with the empty item table, items appended with their pictures, and every item read
// back with its picture. The item table's layout comes from TItemTable.
#include "tools/zdb/ZdbItemsCsv.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct TZdbStoredItem {
    int32_t Id = 0;
    TZdbItem Item; // File is left empty
    std::string Typ;
    bool HasPicture = false;
    std::string Picture; // the picture's bytes
};

class TZdbCatalogueFile {
public:
    // Makes a new database file that holds the empty item table.
    static void Create(const std::string& fileName);

    // Opens an existing database file and its item table, for this process alone.
    explicit TZdbCatalogueFile(const std::string& fileName);
    ~TZdbCatalogueFile();
    TZdbCatalogueFile(const TZdbCatalogueFile&) = delete;
    TZdbCatalogueFile& operator=(const TZdbCatalogueFile&) = delete;

    void StartTransaction();
    void Commit();
    void Rollback();

    // Appends an item; hex is computed from cislo, id given by the table. An empty picture
    // leaves the field null.
    void Append(const TZdbItem& item, const std::string& typ, const std::string& picture);

    // Every item in id order.
    void ForEach(const std::function<void(const TZdbStoredItem&)>& visit);
    int64_t Count();

private:
    class TImpl;
    std::unique_ptr<TImpl> impl_;
};

// Rolls back a transaction that was not committed: an import that fails half-way adds nothing.
class TZdbTransaction {
public:
    explicit TZdbTransaction(TZdbCatalogueFile& file) : file_(file) { file_.StartTransaction(); }
    ~TZdbTransaction() {
        if (!committed_) {
            try {
                file_.Rollback();
            } catch (...) {
                // The error that ended the import is the one to report.
            }
        }
    }
    TZdbTransaction(const TZdbTransaction&) = delete;
    TZdbTransaction& operator=(const TZdbTransaction&) = delete;

    void Commit() {
        file_.Commit();
        committed_ = true;
    }

private:
    TZdbCatalogueFile& file_;
    bool committed_ = false;
};
