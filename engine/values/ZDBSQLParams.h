#pragma once
// TZDBSQLParam: a value with a name; TZDBSQLParams: the ordered list of them that a query passes
// to the SQL lexer. Names match regardless of letter case (upper-cased in the user's locale).
#include "engine/values/ZDBVariant.h"

#include <memory>
#include <string>
#include <vector>

class TZDBSQLParam : public TZDBVariant {
public:
    std::string Name; // UTF-8
};

class TZDBSQLParams {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // Position 0 .. Count - 1.
    TZDBSQLParam& Items(int32_t index) const;
    // Appends a new NULL parameter of type 0 and returns it.
    TZDBSQLParam& AddParam();
    void Clear() { items_.clear(); }
    // The first parameter whose name matches, or nullptr.
    TZDBSQLParam* FindParam(const std::string& name) const;

private:
    std::vector<std::unique_ptr<TZDBSQLParam>> items_;
};
