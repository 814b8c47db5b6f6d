#pragma once
// The dataset framework's small types: dataset states, field types and kinds, the record-buffer
// hooks' modes and results, data events and the option sets of locate, filter, resync and index
// definitions. Numbers follow the class library.
#include "platform/db/FieldType.h"

#include <cstdint>
#include <string>
#include <vector>

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening,
};

// The states in which field values may be written.
constexpr bool IsWriteState(TDataSetState s) {
    return s == dsEdit || s == dsInsert || s == dsSetKey || s == dsCalcFields || s == dsFilter ||
           s == dsNewValue || s == dsInternalCalc;
}

// The class library's name of a field type ("String", "Integer", ...), used in its messages.
std::string FieldTypeName(TFieldType type);

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

// A record buffer: raw bytes whose layout belongs to the dataset subclass.
using TRecordBuffer = uint8_t*;
// A bookmark: BookmarkSize bytes copied out of a record buffer; empty means none.
using TBookmark = std::vector<uint8_t>;

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
// Scoped: the engine's cursor has a bookmark-flag enum of its own with the same names and
// values, and the datasets include both.
enum class TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
};

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// Option sets are bit masks of these values.
enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;
enum TFilterOption : uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = uint8_t;
enum TResyncModeFlag : uint8_t { rmExact = 1, rmCenter = 2 };
using TResyncMode = uint8_t;
enum TIndexOption : uint8_t {
    ixPrimary = 1,
    ixUnique = 2,
    ixDescending = 4,
    ixCaseInsensitive = 8,
    ixExpression = 16,
    ixNonMaintained = 32,
};
using TIndexOptions = uint8_t;

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
