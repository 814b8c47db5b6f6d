#pragma once
// TZDBTableReference: one entry of a FROM clause as parsed: a table (of the query's database, of
// another database file, or in memory), a join of two references, or a derived table (a nested
// query expression). A join keeps the reference it was attached to as its left side, so a chain
// of joins is a left-deep tree of references.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TZDBExpression;
class TZDBSQLUnion;
class TZDBDatabase;

enum TZDBTableReferenceKind : uint8_t { trkTable = 0, trkJoin = 1, trkDerived = 2 };

struct TZDBTableReference {
    TZDBTableReference();
    ~TZDBTableReference();
    TZDBTableReference(const TZDBTableReference&) = delete;
    TZDBTableReference& operator=(const TZDBTableReference&) = delete;

    TZDBTableReferenceKind Kind = trkTable;
    // A database file name; empty for a table of the query's database.
    std::string DatabasePart;
    std::string TableName;
    std::string Alias;
    std::string Password;
    bool InMemory = false;

    // A join: the reference before the join was attached, the joined one, and how.
    bool Natural = false;
    // 0 cross, 1 inner, 2 left, 3 right, 4 full outer (TZDBJoinKind of the join operator).
    uint8_t JoinKind = 1;
    std::unique_ptr<TZDBTableReference> Left;
    std::unique_ptr<TZDBTableReference> Right;
    std::vector<std::string> UsingNames;
    std::unique_ptr<TZDBExpression> On;

    // A derived table.
    std::unique_ptr<TZDBSQLUnion> Derived;
};
