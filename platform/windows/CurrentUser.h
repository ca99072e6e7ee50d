#pragma once

#include <memory>
#include <windows.h>

// The user this process runs as, from its token: a TOKEN_USER, whose User.Sid is the
// user's security id. Null when the token cannot be read.
std::unique_ptr<char[]> currentTokenUser();

inline PSID sidOf(const std::unique_ptr<char[]> &tokenUser)
{
    return tokenUser ? reinterpret_cast<TOKEN_USER *>(tokenUser.get())->User.Sid : nullptr;
}
