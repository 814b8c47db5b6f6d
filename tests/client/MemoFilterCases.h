#pragma once
// Filters over MEMO and WIDEMEMO fields, for a table of any database: the values are read whole
// (several compressed blocks) as texts.
#include "client/Table.h"
#include "engine/tables/DataTypes.h"
#include "platform/db/Field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Creates the table (named, not yet created) with a number, a MEMO and a WIDEMEMO field, fills
// it and checks filters and a locate on it; the table is closed at the end.
inline void CheckMemoFilters(TZDBTable* table) {
    auto column = [&] {
        std::vector<int32_t> values;
        for (table->First(); !table->Eof(); table->Next())
            values.push_back(table->FieldByName("cislo")->AsInteger());
        return values;
    };
    TZDBAdvFieldDefs& fields = table->AdvFieldDefs();
    fields.Add("cislo").EngineType = aftInteger;
    TZDBAdvFieldDef& poznamka = fields.Add("poznamka");
    poznamka.EngineType = aftMemo;
    poznamka.BlobBlockSize = 4096;
    poznamka.BlobCompressionAlgorithm = 1;
    poznamka.BlobCompressionLevel = 6;
    fields.Add("popis").EngineType = aftWideMemo;
    table->AdvIndexDefs().Add("idxCislo", "cislo", 0);
    table->CreateTable();
    table->Open();
    const std::string longNote = std::string(20000, 'x') + " needle";
    const std::u16string wide = u"dlouhý popis – jehla";
    const std::string wideBytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    struct TNote {
        int32_t cislo;
        std::string poznamka;
        std::string popis;
    };
    for (const TNote& note : {TNote{1, "short note", std::string("s\0", 2)},
                              TNote{2, longNote, wideBytes}, TNote{3, "", ""}}) {
        table->Append();
        table->FieldByName("cislo")->SetAsInteger(note.cislo);
        if (!note.poznamka.empty()) table->FieldByName("poznamka")->SetAsString(note.poznamka);
        if (!note.popis.empty()) table->FieldByName("popis")->SetAsString(note.popis);
        table->Post();
    }

    const struct {
        const char* filter;
        std::vector<int32_t> expected;
    } cases[] = {
        {"poznamka LIKE '%needle'", {2}},
        {"UPPER(poznamka) = 'SHORT NOTE'", {1}},
        {"LENGTH(poznamka) = 20007", {2}},
        {"poznamka IS NULL", {3}},
        {"popis LIKE '%– jehla'", {2}},
        {"popis = 's'", {1}},
        {"cislo >= 2 AND popis IS NOT NULL", {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        table->SetFilterText(c.filter);
        table->SetFiltered(true);
        EXPECT_EQ(column(), c.expected);
    }
    table->SetFiltered(false);
    EXPECT_TRUE(table->Locate("poznamka", {TVariant(longNote)}, 0));
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 2);
    table->SetFilterText("cislo = 1 OR popis = 'jehla'");
    table->SetFiltered(true);
    EXPECT_EQ(column(), (std::vector<int32_t>{1}));
    table->Close();
}
