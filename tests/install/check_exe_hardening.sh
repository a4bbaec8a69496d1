#!/usr/bin/env bash
# folder2pop.exe and folder2pop-tree.exe have what mingw-w64 offers of
# Debian's hardening: Windows may load each at a random base anywhere in the
# 64-bit address space (ASLR with high entropy) and keeps its data
# non-executable (DEP); its code calls the stack protector's and the fortified
# functions' checks.
# Usage: check_exe_hardening.sh OBJDUMP PROGRAM...
source "$(dirname "$0")/lib.sh"
objdump=$1
shift
for program in "$@"; do
    headers=$("$objdump" -p "$program") || fail "$objdump cannot read $program"
    for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
        grep -qx "[[:space:]]*$flag" <<<"$headers" ||
            fail "$program lacks $flag: $(grep -A6 DllCharacteristics <<<"$headers")"
    done
    symbols=$("$objdump" -t "$program") || fail "$objdump cannot list the symbols of $program"
    for check in __stack_chk_fail __memcpy_chk; do
        grep -q " $check\$" <<<"$symbols" || fail "$program does not call $check"
    done
done
