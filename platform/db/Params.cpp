/*
 * Owns the parameters through unique pointers, finds them by case-insensitive name, copies them
 * between lists and turns named markers in statement text into positional ones.
 */
#include "platform/db/Params.h"

#include "platform/db/DBConsts.h"
#include "platform/text/CaseMap.h"

using namespace DBConsts;

namespace {

bool IsQuote(char c) {
    return c == '\'' || c == '"' || c == '`';
}

bool EndsName(char c) {
    return c == ' ' || c == ',' || c == ';' || c == ')' || c == '\r' || c == '\n';
}

} // namespace

TParam& TParams::Items(int index) const {
    if (index < 0 || index >= Count()) DatabaseErrorFmt(SListIndexError, {index}, owner_);
    return *items_[static_cast<size_t>(index)];
}

TParam& TParams::CreateParam(TFieldType type, const std::string& name, TParamType paramType) {
    items_.push_back(std::make_unique<TParam>(name, type, paramType));
    return *items_.back();
}

TParam* TParams::FindParam(const std::string& name) const {
    for (const auto& param : items_)
        if (AnsiSameText(param->Name(), name)) return param.get();
    return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) const {
    TParam* param = FindParam(name);
    if (!param) DatabaseErrorFmt(SParameterNotFound, {name}, owner_);
    return *param;
}

void TParams::Assign(const TParams& source) {
    // Without this check, clearing items_ would also empty the source before its copies were made.
    if (&source == this) return;
    items_.clear();
    for (const auto& param : source.items_)
        items_.push_back(std::make_unique<TParam>(*param));
}

void TParams::AssignValues(const TParams& source) {
    for (const auto& param : items_) {
        TParam* other = source.FindParam(param->Name());
        if (!other) continue;
        // SetValue always marks the parameter bound, so the source's flag is saved first and
        // restored afterwards; setting the type before the value keeps SetValue from inferring one
        // unless the source's type is ftUnknown. Parameters the source lacks keep their values.
        bool bound = other->Bound();
        param->SetDataType(other->DataType());
        param->SetValue(other->Value());
        param->SetBound(bound);
    }
}

std::string TParams::ParseSQL(const std::string& sql, bool doCreate) {
    if (doCreate) Clear();
    std::string out;
    out.reserve(sql.size());
    char quote = 0; // the quote character of the literal we are in
    size_t i = 0;
    // Example: "a = :id and b = '::x' and c::int" becomes "a = ? and b = '::x' and c:int"; nothing
    // inside quotes is rewritten.
    while (i < sql.size()) {
        char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
            ++i;
        } else if (IsQuote(c)) {
            quote = c;
            out += c;
            ++i;
        } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            out += ':';
            i += 2;
        } else if (c == ':' && i + 1 < sql.size() && !EndsName(sql[i + 1])) {
            std::string name;
            size_t j = i + 1;
            if (j < sql.size() && IsQuote(sql[j])) {
                char q = sql[j];
                // An unclosed quoted name runs to the end of the text, and j never passes that
                // end.
                size_t close = sql.find(q, j + 1);
                if (close == std::string::npos) close = sql.size();
                name = sql.substr(j + 1, close - j - 1);
                j = std::min(close + 1, sql.size());
            } else {
                while (j < sql.size() && !EndsName(sql[j]))
                    ++j;
                name = sql.substr(i + 1, j - i - 1);
            }
            // Without doCreate the markers are only replaced; FindParam's case-insensitive match
            // makes :ID and :id one parameter.
            if (doCreate && !FindParam(name)) CreateParam(ftUnknown, name, ptInput);
            out += '?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}
