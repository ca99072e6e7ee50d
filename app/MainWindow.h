#pragma once

#include "CatalogueSettings.h"
#include "CatalogueView.h"

#include <QWidget>
#include <memory>

class Catalogue;
class QListView;
class TitleListModel;
class VideoPlayer;

// The program's one window: the player on the left, the catalogue's titles on the
// right. It routes the window's and controls' events to the program's handlers and
// is the catalogue's view of the screen.
class MainWindow : public QWidget, public CatalogueView
{
    Q_OBJECT
public:
    explicit MainWindow(CatalogueSettings settings, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Runs once, when the window and its controls exist.
    void onWindowCreated();
    Catalogue &catalogue() const { return *m_catalogue; }
    void onListDoubleClick(const QModelIndex &index);
    void onPlayerDoubleClick(int button, int shiftState, int x, int y);

    // CatalogueView
    void appendTitles(TitleBatch titles) override;
    void showStatus(const QString &text) override;
    QByteArray selectedTitle() const override;
    void setCaption(const QString &caption) override;
    void play(const QString &address) override;
    void showError(CatalogueError error) override;
    void openWebPage(const QUrl &url) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void wireEvents();
    void applyFullScreen(bool fullScreen);
    void placeControls();

    VideoPlayer *m_player = nullptr;
    QListView *m_list = nullptr;
    TitleListModel *m_titles = nullptr;
    QRect m_windowedGeometry;
    // Last, so that it goes first: nothing the catalogue still has on its way reaches
    // a window that is being torn down.
    std::unique_ptr<Catalogue> m_catalogue;
};
