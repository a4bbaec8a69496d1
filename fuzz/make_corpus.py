#!/usr/bin/env python3
# Writes the seeds of fuzz/corpus/: small folders we made ourselves, each aimed
# at one corner of the line rule, and one short folder under each way the
# platform can behave. Every seed starts with the 11-byte header of
# fuzz/memory_platform.hpp (memory::Scenario). Run from the repository root.
import os
import struct

L = 32766  # the longest line piece
B = 64 * 1024  # the reader's block and the POP file's write buffer

(UNNAMED, PLANTED_POP, PLANTED_TMP, SIZE_UNKNOWN, CUT, NO_REMOVAL, LINKS,
 VANISH) = 1, 2, 4, 8, 16, 32, 64, 128
(OPEN_FOR_READING, READ, CLOSE, OPEN_DIRECTORY, CREATE_PENDING, WRITE_ALL, FLUSH,
 NAME_PENDING, FLUSH_DIRECTORY, HOLD_NAME, REMOVE) = range(1, 12)


def header(flags=0, failing=0, call=1, read_limit=0, drift=0, pop_tenth=0, tmp_tenth=0,
           cut=0):
    return (struct.pack("<BBBHBBB", flags, failing, call - 1, read_limit, drift, pop_tenth,
                        tmp_tenth) + struct.pack("<I", cut)[:3])


quotes = [">From", ">FROM", ">from", ">fRoM", ">frOM x", ">From - y", ">>From", ">Fro", ">From"]
folders = {
    "crlf_and_quoted_lines":
        b"dropped before the first message\r\nFrom - Mon Mar 13 09:15:02 2000\r\n"
        b"Subject: one\r\n\r\n" + b"".join(q.encode() + b" text\r\n" for q in quotes)
        + b"From -\r\nfrom - x\r\nFrom  - x\r\nFrom - Tue\r\n>From\r\n>from",
    "long_separator_and_pieces":
        b"From - " + b"s" * 40000 + b"\n" + b"a" * (L - 1) + b"\n" + b"b" * L + b"\n"
        + b"c" * (L + 1) + b"\n" + b"d" * L + b">From x\n",
    "text_at_the_limit":
        b"From - a\n" + b"e" * L + b"From - inside\n" + b"f" * (2 * L) + b"\r\n"
        + b"g" * (L - 3) + b"\r\r\r\r\r\r" + b"hhhhhh\nFrom - last\nend",
    "nul_bytes":
        b"\0From - no\nFrom - \0a\na\0b\n\0\n>Fr\0m x\n>\0from\nFrom -\0 x\n\0",
    "end_marker":
        b"From - a\nx\r\n\x1aFrom - b\ny\n",
    "carriage_returns_inside_prefixes":
        b"From \r- x\nbody\n>Fr\r\rom q\n\r\r\r\nFrom - \r\nlast\r",
    "separators_in_a_row":
        b"From - a\nFrom - b\nx\nFrom - c\nFrom - d\nx\ny",
    "no_separator_line":
        b"text\nmore text\n>From quoted\n",
    "line_ends_only":
        b"\n\r\n\n",
    "carriage_returns_inside_prefixes_after_a_line_feed":
        b"x\nFrom \r- x\nbody\n>Fr\r\rom q\n\r\r\r\nFrom - \r\nlast\r",
    "classic_mac":
        b"text before\rFrom - a\rSubject: one\r\r>From x\r>fROM y\r\rFrom - b\rtwo\r\n"
        b"three\n\rlast\r",
    "classic_mac_crs_across_the_block":
        b"a" * (B - 3) + b"\r" * 5 + b"From - x\rbody\r\r",
    "classic_mac_end_marker":
        b"From - a\rx\r\r\x1aFrom - b\ry\r",
    "block_boundary":
        b"From - a\n" + b"i" * (B - 9 - 1) + b"\r\n>From across\n" + b"j" * (B - 200)
        + b"\nFrom - b\nk\n\x1a",
}
three = b"text before\nFrom - 1\none\nFrom - 2\ntwo\r\n>From two\nFrom - 3\nthree"
platforms = {
    "unnamed_files": header(UNNAMED),
    "pop_name_taken": header(PLANTED_POP, pop_tenth=1),
    "pop_name_taken_unnamed_files": header(UNNAMED | PLANTED_POP, pop_tenth=0),
    "temporary_name_taken": header(PLANTED_TMP, tmp_tenth=1),
    "both_names_taken": header(PLANTED_POP | PLANTED_TMP, pop_tenth=2, tmp_tenth=2),
    "one_byte_reads": header(read_limit=1),
    "short_reads": header(read_limit=7),
    "clock_drifts": header(drift=250),
    "cut_short": header(CUT, cut=30),
    "pipe_cut_short": header(SIZE_UNKNOWN | CUT, cut=30),
    "open_folder_fails": header(failing=OPEN_FOR_READING),
    "second_read_fails": header(failing=READ, call=2, read_limit=20),
    "close_fails": header(failing=CLOSE),
    "open_directory_fails": header(failing=OPEN_DIRECTORY),
    "second_create_fails": header(failing=CREATE_PENDING, call=2),
    "second_write_fails": header(UNNAMED, failing=WRITE_ALL, call=2),
    "third_flush_fails": header(failing=FLUSH, call=3),
    "first_naming_fails": header(UNNAMED, failing=NAME_PENDING),
    "second_naming_fails": header(failing=NAME_PENDING, call=2),
    "directory_flush_fails": header(failing=FLUSH_DIRECTORY),
    "held_name_taken": header(PLANTED_POP | PLANTED_TMP, pop_tenth=0, tmp_tenth=1),
    "hold_fails": header(PLANTED_POP, failing=HOLD_NAME, pop_tenth=0),
    "held_name_not_removed": header(PLANTED_POP, failing=REMOVE, pop_tenth=0),
    "cut_short_file_not_removed": header(CUT, failing=REMOVE, cut=30),
    "named_by_links": header(LINKS),
    "append_only_first_name_taken": header(NO_REMOVAL | LINKS | PLANTED_POP, pop_tenth=0),
    "append_only_cut_short": header(NO_REMOVAL | CUT, cut=30),
    "append_only_naming_fails": header(NO_REMOVAL | PLANTED_POP, failing=NAME_PENDING,
                                       pop_tenth=0),
    "append_only_hold_fails": header(NO_REMOVAL | PLANTED_POP, failing=HOLD_NAME, pop_tenth=0),
    "temporaries_gone_first_name_taken": header(VANISH | LINKS | PLANTED_POP, pop_tenth=0),
    "temporaries_gone_cut_short": header(VANISH | CUT, cut=30),
    "temporaries_gone_naming_fails": header(VANISH | PLANTED_POP, failing=NAME_PENDING,
                                            pop_tenth=0),
}
seeds = {name: header() + folder for name, folder in folders.items()}
seeds.update({name: head + three for name, head in platforms.items()})
seeds["classic_mac_short_reads"] = header(read_limit=3) + folders["classic_mac"]
seeds["write_fails_in_a_long_message"] = (
    header(failing=WRITE_ALL, call=2, read_limit=5000) + folders["block_boundary"])
for name, data in seeds.items():
    assert len(data) < 200000, name
    with open(os.path.join("fuzz", "corpus", name), "wb") as out:
        out.write(data)
