// The staging directory.
#include "tree/staging.hpp"

#include <cstring>

#include "naming/pop_file_name.hpp"

const char STAGING_MARK_TEXT[] =
    "This directory is folder2pop-tree's: each mail folder is converted in it\n"
    "before its POP directory is put in place. A run removes it when it ends by\n"
    "itself; a run started again after a stop removes what is in it.\n";

namespace {

constexpr std::size_t MARK_LENGTH = sizeof STAGING_MARK_TEXT - 1;

// The directory, "/" and the name, as far as they fit: a name found in the
// staging directory may be longer than any the run makes, and is only shown.
void join(char (&path)[PATH_BUFFER_SIZE], const char* directory, const char* name)
{
    std::size_t length = std::strlen(directory);
    std::memcpy(path, directory, length);
    path[length++] = '/';
    const std::size_t name_length = std::strlen(name);
    const std::size_t kept =
        name_length < sizeof path - 1 - length ? name_length : sizeof path - 1 - length;
    std::memcpy(path + length, name, kept);
    path[length + kept] = '\0';
}

StagingOutcome fail(Staging& staging, const char* path, SystemError error)
{
    std::strcpy(staging.failed_path, path);
    staging.error = error;
    return STAGING_FAILED;
}

StagingOutcome foreign(Staging& staging, const char* path)
{
    std::strcpy(staging.failed_path, path);
    staging.error = 0;
    return STAGING_FOREIGN;
}

// A look at the working directory for any file the conversion did not make,
// then the removal of those it did: nothing is removed where something not
// the conversion's stands.
struct Clearing {
    Staging* staging;
    bool removing;
    bool foreign;
    bool removed_all;
};

bool clear_name(void* context, const char* name)
{
    Clearing& clearing = *static_cast<Clearing*>(context);
    Staging& staging = *clearing.staging;
    char path[PATH_BUFFER_SIZE];
    join(path, staging.work, name);
    if (!clearing.removing) {
        if (!is_pop_or_temporary_name(name)) {
            foreign(staging, path);
            clearing.foreign = true;
            return false;
        }
        return true;
    }
    SystemError error = 0;
    if (!staging.tree->remove_file(path, error)) {
        fail(staging, path, error);
        clearing.removed_all = false;
        return false;
    }
    return true;
}

// Whatever stands in the staging directory must be the mark or, when the
// mark was found there, the working directory.
struct Survey {
    Staging* staging;
    bool work_allowed;
    bool foreign;
};

bool survey_name(void* context, const char* name)
{
    Survey& survey = *static_cast<Survey*>(context);
    const bool allowed = std::strcmp(name, STAGING_MARK_NAME) == 0 ||
                         (survey.work_allowed && (std::strcmp(name, WORK_NAME) == 0 ||
                                                  std::strcmp(name, PROBE_NAME) == 0));
    if (!allowed) {
        char path[PATH_BUFFER_SIZE];
        join(path, survey.staging->path, name);
        foreign(*survey.staging, path);
        survey.foreign = true;
        return false;
    }
    return true;
}

// Takes the mark: made new in a new directory, or found as a run left it.
StagingOutcome take_mark(Staging& staging, bool made_directory)
{
    const TreeSystem& tree = *staging.tree;
    SystemError error = 0;
    const CreateOutcome made =
        tree.create_marker(staging.mark, STAGING_MARK_TEXT, MARK_LENGTH, error);
    if (made == CREATE_FAILED) {
        return fail(staging, staging.mark, error);
    }
    if (made == CREATE_EXISTS) {
        char text[MARK_LENGTH + 1];
        std::size_t count = 0;
        if (!tree.read_marker(staging.mark, text, sizeof text, count, error)) {
            return fail(staging, staging.mark, error);
        }
        // A mark cut short, down to nothing, is what a run killed, or a power
        // cut, while the mark was written leaves: this program's too.
        if (count > MARK_LENGTH || std::memcmp(text, STAGING_MARK_TEXT, count) != 0) {
            return foreign(staging, staging.mark);
        }
    }
    switch (tree.lock(staging.mark, staging.lock, error)) {
    case LOCK_DONE:
        break;
    case LOCK_HELD:
        std::strcpy(staging.failed_path, staging.path);
        return STAGING_HELD;
    case LOCK_FAILED:
        return fail(staging, staging.mark, error);
    }
    // A directory found was left by a run, or made by someone else: the
    // survey tells. One found without its mark was left by a run stopped
    // before it marked it, and is empty.
    if (!made_directory) {
        Survey survey{&staging, made == CREATE_EXISTS, false};
        if (!tree.list_directory(staging.path, survey_name, &survey, error)) {
            abandon_staging(staging);
            return fail(staging, staging.path, error);
        }
        if (survey.foreign) {
            abandon_staging(staging);
            if (made == CREATE_DONE) {
                tree.remove_file(staging.mark, error);
            }
            return STAGING_FOREIGN;
        }
    }
    return STAGING_READY;
}

}  // namespace

