#pragma once

#include "CatalogueView.h"
#include "Settings.h"

#include <QWidget>

class PlayerMemory;
class QAction;
class QLineEdit;
class QListView;
class TitleFilterModel;
class TitleListModel;

// The catalogue's side of the window: the list of titles, the search field over it and
// the filter between them. It is the one owner of which title is selected, and of the
// current title (the one asked to play last): the title selected stays selected while
// the search narrows the list and widens it again, and through a refresh, once the
// listing brings it back; the current title is found again by each listing that brings
// it back. Its keys are the list's: Enter plays, a character typed on the list starts a
// search, Esc in the field ends it.
//
// Each title shows how far it was watched. 继续观看 shows only the titles in progress,
// the most recently played first; the search narrows them too, and the same action or
// Esc brings back the whole catalogue.
class ListPanel : public QWidget
{
    Q_OBJECT
public:
    // `continueWatching` is 继续观看 (checkable: checked while only the titles in progress
    // are shown); the list's menu holds it, and its key works anywhere in the window.
    ListPanel(Charset charset, QAction *continueWatching, QWidget *parent = nullptr);

    QListView *list() const { return m_list; }
    const TitleListModel *titles() const { return m_titles; }
    // What the list shows, in its order.
    const TitleFilterModel *shown() const { return m_shown; }

    // The marks come from `memory`, which must outlive the panel.
    void setMemory(const PlayerMemory *memory);
    // What the memory holds of the titles changed: the marks are drawn again.
    void marksChanged();
    // 继续观看 toggled: only the titles in progress are shown, or all again.
    void showInProgressOnly(bool on);

    // The title at `index` (as the list shows it) is selected and is to play: a
    // double-click on it, or Enter.
    void activate(const QModelIndex &index);
    // The title at that row among all is to play, as if activated in the list: selected
    // when the list shows it.
    void activateTitle(int titleRow);
    // The current title, the one asked to play last: its row among all titles, -1 while
    // the listing has not brought it (back) or when none was asked for; and its bytes,
    // null when none was.
    int currentTitleRow() const { return m_current.row; }
    QByteArray currentTitle() const { return m_current.bytes; }
    // Ctrl+F, or a character typed on the list: the search field opens over the list,
    // holding `text`.
    void openSearch(const QString &text = {});
    // Esc in the search field: the filter goes, and with it the field.
    void closeSearch();

    // A listing: its titles replace those listed, and the title selected before is
    // selected again as it comes (by its bytes); listed to the end without it, it is gone.
    void beginTitles();
    void appendTitles(TitleBatch titles);
    void endTitles();

Q_SIGNALS:
    // A title was double-clicked, or Enter pressed on it: its bytes, to be looked up.
    void titleActivated(const QByteArray &title);
    // The user reaches for a title: the pointer came over the list, a button was pressed
    // on it, a key on it or in the search field. Said again and again.
    void aboutToChoose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Enter on the list or in the search field: plays the selected title as a
    // double-click does.
    void onEnter();
    void onSearchTextChanged(const QString &text);
    // The title last selected stays selected while it is shown; when it is not, the
    // first match is, for Enter to play.
    void keepSelection();
    // The title at that row among all becomes the current title, and is to play.
    void play(int titleRow);

    // A title followed through a refresh: its row among all titles while it is listed
    // (-1 while it is not), and its bytes, by which a listing finds it again.
    struct Followed
    {
        int row = -1;
        QByteArray bytes;
        void follow(int titleRow, const TitleListModel *titles);
        // A listing's batch, which begins at row `first`: true when it brings the title.
        bool findIn(const TitleBatch &batch, int first);
    };

    TitleListModel *m_titles;
    TitleFilterModel *m_shown; // what the list shows: all titles, or the matches
    QListView *m_list;
    QLineEdit *m_search;
    QAction *m_continueWatching;
    const PlayerMemory *m_memory = nullptr;
    // The title selected last; once a listing has ended without it, it is gone.
    Followed m_chosen;
    // The title asked to play last; found again by any later listing that brings it.
    Followed m_current;
};
