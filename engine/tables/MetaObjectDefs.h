#pragma once
// TZDBMetaObjectDefs: an owned, ordered list of definitions, the base of the field, index and
// constraint lists. Names match regardless of letter case (upper-cased in the user's locale).
//
// Stream form: int32 count, then each item. Reading clears the list first; a failed read leaves
// the items read so far (callers discard the whole table object on failure).
#include "engine/tables/MetaObjectDef.h"

#include <memory>
#include <string>
#include <vector>

class TZDBMetaObjectDefs {
public:
    TZDBMetaObjectDefs() = default;
    TZDBMetaObjectDefs(TZDBMetaObjectDefs&&) = default;
    TZDBMetaObjectDefs& operator=(TZDBMetaObjectDefs&&) = default;
    virtual ~TZDBMetaObjectDefs() = default;

    // Slot order: Count, Add, InternalAddCreated, LoadFromStream, SaveToStream, Assign, Delete,
    // Insert, Move, Clear.
    virtual int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // Appends and takes ownership; returns the position.
    virtual int32_t Add(std::unique_ptr<TZDBMetaObjectDef> item);
    // Creates an empty item of the list's kind and appends it; the base class has no kind and
    // raises "The method '%s' not overrided in class '%s'" (30339).
    virtual TZDBMetaObjectDef& InternalAddCreated();
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream) const;
    // Copies the source's items; a name already present raises "Duplicate field name %s"
    // (10424).
    virtual void Assign(const TZDBMetaObjectDefs& source);
    virtual void Delete(int32_t index);
    virtual void Insert(int32_t index, std::unique_ptr<TZDBMetaObjectDef> item);
    virtual void Move(int32_t from, int32_t to);
    virtual void Clear() { items_.clear(); }

    TZDBMetaObjectDef& Item(int32_t index) const;
    // Frees the old item.
    void SetItem(int32_t index, std::unique_ptr<TZDBMetaObjectDef> item);
    int32_t IndexOfName(const std::string& name) const; // -1 when missing
    TZDBMetaObjectDef* FindByName(const std::string& name) const;
    int32_t IndexOfObjectID(int32_t objectID) const; // -1 when missing
    TZDBMetaObjectDef* FindByObjectID(int32_t objectID) const;

protected:
    virtual const char* ClassName() const { return "TZDBMetaObjectDefs"; }
    // Whether an item goes into the stream (the index list leaves out temporary indexes).
    virtual bool IsStored(const TZDBMetaObjectDef&) const { return true; }
    // Creates, appends and loads one item of a list being read.
    virtual void LoadItem(TStream& stream);
    virtual void SaveItem(TStream& stream, const TZDBMetaObjectDef& item) const;
    // The item of the source's kind that Assign appends for a source item.
    virtual TZDBMetaObjectDef& AddCreatedFor(const TZDBMetaObjectDef& sourceItem);
    void CheckIndex(int32_t index, bool allowEnd = false) const;

    std::vector<std::unique_ptr<TZDBMetaObjectDef>> items_;
};
