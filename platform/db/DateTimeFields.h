#pragma once
// Date and time fields, with their record forms:
//   TDateField       ftDate       int32 day number (1899-12-30 = 693594)
//   TTimeField       ftTime       int32 milliseconds since midnight
//   TDateTimeField   ftDateTime   double: day number x 86400000 + milliseconds
//   TSQLTimeStampField ftTimeStamp  TSQLTimeStamp (16 bytes)
// AsDateTime is the platform's TDateTime (days since 1899-12-30 with the day's fraction).
// Texts use the locale's formats; the empty text clears the value.
#include "platform/db/Field.h"

// The framework's SQL time-stamp record; Fractions are milliseconds.
struct TSQLTimeStamp {
    int16_t Year;
    uint16_t Month;
    uint16_t Day;
    uint16_t Hour;
    uint16_t Minute;
    uint16_t Second;
    uint32_t Fractions;
};
static_assert(sizeof(TSQLTimeStamp) == 16);

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value);
// "Invalid argument to date encode" for a record that names no real date and time.
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& stamp);

class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}
    int DataSize() const override { return DataType() == ftDateTime ? 8 : 4; }

protected:
    TDateTimeField(TComponent* owner, TFieldType type) : TField(owner, type) {}
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& value) override;
    double GetAsFloat() override { return GetAsDateTime(); }
    void SetAsFloatValue(double value) override { SetAsDateTimeValue(value); }
    TDateTime GetAsDateTime() override;
    void SetAsDateTimeValue(TDateTime value) override;
    TVariant GetAsVariant() override;

private:
    bool GetValue(TDateTime& value);
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}
};

class TSQLTimeStampField : public TField {
public:
    explicit TSQLTimeStampField(TComponent* owner) : TField(owner, ftTimeStamp) {}
    int DataSize() const override { return sizeof(TSQLTimeStamp); }
    TSQLTimeStamp AsSQLTimeStamp();
    void SetAsSQLTimeStamp(const TSQLTimeStamp& value) { SetData(&value); }

protected:
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& value) override;
    double GetAsFloat() override { return GetAsDateTime(); }
    void SetAsFloatValue(double value) override { SetAsDateTimeValue(value); }
    TDateTime GetAsDateTime() override;
    void SetAsDateTimeValue(TDateTime value) override;
    TVariant GetAsVariant() override;
};
