// The one write loop of the Windows platform, and the directory test.
#include "platform/windows/handles.hpp"

namespace {

// The most one WriteFile call is asked to move.
constexpr std::size_t LARGEST_TRANSFER = 1U << 30;

}  // namespace

bool is_directory(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(handle, &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool write_all_to_handle(HANDLE handle, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const DWORD wanted =
            static_cast<DWORD>(count < LARGEST_TRANSFER ? count : LARGEST_TRANSFER);
        DWORD put = 0;
        if (!WriteFile(handle, bytes, wanted, &put, nullptr) || put == 0) {
            return false;
        }
        bytes += put;
        count -= put;
    }
    return true;
}
