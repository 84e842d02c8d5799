#!/usr/bin/env bash
# Smoke test of the Windows build under Wine: runs xlhost.exe (which loads
# Orvandel.xll from beside it) for each case below and compares the exit code
# and the output with the expected ones. A case that does not end within two
# minutes fails (a device opened as a sheet file could wait for ever: nul.csv,
# aux.csv, com1.csv and con.csv name devices in every folder, so the cases
# need no such files).
#   scripts/wine-smoke.sh [build-dir]        (default: build/windows)
# Exit code: 0 when every case matches, 1 when one does not, 2 when the build
# or Wine is missing.
set -u

# exit code | expected output (printf %b escapes: \t, \n; "*" = any) | xlhost arguments (shell words)
CASES=$(cat <<'EOF'
0 | 6                 | --excel 'SUM({1,2,3})'
0 | [[6]]             | --json --excel 'SUM({1,2,3})'
0 | 4                 | --sheet Data=tests/data/prices.csv --excel 'MATCH("c*", Data!A1:A11, 0)'
0 | 6.4               | --sheet Data=tests/data/prices.csv --excel 'VLOOKUP("cherry", Data!A:E, 3, FALSE)'
0 | *                 | --list
0 | [[1,2],[3,4],[5,5]] | --json 'VSTACK(,{1,2;3,4},5)'
0 | [["Item","Price",0],["apple",1.25,0]] | --json --sheet Data=tests/data/prices.csv 'HSTACKF(0, Data!A1:A2, Data!C1:C2, 0)'
0 | [["x",{"error":"#N/A"}],[1,2]] | --json 'ROW.ARRAY(,"x",{1,2})'
0 | [[6.4]]           | --json --sheet Data=tests/data/prices.csv --caller Data!H1 'AVLOOKUP2("cherry", Data!A1:E11, 3)'
0 | [[1],[4],[5],[6],[7],[9],[10]] | --json --sheet Data=tests/data/prices.csv --caller Data!H1:H7 'AMATCHES2("*e*", Data!A2:A11)'
0 | [[6.74]]          | --json --sheet Data=tests/data/prices.csv --caller Data!H1 'ASUMIFS(0, Data!A1:E11, "Price", "Category", "fruit", "Qty", ">20")'
0 | [["carrot"],["fennel"],["garlic"]] | --json --sheet Data=tests/data/prices.csv --caller Data!H1:H5 'FILTER.IFS(0, Data!A1:E11, "Item", "Category", "vegetable", "Price", "<2")'
0 | [["banana"],["eggplant"],["garlic"]] | --json --sheet Data=tests/data/prices.csv --caller Data!H1 'FILTER.IFS(0, Data!A:E, "Item", "Qty", ">100")'
0 | [["banana"],["eggplant"],["garlic"]] | --json --threads 8 --sheet Data=tests/data/prices.csv --caller Data!H1 'FILTER.IFS(0, Data!A:E, "Item", "Qty", ">100")'
0 | [[7]]             | --json 'Rgx.FIND("\d+", "xy12zw345", 2)'
0 | [["xy[12]zw[345]"]] | --json 'Rgx.SUBSTITUTE("xy12zw345", "\d+", "[$&]")'
0 | [["12"],["345"]]  | --json 'Rgx.MID("xy12zw345", "\d+", 0)'
0 | [[true]]          | --json 'Rgx.ISLIKE("École", "éco.*")'
0 | [[2]]             | --json 'Rgx.COUNTIF({"abc","xabc","ABC"}, "abc")'
0 | [[3],[4]]         | --json --sheet Data=tests/data/prices.csv --caller Data!H1:H3 'Rgx.AMATCHES2("c.*", Data!A2:A11)'
0 | [[false]]         | --json 'ALL(TRUE, 1, "true", 0)'
0 | [[true,false],[true,true]] | --json --caller Data!H1:I2 --sheet Data=tests/data/prices.csv 'AND.CELLS({1,0;1,1;0,0},{1,1;1,1;1,1})'
0 | [[1,0,{"error":"#N/A"}]]    | --json 'IFERRORX({1,#DIV/0!,#N/A}, 0, TRUE)'
0 | [[0],[3],[5],[7]] | --json 'DIFF({1;4;9;16})'
0 | [[110,130,160]]   | --json 'ACCUMULATE({10,20,30}, 100)'
0 | [["a","b","c"]]   | --json 'SPLIT.TEXT("a,b,,c", ",")'
0 | [["[,1,2,]"]]     | --json 'CONCAT.RANGE({1,2}, ",", "0", , "[", "]")'
0 | [[0],[1.5],[2.5],[3.5],[4.5]] | --json 'MOVAVG({1;2;3;4;5}, 2, 1)'
0 | [[3],[5],[7]]     | --json --old-form 'DIFF({1;4;9;16},,,,FALSE)'
0 | [[1.25],[-0.75]]  | --json --old-form --sheet Data=tests/data/prices.csv 'DIFF(Data!C2:C3, 0)'
0 | [[110,130,160]]   | --json --old-form 'ACCUMULATE({10,20,30}, 100)'
0 | [[100],[10],[-5],[105]] | --json 'CORKSCREW(100, 10, "-", 5)'
0 | [[{"error":"#DIV/0!"}]]     | --json 'GINICOEFF({0,0,0})'
0 | [[25,250]]        | --json 'VLINTERP2(2.5, {1,10,100;2,20,200;3,30,300}, {2,3})'
0 | [[1,2]]           | --json --entry-pt 'VSTACK(,{1,2})'
0 | [[1]]             | --json --caller A!H1 'AMATCH2("äpfel", {"Äpfel";"x"})'
0 | [[2]]             | --json --caller A!H1 'AVLOOKUP2(1, {"Äpfel","Größe";1,2}, "größe", , , "äpfel")'
0 | [[1]]             | --json --sheet U=tests/data/accents.csv --caller U!H1 'ACOUNTIFS(0, U!A1:B5, "Val", "Name", "~éco*")'
0 | [[2]]             | --json --sheet U=tests/data/accents.csv --caller U!H1 'FILTER.IFS(0, U!A1:B5, "Val", "Name", "~~σ.*")'
0 | [[4]]             | --json --sheet U=tests/data/accents.csv --caller U!H1 'FILTER.IFS(0, U!A1:B5, "Val", "Name", "~GRÖ?E")'
0 | #NAME?            | --sheet Data=tests/data/prices.csv 'COUNTROWS2(Data!A1:B3)'
0 | [["fruit",1.25],["fruit",0.5]] | --json --sheet Data=tests/data/prices.csv 'INTERSECT(Data!A1:C3, Data!B2:D4)'
0 | [[true,false,{"error":"#N/A"}]] | --json 'ISLIKE2({"apple","pear",#N/A}, "A*")'
0 | [[1]]             | --json 'COMPARE("co-op", "coop")'
0 | [[1],["pear"],[""]] | --json --sheet Data=tests/data/prices.csv --caller Data!H1:H2 'COMPARE.LISTS({"apple";"pear"}, Data!A1:A11, 3)'
0 | [["fruit",6.4],["fruit",4.99],["fruit",1.25],["vegetable",0.8],["fruit",0.5]] | --json --sheet Data=tests/data/prices.csv --caller Data!H1 'VSORTC(Data!B2:C6, -2)'
0 | [[2],[3],[1]]     | --json --sheet Data=tests/data/prices.csv --caller Data!H1 'VSORTB.INDEX({"b";"B";"a"})'
0 | [["a"],["b"],["B"]] | --json --sheet Data=tests/data/prices.csv --caller Data!H1 'Case.VSORTC({"B";"b";"a"})'
0 | [["fruit",4],["vegetable",4],["pantry",1],["frozen",1]] | --json --sheet Data=tests/data/prices.csv --caller Data!H1 'LISTDISTINCTS.COUNT(Data!B2:B11)'
0 | [[2]]             | --json --sheet Data=tests/data/prices.csv --caller Data!H1 'COUNTDISTINCTS({"école";"ÉCOLE";"Ecole"})'
0 | [[1,2]]\n[[1,2]]\n[[{"error":"#N/A"}]] | --json --caller Calc!B3 'SETMEM({1,2}, "k")' 'GETMEM("K")' --caller Calc!B4 'GETMEM("k")'
0 | [[1]]\n[[2]]       | --json 'Put_RowIDString({"a",1;"b",2})' --vba Get_RowIDString_Count
0 | [[6.4]]\n[[6.4]]\n[["[Book1]Data!R1",4]] | --json --sheet Data=tests/data/prices.csv --caller Data!H1 'MEMLOOKUP("cherry", Data!A1:E11, "price")' 'MEMLOOKUP("CHERRY", Data!A1:E11, "Price")' 'Get_RowIdString()'
0 | [["0000x","00007"]] | --json 'PAD.TEXT("0",{"x","7"},5)'
0 | Édcba             | 'REVERSE.TEXT("abcdÉ")'
0 | 345               | 'GROUPS("xy12pq345rs6",-2)'
0 | [["Name","Qty"],["a",1],["b",2]] | --json 'HDR.VSTACK(,{"Name","Qty";"a",1},{"QTY","name","Extra";2,"b",9})'
0 | [[1,2,1,2,1,2],[1,2,1,2,1,2]] | --json 'REPEAT({1,2},2,3)'
0 | [[1,2],[3,4],["a","b"],[7,8],[9,10]] | --json 'SPLICEROWS({1,2;3,4;5,6;7,8;9,10},2,1,{"a","b"})'
0 | [["banana","fruit"],["carrot","vegetable"]] | --json --sheet Data=tests/data/prices.csv 'SLICES(Data!A1:C5,{3,4},{1,2})'
0 | [[2.974,528]]     | --json --sheet Data=tests/data/prices.csv 'TOTALS(Data!C1:D11, , {1,9}, TRUE)'
0 | [[1,2,2],[3,4,4]] | --json 'HTOTALS({1,2;3,4}, , 4)'
0 | [[""],[5],[5]]    | --json --sheet Data=tests/data/prices.csv 'COUNTROWS(Data!A1:E3, "Item")'
0 | [["Name","Attribute","Value"],["a","Jan",1],["a","Feb",2],["b","Jan",3],["b","Feb",4]] | --json 'UNPIVOT({"Name","Jan","Feb";"a",1,2;"b",3,4},{2,3})'
0 | [["k","v","K","w"],["a",1,{"error":"#NULL!"},{"error":"#NULL!"}],["b",2,"b",9]]\n[["a",1,{"error":"#NULL!"},{"error":"#NULL!"}]] | --json 'MATCHES({"k","v";"a",1;"b",2}, {"K","w";"b",9}, 4)' 'MISSMATCHES({"k","v";"a",1;"b",2}, {"K","w";"b",9})'
0 | [["Item"],["apple"],["eggplant"],["-"]] | --json --sheet Data=tests/data/prices.csv --hide 'Data!3:6' --caller Data!H1:H4 'FILTER.VISIBLE(Data!A1:A7, "-")'
1 | *                 | 'NO.SUCH.FUNCTION(1)'
1 | {"failure":"function not registered: NO.SUCH.FUNCTION"} | --json 'NO.SUCH.FUNCTION(1)'
1 | {"failure":"Get_RowIdString takes no arguments, 1 given"} | --json 'Get_RowIdString(1)'
2 | {"failure":"--sheet D: tests/data is a folder, not a CSV file"} | --json --sheet D=tests/data 'VSTACK(1)'
0 | [[1]]             | --json --sheet D=tests/data/excel-utf8.csv --caller D!H1 'AMATCH2("Name", D!A1:A3)'
0 | [["Item","Qty"],["Pipe 12\" steel",5],["Bolt",7],["Nut",9]] | --json --sheet D=tests/data/inch-marks.csv 'VSTACK(, D!A1:B4)'
0 | [["Name","Val"],["Zoë",1],["€ 5",2]] | --json --sheet W=tests/data/windows-1252.csv 'VSTACK(, W!A1:B3)'
2 | {"failure":"--sheet d is given twice (tests/data/prices.csv, tests/data/accents.csv)"} | --json --sheet D=tests/data/prices.csv --sheet d=tests/data/accents.csv 'VSTACK(,1)'
0 | [[1.25],[-0.75]]  | --json --old-form --sheet Data=tests/data/prices.csv --caller Data!H1:H2 'DIFF(Data!C2:C3, 0)'
0 | [[6.74]]          | --json --sheet Data=tests/data/prices.csv 'ASUMIFS(0, Data!A1:E11, "Price", "Category", "fruit", "Qty", ">20")'
0 | [[3]]\n[[0]]\n[[1.5]] | --json --excel 'COUNT(1,,3)' 'MAX(-1,)' 'VALUE("1 1/2")'
0 | (123) 456-7898    | --excel 'TEXT(1234567898,"[<=9999999]###-####;(###) ###-####")'
2 | *                 | --excel 'SUM(1'
EOF
)