StagingOutcome open_staging(Staging& staging, const TreeSystem& tree, const char* pop_directory)
{
    staging.tree = &tree;
    staging.lock = NO_FILE;
    staging.failed_path[0] = '\0';
    staging.error = 0;
    join(staging.path, pop_directory, STAGING_NAME);
    join(staging.mark, staging.path, STAGING_MARK_NAME);
    join(staging.work, staging.path, WORK_NAME);
    join(staging.probe, staging.path, PROBE_NAME);
    SystemError error = 0;
    const CreateOutcome made = tree.make_directory(staging.path, error);
    if (made == CREATE_FAILED) {
        return fail(staging, staging.path, error);
    }
    if (made == CREATE_EXISTS) {
        EntryKind kind = ENTRY_OTHER;
        FileIdentity identity{};
        if (tree.look_at(staging.path, false, kind, identity, error) != LOOK_DONE) {
            return fail(staging, staging.path, error);
        }
        if (kind != ENTRY_DIRECTORY) {
            return foreign(staging, staging.path);
        }
    }
    const StagingOutcome outcome = take_mark(staging, made == CREATE_DONE);
    if (outcome != STAGING_READY) {
        return outcome;
    }
    StagingOutcome cleared = clear_work(staging);
    // A probe is only ever left empty, by a run killed between its making and
    // its removal.
    if (cleared == STAGING_READY && !tree.remove_directory(staging.probe, error)) {
        cleared = fail(staging, staging.probe, error);
    }
    if (cleared != STAGING_READY) {
        abandon_staging(staging);
    }
    return cleared;
}

bool probe_staging(Staging& staging)
{
    const TreeSystem& tree = *staging.tree;
    SystemError error = 0;
    return tree.make_directory(staging.probe, error) == CREATE_DONE &&
           tree.remove_directory(staging.probe, error);
}

StagingOutcome clear_work(Staging& staging)
{
    const TreeSystem& tree = *staging.tree;
    SystemError error = 0;
    EntryKind kind = ENTRY_OTHER;
    FileIdentity identity{};
    switch (tree.look_at(staging.work, false, kind, identity, error)) {
    case LOOK_DONE:
        break;
    case LOOK_NOTHING:
        return STAGING_READY;
    case LOOK_FAILED:
        return fail(staging, staging.work, error);
    }
    if (kind != ENTRY_DIRECTORY) {
        return foreign(staging, staging.work);
    }
    for (int pass = 0; pass < 2; ++pass) {
        const bool removing = pass == 1;
        Clearing clearing{&staging, removing, false, true};
        if (!tree.list_directory(staging.work, clear_name, &clearing, error)) {
            return fail(staging, staging.work, error);
        }
        if (clearing.foreign) {
            return STAGING_FOREIGN;
        }
        if (!clearing.removed_all) {
            return STAGING_FAILED;
        }
    }
    if (!tree.remove_directory(staging.work, error)) {
        return fail(staging, staging.work, error);
    }
    return STAGING_READY;
}

bool close_staging(Staging& staging)
{
    const TreeSystem& tree = *staging.tree;
    SystemError error = 0;
    bool closed = clear_work(staging) == STAGING_READY;
    if (closed && !tree.remove_file(staging.mark, error)) {
        fail(staging, staging.mark, error);
        closed = false;
    }
    // The lock goes with the mark, before the directory: a file system
    // through FUSE may keep a file removed while it is open under a hidden
    // name in the directory until it is closed.
    abandon_staging(staging);
    if (closed && !tree.remove_directory(staging.path, error)) {
        fail(staging, staging.path, error);
        closed = false;
    }
    return closed;
}

void abandon_staging(Staging& staging)
{
    if (staging.lock != NO_FILE) {
        staging.tree->unlock(staging.lock);
        staging.lock = NO_FILE;
    }
}
