// What the platform's rooms answer that a test can read back on the same machine:
// whether a settings file is private, where the skin may be written, the one-instance
// channel, and on Windows the execution state that keeps the screen awake. The same
// tables on Linux and on Windows (under Wine), with the rows of each.

#include "FilePrivacy.h"
#include "InstanceChannel.h"
#include "Places.h"
#include "ScreenSaverInhibitor.h"

#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <aclapi.h>
#include <memory>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

#ifdef Q_OS_WIN
// Wine keeps a file's access list as Unix permissions (which its server, run as root
// here, does not meet): some lists cannot be made there.
bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

struct SidFree
{
    void operator()(void *sid) const noexcept { LocalFree(sid); }
};
using Sid = std::unique_ptr<void, SidFree>;

Sid wellKnownSid(WELL_KNOWN_SID_TYPE type)
{
    DWORD size = SECURITY_MAX_SID_SIZE;
    Sid sid(LocalAlloc(LMEM_FIXED, size));
    if (!CreateWellKnownSid(type, nullptr, sid.get(), &size))
        sid.reset();
    return sid;
}

Sid currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    char buffer[256];
    DWORD size = sizeof buffer;
    Sid copy;
    if (GetTokenInformation(token, TokenUser, buffer, size, &size)) {
        const PSID user = reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid;
        copy.reset(LocalAlloc(LMEM_FIXED, GetLengthSid(user)));
        CopySid(GetLengthSid(user), copy.get(), user);
    }
    CloseHandle(token);
    return copy;
}

// Gives `path` exactly the grants named, none inherited: words of "user:F",
// "everyone:R", "users:R", "authenticated:R", "system:F", "administrators:F",
// "everyone:W" (R reads, W writes only, F all); "null" for no list at all.
bool setAccess(const QString &path, const QString &grants)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    if (grants == QLatin1String("null"))
        return SetNamedSecurityInfoW(const_cast<LPWSTR>(native.c_str()), SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION |
                                         UNPROTECTED_DACL_SECURITY_INFORMATION,
                                     nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    std::vector<Sid> sids;
    std::vector<EXPLICIT_ACCESSW> entries;
    for (const QString &word : grants.split(QLatin1Char(' '))) {
        const QString who = word.section(QLatin1Char(':'), 0, 0);
        const QString what = word.section(QLatin1Char(':'), 1);
        if (who == QLatin1String("user"))
            sids.push_back(currentUserSid());
        else if (who == QLatin1String("everyone"))
            sids.push_back(wellKnownSid(WinWorldSid));
        else if (who == QLatin1String("users"))
            sids.push_back(wellKnownSid(WinBuiltinUsersSid));
        else if (who == QLatin1String("authenticated"))
            sids.push_back(wellKnownSid(WinAuthenticatedUserSid));
        else if (who == QLatin1String("system"))
            sids.push_back(wellKnownSid(WinLocalSystemSid));
        else if (who == QLatin1String("administrators"))
            sids.push_back(wellKnownSid(WinBuiltinAdministratorsSid));
        else
            return false;
        if (!sids.back())
            return false;
        EXPLICIT_ACCESSW grant = {};
        grant.grfAccessPermissions = what == QLatin1String("F")   ? FILE_ALL_ACCESS
                                     : what == QLatin1String("R") ? FILE_GENERIC_READ
                                                                  : FILE_WRITE_DATA;
        grant.grfAccessMode = SET_ACCESS;
        grant.grfInheritance = NO_INHERITANCE;
        grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        grant.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
        grant.Trustee.ptstrName = static_cast<LPWSTR>(sids.back().get());
        entries.push_back(grant);
    }
    PACL acl = nullptr;
    if (SetEntriesInAclW(ULONG(entries.size()), entries.data(), nullptr, &acl) != ERROR_SUCCESS)
        return false;
    const DWORD set =
        SetNamedSecurityInfoW(const_cast<LPWSTR>(native.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr);
    LocalFree(acl);
    return set == ERROR_SUCCESS;
}
#endif

} // namespace

class PlatformTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fileReadableByOthers_data();
    void fileReadableByOthers();
    void skinFolder_data();
    void skinFolder();
    void instanceChannel();
#ifdef Q_OS_WIN
    void screenKeptAwake();
#endif
};

void PlatformTest::fileReadableByOthers_data()
{
    // Who may do what with the settings file ("missing": there is no file).
    QTest::addColumn<QString>("access");
    QTest::addColumn<bool>("readable");
    QTest::newRow("missing") << QStringLiteral("missing") << false;
#ifdef Q_OS_WIN
    QTest::newRow("the user alone") << QStringLiteral("user:F") << false;
    QTest::newRow("with the system and the administrators")
        << QStringLiteral("user:F system:F administrators:F") << false;
    QTest::newRow("everyone reads") << QStringLiteral("user:F everyone:R") << true;
    QTest::newRow("the users read") << QStringLiteral("user:F users:R") << true;
    QTest::newRow("the signed-in users read") << QStringLiteral("user:F authenticated:R") << true;
    QTest::newRow("everyone writes, nobody else reads")
        << QStringLiteral("user:F everyone:W") << false;
    QTest::newRow("no list at all") << QStringLiteral("null") << true;
#else
    QTest::newRow("0600") << QStringLiteral("0600") << false;
    QTest::newRow("0400") << QStringLiteral("0400") << false;
    QTest::newRow("0620: the group writes, nobody else reads") << QStringLiteral("0620") << false;
    QTest::newRow("0640") << QStringLiteral("0640") << true;
    QTest::newRow("0604") << QStringLiteral("0604") << true;
    QTest::newRow("0644") << QStringLiteral("0644") << true;
#endif
}

