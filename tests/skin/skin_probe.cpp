// Starts the skin as the program does, in a directory given on the command line, and
// says what was applied. tst_skin runs it as an unprivileged user.

#include "Skin.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    deploySkin(QString::fromLocal8Bit(argv[1]));
    QTextStream(stdout)
        << "source=" << attachedSkinSource() << '\n'
        << "sheet="
        << QCryptographicHash::hash(qApp->styleSheet().toUtf8(), QCryptographicHash::Sha256).toHex()
        << '\n';
    return 0;
}
