// Parameters and their parsing out of statement texts, variants, index definitions, and the
// field type names.
#include "DataSetFixture.h"
#include "platform/db/IndexDefs.h"
#include "platform/db/NumericFields.h"
#include "platform/db/Params.h"

namespace {

// Collects the parameter names in list order so a test can compare the whole list at once.
std::vector<std::string> Names(const TParams& params) {
    std::vector<std::string> names;
    for (int i = 0; i < params.Count(); ++i)
        names.push_back(params.Items(i).Name());
    return names;
}

} // namespace

// Each case traces one parsing rule. ":x" and ":X" name one parameter, listed once at its first
// place. Colons inside '', "" or `` quotes are left alone, and "::" leaves a single colon. A colon
// followed by a blank or by nothing stays as it is, and a quoted name may hold a blank.
TEST(Params, ParseSQLReplacesEachParameterAndListsEachNameOnce) {
    struct Case {
        std::string sql;
        std::string parsed;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"SELECT * FROM kvitems WHERE cislo=:cislo AND grafika = :kind ORDER BY cislo",
         "SELECT * FROM kvitems WHERE cislo=? AND grafika = ? ORDER BY cislo",
         {"cislo", "kind"}},
        {"WHERE LOWER(jmeno) LIKE :pattern)", "WHERE LOWER(jmeno) LIKE ?)", {"pattern"}},
        {"WHERE a=:x OR b=:X,:y;", "WHERE a=? OR b=?,?;", {"x", "y"}},
        {"WHERE a=':not' AND b=\":no\" AND c=`:none`",
         "WHERE a=':not' AND b=\":no\" AND c=`:none`",
         {}},
        {"SELECT \":\" FROM t WHERE a=:a", "SELECT \":\" FROM t WHERE a=?", {"a"}},
        {"SELECT a::b, c : d, e:", "SELECT a:b, c : d, e:", {}},
        {"WHERE a=:\"my name\" AND b=:b\r\n", "WHERE a=? AND b=?\r\n", {"my name", "b"}},
    };
    for (const Case& c : cases) {
        TParams params;
        EXPECT_EQ(params.ParseSQL(c.sql, true), c.parsed) << c.sql;
        EXPECT_EQ(Names(params), c.names) << c.sql;
    }
    // With false as second argument the text is still rewritten, but the list keeps its old
    // parameter and gains none.
    TParams kept;
    kept.CreateParam(ftInteger, "old", ptInput);
    EXPECT_EQ(kept.ParseSQL("a=:new", false), "a=?");
    EXPECT_EQ(Names(kept), (std::vector<std::string>{"old"}));
}

TEST(Params, TypedValuesNullsAndLookups) {
    TComponent owner;
    owner.SetName("Query");
    TParams params(&owner);
    params.ParseSQL("WHERE cislo=:cislo AND jmeno LIKE :jmeno AND x=:x", true);
    // Lookup ignores letter case. An unassigned parameter has no type, is NULL and unbound, and
    // reads as 0 or "".
    TParam& cislo = params.ParamByName("CISLO");
    EXPECT_EQ(cislo.DataType(), ftUnknown);
    EXPECT_TRUE(cislo.IsNull());
    EXPECT_FALSE(cislo.Bound());
    EXPECT_EQ(cislo.AsInteger(), 0);
    EXPECT_EQ(cislo.AsString(), "");
    cislo.SetAsInteger(4096);
    EXPECT_EQ(cislo.DataType(), ftInteger);
    EXPECT_TRUE(cislo.Bound());
    EXPECT_EQ(cislo.AsString(), "4096");
    EXPECT_EQ(cislo.Value(), TVariant(int32_t{4096}));

    TParam& jmeno = params.ParamByName("jmeno");
    // The type is taken from the value, and Clear keeps it while making the value NULL.
    jmeno.SetValue(TVariant("%klíč%"));
    EXPECT_EQ(jmeno.DataType(), ftString); // taken from the value
    jmeno.Clear();
    EXPECT_TRUE(jmeno.IsNull());
    EXPECT_EQ(jmeno.DataType(), ftString);

    TParam& x = params.ParamByName("x");
    // Built with an explicit length of 5 because the value starts with a zero byte, which would
    // end a plain C string at once.
    x.SetAsBlob(std::string("\0\x89PNG", 5));
    EXPECT_EQ(x.DataType(), ftBlob);
    EXPECT_EQ(x.AsBlob(), std::string("\0\x89PNG", 5));
    // 2^40 (1099511627776) does not fit in 32 bits, so reading it as an integer throws.
    x.SetAsLargeInt(int64_t{1} << 40);
    EXPECT_THROW(x.AsInteger(), EVariantError);

    // Messages carry the owner's name as a prefix. Index 3 is past the three parameters 0 to 2.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { params.ParamByName("hex"); }),
              "Query: Parameter 'hex' not found");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { params.Items(3); }),
              "Query: List index out of bounds (3)");

    // Values carry over to a new list by name.
    TParams next;
    next.ParseSQL("WHERE jmeno=:JMENO OR cislo=:cislo", true);
    // Values are matched by name ignoring case (JMENO against jmeno). jmeno was cleared above, so
    // it comes over NULL.
    next.AssignValues(params);
    EXPECT_EQ(next.ParamByName("cislo").AsInteger(), 4096);
    EXPECT_EQ(next.ParamByName("cislo").DataType(), ftInteger);
    EXPECT_TRUE(next.ParamByName("jmeno").IsNull());
}

