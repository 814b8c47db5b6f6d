// TDataSet: opening and closing, state, fields and notifications. The ring of record buffers and
// navigation are in DataSetBuffers.cpp, editing in DataSetEdit.cpp.
#include "platform/db/DataSet.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/text/CaseMap.h"

#include <algorithm>

using namespace DBConsts;

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), fieldDefs_(this) {}

TDataSet::~TDataSet() {
    // Marks the component as being destroyed, so any later Close takes SetActive's silent path.
    Destroying();
    // Data sources outlive their dataset as empty sources.
    while (!dataSources_.empty())
        dataSources_.back()->SetDataSet(nullptr);
    // Fields this dataset owns go with it; persistent fields owned elsewhere are let go.
    while (!fields_.empty()) {
        // Taken from the back: deleting an owned field removes it from fields_ on its own, while a
        // field owned elsewhere is popped here and lives on without a dataset.
        TField* field = fields_.back();
        if (field->Owner() == this) {
            delete field;
        } else {
            field->dataSet_ = nullptr;
            fields_.pop_back();
        }
    }
}

// --- opening and closing ----------------------------------------------------------------------

void TDataSet::SetActive(bool active) {
    if (active == Active()) return;
    if (active) {
        DoBeforeOpen();
        try {
            // A failed open is closed at once, so the buffers and fields are released, and then
            // the error goes on; DoAfterOpen and the state change are skipped.
            OpenCursor(false);
        } catch (...) {
            CloseCursor();
            throw;
        }
        SetState(dsBrowse);
        DoAfterOpen();
        // The first record of a non-empty result counts as a scroll.
        if (!IsEmpty()) DoAfterScroll();
    } else {
        // A dataset being destroyed fires no events: their handlers may be gone already.
        if (IsDestroying()) {
            if (state_ == dsEdit || state_ == dsInsert) {
                UpdateCursorPos();
                InternalCancel();
            }
            SetState(dsInactive);
            CloseCursor();
            return;
        }
        // Cancel runs with its own Before and After events ahead of BeforeClose, so close handlers
        // never see a pending edit.
        if (state_ == dsEdit || state_ == dsInsert) Cancel();
        DoBeforeClose();
        SetState(dsInactive);
        CloseCursor();
        DoAfterClose();
    }
}

void TDataSet::OpenCursor(bool infoQuery) {
    if (infoQuery)
        InternalInitFieldDefs();
    else
        DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
    // Decided before InternalOpen: when there are no persistent fields, the subclass creates the
    // default ones and the close destroys them.
    defaultFields_ = fields_.empty();
    InternalOpen();
    InternalFirst();
    ClearBuffers();
    // The recordCount_ read below is what this fill found. An empty result therefore leaves both
    // Bof and Eof true.
    SetBufferCount(LinkBufferCount()); // fills the ring from the first record
    bof_ = true;
    eof_ = recordCount_ == 0;
}

void TDataSet::CloseCursor() {
    SetBufListSize(0);
    bufferCount_ = 0;
    ClearBuffers();
    calcBuffer_ = nullptr;
    InternalClose();
    calcFieldsSize_ = 0;
    defaultFields_ = false;
}

void TDataSet::InitFieldDefs() {
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
        return;
    }
    try {
        // An info-only open fills the definitions without fetching records; the cursor is closed
        // again after both success and failure.
        OpenCursor(true);
    } catch (...) {
        CloseCursor();
        throw;
    }
    CloseCursor();
}

// --- state --------------------------------------------------------------------------------------

