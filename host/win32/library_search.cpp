/*
 * Finds the full path of the running program, derives the data folder next to it and registers
 * that folder for library loading. If the path cannot be read, the search order stays as it was.
 */
#include "host/win32/library_search.h"

#include <windows.h>

#include <vector>

namespace ondrel::host::win32 {

std::wstring dataFolderBeside(const std::wstring &programPath)
{
    const std::wstring::size_type slash = programPath.find_last_of(L"\\/");
    // The separator is kept in the folder part; a path without one gives the relative "data".
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : programPath.substr(0, slash + 1);
    return folder + L"data";
}

void addDataFolderToLibrarySearch()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return;
        // A truncated path returns the full buffer size, so only a smaller length is complete.
        // Otherwise the buffer doubles from 260 until it reaches at least 32768.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768)
            return;
        path.resize(path.size() * 2);
    }
    const std::wstring folder = dataFolderBeside(std::wstring(path.begin(), path.end()));
    SetDllDirectoryW(folder.c_str());
}

} // namespace ondrel::host::win32
