#!/usr/bin/env bash
# Each program is hardened as Debian builds its packages: hardening-check finds
# PIE, the stack protector, fortified functions, read-only relocations and
# immediate binding, and control-flow protection where the C library allows it.
# What applies depends on the processor the program is for, which its ELF
# header names: control-flow protection is -fcf-protection (CET) on x86 and
# -mbranch-protection=standard (PAC and BTI) on arm64; other processors have
# none.
# Each program named is checked; without debug information in one, the check
# of its compilation units is skipped, and so, after the rest of every
# program's checks, is the test (77).
# Usage: check_hardening.sh C++_COMPILER PROGRAM...
source "$(dirname "$0")/lib.sh"
compiler=$1
programs=("${@:2}")
[ ${#programs[@]} -gt 0 ] || fail "no program named"
want hardening-check devscripts
need readelf binutils
# The C library's start file the compiler links every program with.
start_file=$("$compiler" -print-file-name=Scrt1.o)

check_program()  # program; gives 77 when its compilation units are not checked
{
    local program=$1 machine control_flow_flag marking report producers

    machine=$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')
    case $machine in
        "Advanced Micro Devices X86-64" | "Intel 80386")
            control_flow_flag=-fcf-protection marking='x86 feature: IBT, SHSTK' ;;
        AArch64)
            control_flow_flag=-mbranch-protection=standard marking='AArch64 feature: BTI, PAC' ;;
        *)
            control_flow_flag='' marking='' ;;
    esac

    # The linker marks a program as protected against control-flow attacks only
    # when every object it links is marked, the C library's start files included.
    # Debian 12's are not, so no program linked there is marked; the compiler's
    # part is then shown by the compilation units below. The marking is looked for
    # here, as hardening-check knows only x86's.
    if [ -z "$marking" ]; then
        echo "NOTE: no control-flow protection on $machine"
    elif readelf -n "$start_file" 2>/dev/null | grep -qF "$marking"; then
        readelf -n "$program" | grep -qF "$marking" ||
            fail "$program lacks the marking '$marking' that $start_file has"
    else
        echo "NOTE: $start_file has no marking '$marking'; not asked of the program"
    fi
    report=$(hardening-check --nocfprotection "$program" 2>&1) ||
        fail "hardening-check: $report"
    echo "$report"

    # A build with debug information names the options each compilation unit of
    # the program was compiled with: every one has the protections that
    # hardening-check cannot always see (stack clash protection shows only in
    # functions with large stack frames, and the program has none). gcc records
    # them by default, clang with -grecord-command-line, which the hardened build
    # adds; a unit that names no option at all is a failure, not a pass.
    producers=$(readelf --debug-dump=info "$program" 2>/dev/null |
        sed -n 's/^.*DW_AT_producer *: \(([^)]*): \)\{0,1\}//p')
    if [ -z "$producers" ]; then
        echo "SKIP: $program has no debug information: its compilation units are not checked"
        return 77
    fi
    # The units of assembler sources, if any, have no compiler options.
    producers=$(grep -v '^GNU AS ' <<<"$producers" || true)
    unrecorded=$(grep -v -e ' -' <<<"$producers" || true)
    [ -z "$unrecorded" ] ||
        fail "the debug information records no compiler options of some units (clang records them with -grecord-command-line): $unrecorded"
    for flag in -fstack-protector-strong -fstack-clash-protection $control_flow_flag; do
        missing=$(grep -v -e " $flag\b" <<<"$producers" || true)
        [ -z "$missing" ] || fail "compiled without $flag: $missing"
    done
    echo "Compilation units, all compiled with" -fstack-protector-strong -fstack-clash-protection \
        $control_flow_flag:
    echo "$producers" | sed 's/ -.*//' | sort | uniq -c
}

skipped=0
for program in "${programs[@]}"; do
    status=0
    check_program "$program" || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
    [ "$status" -ne 77 ] || skipped=1
done
[ "$skipped" -eq 0 ] || exit 77
