#include "Catalogue.h"

#include "CatalogueClient.h"
#include "CatalogueRequests.h"
#include "Text.h"

#include <QElapsedTimer>
#include <QPointer>

using namespace CatalogueClient;
using Kind = CatalogueEvent::Kind;

QString errorMessage(CatalogueError error)
{
    switch (error) {
    case CatalogueError::ConnectFailed:
        return QStringLiteral("连接服务器失败，错误代码：00");
    case CatalogueError::CharsetFailed:
        return QStringLiteral("连接服务器失败，错误代码：01");
    case CatalogueError::QueryFailed:
        return QStringLiteral("连接服务器失败，错误代码：02");
    }
    Q_UNREACHABLE();
}

namespace {

CatalogueEvent makeEvent(Kind kind, bool last = false)
{
    CatalogueEvent event;
    event.kind = kind;
    event.last = last;
    return event;
}

CatalogueEvent errorEvent(CatalogueError error, bool last = false)
{
    CatalogueEvent event = makeEvent(Kind::Error, last);
    event.error = error;
    return event;
}

CatalogueEvent titlesEvent(TitleBatch &batch)
{
    CatalogueEvent event = makeEvent(Kind::Titles);
    event.titles = std::exchange(batch, {});
    return event;
}

// The server calls below run on the request's own thread and may block for as long
// as the timeouts allow; what they find goes back to the window as events.

// A routine's connection, cancellable from the GUI thread until it is closed.
//
// One begun ahead (`ahead`, taken over instead of connecting) has waited, and whatever
// stands between it and the server may have closed it meanwhile: the server's idle
// timeout (wait_timeout, often short on hosted servers and proxies), an administrator's
// KILL, a node of the cluster that stopped. Nothing says so until it is used, and then
// its first statement fails with the connection gone. That is no failure of the
// catalogue's: the routine runs again on a fresh connection, through the whole host
// list, before it has reported anything. Once: a fresh connection that is gone too is
// the catalogue's failure, and shows the boxes it always did. So a routine connects at
// most twice, and one whose connection begun ahead failed to connect does not try again
// (the catalogue was down a moment ago; a second try would only double the wait for
// its boxes).
//
// Waiting for a failure rather than checking first (a ping) costs nothing on the way to
// a film, where a check costs a round trip every time. A routine's statements only read,
// and nothing is reported before they have all run, so running them again changes
// nothing but the connection.
class RoutineConnection
{
public:
    RoutineConnection(const CatalogueSettings &settings, CatalogueRequest &request,
                      CatalogueConnectionAhead *ahead)
        : m_settings(settings), m_request(request), m_ahead(ahead)
    {}

    // Takes the connection begun ahead over, or connects, and sets the character set.
    // False, with the box of its failure posted (00 or 01), when that failed.
    bool open()
    {
        for (;;) {
            const bool takingOver = m_ahead != nullptr;
            Connection connection =
                takingOver ? std::exchange(m_ahead, nullptr)->take() : connect(m_settings);
            m_takenOver = takingOver && connection;
            if (!connection) {
                m_request.post(errorEvent(CatalogueError::ConnectFailed));
                return false;
            }
            m_connection = PublishedConnection(m_request, std::move(connection));
            if (!m_connection)
                return false; // cancelled meanwhile: nothing more is wanted
            const QByteArrayView setNames =
                m_settings.charset == Charset::Utf8mb4 ? "set names utf8mb4" : "set names gbk";
            if (execute(m_connection.get(), setNames))
                return true;
            if (!replace(connectionGone(m_connection.get()))) {
                m_request.post(errorEvent(CatalogueError::CharsetFailed));
                return false;
            }
        }
    }

    // After a statement failed, `gone` saying whether the connection was gone: whether
    // the routine is to run again, as a connection taken over from ahead had been closed.
    // If so, the next open() connects afresh. True once at most.
    bool replace(bool gone)
    {
        if (!gone || !std::exchange(m_takenOver, false) || m_request.isCancelled())
            return false;
        m_connection.close();
        return true;
    }

