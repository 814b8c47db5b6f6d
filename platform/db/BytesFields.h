#pragma once
// Fixed and variable byte fields. AsString and AsVariant carry the raw bytes as a byte string.
//   TBytesField     ftBytes     Size bytes (a shorter value is padded with zeros)
//   TVarBytesField  ftVarBytes  uint16 length, then Size bytes
// A longer value is cut to Size bytes, as for text fields.
#include "platform/db/Field.h"

class TBytesField : public TField {
public:
    explicit TBytesField(TComponent* owner) : TBytesField(owner, ftBytes) {}
    int DataSize() const override { return Size(); }

protected:
    TBytesField(TComponent* owner, TFieldType type) : TField(owner, type, 16) {}
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& value) override;
    TVariant GetAsVariant() override;

private:
    bool GetValue(std::string& value);
};

class TVarBytesField : public TBytesField {
public:
    explicit TVarBytesField(TComponent* owner) : TBytesField(owner, ftVarBytes) {}
    int DataSize() const override { return Size() + 2; }
};
