#pragma once
// TZDBAODerivedTable: a query in FROM under its alias: the derived-table operator whose columns
// answer to the alias as their table name (FROM (SELECT a FROM t) d ... d.a).
#include "sql/operators/AOTableExpr.h"

#include <string>

class TZDBAODerivedTable : public TZDBAOTableExpr {
public:
    TZDBAODerivedTable(std::unique_ptr<TZDBAO> input, const std::string& alias,
                       const TZDBAOContext& context)
        : TZDBAOTableExpr(std::move(input), context) {
        if (alias.empty()) return;
        for (TZDBFieldLink& link : links_) {
            link.TableName = alias;
            link.TableAlias = alias;
        }
    }
};
