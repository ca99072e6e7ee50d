#pragma once

#include "CatalogueView.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>

class CatalogueConnectionAhead;
class CatalogueRequest;
struct CatalogueEvent;

// The text of an error box.
QString errorMessage(CatalogueError error);

// The catalogue routines of one window. Each runs its server calls on a thread of
// its own, so a slow or silent server never holds up the window, and applies what
// they bring to the view on the GUI thread, in the order the server gave it.
class Catalogue : public QObject
{
    Q_OBJECT
public:
    Catalogue(CatalogueSettings settings, CatalogueView &view, QObject *parent = nullptr);
    // Cancels whatever is still running: nothing reaches the view afterwards.
    ~Catalogue() override;

    // Fills the view's list with every title, in the server's row order, as they
    // arrive, and once a listing has completed, the first time, opens the publisher's
    // page. Reports failures through the view. Called again, it lists the catalogue
    // afresh (the titles the server sends replace those listed), and a listing under
    // way starts over.
    void loadCatalogue();
    // Looks up `entry`, the selected title's bytes as the server sent them, and plays
    // the address stored for it. A lookup still waiting for the server is cancelled:
    // only the newest one plays.
    void playSelectedMovie(const QByteArray &entry);
    // The user reaches for a title: the connection for its lookup begins now, on a thread
    // of its own, and the lookup takes it over instead of connecting (a connect, with its
    // TLS handshake, takes longer than the lookup itself). One at a time; one left unused
    // for LookupAheadMs is let go, and the next reach begins another.
    void prepareLookup();
    static constexpr qint64 LookupAheadMs = 20000;
    // For tests: another time a connection begun ahead is kept for.
    void setLookupAheadMs(qint64 ms) { m_lookupAheadMs = ms; }

    // Begins a connection on a thread of its own, before there is a window, for the
    // first listing to take over (takeConnectionAhead) instead of connecting.
    static std::shared_ptr<CatalogueConnectionAhead>
    connectAhead(const CatalogueSettings &settings);
    // The next listing uses `ahead`, begun with the same settings, instead of connecting.
    void takeConnectionAhead(std::shared_ptr<CatalogueConnectionAhead> ahead);

    // Stops both routines: nothing more of theirs reaches the view.
    void cancel();

    bool isListing() const { return m_listing != nullptr; }

    // Waits, at most `ms`, for the server calls of catalogues already gone to let go
    // of their connections. A call still connecting cannot be interrupted: it is left
    // to end with the process. True when none is left.
    static bool waitForWorkers(int ms);

Q_SIGNALS:
    // The routine is over: its effects are on the view and its boxes have been shown.
    void listingFinished();
    // The listing ended with an error box, just before listingFinished().
    void listingFailed();
    // The lookup is over: `found`, its address was handed to the view to play.
    void lookupFinished(bool found);

private:
    // A lookup's connection is begun ahead, and young enough to be trusted: the server may
    // let one go that waited too long.
    bool hasFreshLookupAhead() const
    {
        return m_lookupAhead && m_lookupAheadAge.elapsed() <= m_lookupAheadMs;
    }
    friend class CatalogueRequest;
    // What a request brings is queued here and applied by drain(), from the event loop.
    void deliver(quint64 request, CatalogueEvent event);
    void drain();
    // What an event does to the view; its error, if any, waits in m_errors.
    void apply(quint64 request, CatalogueEvent &event);
    void applyListing(CatalogueEvent &event);
    void applyLookup(CatalogueEvent &event);

    CatalogueSettings m_settings;
    CatalogueView &m_view;
    std::shared_ptr<CatalogueRequest> m_listing;
    std::shared_ptr<CatalogueRequest> m_lookup;
    QByteArray m_lookedUp; // the entry m_lookup is for
    std::shared_ptr<CatalogueConnectionAhead> m_ahead;
    // The connection the listing under way gives back as it ends complete.
    std::shared_ptr<CatalogueConnectionAhead> m_givenBack;
    // The connection begun for the next lookup (or given back by the listing), and how
    // long ago.
    std::shared_ptr<CatalogueConnectionAhead> m_lookupAhead;
    QElapsedTimer m_lookupAheadAge;
    qint64 m_lookupAheadMs = LookupAheadMs;
    qsizetype m_listed = 0;
    bool m_pageOpened = false;
    // Events in the order they came, applied one at a time. An error box is modal and
    // runs an event loop of its own: events that come meanwhile wait here, so that
    // nothing reaches the view behind a box, and the boxes show one at a time, each
    // after the effects of the events before it.
    struct Arrival
    {
        quint64 request;
        std::unique_ptr<CatalogueEvent> event;
    };
    std::deque<Arrival> m_arrived;
    std::deque<CatalogueError> m_errors; // of the event being applied
    bool m_draining = false;
    bool m_drainPosted = false;
    // The routine's signals, once its last event and boxes are through.
    bool m_listingEnded = false, m_listingFailed = false, m_lookupEnded = false;
    bool m_lookupFound = false; // the lookup under way handed an address to the view
};
