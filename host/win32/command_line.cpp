/*
 * Turns the UTF-16 command line of the process into UTF-8 strings. processArguments fetches the
 * line, splitCommandLine breaks it up, and argumentToUtf8 converts one piece at a time.
 */
#include "host/win32/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace ondrel::host::win32 {

std::string argumentToUtf8(const wchar_t *argument)
{
    if (!argument)
        return std::string();
    const std::size_t units = ::wcsnlen(argument, maxArgumentUnits);
    if (units == 0)
        return std::string();

    const int length = static_cast<int>(units);
    // The first call only measures. An explicit length keeps the terminator out of the count, so
    // size is the exact byte count: "é" is one unit and gives 2.
    const int size = ::WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, argument, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();

    std::string utf8(static_cast<std::size_t>(size), '\0');
    const int written = ::WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, argument, length, utf8.data(), size, nullptr, nullptr);
    if (written <= 0)
        return std::string();
    utf8.resize(static_cast<std::size_t>(written));
    return utf8;
}

std::vector<std::string> splitCommandLine(const wchar_t *commandLine)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **split = ::CommandLineToArgvW(commandLine, &count);
    if (!split)
        return arguments;

    // An argument that cannot be converted still adds an "", so the later ones keep their
    // positions.
    for (int i = 1; i < count; ++i)
        arguments.push_back(argumentToUtf8(split[i]));

    ::LocalFree(split);
    return arguments;
}

std::vector<std::string> processArguments()
{
    return splitCommandLine(::GetCommandLineW());
}

} // namespace ondrel::host::win32
