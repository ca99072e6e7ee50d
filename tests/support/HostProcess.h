#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <memory>

// A program of the machine the tests run on, for their fixtures: the mariadb client,
// ffmpeg, the Python servers, scripts/testdb. Started as a QProcess; under Wine, where
// a Linux program can be started but neither waited for nor stopped, through
// tests/support/hostbridge.py, named by the variable VORMILA_TEST_HOST (HOST:PORT).
// The waits block, as QProcess's do.
class HostProcess
{
public:
    HostProcess();
    // Kills the program if it still runs.
    ~HostProcess();

    // Runs `program` and waits for it: its exit code, or -1 if it did not start or
    // ended on a signal.
    static int execute(const QString &program, const QStringList &arguments);

    void setWorkingDirectory(const QString &directory) { m_directory = directory; }
    // What the program writes on its error output goes to the test's instead of being
    // kept for readAllStandardError().
    void forwardErrors() { m_forwardErrors = true; }

    void start(const QString &program, const QStringList &arguments);
    bool waitForStarted(int msecs = 30000);
    void write(const QByteArray &data);
    void closeWriteChannel();
    // Whether more output came within `msecs`.
    bool waitForReadyRead(int msecs = 30000);
    bool canReadLine() const;
    QByteArray readLine();
    QByteArray readAllStandardOutput();
    QByteArray readAllStandardError();
    bool waitForFinished(int msecs = 30000);
    // Whether it ran to its end and said it succeeded.
    bool succeeded() const;
    void kill();

private:
    bool bridged() const { return m_bridge != nullptr; }
    // Reads what the bridge sent within `msecs`; false once nothing more can come.
    bool receive(int msecs);
    void send(char kind, const QByteArray &payload = {});

    QProcess m_process;
    std::unique_ptr<QTcpSocket> m_bridge;
    QString m_directory;
    bool m_forwardErrors = false;
    // The bridge's side of it.
    QByteArray m_frames;
    QByteArray m_output;
    QByteArray m_errors;
    enum class Stage { NotStarted, Started, FailedToStart, Finished };
    Stage m_stage = Stage::NotStarted;
    int m_exitCode = -1;
    bool m_signalled = false;
};
