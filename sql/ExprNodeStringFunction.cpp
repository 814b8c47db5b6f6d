/*
 * Evaluates the string functions on the values of their child nodes. GetValue dispatches on
 * Operator: concatenation and POS read their own children. The one-argument functions first pass
 * child 0 through AsText and handle NULL. They then work either on a UTF-16 copy, for wide types,
 * or on a view of the single-byte bytes. Results go into the node's value_ and text buffers, so
 * each call overwrites the value the last call returned. Prepare must run before UPPER or LOWER is
 * evaluated, because it loads the case table that ChangeCase reads.
 */
#include "sql/ExprNodeStringFunction.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "platform/text/CaseMap.h"
#include "sql/ExprText.h"

#include <algorithm>

namespace {

// WIDEMEMO is tested besides the wide text types, so wide memos are also handled as UTF-16.
bool IsWideResult(uint8_t type) {
    return IsBaseWideTextType(type) || type == bftWideMemo;
}

// The string type a text function gives for an argument type.
uint8_t ResultBaseType(uint8_t argument) {
    // Memo results stop being memos: UPPER of a WIDEMEMO gives WIDESTRING and of a MEMO gives
    // STRING, while CHAR and WIDECHAR keep their type.
    if (argument == bftWideMemo || argument == bftWideString) return bftWideString;
    if (argument == bftWideChar) return bftWideChar;
    if (argument == bftChar) return bftChar;
    return bftString;
}

// Strips characters with codes 1 to 32 (spaces, tabs, line breaks) but stops at a zero character.
// Works on both string_view and u16string_view. E.g. '  ab \t' trimmed at both ends gives 'ab'.
template <typename TView> TView TrimView(TView text, bool start, bool end) {
    size_t first = 0, last = text.size();
    if (start)
        while (first < last && static_cast<uint32_t>(text[first]) <= 0x20 &&
               static_cast<uint32_t>(text[first]) > 0)
            ++first;
    if (end)
        while (last > first && static_cast<uint32_t>(text[last - 1]) <= 0x20 &&
               static_cast<uint32_t>(text[last - 1]) > 0)
            --last;
    return text.substr(first, last - first);
}

} // namespace

void TZDBExprNodeStringFunction::Prepare() {
    TZDBExprNode::Prepare();
    // The table is taken once per Prepare, so single-byte case mapping follows the table current
    // at that time.
    if (Operator == eoUpper || Operator == eoLower) caseTable_ = CurrentAnsiCaseTable();
}

const TZDBVariant& TZDBExprNodeStringFunction::AsText(const TZDBVariant& argument) {
    // NULL passes through unconverted, so callers can test IsNull on the result. A non-text value
    // becomes a STRING held in converted_, which the next call overwrites.
    if (argument.IsNull() || IsBaseTextLikeType(argument.DataType())) return argument;
    converted_ = argument.ConvertedTo(bftString);
    return converted_;
}

TZDBVariant& TZDBExprNodeStringFunction::GetValue() {
    if (Operator == eoConcat) {
        Concatenate();
        return value_;
    }
    if (Operator == eoPos) {
        Position();
        return value_;
    }
    // Child 0 is evaluated once here; the helpers below take its value as an argument instead of
    // reading the child again.
    const TZDBVariant& argument = AsText(Child(0).GetValue());
    // LENGTH counts characters, not bytes: a wide text is copied into UTF-16 units and counted, so
    // a 3-character WIDESTRING gives 3.
    if (Operator == eoLength) {
        if (argument.IsNull()) {
            SetInteger(0);
        } else if (IsWideResult(argument.DataType())) {
            WideTextOf(argument, wideText_);
            SetInteger(static_cast<int32_t>(wideText_.size()));
        } else {
            SetInteger(static_cast<int32_t>(AnsiTextView(argument).size()));
        }
        return value_;
    }
    // Every remaining function gives NULL for a NULL argument, typed by ResultBaseType.
    if (argument.IsNull()) {
        value_.Clear(ResultBaseType(argument.DataType()));
        return value_;
    }
    switch (Operator) {
    case eoUpper:
    case eoLower:
        ChangeCase(argument);
        break;
    case eoTrim:
    case eoLTrim:
    case eoRTrim:
        Trim(argument);
        break;
    case eoSubstring:
        Substring(argument);
        break;
    default:
        throw EZDBException(30285, "Unknown operator: '%s'", {ExprOperatorName(Operator)});
    }
    return value_;
}

void TZDBExprNodeStringFunction::Concatenate() {
    // The first operand is copied into value_ and turned to STRING if it is not text. Each further
    // operand joins through the variant's Add, so the result's type and NULL handling follow that
    // operation.
    value_.Assign(Child(0).GetValue());
    if (!value_.IsNull() && !IsBaseTextLikeType(value_.DataType())) value_.ConvertTo(bftString);
    for (int32_t i = 1; i < ChildCount(); ++i)
        value_.Add(Child(i).GetValue());
}

