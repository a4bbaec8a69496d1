// The whole conversion of one fuzz input on the in-memory platform, and the
// checks of what it left behind.
#ifndef FOLDER2POP_FUZZ_CONVERSION_CHECK_HPP
#define FOLDER2POP_FUZZ_CONVERSION_CHECK_HPP

#include "fuzz/memory_platform.hpp"

// Converts the scenario's folder and stops the fuzzer if any property breaks.
// At every moment of the run (a kill or a power cut there), each file under a
// POP file name holds a whole message, the next in order; at its end:
// - the status tells the first failure the program was given: 2 the folder
//   cannot be opened, 4 the directory cannot be opened or a file made, 5 a
//   write, flush, naming or directory flush failed, 6 a read failed or the
//   folder was cut short; else 7 for text without a separator line, 0
//   otherwise. A failed close of the folder, read to its end, changes nothing;
// - the POP files are the first messages, whole, in order, with rising names;
//   status 0 means all of them, every name and byte on stable storage;
// - nothing else is left but ".TMP" files whose removal failed (one found
//   gone was removed: no failure, and not named as left), no file open;
// - the console shows the banner, one dot per message begun and, after a
//   failure, the message with the path of what failed first (the folder, the
//   POP file, the ".TMP" file or the directory), the reason of that failure,
//   and a line naming each file of the run that is left.
void check_conversion(const memory::Scenario& scenario);

#endif
