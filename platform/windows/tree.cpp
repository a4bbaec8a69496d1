// A mail tree on Windows: not converted yet. Every operation refuses, so that
// a program built on it says so instead of doing half the work.
#include "platform/tree.hpp"

#include "platform/windows/handles.hpp"

namespace {

bool refuse(SystemError& error)
{
    error = ERROR_CALL_NOT_IMPLEMENTED;
    return false;
}

LookOutcome look_at(const char*, bool, EntryKind&, FileIdentity&, SystemError& error)
{
    refuse(error);
    return LOOK_FAILED;
}

bool list_directory(const char*, NameVisitor, void*, SystemError& error)
{
    return refuse(error);
}

CreateOutcome make_directory(const char*, SystemError& error)
{
    refuse(error);
    return CREATE_FAILED;
}

NameOutcome rename_directory(const char*, const char*, SystemError& error)
{
    refuse(error);
    return NAME_FAILED;
}

bool refuse_path(const char*, SystemError& error)
{
    return refuse(error);
}

bool open_regular_for_reading(const char*, FileHandle&, std::uint64_t&, SystemError& error)
{
    return refuse(error);
}

CreateOutcome create_marker(const char*, const char*, std::size_t, SystemError& error)
{
    refuse(error);
    return CREATE_FAILED;
}

bool read_marker(const char*, char*, std::size_t, std::size_t&, SystemError& error)
{
    return refuse(error);
}

LockOutcome lock(const char*, FileHandle&, SystemError& error)
{
    refuse(error);
    return LOCK_FAILED;
}

void unlock(FileHandle) {}

bool cannot_hold_name(SystemError)
{
    return false;
}

}  // namespace

const TreeSystem& system_tree()
{
    static const TreeSystem tree = {
        .look_at = look_at,
        .list_directory = list_directory,
        .make_directory = make_directory,
        .rename_directory = rename_directory,
        .remove_directory = refuse_path,
        .remove_file = refuse_path,
        .flush_directory = refuse_path,
        .open_regular_for_reading = open_regular_for_reading,
        .create_marker = create_marker,
        .read_marker = read_marker,
        .lock = lock,
        .unlock = unlock,
        .cannot_hold_name = cannot_hold_name,
        .not_a_directory = ERROR_DIRECTORY,
    };
    return tree;
}
