// The system's own platform: whichever implementation the build picked.
#include "platform/platform.hpp"

#include "platform/process.hpp"

const Platform& system_platform()
{
    static const Platform platform = {
        .clock = &system_clock(),
        .files = &system_files(),
        .tree = &system_tree(),
        .console = &system_console(),
        .program_path = program_path,
        .describe_error = describe_system_error,
    };
    return platform;
}
