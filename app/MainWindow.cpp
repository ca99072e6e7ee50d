#include "MainWindow.h"

#include "Catalogue.h"
#include "FullScreen.h"
#include "Skin.h"
#include "TitleListModel.h"
#include "VideoPlayer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>

namespace {

constexpr QRect PlayerRect(0, 0, 800, 600);
constexpr QRect ListRect(801, 0, 176, 600);
constexpr QSize ClientSize(977, 600);

// The program's icon: a 32x23 film frame with a play mark.
QIcon programIcon()
{
    QPixmap pixmap(32, 23);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0xc5));
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 22), 4, 4);
    p.setBrush(Qt::white);
    for (int x = 3; x < 30; x += 6) {
        p.drawRect(x, 2, 3, 2);
        p.drawRect(x, 19, 3, 2);
    }
    const QPointF play[] = {{12, 6.5}, {12, 16.5}, {21, 11.5}};
    p.drawPolygon(play, 3);
    return QIcon(pixmap);
}

} // namespace

MainWindow::MainWindow(CatalogueSettings settings, QWidget *parent)
    : QWidget(parent), m_catalogue(std::make_unique<Catalogue>(std::move(settings), *this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Vormila在线视频"));
    setWindowIcon(programIcon());
    // The skin paints window backgrounds; a plain QWidget subclass does not by itself.
    setAttribute(Qt::WA_StyledBackground);
    // The controls keep their places; the window is not resized by hand (full
    // screen aside).
    setFixedSize(ClientSize);
    move(50, 50);

    m_player = new VideoPlayer(this);
    m_player->setObjectName(QStringLiteral("播放器1"));
    m_player->setGeometry(PlayerRect);

    m_titles = new TitleListModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("列表框1"));
    m_list->setAccessibleName(QStringLiteral("影片列表"));
    m_list->setGeometry(ListRect);
    // Every row is one line of text: knowing that, the view never measures a million
    // rows one by one.
    m_list->setUniformItemSizes(true);
    // Rows arrive many times a second during a listing: lay them out a slice at a
    // time, and scroll by pixels, which spares the view a pass over every row.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(20000);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setModel(m_titles);

    wireEvents();
}

MainWindow::~MainWindow() = default;

void MainWindow::wireEvents()
{
    connect(m_list, &QListView::doubleClicked, this, &MainWindow::onListDoubleClick);
    connect(m_player, &VideoPlayer::doubleClicked, this, &MainWindow::onPlayerDoubleClick);
    connect(m_player, &VideoPlayer::fullScreenChanged, this, &MainWindow::applyFullScreen);
}

void MainWindow::onWindowCreated()
{
    DeploySkin(QCoreApplication::applicationDirPath());
    m_catalogue->LoadCatalogue();
}

void MainWindow::onListDoubleClick(const QModelIndex &index)
{
    m_list->setCurrentIndex(index);
    m_catalogue->PlaySelectedMovie();
}

void MainWindow::onPlayerDoubleClick(int, int, int, int)
{
    ToggleFullScreen(*m_player);
}

// Full screen is the window's: the player is never reparented (its GL surface would
// be re-created and the video would go black), it just covers the whole window.
void MainWindow::applyFullScreen(bool fullScreen)
{
    if (fullScreen) {
        if (isFullScreen())
            return;
        m_windowedGeometry = geometry();
        m_list->hide();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        showFullScreen();
    } else {
        // The window may have left full screen already, by the window manager's
        // doing: the rest of the way back is still ours.
        if (isFullScreen())
            showNormal();
        setFixedSize(ClientSize);
        if (m_windowedGeometry.isValid())
            setGeometry(m_windowedGeometry);
        m_list->show();
    }
    placeControls();
}

void MainWindow::placeControls()
{
    m_player->setGeometry(m_player->isFullScreen() ? rect() : PlayerRect);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Full screen left some other way (the window manager's own key, say): the
    // player's property must follow, as it is the one record of the mode.
    if (event->type() == QEvent::WindowStateChange && !isFullScreen() && m_player->isFullScreen())
        m_player->setFullScreen(false);
}

void MainWindow::appendTitles(TitleBatch titles)
{
    m_titles->appendTitles(std::move(titles));
}

void MainWindow::showStatus(const QString &text)
{
    m_player->setNotice(text);
}

QByteArray MainWindow::selectedTitle() const
{
    return m_titles->rawTitle(m_list->currentIndex().row());
}

void MainWindow::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void MainWindow::play(const QString &address)
{
    m_player->setUrl(address);
}

void MainWindow::showError(CatalogueError error)
{
    // On the heap: the window may be destroyed while the box runs its event loop,
    // and takes the box with it.
    const QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Critical, QString(),
                                                      errorMessage(error), QMessageBox::Ok, this);
    box->exec();
    delete box.get();
}

void MainWindow::openWebPage(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A closed window takes nothing more from the catalogue.
    m_catalogue->cancel();
    QWidget::closeEvent(event);
}
