#include "FilePrivacy.h"

#include "CurrentUser.h"

#include <QDir>
#include <aclapi.h>
#include <memory>
#include <string>
#include <windows.h>

namespace {

struct LocalFreer
{
    void operator()(void *memory) const noexcept { LocalFree(memory); }
};

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return IsWellKnownSid(sid, type);
}

// Who may read any file anyway, or is the user: the owner, the user, the system,
// the administrators (who can take any file), and the placeholders for the owner.
bool isTheUsersSide(PSID sid, PSID owner, PSID user)
{
    return (owner && EqualSid(sid, owner)) || (user && EqualSid(sid, user)) ||
           isWellKnown(sid, WinLocalSystemSid) || isWellKnown(sid, WinBuiltinAdministratorsSid) ||
           isWellKnown(sid, WinCreatorOwnerSid) || isWellKnown(sid, WinCreatorOwnerRightsSid);
}

} // namespace

bool FilePrivacy::isReadableByOthers(const QString &path)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    if (GetFileAttributesW(native.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, LocalFreer> release(descriptor);
    // No list at all lets everyone do everything.
    if (!dacl)
        return true;
    const std::unique_ptr<char[]> user = currentTokenUser();
    const PSID userSid = sidOf(user);
    // Every grant of reading to someone else counts, whatever a denial may take back
    // of it: a list that needs its order weighed to be private is not plainly private.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            continue;
        const auto *header = static_cast<const ACE_HEADER *>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
        if (!(allowed->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)))
            continue;
        if (!isTheUsersSide(reinterpret_cast<PSID>(&allowed->SidStart), owner, userSid))
            return true;
    }
    return false;
}

bool FilePrivacy::makePrivate(QFileDevice &)
{
    // A file made in the user's profile takes the profile's list, which is the user's
    // (with the system's and the administrators'): private already.
    return true;
}

QString FilePrivacy::advice(const QString &path)
{
    return QStringLiteral("请在文件的“属性 → 安全”中删除其他用户的访问权限，或运行 "
                          "icacls \"%1\" /inheritance:r /grant:r %USERNAME%:F")
        .arg(QDir::toNativeSeparators(path));
}

QString FilePrivacy::terminalAdvice(const QString &path)
{
    return QStringLiteral("remove other users' access in its Properties > Security, or run "
                          "icacls \"%1\" /inheritance:r /grant:r %USERNAME%:F")
        .arg(QDir::toNativeSeparators(path));
}
