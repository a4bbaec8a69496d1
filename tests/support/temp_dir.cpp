// Scoped temporary directories and whole-file helpers for tests.
#include "tests/support/temp_dir.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// Where scratch files go: TMPDIR when it is set, as for other programs.
std::string scratch_parent()
{
    const char* chosen = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset and falls back to /tmp.
    return chosen != nullptr && *chosen != '\0' ? chosen : "/tmp";
}

}  // namespace

TempDir::TempDir()
{
    std::string pattern = scratch_parent() + "/folder2pop-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so on success pattern holds the path it made.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed: " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Tests may have taken write permission away; give it back to clean up.
    std::error_code ignored;
    // The error_code overloads keep the destructor from throwing; a failure just ends the walk
    // early.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
        // is_directory follows symlinks, so the symlink check keeps chmod from reaching
        // directories outside the tree.
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            chmod(entry.path().c_str(), 0700);
        }
    }
    // The iterator never yields the root itself, so it is given write permission back separately.
    chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open and a short write both throw.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // Binary mode and buffer iterators keep every byte, CR and NUL included.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> list_directory(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no set order; sorting makes lists comparable across
    // runs.
    std::sort(names.begin(), names.end());
    return names;
}