    MYSQL *get() const { return m_connection.get(); }
    Connection release() { return m_connection.release(); }

private:
    const CatalogueSettings &m_settings;
    CatalogueRequest &m_request;
    CatalogueConnectionAhead *m_ahead; // until taken over
    // Whether the connection is the one begun ahead, which may be replaced.
    bool m_takenOver = false;
    PublishedConnection m_connection;
};

// Titles go to the window in batches, about one a frame: an event per row would
// flood the window's queue, and one batch at the end would leave the list empty
// until the whole catalogue has arrived.
class BatchPacer
{
public:
    bool due() const { return !m_clock.isValid() || m_clock.elapsed() >= FrameMs; }
    void handedOver() { m_clock.start(); }

private:
    static constexpr qint64 FrameMs = 16;
    QElapsedTimer m_clock;
};

// Told as the listing ends, whichever way: the connection of a listing read to its end
// (after its result is freed, as it goes first), or none.
struct GiveBack
{
    CatalogueConnectionAhead *to;
    Connection connection;
    ~GiveBack() { to->giveBack(std::move(connection)); }
};

void listTitles(const CatalogueSettings &settings, CatalogueRequest &request,
                CatalogueConnectionAhead *ahead, CatalogueConnectionAhead *givenBack)
{
    RoutineConnection connection(settings, request, ahead);
    GiveBack giveBack{givenBack, {}};
    RecordSet rs;
    for (;;) {
        if (!connection.open()) {
            // The rule of the boxes: a connection that failed (00), or refused the
            // character set (01), is followed by the query's box (02), as the query then
            // never ran.
            request.post(errorEvent(CatalogueError::QueryFailed, true));
            return;
        }
        // Rows are streamed rather than fetched whole first, so that titles reach the
        // window while the rest are still on their way.
        if (execute(connection.get(), "select movie_name from movie"))
            rs = useResult(connection.get());
        if (rs.isValid())
            break;
        if (!connection.replace(connectionGone(connection.get()))) {
            request.post(errorEvent(CatalogueError::QueryFailed, true));
            return;
        }
    }
    // From here on titles are reported: the listing is not run again.
    request.post(makeEvent(Kind::Reading));

    BatchPacer pacer;
    TitleBatch batch;
    qint64 bytes = 0;
    for (qsizetype row = 0; rs.hasRow(); rs.nextRow(), ++row) {
        if (row >= qsizetype(settings.maxTitles) || bytes >= CatalogueSettings::MaxTitleBytes) {
            // The rest is not read: the server may have no end of it.
            abandon(connection.get());
            if (!batch.isEmpty())
                request.post(titlesEvent(batch));
            request.post(makeEvent(Kind::Cut, true));
            return;
        }
        // The clock is read every so many rows: rows come far faster than that.
        if (row % 256 == 0 && pacer.due() && !batch.isEmpty()) {
            // The next batch will be about as big as this one.
            const qsizetype titles = batch.size(), bytes = batch.byteSize();
            request.post(titlesEvent(batch));
            batch.reserve(titles + titles / 4, bytes + bytes / 4);
            pacer.handedOver();
        }
        // A NULL title is listed as the empty text.
        const QByteArrayView title = rs.field("movie_name");
        bytes += title.size();
        batch.append(title);
    }
    if (!batch.isEmpty())
        request.post(titlesEvent(batch));
    // A stream that broke off, or was cancelled, is not a complete listing.
    if (failed(connection.get())) {
        request.post(errorEvent(CatalogueError::QueryFailed, true));
        return;
    }
    giveBack.connection = connection.release();
    request.post(makeEvent(Kind::Done, true));
}

void lookUpTitle(const CatalogueSettings &settings, const QByteArray &entry,
                 CatalogueRequest &request, CatalogueConnectionAhead *ahead)
{
    RoutineConnection connection(settings, request, ahead);
    CatalogueEvent event;
    LookupStatus status = LookupStatus::Failed;
    do {
        if (!connection.open()) {
            // 00 or 01, then 02: the rule of the boxes, as for the listing.
            request.post(errorEvent(CatalogueError::QueryFailed, true));
            return;
        }
        // The title is bound as a parameter, never pasted into the SQL: titles are data
        // from the server and may hold quotes, backslashes or bytes that are not text.
        status = lookupFirstRow(connection.get(),
                                "select movie_name,movie_url from movie where movie_name=?", entry,
                                event.movie);
    } while (connection.replace(status == LookupStatus::ConnectionGone));
    switch (status) {
    case LookupStatus::Failed:
    case LookupStatus::ConnectionGone:
        request.post(errorEvent(CatalogueError::QueryFailed, true));
        return;
    case LookupStatus::Found:
        event.kind = Kind::Found;
        break;
    case LookupStatus::NotFound:
        event.kind = Kind::NotFound;
        break;
    }
    event.last = true;
    request.post(std::move(event));
}

} // namespace

