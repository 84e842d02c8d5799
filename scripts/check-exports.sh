#!/usr/bin/env bash
# Prints the names a module exports (an ELF shared object or a PE .xll); with
# two modules, fails unless both export exactly the same names.
set -euo pipefail

exports_of() {
  case "$1" in
    *.xll|*.dll|*.exe)
      x86_64-w64-mingw32-objdump -p "$1" |
        awk '/\[Ordinal\/Name Pointer\] Table/{t=1; next} t && /^[ \t]*\[/{print $NF; next} t && NF==0{t=0}' ;;
    *) nm -D --defined-only "$1" | awk '$2 == "T" && $3 !~ /^_Z/ {print $3}' ;;
  esac | sort -u
}

if [ $# -eq 1 ]; then
  exports_of "$1"
  exit 0
fi
a=$(exports_of "$1")
b=$(exports_of "$2")
if [ -z "$a" ] || [ -z "$b" ]; then
  echo "no exports read from $1 or $2" >&2
  exit 1
fi
if ! diff <(echo "$a") <(echo "$b"); then
  echo "the two modules export different names" >&2
  exit 1
fi
echo "exports: $(echo "$a" | wc -l) names, the same in both modules"
