#pragma once

#include "CatalogueView.h"
#include "Settings.h"
#include "WindowMemory.h"

#include <QWidget>
#include <memory>

class Catalogue;
class FullScreenKeeper;
class ListPanel;
class MediaControls;
class PlaySequence;
class QAction;
class QModelIndex;
class QSplitter;
class VideoPlayer;
class WindowActions;

// The program's one window: the player on the left, the catalogue's titles on the
// right. It lays out and wires its parts, each with a job of its own (the list panel,
// the player, the full-screen keeper, the remembered placement), routes their events
// to the program's handlers, and is the catalogue's view of the screen.
class MainWindow : public QWidget, public CatalogueView
{
    Q_OBJECT
public:
    explicit MainWindow(CatalogueSettings catalogue, PlayerSettings player = {},
                        QWidget *parent = nullptr);
    ~MainWindow() override;

    // Runs once, when the window and its controls exist.
    void onWindowCreated();
    Catalogue &catalogue() const { return *m_catalogue; }
    ListPanel *listPanel() const { return m_listPanel; }
    PlaySequence *sequence() const { return m_sequence; }
    // The window's own commands (the player's are the player's).
    WindowActions *actions() const { return m_actions; }
    // A double-click on a title of the list (`index`, as the list shows it).
    void onListDoubleClick(const QModelIndex &index);
    void onPlayerDoubleClick();
    // Ctrl+F, or a character typed on the list: the search field opens over the list,
    // holding `text`.
    void onSearchRequested(const QString &text = {});
    // F5, or 刷新片单 in the list's menu: the catalogue is listed again.
    void onRefresh();
    // The settings file `path` holds a password others may read: it was not used. The
    // status line says so for as long as the program runs.
    void warnExposedPassword(const QString &path);

    // CatalogueView
    void beginTitles() override;
    void appendTitles(TitleBatch titles) override;
    void showStatus(CatalogueStatus status) override;
    void play(const QString &address, const QString &title, const QByteArray &entry) override;
    void showError(CatalogueError error) override;
    void openWebPage(const QUrl &url) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void wireEvents();
    // A title activated in the list (double-click or Enter): its address is looked up.
    void onTitleActivated(const QByteArray &title);
    void restorePlacement();
    void savePlacement();

    QSplitter *m_divider = nullptr; // between the video and the list
    VideoPlayer *m_player = nullptr;
    ListPanel *m_listPanel = nullptr;
    WindowActions *m_actions = nullptr;
    FullScreenKeeper *m_fullScreen = nullptr;
    PlaySequence *m_sequence = nullptr;
    MediaControls *m_mediaControls = nullptr;
    WindowMemory m_memory;
    // Last, so that it goes first: nothing the catalogue still has on its way reaches
    // a window that is being torn down.
    std::unique_ptr<Catalogue> m_catalogue;
};
