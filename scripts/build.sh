#!/usr/bin/env bash
# Builds the add-in twice (the Linux module with the stand-in and its tools,
# and the Windows Orvandel.xll), then shows it answering in the stand-in on
# Linux and under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
cmake --preset linux >/dev/null
cmake --build build/linux -j "$jobs"
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs"

data=tests/data/prices.csv
show() {
  echo "\$ xlhost $*"
  "${host[@]}" "$@"
  echo
}

echo
echo "== Linux: build/linux/Orvandel.so in the stand-in"
host=(build/linux/xlhost)
show --list
show --sheet "Data=$data" 'VSTACK(, Data!A1:C3, {"x","y","z"})'
show --sheet "Data=$data" --json 'HSTACK(Data!A1:A3, Data!C1:C3)'
show --sheet "Data=$data" --caller Data!H1 'AVLOOKUP2("cherry", Data!A1:E11, 3)'
show --sheet "Data=$data" --caller Data!H1 'ASUMIFS(0, Data!A1:E11, "Price", "Category", "fruit", "Qty", ">20")'
show --sheet "Data=$data" --caller Data!H1:H5 'FILTER.IFS(0, Data!A1:E11, "Item", "Category", "vegetable", "Price", "<2")'
show --caller Calc!B3 'SETMEM({1,2;3,4}, "total")' 'GETMEM("total")' --caller Calc!B4 'GETMEM("total")'
show --excel --sheet "Data=$data" 'MATCH("c*", Data!A1:A10, 0)'

echo "== Windows: build/windows/Orvandel.xll under Wine"
source scripts/wine-env.sh  # the project's own quiet Wine prefix, as the tests use
host=(wine build/windows/xlhost.exe)
show --sheet "Data=$data" 'VSTACK(, Data!A1:C3, {"x","y","z"})'
show --sheet "Data=$data" --caller Data!H1 'AVLOOKUP2("cherry", Data!A1:E11, 3)'
