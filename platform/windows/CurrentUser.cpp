/*
 * Asks for the size first, then fills one buffer with the TOKEN_USER and the id it points to, so
 * the id lasts only as long as the buffer.
 */
#include "CurrentUser.h"

std::unique_ptr<char[]> currentTokenUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<char[]> user(size ? new char[size] : nullptr);
    if (user && !GetTokenInformation(token, TokenUser, user.get(), size, &size))
        user.reset();
    CloseHandle(token);
    return user;
}
