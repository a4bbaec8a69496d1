// The process around a run: what it needs in place first, its own path, and
// the system's words for a failure.
#ifndef FOLDER2POP_PLATFORM_PROCESS_HPP
#define FOLDER2POP_PLATFORM_PROCESS_HPP

#include "platform/files.hpp"

// Makes sure that no file of the run can take the place of a standard stream
// the program was started without, and that the console can neither stop nor
// change a run: a closed pipe on standard error or a file-size limit shows
// as a failed write, not as a signal that ends the process. Gives false, with
// the system's reason, where a closed standard stream could be given no
// stand-in, the last one tried being the root directory "/": the run must
// then open no file.
bool prepare_process(SystemError& error);

// The full path of the running program's own file, for the usage text, as
// the platform reports it; argv0 (which may be null) where the platform
// cannot tell. Never null. The result lives until the next call.
const char* program_path(const char* argv0);

// The system's reason for a failure, in English, as one line without a line
// end. The result lives until the next call.
const char* describe_system_error(SystemError error);

#endif