# Cases of the Windows host alone, which the Linux host answers otherwise (and
# scripts/builds-agree.sh therefore leaves out): device names; and unix
# devices and a FIFO as Wine shows them ($tmp is the script's own folder,
# which holds the FIFO pipe.csv).
WINDOWS_CASES=$(cat <<'EOF'
2 | {"failure":"--sheet D: tests/data/nul.csv is a device or a pipe, not a CSV file"} | --json --sheet D=tests/data/nul.csv 'VSTACK(,1)'
2 | {"failure":"--sheet D: tests/data/aux.csv is a device or a pipe, not a CSV file"} | --json --sheet D=tests/data/aux.csv 'VSTACK(,1)'
2 | {"failure":"--sheet D: tests/data/com1.csv is a device or a pipe, not a CSV file"} | --json --sheet D=tests/data/com1.csv 'VSTACK(,1)'
2 | {"failure":"--sheet D: tests/data/con.csv is a device or a pipe, not a CSV file"} | --json --sheet D=tests/data/con.csv 'VSTACK(,1)'
2 | {"failure":"--sheet N: /dev/null is a device or a pipe, not a CSV file"} | --json --sheet N=/dev/null 'VSTACK(,1)'
2 | {"failure":"--sheet Z: /dev/zero is a device or a pipe, not a CSV file"} | --json --sheet Z=/dev/zero 'VSTACK(,1)'
2 | {"failure":"--sheet P: $tmp/pipe.csv is a device or a pipe, not a CSV file"} | --json --sheet P=$tmp/pipe.csv 'VSTACK(,1)'
EOF
)

