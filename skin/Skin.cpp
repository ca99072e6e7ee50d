#include "Skin.h"

#include "Places.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QProxyStyle>
#include <QSaveFile>
#include <QStyleFactory>
#include <QWidget>

namespace {

const QString SkinResource = QStringLiteral(":/skin/aero.she");
const QString SkinFileName = QStringLiteral("aero.she");

// Marks every window for the aero rules of the skin file, those shown later
// (message boxes, menus) included.
class SkinEngine : public QObject
{
public:
    explicit SkinEngine(QObject *parent) : QObject(parent) {}

    bool aero = false;
    QString source;

    void mark(QWidget *window)
    {
        if (window->property("aero").toBool() == aero)
            return;
        window->setProperty("aero", aero);
        // Style sheet rules that test a property are matched at polish time.
        window->style()->unpolish(window);
        window->style()->polish(window);
        window->update();
    }

    void markAll()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            mark(window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                mark(widget);
        }
        return false;
    }
};

QPointer<SkinEngine> engine;

SkinEngine &theEngine()
{
    if (!engine) {
        engine = new SkinEngine(qApp);
        qApp->installEventFilter(engine);
    }
    return *engine;
}

} // namespace

QString skinFilePath(const QString &runDirectory)
{
    return QDir(runDirectory).filePath(SkinFileName);
}

QByteArray compiledInSkin()
{
    QFile resource(SkinResource);
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

void SkinAttach()
{
    theEngine();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void SkinAttachFile(const QString &bareName, const QString &runDirectory)
{
    SkinEngine &e = theEngine();
    // Never the current directory: a stray file where the program happens to be
    // started must not restyle it.
    QFile file(QDir(runDirectory).filePath(bareName));
    if (!runDirectory.isEmpty() && file.open(QIODevice::ReadOnly)) {
        e.source = file.fileName();
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
        return;
    }
    e.source = SkinResource;
    qApp->setStyleSheet(QString::fromUtf8(compiledInSkin()));
}

void skinSetAero(bool on)
{
    SkinEngine &e = theEngine();
    e.aero = on;
    e.markAll();
}

QString attachedSkinSource()
{
    return engine ? engine->source : QString();
}

bool isAeroOn()
{
    return engine && engine->aero;
}

void deploySkin(const QString &runDirectory)
{
    // The platform says whether the program's folder holds the skin at all; where it does
    // not, nothing is written and the compiled-in skin applies.
    const QString folder = Places::skinFolder(runDirectory);
    // Written only when it is not the compiled-in skin already, as it is at every start
    // but the first: a write is synced to the disk, which may take long, and this runs
    // before the window is shown.
    const QByteArray skin = compiledInSkin();
    QFile written(skinFilePath(folder));
    if (!folder.isEmpty() && (!written.open(QIODevice::ReadOnly) || written.size() != skin.size() ||
                              written.readAll() != skin)) {
        written.close();
        // Replaced whole or not at all: an interrupted or refused write (a read-only
        // install directory) leaves the previous file as it was.
        QSaveFile file(skinFilePath(folder));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(skin);
            file.commit();
        }
    }
    SkinAttach();
    SkinAttachFile(SkinFileName, folder);
    skinSetAero(true);
}
