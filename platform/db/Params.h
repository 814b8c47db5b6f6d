#pragma once
// TParams: the ordered parameter list of a statement. Names match regardless of case.
//
// ParseSQL finds the parameters of a statement text: a colon followed by a name, outside quoted
// text ('...', "...", `...`); "::" stands for a literal colon. A name ends at a blank, a comma,
// a semicolon, a closing parenthesis or a line break, or is quoted (:"my name"); a colon with
// no name after it stays as it is. Each parameter
// is replaced by "?" in the returned text; with doCreate the list is rebuilt with one parameter
// per distinct name, in order of first use (a name used twice is one parameter, so both uses
// get its value).
#include "platform/db/Param.h"

#include <memory>
#include <string>
#include <vector>

class TComponent;

class TParams {
public:
    // The owner's name prefixes "Parameter '%s' not found".
    explicit TParams(TComponent* owner = nullptr) : owner_(owner) {}
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    TParam& Items(int index) const; // "List index out of bounds (%d)"
    TParam& CreateParam(TFieldType type, const std::string& name, TParamType paramType);
    void Clear() { items_.clear(); }
    TParam* FindParam(const std::string& name) const;
    TParam& ParamByName(const std::string& name) const;
    // Copies of the other list's parameters.
    void Assign(const TParams& source);
    // Each parameter takes the type and value of the other list's parameter of the same name.
    void AssignValues(const TParams& source);
    std::string ParseSQL(const std::string& sql, bool doCreate);

private:
    TComponent* owner_;
    std::vector<std::unique_ptr<TParam>> items_;
};
