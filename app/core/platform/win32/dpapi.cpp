/*
 * Encrypts and decrypts byte strings with the Windows data protection API; both public functions
 * run through one helper that differs only in the call it makes.
 */
#include "app/core/platform/win32/dpapi.h"

#include <windows.h>

#include <wincrypt.h>

#include <limits>

namespace {

bool transform(const std::string &input, std::string &output, bool protect)
{
    // Clearing first leaves nothing stale on failure, but it also means input and output must be
    // different strings.
    output.clear();
    // cbData is 32 bits wide, so a longer input would be cut by the cast.
    if (input.size() > std::numeric_limits<DWORD>::max())
        return false;

    DATA_BLOB in {};
    in.cbData = static_cast<DWORD>(input.size());
    in.pbData = reinterpret_cast<BYTE *>(const_cast<char *>(input.data()));
    DATA_BLOB out {};

    BOOL ok = FALSE;
    if (protect)
        ok = ::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    else
        ok = ::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (!ok)
        return false;

    output.assign(reinterpret_cast<const char *>(out.pbData), out.cbData);
    // Decrypted bytes are wiped before the system's buffer is freed; encrypted ones need no
    // wiping.
    if (!protect)
        ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return true;
}

} // namespace

bool protectForCurrentUser(const std::string &plain, std::string &protectedOut)
{
    return transform(plain, protectedOut, true);
}

bool unprotectForCurrentUser(const std::string &blob, std::string &plainOut)
{
    return transform(blob, plainOut, false);
}
