// The player's rules that need no display and no engine: which addresses it plays,
// the words of its status line, what it remembers of each title and how it writes that.

#include "FilePrivacy.h"
#include "Playback.h"
#include "PlayerMemory.h"
#include "ResumeKeeper.h"
#include "StatusLine.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>
#include <mutex>

// Table-driven checks of the player's pure logic, run through Qt Test with no window and no
// engine. Each data slot fills a table, and the slot of the same name runs once for each row,
// fetching columns by name; the metatypes declared here let the project's own structs travel in
// those columns. Address rows go straight to the gate, status rows are copied into StatusFacts and
// StatusSlots and compared with the finished sentence, and resume rows are small scripts replayed
// against a real ResumeKeeper. The tests share no state: those that write files make their own
// temporary folder.
Q_DECLARE_METATYPE(CatalogueStatus)
Q_DECLARE_METATYPE(StatusSlots)
Q_DECLARE_METATYPE(WriteProblem)

class PlayerRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs the slots by name: NAME_data runs first and NAME then runs once for each row
    // it added. Renaming one without the other leaves the test without its table, and its QFETCH
    // calls fail.
    void addressGate_data();
    void addressGate();
    void statusWords_data();
    void statusWords();
    void statusWithoutSoundDevice_data();
    void statusWithoutSoundDevice();
    void statusBoard_data();
    void statusBoard();
    void resumeRules_data();
    void resumeRules();
    // This slot has no data partner, so it runs once, as does writesOffTheWindowsThread().
    void stateFile();
    void memoryFormats_data();
    void memoryFormats();
    void writesOffTheWindowsThread();
};

// The table runs on every platform, so a row whose answer depends on the platform takes `windows`
// or `!windows` as its expected value instead of being left out.
void PlayerRulesTest::addressGate_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("playable");
    const bool windows = QSysInfo::productType() == QLatin1String("windows");
    // The address serves as the row's tag too, so a failure names the address at fault. It is
    // taken as a C string, which ends at the first NUL; the rows with a NUL inside are therefore
    // built by hand further down.
    const auto row = [](const char *address, bool playable) {
        QTest::newRow(address) << QString::fromUtf8(address) << playable;
    };
    row("http://example.org/a.mp4", true);
    // The scheme is matched whatever its case.
    row("HTTPS://example.org/a.mp4", true);
    row("rtsp://cam.example/live", true);
    row("rtsps://cam.example/live", true);
    row("rtmp://media.example/app/stream", true);
    row("rtmps://media.example/app/stream", true);
    row("mms://media.example/a", true);
    row("mmsh://media.example/a", true);
    row("mmst://media.example/a", true);
    row("file:///srv/films/a.mp4", true);
    // A path from the root counts as absolute only away from Windows, where a full path needs its
    // drive.
    row("/srv/电影/星际穿越.mp4", !windows);
    // Spaces and Chinese characters are accepted as typed, with no percent-encoding asked of the
    // user.
    row("http://example.org/电影 第1集.mp4", true);
    row("file:///srv/电影/第 1 集.mp4", true);
    row("", false);
    row("relative/a.mp4", false);
    // Three slashes leave the host empty: right for file, refused for http.
    row("http:///nohost.mp4", false);
    // From here to ytdl the addresses have the shape of a URL but name something other than a file
    // or a network stream, so the scheme alone must be enough to refuse them.
    row("av://lavfi:color", false);
    row("lavfi://color", false);
    row("edl://a.mp4,0,1", false);
    row("fd://0", false);
    row("memory://abc", false);
    row("mf://*.jpg", false);
    row("ytdl://abc", false);
    // A file address may name localhost, which is this machine; any other host, as in the next
    // row, is refused.
    row("file://localhost/srv/films/a.mp4", true);
    row("file://nas.example/films/a.mp4", false);
    // A path in the platform's own form: a drive's on Windows, a root's elsewhere. A
    // UNC path reaches another machine on Windows, and is relative elsewhere.
    row("C:\\films\\a.mp4", windows);
    row("d:/电影/a.mp4", windows);
    // With no slash after the colon the path depends on the drive's current folder, so it is
    // relative and refused on Windows as well as elsewhere.
    row("C:films\\a.mp4", false);
    row("\\\\nas.example\\films\\a.mp4", false);
    row("\\\\?\\C:\\films\\a.mp4", false);
    // The engine would read these only up to the NUL: a host other than the one checked.
    QTest::newRow("NUL in the authority")
        << QStringLiteral("mms://l@5") + QChar(0) + QStringLiteral("@@@#") << false;
    QTest::newRow("NUL after a path") << QStringLiteral("/srv/a.mp4") + QChar(0) << false;
    // Found by fuzzing: the host is 6 to one reading and empty to another.
    QTest::newRow("NULs between two @")
        << QString::fromLatin1(QByteArray::fromBase64(
               "cnRzcDovL0A2AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABAOg=="))
        << false;
    // With two @ signs, one reader may take evil.example for the host and another good.example.
    // The gate refuses such an address instead of picking a reading; a single @ after a user and
    // password, as in the next row, is fine.
    row("http://user@evil.example@good.example/a.mp4", false);
    row("http://user:pw@good.example/a.mp4", true);
    // Past the first slash of the path an @ no longer separates a user from a host, so it is
    // allowed.
    row("http://good.example/a@b.mp4", true);
    // Control characters are refused even inside the path: a line feed here, DEL in the next row.
    row("http://example.org/a\n.mp4", false);
    row("http://example.org/a\x7f.mp4", false);
}

// The tag shows the address and the comparison shows both answers, so a failing row needs no
// further message.
void PlayerRulesTest::addressGate()
{
    QFETCH(QString, address);
    QFETCH(bool, playable);
    QCOMPARE(Playback::isPlayableAddress(address), playable);
}

