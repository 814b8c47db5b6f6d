#pragma once
// Number and Boolean fields, with their record forms:
//   TIntegerField    ftInteger   int32        TAutoIncField   ftAutoInc   int32
//   TSmallintField   ftSmallint  int16        TWordField      ftWord      uint16
//   TLargeintField   ftLargeint  int64
//   TFloatField      ftFloat     double       TCurrencyField  ftCurrency  double
//   TBooleanField    ftBoolean   int16, 0 false, non-zero true
//
// Values outside a field's range (the type's own, or MinValue..MaxValue when either is set)
// raise "%g is not a valid value for field '%s'. The allowed range is %g to %g", never wrap.
// Floats written to integer fields are rounded half to even. The empty text clears a number.
#include "platform/db/Field.h"

class TIntegerField : public TField {
public:
    explicit TIntegerField(TComponent* owner)
        : TIntegerField(owner, ftInteger, INT32_MIN, INT32_MAX) {}
    int DataSize() const override;
    // 0 and 0 mean the type's own range.
    int32_t MinValue() const { return minValue_; }
    void SetMinValue(int32_t value) { minValue_ = value; }
    int32_t MaxValue() const { return maxValue_; }
    void SetMaxValue(int32_t value) { maxValue_ = value; }

protected:
    TIntegerField(TComponent* owner, TFieldType type, int32_t minRange, int32_t maxRange);
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& value) override;
    int32_t GetAsInteger() override;
    void SetAsIntegerValue(int32_t value) override;
    void SetAsLargeIntValue(int64_t value) override;
    double GetAsFloat() override;
    void SetAsFloatValue(double value) override;
    TVariant GetAsVariant() override;

private:
    bool GetValue(int32_t& value);
    void CheckRange(double value) const;

    int32_t minRange_;
    int32_t maxRange_;
    int32_t minValue_ = 0;
    int32_t maxValue_ = 0;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint, -32768, 32767) {}
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(TComponent* owner) : TIntegerField(owner, ftWord, 0, 65535) {}
};

class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(TComponent* owner)
        : TIntegerField(owner, ftAutoInc, INT32_MIN, INT32_MAX) {}
};

class TLargeintField : public TField {
public:
    explicit TLargeintField(TComponent* owner) : TField(owner, ftLargeint) {}
    int DataSize() const override { return 8; }

protected:
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& value) override;
    int32_t GetAsInteger() override;
    void SetAsIntegerValue(int32_t value) override { SetAsLargeIntValue(value); }
    int64_t GetAsLargeInt() override;
    void SetAsLargeIntValue(int64_t value) override;
    double GetAsFloat() override { return static_cast<double>(GetAsLargeInt()); }
    void SetAsFloatValue(double value) override;
    TVariant GetAsVariant() override;

private:
    bool GetValue(int64_t& value);
};

class TFloatField : public TField {
public:
    explicit TFloatField(TComponent* owner) : TFloatField(owner, ftFloat) {}
    int DataSize() const override { return 8; }
    double MinValue() const { return minValue_; }
    void SetMinValue(double value) { minValue_ = value; }
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double value) { maxValue_ = value; }

protected:
    TFloatField(TComponent* owner, TFieldType type) : TField(owner, type) {}
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& value) override;
    int32_t GetAsInteger() override;
    void SetAsIntegerValue(int32_t value) override { SetAsFloatValue(value); }
    int64_t GetAsLargeInt() override;
    void SetAsLargeIntValue(int64_t value) override;
    double GetAsFloat() override;
    void SetAsFloatValue(double value) override;
    TVariant GetAsVariant() override;

private:
    bool GetValue(double& value);

    double minValue_ = 0;
    double maxValue_ = 0;
};

class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) {}

protected:
    TVariant GetAsVariant() override;
};

// AsString gives "True" or "False"; a text is taken when it starts either word (ignoring case).
class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* owner) : TField(owner, ftBoolean) {}
    int DataSize() const override { return 2; }

protected:
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& value) override;
    bool GetAsBoolean() override;
    void SetAsBooleanValue(bool value) override;
    TVariant GetAsVariant() override;
};
