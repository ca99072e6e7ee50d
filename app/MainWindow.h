#pragma once

#include "CatalogueView.h"
#include "Settings.h"
#include "WindowMemory.h"

#include <QWidget>
#include <memory>

class Catalogue;
class QAction;
class QLineEdit;
class QListView;
class QSplitter;
class TitleFilterModel;
class TitleListModel;
class VideoPlayer;

// The program's one window: the player on the left, the catalogue's titles on the
// right. It routes the window's and controls' events to the program's handlers and
// is the catalogue's view of the screen.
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
    void onListDoubleClick(const QModelIndex &index);
    // Enter on the list or in the search field: plays the selected title as a
    // double-click does.
    void onListEnter();
    void onPlayerDoubleClick(int button, int shiftState, int x, int y);
    // Ctrl+F, or a character typed on the list: the search field opens over the list,
    // holding `text`.
    void onSearchRequested(const QString &text = {});
    void onSearchTextChanged(const QString &text);
    // Esc in the search field: the filter goes, and with it the field.
    void onSearchClosed();
    // F5, or 刷新片单 in the list's menu: the catalogue is listed again.
    void onRefresh();

    // CatalogueView
    void beginTitles() override;
    void appendTitles(TitleBatch titles) override;
    void showStatus(const QString &text) override;
    QByteArray selectedTitle() const override;
    void play(const QString &address, const QString &title) override;
    void showError(CatalogueError error) override;
    void openWebPage(const QUrl &url) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wireEvents();
    void restorePlacement();
    void savePlacement();
    void applyFullScreen(bool fullScreen);
    void keepSelection();

    Charset m_charset;
    QSplitter *m_divider = nullptr; // between the video and the list
    VideoPlayer *m_player = nullptr;
    QWidget *m_listPanel = nullptr; // the list, and the search field over it
    QListView *m_list = nullptr;
    TitleListModel *m_titles = nullptr;
    TitleFilterModel *m_shown = nullptr; // what the list shows: all titles, or the matches
    QLineEdit *m_search = nullptr;
    bool m_searchOpen = false;
    int m_chosenTitle = -1; // the title row last selected, kept across filters
    QByteArray m_reselect;  // a refresh's: the title to select again once it is listed
    QAction *m_refresh = nullptr;
    // The title whose address is being looked up: the player keeps where it got to.
    QByteArray m_lookedUp;
    // The window as it was before full screen.
    QRect m_windowedGeometry;
    Qt::WindowStates m_stateBefore;
    // On Wayland, out of full screen until the compositor says so; then the rest of the
    // way back (see applyFullScreen).
    bool m_leavingFullScreen = false;
    QByteArray m_beforeFullScreen;
    QByteArray m_dividerBeforeFullScreen;
    WindowMemory m_memory;
    // Last, so that it goes first: nothing the catalogue still has on its way reaches
    // a window that is being torn down.
    std::unique_ptr<Catalogue> m_catalogue;
};
