#pragma once
// TZDBExprNode: one node of an expression tree. A node computes its value on demand into a value
// it owns (reused for every row), pulling its children's values first; it also answers the
// planner's questions: result type and size, aggregates, index use.
//
// Contract:
// - A node owns its children; destroying it destroys them.
// - GetValue returns the node's own value, valid until the node is evaluated again.
// - Evaluation of a bound tree allocates nothing for comparisons, logic, LIKE, IN, BETWEEN and
//   field reads: values are referenced or written into buffers the nodes keep; constants are
//   converted once in Prepare.
// - Field references read the record a TZDBExprRow names; the expression that owns the tree
//   moves that row from record to record.
#include "engine/values/ZDBVariant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TZDBCursor;
class TZDBFieldDefs;
class TZDBIndexDefs;
class TZDBScanSearchCondition;

// Operator codes as nodes store them.
enum TZDBExprOperator : uint8_t {
    eoNone = 0,
    eoEqual = 1,
    eoNotEqual = 2,
    eoGreater = 3,
    eoLess = 4,
    eoGreaterOrEqual = 5,
    eoLessOrEqual = 6,
    eoNot = 7,
    eoAnd = 8,
    eoOr = 9,
    eoIn = 10,
    eoNotIn = 11,
    eoExists = 12,
    eoBetween = 13,
    eoNotBetween = 14,
    eoLike = 15,
    eoNotLike = 16,
    eoIsNull = 17,
    eoIsNotNull = 18,
    eoAdd = 21,
    eoNegate = 22,
    eoMultiply = 23,
    eoDivide = 24,
    eoConcat = 25,
    eoUpper = 26,
    eoLower = 27,
    eoTrim = 28,
    eoLTrim = 29,
    eoRTrim = 30,
    eoLength = 31,
    eoPos = 32,
    eoSubstring = 33,
    eoSum = 34,
    eoAvg = 35,
    eoMin = 36,
    eoMax = 37,
    eoCount = 38,
    eoCountAll = 39,
    eoCurrentTimestamp = 40,
    eoCurrentDate = 41,
    eoCurrentTime = 42,
    eoToDate = 43,
    eoToString = 44,
    eoExtract = 45,
    eoCast = 46,
    eoLastAutoInc = 47,
    eoMimeToBin = 48,
    eoRowNum = 49,
    eoAbs = 50,
    eoAcos = 51,
    eoAsin = 52,
    eoAtan = 53,
    eoCeil = 54,
    eoCos = 55,
    eoExp = 56,
    eoFloor = 57,
    eoLog = 58,
    eoPower = 59,
    eoRand = 60,
    eoRound = 61,
    eoSign = 62,
    eoSin = 63,
    eoSqr = 64,
    eoSqrt = 65,
};

// The name the engine prints for an operator code ("unknown" where it prints none).
std::string ExprOperatorName(uint8_t op);

// The record that field references of a tree read, and what they read it with.
struct TZDBExprRow {
    const uint8_t* Record = nullptr;
    // The cursor whose BLOB streams give MEMO values (may be null).
    TZDBCursor* Cursor = nullptr;
};

// Where field references find their fields: the layout of the records evaluated, and a lookup
// of a name among them (-1 when the name is unknown).
class IZDBExprFieldScope {
public:
    virtual ~IZDBExprFieldScope() = default;
    virtual const TZDBFieldDefs& Fields() const = 0;
    virtual int32_t FindField(const std::string& tableName, const std::string& name) const = 0;
};

class TZDBFieldDef;
class TZDBExprNode;

// Where a field reference bound to relational operators reads its value: a field of a record
// that an operator keeps current (a base table's cursor buffer, a result table's, or the null
// record of an outer join's unmatched side), or a computed column's expression.
struct TZDBExprColumnSource {
    const TZDBExprRow* Row = nullptr;
    const TZDBFieldDef* Field = nullptr;
    // The field's number in the row's record layout.
    int32_t FieldNo = -1;
    TZDBExprNode* Computed = nullptr;
};

