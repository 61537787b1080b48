#!/bin/bash
# bench/random_kills.sh [ROUNDS] (default 300): a longer, random companion of the
# kill-point tests (data/tests/test_crash.cpp). Each round kills the test writer
# (crash_child, killwrite preloaded) at a random write of a random operation on one
# table that is never restored, so that damage, if any, piles up; then another
# process appends to the table and checks every tag against the records. Stops at
# the first round whose next writer or check fails. BUILD names the build folder.
set -u
build=${BUILD:-build}
rounds=${1:-300}
db=$build/tools/numerova-db
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
table=$work/crash.dbf

"$db" create "$table" CODE:C:10 NAME:C:30 SEQ:N:8 NOTE:M PAD:C:180 >/dev/null || exit 1
for i in $(seq 1 40); do
    "$db" append "$table" "CODE=C$((i * 10))" "NAME=Name $((1000 - i))" "SEQ=$i" "NOTE=note $i" >/dev/null || exit 1
done
"$db" index "$table" CODE CODE >/dev/null &&
    "$db" index "$table" NAMESEQ "NAME + STR(SEQ, 8)" >/dev/null &&
    "$db" index "$table" SEQ "STR(SEQ, 8)" >/dev/null || exit 1

ops=(append append append keychange keychange memo memo rebuild sharedbuild bulk)
for round in $(seq 1 "$rounds"); do
    op=${ops[RANDOM % ${#ops[@]}]}
    at=$((RANDOM % 40 + 1))
    # In a subshell of its own, so that the kill is not announced here.
    (LD_PRELOAD=$build/data/tests/libkillwrite.so NUMEROVA_KILL_AT=$at \
        "$build/data/tests/crash_child" "$op" "$table" >/dev/null 2>&1; true) 2>/dev/null
    if ! "$db" append "$table" "CODE=R$round" "NAME=Round $round" "SEQ=$round" >/dev/null; then
        echo "round $round ($op killed at write $at): the next writer failed"
        exit 1
    fi
    if ! "$db" check "$table"; then
        echo "round $round ($op killed at write $at): check found problems"
        exit 1
    fi
done
echo "$rounds rounds, every one clean"