void TZDBExprNodeStringFunction::ChangeCase(const TZDBVariant& argument) {
    const bool upper = Operator == eoUpper;
    const uint8_t type = ResultBaseType(argument.DataType());
    // Wide text is mapped with WideUpperCase or WideLowerCase. Single-byte text goes byte by byte
    // through the table loaded by Prepare, into text_, which is reused between rows.
    if (IsWideResult(argument.DataType())) {
        WideTextOf(argument, wideOther_);
        SetWideText(upper ? WideUpperCase(wideOther_) : WideLowerCase(wideOther_), type);
        return;
    }
    const std::string_view text = AnsiTextView(argument);
    const auto& map = upper ? caseTable_->Upper : caseTable_->Lower;
    text_.resize(text.size());
    std::transform(text.begin(), text.end(), text_.begin(),
                   [&map](char c) { return static_cast<char>(map[static_cast<uint8_t>(c)]); });
    SetAnsiText(text_, type);
}

void TZDBExprNodeStringFunction::Trim(const TZDBVariant& argument) {
    // TRIM strips both ends, LTRIM only the start and RTRIM only the end.
    const bool start = Operator != eoRTrim, end = Operator != eoLTrim;
    const uint8_t type = ResultBaseType(argument.DataType());
    if (IsWideResult(argument.DataType())) {
        WideTextOf(argument, wideOther_);
        SetWideText(TrimView(std::u16string_view(wideOther_), start, end), type);
        return;
    }
    SetAnsiText(TrimView(AnsiTextView(argument), start, end), type);
}

// Gives the 1-based index of the first occurrence of child 0 in child 1, or 0 if it is absent or
// either side is NULL: POS('c', 'abc') gives 3, and an empty needle gives 1. Both sides are
// compared as UTF-16, so single-byte and wide texts can be mixed.
void TZDBExprNodeStringFunction::Position() {
    const TZDBVariant& needle = AsText(Child(0).GetValue());
    if (needle.IsNull()) return SetInteger(0);
    WideTextOf(needle, wideOther_);
    const TZDBVariant& haystack = Child(1).GetValue();
    if (haystack.IsNull()) return SetInteger(0);
    if (!IsBaseTextLikeType(haystack.DataType()))
        WideTextOf(haystack.ConvertedTo(bftString), wideText_);
    else
        WideTextOf(haystack, wideText_);
    const size_t found = wideText_.find(wideOther_);
    SetInteger(found == std::u16string::npos ? 0 : static_cast<int32_t>(found) + 1);
}

// Start is 1-based and clamped to at least 1. Length is clamped to at least 0, and an absent
// length means to the end. E.g. SUBSTRING('hello', 2, 3) gives 'ell', a start of 0 or -5 acts as
// 1, and a start of 10 gives an empty text. A NULL start or length gives NULL.
void TZDBExprNodeStringFunction::Substring(const TZDBVariant& argument) {
    const TZDBVariant& startValue = Child(1).GetValue();
    const uint8_t type = ResultBaseType(argument.DataType());
    if (startValue.IsNull()) return value_.Clear(type);
    const int64_t start = std::max<int64_t>(startValue.AsLargeint(), 1);
    int64_t length = -1;
    if (ChildCount() > 2) {
        const TZDBVariant& lengthValue = Child(2).GetValue();
        if (lengthValue.IsNull()) return value_.Clear(type);
        length = std::max<int64_t>(lengthValue.AsLargeint(), 0);
    }
    auto cut = [&](auto view) {
        // Capping the offset at the size keeps substr from throwing when start lies past the end.
        const size_t from = static_cast<size_t>(std::min<int64_t>(start - 1, view.size()));
        return view.substr(from, length < 0 ? view.npos : static_cast<size_t>(length));
    };
    if (IsWideResult(argument.DataType())) {
        WideTextOf(argument, wideOther_);
        SetWideText(cut(std::u16string_view(wideOther_)), type);
        return;
    }
    SetAnsiText(cut(AnsiTextView(argument)), type);
}

// These are SQL (advanced) types, unlike the base types the values carry.
uint8_t TZDBExprNodeStringFunction::GetDataType() {
    switch (Operator) {
    case eoLength:
    case eoPos:
        return aftInteger;
    case eoConcat: {
        // For concatenation the type from TZDBExprNode::GetDataType decides: any wide type gives
        // WIDESTRING, all others STRING.
        const uint8_t type = TZDBExprNode::GetDataType();
        return IsAdvancedWideStringType(type) || type == aftWideMemo ? aftWideString : aftString;
    }
    default: {
        const uint8_t type = Child(0).GetDataType();
        if (type == aftWideMemo || type == aftWideString) return aftWideString;
        if (type == aftWideChar) return aftWideChar;
        if (type == aftChar) return aftChar;
        return aftString;
    }
    }
}

int32_t TZDBExprNodeStringFunction::GetDataSize() {
    switch (Operator) {
    case eoConcat:
        return TZDBExprNode::GetDataSize();
    case eoLength:
    case eoPos:
        // LENGTH and POS give integers and report size 0.
        return 0;
    case eoSubstring: {
        const int32_t size = Child(0).GetDataSize();
        if (size > 0) return size;
        // Child 2 is evaluated here to read the length; a NULL or non-numeric length falls back to
        // 4096.
        if (ChildCount() > 2) {
            const TZDBVariant& length = Child(2).GetValue();
            if (!length.IsNull() && length.IsNumeric()) return length.AsInteger();
        }
        return 4096;
    }
    default:
        return Child(0).GetDataSize();
    }
}