Catalogue::Catalogue(CatalogueSettings settings, CatalogueView &view, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_view(view)
{}

Catalogue::~Catalogue()
{
    cancel();
    CatalogueConnectionAhead::discard(std::move(m_lookupAhead));
}

void Catalogue::cancel()
{
    for (auto *request : {&m_listing, &m_lookup}) {
        if (*request)
            (*request)->cancel();
        request->reset();
    }
    CatalogueConnectionAhead::discard(std::exchange(m_givenBack, {}));
    // Boxes not shown yet, and what was still to come, go with it.
    m_errors.clear();
    m_arrived.clear();
    m_listingFailed = m_listingEnded = m_lookupEnded = false;
}

bool Catalogue::waitForWorkers(int ms)
{
    return CatalogueRequest::waitForWorkers(ms);
}

void Catalogue::loadCatalogue()
{
    // A listing under way starts over: what it still brings is dropped from now on.
    if (m_listing)
        m_listing->cancel();
    m_listed = 0;
    m_view.showStatus({CatalogueStatus::Kind::Connecting});
    CatalogueConnectionAhead::discard(
        std::exchange(m_givenBack, CatalogueConnectionAhead::toBeGivenBack()));
    m_listing =
        CatalogueRequest::start(this, [settings = m_settings, ahead = std::exchange(m_ahead, {}),
                                       givenBack = m_givenBack](CatalogueRequest &request) {
            listTitles(settings, request, ahead.get(), givenBack.get());
        });
}

std::shared_ptr<CatalogueConnectionAhead> Catalogue::connectAhead(const CatalogueSettings &settings)
{
    return CatalogueConnectionAhead::open(settings);
}

void Catalogue::takeConnectionAhead(std::shared_ptr<CatalogueConnectionAhead> ahead)
{
    m_ahead = std::move(ahead);
}

void Catalogue::playSelectedMovie(const QByteArray &entry)
{
    if (m_lookup)
        m_lookup->cancel();
    m_lookedUp = entry;
    m_lookupFound = false;
    // The connection begun when the user reached for the title, unless it waited too
    // long (the server may have let it go meanwhile).
    if (!hasFreshLookupAhead())
        CatalogueConnectionAhead::discard(std::exchange(m_lookupAhead, {}));
    std::shared_ptr<CatalogueConnectionAhead> ahead = std::exchange(m_lookupAhead, {});
    m_lookup = CatalogueRequest::start(
        this, [settings = m_settings, entry, ahead](CatalogueRequest &request) {
            lookUpTitle(settings, entry, request, ahead.get());
        });
}

void Catalogue::prepareLookup()
{
    if (hasFreshLookupAhead())
        return;
    CatalogueConnectionAhead::discard(std::exchange(m_lookupAhead, {}));
    m_lookupAhead = CatalogueConnectionAhead::open(m_settings);
    m_lookupAheadAge.start();
}

void Catalogue::deliver(quint64 request, CatalogueEvent event)
{
    m_arrived.push_back({request, std::make_unique<CatalogueEvent>(std::move(event))});
    // Applied from the event loop, never under the request's delivery: a box that
    // comes of it runs its event loop with nothing of the catalogue's on the stack.
    if (!m_draining && !std::exchange(m_drainPosted, true))
        QMetaObject::invokeMethod(this, &Catalogue::drain, Qt::QueuedConnection);
}

void Catalogue::drain()
{
    m_drainPosted = false;
    if (m_draining)
        return;
    m_draining = true;
    // A box runs an event loop of its own, in which the window, and this with it, may
    // be destroyed (closed while the box shows).
    const QPointer<Catalogue> alive(this);
    while (!m_arrived.empty()) {
        Arrival arrival = std::move(m_arrived.front());
        m_arrived.pop_front();
        apply(arrival.request, *arrival.event);
        while (!m_errors.empty()) {
            const CatalogueError error = m_errors.front();
            m_errors.pop_front();
            m_view.showError(error);
            if (!alive)
                return;
        }
        if (std::exchange(m_listingFailed, false))
            Q_EMIT listingFailed();
        if (alive && std::exchange(m_listingEnded, false))
            Q_EMIT listingFinished();
        if (alive && std::exchange(m_lookupEnded, false))
            Q_EMIT lookupFinished(std::exchange(m_lookupFound, false));
        if (!alive)
            return;
    }
    m_draining = false;
}

// Events of requests that have been cancelled or superseded are dropped here, and
// only here.
void Catalogue::apply(quint64 request, CatalogueEvent &event)
{
    if (m_listing && m_listing->id() == request) {
        if (event.last)
            m_listing.reset();
        applyListing(event);
        m_listingFailed = event.last && event.kind == Kind::Error;
        m_listingEnded = event.last;
    } else if (m_lookup && m_lookup->id() == request) {
        if (event.last)
            m_lookup.reset();
        applyLookup(event);
        m_lookupEnded = event.last;
    }
}

void Catalogue::applyListing(CatalogueEvent &event)
{
    // A listing that did not end complete gives no connection back.
    if (event.last && event.kind != Kind::Done)
        CatalogueConnectionAhead::discard(std::exchange(m_givenBack, {}));
    switch (event.kind) {
    case Kind::Error:
        m_view.showStatus({CatalogueStatus::Kind::Quiet});
        m_errors.push_back(event.error);
        break;
    case Kind::Reading:
        // The titles listed before, if any, give way to these.
        m_view.beginTitles();
        m_view.showStatus({CatalogueStatus::Kind::Reading});
        break;
    case Kind::Titles:
        m_listed += event.titles.size();
        m_view.appendTitles(std::move(event.titles));
        m_view.showStatus({CatalogueStatus::Kind::Reading, m_listed});
        break;
    case Kind::Cut:
        // Not complete: the publisher's page waits for a listing that is.
        m_view.showStatus({CatalogueStatus::Kind::Cut, m_listed});
        break;
    case Kind::Done:
        m_view.showStatus({CatalogueStatus::Kind::Quiet});
        // The listing's connection serves the next lookup, unless one is begun for it
        // already: the first title played after the start needs no connect (with its TLS
        // handshake) of its own.
        if (hasFreshLookupAhead()) {
            CatalogueConnectionAhead::discard(std::exchange(m_givenBack, {}));
        } else {
            CatalogueConnectionAhead::discard(
                std::exchange(m_lookupAhead, std::exchange(m_givenBack, {})));
            m_lookupAheadAge.start();
        }
        // After the first complete listing, not after each refresh.
        if (!m_settings.homeUrl.isEmpty() && !std::exchange(m_pageOpened, true))
            m_view.openWebPage(m_settings.homeUrl);
        break;
    case Kind::Found:
    case Kind::NotFound:
        break;
    }
}

void Catalogue::applyLookup(CatalogueEvent &event)
{
    switch (event.kind) {
    case Kind::Error:
        m_errors.push_back(event.error);
        break;
    case Kind::Found:
        m_lookupFound = true;
        m_view.play(decodeText(event.movie.url, m_settings.charset),
                    decodeForDisplay(event.movie.name, m_settings.charset), m_lookedUp);
        break;
    case Kind::NotFound:
    case Kind::Reading:
    case Kind::Titles:
    case Kind::Done:
    case Kind::Cut:
        break;
    }
}
