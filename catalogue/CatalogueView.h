#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <vector>

enum class CatalogueError {
    ConnectFailed, // 00: no connection to the server
    CharsetFailed, // 01: the connection could not be switched to its character set
    QueryFailed,   // 02: the catalogue query failed
};

// What the catalogue is doing, for the status line: a value, worded where the status
// line's words are made.
struct CatalogueStatus
{
    enum class Kind {
        Quiet,      // nothing to say: listed, or failed with a box that said why
        Connecting, // a listing is on its way to the server
        Reading,    // its titles are coming; `listed` so far
        Cut,        // the listing stopped at `listed` titles, short of the whole catalogue
        Failed,     // the listing failed: F5 tries again
    };
    Kind kind = Kind::Quiet;
    qsizetype listed = 0;
    bool operator==(const CatalogueStatus &) const = default;
};

// Titles as the server sent them (in the connection's character set), packed into one block: a
// listing hands over many thousands at a time, and one allocation per title would dominate.
class TitleBatch
{
public:
    qsizetype size() const { return static_cast<qsizetype>(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    QByteArrayView at(qsizetype i) const
    {
        const qsizetype begin = i == 0 ? 0 : m_ends[i - 1];
        return QByteArrayView(m_bytes).sliced(begin, m_ends[i] - begin);
    }
    qsizetype byteSize() const { return m_bytes.size(); }
    void append(QByteArrayView title)
    {
        m_bytes.append(title);
        m_ends.push_back(m_bytes.size());
    }
    // Room for about this much, so that filling the batch does not copy it over and
    // over as it grows.
    void reserve(qsizetype titles, qsizetype bytes)
    {
        m_ends.reserve(static_cast<size_t>(titles));
        m_bytes.reserve(bytes);
    }

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_ends; // title i ends at m_ends[i]
};

// The window as the catalogue routines see it. The real window implements it;
// tests use a recording fake.
class CatalogueView
{
public:
    virtual ~CatalogueView() = default;

    // A listing's titles are coming: those listed before go.
    virtual void beginTitles() = 0;
    // Appends the titles at the end of the list. The view may keep the batch.
    virtual void appendTitles(TitleBatch titles) = 0;
    // What the catalogue is doing, for the status line; Quiet when it is done.
    virtual void showStatus(CatalogueStatus status) = 0;
    // Plays the address found for `entry`, the bytes the lookup was handed; `title` is
    // the title as the server stores it, decoded for people (it can differ from the
    // entry in letter case or trailing spaces, where the server's collation treats
    // those as equal).
    virtual void play(const QString &address, const QString &title, const QByteArray &entry) = 0;
    // A modal error box; returns when the user has dismissed it.
    virtual void showError(CatalogueError error) = 0;
    virtual void openWebPage(const QUrl &url) = 0;
};