// Every word the status line says of the playback, and the catalogue's beside it.
void PlayerRulesTest::statusWords_data()
{
    // Each row below must stream its values in the order of these columns, and statusWords()
    // fetches them by these names. A new column therefore has to be added to every row, to the row
    // helper and to the fetches.
    QTest::addColumn<Playback::Phase>("phase");
    QTest::addColumn<Playback::Failure>("failure");
    QTest::addColumn<QString>("fact"); // the failure's detail, or the address refused
    QTest::addColumn<bool>("awaiting");
    QTest::addColumn<QSize>("rendition");
    QTest::addColumn<double>("resumedFrom");
    // A fill of -1 means that it is not known, while 0 is a real value and is shown as 0%.
    QTest::addColumn<int>("fill");
    QTest::addColumn<bool>("automatic"); // the rendition chosen by 自动
    QTest::addColumn<qint64>("speed");   // bytes a second coming in while waiting
    QTest::addColumn<CatalogueStatus>("catalogue");
    QTest::addColumn<QString>("words");

    using P = Playback::Phase;
    using F = Playback::Failure;
    using C = Playback::FailureCause;
    using R = PlayerEngine::EndReason;
    // Failures come in two shapes: playback that ended for a reason of the engine's, built here,
    // and one with a cause of its own, built by the next helper, where R::Finished only fills the
    // field.
    const auto ended = [](R reason) { return F{C::Ended, reason, {}}; };
    const auto because = [](C cause) { return F{cause, R::Finished, {}}; };
    // Covers the rows in which only the phase, the failure and the fact matter. The other columns
    // get values that add no words: nothing awaited, no picture size, no resume point, unknown
    // fill, a picked rendition, no speed and a default catalogue.
    const auto row = [](const char *tag, P phase, const char *words, F failure = {},
                        const QString &fact = {}) {
        QTest::newRow(tag) << phase << failure << fact << false << QSize() << 0.0 << -1 << false
                           << qint64(0) << CatalogueStatus() << QString::fromUtf8(words);
    };
    row("idle", P::Idle, "就绪");
    row("opening", P::Opening, "正在打开…");
    row("playing", P::Playing, "正在播放");
    row("paused", P::Paused, "已暂停");
    // Without a fill the sentence ends in an ellipsis; compare the 40 % row below.
    row("buffering, fill unknown", P::Buffering, "正在缓冲…");
    row("stopped", P::Stopped, "已停止");
    row("ended", P::Ended, "播放结束");
    row("no address", P::Failed, "没有可播放的地址", because(C::NoAddress));
    // The refused address reaches the sentence through the fact column, which statusWords() copies
    // into facts.address.
    row("refused", P::Failed, "不支持的地址：av://lavfi:color", because(C::Refused),
        QStringLiteral("av://lavfi:color"));
    row("no engine", P::Failed, "播放引擎无法启动", because(C::NoEngine));
    // From here on the cause is C::Ended, and the words after the colon depend on the end reason
    // alone.
    row("cannot open", P::Failed, "无法播放：无法打开该地址", ended(R::CannotOpen));
    row("unknown format", P::Failed, "无法播放：无法识别的媒体格式", ended(R::UnknownFormat));
    row("nothing to play", P::Failed, "无法播放：其中没有可播放的音视频", ended(R::NothingToPlay));
    row("no video output", P::Failed, "无法播放：无法显示视频", ended(R::NoVideoOutput));
    row("no audio output", P::Failed, "无法播放：无法播放声音", ended(R::NoAudioOutput));
    row("timed out", P::Failed, "无法播放：网络连接超时", ended(R::TimedOut));
    row("cut off", P::Failed, "无法播放：数据在中途中断", ended(R::CutOff));
    row("empty playlist", P::Failed, "无法播放：播放列表中没有可播放的内容",
        ended(R::EmptyPlaylist));
    // For a reason without words of its own, the detail carried in the failure is quoted in
    // brackets.
    row("engine's own error", P::Failed, "无法播放：播放出错（invalid parameter）",
        {C::Ended, R::OtherError, QStringLiteral("invalid parameter")});

    QTest::newRow("buffering, 40 % of what it needs")
        << P::Buffering << F{} << QString() << false << QSize() << 0.0 << 40 << false << qint64(0)
        << CatalogueStatus() << QStringLiteral("正在缓冲 40%");
    // The fraction is dropped, so 40.5 s reads 00:40. The rendition is known here too, yet the
    // resume notice stands alone without its 720p.
    QTest::newRow("went on from before")
        << P::Playing << F{} << QString() << false << QSize(1280, 720) << 40.5 << -1 << false
        << qint64(0) << CatalogueStatus() << QStringLiteral("从 00:40 继续播放");
    // 3725 s is 1 h (3600) + 2 min (120) + 5 s, written 1:02:05; the hour appears only when there
    // is one.
    QTest::newRow("went on from over an hour in")
        << P::Playing << F{} << QString() << false << QSize() << 3725.0 << -1 << false << qint64(0)
        << CatalogueStatus() << QStringLiteral("从 1:02:05 继续播放");
    // An awaited address outranks the phase: the old title is still paused, but the line already
    // speaks of the next one.
    QTest::newRow("an address on its way, over what plays")
        << P::Paused << F{} << QString() << true << QSize() << 0.0 << -1 << false << qint64(0)
        << CatalogueStatus() << QStringLiteral("正在打开…");
    // While idle with nothing asked for, the catalogue's words take the place of 就绪 instead of
    // following it.
    QTest::newRow("the catalogue, nothing asked for yet")
        << P::Idle << F{} << QString() << false << QSize() << 0.0 << -1 << false << qint64(0)
        << CatalogueStatus{CatalogueStatus::Kind::Reading} << QStringLiteral("正在读取片单…");
    // The count read so far, 300, is appended once there is one; the row above has none and shows
    // no number.
    QTest::newRow("the catalogue beside the phase")
        << P::Playing << F{} << QString() << false << QSize() << 0.0 << -1 << false << qint64(0)
        << CatalogueStatus{CatalogueStatus::Kind::Reading, 300}
        << QStringLiteral("正在播放 · 正在读取片单… 300");
    // The phase is still Idle, but an address is on its way, so the playback has something to say
    // and the catalogue's words follow it.
    QTest::newRow("the catalogue while the first address comes")
        << P::Idle << F{} << QString() << true << QSize() << 0.0 << -1 << false << qint64(0)
        << CatalogueStatus{CatalogueStatus::Kind::Reading}
        << QStringLiteral("正在打开… · 正在读取片单…");
    // The label is the picture's height, so 1280x720 gives 720p; 自动 is put before it only when the
    // automatic flag is set.
    QTest::newRow("自动, its rendition")
        << P::Playing << F{} << QString() << false << QSize(1280, 720) << 0.0 << -1 << true
        << qint64(0) << CatalogueStatus() << QStringLiteral("正在播放（自动 · 720p）");
    QTest::newRow("a rendition chosen")
        << P::Playing << F{} << QString() << false << QSize(640, 360) << 0.0 << -1 << false
        << qint64(0) << CatalogueStatus() << QStringLiteral("正在播放（360p）");
    // 59600 bytes a second is 59.6 KB at 1000 bytes each and rounds to 60; counting 1024 bytes to
    // the KB would give 58. The known rendition is not mentioned while buffering.
    QTest::newRow("waiting on a slow link")
        << P::Buffering << F{} << QString() << false << QSize(640, 360) << 0.0 << 40 << true
        << qint64(59600) << CatalogueStatus() << QStringLiteral("正在缓冲 40% · 60 KB/s");
    // A speed of 0 is left out instead of being shown as 0 KB/s, while a fill of 0 is still shown.
    QTest::newRow("waiting, nothing coming")
        << P::Buffering << F{} << QString() << false << QSize() << 0.0 << 0 << true << qint64(0)
        << CatalogueStatus() << QStringLiteral("正在缓冲 0%");
}

