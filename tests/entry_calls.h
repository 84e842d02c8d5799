// Calling an entry point the way Excel does, with the leading arguments given
// and the rest omitted, and showing its answer as a cell or range shows it:
// "4", "#N/A", "{2;3;4}", "{a,1;b,2}".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace testing_support {

template <class Fn, size_t... I>
LPXLOPER12 CallWith(Fn fn, std::vector<Oper>& a, std::index_sequence<I...>) {
    return fn(a[I].get()...);
}

template <class... P>
LPXLOPER12 Raw(LPXLOPER12(XLL_CALL* fn)(P...), std::vector<Oper> args) {
    args.resize(sizeof...(P));
    thread_local std::vector<Oper> keep;  // the arguments outlive the call
    keep = std::move(args);
    return CallWith(fn, keep, std::index_sequence_for<P...>{});
}

inline std::string Show(const Reading& r) {
    auto one = [](const Value& v) { return standin::Utf8(standin::DisplayText(v)); };
    if (r.rows == 1 && r.cols == 1) return one(r.cells[0]);
    std::string s = "{";
    for (int i = 0; i < r.rows; ++i)
        for (int j = 0; j < r.cols; ++j) s += (i || j ? (j ? "," : ";") : "") + one(r.at(i, j));
    return s + "}";
}

template <class... P>
std::string Call(LPXLOPER12(XLL_CALL* fn)(P...), std::vector<Oper> args) {
    return Show(Take(Raw(fn, std::move(args))));
}

}  // namespace testing_support
