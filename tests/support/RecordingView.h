#pragma once

#include "CatalogueView.h"
#include "Text.h"

#include <QStringList>
#include <functional>

// A CatalogueView that records what the catalogue routines do to the window.
class RecordingView : public CatalogueView
{
public:
    QList<QByteArray> titles;
    int listings = 0; // whose titles began to come
    QList<CatalogueError> errors;
    QList<QUrl> pages;
    QStringList played;              // the addresses
    QStringList playedTitles;        // and their titles
    QList<QByteArray> playedEntries; // and the entries they were looked up for
    QList<CatalogueStatus> statuses;
    QByteArray selected; // what the test hands the lookup, as the window hands its selection
    // Runs after each batch of titles has been appended.
    std::function<void()> onTitles;
    // Runs while an error box is up (the user may close the window meanwhile).
    std::function<void()> onError;

    // Each listing's titles replace the last's, as in the window.
    void beginTitles() override
    {
        titles.clear();
        ++listings;
    }
    void appendTitles(TitleBatch batch) override
    {
        for (qsizetype i = 0; i < batch.size(); ++i)
            titles.append(batch.at(i).toByteArray());
        if (onTitles)
            onTitles();
    }
    void showStatus(CatalogueStatus status) override { statuses.append(status); }
    void play(const QString &address, const QString &title, const QByteArray &entry) override
    {
        played.append(address);
        playedTitles.append(title);
        playedEntries.append(entry);
    }
    void showError(CatalogueError error) override
    {
        errors.append(error);
        if (onError)
            onError();
    }
    void openWebPage(const QUrl &url) override { pages.append(url); }
};

// Titles as recorded (the server's GBK bytes), as a person reads them.
inline QStringList decoded(const QList<QByteArray> &titles)
{
    QStringList out;
    for (const QByteArray &t : titles)
        out.append(decodeText(t));
    return out;
}
