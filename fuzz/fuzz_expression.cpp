// The expression parser and evaluation on arbitrary bytes: a text parses into a tree that
// evaluates over a record, or it ends in an engine error; never a crash, a hang, a sanitizer
// report or another exception. The first input byte picks how the text is read (a filter with
// or without case and partial compare, a value expression, with or without parameters), the
// rest is the text.
#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/FieldDefs.h"
#include "engine/values/ZDBSQLParams.h"
#include "sql/ExprFieldScope.h"
#include "sql/Expression.h"
#include "sql/Lexer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct TTable {
    TZDBFieldDefs Fields;
    std::vector<uint8_t> Record;

    TTable() {
        auto add = [this](const char* name, uint8_t type, int32_t size) {
            TZDBFieldDef& field = Fields.AddFieldDef();
            field.Name = name;
            field.SetDataType(type, size);
        };
        add("cislo", aftInteger, 0);
        add("jmeno", aftString, 40);
        add("wjmeno", aftWideString, 20);
        add("cena", aftFloat, 0);
        add("datum", aftDate, 0);
        add("obrazek", aftBlob, 0);
        Fields.CalculateOffsets();
        Record.assign(static_cast<size_t>(Fields.MemoryRecordSize()), 0);
        WriteFieldValue(Fields.GetFieldDef(0), 0, TZDBVariant::FromInteger(42), Record.data());
        WriteFieldValue(Fields.GetFieldDef(1), 1, TZDBVariant::FromString("Long Sword"),
                        Record.data());
        WriteFieldValue(Fields.GetFieldDef(2), 2, TZDBVariant::FromWideString(u"W\u010d"),
                        Record.data());
        SetFieldNull(Record.data(), 3, true);
        SetFieldNull(Record.data(), 5, true);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TTable table;
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    TZDBFieldDefsScope scope(table.Fields);
    try {
        TZDBExpression expression;
        if (mode & 1) {
            expression.ParseFilter(scope, text, (mode & 2) != 0, (mode & 4) != 0);
        } else {
            TZDBSQLParams params;
            params.AddParam().Name = "a";
            params.AddParam().SetAsString("x%");
            TZDBLexer lexer(text, (mode & 2) ? &params : nullptr);
            if (!lexer.NextCommand()) return 0;
            expression.ParseValueExpression(nullptr, lexer);
            expression.BindToCursor(scope);
            expression.Prepare();
            if (!expression.Root()) return 0;
        }
        expression.SetRecordBuffer(table.Record.data());
        expression.GetValue();
        expression.GetValue(); // a second row reuses the nodes' values
        if (mode & 8) {
            expression.GetDataType();
            expression.GetDataSize();
        }
    } catch (const EZDBException&) {
        // The engine's own errors are the expected outcome of bad texts.
    } catch (const std::exception& e) {
        std::fprintf(stderr, "not an engine error: %s\n", e.what());
        std::abort();
    } catch (...) {
        std::abort();
    }
    return 0;
}
