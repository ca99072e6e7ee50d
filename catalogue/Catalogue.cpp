#include "Catalogue.h"

#include "CatalogueClient.h"
#include "Text.h"

#include <QElapsedTimer>

using namespace CatalogueClient;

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

Connection OpenCatalogueConnection(const CatalogueSettings &settings, CatalogueView &view)
{
    Connection connection = connect(settings);
    if (!connection) {
        view.showError(CatalogueError::ConnectFailed);
        return connection;
    }
    if (!execute(connection.get(), "set names gbk")) {
        view.showError(CatalogueError::CharsetFailed);
        connection.reset();
    }
    return connection;
}

// The listing offers the window a turn of its event loop for every row, but running
// the loop, and laying out the list again, once per row makes a large catalogue take
// hours. Rows are handed over in batches and the loop runs about once per frame,
// which keeps the window painting and answering input just the same. The frame is
// counted from the end of the last turn, so a slow turn cannot starve the listing.
class EventPacer
{
public:
    bool due() const { return !m_clock.isValid() || m_clock.elapsed() >= FrameMs; }
    void turned() { m_clock.start(); }

private:
    static constexpr qint64 FrameMs = 16;
    QElapsedTimer m_clock;
};

} // namespace

void LoadCatalogue(CatalogueSettings settings, CatalogueView &view)
{
    Connection connection = OpenCatalogueConnection(settings, view);
    if (!execute(connection.get(), "select movie_name from movie")) {
        view.showError(CatalogueError::QueryFailed);
        return;
    }
    // Rows are streamed rather than fetched whole first: fetching a million titles
    // in one call would freeze the window for the whole transfer.
    RecordSet rs = useResult(connection.get());
    if (!rs.isValid()) {
        view.showError(CatalogueError::QueryFailed);
        return;
    }

    EventPacer pacer;
    TitleBatch batch;
    for (; rs.hasRow(); rs.nextRow()) {
        if (pacer.due()) {
            view.appendTitles(std::exchange(batch, {}));
            if (!view.letEventsRun()) {
                abandon(connection.get());
                return;
            }
            pacer.turned();
        }
        // A NULL title is listed as the empty text.
        batch.append(rs.field("movie_name"));
    }
    view.appendTitles(std::move(batch));
    if (failed(connection.get())) {
        view.showError(CatalogueError::QueryFailed);
        return;
    }

    rs = RecordSet();
    connection.reset();
    if (!settings.homeUrl.isEmpty())
        view.openWebPage(settings.homeUrl);
}

void PlaySelectedMovie(CatalogueSettings settings, CatalogueView &view)
{
    Connection connection = OpenCatalogueConnection(settings, view);
    const QByteArray entry = view.selectedTitle();

    // The title is bound as a parameter, never pasted into the SQL: titles are data
    // from the server and may hold quotes, backslashes or bytes that are not text.
    Movie movie;
    const LookupStatus status =
        lookupFirstRow(connection.get(),
                       "select movie_name,movie_url from movie where movie_name=?", entry, movie);
    if (status == LookupStatus::Failed) {
        view.showError(CatalogueError::QueryFailed);
        return;
    }
    if (status == LookupStatus::Found) {
        view.play(decodeGbk(movie.url));
        view.setCaption(QStringLiteral("Vormila视频播放器 - ") + decodeGbk(movie.name));
    }
}