void TDataSet::SetState(TDataSetState state) {
    if (state_ == state) return;
    state_ = state;
    modified_ = false;
    DataEvent(deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState state) {
    TDataSetState old = state_;
    state_ = state;
    // Raising disableCount_ makes Notify drop events until RestoreState lowers it. The two calls
    // must pair up, as the try/catch blocks below make sure.
    ++disableCount_;
    return old;
}

void TDataSet::RestoreState(TDataSetState state) {
    state_ = state;
    --disableCount_;
}

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
    if (Active()) DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckCanModify() {
    if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // Links hear deCheckBrowseMode first, then UpdateRecord collects the controls' pending values;
    // only after that does modified_ decide between Post and Cancel.
    DataEvent(deCheckBrowseMode);
    switch (state_) {
    case dsEdit:
    case dsInsert:
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

// --- searching ----------------------------------------------------------------------------------

bool TDataSet::Locate(const std::string&, const std::vector<TVariant>&, TLocateOptions) {
    // The base class only settles a pending edit and reports no match.
    CheckBrowseMode();
    return false;
}

std::vector<TVariant> TDataSet::Lookup(const std::string&, const std::vector<TVariant>&,
                                       const std::string&) {
    CheckBrowseMode();
    return {};
}

// --- fields -----------------------------------------------------------------------------------

TField* TDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount()) DatabaseError(SFieldIndexError, this);
    return fields_[static_cast<size_t>(index)];
}

TField* TDataSet::FindField(const std::string& name) const {
    for (TField* field : fields_)
        if (AnsiSameText(field->FieldName(), name)) return field;
    return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const {
    TField* field = FindField(name);
    if (!field) DatabaseErrorFmt(SFieldNotFound, {name}, this);
    return field;
}

TField* TDataSet::FieldByNumber(int fieldNo) const {
    for (TField* field : fields_)
        if (field->FieldNo() == fieldNo) return field;
    return nullptr;
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& names) const {
    std::vector<TField*> list;
    size_t pos = 0;
    // The test is <= so that the text after the last ';' is read too. Each piece is trimmed of
    // spaces, and empty pieces are skipped. Example: " Name ; ;Qty" gives Name and Qty, and ""
    // gives an empty list.
    while (pos <= names.size()) {
        size_t end = names.find(';', pos);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(pos, end - pos);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) list.push_back(FieldByName(name));
        pos = end + 1;
    }
    return list;
}

TVariant TDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
    // Calculated, lookup and aggregate fields answer Null without entering the state.
    if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc)
        return TVariant::Null();
    // The temporary state lets the subclass's GetFieldData pick that state's buffer; it is
    // restored on both paths.
    TDataSetState saved = SetTempState(state);
    try {
        TVariant value = field->AsVariant();
        RestoreState(saved);
        return value;
    } catch (...) {
        RestoreState(saved);
        throw;
    }
}

void TDataSet::AddField(TField* field) {
    fields_.push_back(field);
    field->dataSet_ = this;
}

void TDataSet::RemoveField(TField* field) {
    fields_.erase(std::remove(fields_.begin(), fields_.end(), field), fields_.end());
    field->dataSet_ = nullptr;
}

void TDataSet::CheckFieldName(const std::string& name, const TField* except) const {
    if (name.empty()) return;
    TField* other = FindField(name);
    // except lets the field being checked match itself.
    if (other && other != except) DatabaseErrorFmt(SDuplicateFieldName, {name}, this);
}

void TDataSet::CreateFields() {
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef& def = fieldDefs_.Items(i);
        // Definitions of unknown type get no field, and a definition whose name already has a
        // field, such as a persistent one, keeps that field.
        if (def.DataType() != ftUnknown && !FindField(def.Name())) def.CreateField(this);
    }
}

namespace {

// Field classes that share a record form with another type.
bool SameRecordForm(TFieldType fieldType, TFieldType defType) {
    // AutoInc is read as Integer and FixedChar as String, so an ftAutoInc field binds to an
    // ftInteger definition; any other pair must match exactly.
    auto kind = [](TFieldType t) {
        return t == ftAutoInc ? ftInteger : t == ftFixedChar ? ftString : t;
    };
    return kind(fieldType) == kind(defType);
}

bool HasSize(TFieldType t) {
    return t == ftString || t == ftFixedChar || t == ftWideString || t == ftBytes ||
           t == ftVarBytes || t == ftGuid;
}

} // namespace

