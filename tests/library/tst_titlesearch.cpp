// The search over the list's titles as a Chinese viewer types it: simplified and
// traditional forms alike, pinyin in full or by initials, and the best matches first.

#include "PlayerMemory.h"
#include "TestMetaTypes.h"
#include "TitleBatches.h"
#include "TitleFilter.h"
#include "TitleListModel.h"

#include <QTest>

class TitleSearchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matching_data();
    void matching();
    void ranking_data();
    void ranking();
    void inProgressRanked_data();
    void inProgressRanked();
    void keyedOrNot_data();
    void keyedOrNot();
};

namespace {

QStringList shownTitles(const QAbstractItemModel *model)
{
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown.append(model->index(row, 0).data().toString());
    return shown;
}

// Each row of a table once for each character set the server may send titles in.
template <typename AddRow> void inEachCharset(AddRow &&addRow)
{
    for (const auto &[name, charset] :
         {std::pair{"gbk", Charset::Gbk}, std::pair{"utf8mb4", Charset::Utf8mb4}})
        addRow(name, charset);
}

} // namespace

void TitleSearchTest::matching_data()
{
    QTest::addColumn<Charset>("charset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");

    const QList<std::pair<QString, QStringList>> cases{
        // 简繁, either way, and one simplified form for several traditional ones
        {QStringLiteral("霸王别姬"), {QStringLiteral("霸王別姬")}},
        {QStringLiteral("長安"), {QStringLiteral("长安十二时辰")}},
        {QStringLiteral("后会"), {QStringLiteral("後會無期")}},
        {QStringLiteral("面"), {QStringLiteral("一碗麵")}},
        {QStringLiteral("发条"), {QStringLiteral("發條橙")}},
        {QStringLiteral("髮"), {QStringLiteral("發條橙")}},
        // pinyin: in full, with spaces, by initials, mixed with characters
        {QStringLiteral("bawangbieji"), {QStringLiteral("霸王別姬")}},
        {QStringLiteral("ba wang bie ji"), {QStringLiteral("霸王別姬")}},
        {QStringLiteral("BWBJ"), {QStringLiteral("霸王別姬")}},
        {QStringLiteral("霸王bj"), {QStringLiteral("霸王別姬")}},
        {QStringLiteral("bawangbj"), {QStringLiteral("霸王別姬")}},
        {QStringLiteral("bj 霸王"), {QStringLiteral("霸王別姬")}},
        {QStringLiteral("bawang"), {QStringLiteral("霸王別姬"), QStringLiteral("西楚霸王")}},
        // a traditional title by the initials of its readings
        {QStringLiteral("hhwq"), {QStringLiteral("後會無期")}},
        {QStringLiteral("ftc"), {QStringLiteral("發條橙")}},
        // 多音字, by any of their readings
        {QStringLiteral("changan"), {QStringLiteral("长安十二时辰")}},
        {QStringLiteral("zhangan"), {QStringLiteral("长安十二时辰")}},
        {QStringLiteral("ca"), {QStringLiteral("长安十二时辰")}},
        {QStringLiteral("chongqing"), {QStringLiteral("重庆森林")}},
        {QStringLiteral("zhongqing"), {QStringLiteral("重庆森林")}},
        {QStringLiteral("yinhang"), {QStringLiteral("银行家")}},
        {QStringLiteral("xingshi"), {QStringLiteral("行尸走肉")}},
        {QStringLiteral("yinyue"), {QStringLiteral("音乐之声")}},
        {QStringLiteral("kuaile"), {QStringLiteral("快乐大本营")}},
        // ü as v, as u, or as itself
        {QStringLiteral("lvse"), {QStringLiteral("绿色地狱")}},
        {QStringLiteral("nvrenxiang"), {QStringLiteral("女人香")}},
        {QStringLiteral("nurenxiang"), {QStringLiteral("女人香")}},
        {QStringLiteral("nürx"), {QStringLiteral("女人香")}},
        // Latin letters in either case, digits as typed
        {QStringLiteral("MATRIX"), {QStringLiteral("The Matrix")}},
        {QStringLiteral("20"), {QStringLiteral("2046")}},
        // no match: a syllable is spelt from its start, every letter counts
        {QStringLiteral("ang"), {}},
        {QStringLiteral("bwbjx"), {}},
        {QStringLiteral("霸王bx"), {}},
        {QStringLiteral("qingchong"), {}},
        {QStringLiteral("matrixx"), {}},
    };
    inEachCharset([&](const char *name, Charset charset) {
        for (const auto &[text, shown] : cases)
            QTest::addRow("%s: %s", name, qPrintable(text)) << charset << text << shown;
    });
}

