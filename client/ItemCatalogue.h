#pragma once
// TItemCatalogue: a catalogue database opened for the item table's bulk work, as zdb and the
// catalogue benchmark do it: new files holding the empty item table, items appended with their
// pictures inside one transaction, and every item read back with its picture. The table's
// layout comes from TItemTable. It works through an engine session and cursor of its own (its
// own list of open databases, the file opened exclusively): for tools and benchmarks, not for a
// process whose windows have a connection to the same file.
//
// Pictures go in and come out whole: a BLOB stream that takes or gives fewer bytes than asked
// is an error, never a shorter picture.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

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
    // ("'<file>' already exists"). On failure no file is left.
    static void Create(const std::string& fileName);

    // Opens an existing database file and its item table.
    explicit TItemCatalogue(const std::string& fileName);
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
    void ForEach(TOrder order, const std::function<void(const TItemRecord&)>& visit);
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