// Copies the row into the two structs that statusLine() reads. Fields not set here, such as the
// missing sound device and the write problem, keep their defaults, so the expected sentences rely
// on those defaults adding no words.
void PlayerRulesTest::statusWords()
{
    QFETCH(Playback::Phase, phase);
    QFETCH(Playback::Failure, failure);
    QFETCH(QString, fact);
    QFETCH(bool, awaiting);
    QFETCH(QSize, rendition);
    QFETCH(double, resumedFrom);
    QFETCH(int, fill);
    QFETCH(bool, automatic);
    QFETCH(qint64, speed);
    QFETCH(CatalogueStatus, catalogue);
    QFETCH(QString, words);

    StatusFacts facts;
    facts.phase = phase;
    facts.failure = failure;
    facts.address = fact;
    facts.awaitingAddress = awaiting;
    facts.rendition = rendition;
    facts.resumedFrom = resumedFrom;
    facts.bufferFill = fill;
    facts.automatic = automatic;
    facts.bufferSpeed = speed;
    StatusSlots board;
    board.catalogue = catalogue;
    QCOMPARE(statusLine(facts, board), words);
}

// A title that plays without a sound device says so for as long as it is open, and
// only then.
void PlayerRulesTest::statusWithoutSoundDevice_data()
{
    // There is no column for the missing device, since statusWithoutSoundDevice() sets it for
    // every row. The rows without the notice thus show that the phase or an awaited address holds
    // it back.
    QTest::addColumn<Playback::Phase>("phase");
    QTest::addColumn<int>("fill");
    QTest::addColumn<double>("resumedFrom");
    QTest::addColumn<bool>("awaiting");
    QTest::addColumn<CatalogueStatus>("catalogue");
    QTest::addColumn<QString>("words");

    using P = Playback::Phase;
    const QString silent = QStringLiteral(" · 没有可用的声音设备，静音播放");
    QTest::newRow("playing") << P::Playing << -1 << 0.0 << false << CatalogueStatus()
                             << QStringLiteral("正在播放") + silent;
    QTest::newRow("paused") << P::Paused << -1 << 0.0 << false << CatalogueStatus()
                            << QStringLiteral("已暂停") + silent;
    QTest::newRow("buffering") << P::Buffering << 40 << 0.0 << false << CatalogueStatus()
                               << QStringLiteral("正在缓冲 40%") + silent;
    // The notice follows the resume words just as it follows the plain phase.
    QTest::newRow("went on from before") << P::Playing << -1 << 40.5 << false << CatalogueStatus()
                                         << QStringLiteral("从 00:40 继续播放") + silent;
    // The notice belongs to the playback, so it comes before the catalogue's words.
    QTest::newRow("beside the catalogue's")
        << P::Playing << -1 << 0.0 << false << CatalogueStatus{CatalogueStatus::Kind::Reading, 300}
        << QStringLiteral("正在播放") + silent + QStringLiteral(" · 正在读取片单… 300");
    QTest::newRow("opening: not known yet")
        << P::Opening << -1 << 0.0 << false << CatalogueStatus() << QStringLiteral("正在打开…");
    // The old title is still playing silently, but the line already speaks of the next one, whose
    // sound is not known yet, so the notice goes.
    QTest::newRow("the next title on its way")
        << P::Playing << -1 << 0.0 << true << CatalogueStatus() << QStringLiteral("正在打开…");
    QTest::newRow("ended") << P::Ended << -1 << 0.0 << false << CatalogueStatus()
                           << QStringLiteral("播放结束");
    QTest::newRow("stopped") << P::Stopped << -1 << 0.0 << false << CatalogueStatus()
                             << QStringLiteral("已停止");
}

