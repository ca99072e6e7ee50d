/*
 * Feeds fixed strings to the player's text parsers and compares what they return, without starting
 * an engine. Single log lines go to listedTrackOf(), saysTimedOut() and failedRenditionOf(). The
 * last test joins the steps: parsed listing lines fill a BitrateTable, which tracksOf() then uses
 * with a track-list built in the test to give tracks their rendition numbers. The table has to be
 * filled before tracksOf() is called, as the list itself carries no bit rates.
 */
#include "MpvLog.h"
#include "MpvTracks.h"

#include <QtTest>
#include <cerrno>

// What the engine says in words, read as the player reads it: log lines in the shapes
// mpv 0.35 and FFmpeg 5 write them (each ends with its newline), and a track-list of an
// adaptive stream with no bit rates of its own, whose renditions the log's listing names.
class EngineTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest pairs a slot with its rows by name: X_data() fills the table, then X() runs once per
    // row. Rename both together, or QFETCH finds no data.
    void listedTrack_data();
    void listedTrack();
    void networkWarnings_data();
    void networkWarnings();
    void renditionsFromTheListing_data();
    void renditionsFromTheListing();
};

void EngineTextTest::listedTrack_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("id");
    QTest::addColumn<quint64>("bitrate");
    const int video = int(MediaTrack::Kind::Video), audio = int(MediaTrack::Kind::Audio);
    QTest::newRow("selected video")
        << QByteArray(" (+) Video --vid=1 (h264 640x360 25.000fps) (950 kbps)\n") << true << video
        << 1 << quint64(950000);
    // No (+) marker and a two-digit id: an unselected track counts too. A kilobit is 1000 bits
    // here, so 2290 kbps becomes 2290000.
    QTest::newRow("another rendition")
        << QByteArray("     Video --vid=12 (h264 320x180 25.000fps) (2290 kbps)\n") << true << video
        << 12 << quint64(2290000);
    QTest::newRow("audio with language and title")
        << QByteArray(" (+) Audio --aid=2 --alang=chi '国语' (aac 2ch 48000Hz) (128 kbps)\n")
        << true << audio << 2 << quint64(128000);
    QTest::newRow("a file, no bit rate")
        << QByteArray(" (+) Video --vid=1 (*) (h264 320x240 25.000fps)\n") << false << 0 << 0
        << quint64(0);
    // The rate stands inside the quoted title and the line ends with the codec's brackets, so
    // finding "kbps)" somewhere in a line is not enough.
    QTest::newRow("a title that looks like one")
        << QByteArray(" (+) Video --vid=1 'Trailer (720 kbps)' (h264 1280x720 25.000fps)\n")
        << false << 0 << 0 << quint64(0);
    QTest::newRow("subtitles") << QByteArray(" (+) Subs  --sid=1 'English' (webvtt) (3 kbps)\n")
                               << false << 0 << 0 << quint64(0);
    // Ends in the same "(950 kbps)" as a track line, so the ending alone does not make a track
    // either.
    QTest::newRow("playback line")
        << QByteArray("AV: 00:00:01 / 00:00:06 (16%) A-V:  0.000 Cache: 5.0s/650KB (950 kbps)\n")
        << false << 0 << 0 << quint64(0);
}

void EngineTextTest::listedTrack()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, listed);
    const std::optional<ListedTrack> track = listedTrackOf(line);
    QCOMPARE(track.has_value(), listed);
    // Rows that expect no track stop here: the optional is empty and must not be dereferenced.
    // Their zeros for kind, id and bit rate are only fillers.
    if (!listed)
        return;
    QFETCH(int, kind);
    QFETCH(int, id);
    QFETCH(quint64, bitrate);
    QCOMPARE(int(track->kind), kind);
    QCOMPARE(track->id, id);
    QCOMPARE(track->bitrate, bitrate);
}