// A small catalogue, searched as the user types.
void TitleSearchTest::matching()
{
    QFETCH(Charset, charset);
    QFETCH(QString, text);
    QFETCH(QStringList, shown);

    const QStringList catalogue{
        QStringLiteral("霸王別姬"),   QStringLiteral("西楚霸王"),   QStringLiteral("长安十二时辰"),
        QStringLiteral("重庆森林"),   QStringLiteral("绿色地狱"),   QStringLiteral("後會無期"),
        QStringLiteral("一碗麵"),     QStringLiteral("银行家"),     QStringLiteral("行尸走肉"),
        QStringLiteral("音乐之声"),   QStringLiteral("快乐大本营"), QStringLiteral("女人香"),
        QStringLiteral("The Matrix"), QStringLiteral("2046"),       QStringLiteral("發條橙"),
    };
    TitleListModel titles;
    titles.setCharset(charset);
    TitleFilterModel filter(&titles);
    filter.setCharset(charset);
    titles.appendTitles(batchOf(catalogue, charset));
    filter.setFilterText(text);
    QTRY_VERIFY(filter.isMatched());
    QCOMPARE(shownTitles(&filter), shown);
}

void TitleSearchTest::ranking_data()
{
    QTest::addColumn<Charset>("charset");
    QTest::addColumn<QStringList>("before"); // listed before the text is typed
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("after"); // listed while the filter is on
    QTest::addColumn<QStringList>("shown");

    const QStringList bawang{QStringLiteral("西楚霸王"), QStringLiteral("霸王别姬"),
                             QStringLiteral("霸王")};
    const QStringList best{QStringLiteral("霸王"), QStringLiteral("霸王别姬"),
                           QStringLiteral("西楚霸王")};
    inEachCharset([&](const char *name, Charset charset) {
        QTest::addRow("%s: whole title, its start, its start by initials, elsewhere", name)
            << charset
            << QStringList{QStringLiteral("西楚霸王"), QStringLiteral("霸王别姬"),
                           QStringLiteral("BW Story"), QStringLiteral("BW")}
            << QStringLiteral("bw") << QStringList{}
            << QStringList{QStringLiteral("BW"), QStringLiteral("BW Story"),
                           QStringLiteral("霸王别姬"), QStringLiteral("西楚霸王")};
        QTest::addRow("%s: the characters themselves", name)
            << charset << bawang << QStringLiteral("霸王") << QStringList{} << best;
        QTest::addRow("%s: full pinyin", name)
            << charset << bawang << QStringLiteral("bawang") << QStringList{} << best;
        QTest::addRow("%s: full pinyin in words", name)
            << charset << bawang << QStringLiteral("ba wang") << QStringList{} << best;
        QTest::addRow("%s: the last syllable half typed", name)
            << charset << bawang << QStringLiteral("bawan") << QStringList{} << best;
        QTest::addRow("%s: each kind in the server's order, as titles arrive", name)
            << charset
            << QStringList{QStringLiteral("西楚霸王"), QStringLiteral("霸王别姬"),
                           QStringLiteral("大霸王")}
            << QStringLiteral("bawang")
            << QStringList{QStringLiteral("霸王"), QStringLiteral("霸王传"), QStringLiteral("八王")}
            << QStringList{QStringLiteral("霸王"),     QStringLiteral("八王"),
                           QStringLiteral("霸王别姬"), QStringLiteral("霸王传"),
                           QStringLiteral("西楚霸王"), QStringLiteral("大霸王")};
    });
}

// The best matches first; cleared, the server's order again.
void TitleSearchTest::ranking()
{
    QFETCH(Charset, charset);
    QFETCH(QStringList, before);
    QFETCH(QString, text);
    QFETCH(QStringList, after);
    QFETCH(QStringList, shown);

    TitleListModel titles;
    titles.setCharset(charset);
    TitleFilterModel filter(&titles);
    filter.setCharset(charset);
    titles.appendTitles(batchOf(before, charset));
    filter.setFilterText(text);
    if (!after.isEmpty())
        titles.appendTitles(batchOf(after, charset));
    QTRY_VERIFY(filter.isMatched());
    QCOMPARE(shownTitles(&filter), shown);
    // Each row leads to its own title, and each title to its row.
    for (int row = 0; row < filter.rowCount(); ++row) {
        QCOMPARE(titles.index(filter.titleRow(row)).data().toString(), shown[row]);
        QCOMPARE(filter.rowOfTitle(filter.titleRow(row)), row);
    }

    filter.setFilterText(QString());
    QCOMPARE(shownTitles(&filter), before + after);
}

void TitleSearchTest::inProgressRanked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");

    // The memory's order, the most recently played first.
    QTest::newRow("no text: the most recent first")
        << QString()
        << QStringList{QStringLiteral("西楚霸王"), QStringLiteral("千与千寻"),
                       QStringLiteral("霸王別姬"), QStringLiteral("霸王")};
    QTest::newRow("searched: the best matches first")
        << QStringLiteral("bawang")
        << QStringList{QStringLiteral("霸王"), QStringLiteral("霸王別姬"),
                       QStringLiteral("西楚霸王")};
    QTest::newRow("searched by initials, in the memory's order")
        << QStringLiteral("qy") << QStringList{QStringLiteral("千与千寻")};
}

