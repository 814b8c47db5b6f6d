#include "client/ItemCatalogue.h"

#include "client/Database.h"
#include "client/Engine.h"
#include "client/ItemTable.h"
#include "client/ItemValues.h"
#include "client/Table.h"
#include "engine/storage/DatabasePassword.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/IndexDefs.h"
#include "platform/component/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/OSFileSystem.h"
#include "platform/stream/Stream.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

// Pieces a BLOB stream is read and written in (its Read and Write take 32-bit counts).
constexpr int64_t StreamPiece = int64_t(1) << 30;

void WriteAll(TStream& stream, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const int32_t piece =
            static_cast<int32_t>(std::min<size_t>(bytes.size() - done, StreamPiece));
        const int32_t written = stream.Write(bytes.data() + done, piece);
        if (written != piece) throw EItemCatalogue("a picture could not be stored whole");
        done += static_cast<size_t>(written);
    }
}

// Reads the whole value into `bytes`, reusing its memory: a caller that reads picture after
// picture into one record neither allocates nor clears a buffer for each.
void ReadAll(TStream& stream, std::string& bytes) {
    const int64_t size = stream.GetSize();
    if (size < 0 || size > std::numeric_limits<int32_t>::max() * int64_t(64))
        throw EItemCatalogue("a stored picture has an impossible size");
    bytes.resize(static_cast<size_t>(size));
    stream.SetPosition(0);
    for (int64_t done = 0; done < size;) {
        const int32_t piece = static_cast<int32_t>(std::min(size - done, StreamPiece));
        const int32_t read = stream.Read(bytes.data() + done, piece);
        // Every byte of the picture must arrive; a short read is a damaged value.
        if (read != piece) throw EItemCatalogue("a stored picture could not be read whole");
        done += read;
    }
}

// Each catalogue is a connection of its own in the default session, so several may be open.
std::string NewConnectionName() {
    static std::atomic<int> counter{0};
    return "ItemCatalogue" + std::to_string(++counter);
}

} // namespace

class TItemCatalogue::TImpl {
public:
    TImpl(const std::string& fileName, std::string_view password, bool multiUser)
        : engine_(TZDBEngine::Started() ? nullptr : std::make_unique<TZDBEngine>()) {
        database_ = new TZDBDatabase(&owner_);
        database_->SetDatabaseName(NewConnectionName());
        database_->SetDatabaseFileName(fileName);
        database_->SetExclusive(!multiUser);
        database_->SetMultiUser(multiUser);
        // A tool has nobody to ask for a password or a repair.
        database_->SetSilentMode(true);
        std::string text(password);
        database_->SetPassword(text);
        ZDBWipe(text);
        table_ = new TZDBTable(&owner_);
        table_->SetDatabaseName(database_->DatabaseName());
        table_->SetTableName(TItemTable::Name);
        table_->SetExclusive(!multiUser);
    }
    ~TImpl() { database_->WipePassword(); }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;

    TZDBDatabase& Database() { return *database_; }
    TZDBTable& Table() { return *table_; }

    // The engine has keyed its ciphers once the file is open; no copy of the password stays.
    void Connect() {
        try {
            database_->Open();
        } catch (...) {
            database_->WipePassword();
            throw;
        }
        database_->WipePassword();
    }

    void CreateTable() {
        TZDBFieldDefs fields;
        TItemTable::MakeFieldDefs(fields);
        TZDBIndexDefs indexes;
        TItemTable::MakeIndexDefs(indexes);
        table_->AdvFieldDefs().AssignFromEngine(fields);
        table_->AdvIndexDefs().AssignFromEngine(indexes);
        table_->CreateTable();
    }

    void Open() {
        table_->Open();
        for (int32_t f = 0; f < TItemTable::FieldCount; ++f) {
            const char* name = TItemTable::Columns()[f].Name;
            fields_[f] = table_->FindField(name);
            if (!fields_[f])
                throw EItemCatalogue(std::string("the table ") + TItemTable::Name +
                                     " has no column " + name);
        }
    }

    TField& Field(TItemTable::TField field) const { return *fields_[field]; }

