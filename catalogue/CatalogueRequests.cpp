#include "CatalogueRequests.h"

#include "Catalogue.h"
#include "Settings.h"

#include <QMetaObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>

namespace {

// Workers still running, so that the program can give them a moment to close
// their connections before it exits. Never destroyed: a worker that outlives main()
// (a connect cannot be interrupted) still locks and signals them as it ends.
std::mutex &workersMutex = *new std::mutex;
std::condition_variable &workersDone = *new std::condition_variable;
int workers = 0;

std::atomic<quint64> lastId{0};

// Workers are made by a thread of their own, never by the caller (the window's thread):
// making a thread takes the dynamic loader's lock, for the thread's thread-local
// storage, and a library being loaded meanwhile on another thread (the playback
// engine's, some 200 libraries as the user reaches for a title) holds that lock for a
// tenth of a second. Never destroyed, like the workers' count.
class Spawner
{
public:
    void spawn(std::function<void()> work)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_running) {
            m_running = true;
            std::thread([this] { run(); }).detach();
        }
        m_waiting.push_back(std::move(work));
        m_wanted.notify_one();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wanted.wait(lock, [this] { return !m_waiting.empty(); });
            std::function<void()> work = std::move(m_waiting.front());
            m_waiting.pop_front();
            lock.unlock();
            std::thread(std::move(work)).detach();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wanted;
    std::deque<std::function<void()>> m_waiting;
    bool m_running = false;
};

Spawner &spawner = *new Spawner;

// Runs `work` on a new thread that uses the client library and is counted among the
// workers from now on.
void startWorker(std::function<void()> work)
{
    // The client library sets up its global state once, before any thread uses it.
    static const bool libraryReady = mysql_library_init(0, nullptr, nullptr) == 0;
    Q_UNUSED(libraryReady);
    {
        const std::lock_guard lock(workersMutex);
        ++workers;
    }
    spawner.spawn([work = std::move(work)] {
        mysql_thread_init();
        work();
        mysql_thread_end();
        const std::lock_guard lock(workersMutex);
        --workers;
        workersDone.notify_all();
    });
}

} // namespace

std::shared_ptr<CatalogueRequest> CatalogueRequest::start(Catalogue *catalogue, Work work)
{
    std::shared_ptr<CatalogueRequest> request(new CatalogueRequest(catalogue, ++lastId));
    startWorker([request, work = std::move(work)] { work(*request); });
    return request;
}

void CatalogueRequest::cancel()
{
    const std::lock_guard lock(m_mutex);
    m_catalogue = nullptr;
    if (m_connection)
        CatalogueClient::abandon(m_connection);
}

bool CatalogueRequest::publish(MYSQL *connection)
{
    const std::lock_guard lock(m_mutex);
    if (!m_catalogue)
        return false;
    m_connection = connection;
    return true;
}

void CatalogueRequest::withdraw()
{
    const std::lock_guard lock(m_mutex);
    m_connection = nullptr;
}

bool CatalogueRequest::isCancelled() const
{
    const std::lock_guard lock(m_mutex);
    return !m_catalogue;
}

void CatalogueRequest::post(CatalogueEvent event)
{
    // Under the lock, so that the catalogue cannot go between the check and the
    // post; its destructor cancels first. Events still queued for a catalogue that
    // is destroyed are discarded with it.
    const std::lock_guard lock(m_mutex);
    if (!m_catalogue)
        return;
    QMetaObject::invokeMethod(
        m_catalogue,
        [catalogue = m_catalogue, id = m_id, event = std::move(event)]() mutable {
            catalogue->deliver(id, std::move(event));
        },
        Qt::QueuedConnection);
}

bool CatalogueRequest::waitForWorkers(int ms)
{
    std::unique_lock lock(workersMutex);
    return workersDone.wait_for(lock, std::chrono::milliseconds(ms), [] { return workers == 0; });
}

PublishedConnection::PublishedConnection(CatalogueRequest &request,
                                         CatalogueClient::Connection connection)
{
    if (connection && request.publish(connection.get())) {
        m_request = &request;
        m_connection = std::move(connection);
    }
}

PublishedConnection::PublishedConnection(PublishedConnection &&other) noexcept
    : m_request(std::exchange(other.m_request, nullptr)),
      m_connection(std::move(other.m_connection))
{}

PublishedConnection &PublishedConnection::operator=(PublishedConnection &&other) noexcept
{
    if (this != &other) {
        close();
        m_request = std::exchange(other.m_request, nullptr);
        m_connection = std::move(other.m_connection);
    }
    return *this;
}

void PublishedConnection::close()
{
    if (m_request)
        std::exchange(m_request, nullptr)->withdraw();
    m_connection.reset();
}

CatalogueClient::Connection PublishedConnection::release()
{
    if (m_request)
        std::exchange(m_request, nullptr)->withdraw();
    return std::move(m_connection);
}

std::shared_ptr<CatalogueConnectionAhead>
CatalogueConnectionAhead::open(const CatalogueSettings &settings)
{
    std::shared_ptr<CatalogueConnectionAhead> ahead = toBeGivenBack();
    startWorker([ahead, settings] { ahead->giveBack(CatalogueClient::connect(settings)); });
    return ahead;
}

std::shared_ptr<CatalogueConnectionAhead> CatalogueConnectionAhead::toBeGivenBack()
{
    return std::shared_ptr<CatalogueConnectionAhead>(new CatalogueConnectionAhead);
}

void CatalogueConnectionAhead::giveBack(CatalogueClient::Connection connection)
{
    const std::lock_guard lock(m_mutex);
    if (m_done)
        return;
    m_connection = std::move(connection);
    m_done = true;
    m_connected.notify_all();
}

void CatalogueConnectionAhead::discard(std::shared_ptr<CatalogueConnectionAhead> ahead)
{
    if (ahead)
        startWorker([ahead = std::move(ahead)] { ahead->take(); });
}

CatalogueClient::Connection CatalogueConnectionAhead::take()
{
    std::unique_lock lock(m_mutex);
    m_connected.wait(lock, [this] { return m_done; });
    return std::move(m_connection);
}
