#pragma once
// The catalogue benchmarks' items: item i drawn from i alone (so both sides get the same bytes
// without holding them all), and the item table on SQLite's side with the same columns and
// indexes as ours (primary key id, an index on cislo).
//
// Pictures are 5 to 50 KB. As in the sample catalogue, 18% of them are BMP-like (smooth areas,
// which deflate shrinks) and the rest stand for PNG, GIF and JPEG files (bytes that do not
// shrink).
#include "BenchSqlite.h"

#include "client/ItemCatalogue.h"
#include "client/ItemValues.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace bench {

inline const char* const kItemKinds[] = {"Tile", "Art", "Gump"};

inline TItemRecord MakeItem(int i) {
    std::mt19937 random(static_cast<uint32_t>(i) * 2654435761u + 17);
    TItemRecord item;
    item.Cislo = static_cast<int32_t>(random() % 65536);
    item.Grafika = kItemKinds[random() % 3];
    item.Jmeno = "Předmět číslo " + std::to_string(i);
    item.Script = "i_item_" + std::to_string(i);
    item.Kategorie = "Dekorace";
    item.Podkategorie = "Trofeje";
    const size_t size = 5 * 1024 + random() % (45 * 1024 + 1);
    const bool bitmap = random() % 100 < 18;
    item.Typ = bitmap ? ".bmp" : (random() % 2 ? ".png" : ".jpg");
    item.HasPicture = true;
    item.Picture.resize(size);
    uint32_t noise = random();
    for (size_t b = 0; b < size; ++b) {
        noise = noise * 1664525u + 1013904223u;
        item.Picture[b] = bitmap ? static_cast<char>((b / 97) % 7 * 30 + ((noise >> 28) & 1))
                                 : static_cast<char>(noise >> 24);
    }
    return item;
}

// A new catalogue file of our engine holding items 0..count-1, appended in one transaction.
inline void ImportItems(const std::string& path, int count) {
    TItemCatalogue::Create(path);
    TItemCatalogue catalogue(path);
    TItemTransaction transaction(catalogue);
    for (int i = 0; i < count; ++i)
        catalogue.Append(MakeItem(i));
    transaction.Commit();
}

inline void SqliteCreateItems(sqlite3* db) {
    SqliteExec(db, "CREATE TABLE kvitems(id INTEGER PRIMARY KEY AUTOINCREMENT, cislo INTEGER, "
                   "hex TEXT, jmeno TEXT, script TEXT, kategorie TEXT, podkategorie TEXT, "
                   "grafika TEXT, typ TEXT, obrazek BLOB)");
    SqliteExec(db, "CREATE INDEX idxCislo ON kvitems(cislo)");
}

// Items first.. of `make`, each with its picture when it has one.
inline void SqliteInsertItems(sqlite3* db, int first, int count, TItemRecord (*make)(int)) {
    sqlite3_stmt* insert =
        SqlitePrepare(db, "INSERT INTO kvitems(cislo, hex, jmeno, script, kategorie, "
                          "podkategorie, grafika, typ, obrazek) VALUES(?,?,?,?,?,?,?,?,?)");
    const auto bindText = [&](int at, const std::string& text) {
        sqlite3_bind_text(insert, at, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    };
    for (int i = first; i < first + count; ++i) {
        const TItemRecord item = make(i);
        sqlite3_bind_int(insert, 1, item.Cislo);
        bindText(2, ItemHexText(item.Cislo));
        bindText(3, item.Jmeno);
        bindText(4, item.Script);
        bindText(5, item.Kategorie);
        bindText(6, item.Podkategorie);
        bindText(7, item.Grafika);
        bindText(8, item.Typ);
        if (item.HasPicture)
            sqlite3_bind_blob(insert, 9, item.Picture.data(), static_cast<int>(item.Picture.size()),
                              SQLITE_STATIC);
        else
            sqlite3_bind_null(insert, 9);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "SQLite insert failed: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
}

// SQLite's item table holding items 0..count-1, inserted in one transaction.
inline void SqliteImportItems(sqlite3* db, int count) {
    SqliteCreateItems(db);
    SqliteExec(db, "BEGIN");
    SqliteInsertItems(db, 0, count, MakeItem);
    SqliteExec(db, "COMMIT");
}

} // namespace bench
