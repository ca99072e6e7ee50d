#include "CatalogueRequests.h"

#include "Catalogue.h"
#include "Settings.h"

#include <QMetaObject>
#include <atomic>
#include <condition_variable>
#include <thread>

namespace {

// Workers still running, so that the program can give them a moment to close
// their connections before it exits. Never destroyed: a worker that outlives main()
// (a connect cannot be interrupted) still locks and signals them as it ends.
std::mutex &workersMutex = *new std::mutex;
std::condition_variable &workersDone = *new std::condition_variable;
int workers = 0;

std::atomic<quint64> lastId{0};

// Runs `work` on a new thread that uses the client library and is counted among the
// workers.
void startWorker(std::function<void()> work)
{
    // The client library sets up its global state once, before any thread uses it.
    static const bool libraryReady = mysql_library_init(0, nullptr, nullptr) == 0;
    Q_UNUSED(libraryReady);
    {
        const std::lock_guard lock(workersMutex);
        ++workers;
    }
    std::thread([work = std::move(work)] {
        mysql_thread_init();
        work();
        mysql_thread_end();
        const std::lock_guard lock(workersMutex);
        --workers;
        workersDone.notify_all();
    }).detach();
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

std::shared_ptr<CatalogueConnectionAhead>
CatalogueConnectionAhead::open(const CatalogueSettings &settings)
{
    std::shared_ptr<CatalogueConnectionAhead> ahead(new CatalogueConnectionAhead);
    startWorker([ahead, settings] {
        CatalogueClient::Connection connection = CatalogueClient::connect(settings);
        const std::lock_guard lock(ahead->m_mutex);
        ahead->m_connection = std::move(connection);
        ahead->m_done = true;
        ahead->m_connected.notify_all();
    });
    return ahead;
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
