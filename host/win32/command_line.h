#pragma once

#include <string>
#include <vector>

namespace ondrel::host::win32 {

// The longest argument converted, in UTF-16 units; longer ones are cut.
inline constexpr std::size_t maxArgumentUnits = 32767;

// One argument from UTF-16 to UTF-8. Text that is not valid UTF-16 (an
// unpaired surrogate, for example) and an empty argument give "".
std::string argumentToUtf8(const wchar_t *argument);

// Splits a command line the way the shell does, drops the first element (the
// program path) and converts the rest to UTF-8. Empty when splitting fails.
std::vector<std::string> splitCommandLine(const wchar_t *commandLine);

// The arguments of this process (GetCommandLineW).
std::vector<std::string> processArguments();

} // namespace ondrel::host::win32