TEST_F(NumberedDataSetTest, ParameterTakesAFieldsNameTypeAndValue) {
    AddNumberedRows(ds, 2);
    auto* id = new TAutoIncField(&ds);
    id->SetFieldName("n");
    id->SetDataSet(&ds);
    ds.Open();
    // The test expects the second row's n to read 2.
    ds.Next();
    TParam param;
    param.AssignField(*id);
    EXPECT_EQ(param.Name(), "n");
    EXPECT_EQ(param.DataType(), ftInteger); // an auto-increment value goes on as an integer
    EXPECT_EQ(param.AsInteger(), 2);
    EXPECT_TRUE(param.Bound());
}

// Conversions that fit succeed; e.g. 4000000000 is beyond int32 but within Int64. The refusals
// cover NULL, a string with trailing junk, a double beyond the Int64 range and a Boolean, even
// though true converts to the string "True".
TEST(Variants, ConversionsAndTheirRefusals) {
    EXPECT_EQ(TVariant("-17").AsInt64(), -17);
    EXPECT_EQ(TVariant(2.5).AsInt64(), 2);
    EXPECT_EQ(TVariant(uint32_t{4000000000u}).AsInt64(), 4000000000);
    EXPECT_EQ(TVariant().AsInt64(), 0); // unassigned is zero
    EXPECT_EQ(TVariant(int16_t{-3}).AsString(), "-3");
    EXPECT_EQ(TVariant(true).AsString(), "True");
    EXPECT_TRUE(TVariant("TRUE").AsBoolean());
    EXPECT_EQ(TVariant(std::u16string(u"čaj")).AsString(), "čaj");
    EXPECT_EQ(TVariant::Null().AsString(), "");
    EXPECT_EQ(TVariant::Null().VarType(), varNull);
    EXPECT_FALSE(TVariant(int32_t{1}) == TVariant(int64_t{1})); // kinds differ

    const std::pair<TVariant, const char*> refused[] = {
        {TVariant::Null(), "Could not convert variant of type (Null) into type (Int64)"},
        {TVariant("12x"), "Could not convert variant of type (String) into type (Int64)"},
        {TVariant(1e30), "Could not convert variant of type (Double) into type (Int64)"},
        {TVariant(true), "Could not convert variant of type (Boolean) into type (Int64)"},
    };
    for (const auto& [value, message] : refused)
        EXPECT_EQ(MessageOf<EVariantError>([&] { value.AsInt64(); }), message);
    EXPECT_EQ(MessageOf<EVariantError>([] { TVariant("maybe").AsBoolean(); }),
              "Could not convert variant of type (String) into type (Boolean)");
}

// Find and the duplicate check ignore letter case. GetIndexForFields matches a prefix made of
// whole field names. With true as second argument only indexes marked ixCaseInsensitive qualify,
// so the primary index on id is not returned.
TEST(IndexDefinitions, FoundByNameOrByTheirFields) {
    TIndexDefs defs(nullptr);
    defs.Add("", "id", ixPrimary | ixUnique);
    defs.Add("idxCislo", "cislo;grafika", 0);
    defs.Add("idxJmeno", "jmeno", ixCaseInsensitive);
    defs.Add("idxExpr", "cislo", ixExpression);
    EXPECT_EQ(defs.Find("IDXCISLO").Fields(), "cislo;grafika");
    EXPECT_EQ(defs.GetIndexForFields("id", false)->Options(), ixPrimary | ixUnique);
    EXPECT_EQ(defs.GetIndexForFields("cislo", false)->Name(), "idxCislo"); // leading fields
    EXPECT_EQ(defs.GetIndexForFields("CISLO;GRAFIKA", false)->Name(), "idxCislo");
    EXPECT_EQ(defs.GetIndexForFields("cis", false), nullptr); // only whole field names
    EXPECT_EQ(defs.GetIndexForFields("jmeno", true)->Name(), "idxJmeno");
    EXPECT_EQ(defs.GetIndexForFields("id", true), nullptr);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { defs.Find("idxHex"); }), "Index 'idxHex' not found");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { defs.FindIndexForFields("hex"); }),
              "No index for fields 'hex'");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { defs.Add("idxjmeno", "x", 0); }),
              "Duplicate index name 'idxjmeno'");
    TIndexDefs copy(nullptr);
    copy.Assign(defs);
    // The copy keeps the order, so Items(2) is still idxJmeno.
    EXPECT_EQ(copy.Count(), 4);
    EXPECT_EQ(copy.Items(2).Options(), ixCaseInsensitive);
}

TEST(FieldTypes, Names) {
    EXPECT_EQ(FieldTypeName(ftAutoInc), "AutoInc");
    EXPECT_EQ(FieldTypeName(ftWideString), "WideString");
    // A value outside the known types gives "Unknown".
    EXPECT_EQ(FieldTypeName(static_cast<TFieldType>(99)), "Unknown");
}