// The same route as statusWords(), with the device flag always on and the failure and rendition
// left at their defaults.
void PlayerRulesTest::statusWithoutSoundDevice()
{
    QFETCH(Playback::Phase, phase);
    QFETCH(int, fill);
    QFETCH(double, resumedFrom);
    QFETCH(bool, awaiting);
    QFETCH(CatalogueStatus, catalogue);
    QFETCH(QString, words);

    StatusFacts facts;
    facts.phase = phase;
    facts.bufferFill = fill;
    facts.resumedFrom = resumedFrom;
    facts.awaitingAddress = awaiting;
    facts.soundDeviceMissing = true;
    StatusSlots board;
    board.catalogue = catalogue;
    QCOMPARE(statusLine(facts, board), words);
}

// The board's slots beside the playback's words: each slot's words, said in one order
// whoever set them, and a slot set aside leaves the others as they were.
void PlayerRulesTest::statusBoard_data()
{
    QTest::addColumn<Playback::Phase>("phase");
    QTest::addColumn<StatusSlots>("board");
    QTest::addColumn<WriteProblem>("write"); // the keeper's
    QTest::addColumn<QString>("words");

    using P = Playback::Phase;
    using C = WriteProblem::Cause;
    using M = PassingMessage::Kind;
    using S = SequenceNotice::Kind;
    // The path is only text for the sentence; no file is created there.
    const QString settings = QStringLiteral("/home/u/.config/vormila/vormila.ini");
    // How the file is made private is the platform's to say.
    const QString warning =
        QStringLiteral("设置文件 /home/u/.config/vormila/vormila.ini 可被其他用户读取，"
                       "其中的密码未使用（%1）")
            .arg(FilePrivacy::advice(settings));
    // Builds a board from its four slots in the struct's own order: catalogue, sequence notice,
    // path of the exposed settings file, passing message. An empty path and default values leave
    // their slots silent.
    const auto onBoard = [](CatalogueStatus catalogue, SequenceNotice sequence, QString exposed,
                            PassingMessage message) {
        return StatusSlots{catalogue, sequence, exposed, message};
    };
    const CatalogueStatus quiet;
    // As with the catalogue, a warning with the player idle replaces 就绪 instead of following it.
    QTest::newRow("the settings warning alone, nothing asked for yet")
        << P::Idle << onBoard(quiet, {}, settings, {}) << WriteProblem() << warning;
    // The number in the notice is the seconds left, shown in brackets after the title.
    QTest::newRow("a countdown beside the settings warning")
        << P::Ended << onBoard(quiet, {S::UpNext, QStringLiteral("Green"), 5}, settings, {})
        << WriteProblem() << QStringLiteral("播放结束 · 即将播放：Green（5 秒） · ") + warning;
    QTest::newRow("a title skipped beside the settings warning")
        << P::Opening << onBoard(quiet, {S::Skipped, QStringLiteral("Refused")}, settings, {})
        << WriteProblem() << QStringLiteral("正在打开… · 已跳过：Refused · ") + warning;
    // The one row in the Failed phase; statusBoard() gives it the NoAddress cause, which its first
    // words come from. The notice adds two parts: the title skipped, and that nothing follows.
    QTest::newRow("nothing after the title skipped")
        << P::Failed << onBoard(quiet, {S::NothingNext, QStringLiteral("Empty")}, {}, {})
        << WriteProblem()
        << QStringLiteral("没有可播放的地址 · 已跳过：Empty · 没有可以播放的下一部");
    QTest::newRow("connecting, then a listing that failed")
        << P::Idle << onBoard({CatalogueStatus::Kind::Connecting}, {}, {}, {}) << WriteProblem()
        << QStringLiteral("正在连接服务器…");
    QTest::newRow("a listing that failed, beside the warning")
        << P::Idle << onBoard({CatalogueStatus::Kind::Failed}, {}, settings, {}) << WriteProblem()
        << QStringLiteral("片单读取失败，按 F5 重试 · ") + warning;
    // The count has another meaning here: it is how many titles were listed before the list was
    // cut, not progress.
    QTest::newRow("a listing cut short")
        << P::Playing << onBoard({CatalogueStatus::Kind::Cut, 50000}, {}, {}, {}) << WriteProblem()
        << QStringLiteral("正在播放 · 片单过长，只列出了前 50000 部");
    // Fixes the whole order: playback, catalogue, sequence, settings warning, write problem,
    // passing message. The write problem comes from the facts and not from the board, yet it is
    // said between two of the board's slots.
    QTest::newRow("every slot, in their order")
        << P::Paused
        << onBoard({CatalogueStatus::Kind::Reading, 300}, {S::UpNext, QStringLiteral("Blue"), 2},
                   settings, {M::ScreenshotSaved, QStringLiteral("/tmp/a.png")})
        << WriteProblem{C::DiskFull}
        << QStringLiteral("已暂停 · 正在读取片单… 300 · 即将播放：Blue（2 秒） · ") + warning +
               QStringLiteral(" · 无法保存播放位置：磁盘已满 · 截图已保存：/tmp/a.png");
    QTest::newRow("memory: a read-only folder")
        << P::Playing << StatusSlots() << WriteProblem{C::ReadOnlyFolder}
        << QStringLiteral("正在播放 · 无法保存播放位置：文件夹是只读的");
    QTest::newRow("memory: no permission")
        << P::Playing << StatusSlots() << WriteProblem{C::NoPermission}
        << QStringLiteral("正在播放 · 无法保存播放位置：没有写入权限");
    QTest::newRow("memory: the writer did not say why")
        << P::Playing << StatusSlots() << WriteProblem{C::WriteFailed}
        << QStringLiteral("正在播放 · 无法保存播放位置：写入失败");
    // With the player idle, a passing message also stands alone.
    QTest::newRow("screenshot: no picture")
        << P::Idle << onBoard(quiet, {}, {}, {M::NoPicture}) << WriteProblem()
        << QStringLiteral("无法截图：没有画面");
    // A failed screenshot leaves the text slot empty and carries a WriteProblem of its own,
    // separate from the keeper's in the next column; the same causes serve both.
    QTest::newRow("screenshot: the folder cannot be made")
        << P::Paused << onBoard(quiet, {}, {}, {M::ScreenshotFailed, {}, {C::CannotCreateFolder}})
        << WriteProblem() << QStringLiteral("已暂停 · 无法保存截图：无法创建文件夹");
    // For C::Other the detail is shown as it came, without being translated.
    QTest::newRow("screenshot: in the system's words")
        << P::Paused
        << onBoard(quiet, {}, {},
                   {M::ScreenshotFailed, {}, {C::Other, QStringLiteral("I/O error")}})
        << WriteProblem() << QStringLiteral("已暂停 · 无法保存截图：I/O error");
}

