// The system's own platform: whichever implementation the build picked.
#include "platform/platform.hpp"

#include "platform/process.hpp"

const FileSystem& system_files()
{
    static const FileSystem files = {
        .open_for_reading = system_file::open_for_reading,
        .read = system_file::read_file,
        .close = system_file::close_file,
        .open_directory = system_file::open_directory,
        .create_pending = system_file::create_pending,
        .write_pending = system_file::write_pending,
        .flush = system_file::flush,
        .name_pending = system_file::name_pending,
        .hold_name = system_file::hold_name,
        .release_name = system_file::release_name,
        .discard_pending = system_file::discard_pending,
        .flush_directory = system_file::flush_directory,
        .close_directory = system_file::close_directory,
    };
    return files;
}

const Platform& system_platform()
{
    static const Platform platform = {
        .clock = &system_clock(),
        .files = &system_files(),
        .console = &system_console(),
        .program_path = program_path,
        .describe_error = describe_system_error,
    };
    return platform;
}
