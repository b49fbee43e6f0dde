#pragma once

#include <string>

namespace ondrel::host::win32 {

// The folder "data" beside the program whose full path is given:
// "C:\Apps\Ondrel\ondrel_mail_desktop.exe" -> "C:\Apps\Ondrel\data".
std::wstring dataFolderBeside(const std::wstring &programPath);

// Lets Windows find the libraries in data\ beside the program when something
// loaded from elsewhere (the HTML view's QML plug-in) depends on them. This
// also takes the current directory out of the library search order.
void addDataFolderToLibrarySearch();

} // namespace ondrel::host::win32