// The board is taken whole from the row, while the write problem goes into the facts, since it is
// the keeper's and not one of the board's slots.
void PlayerRulesTest::statusBoard()
{
    QFETCH(Playback::Phase, phase);
    QFETCH(StatusSlots, board);
    QFETCH(WriteProblem, write);
    QFETCH(QString, words);

    StatusFacts facts;
    facts.phase = phase;
    // A failure needs a cause before it can be put into words, and the table has no column for it.
    if (phase == Playback::Phase::Failed)
        facts.failure.cause = Playback::FailureCause::NoAddress;
    facts.writeProblem = write;
    QCOMPARE(statusLine(facts, board), words);
}

void PlayerRulesTest::resumeRules_data()
{
    // The memory file before the first start (null: none), "A" for A's key.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("steps"); // see resumeRules()

    // Null, not just empty: resumeRules() writes no file for it, whereas the empty array in the
    // last row produces a file of no bytes.
    const QByteArray none;
    // The kept step reads the file before the restart, so the pause alone must have saved the
    // place, without help from closing.
    QTest::newRow("kept on pause, after a restart")
        << none << QStringLiteral("open A 0, at 40, pause, kept A 40, restart, open A 40");
    // There is no pause before the restart, so the keeper has to save the last position as it is
    // destroyed.
    QTest::newRow("kept on closing")
        << none << QStringLiteral("open A 0, at 40, restart, open A 40");
    QTest::newRow("kept by Stop: played again, it goes on")
        << none << QStringLiteral("open A 0, at 40, stop, open A 40");
    QTest::newRow("kept when broken off")
        << none << QStringLiteral("open A 0, at 40, fail, open A 40");
    // Opening B must store A's 40 before B's positions arrive, and opening A again must store B's
    // 20.
    QTest::newRow("switching titles")
        << none << QStringLiteral("open A 0, at 40, open B 0, at 20, open A 40, open B 20");
    // 20 s of 30 would be worth keeping in a longer title; the title's length alone rules it out.
    QTest::newRow("shorter than a minute")
        << none << QStringLiteral("open short 0, at 20, pause, restart, open short 0");
    QTest::newRow("within the first 5 s")
        << none << QStringLiteral("open A 0, at 3, pause, restart, open A 0");
    // The pause stores 40, and the later stop at 2 must remove it; simply skipping the save would
    // leave the old 40 to resume from.
    QTest::newRow("back within the first 5 s")
        << none << QStringLiteral("open A 0, at 40, pause, at 2, stop, open A 0");
    // For 90 s the last 5 % starts at 85.5 s, so 87 counts as finished although the end was not
    // reached.
    QTest::newRow("within the last 5 %: finished")
        << none << QStringLiteral("open A 0, at 87, pause, restart, open A 0, marked A finished");
    // Reaching the end replaces the 40 kept by the pause, so the title starts from 0 and carries
    // the finished mark across the restart.
    QTest::newRow("played to its end: finished")
        << none
        << QStringLiteral("open A 0, at 40, pause, end, open A 0, restart, marked A finished");
    QTest::newRow("in progress, with its length")
        << none << QStringLiteral("open A 0, at 45, pause, restart, marked A 45/90");
    // The rule for short titles concerns only the place to go on from; the finished mark is still
    // given.
    QTest::newRow("a short title played to its end is finished")
        << none << QStringLiteral("open short 0, at 29, end, marked short finished");
    // Without a length there is no last 5 %, and even running to the end leaves neither a mark nor
    // a position.
    QTest::newRow("a title of no known length is never finished")
        << none << QStringLiteral("open live 0, at 400, pause, end, restart, marked live none");
    QTest::newRow("finished, back within its first seconds: still finished")
        << none << QStringLiteral("open A 0, end, open A 0, at 3, stop, marked A finished");
    // Past the first seconds the new position replaces the finished mark; in the row above, 3 s
    // was not enough for that.
    QTest::newRow("finished, watched again: in progress")
        << none << QStringLiteral("open A 0, end, open A 0, at 30, stop, marked A 30/90");
    // Watched to its end, played again and let go within its first seconds (Stop, a
    // pause and the program closed, another title): still 已看完, also for the next
    // start, and it starts from its beginning.
    QTest::newRow("finished, stopped in its first seconds again: finished from then on")
        << none
        << QStringLiteral("open A 0, at 60, at 89.5, end, open A 0, at 0.5, at 3, stop, restart, "
                          "marked A finished, open A 0");
    QTest::newRow("finished, paused in its first seconds again and closed")
        << none
        << QStringLiteral("open A 0, at 89.5, end, open A 0, at 2, pause, restart, "
                          "marked A finished, open A 0");
    // Here the keeper is told neither to pause nor to stop A: opening B is what settles A's state,
    // which must stay finished both in memory and on disk.
    QTest::newRow("finished, another title chosen in its first seconds again")
        << none
        << QStringLiteral("open A 0, at 89.5, end, open A 0, at 2, open B 0, at 20, stop, "
                          "marked A finished, marked B 20/90, restart, marked A finished");
    // A memory from elsewhere may hold a finished title with a place to go on from.
    QTest::newRow("finished and under way again: back in its first seconds, finished")
        << QByteArray(R"({"version":2,"titles":[{"key":"A","position":40,"length":90,)"
                      R"("finished":true,"played":100}]})")
        << QStringLiteral("open A 40, at 3, stop, marked A finished, restart, marked A finished, "
                          "open A 0");
    // The same step sets the mode before the restart and checks it afterwards, so the second one
    // proves that it was saved.
    QTest::newRow("the play mode, after a restart")
        << none << QStringLiteral("mode repeat-list, restart, mode repeat-list");
    // What the engine still says of the title before, while the next one is being
    // opened, is not where the next one got to.
    QTest::newRow("nothing counts before the file is loaded")
        << none << QStringLiteral("ask A 0, at 40, stop, open A 0");
    // The name - becomes an empty key, under which nothing may be stored, or all nameless titles
    // would share one position.
    QTest::newRow("a title with no name is not kept")
        << none << QStringLiteral("open - 0, at 40, stop, open - 0");
    QTest::newRow("the sound, after a restart")
        << none << QStringLiteral("sound 35 muted, restart, sound 35 muted");

    // A damaged file is ignored, and replaced by the next save.
    const QString damaged =
        QStringLiteral("sound 50 unmuted, open A 0, at 40, pause, restart, open A 40");
    // The length is given because the data starts with a NUL, at which a plain C string would end.
    // The shared steps first check the defaults, volume 50 and not muted, then that a position is
    // saved over the damage.
    QTest::newRow("damaged: not JSON") << QByteArray("\0\xff\xfe{[", 5) << damaged;
    QTest::newRow("damaged: cut short")
        << QByteArray(R"({"volume":30,"muted":true,"titles":[{"key":")") << damaged;
    // Valid JSON with the wrong types: a word for the volume, a number for muted and an object
    // where the list of titles belongs.
    QTest::newRow("damaged: nonsense")
        << QByteArray(R"({"volume":"loud","muted":3,"titles":{"key":"A"}})") << damaged;
    // Empty but not null, so a file of no bytes is really written before the start.
    QTest::newRow("damaged: empty") << QByteArray("") << damaged;
}

