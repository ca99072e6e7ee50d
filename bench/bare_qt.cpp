// The floor under the cold start: a bare Qt window of the program's size with a
// static list of the same titles, read from a UTF-8 file with one title a line.
// It does nothing else; the shown probe (shown_probe.cpp) times it.
//
//   bench_bare_qt TITLES_FILE

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QStringListModel>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QFile file(args.value(1));
    if (args.size() != 2 || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: bench_bare_qt TITLES_FILE\n");
        return 2;
    }
    QStringList titles = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!titles.isEmpty() && titles.last().isEmpty())
        titles.removeLast();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Vormila在线视频"));
    window.setFixedSize(977, 600);
    window.move(50, 50);
    QStringListModel model(titles);
    auto *list = new QListView(&window);
    list->setGeometry(801, 0, 176, 600);
    list->setUniformItemSizes(true);
    list->setModel(&model);
    window.show();
    return QApplication::exec();
}
