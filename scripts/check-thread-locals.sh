#!/usr/bin/env bash
# Refuses a bare `thread_local` in the sources built into the add-in and its
# Windows host: in the Windows build a thread_local object with a destructor
# is destroyed after the runtime has freed its storage. Objects with a
# destructor are kept in an xll::PerThread (toolkit/per_thread.h, whose .cpp
# holds the one thread_local holder of them); a value without one is declared
# through XLL_THREAD_LOCAL, which the compiler refuses for any other type.
#   scripts/check-thread-locals.sh [FILE|DIR...]   (default: the module's and host's sources)
#   scripts/check-thread-locals.sh --self-test     (shows both refusals work)
# Exit code: 0 when none is found, 1 when one is.
set -u
cd "$(dirname "$0")/.."

holder='toolkit/per_thread.h|toolkit/per_thread.cpp'

# Prints each bare thread_local outside comments as file:line: text.
find_bare() {
    find "$@" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) | sort | grep -Ev "(^|/)($holder)\$" |
        while IFS= read -r f; do
            # Block comments and line comments dropped; lines kept in place.
            perl -0pe 's{/\*.*?\*/}{ my $c = $&; $c =~ tr/\n//cd; $c }gse; s{//[^\n]*}{}g' "$f" |
                grep -nw 'thread_local' | sed "s|^|$f:|"
        done
}

check() {
    local found
    found=$(find_bare "$@")
    if [[ -n $found ]]; then
        echo "$found"
        echo "check-thread-locals: a bare thread_local: keep an object with a destructor in an xll::PerThread," \
             "declare a value without one through XLL_THREAD_LOCAL (toolkit/per_thread.h)" >&2
        return 1
    fi
    return 0
}

self_test() {
    local tmp failures=0
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' RETURN
    mkdir -p "$tmp/bad" "$tmp/good"
    printf '#include <string>\nnamespace {\nthread_local std::string tName;\n}\n' >"$tmp/bad/names.cpp"
    printf 'int F() {\n    static thread_local int calls = 0;\n    return ++calls;\n}\n' >"$tmp/bad/calls.h"
    printf '// thread_local in a comment\n/* and\n   thread_local */\nXLL_THREAD_LOCAL(int) tCalls = 0;\n' \
        >"$tmp/good/calls.cpp"
    if check "$tmp/bad" >/dev/null 2>&1 || [[ $(find_bare "$tmp/bad" | wc -l) != 2 ]]; then
        echo "self-test: the bare thread_locals were not both refused"; failures=$((failures + 1))
    fi
    if ! check "$tmp/good" >/dev/null 2>&1; then
        echo "self-test: a declaration through XLL_THREAD_LOCAL was refused"; failures=$((failures + 1))
    fi
    # The compiler refuses XLL_THREAD_LOCAL of a type with a destructor.
    local cxx=${CXX:-c++}
    printf '#include <string>\n#include "toolkit/per_thread.h"\nXLL_THREAD_LOCAL(std::string) tName;\nXLL_THREAD_LOCAL(const char*) tText = nullptr;\n' \
        >"$tmp/bad.cpp"
    printf '#include "toolkit/per_thread.h"\nstruct Cell { int row, col; };\nXLL_THREAD_LOCAL(Cell) tCell;\nXLL_THREAD_LOCAL(const char*) tText = nullptr;\n' \
        >"$tmp/good.cpp"
    if "$cxx" -std=c++20 -I. -fsyntax-only "$tmp/bad.cpp" 2>/dev/null; then
        echo "self-test: XLL_THREAD_LOCAL(std::string) compiled"; failures=$((failures + 1))
    fi
    if ! "$cxx" -std=c++20 -I. -fsyntax-only "$tmp/good.cpp"; then
        echo "self-test: XLL_THREAD_LOCAL of a trivially destructible type did not compile"; failures=$((failures + 1))
    fi
    if ((failures)); then echo "check-thread-locals: self-test failed" >&2; return 1; fi
    echo "check-thread-locals: self-test passed"
}

if [[ ${1:-} == --self-test ]]; then
    self_test
    exit
fi
(($#)) || set -- toolkit addin memory lookup filter arrays standin tools/xlhost
check "$@" && echo "check-thread-locals: no bare thread_local"