// Steps, told to the keeper as the playback tells it: open TITLE SECONDS (a title is
// opened, its file loaded and its length known: A and B are 90 s long, short 30 s, live
// has no length known, - has no name; SECONDS is where the keeper says it goes on from), ask TITLE
// SECONDS (opened, no file yet), at SECONDS (the engine's position), pause, stop, fail (broken
// off), end (ran to its end), restart (a new keeper, as after closing the program),
// kept TITLE SECONDS (what the file holds), marked TITLE finished|none|SECONDS/LENGTH
// (its mark in the memory), sound VOLUME muted|unmuted and mode NAME (set, or checked
// after a restart).
void PlayerRulesTest::resumeRules()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, steps);

    // A new folder for each row, so no row sees what another one saved.
    QTemporaryDir dir;
    // The vormila folder does not exist yet. It is made below only when a file is planted;
    // otherwise saving has to create it.
    const QString path = dir.filePath(QStringLiteral("vormila/state.json"));
    // Memory files hold titles under the value of keyOf(), so the readable "A" of the table is
    // swapped for it before the file is written.
    before.replace(R"("key":"A")", R"("key":")" + PlayerMemory::keyOf("A") + '"');
    if (!before.isNull()) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    // Held by pointer so that the restart step can destroy the keeper and build another on the
    // same path.
    auto keeper = std::make_unique<ResumeKeeper>(path);
    // Turns the mode and sound steps from setting a value into checking it.
    bool restarted = false;
    const auto key = [](const QString &title) {
        return title == QLatin1String("-") ? QByteArray() : title.toUtf8();
    };
    // Steps are separated by a comma and a space and their words by one space, so no argument may
    // contain either.
    for (const QString &step : steps.split(QStringLiteral(", "))) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString &verb = words[0];
        if (verb == QLatin1String("open") || verb == QLatin1String("ask")) {
            // open() returns the second to go on from, 0 for the beginning. It takes the title's
            // plain key; keyOf() is needed only where the memory is asked directly.
            QCOMPARE(keeper->open(key(words[1])), words[2].toDouble());
            // An ask step ends here: the title is open, but its file is not loaded, and positions
            // reported now must not be counted for it.
            if (verb == QLatin1String("open")) {
                keeper->loaded();
                keeper->setLength(words[1] == QLatin1String("short")  ? 30
                                  : words[1] == QLatin1String("live") ? 0
                                                                      : 90);
            }
        } else if (verb == QLatin1String("at")) {
            keeper->reached(words[1].toDouble());
        } else if (verb == QLatin1String("pause")) {
            keeper->keep();
        } else if (verb == QLatin1String("stop") || verb == QLatin1String("fail")) {
            // The position is stored while the title still counts as loaded, and only then is it
            // let go. Stop and a break-off look the same to the keeper.
            keeper->keep();
            keeper->unloaded();
        } else if (verb == QLatin1String("end")) {
            keeper->finished();
            keeper->unloaded();
        } else if (verb == QLatin1String("restart")) {
            // The old keeper must be gone before the new one is built, because it saves as it is
            // destroyed. Assigning the new one directly would construct it first, and it would
            // read the file too early.
            keeper.reset();
            keeper = std::make_unique<ResumeKeeper>(path);
            restarted = true;
        } else if (verb == QLatin1String("kept")) {
            // Saving happens on another thread, so the file is only worth reading after flush(). A
            // separate PlayerMemory reads it, which shows what is on disk and not what the keeper
            // remembers.
            keeper->flush();
            QCOMPARE(PlayerMemory(path).position(PlayerMemory::keyOf(key(words[1]))),
                     words[2].toDouble());
        } else if (verb == QLatin1String("marked")) {
            // Asks the keeper's own memory, not the file; a restart step before it is what makes
            // the mark prove something about the disk.
            const PlayerMemory::Title title =
                keeper->memory().title(PlayerMemory::keyOf(key(words[1])));
            // Finished is tested first, so it wins over any position that is left. Otherwise 45 s
            // of 90 gives 45/90, and a title that is unknown or has no position gives none.
            const QString mark = title.finished ? QStringLiteral("finished")
                                 : title.position > 0
                                     ? QStringLiteral("%1/%2").arg(title.position).arg(title.length)
                                     : QStringLiteral("none");
            QCOMPARE(mark, words[2]);
        } else if (verb == QLatin1String("mode")) {
            if (!restarted)
                keeper->setPlayMode(words[1]);
            else
                QCOMPARE(keeper->playMode(), words[1]);
        } else if (verb == QLatin1String("sound")) {
            const bool muted = words[2] == QLatin1String("muted");
            // A row with a planted file never sets the sound: its step checks at once what the
            // keeper made of that file, which for the damaged ones means the defaults.
            if (!restarted && before.isNull()) {
                keeper->setVolume(words[1].toInt());
                keeper->setMuted(muted);
            } else {
                QCOMPARE(keeper->volume(), words[1].toInt());
                QCOMPARE(keeper->isMuted(), muted);
            }
        } else {
            // A misspelt verb fails the row instead of being skipped unnoticed.
            QFAIL(qPrintable(step));
        }
    }
}

