#pragma once

#include "CatalogueView.h"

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
    QByteArray selected;
    int pumps = 0;
    // Runs on every turn of the event loop; returning false says the window is gone.
    std::function<bool()> onPump;

    void appendTitles(TitleBatch batch) override
    {
        for (qsizetype i = 0; i < batch.size(); ++i)
            titles.append(batch.at(i).toByteArray());
    }
    bool letEventsRun() override
    {
        ++pumps;
        return onPump ? onPump() : true;
    }
    QByteArray selectedTitle() const override { return selected; }
    void setCaption(const QString &caption) override { captions.append(caption); }
    void play(const QString &address) override { played.append(address); }
    void showError(CatalogueError error) override { errors.append(error); }
    void openWebPage(const QUrl &url) override { pages.append(url); }
};
