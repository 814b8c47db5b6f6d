#pragma once
// TItemCatalogue: a catalogue database opened for the item table's bulk work, as zdb and the
// catalogue benchmark do it: new files holding the empty item table, items appended with their
// pictures inside one transaction, and every item read back with its picture. The table's
// layout comes from TItemTable. It works as the catalogue's windows do, through a connection
// (TZDBDatabase) of its own in the default session and a table component (TZDBTable) on the
// item table, both opened exclusively; it starts the engine when the process has none yet.
// For tools and benchmarks, not for a process whose windows have the same file open.
//
// Pictures go in and come out whole: a BLOB stream that takes or gives fewer bytes than asked
// is an error, never a shorter picture.
//
// An encrypted file takes its password here; the catalogue keeps no copy of it once the file
// is open (the caller wipes its own).
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// A failure of the catalogue's own checks (engine errors pass as EZDBException).
class EItemCatalogue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TItemRecord {
    int32_t Id = 0; // given by the table on append
    int32_t Cislo = 0;
    std::string Grafika;
    std::string Jmeno;
    std::string Script;
    std::string Kategorie;
    std::string Podkategorie;
    std::string Typ;
    bool HasPicture = false;
    std::string Picture; // the picture file's bytes
};

class TItemCatalogue {
public:
    // Makes a new database file that holds the empty item table; refuses a file that exists
    // ("'<file>' already exists"). On failure no file is left. With a password the file is
    // encrypted with the cipher of that id.
    static void Create(const std::string& fileName, std::string_view password = {},
                       uint8_t cipherId = 0);

    // Opens an existing database file and its item table: alone (exclusively), or in
    // multi-user mode beside other processes that open it so.
    explicit TItemCatalogue(const std::string& fileName, std::string_view password = {},
                            bool multiUser = false);
    ~TItemCatalogue();
    TItemCatalogue(const TItemCatalogue&) = delete;
    TItemCatalogue& operator=(const TItemCatalogue&) = delete;

    void StartTransaction();
    void Commit();
    void Rollback();

    // Appends an item; hex is computed from cislo, id is given by the table (Id is ignored).
    // No picture, or an empty one, leaves the field null.
    void Append(const TItemRecord& item);

    enum class TOrder { Id, Cislo };
    // Every item with its picture, in the order of the table's index on id or on cislo.
    // With `damaged`, an item whose fields or picture cannot be read goes there instead, with
    // what was read of it (id and cislo come first) and the error, and the walk goes on;
    // without, the error ends the walk.
    using TDamagedItem = std::function<void(const TItemRecord&, const std::exception&)>;
    void ForEach(TOrder order, const std::function<void(const TItemRecord&)>& visit,
                 const TDamagedItem& damaged = nullptr);
    // The item with this id, with its picture; false when there is none.
    bool Find(int32_t id, TItemRecord& item);
    int64_t Count();
    // The items of one kind (grafika), pictures left unread.
    int64_t CountKind(const std::string& grafika);

private:
    class TImpl;
    std::unique_ptr<TImpl> impl_;
};

// Rolls back a transaction that was not committed, so that work ended by an error adds nothing.
class TItemTransaction {
public:
    explicit TItemTransaction(TItemCatalogue& catalogue) : catalogue_(catalogue) {
        catalogue_.StartTransaction();
    }
    ~TItemTransaction() {
        if (committed_) return;
        try {
            catalogue_.Rollback();
        } catch (...) {
            // The error that ended the work is the one to report.
        }
    }
    TItemTransaction(const TItemTransaction&) = delete;
    TItemTransaction& operator=(const TItemTransaction&) = delete;

    void Commit() {
        catalogue_.Commit();
        committed_ = true;
    }

private:
    TItemCatalogue& catalogue_;
    bool committed_ = false;
};