// At most MaxTitles are kept, the least recently played going first; the file and
// the directories made for it are the user's alone.
void PlayerRulesTest::stateFile()
{
    QTemporaryDir dir;
    // Three folders are missing above the file, so writeFile() has to make them all, and each
    // one's access can be checked below.
    const QString path = dir.filePath(QStringLiteral("new/state/vormila/state.json"));
    const auto key = [](int i) { return PlayerMemory::keyOf(QByteArray::number(i)); };
    {
        PlayerMemory memory(path);
        // Fills the memory exactly to its limit, title i at 10 + i seconds, so every position
        // tells which title it belongs to.
        for (int i = 0; i < PlayerMemory::MaxTitles; ++i)
            memory.setPosition(key(i), 10 + i);
        memory.setPosition(key(0), 6); // played again: the most recent now
        // One title too many, so one must go. Title 0 was just played again, which leaves title 1
        // as the oldest.
        memory.setPosition(key(PlayerMemory::MaxTitles), 7);
        QVERIFY(PlayerMemory::writeFile(path, memory.takeForSaving()));
    }
    // A second memory loads the file, so the checks cover what was written and not what the first
    // one held.
    const PlayerMemory read(path);
    QCOMPARE(read.position(key(0)), 6.0);
    // A dropped title reads as 0, like one never played. Title 2 is next in age and must still be
    // there with 10 + 2 = 12.
    QCOMPARE(read.position(key(1)), 0.0);
    QCOMPARE(read.position(key(2)), 12.0);
    QCOMPARE(read.position(key(PlayerMemory::MaxTitles)), 7.0);

    QVERIFY(!FilePrivacy::isReadableByOthers(path));
    // Every level is checked, since making only the innermost folder private would leave those
    // above it open.
    for (const char *made : {"new", "new/state", "new/state/vormila"})
        QVERIFY2(!FilePrivacy::isReadableByOthers(dir.filePath(QString::fromLatin1(made))), made);
}

// The memory is written on a thread of its own, latest state first, and whatever was
// handed over is on disk when the keeper goes, as the program exits. The disk here
// hangs on the first write until the test lets it go.
// The memory file of every version read, and what is read written back the same.
void PlayerRulesTest::memoryFormats_data()
{
    QTest::addColumn<QByteArray>("file");    // A, B, C stand for the keys of those titles
    QTest::addColumn<QString>("marks");      // A's, B's and C's: SECONDS/LENGTH, finished, none
    QTest::addColumn<QString>("inProgress"); // the most recently played first
    QTest::addColumn<int>("volume");

    // Without a length the mark ends in /0. Neither title has a time of playing, and they stay in
    // the order of the file.
    QTest::newRow("the first version: positions alone")
        << QByteArray(R"({"volume":35,"muted":true,"titles":[{"key":"A","position":40.5},)"
                      R"({"key":"B","position":3725.25}]})")
        << QStringLiteral("40.5/0 3725.25/0 none") << QStringLiteral("A B") << 35;
    // C is the most recently played but finished, so it has a mark and no place in the list of
    // titles in progress.
    QTest::newRow("this version")
        << QByteArray(R"({"version":2,"volume":20,"titles":[{"key":"C","position":0,"length":50,)"
                      R"("finished":true,"played":300},{"key":"A","position":30,"length":90,)"
                      R"("played":200}]})")
        << QStringLiteral("30/90 none finished") << QStringLiteral("A") << 20;
    // A newer version number does not stop the reading. The word given for played is not a time,
    // yet only that field is lost: A keeps its position and length.
    QTest::newRow("fields not known here are ignored")
        << QByteArray(R"({"version":7,"volume":20,"rating":{"x":1},"titles":[{"key":"A",)"
                      R"("position":30,"length":90,"stars":5,"played":"yesterday"}]})")
        << QStringLiteral("30/90 none none") << QStringLiteral("A") << 20;
    // Sorted by played, latest first: B at 300, A at 100, then C, which has none. No volume is
    // given, so the default of 50 is expected.
    QTest::newRow("put in order of when they were played")
        << QByteArray(R"({"version":2,"titles":[{"key":"A","position":1,"played":100},)"
                      R"({"key":"B","position":2,"played":300},{"key":"C","position":3}]})")
        << QStringLiteral("1/0 2/0 3/0") << QStringLiteral("B A C") << 50;
    // Each title breaks one rule: A has no position and is not finished, B has a negative length,
    // C a negative time of playing. The whole title is dropped, not just the bad field.
    QTest::newRow("neither in progress nor finished, or out of bounds: dropped")
        << QByteArray(R"({"version":2,"titles":[{"key":"A","position":0,"length":90},)"
                      R"({"key":"B","position":5,"length":-1},{"key":"C","position":5,)"
                      R"("played":-4}]})")
        << QStringLiteral("none none none") << QString() << 50;
}

