// Letter case beyond ASCII and bounded pattern work, through the entry
// points: criteria wildcards and regular expressions, lookup keys and labels.
#include <string>
#include <vector>

#include "lookup/advanced_lookup.h"
#include "query_calls.h"

using namespace query_test;


namespace {

// "a", then "bbb", then 289 times "ab": "*a*bbb*" matches only with the
// first "a", which a backtracking matcher reaches last.
std::string AbText() {
    std::string t = "abbb";
    for (int i = 0; i < 289; ++i) t += "ab";
    return t;
}

class CaseBlindQueryTest : public QueryTest {
protected:
    CaseBlindQueryTest() {
        range = Table(0, 0, {{T("Name"), T("Val")},
                             {T("École"), N(1)},
                             {T("Σίσυφος"), N(2)},
                             {T("Äpfel"), N(3)},
                             {T(AbText()), N(4)},
                             {T("\xF0\x90\x90\x80x"), N(5)}});  // U+10400 (Deseret capital)
    }
    Reading Filter(const std::string& criterion) {
        return Query(&FILTER_IFS_12, Num(0), range, Str("Val"), {{Str("Name"), Str(criterion)}});
    }
    Oper range;
};

TEST_F(CaseBlindQueryTest, WildcardsAndRegularExpressionsFoldBeyondAscii) {
    const struct {
        const char* criterion;
        std::vector<Value> rows;
    } cases[] = {
        {"~éco*", {N(1)}},
        {"~ÉCO*", {N(1)}},
        {"~äpf*", {N(3)}},
        {"~~äpf.*", {N(3)}},
        {"~~σ.*", {N(2)}},
        {"~~ΣΊΣ.*ς", {N(2)}},
        {"~\xF0\x90\x90\xA8?", {N(5)}},  // U+10428 folds with U+10400; "?" is one character
        {"äpfel", {N(3)}},               // plain equality ignores case too
        {"~*a*bbb*", {N(4)}},
        {"~**a**bbb*", {N(4)}},  // runs of "*" are one "*"
        {"~*******a*******bbb*******", {N(4)}},
    };
    for (const auto& c : cases) EXPECT_TRUE(IsColumn(Filter(c.criterion), c.rows)) << c.criterion;
    EXPECT_TRUE(IsSingle(Query(&ACOUNTIFS_12, Num(0), range, Str("Val"), {{Str("Name"), Str("~éco*")}}), N(1)));
}

// A regular-expression criterion that backtracks without end answers
// #VALUE! (never a silent "no match"); a cheap one over the same cells answers.
TEST_F(CaseBlindQueryTest, RunawayRegularExpressionAnswersValueError) {
    const std::string as(3000, 'a');  // and then "cb": the pattern's end fits, the matcher must run
    const Oper tall =
        Table(10, 0, {{T("Text"), T("N")}, {T(as + "cb"), N(1)}, {T(as + "cb"), N(2)}, {T(as + "b"), N(3)}});
    for (Query39 fn : {&FILTER_IFS_12, &ACOUNTIFS_12, &ASUMIFS_12})
        EXPECT_TRUE(IsSingle(Query(fn, Num(0), tall, Str("N"), {{Str("Text"), Str("~~(a+)+b")}}), E(xlerrValue)));
    EXPECT_TRUE(IsSingle(Query(&ACOUNTIFS_12, Num(0), tall, Str("N"), {{Str("Text"), Str("~~a+b")}}), N(1)));
}

class CaseBlindLookupTest : public testing_support::AddinTest {
protected:
    CaseBlindLookupTest() {
        auto& calc = excel.AddSheet(L"Book1", L"Calc");
        standin::Excel::SetCaller(calc, 0, 0, 0, 0);
    }
    template <class... P>
    Reading Call(LPXLOPER12(XLL_CALL* fn)(P...), std::vector<Oper> args) {
        args.resize(sizeof...(P));
        std::vector<LPXLOPER12> raw;
        for (Oper& a : args) raw.push_back(a.get());
        return Invoke(fn, raw, std::index_sequence_for<P...>{});
    }

private:
    template <class Fn, size_t... I>
    static Reading Invoke(Fn fn, std::vector<LPXLOPER12>& raw, std::index_sequence<I...>) {
        return testing_support::Take(fn(raw[I]...));
    }
};

TEST_F(CaseBlindLookupTest, KeysAndLabelsFoldBeyondAscii) {
    const Oper keys = Column({T("Äpfel"), T("x")});
    EXPECT_TRUE(IsSingle(Call(AMATCH2_12, {Str("äpfel"), keys}), N(1)));
    EXPECT_TRUE(IsSingle(Call(AMATCH2_12, {Str("ÄPFEL"), keys}), N(1)));
    EXPECT_TRUE(IsSingle(Call(AMATCH2_12, {Str("äpf*"), keys}), N(1)));
    EXPECT_TRUE(IsSingle(Call(Case_AMATCH2_12, {Str("äpfel"), keys}), E(xlerrNA)));
    const Oper table = Oper::Array(2, 2, {T("Äpfel"), T("Größe"), N(1), N(2)});
    EXPECT_TRUE(IsSingle(Call(AVLOOKUP2_12, {Num(1), table, Str("größe"), Oper(), Oper(), Str("äpfel")}), N(2)));
    EXPECT_TRUE(IsSingle(Call(AVLOOKUP2_12, {Num(1), table, Str("GRÖẞE"), Oper(), Oper(), Str("ÄPFEL")}), N(2)));
    // A wildcard key over a long a/b text: found where it matches.
    const Oper texts = Column({T("x"), T(AbText())});
    EXPECT_TRUE(IsSingle(Call(Case_AMATCH2_12, {Str("**a**bbb*"), texts}), N(2)));
    EXPECT_TRUE(IsSingle(Call(AMATCH2_12, {Str("*a*bbb*"), texts}), N(2)));
}

}  // namespace
