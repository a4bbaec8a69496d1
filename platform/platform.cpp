// The system's own platform: whichever implementation the build picked.
#include "platform/platform.hpp"

#include "platform/process.hpp"

const FileSystem& system_files()
{
    // In the order of FileSystem's members; no two of them have the same
    // type, so the compiler catches any slip.
    using namespace system_file;
    static const FileSystem files = {
        open_for_reading, read_file,       close_file,     open_directory, create_pending,
        write_pending,    flush,           name_pending,   hold_name,      release_name,
        discard_pending,  flush_directory, close_directory};
    return files;
}

const Platform& system_platform()
{
    static const Platform platform = {&system_clock(), &system_files(), &system_console(),
                                      program_path, describe_system_error};
    return platform;
}
