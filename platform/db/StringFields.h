#pragma once
// Text fields.
//
// TStringField (ftString, ftFixedChar): record form is Size single-byte characters of the
// database's code page (Windows-1250) and a terminating zero, Size + 1 bytes. AsString is UTF-8;
// a text longer than Size characters is cut to Size, as the class library does; a character
// the code page cannot hold raises ECodePageError. The empty text is stored as an empty value,
// not as NULL. Numbers, Booleans and dates convert through their text forms.
//
// TWideStringField (ftWideString): Size UTF-16 units and a terminating zero unit.
// TGuidField (ftGuid): a TStringField of fixed size 38 ("{xxxxxxxx-...}").
#include "platform/db/Field.h"

class TStringField : public TField {
public:
    explicit TStringField(TComponent* owner, TFieldType type = ftString);
    int DataSize() const override { return Size() + 1; }
    bool FixedChar() const { return DataType() == ftFixedChar; }

protected:
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& value) override;
    int32_t GetAsInteger() override;
    void SetAsIntegerValue(int32_t value) override;
    int64_t GetAsLargeInt() override;
    void SetAsLargeIntValue(int64_t value) override;
    double GetAsFloat() override;
    void SetAsFloatValue(double value) override;
    bool GetAsBoolean() override;
    void SetAsBooleanValue(bool value) override;
    TDateTime GetAsDateTime() override;
    void SetAsDateTimeValue(TDateTime value) override;
    TVariant GetAsVariant() override;

private:
    bool GetValue(std::string& value);
};

class TGuidField : public TStringField {
public:
    explicit TGuidField(TComponent* owner);
};

class TWideStringField : public TField {
public:
    explicit TWideStringField(TComponent* owner);
    int DataSize() const override { return (Size() + 1) * 2; }
    std::u16string AsWideString();
    void SetAsWideString(const std::u16string& value);

protected:
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& value) override;
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant& value) override;
};
