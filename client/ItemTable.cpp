/*
 * Builds the item table's field and index definitions from one static column list. Both follow
 * TField's record order, and the blob column gets the picture compression settings.
 */
#include "client/ItemTable.h"

#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/IndexDefs.h"

const std::array<TItemColumn, TItemTable::FieldCount>& TItemTable::Columns() {
    // Entries must stay in TField order, because Column(field) indexes this array by field number.
    static const std::array<TItemColumn, FieldCount> columns = {{
        {"id", aftAutoInc, 0},
        {"cislo", aftInteger, 0},
        {"hex", aftString, 8},
        {"jmeno", aftWideString, 60},
        {"script", aftWideString, 40},
        {"kategorie", aftWideString, 30},
        {"podkategorie", aftWideString, 30},
        {"grafika", aftString, 4},
        {"typ", aftString, 4},
        {"obrazek", aftBlob, 0},
    }};
    return columns;
}

void TItemTable::MakeFieldDefs(TZDBFieldDefs& fields) {
    for (const TItemColumn& column : Columns()) {
        TZDBFieldDef& field = fields.AddFieldDef();
        field.Name = column.Name;
        field.SetDataType(column.Type, column.Size);
        // Only blob columns take the compression algorithm, mode and block size.
        if (IsAdvancedBlobType(column.Type)) {
            field.BlobCompressionAlgorithm = PictureCompressionAlgorithm;
            field.BlobCompressionMode = PictureCompressionMode;
            field.BlobBlockSize = PictureBlockSize;
        }
    }
    // Runs once every field has been added, so the offsets cover the whole record.
    fields.CalculateOffsets();
}

void TItemTable::MakeIndexDefs(TZDBIndexDefs& indexes) {
    const auto add = [&indexes](const char* name, TField field, bool primary) {
        TZDBIndexDef& index = indexes.AddIndexDef();
        index.Name = name;
        index.Primary = primary;
        // Only the primary index is unique; idxCislo accepts repeated cislo values. Both sort
        // ascending with case.
        index.Unique = primary;
        index.SetColumns({Column(field).Name}, {"ASC"}, {"CASE"});
    };
    add(PrimaryIndexName, fId, true);
    add(CisloIndexName, fCislo, false);
}