// Loads the row's bytes, compares a summary with the expected one, then saves and loads again to
// show that nothing changes on the way.
void PlayerRulesTest::memoryFormats()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, marks);
    QFETCH(QString, inProgress);
    QFETCH(int, volume);

    const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // The quotes are part of the search, so only a whole string "A" is replaced and not a letter
    // inside another word.
    for (const QString &name : names)
        file.replace("\"" + name.toLatin1() + "\"",
                     "\"" + PlayerMemory::keyOf(name.toLatin1()) + "\"");
    // Nothing exists at this path, so the memory starts empty and all it holds comes from load().
    // Nothing is written there either, since the saved bytes stay in this test.
    PlayerMemory memory(QStringLiteral("/nonexistent/state.json"));
    memory.load(file);
    // Sums up a memory as one string, the marks and then the titles in progress, for example 30/90
    // none finished|A. One comparison then covers both, and a failure prints both in full.
    const auto read = [&](const PlayerMemory &from) {
        QStringList seen, progress;
        for (const QString &name : names) {
            const PlayerMemory::Title title = from.title(PlayerMemory::keyOf(name.toLatin1()));
            seen << (title.finished ? QStringLiteral("finished")
                     : title.position > 0
                         ? QStringLiteral("%1/%2").arg(title.position).arg(title.length)
                         : QStringLiteral("none"));
        }
        // Turns the keys back into names, keeping the order of inProgress(), since that order is
        // part of what is tested.
        for (const QByteArray &key : from.inProgress())
            for (const QString &name : names)
                if (PlayerMemory::keyOf(name.toLatin1()) == key)
                    progress << name;
        return seen.join(u' ') + u'|' + progress.join(u' ');
    };
    QCOMPARE(read(memory), marks + u'|' + inProgress);
    QCOMPARE(memory.volume(), volume);
    PlayerMemory again(QStringLiteral("/nonexistent/state.json"));
    // Saved once and kept, so the bytes can be compared with those of the second memory: loading a
    // saved file and saving it again must give the same bytes.
    const QByteArray saved = memory.takeForSaving();
    again.load(saved);
    QCOMPARE(read(again), read(memory));
    QCOMPARE(again.takeForSaving(), saved);
}

// The keeper gets a writer that blocks on a semaphore. While the first write hangs, two more
// states are handed over; then the writer is let go, the keeper is destroyed, and the recorded
// writes show which states reached the disk and from which thread.
void PlayerRulesTest::writesOffTheWindowsThread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vormila/state.json"));
    // Guards the two lists below, which the writer fills on its thread and the test reads at the
    // end.
    std::mutex mutex;
    QList<double> written; // where A got to, in each write
    QList<QThread *> writers;
    // Both start at zero: `entered` counts the writes that have begun, and `disk` holds the
    // permits they wait for, one for each write.
    QSemaphore entered, disk;
    const auto write = [&](const QString &to, const QByteArray &bytes) {
        entered.release();
        // Written on the test's own thread, this gives up after a while instead of
        // hanging it for good, and the checks below fail.
        disk.tryAcquire(1, 10000);
        QTemporaryDir scratch;
        const QString copy = scratch.filePath(QStringLiteral("state.json"));
        // The copy goes to a folder of its own first, so the position recorded below is that of
        // this very write; the real path is written only if the copy succeeded.
        const bool ok = PlayerMemory::writeFile(copy, bytes) && PlayerMemory::writeFile(to, bytes);
        // Taken only after the waiting and writing are over, so the lock is held just for the two
        // records.
        const std::lock_guard lock(mutex);
        writers.append(QThread::currentThread());
        written.append(PlayerMemory(copy).position(PlayerMemory::keyOf("A")));
        return ok;
    };

    // Declared after everything the writer refers to, and so destroyed before it: if a check fails
    // and returns early, the keeper's thread never outlives the semaphores, the mutex or the
    // lists.
    auto keeper = std::make_unique<ResumeKeeper>(path, nullptr, write);
    QElapsedTimer held;
    // Started before the first call, so it covers all the keeper's work. A write on this thread
    // would wait out its 10 s for a permit and break the 5 s limit checked below.
    held.start();
    keeper->open("A");
    keeper->loaded();
    keeper->setLength(90);
    keeper->reached(40);
    // Hands over 40 as the first state; the next check waits until its write has begun, so the
    // later states are sure to arrive during it.
    keeper->keep();
    // The first write has begun; two more states come while it hangs.
    QVERIFY(entered.tryAcquire(1, 20000));
    for (const double at : {50.0, 60.0}) {
        keeper->reached(at);
        keeper->keep();
    }
    // The window's thread went on while the disk hung.
    QVERIFY2(held.elapsed() < 5000, qPrintable(QString::number(held.elapsed())));
    // Two permits for two writes: the one that hangs with 40, and one more for the latest state.
    disk.release(2);
    // Destroying the keeper waits for the last state to be written, so the records are complete
    // when they are read below.
    keeper.reset();
    const std::lock_guard lock(mutex);
    // 50 is missing because 60 took its place while both waited behind the first write; a queue
    // that wrote every state would give three entries.
    QCOMPARE(written, (QList<double>{40, 60}));
    QVERIFY(!writers.contains(QThread::currentThread()));
    // The real file holds the last state handed over, not the one whose write began first.
    QCOMPARE(PlayerMemory(path).position(PlayerMemory::keyOf("A")), 60.0);
    QVERIFY(!FilePrivacy::isReadableByOthers(path));
}

// Builds a main() with a QCoreApplication only, so the tests run on a machine without a display.
// The include after it is needed because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(PlayerRulesTest)
#include "tst_playerrules.moc"
