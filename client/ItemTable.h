#pragma once
// TItemTable: the one definition of the catalogue's item table `kvitems`: its columns, their
// widths, its indexes and how the pictures are stored. Everything that creates the table
// (zdb catalogue-init, tests, benchmarks) builds it from here.
//
// Choices (figures from the 2,000-item sample catalogue):
// - Texts typed by people (jmeno, script, kategorie, podkategorie) are wide strings, so any
//   name the catalogue's windows accept is kept; the sample's longest are 41, 34, 8 and 15
//   characters, the categories file's longest 18. Widths 60/40/30/30 leave room for longer
//   names while a record stays near 370 bytes, about 1.3% of an average 27 KB picture.
// - hex, grafika and typ hold ASCII only (8 hex digits, "Tile"/"Art"/"Gump", a 4-character
//   extension), so single-byte strings of exactly those widths.
// - id is the record key of every update and delete: a primary index on it makes those a
//   B-tree lookup. cislo has its own index (ascending, with case) so the listing statement's
//   ORDER BY cislo reads the table through it instead of sorting a copy.
// - obrazek: pictures are stored compressed with zlib at level 3. BMP pictures are 18% of the
//   sample's items but 73% of its picture bytes, and deflate shrinks them to a fraction; PNG, GIF
//   and JPEG keep their size (blocks that would not shrink are stored as they are, judged from a
//   sample). The sample's 27.7 MB of pictures made a 12.5 MB catalogue file at level 6. On the
//   catalogue benchmark (20,000 items, 563 MB, 18% BMP-like; levels run alternately, load 1.3-1.6):
//     level 1: import 1.12-1.16x SQLite, ordered scan 1.11-1.22x, random reads 0.97-1.2x
//     level 2: import 1.02-1.20x, ordered scan 1.02-1.03x, random reads 0.85-0.91x
//     level 3: import 1.17x,      ordered scan 0.95-0.98x, random reads 0.84-0.87x
//   the file 1.00x the raw bytes at each. Reads decode every BMP picture, and level 3's longer
//   matches decode fastest (~0.8 ns per byte against ~1.2 at level 1); its slower compression
//   costs the import less than the reads gain. Level 6 decodes no faster and compresses at a third
//   of the speed. Blocks of 64 KB hold a typical picture (5-50 KB) in one block; deflate's 32 KB
//   window gains nothing from larger blocks, and an append to a partial block recompresses that
//   block, so smaller blocks keep piecewise writes of large gumps cheap.
#include <array>
#include <cstdint>

class TZDBFieldDefs;
class TZDBIndexDefs;

struct TItemColumn {
    const char* Name;
    uint8_t Type; // advanced field type
    int32_t Size; // characters for texts, 0 otherwise
};

class TItemTable {
public:
    static constexpr const char* Name = "kvitems";

    // Field numbers, in record order.
    enum TField : int32_t {
        fId,
        fCislo,
        fHex,
        fJmeno,
        fScript,
        fKategorie,
        fPodkategorie,
        fGrafika,
        fTyp,
        fObrazek,
        FieldCount
    };

    static constexpr const char* PrimaryIndexName = "idxPrimaryKey";
    static constexpr const char* CisloIndexName = "idxCislo";

    static constexpr uint8_t PictureCompressionAlgorithm = 1; // ZLIB
    static constexpr uint8_t PictureCompressionMode = 3;
    static constexpr int32_t PictureBlockSize = 65536;

    static const std::array<TItemColumn, FieldCount>& Columns();
    static const TItemColumn& Column(TField field) { return Columns()[field]; }

    // Appends the table's fields and indexes to empty lists.
    static void MakeFieldDefs(TZDBFieldDefs& fields);
    static void MakeIndexDefs(TZDBIndexDefs& indexes);
};
