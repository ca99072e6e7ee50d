#pragma once

#include "CatalogueClient.h"
#include "CatalogueView.h"

#include <QtGlobal>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class Catalogue;
struct CatalogueSettings;

// What a routine's server calls bring back to the window, one step at a time.
struct CatalogueEvent
{
    enum class Kind {
        Error,    // `error` is to be shown
        Reading,  // the listing query runs; titles follow
        Titles,   // `titles` arrived
        Found,    // the lookup found `movie`
        NotFound, // the lookup found nothing
        Done,     // the listing ended complete
        Cut,      // the listing stopped at its bound (maxTitles, MaxTitleBytes)
    };
    Kind kind = Kind::Done;
    CatalogueError error = CatalogueError::QueryFailed;
    TitleBatch titles;
    CatalogueClient::Movie movie;
    // No event follows this one.
    bool last = false;
};

// One routine's server calls, run on a thread of their own. This is where those
// threads meet the GUI thread: a worker reports through post(), which queues the
// event to its Catalogue on the GUI thread (Qt delivers events from one thread in
// the order they were posted), and the GUI stops a request with cancel().
//
// The GUI never waits for a worker. A worker blocked in a read or a write is woken
// by cancel(), which shuts its connection's socket down. One still connecting (a
// TCP connect or a name lookup) cannot be woken: it runs out its connect timeout on
// its own, finds itself cancelled and closes what it opened; when the program exits
// first, it ends with the process. That is safe because a worker touches nothing but
// this object, which it co-owns, and the client library.
class CatalogueRequest
{
public:
    using Work = std::function<void(CatalogueRequest &)>;

    // Runs `work` on a new thread; its events reach `catalogue` until cancel().
    static std::shared_ptr<CatalogueRequest> start(Catalogue *catalogue, Work work);
    // The GUI thread's side: no further event is delivered, and a read or a write in
    // progress fails at once.
    void cancel();
    quint64 id() const { return m_id; }

    // The worker's side.
    bool isCancelled() const;
    void post(CatalogueEvent event);

    // See Catalogue::waitForWorkers.
    static bool waitForWorkers(int ms);

private:
    friend class PublishedConnection;
    CatalogueRequest(Catalogue *catalogue, quint64 id) : m_catalogue(catalogue), m_id(id) {}
    // False when the request has been cancelled meanwhile.
    bool publish(MYSQL *connection);
    void withdraw();

    mutable std::mutex m_mutex;
    Catalogue *m_catalogue; // null once cancelled
    MYSQL *m_connection = nullptr;
    const quint64 m_id;
};

// A worker's open connection, which the GUI thread can cut short (cancel()) for as
// long as it is open: it is published to the request as it is made, and withdrawn
// before it is closed, so that cancel() never shuts down a socket already closed (or
// one the client library has since handed to another connection).
class PublishedConnection
{
public:
    PublishedConnection() = default;
    // Holds nothing, and closes `connection`, when the request was cancelled meanwhile.
    PublishedConnection(CatalogueRequest &request, CatalogueClient::Connection connection);
    PublishedConnection(PublishedConnection &&other) noexcept;
    PublishedConnection &operator=(PublishedConnection &&other) noexcept;
    ~PublishedConnection() { close(); }

    MYSQL *get() const { return m_connection.get(); }
    explicit operator bool() const { return m_connection != nullptr; }
    // Withdraws the connection, then closes it.
    void close();
    // Withdraws the connection and hands it over, no longer the request's to cut short.
    CatalogueClient::Connection release();

private:
    CatalogueRequest *m_request = nullptr;
    CatalogueClient::Connection m_connection;
};

// A connection opened on a thread of its own before there is a window to list in:
// the connect (a TLS handshake, with the system's CA bundle read for it) then runs
// while the window is made and shown. It never meets the GUI: the first
// listing's worker takes it over instead of connecting, waiting for it as it would
// for its own connect.
class CatalogueConnectionAhead
{
public:
    static std::shared_ptr<CatalogueConnectionAhead> open(const CatalogueSettings &settings);
    // One a routine fills as it ends (giveBack), with the connection it is done with, for
    // the next routine to take over instead of connecting.
    static std::shared_ptr<CatalogueConnectionAhead> toBeGivenBack();
    // The routine's side: its connection, or null when it has none to give. Once.
    void giveBack(CatalogueClient::Connection connection);
    // The worker's side: the connection once the connect has ended, null when it
    // failed. Only the first call has it.
    CatalogueClient::Connection take();
    // Lets a connection begun ahead go unused: it is closed on a thread of its own (a
    // close writes to the server), once its connect has ended.
    static void discard(std::shared_ptr<CatalogueConnectionAhead> ahead);

private:
    CatalogueConnectionAhead() = default;

    std::mutex m_mutex;
    std::condition_variable m_connected;
    bool m_done = false;
    CatalogueClient::Connection m_connection;
};