void PlatformTest::fileReadableByOthers()
{
    QFETCH(QString, access);
    QFETCH(bool, readable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("player.conf"));
    if (access != QLatin1String("missing")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[catalogue]\npassword=secret\n");
        file.close();
#ifdef Q_OS_WIN
        // Wine holds a file's list as Unix permissions: the owner and everyone.
        if (underWine() && (access.contains(QLatin1String("users:")) ||
                            access.contains(QLatin1String("authenticated:"))))
            QSKIP("Wine keeps no grant to a group of users but everyone");
        QVERIFY(setAccess(path, access));
#else
        bool ok = false;
        QVERIFY(::chmod(QFile::encodeName(path).constData(), access.toUInt(&ok, 8)) == 0 && ok);
#endif
    }
    QCOMPARE(FilePrivacy::isReadableByOthers(path), readable);
}

void PlatformTest::skinFolder_data()
{
    // The program's folder: "writable", "missing" (it is not there) or "file" (a file
    // is where it would be). "folder": the skin goes there; "none": nowhere.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("skin");
    QTest::newRow("writable") << QStringLiteral("writable") << QStringLiteral("folder");
#ifdef Q_OS_WIN
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("none");
    QTest::newRow("a file") << QStringLiteral("file") << QStringLiteral("none");
    QTest::newRow("the user only reads it") << QStringLiteral("read") << QStringLiteral("none");
#else
    // The write says, and an older file stays where it cannot be written.
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("folder");
    QTest::newRow("a file") << QStringLiteral("file") << QStringLiteral("folder");
#endif
}

void PlatformTest::skinFolder()
{
    QFETCH(QString, program);
    QFETCH(QString, skin);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder = dir.path();
    if (program == QLatin1String("missing")) {
        folder = dir.filePath(QStringLiteral("gone"));
    } else if (program == QLatin1String("file")) {
        folder = dir.filePath(QStringLiteral("plain"));
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
#ifdef Q_OS_WIN
    // Given back, so that the folder goes with the test's.
    const auto restore = qScopeGuard([&] {
        if (program == QLatin1String("read"))
            setAccess(folder, QStringLiteral("user:F"));
    });
    if (program == QLatin1String("read")) {
        if (underWine())
            QSKIP("Wine's server, run as root, writes into any folder");
        folder = dir.filePath(QStringLiteral("installed"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(setAccess(folder, QStringLiteral("user:R")));
    }
#endif
    QCOMPARE(Places::skinFolder(folder), skin == QLatin1String("folder") ? folder : QString());
    // Asking leaves nothing behind.
    if (program == QLatin1String("writable"))
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                 QStringList());
}

void PlatformTest::instanceChannel()
{
    // The user's own: the name says who, and the lock can be taken where it is.
    const InstanceChannel channel = InstanceChannel::forApp(QStringLiteral("com.vormila.Player"));
    QVERIFY(channel.serverName.contains(QLatin1String("com.vormila.Player")));
    QVERIFY(channel.lockFile.startsWith(
        QFileInfo(channel.serverName).isAbsolute() ? channel.serverName : QDir::tempPath()));
#ifdef Q_OS_WIN
    // A pipe's name: no folder in it, and the user's security id after the program's.
    QVERIFY2(!channel.serverName.contains(QLatin1Char('/')) &&
                 !channel.serverName.contains(QLatin1Char('\\')),
             qPrintable(channel.serverName));
    QVERIFY2(channel.serverName.startsWith(QLatin1String("com.vormila.Player-S-1-")),
             qPrintable(channel.serverName));
#endif
    QLockFile lock(channel.lockFile);
    QVERIFY(lock.tryLock(0));
}

#ifdef Q_OS_WIN
void PlatformTest::screenKeptAwake()
{
    // The state is read back the only way Windows gives it: the previous state, as
    // the next call returns it. Each check sets again what it found.
    const auto current = [](EXECUTION_STATE again) { return SetThreadExecutionState(again); };
    constexpr EXECUTION_STATE Awake = ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED;
    {
        ScreenSaverInhibitor inhibitor;
        inhibitor.setInhibited(true);
        QCOMPARE(current(Awake), Awake);
        inhibitor.setInhibited(false);
        QCOMPARE(current(ES_CONTINUOUS), EXECUTION_STATE(ES_CONTINUOUS));
        inhibitor.setInhibited(true);
    }
    // Gone while a video played: the screen may sleep again.
    QCOMPARE(current(ES_CONTINUOUS), EXECUTION_STATE(ES_CONTINUOUS));
}
#endif

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