void TDataSet::BindFields(bool binding) {
    calcFieldsSize_ = 0;
    for (TField* field : fields_) {
        if (!binding) {
            field->fieldNo_ = 0;
            continue;
        }
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
            const TFieldDef& def = fieldDefs_.Find(field->FieldName());
            // A field reads the definition's bytes in its own record form: they must agree.
            if (!SameRecordForm(field->DataType(), def.DataType()))
                DatabaseErrorFmt(SFieldTypeMismatch,
                                 {field->DisplayName(), FieldTypeName(field->DataType()),
                                  FieldTypeName(def.DataType())},
                                 this);
            if (HasSize(def.DataType()) && field->Size() != def.Size())
                DatabaseErrorFmt(SFieldSizeMismatch,
                                 {field->DisplayName(), field->Size(), def.Size()}, this);
            field->fieldNo_ = def.FieldNo();
        } else {
            // Other kinds get fieldNo -1 and consecutive slots in the calculated area, each
            // DataSize plus one byte. For example, sizes 4 and 8 give offsets 0 and 5 and a
            // calcFieldsSize_ of 14.
            field->fieldNo_ = -1;
            field->offset_ = calcFieldsSize_;
            calcFieldsSize_ += field->DataSize() + 1;
        }
    }
}

void TDataSet::DestroyFields() {
    while (!fields_.empty()) {
        TField* field = fields_.back();
        if (field->Owner() == this)
            delete field; // leaves the list on its own
        else
            RemoveField(field);
    }
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    // A dataset without calculated fields skips the temporary state and OnCalcFields.
    if (calcFieldsSize_ == 0) return;
    TDataSetState saved = SetTempState(dsCalcFields);
    try {
        CalculateFields(buffer);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
    // calcBuffer_ is set first, so that reads and writes in dsCalcFields during OnCalcFields reach
    // this buffer.
    calcBuffer_ = buffer;
    ClearCalcFields(buffer);
    DoOnCalcFields();
}

void TDataSet::UpdateCalcFields() {
    // A field change while editing or inserting recomputes the active record's calculated fields
    // at once, provided AutoCalcFields is on.
    if ((state_ == dsEdit || state_ == dsInsert) && autoCalcFields_) GetCalcFields(ActiveBuffer());
}

// --- notifications ------------------------------------------------------------------------------

void TDataSet::DisableControls() {
    if (disableCount_ == 0) {
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0) return;
    // Only the call that brings the count to zero notifies. It first sends a state change, if one
    // happened meanwhile, then the catch-up event, unless the dataset was or is closed.
    if (--disableCount_ != 0) return;
    if (state_ != disableState_) DataEvent(deUpdateState);
    if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(enableEvent_);
}

void TDataSet::Notify(TDataEvent event, int info, TField* field) {
    switch (event) {
    case deFieldChange:
        // Only changes to data and internal-calc fields mark the record modified and recompute the
        // calculated fields; the field's OnChange fires for any field.
        if (field && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)) {
            modified_ = true;
            UpdateCalcFields();
        }
        if (field && field->OnChange) field->OnChange(*field);
        break;
    case dePropertyChange:
        fieldDefs_.SetUpdated(false);
        break;
    case deUpdateState:
        // A close while controls are off may have changed the fields: redraw everything later.
        if (ControlsDisabled() && state_ == dsInactive) enableEvent_ = deLayoutChange;
        break;
    default:
        break;
    }
    // The bookkeeping above runs even with controls disabled or in a temporary state; only
    // delivery to the data sources is skipped.
    if (ControlsDisabled()) return;
    // A handler may attach or detach data sources: walk a snapshot.
    std::vector<TDataSource*> sources = dataSources_;
    // A source removed by an earlier handler is skipped; a source added during the walk only hears
    // of later events.
    for (TDataSource* source : sources)
        if (std::find(dataSources_.begin(), dataSources_.end(), source) != dataSources_.end())
            source->DataEvent(event, info, field);
}

void TDataSet::AddDataSource(TDataSource* source) {
    dataSources_.push_back(source);
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source),
                       dataSources_.end());
    UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(TDataSource* dataSource) const {
    // Bounded by the number of hops a sane chain can have, so a cycle built behind the
    // checks cannot hang the caller.
    for (int hops = 0; dataSource && hops < 1000; ++hops) {
        // Each hop moves from a source to its dataset, then on to that dataset's master source.
        // Reaching this dataset answers true; a source without a dataset, or a dataset without a
        // master, ends the walk.
        TDataSet* dataSet = dataSource->DataSet();
        if (!dataSet) return false;
        if (dataSet == this) return true;
        dataSource = dataSet->GetDataSource();
    }
    return false;
}
