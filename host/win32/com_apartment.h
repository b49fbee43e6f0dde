#pragma once

namespace ondrel::host::win32 {

// Initialises COM for the calling thread as a single-threaded apartment.
// True when it must be balanced by uninitialiseCom().
bool initialiseComApartment();
void uninitialiseCom();

} // namespace ondrel::host::win32
