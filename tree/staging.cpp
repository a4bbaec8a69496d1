// The staging directory.
#include "tree/staging.hpp"

#include <cstring>

#include "naming/pop_file_name.hpp"

namespace {

constexpr char MARK_TEXT[] =
    "This directory is folder2pop-tree's: each mail folder is converted in it\n"
    "before its POP directory is put in place. A run removes it when it ends by\n"
    "itself; a run started again after a stop removes what is in it.\n";
constexpr std::size_t MARK_LENGTH = sizeof MARK_TEXT - 1;

void join(char (&path)[PATH_BUFFER_SIZE], const char* directory, const char* name)
{
    const std::size_t length = std::strlen(directory);
    std::memcpy(path, directory, length);
    path[length] = '/';
    std::strcpy(path + length + 1, name);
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

// A name the conversion gives a file: eight characters of the clock's
// alphabet, then ".POP" or ".TMP".
bool is_pop_or_temporary_name(const char* name)
{
    for (std::size_t i = 0; i < POP_NAME_STEM_LENGTH; ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!')) {
            return false;
        }
    }
    const char* const extension = name + POP_NAME_STEM_LENGTH;
    return std::strcmp(extension, POP_NAME_EXTENSION) == 0 ||
           std::strcmp(extension, TEMPORARY_NAME_EXTENSION) == 0;
}

// Removes each file of the working directory the conversion made; the first
// name of any other file stays in foreign_name.
struct Clearing {
    Staging* staging;
    bool removed_all;
    bool foreign;
    char foreign_name[PATH_BUFFER_SIZE];
};

bool clear_name(void* context, const char* name)
{
    Clearing& clearing = *static_cast<Clearing*>(context);
    Staging& staging = *clearing.staging;
    if (std::strlen(name) != POP_FILE_NAME_LENGTH || !is_pop_or_temporary_name(name)) {
        if (!clearing.foreign) {
            clearing.foreign = true;
            join(clearing.foreign_name, staging.work, name);
        }
        return true;
    }
    char path[PATH_BUFFER_SIZE];
    join(path, staging.work, name);
    SystemError error = 0;
    if (!staging.tree->remove_file(path, error)) {
        clearing.removed_all = false;
        fail(staging, path, error);
        return false;
    }
    return true;
}

// Whatever stands in the staging directory must be the mark or the working
// directory.
struct Survey {
    Staging* staging;
    bool foreign;
};

bool survey_name(void* context, const char* name)
{
    Survey& survey = *static_cast<Survey*>(context);
    if (std::strcmp(name, STAGING_MARK_NAME) != 0 && std::strcmp(name, WORK_NAME) != 0) {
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
    const CreateOutcome made = tree.create_marker(staging.mark, MARK_TEXT, MARK_LENGTH, error);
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
        if (count > MARK_LENGTH || std::memcmp(text, MARK_TEXT, count) != 0) {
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
    // A directory found without its mark was made by a run stopped before
    // it marked it, or by someone else: the survey tells.
    if (!made_directory) {
        Survey survey{&staging, false};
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
    const StagingOutcome cleared = clear_work(staging);
    if (cleared != STAGING_READY) {
        abandon_staging(staging);
    }
    return cleared;
}

StagingOutcome clear_work(Staging& staging)
{
    const TreeSystem& tree = *staging.tree;
    Clearing clearing{&staging, true, false, {}};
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
    if (!tree.list_directory(staging.work, clear_name, &clearing, error)) {
        return clearing.removed_all ? fail(staging, staging.work, error) : STAGING_FAILED;
    }
    if (!clearing.removed_all) {
        return STAGING_FAILED;
    }
    if (clearing.foreign) {
        return foreign(staging, clearing.foreign_name);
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
    if (closed && !tree.remove_directory(staging.path, error)) {
        fail(staging, staging.path, error);
        closed = false;
    }
    abandon_staging(staging);
    return closed;
}

void abandon_staging(Staging& staging)
{
    if (staging.lock != NO_FILE) {
        staging.tree->unlock(staging.lock);
        staging.lock = NO_FILE;
    }
}