// 继续观看 searches the same way: ranked, and each kind the most recent first.
void TitleSearchTest::inProgressRanked()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);

    const QStringList catalogue{QStringLiteral("霸王"), QStringLiteral("西楚霸王"),
                                QStringLiteral("霸王別姬"), QStringLiteral("千与千寻"),
                                QStringLiteral("霸王别姬之二")};
    TitleListModel titles;
    TitleFilterModel filter(&titles);
    titles.appendTitles(batchOf(catalogue, Charset::Gbk));
    std::vector<QByteArray> recent;
    for (const QString &title : {QStringLiteral("西楚霸王"), QStringLiteral("千与千寻"),
                                 QStringLiteral("霸王別姬"), QStringLiteral("霸王")})
        recent.push_back(PlayerMemory::keyOf(batchOf({title}, Charset::Gbk).at(0)));
    filter.setFilterText(text);
    filter.setInProgressOnly(true, recent);
    QTRY_VERIFY(filter.isMatched());
    QCOMPARE(shownTitles(&filter), shown);
}

void TitleSearchTest::keyedOrNot_data()
{
    QTest::addColumn<Charset>("charset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");

    const QList<std::pair<QString, QStringList>> cases{
        {QStringLiteral("bawang"),
         {QStringLiteral("霸王"), QStringLiteral("霸王別姬"), QStringLiteral("西楚霸王"),
          QStringLiteral("大霸王")}},
        {QStringLiteral("bwbj"), {QStringLiteral("霸王別姬")}},
        {QStringLiteral("後"), {QStringLiteral("后会无期"), QStringLiteral("Ⅱ 後會")}},
        {QStringLiteral("matrix 2"), {QStringLiteral("The Matrix 2")}},
        {QStringLiteral("ba wang"),
         {QStringLiteral("霸王"), QStringLiteral("霸王別姬"), QStringLiteral("西楚霸王"),
          QStringLiteral("大霸王")}},
        {QStringLiteral("霸王bj"), {QStringLiteral("霸王別姬")}},
        {QStringLiteral("hh"), {QStringLiteral("后会无期"), QStringLiteral("Ⅱ 後會")}},
        {QStringLiteral("a"), {QStringLiteral("Amélie"), QStringLiteral("The Matrix 2")}},
        {QStringLiteral("mé"), {QStringLiteral("Amélie")}},
    };
    inEachCharset([&](const char *name, Charset charset) {
        for (const auto &[text, shown] : cases)
            QTest::addRow("%s: %s", name, qPrintable(text)) << charset << text << shown;
    });
}

// The titles' keys are made off the window's thread as the list fills: a search made
// before they come, with some of them, or with all finds the same rows, and titles and
// keys that come while it runs join it.
void TitleSearchTest::keyedOrNot()
{
    QFETCH(Charset, charset);
    QFETCH(QString, text);
    QFETCH(QStringList, shown);

    const QStringList first{QStringLiteral("西楚霸王"), QStringLiteral("后会无期"),
                            QStringLiteral("霸王別姬"), QStringLiteral("The Matrix 2")};
    const QStringList second{QStringLiteral("大霸王"), QStringLiteral("Amélie"),
                             QStringLiteral("霸王"), QStringLiteral("Ⅱ 後會")};
    TitleListModel titles;
    titles.setCharset(charset);
    TitleFilterModel filter(&titles);
    filter.setCharset(charset);
    const auto search = [&] {
        filter.setFilterText(text);
        QTRY_VERIFY(filter.isMatched());
    };

    // None keyed, then the first batch, then both.
    filter.holdKeys(true);
    titles.appendTitles(batchOf(first, charset));
    filter.holdKeys(false);
    QTRY_VERIFY(filter.isKeyed());
    filter.holdKeys(true);
    titles.appendTitles(batchOf(second, charset));
    QVERIFY(!filter.isKeyed());
    search();
    QCOMPARE(shownTitles(&filter), shown);
    filter.holdKeys(false);
    QTRY_VERIFY(filter.isKeyed());
    search();
    QCOMPARE(shownTitles(&filter), shown);

    // Listed afresh, the other way round: by bytes while the keys are held, and another
    // batch and the keys coming while the search is on; then all by keys.
    titles.clear();
    filter.holdKeys(true);
    titles.appendTitles(batchOf(second, charset));
    search();
    titles.appendTitles(batchOf(first, charset));
    filter.holdKeys(false);
    QTRY_VERIFY(filter.isMatched());
    QTRY_VERIFY(filter.isKeyed());
    const QStringList joined = shownTitles(&filter);
    search();
    QCOMPARE(shownTitles(&filter), joined);
    QStringList found = joined, expected = shown;
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

QTEST_GUILESS_MAIN(TitleSearchTest)
#include "tst_titlesearch.moc"