void EngineTextTest::networkWarnings_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<int>("failedRendition"); // -1: none
    QTest::newRow("read timed out")
        << QByteArray("Will reconnect at 1048576 in 0 second(s), error=Connection timed out.\n")
        << true << -1;
    // FFmpeg where the C library has no words for ETIMEDOUT (Windows'): its number.
    QTest::newRow("read timed out, by number")
        << ("Will reconnect at 1048576 in 0 second(s), error=Error number " +
            QByteArray::number(-ETIMEDOUT) + " occurred.\n")
        << true << -1;
    // Built from the platform's own constant: where ETIMEDOUT is 110, the row above says -110 and
    // this one -111. The number has to be compared, not just the wording.
    QTest::newRow("another error, by number")
        << ("Will reconnect at 0 in 1 second(s), error=Error number " +
            QByteArray::number(-ETIMEDOUT - 1) + " occurred.\n")
        << false << -1;
    QTest::newRow("segment of the second rendition")
        << QByteArray("Failed to open segment 3 of playlist 1\n") << false << 1;
    // Playlists count from 0, so 0 is a real answer and differs from no rendition at all. The
    // segment's number, 1234, must not be taken for it.
    QTest::newRow("segment of the first, late in the film")
        << QByteArray("Failed to open segment 1234 of playlist 0\n") << false << 0;
    // Names a playlist as well, but without a failed segment it yields no rendition.
    QTest::newRow("reload, not a segment")
        << QByteArray("Failed to reload playlist 1\n") << false << -1;
    QTest::newRow("refused") << QByteArray("Will reconnect at 0 in 1 second(s), error=Connection "
                                           "refused.\n")
                             << false << -1;
    QTest::newRow("cut short") << QByteArray(
                                      "Stream ends prematurely at 524288, should be 1048576\n")
                               << false << -1;
}

void EngineTextTest::networkWarnings()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, timedOut);
    QFETCH(int, failedRendition);
    QCOMPARE(saysTimedOut(line), timedOut);
    QCOMPARE(failedRenditionOf(line).value_or(-1), failedRendition);
}

void EngineTextTest::renditionsFromTheListing_data()
{
    // Each video track's rendition, then each audio track's, by id.
    QTest::addColumn<QByteArrayList>("listing");
    // Entry i belongs to the track with id i + 1, and the list's length also sets how many tracks
    // the test puts in the track-list.
    QTest::addColumn<QList<int>>("videoRenditions");
    QTest::addColumn<QList<int>>("audioRenditions");
    // The audio tracks listed in the other order than the videos: paired by bit rate,
    // not by place.
    QTest::newRow("each variant its sound")
        << QByteArrayList{" (+) Video --vid=1 (h264 640x360 25.000fps) (950 kbps)\n",
                          "     Video --vid=2 (h264 320x180 25.000fps) (290 kbps)\n",
                          " (+) Audio --aid=1 (aac 1ch 44100Hz) (290 kbps)\n",
                          "     Audio --aid=2 (aac 1ch 44100Hz) (950 kbps)\n"}
        << QList<int>{0, 1} << QList<int>{1, 0};
    // One sound for a ladder of three: it belongs to none of them.
    QTest::newRow("one sound for all")
        << QByteArrayList{" (+) Video --vid=1 (h264 1280x720 25.000fps) (2100 kbps)\n",
                          "     Video --vid=2 (h264 640x360 25.000fps) (800 kbps)\n",
                          "     Video --vid=3 (h264 320x180 25.000fps) (300 kbps)\n",
                          " (+) Audio --aid=1 (aac 2ch 48000Hz) (128 kbps)\n"}
        << QList<int>{0, 1, 2} << QList<int>{-1};
}

void EngineTextTest::renditionsFromTheListing()
{
    QFETCH(QByteArrayList, listing);
    QFETCH(QList<int>, videoRenditions);
    QFETCH(QList<int>, audioRenditions);
    BitrateTable table;
    for (const QByteArray &line : listing)
        table.note(listedTrackOf(line).value());
    // mpv 0.35's track-list of the stream: no hls-bitrate.
    QByteArray json = "[";
    for (qsizetype i = 0; i < videoRenditions.size(); ++i)
        json += QByteArray(R"({"id":%1,"type":"video","selected":%2},)")
                    .replace("%1", QByteArray::number(i + 1))
                    .replace("%2", i == 0 ? "true" : "false");
    for (qsizetype i = 0; i < audioRenditions.size(); ++i)
        json += QByteArray(R"({"id":%1,"type":"audio","selected":%2},)")
                    .replace("%1", QByteArray::number(i + 1))
                    .replace("%2", i == 0 ? "true" : "false");
    // Each entry was written with a comma after it, and JSON allows none before the closing
    // bracket. With no tracks at all this would remove the opening bracket, so a row needs at
    // least one.
    json.chop(1);
    json += "]";
    QList<int> videos, audios;
    // Results are compared by place, so tracksOf() must return the tracks of a kind in id order.
    // In the first row audio 1, at 290 kbps, matches video 2 and gets rendition 1; audio 2 gets 0.
    for (const MediaTrack &track : tracksOf(json, true, table))
        (track.kind == MediaTrack::Kind::Video ? videos : audios).append(track.rendition);
    QCOMPARE(videos, videoRenditions);
    QCOMPARE(audios, audioRenditions);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(EngineTextTest)
#include "tst_enginetext.moc"