cd "$(dirname "$0")/.."
build=${1:-build/windows}
exe=$build/xlhost.exe
for f in "$exe" "$build/Orvandel.xll"; do
    if [[ ! -f $f ]]; then
        echo "wine-smoke: $f is missing; build with: cmake --preset windows && cmake --build $build" >&2
        exit 2
    fi
done
command -v wine >/dev/null || { echo "wine-smoke: wine is not installed" >&2; exit 2; }
source scripts/wine-env.sh  # xlhost.exe makes its Excel windows

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkfifo "$tmp/pipe.csv"
failures=0
while IFS='|' read -r rc expected args; do
    rc=$(echo "$rc" | xargs)
    expected=$(echo "$expected" | sed 's/^ *//; s/ *$//')
    expected=${expected//\$tmp/$tmp}
    args=$(echo "$args" | sed 's/^ *//')
    eval "set -- $args"
    timeout 120 wine "$exe" "$@" >"$tmp/out" 2>"$tmp/err"
    status=$?
    output=$(tr -d '\r' <"$tmp/out")
    want=$(printf '%b' "$expected")
    if [[ $status != "$rc" || ($expected != "*" && $output != "$want") ]]; then
        failures=$((failures + 1))
        echo "FAIL: xlhost $args"
        echo "  expected exit $rc and: $want"
        echo "  got exit $status and:  $output"
        sed 's/^/  stderr: /' "$tmp/err"
    else
        echo "ok:   xlhost $args"
    fi
done <<<"$CASES
$WINDOWS_CASES"

if ((failures)); then
    echo "wine-smoke: $failures case(s) failed" >&2
    exit 1
fi
echo "wine-smoke: all cases passed"
