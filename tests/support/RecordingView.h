#pragma once

#include "CatalogueView.h"

#include <QStringList>
#include <functional>

// A CatalogueView that records what the catalogue routines do to the window.
class RecordingView : public CatalogueView
{
public:
    QList<QByteArray> titles;
    QList<CatalogueError> errors;
    QList<QUrl> pages;
    QStringList captions;
    QStringList played;
    QStringList statuses;
    QByteArray selected;
    // Runs after each batch of titles has been appended.
    std::function<void()> onTitles;

    void appendTitles(TitleBatch batch) override
    {
        for (qsizetype i = 0; i < batch.size(); ++i)
            titles.append(batch.at(i).toByteArray());
        if (onTitles)
            onTitles();
    }
    void showStatus(const QString &text) override { statuses.append(text); }
    QByteArray selectedTitle() const override { return selected; }
    void setCaption(const QString &caption) override { captions.append(caption); }
    void play(const QString &address) override { played.append(address); }
    void showError(CatalogueError error) override { errors.append(error); }
    void openWebPage(const QUrl &url) override { pages.append(url); }
};
