// The criteria grammar (markers, operators, keywords, lists, OR markers) and
// the typing of criterion values by the column's first data cell.
#include <vector>

#include "criteria_test_support.h"
#include "support.h"

using namespace testing_support;
using namespace criteria_test;
using xll::CXlOper;

namespace {

enum ValueKind { kNum, kText, kBool, kNil, kErr, kMissing };

struct ParseCase {
    Oper criterion;
    CriterionOp op;
    ValueKind kind;
    std::string text;  // the value text (kText), or its number / logical as text
    bool negate = false;
    bool anyType = false;
};

class CriteriaParseTest : public AddinTest {};

TEST_F(CriteriaParseTest, TextsGiveOperatorValueAndMarkers) {
    using O = CriterionOp;
    const ParseCase cases[] = {
        {Crit("¬"), O::EqualValue, kText, "", true, false},
        {Crit("&"), O::EqualValue, kText, "", false, true},
        {Crit("¬&"), O::EqualValue, kText, "", true, true},
        {Crit("¬&<5"), O::Less, kText, "5", true, true},
        {Crit("&¬5"), O::EqualValue, kText, "¬5", false, true},
        {Crit("<"), O::Less, kText, ""},
        {Crit("<>"), O::NotEqual, kText, ""},
        {Crit("="), O::Equal, kText, ""},
        {Crit(""), O::Equal, kText, ""},
        {Crit("<=3"), O::LessOrEqual, kText, "3"},
        {Crit(">=3"), O::GreaterOrEqual, kText, "3"},
        {Crit(">3"), O::Greater, kText, "3"},
        {Crit("<>x y"), O::NotEqual, kText, "x y"},
        {Crit("=<5"), O::Equal, kText, "<5"},
        {Crit("~~^a.*"), O::RegexMatch, kText, "^a.*"},
        {Crit("~a*"), O::Like, kText, "a*"},
        {Crit("a*"), O::EqualValue, kText, "a*"},
        {Crit("#TXT"), O::IsText, kBool, "1"},
        {Crit("#n"), O::IsNumber, kBool, "1"},
        {Crit("#Bool"), O::IsLogical, kBool, "1"},
        {Crit("#empty"), O::IsEmpty, kBool, "1"},
        {Crit("#TYPE"), O::SameTypeAsColumn, kBool, "1"},
        {Crit("#blank"), O::IsBlankText, kBool, "1"},
        {Crit("#Zls"), O::IsZeroLengthText, kBool, "1"},
        {Crit("true"), O::IsTrue, kBool, "1"},
        {Crit("FALSE"), O::IsFalse, kBool, "0"},
        {Crit("#err"), O::IsError, kText, "#ERR"},
        {Crit("TRUE "), O::EqualValue, kText, "TRUE "},
        {Crit("¬#ERR"), O::IsError, kText, "#ERR", true},
        {Oper::Num(5), O::EqualValue, kNum, "5"},
        {Oper::Bool(true), O::IsTrue, kBool, "1"},
        {Oper::Bool(false), O::IsFalse, kBool, "0"},
        {Oper::Nil(), O::EqualValue, kNil, ""},
        {Oper::Err(xlerrNA), O::EqualValue, kErr, "42"},
        {Oper::Missing(), O::EqualValue, kMissing, ""},
    };
    for (const ParseCase& c : cases) {
        const CriterionRecord rec = Parsed(c.criterion);
        const std::string label = xll::Utf8FromWide(CXlOper::FromArg12(&c.criterion.raw()).ToText());
        EXPECT_EQ(rec.Op, c.op) << label;
        EXPECT_EQ(rec.Negate, c.negate) << label;
        EXPECT_EQ(rec.AnyType, c.anyType) << label;
        switch (c.kind) {
            case kText: EXPECT_EQ(xll::Utf8FromWide(rec.Value.Text()), c.text) << label; EXPECT_TRUE(rec.Value.IsStr()); break;
            case kNum: EXPECT_EQ(rec.Value.Num(), std::stod(c.text)) << label; break;
            case kBool: EXPECT_TRUE(rec.Value.IsBool()) << label; EXPECT_EQ(rec.Value.Bool(), c.text == "1") << label; break;
            case kNil: EXPECT_TRUE(rec.Value.IsNil()) << label; break;
            case kErr: EXPECT_TRUE(rec.Value.IsErr(std::stoi(c.text))) << label; break;
            case kMissing: EXPECT_TRUE(rec.Value.IsMissing()) << label; break;
        }
    }
}

// ------------------------------------------------------------- lists

struct Element {
    CriterionOp op;
    bool negate, anyType;
};

void ExpectElements(const CriterionRecord& rec, const std::vector<Element>& want) {
    ASSERT_EQ(rec.Value.Rows(), static_cast<int>(want.size()));
    ASSERT_EQ(rec.Value.Cols(), 4);
    for (size_t e = 0; e < want.size(); ++e) {
        const int i = static_cast<int>(e);
        EXPECT_EQ(rec.Value.Cell(i, 0).ToInt(), OpCode(want[e].op)) << "element " << e;
        EXPECT_EQ(rec.Value.Cell(i, 2).Bool(), want[e].negate) << "element " << e;
        EXPECT_EQ(rec.Value.Cell(i, 3).Bool(), want[e].anyType) << "element " << e;
    }
}

TEST_F(CriteriaParseTest, ArraysBecomeListsOfElementRows) {
    using O = CriterionOp;
    const CriterionRecord conditions = Parsed(Oper::Array(1, 2, {Value::Text(u"<5"), Value::Number(7)}));
    EXPECT_EQ(conditions.Op, O::ConditionList);
    ExpectElements(conditions, {{O::Less, false, false}, {O::EqualValue, false, false}});
    EXPECT_EQ(conditions.Value.Cell(0, 1).Text(), L"5");

    EXPECT_EQ(Parsed(Oper::Array(1, 2, {Value::Number(5), Value::Number(7)})).Op, O::ValueList);
    EXPECT_EQ(Parsed(Oper::Array(2, 1, {Value::Text(u"a"), Value::Text(u"b")})).Op, O::ValueList);
    EXPECT_EQ(Parsed(Oper::Array(1, 2, {Value::Text(u"¬abc"), Value::Text(u"x")})).Op, O::ValueList);
    EXPECT_EQ(Parsed(Oper::Array(1, 2, {Value::Text(u"a"), Value::Text(u"&")})).Op, O::ConditionList);

    const CriterionRecord notIn = Parsed(Oper::Array(1, 3, {Value::Text(u"¬"), Value::Number(5), Value::Number(7)}));
    EXPECT_EQ(notIn.Op, O::NotInList);
    ExpectElements(notIn, {{O::EqualValue, false, false}, {O::EqualValue, false, false}, {O::EqualValue, false, false}});
    EXPECT_TRUE(notIn.Value.Cell(0, 1).IsNil()) << "the lone marker stands for an empty cell";

    const CriterionRecord marked = Parsed(Oper::Array(1, 3, {Value::Text(u""), Value::Text(u"¬&>2"), Value::Text(u"¬")}));
    ExpectElements(marked, {{O::EqualValue, false, false}, {O::Greater, true, true}, {O::EqualValue, true, false}});
    EXPECT_TRUE(marked.Value.Cell(0, 1).IsEmptyStr()) << "an empty text is an operator-less value";
    EXPECT_TRUE(marked.Value.Cell(2, 1).IsNil());
}

TEST_F(CriteriaParseTest, TwoByThreeListKeepsRowMajorOrder) {
    const CriterionRecord rec = Parsed(Oper::Array(
        2, 3,
        {Value::Number(1), Value::Number(2), Value::Number(3), Value::Number(4), Value::Number(5), Value::Number(6)}));
    ASSERT_EQ(rec.Value.Rows(), 6);
    for (int e = 0; e < 6; ++e) EXPECT_EQ(rec.Value.Cell(e, 1).Num(), e + 1);
}

TEST_F(CriteriaParseTest, EmptyArrayCriterionThrowsValueError) {
    Oper empty = Oper::Array(0, 0, {});
    CriterionRecord rec;
    const CXlOper c = CXlOper::FromArg12(empty.get());
    int groups = 1;
    try {
        ParseCriteria(&c, &rec, 1, groups);
        FAIL() << "no exception";
    } catch (const xll::CXlErrorException& e) {
        EXPECT_EQ(e.ErrorCode(), xlerrValue);
    }
}

TEST_F(CriteriaParseTest, OrMarkersTakeTheTruncatedNumberAndCountGroups) {
    CriterionRecord records[3];
    for (CriterionRecord& r : records) r.Kind = CriterionColumnKind::OrMarker;
    const CXlOper criteria[3] = {CXlOper(2.0), CXlOper(-1.5), CXlOper(L"x")};
    int groups = 0;
    EXPECT_EQ(ParseCriteria(criteria, records, 2, groups), 0);
    EXPECT_EQ(groups, 2);
    EXPECT_EQ(records[0].Op, CriterionOp::OrGroup);
    EXPECT_EQ(records[0].Column, 2);
    EXPECT_EQ(records[1].Column, -1);
    EXPECT_EQ(ParseCriteria(criteria + 2, records + 2, 1, groups), -1) << "a marker needs a number";
    EXPECT_EQ(records[2].Op, CriterionOp::Unparsed);
}

// ------------------------------------------------------------- typing

struct TypingCase {
    Oper criterion;
    int columnType;
    int valueType;
    int valueTypes;
};

TEST_F(CriteriaParseTest, ValuesAreTypedByTheirReadingsAndTheColumn) {
    const int num = kTypeNumber, txt = kTypeText, lgc = kTypeLogical, err = kTypeError, nil = kTypeEmpty;
    const TypingCase cases[] = {
        {Crit("=1"), txt, txt, txt | num | lgc},
        {Crit("=1"), num, num, txt | num | lgc},
        {Crit("=1"), lgc, lgc, txt | num | lgc},
        {Crit("=1"), nil, lgc, txt | num | lgc},  // the logical reading comes first
        {Crit("=2"), nil, num, txt | num},
        {Crit("=abc"), num, txt, txt},
        {Crit("=Trueblue"), num, lgc, txt | lgc},
        {Crit("<FALSE"), txt, txt, txt | lgc},
        {Crit("="), nil, nil, txt | nil},
        {Crit("="), txt, txt, txt | nil},
        {Crit("&="), num, txt, txt | nil},
        {Crit("¬5"), txt, txt, txt | num},  // a marked plain value takes the further readings
        {Oper::Num(5), txt, num, num},      // without operator, its own type only
        {Crit("5"), num, txt, txt},
        {Oper::Nil(), num, nil, nil},
        {Oper::Err(xlerrNA), num, err, err},
        {Oper::Missing(), num, err, err},
        {Crit("TRUE"), num, lgc, lgc},
        {Crit("~5*"), num, txt, txt},
    };
    for (const TypingCase& c : cases) {
        const CriterionRecord rec = Typed(c.criterion, c.columnType);
        const std::string label = xll::Utf8FromWide(CXlOper::FromArg12(&c.criterion.raw()).ToText()) + " in column " +
                                  std::to_string(c.columnType);
        EXPECT_EQ(rec.ValueType, c.valueType) << label;
        EXPECT_EQ(rec.ValueTypes, c.valueTypes) << label;
    }
}

TEST_F(CriteriaParseTest, TypedValueTakesTheChosenReading) {
    const CriterionRecord number = Typed(Crit("=1.5"), kTypeNumber);
    EXPECT_TRUE(number.Value.IsNum());
    EXPECT_EQ(number.Number, 1.5);
    const CriterionRecord logical = Typed(Crit("=0"), kTypeLogical);
    EXPECT_TRUE(logical.Value.IsBool());
    EXPECT_FALSE(logical.Bool);
    const CriterionRecord like = Typed(Crit("~5*"), kTypeNumber);
    EXPECT_EQ(like.ColumnType, kTypeText) << "a pattern reads its column as text";
    EXPECT_EQ(like.Text, L"5*");
}

}  // namespace
