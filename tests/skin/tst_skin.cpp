// The skin: deployed beside the program, attached to every window, never lost.

#include "Skin.h"

#include <QCryptographicHash>
#include <QMessageBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class SkinTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void path_data();
    void path();
    void deploysAndReplaces();
    void attachesToEveryWindow();
    void readOnlyDirectory_data();
    void readOnlyDirectory();
};

void SkinTest::path_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << QStringLiteral("/opt/vormila")
                           << QStringLiteral("/opt/vormila/aero.she");
    QTest::newRow("trailing separator")
        << QStringLiteral("/opt/vormila/") << QStringLiteral("/opt/vormila/aero.she");
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/aero.she");
}

void SkinTest::path()
{
    QFETCH(QString, directory);
    QFETCH(QString, path);
    QCOMPARE(skinFilePath(directory), path);
}

void SkinTest::deploysAndReplaces()
{
    const QByteArray skin = compiledInSkin();
    QVERIFY(skin.startsWith("/* Vormila"));
    QTemporaryDir run;
    const QString file = run.filePath(QStringLiteral("aero.she"));
    // A damaged, longer file from some earlier start.
    QVERIFY(write(file, QByteArray(skin.size() * 2, 'x')));

    ino_t written = 0;
    for (int start = 1; start <= 2; ++start) {
        deploySkin(run.path());
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
        if (start == 1)
            written = status.st_ino;
        else // the same skin is left as it is, not written (and synced) again
            QCOMPARE(status.st_ino, written);
        QCOMPARE(read(file), skin);
        QCOMPARE(QFileInfo(file).size(), skin.size());
        // Nothing else is left behind (no temporary files, no library).
        QCOMPARE(QDir(run.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("aero.she")});
        QCOMPARE(attachedSkinSource(), file);
        QCOMPARE(qApp->styleSheet(), QString::fromUtf8(skin));
    }
}

void SkinTest::attachesToEveryWindow()
{
    QTemporaryDir run;
    QWidget before;
    before.show();
    deploySkin(run.path());
    QVERIFY(isAeroOn());
    QCOMPARE(before.property("aero").toBool(), true);

    // A window that appears later, such as an error box, wears the skin too.
    QMessageBox box(QMessageBox::Critical, QString(),
                    QStringLiteral("连接服务器失败，错误代码：00"));
    box.show();
    QCOMPARE(box.property("aero").toBool(), true);

    skinSetAero(false);
    QCOMPARE(before.property("aero").toBool(), false);
    QCOMPARE(box.property("aero").toBool(), false);
}

void SkinTest::readOnlyDirectory_data()
{
    QTest::addColumn<bool>("oldFile");     // beside the program, from an earlier start
    QTest::addColumn<bool>("currentFile"); // in the current directory
    QTest::newRow("old file stays whole and applies") << true << true;
    QTest::newRow("no file: a stray one in the current directory is ignored") << false << true;
    QTest::newRow("no file anywhere: the compiled-in skin applies") << false << false;
}

void SkinTest::readOnlyDirectory()
{
    QFETCH(bool, oldFile);
    QFETCH(bool, currentFile);

    // An install directory the user cannot write. Root writes anywhere, so as root
    // the probe runs as "nobody".
    const bool root = geteuid() == 0;
    QTemporaryDir install, elsewhere;
    QFile::setPermissions(install.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(elsewhere.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther);
    const QString file = install.filePath(QStringLiteral("aero.she"));
    const QByteArray old = "/* an older skin */ QWidget { color: #123456; }\n";
    if (oldFile)
        QVERIFY(write(file, old));
    const QString here = elsewhere.filePath(QStringLiteral("aero.she"));
    const QByteArray local = "/* a skin of the user's */ QWidget { color: #654321; }\n";
    if (currentFile) {
        QVERIFY(write(here, local));
        QFile::setPermissions(here, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    }
    if (!root)
        QVERIFY(QFile::setPermissions(install.path(), QFile::ReadOwner | QFile::ExeOwner));
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(install.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });

    const QString probe = QCoreApplication::applicationDirPath() + QStringLiteral("/skin_probe");
    QProcess run;
    run.setWorkingDirectory(elsewhere.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(env);
    if (root)
        run.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                   QStringLiteral("--clear-groups"), probe, install.path()});
    else
        run.start(probe, {install.path()});
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitCode(), 0);
    const QString output = QString::fromUtf8(run.readAllStandardOutput());

    if (oldFile) {
        QCOMPARE(read(file), old);
        QVERIFY2(output.contains(QStringLiteral("source=") + file), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("sheet=") + QString::fromLatin1(sha256(old))),
                 qPrintable(output));
    } else {
        QVERIFY(!QFile::exists(file));
        QVERIFY2(output.contains(QStringLiteral("source=:/skin/aero.she")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("sheet=") +
                                 QString::fromLatin1(sha256(compiledInSkin()))),
                 qPrintable(output));
    }
}

QTEST_MAIN(SkinTest)
#include "tst_skin.moc"
