#include "client/ItemCatalogue.h"

#include "client/EngineError.h"
#include "client/ItemTable.h"
#include "client/ItemValues.h"
#include "client/NameCompare.h"
#include "engine/base/Stream.h"
#include "engine/cursor/LocalCursor.h"
#include "engine/session/LocalSession.h"
#include "engine/storage/DatabaseDataList.h"
#include "engine/tables/ConstraintDefs.h"
#include "engine/tables/DataTypes.h"
#include "platform/os/OSFileSystem.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <limits>

namespace {

constexpr const char* ConnectionName = "ItemCatalogue";
// The native code of the field-number checks of these reads and writes.
constexpr int32_t FieldErrorCode = 10501;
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

std::string ReadAll(TStream& stream) {
    const int64_t size = stream.GetSize();
    if (size < 0 || size > std::numeric_limits<int32_t>::max() * int64_t(64))
        throw EItemCatalogue("a stored picture has an impossible size");
    std::string bytes(static_cast<size_t>(size), '\0');
    stream.SetPosition(0);
    for (int64_t done = 0; done < size;) {
        const int32_t piece = static_cast<int32_t>(std::min(size - done, StreamPiece));
        const int32_t read = stream.Read(bytes.data() + done, piece);
        // Every byte of the picture must arrive; a short read is a damaged value.
        if (read != piece) throw EItemCatalogue("a stored picture could not be read whole");
        done += read;
    }
    return bytes;
}

} // namespace

class TItemCatalogue::TImpl {
public:
    // With `created`, makes the file first and tells when it exists.
    TImpl(const std::string& fileName, bool* created) : session_(databases_) {
        TZDBLocalSessionSettings& settings = session_.Settings();
        settings.DatabaseName = ConnectionName;
        settings.DatabaseFileName = fileName;
        settings.Exclusive = true;
        if (created) {
            session_.CreateDatabase();
            *created = true;
        }
        session_.SetConnected(true);
        cursor_ = std::make_unique<TZDBLocalCursor>(session_);
        cursor_->Settings().TableName = TItemTable::Name;
        cursor_->Settings().Exclusive = true;
    }

    TZDBLocalSession& Session() { return session_; }

    void CreateTable() {
        TZDBFieldDefs fields;
        TItemTable::MakeFieldDefs(fields);
        TZDBIndexDefs indexes;
        TItemTable::MakeIndexDefs(indexes);
        cursor_->CreateTable(fields, indexes, TZDBConstraintDefs());
    }

    void Open() {
        cursor_->Open(nullptr, nullptr, nullptr);
        const TZDBFieldDefs& fields = cursor_->FieldDefs();
        for (int32_t f = 0; f < TItemTable::FieldCount; ++f) {
            const char* name = TItemTable::Columns()[f].Name;
            fieldNos_[f] = -1;
            for (int32_t i = 0; i < fields.Count() && fieldNos_[f] < 0; ++i)
                if (SameName(fields.GetFieldDef(i).Name, name)) fieldNos_[f] = i;
            if (fieldNos_[f] < 0)
                throw EItemCatalogue(std::string("the table ") + TItemTable::Name +
                                     " has no column " + name);
        }
        buffer_.assign(static_cast<size_t>(cursor_->BufferSize()), 0);
        cursor_->SetBuffer(buffer_.data());
    }

    TZDBCursor& Cursor() { return *cursor_; }

    void Set(TItemTable::TField field, const TZDBVariant& value) {
        cursor_->SetFieldValue(fieldNos_[field], value, FieldErrorCode);
    }
    // A text column's value from UTF-8: wide columns take it whole, single-byte ones in their
    // code page.
    void SetText(TItemTable::TField field, const std::string& utf8) {
        Set(field, IsAdvancedWideStringType(TItemTable::Column(field).Type)
                       ? TZDBVariant::FromWideString(Utf8ToWide(utf8))
                       : TZDBVariant::FromString(utf8));
    }
    TZDBVariant Get(TItemTable::TField field) const {
        return cursor_->GetFieldValue(fieldNos_[field], FieldErrorCode);
    }
    int32_t FieldNo(TItemTable::TField field) const { return fieldNos_[field]; }

    // The current record's item; its picture only when asked.
    void ReadCurrent(TItemRecord& item, bool withPicture) {
        const auto text = [this](TItemTable::TField field) { return Get(field).AsString(); };
        item.Id = Get(TItemTable::fId).AsInteger();
        item.Cislo = Get(TItemTable::fCislo).AsInteger();
        item.Grafika = text(TItemTable::fGrafika);
        item.Jmeno = text(TItemTable::fJmeno);
        item.Script = text(TItemTable::fScript);
        item.Kategorie = text(TItemTable::fKategorie);
        item.Podkategorie = text(TItemTable::fPodkategorie);
        item.Typ = text(TItemTable::fTyp);
        const int32_t field = fieldNos_[TItemTable::fObrazek];
        item.HasPicture = !cursor_->IsFieldNull(field, FieldErrorCode);
        item.Picture.clear();
        if (!item.HasPicture || !withPicture) return;
        TStream* stream = cursor_->OpenBlob(false, false, true, bomRead, field);
        if (!stream)
            throw EItemCatalogue("the picture of item id " + std::to_string(item.Id) +
                                 " could not be opened");
        item.Picture = ReadAll(*stream);
        cursor_->CloseBlob(field);
    }

