#include "host/win32/com_apartment.h"

#include <objbase.h>
#include <windows.h>

namespace ondrel::host::win32 {

bool initialiseComApartment()
{
    // S_FALSE (already initialised this way) also has to be balanced.
    const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    return SUCCEEDED(result);
}

void uninitialiseCom()
{
    ::CoUninitialize();
}

} // namespace ondrel::host::win32