// The columns of a tree of relational operators as field references see them: the current
// operator's, then the enclosing query's (an outer reference).
class IZDBExprOperatorScope {
public:
    virtual ~IZDBExprOperatorScope() = default;
    // True when exactly one column has the name (and table name or alias, when given).
    virtual bool FindColumn(const std::string& tableName, const std::string& name,
                            TZDBExprColumnSource& source) const = 0;
    // Aggregates can be evaluated here: the group operator accumulates them.
    virtual bool TakesAggregates() const { return false; }
};

class TZDBExprNode {
public:
    explicit TZDBExprNode(uint8_t op = eoNone) : Operator(op) {}
    virtual ~TZDBExprNode() = default;
    TZDBExprNode(const TZDBExprNode&) = delete;
    TZDBExprNode& operator=(const TZDBExprNode&) = delete;

    // Slots, in this order (the relational-operator slots come with the operators).
    // 0. After parsing and after every binding: constants converted, tables built.
    virtual void Prepare();
    // 1. Computes and returns the node's value.
    virtual TZDBVariant& GetValue() = 0;
    // 2-3. Subqueries delivering several columns.
    virtual void FetchRow() {}
    virtual TZDBVariant* GetRowValue(int32_t /*index*/) { return nullptr; }
    // 4-8. Aggregates, driven by the group operator.
    virtual bool HasAggregates() const;
    virtual bool IsCountAll() const { return false; }
    virtual void ResetAggregates();
    virtual void Accumulate();
    virtual void SetAggregateCount(int64_t /*count*/) {}
    // 9. Field references find their columns among the operators; raises for unknown names.
    virtual void BindToOperators(const IZDBExprOperatorScope& scope);
    // 10. Field references find their fields in the scope; raises for unknown names.
    virtual void BindToCursor(const IZDBExprFieldScope& scope, const TZDBExprRow& row);
    // 12. The SQL (advanced) data type of the result: the children's types promoted, from
    // the first child; "Cannot determine expression type" (30283) without one.
    virtual uint8_t GetDataType();
    // 13. "+", "||" and CAST to a string type: the sum of the children's sizes; else 0.
    virtual int32_t GetDataSize();
    virtual int32_t GetPrecision() { return 0; }
    // 15. Every field the tree reads is a column of the scope, and aggregates only where the
    // scope takes them.
    virtual bool CanEvaluateOn(const IZDBExprOperatorScope& scope) const;
    // 21. True when every field the tree reads is one of the names.
    virtual bool UsesOnlyFields(const std::vector<std::string>& names) const;

    int32_t ChildCount() const { return static_cast<int32_t>(Children.size()); }
    TZDBExprNode& Child(int32_t i) const { return *Children[static_cast<size_t>(i)]; }
    void AddChild(std::unique_ptr<TZDBExprNode> child) { Children.push_back(std::move(child)); }

    uint8_t Operator;
    std::vector<std::unique_ptr<TZDBExprNode>> Children;
    bool CaseInsensitive = false;
    bool PartialCompare = false;

protected:
    // The value, without an allocation when the storage is already large enough.
    void SetLogical(bool value);
    void SetInteger(int32_t value);
    void SetScalar(uint8_t type, const void* bytes, int32_t size);
    // Single-byte or UTF-16 text from the node's own buffer (empty text: NULL).
    void SetAnsiText(std::string_view text, uint8_t type = bftString);
    void SetWideText(std::u16string_view text, uint8_t type = bftWideString);

    TZDBVariant value_;
    alignas(8) uint8_t scalar_[16] = {};
    std::string text_;
    std::u16string wideText_;
};

// The advanced type a value of a base type has in SQL.
uint8_t SqlTypeOfValue(const TZDBVariant& value);
// Promotion of two SQL types (0 when they have no common type).
uint8_t PromoteSqlTypes(uint8_t left, uint8_t right);
