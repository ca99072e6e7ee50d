#pragma once

#include <QLocalServer>
#include <QObject>

// One player at a time: a second start asks the running one to bring its window to
// the front, and ends. The meeting point is a local socket in the user's runtime
// directory.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Start {
        HandedOver, // a running player took the request: this start ends (status 0)
        NoAnswer,   // a running player took the connection but never answered
        Run,        // this one runs, and answers later starts if none else does
    };

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);

    // With `newWindow`, this start runs whatever is running already.
    Start start(bool newWindow);

    // Later starts no longer find this one (its window is gone, it is on its way out).
    void close();

    // $XDG_RUNTIME_DIR/<id>.
    static QString socketPathFor(const QString &appId);

Q_SIGNALS:
    // A later start asked for the window.
    void activationRequested();

private:
    void listen();
    void onNewConnection();

    QString m_path;
    QLocalServer *m_server = nullptr;
};
