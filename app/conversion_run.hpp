// The whole of a run: banner, argument check, conversion of the folder into POP
// files, and the one message that says how it ended.
#ifndef FOLDER2POP_APP_CONVERSION_RUN_HPP
#define FOLDER2POP_APP_CONVERSION_RUN_HPP

#include <cstddef>

#include "app/folder_conversion.hpp"
#include "app/run_status.hpp"
#include "platform/platform.hpp"

// Converts argv[1] into POP files in the directory argv[2]; the result is the
// exit code. Uses the system's clock, files and console, once the process is
// prepared: where it cannot be (a closed standard stream that nothing could
// replace), the run shows its banner and why, and opens nothing.
RunStatus run_conversion(int argc, const char* const* argv);

// The same on a platform of the caller's choice.
RunStatus run_conversion(int argc, const char* const* argv, const Platform& platform);

#endif