    // A key for the current index laid out like a record, holding one field's value.
    std::vector<uint8_t> KeyRecord(TItemTable::TField field, const TZDBVariant& value) {
        std::vector<uint8_t> key(buffer_.size(), 0);
        cursor_->InitRecord(key.data(), false);
        cursor_->SetBuffer(key.data());
        try {
            Set(field, value);
        } catch (...) {
            cursor_->SetBuffer(buffer_.data());
            throw;
        }
        cursor_->SetBuffer(buffer_.data());
        return key;
    }
    uint8_t* Buffer() { return buffer_.data(); }

    void CheckResult() const {
        if (cursor_->ResultCode() != crOK)
            throw EZDBEngineError(cursor_->ResultCode(), cursor_->ResultText());
    }

private:
    // This object's own view of the engine's databases; declared first, freed last.
    TZDBDatabaseDataList databases_;
    TZDBLocalSession session_;
    std::unique_ptr<TZDBLocalCursor> cursor_;
    int32_t fieldNos_[TItemTable::FieldCount] = {};
    std::vector<uint8_t> buffer_;
};

void TItemCatalogue::Create(const std::string& fileName) {
    if (OSFileExists(fileName)) throw EItemCatalogue("'" + fileName + "' already exists");
    bool created = false;
    std::unique_ptr<TImpl> file;
    try {
        file = std::make_unique<TImpl>(fileName, &created);
        file->CreateTable();
    } catch (...) {
        // A file without its item table is no catalogue: the file made here goes again.
        file.reset();
        if (created) OSDeleteFile(fileName);
        throw;
    }
}

TItemCatalogue::TItemCatalogue(const std::string& fileName)
    : impl_(std::make_unique<TImpl>(fileName, nullptr)) {
    impl_->Open();
}

TItemCatalogue::~TItemCatalogue() = default;

void TItemCatalogue::StartTransaction() {
    impl_->Session().StartTransaction();
}

void TItemCatalogue::Commit() {
    impl_->Session().Commit(true);
}

void TItemCatalogue::Rollback() {
    impl_->Session().Rollback();
}

void TItemCatalogue::Append(const TItemRecord& item) {
    TZDBCursor& cursor = impl_->Cursor();
    uint8_t* buffer = impl_->Buffer();
    cursor.InitRecord(buffer, true);
    cursor.SetBookmark(buffer, TZDBRecordID{-1, 0xFFFF}, bfInserted);
    try {
        impl_->Set(TItemTable::fCislo, TZDBVariant::FromInteger(item.Cislo));
        impl_->SetText(TItemTable::fHex, ItemHexText(item.Cislo));
        impl_->SetText(TItemTable::fJmeno, item.Jmeno);
        impl_->SetText(TItemTable::fScript, item.Script);
        impl_->SetText(TItemTable::fKategorie, item.Kategorie);
        impl_->SetText(TItemTable::fPodkategorie, item.Podkategorie);
        impl_->SetText(TItemTable::fGrafika, item.Grafika);
        impl_->SetText(TItemTable::fTyp, item.Typ);
        if (item.HasPicture && !item.Picture.empty()) {
            const int32_t field = impl_->FieldNo(TItemTable::fObrazek);
            TStream* stream = cursor.OpenBlob(true, false, false, bomWrite, field);
            if (!stream) throw EItemCatalogue("the picture field could not be opened");
            WriteAll(*stream, item.Picture);
            cursor.CloseBlob(field);
        }
        cursor.Post(true);
        impl_->CheckResult();
    } catch (...) {
        cursor.Cancel(true);
        throw;
    }
}

void TItemCatalogue::ForEach(TOrder order, const std::function<void(const TItemRecord&)>& visit) {
    TZDBCursor& cursor = impl_->Cursor();
    cursor.SetIndexName(order == TOrder::Id ? TItemTable::PrimaryIndexName
                                            : TItemTable::CisloIndexName);
    cursor.First();
    TItemRecord item;
    while (cursor.GetRecord(grmNext) == grrFound) {
        impl_->ReadCurrent(item, true);
        visit(item);
    }
}

bool TItemCatalogue::Find(int32_t id, TItemRecord& item) {
    TZDBCursor& cursor = impl_->Cursor();
    cursor.SetIndexName(TItemTable::PrimaryIndexName);
    std::vector<uint8_t> key = impl_->KeyRecord(TItemTable::fId, TZDBVariant::FromInteger(id));
    cursor.SetSearchKey(key.data(), 1, false);
    if (!cursor.GotoKey(false) || cursor.GetRecord(grmCurrent) != grrFound) return false;
    impl_->ReadCurrent(item, true);
    return true;
}

int64_t TItemCatalogue::Count() {
    return impl_->Cursor().GetRecordCount();
}

int64_t TItemCatalogue::CountKind(const std::string& grafika) {
    TZDBCursor& cursor = impl_->Cursor();
    cursor.SetIndexName("");
    cursor.First();
    int64_t count = 0;
    while (cursor.GetRecord(grmNext) == grrFound)
        if (impl_->Get(TItemTable::fGrafika).AsString() == grafika) ++count;
    return count;
}
