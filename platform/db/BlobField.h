#pragma once
// BLOB fields: their values live in streams the dataset opens (CreateBlobStream), not in the
// record buffer.
//
// TBlobField (ftBlob and the other binary kinds): AsString is the raw bytes. TMemoField: AsString
// is UTF-8 text, stored as bytes of the database's code page (Windows-1250). TGraphicField: a
// binary BLOB holding a picture file's bytes.
//
// Writing replaces the whole value and checks that every byte arrived ("Cannot write the whole
// value of field '%s'" otherwise). Modified is set by whoever wrote through a stream of the
// field (the dataset's BLOB stream, when it is freed); while it is set, IsNull asks the stream
// for its size, since the record buffer does not know the new value yet. It is cleared when the
// record is posted or cancelled.
#include "platform/db/Field.h"

class TStream;

class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* owner, TFieldType type = ftBlob) : TField(owner, type) {}
    bool IsBlob() const override { return true; }
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    int64_t BlobSize();
    // The whole source, from its beginning, becomes the value.
    void LoadFromStream(TStream& source);
    // The value is written to the destination at its position.
    void SaveToStream(TStream& destination);

    bool IsNull() override;
    // Writes an empty value through a write stream.
    void Clear() override;

protected:
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& value) override;
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant& value) override;

    std::string ReadBytes();
    void WriteBytes(const std::string& bytes);

private:
    bool modified_ = false;
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {}

protected:
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& value) override;
};

class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}
};
