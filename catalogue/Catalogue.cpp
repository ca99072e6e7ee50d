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
// the loop and re-laying out the list once per row makes a large catalogue take
// hours. Rows are handed over in batches and events run about once per frame, which
// keeps the window painting and answering input just the same.
class EventPacer
{
public:
    bool due()
    {
        if (m_clock.isValid() && m_clock.elapsed() < FrameMs)
            return false;
        m_clock.start();
        return true;
    }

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
    RecordSet rs = storeResult(connection.get());
    if (!rs.isValid()) {
        view.showError(CatalogueError::QueryFailed);
        return;
    }

    const quint64 n = rs.rowCount();
    EventPacer pacer;
    QList<QByteArray> batch;
    QByteArray title;
    for (quint64 i = 0; i < n; ++i) {
        if (pacer.due()) {
            view.appendTitles(batch);
            batch.clear();
            if (!view.letEventsRun())
                return;
        }
        // A title that cannot be read is listed as the empty text.
        rs.readField("movie_name", title);
        batch.append(title);
        rs.nextRow();
    }
    view.appendTitles(batch);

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
        lookupFirstRow(connection.get(), "select movie_name,movie_url from movie where movie_name=?",
                       entry, movie);
    if (status == LookupStatus::Failed) {
        view.showError(CatalogueError::QueryFailed);
        return;
    }
    if (status == LookupStatus::Found) {
        view.play(decodeGbk(movie.url));
        view.setCaption(QStringLiteral("Vormila视频播放器 - ") + decodeGbk(movie.name));
    }
}