    void ReadCurrent(TItemRecord& item, bool withPicture) {
        item.Id = Field(TItemTable::fId).AsInteger();
        item.Cislo = Field(TItemTable::fCislo).AsInteger();
        item.Grafika = Field(TItemTable::fGrafika).AsString();
        item.Jmeno = Field(TItemTable::fJmeno).AsString();
        item.Script = Field(TItemTable::fScript).AsString();
        item.Kategorie = Field(TItemTable::fKategorie).AsString();
        item.Podkategorie = Field(TItemTable::fPodkategorie).AsString();
        item.Typ = Field(TItemTable::fTyp).AsString();
        TField& picture = Field(TItemTable::fObrazek);
        item.HasPicture = !picture.IsNull();
        if (!item.HasPicture || !withPicture) {
            item.Picture.clear();
            return;
        }
        ReadAll(*table_->CreateBlobStream(&picture, bmRead), item.Picture);
    }

private:
    // Started here when the process has no engine yet; outlives the components below.
    std::unique_ptr<TZDBEngine> engine_;
    // Owns the connection and the table component.
    TComponent owner_;
    TZDBDatabase* database_ = nullptr;
    TZDBTable* table_ = nullptr;
    TField* fields_[TItemTable::FieldCount] = {};
};

void TItemCatalogue::Create(const std::string& fileName, std::string_view password,
                            uint8_t cipherId) {
    if (OSFileExists(fileName)) throw EItemCatalogue("'" + fileName + "' already exists");
    bool created = false;
    try {
        TImpl file(fileName, password, false);
        file.Database().SetEncryptionAlgorithm(cipherId);
        file.Database().CreateDatabase();
        created = true;
        file.Connect();
        file.CreateTable();
    } catch (...) {
        // A file without its item table is no catalogue: the file made here goes again.
        if (created) OSDeleteFile(fileName);
        throw;
    }
}

TItemCatalogue::TItemCatalogue(const std::string& fileName, std::string_view password,
                               bool multiUser)
    : impl_(std::make_unique<TImpl>(fileName, password, multiUser)) {
    impl_->Connect();
    impl_->Open();
}

TItemCatalogue::~TItemCatalogue() = default;

void TItemCatalogue::StartTransaction() {
    impl_->Database().StartTransaction();
}

void TItemCatalogue::Commit() {
    impl_->Database().Commit(true);
}

void TItemCatalogue::Rollback() {
    impl_->Database().Rollback();
}

void TItemCatalogue::Append(const TItemRecord& item) {
    TZDBTable& table = impl_->Table();
    table.Append();
    try {
        const auto set = [this](TItemTable::TField field, const std::string& text) {
            impl_->Field(field).SetAsString(text);
        };
        impl_->Field(TItemTable::fCislo).SetAsInteger(item.Cislo);
        set(TItemTable::fHex, ItemHexText(item.Cislo));
        set(TItemTable::fJmeno, item.Jmeno);
        set(TItemTable::fScript, item.Script);
        set(TItemTable::fKategorie, item.Kategorie);
        set(TItemTable::fPodkategorie, item.Podkategorie);
        set(TItemTable::fGrafika, item.Grafika);
        set(TItemTable::fTyp, item.Typ);
        // The stream hands the picture to the record when it goes, before the post.
        if (item.HasPicture && !item.Picture.empty())
            WriteAll(*table.CreateBlobStream(&impl_->Field(TItemTable::fObrazek), bmWrite),
                     item.Picture);
        table.Post();
    } catch (...) {
        try {
            table.Cancel();
        } catch (...) {
            // The error that stopped the append is the one to report.
        }
        throw;
    }
}

void TItemCatalogue::ForEach(TOrder order, const std::function<void(const TItemRecord&)>& visit,
                             const TDamagedItem& damaged) {
    TZDBTable& table = impl_->Table();
    table.SetIndexName(order == TOrder::Id ? TItemTable::PrimaryIndexName
                                           : TItemTable::CisloIndexName);
    TItemRecord item;
    for (table.First(); !table.Eof(); table.Next()) {
        try {
            item = {};
            impl_->ReadCurrent(item, true);
        } catch (const Exception& error) {
            if (!damaged) throw;
            damaged(item, error);
            continue;
        }
        visit(item);
    }
}

bool TItemCatalogue::Find(int32_t id, TItemRecord& item) {
    // Locate seeks through the primary index on id, whatever the current order.
    if (!impl_->Table().Locate(TItemTable::Column(TItemTable::fId).Name, {TVariant(id)}, 0))
        return false;
    impl_->ReadCurrent(item, true);
    return true;
}

int64_t TItemCatalogue::Count() {
    return impl_->Table().RecordCount();
}

int64_t TItemCatalogue::CountKind(const std::string& grafika) {
    TZDBTable& table = impl_->Table();
    table.SetIndexName("");
    TField& kind = impl_->Field(TItemTable::fGrafika);
    int64_t count = 0;
    for (table.First(); !table.Eof(); table.Next())
        if (kind.AsString() == grafika) ++count;
    return count;
}
