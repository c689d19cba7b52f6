// Layout rules on small templates against the real database: stretching,
// page breaks with repeated page header and footer, group split,
// keep-together, [Page]/[TotalPages], objects hidden or changed by the
// template script; parameters; and broken input that must fail whole.
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <atomic>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include "render.h"
#include "report_env.h"

using namespace vn::report;
using reporttest::prepareXml;

namespace {

// Rows 1..n with G = I mod 3, in the order `order`.
QString numbers(int n, const QString &order = QStringLiteral("I"))
{
    // The recursion starts at 1 and adds rows while I < n, so numbers(3) gives I = 1, 2, 3 with G
    // = 1, 2, 0. The first row does not depend on n, so the result is not empty even for n = 0.
    // Ordering by "G, I" puts the rows of a group next to each other, which the group test needs.
    return QStringLiteral("WITH RECURSIVE N AS (SELECT 1 AS I FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                          "SELECT I, MOD(I, 3) AS G FROM N ORDER BY %2").arg(n).arg(order);
}

// The bands come first because they are the one part each report here needs; datasets, script and
// variables default to empty. Their order in the XML is different: variables, datasets, script,
// bands.
QByteArray report(const QString &bands, const QString &datasets = QString(), const QString &script = QString(),
                  const QString &variables = QString())
{
    return QStringLiteral("<report version=\"1\">\n<page paper=\"A5\" left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/>\n"
                          "<variables>%4</variables>\n<datasets>%1</datasets>\n<script><![CDATA[%2]]></script>\n<bands>%3</bands>\n</report>\n")
        .arg(datasets, script, bands, variables).toUtf8();
}

QString dataset(const QString &name, const QString &sql)
{
    // The SQL is escaped because the queries from numbers() contain "<", which would otherwise
    // start a tag. Pass plain SQL here: text already written with "&lt;" would be escaped twice,
    // so the detail data sets below build their element by hand.
    return QStringLiteral("<dataset name=\"%1\"><sql>%2</sql></dataset>").arg(name, sql.toHtmlEscaped());
}

// The text items of a page, in order.
QStringList texts(const PreparedPage &p)
{
    QStringList t;
    // Items keep the order in which the layout put them on the page, and pictures and charts are
    // skipped. Tests that compare the whole list therefore check the printing order as well as the
    // wording.
    for (const PreparedItem &it : p.items)
        if (it.kind == PreparedItem::Text)
            t << it.plainText();
    return t;
}

const PreparedItem *findText(const PreparedPage &p, const QString &text)
{
    // The pointer returned leads into p.items, so it is good only while the page lives and its
    // items are not changed. With several equal texts the first one wins, and null means there is
    // none.
    for (const PreparedItem &it : p.items)
        if (it.kind == PreparedItem::Text && it.plainText() == text)
            return &it;
    return nullptr;
}

TEST(Layout, TextGrowsItsBandAndPushesWhatIsBelow)
{
    const QString bands = QStringLiteral(
        "<masterData height=\"10\" canGrow=\"true\">"
        " <text name=\"Long\" x=\"0\" y=\"0\" width=\"40\" height=\"5\" canGrow=\"true\">[&lt;T&gt;]</text>"
        " <text x=\"0\" y=\"5\" width=\"40\" height=\"5\">below</text></masterData>"
        "<masterData height=\"5\"><text x=\"0\" y=\"0\" width=\"40\" height=\"5\">next</text></masterData>");
    // One template, two values of T: the short one must leave the layout as designed and the long
    // one must stretch it. Running both shows that the growth comes from the text and not from the
    // canGrow attribute alone.
    struct Case { QString text; bool grows; };
    for (const Case &c : {Case{QStringLiteral("short"), false},
                          Case{QStringLiteral("a rather long text that cannot fit on one line of forty millimetres"), true}}) {
        PreparedReport r;
        QString error;
        // The variable is declared in the template and gets its value from the map passed to
        // prepareXml, so the text under test reaches the field through [<T>] at layout time.
        ASSERT_TRUE(prepareXml(report(bands, {}, {}, QStringLiteral("<variable name=\"T\"/>")), r, &error, {{"T", c.text}}))
            << error.toStdString();
        ASSERT_EQ(r.pages.size(), 1);
        const PreparedPage &p = r.pages[0];
        const PreparedItem *longItem = findText(p, QString());
        // The stretched text is found by its first five characters ("short" or "a rat"), so the
        // search does not depend on how plainText() joins the wrapped lines.
        for (const PreparedItem &it : p.items)
            if (it.lines.size() >= 1 && it.plainText().startsWith(c.text.left(5)))
                longItem = &it;
        ASSERT_NE(longItem, nullptr);
        const PreparedItem *below = findText(p, QStringLiteral("below"));
        const PreparedItem *next = findText(p, QStringLiteral("next"));
        ASSERT_TRUE(below && next);
        // The box is designed 5 mm high; the extra 0.01 keeps rounding from being counted as
        // growth. The height and the number of lines must agree: one line in a 5 mm box, or
        // several lines in a higher one.
        EXPECT_EQ(longItem->rect.height() > 5.01, c.grows) << c.text.toStdString();
        EXPECT_EQ(longItem->lines.size() > 1, c.grows);
        // "below" was designed to start where the growing text ends, at 5 mm, so it must move down
        // by exactly the growth and neither overlap the text nor leave a gap.
        EXPECT_NEAR(below->rect.top(), longItem->rect.bottom(), 0.01);
        // The next band starts below the 10 mm margin and the 10 mm band, at 20 mm, unless the
        // pushed text ends lower. For the short text "below" ends at 10 + 5 + 5 = 20 mm, so both
        // terms of max() agree; for the long one its bottom decides.
        EXPECT_NEAR(next->rect.top(), std::max(10.0 + 10.0, below->rect.bottom()), 0.01);
    }
}

TEST(Layout, TextThatDoesNotGrowIsCutAtItsBoxAndDatesPrintAsDates)
{
    // Neither the band nor the text has canGrow here, unlike the test above. The band is 30 mm
    // high, so there is empty paper under the 5 mm box on which any overflow would show up.
    const QString bands = QStringLiteral(
        "<masterData height=\"30\">"
        " <text x=\"0\" y=\"0\" width=\"40\" height=\"5\">[&lt;T&gt;]</text>"
        " <text x=\"50\" y=\"0\" width=\"40\" height=\"5\">[Date]</text></masterData>");
    const QString text = QStringLiteral("a rather long text that cannot fit on one line of forty millimetres, "
                                        "nor on two of them, and goes on for a while longer still");
    PreparedReport r;
    QString error;
    ASSERT_TRUE(prepareXml(report(bands, {}, {}, QStringLiteral("<variable name=\"T\"/>")), r, &error, {{"T", text}}))
        << error.toStdString();
    ASSERT_EQ(r.pages.size(), 1);
    const PreparedPage &p = r.pages[0];
    const PreparedItem *cut = nullptr;
    for (const PreparedItem &it : p.items)
        if (it.kind == PreparedItem::Text && it.plainText().startsWith(QLatin1String("a rather")))
            cut = &it;
    ASSERT_NE(cut, nullptr);
    // The height stays as designed although the text needs more than two lines. Checking the
    // rectangle alone is not enough, since lines could still be painted outside it; the painted
    // image below settles that.
    EXPECT_NEAR(cut->rect.height(), 5.0, 0.01);
    EXPECT_LE(cut->lines.size(), 2) << "lines that start below the box are not printed";
    // Painted, nothing of it reaches below its box.
    const double pxPerMm = 6;
    // Page sizes and rectangles are in millimetres, so both the image size and the rectangles read
    // back from it are multiplied by the same factor. At 6 pixels per millimetre a 5 mm box is 30
    // pixels high, enough for text to leave clearly dark pixels.
    QImage image((p.size * pxPerMm).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read, so the painting is finished
        // by then.
        QPainter painter(&image);
        paintPage(painter, p, pxPerMm);
    }
    // The strip to search is as wide as the box and 20 mm high. It begins 0.3 mm under the box so
    // that a smoothed edge of the last line does not count: the box ends at 10 + 5 = 15 mm, so the
    // strip starts at 15.3 mm.
    const QRect below = QRectF(cut->rect.left() * pxPerMm, (cut->rect.bottom() + 0.3) * pxPerMm,
                               cut->rect.width() * pxPerMm, 20 * pxPerMm).toRect();
    int inked = 0;
    // QRect::bottom() and right() are the last pixels inside the rectangle, hence "<=". A pixel
    // counts as ink when its grey value is below 160, which leaves out white paper and faint
    // smoothing.
    for (int y = below.top(); y <= below.bottom(); ++y)
        for (int x = below.left(); x <= below.right(); ++x)
            inked += qGray(image.pixel(x, y)) < 160;
    EXPECT_EQ(inked, 0);
    // [Date] prints today's date, not a day number.
    EXPECT_NE(findText(p, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))), nullptr)
        << texts(p).join('|').toStdString();
}

TEST(Layout, RowsBreakIntoPagesWithHeaderFooterAndTotalPages)
{
    const QString bands = QStringLiteral(
        "<pageHeader height=\"10\"><text x=\"0\" y=\"0\" width=\"60\" height=\"5\">Header</text></pageHeader>"
        "<pageFooter height=\"10\"><text x=\"0\" y=\"2\" width=\"60\" height=\"5\">[Page]/[TotalPages]</text></pageFooter>"
        "<masterData dataset=\"N\" height=\"8\"><text x=\"0\" y=\"0\" width=\"60\" height=\"5\">Row [&lt;N.\"I\"&gt;]</text></masterData>");
    PreparedReport r;
    QString error;
    ASSERT_TRUE(prepareXml(report(bands, dataset("N", numbers(60))), r, &error)) << error.toStdString();
    // A5: 210 mm, 10 mm margins, 10 mm header and footer: 170 mm, 21 rows a page.
    ASSERT_EQ(r.pages.size(), 3);
    // The counter runs on across the pages, so a row that is lost, repeated or out of order at a
    // page break fails the comparison. With 21 rows to a page the 60 rows fall as 21, 21 and 18.
    int expected = 1;
    for (int i = 0; i < r.pages.size(); ++i) {
        const PreparedPage &p = r.pages[i];
        const QStringList t = texts(p);
        EXPECT_EQ(t.first(), QStringLiteral("Header")) << "page " << i + 1;
        // The total can be known only when the last row has been placed, yet page 1 must already
        // print "1/3". This checks that [TotalPages] is filled in on the earlier pages too.
        EXPECT_TRUE(t.contains(QStringLiteral("%1/3").arg(i + 1))) << t.join(',').toStdString();
        for (const PreparedItem &it : p.items) {
            if (!it.plainText().startsWith(QLatin1String("Row ")))
                continue;
            EXPECT_EQ(it.plainText(), QStringLiteral("Row %1").arg(expected++));
            // Rows may use the paper from 10 + 10 = 20 mm, under the header, to 210 - 10 - 10 =
            // 190 mm, above the footer. The check adds the band height of 8 mm, not the text
            // height of 5: row 21 starts at 20 + 20 x 8 = 180 and ends at 188, and one more would
            // reach 196.
            EXPECT_GE(it.rect.top(), 20.0 - 1e-6);
            EXPECT_LE(it.rect.top() + 8, 190.0 + 1e-6);
        }
    }
    EXPECT_EQ(expected, 61);
}

TEST(Layout, GroupsSplitWithHeadersFootersAndNewPages)
{
    const QString bands = QStringLiteral(
        "<masterData dataset=\"N\" height=\"6\"><text x=\"0\" y=\"0\" width=\"60\" height=\"5\">[&lt;N.\"I\"&gt;]</text>"
        " <groupHeader condition=\"&lt;N.&quot;G&quot;&gt;\" height=\"6\" startNewPage=\"true\"><text x=\"0\" y=\"0\" width=\"60\" height=\"5\">Group [&lt;N.\"G\"&gt;]</text></groupHeader>"
        " <groupFooter height=\"6\"><text x=\"0\" y=\"0\" width=\"60\" height=\"5\">End [&lt;N.\"G\"&gt;]</text></groupFooter>"
        "</masterData>");
    PreparedReport r;
    QString error;
    // Sorting by G first is needed because a group ends when its condition changes from one row to
    // the next. Sorted by I, the values of G would run 1, 2, 0, 1 and so on, and each row would
    // open a group of its own.
    ASSERT_TRUE(prepareXml(report(bands, dataset("N", numbers(9, QStringLiteral("G, I")))), r, &error)) << error.toStdString();
    // There are three groups and three pages, so startNewPage must not leave an empty page before
    // the first group.
    ASSERT_EQ(r.pages.size(), 3);
    const QList<QStringList> expected = {{"Group 0", "3", "6", "9", "End 0"}, {"Group 1", "1", "4", "7", "End 1"},
                                         {"Group 2", "2", "5", "8", "End 2"}};
    // The lists pin the order within a page: the group header, the rows, the footer. The footer is
    // printed when the group is over, but must still show the G of the group it closes and not
    // that of the next one.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(texts(r.pages[i]), expected[i]) << texts(r.pages[i]).join(',').toStdString();
}

TEST(Layout, KeepTogetherMovesTheWholeBlockToTheNextPage)
{
    // 190 mm of body; a 176 mm band leaves 14 mm; the block needs 5 + 3 x 5 mm.
    for (bool keep : {true, false}) {
        // The caption is the dataHeader of the band that has keepTogether, so it belongs to the
        // block and has to move with the rows. The filler is a separate band and stays where it
        // is.
        const QString bands = QStringLiteral(
            "<masterData height=\"176\"><text x=\"0\" y=\"0\" width=\"60\" height=\"5\">filler</text></masterData>"
            "<masterData dataset=\"N\" height=\"5\" keepTogether=\"%1\">"
            " <dataHeader height=\"5\"><text x=\"0\" y=\"0\" width=\"60\" height=\"5\">caption</text></dataHeader>"
            " <text x=\"0\" y=\"0\" width=\"60\" height=\"5\">Row [&lt;N.\"I\"&gt;]</text></masterData>")
                                  .arg(keep ? "true" : "false");
        PreparedReport r;
        QString error;
        ASSERT_TRUE(prepareXml(report(bands, dataset("N", numbers(3))), r, &error)) << error.toStdString();
        ASSERT_EQ(r.pages.size(), 2);
        // Kept together, the 20 mm block does not fit into the 14 mm left and moves as a whole.
        // Otherwise the caption and Row 1 take 10 of the 14 mm, and Row 2, which would need 15,
        // starts the next page.
        if (keep) {
            EXPECT_EQ(texts(r.pages[0]), QStringList{"filler"});
            EXPECT_EQ(texts(r.pages[1]), (QStringList{"caption", "Row 1", "Row 2", "Row 3"}));
        } else {
            EXPECT_EQ(texts(r.pages[0]), (QStringList{"filler", "caption", "Row 1"}));
            EXPECT_EQ(texts(r.pages[1]), (QStringList{"Row 2", "Row 3"}));
        }
    }
}

TEST(Layout, ScriptHidesAndChangesObjectsBeforePrint)
{
    // CheckRow runs before each row is printed and sees that row's values through <N."I">. It
    // hides EvenMark on odd rows and has no code to show it again, and it replaces the label on
    // row 4 without restoring it.
    const QString script = QStringLiteral(
        "procedure CheckRow;\nbegin\n  if <N.\"I\"> mod 2 = 1 then SetVisible('EvenMark', False);\n"
        "  if <N.\"I\"> = 4 then SetText('Label', 'four');\nend;\n");
    const QString bands = QStringLiteral(
        "<masterData dataset=\"N\" height=\"6\" beforePrint=\"CheckRow\">"
        " <text name=\"Label\" x=\"0\" y=\"0\" width=\"30\" height=\"5\">Row [&lt;N.\"I\"&gt;]</text>"
        " <text name=\"EvenMark\" x=\"30\" y=\"0\" width=\"30\" height=\"5\">even</text></masterData>");
    PreparedReport r;
    QString error;
    ASSERT_TRUE(prepareXml(report(bands, dataset("N", numbers(6)), script), r, &error)) << error.toStdString();
    ASSERT_EQ(r.pages.size(), 1);
    // What the script changes must hold for one row only. "even" is back on row 2 after being
    // hidden on row 1, and row 5 prints its own text again after row 4 printed "four". Without a
    // reset between rows the mark would stay hidden from row 1 on.
    EXPECT_EQ(texts(r.pages[0]), (QStringList{"Row 1", "Row 2", "even", "Row 3", "four", "even", "Row 5", "Row 6", "even"}));
}

TEST(Layout, DetailRowsFollowTheirMasterRow)
{
    // TOP is worked out from the current master row, so D has to be queried again for each row of
    // M. Its SQL is written already escaped, because this element does not go through dataset().
    const QString datasets = dataset("M", numbers(2)) +
        QStringLiteral("<dataset name=\"D\" master=\"M\"><sql>%1</sql><param name=\"TOP\" expression=\"&lt;M.&quot;I&quot;&gt; * 2\"/></dataset>")
            .arg(QStringLiteral("WITH RECURSIVE N AS (SELECT 1 AS I FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I &lt; :TOP) SELECT I FROM N"));
    const QString bands = QStringLiteral(
        "<masterData dataset=\"M\" height=\"6\"><text x=\"0\" y=\"0\" width=\"30\" height=\"5\">M[&lt;M.\"I\"&gt;]</text>"
        " <detailData dataset=\"D\" height=\"5\"><text x=\"5\" y=\"0\" width=\"30\" height=\"5\">d[&lt;D.\"I\"&gt;] [&lt;Line&gt;]</text></detailData>"
        "</masterData>");
    PreparedReport r;
    QString error;
    ASSERT_TRUE(prepareXml(report(bands, datasets), r, &error)) << error.toStdString();
    // M1 gives TOP = 2 and two detail rows, M2 gives TOP = 4 and four. The second number is
    // <Line>, which starts again at 1 under each master row.
    EXPECT_EQ(texts(r.pages[0]), (QStringList{"M1", "d1 1", "d2 2", "M2", "d1 1", "d2 2", "d3 3", "d4 4"}));
}

// The script fields of a data band's rows go to the script in one turn for
// the whole band when nothing else runs script between the rows. That must
// give what row by row evaluation gives: the same texts, the same order of
// calls to the script, the same first error. Row by row evaluation is forced
// by a script that mentions SetVariable (added on the script's last line, so
// that the places in the errors keep their line numbers).
TEST(Layout, RowsEvaluatedInOneTurnMatchRowByRow)
{
    // Next puts the running count of its calls before its argument, so the texts show not just the
    // values but the order in which the script was asked. When the argument equals Fail it raises
    // a conversion error at that point instead.
    const QString script = QStringLiteral(
        "var n: Integer;\nfunction Next(i: Integer): String;\nbegin\n  n := n + 1;\n"
        "  if i = <Fail> then Result := IntToStr(StrToInt('bad'))\n"
        "  else Result := IntToStr(n) + ':' + IntToStr(i);\nend;\n");
    const QString rowByRow = script + QStringLiteral("procedure Unused; begin SetVariable('Fail', 0); end;");
    const QString details = dataset("M", numbers(2)) +
        QStringLiteral("<dataset name=\"D\" master=\"M\"><sql>%1</sql><param name=\"TOP\" expression=\"&lt;M.&quot;I&quot;&gt; * 2\"/></dataset>")
            .arg(QStringLiteral("WITH RECURSIVE N AS (SELECT 1 AS I FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I &lt; :TOP) SELECT I FROM N"));
    // This band follows the data rows and calls Next once more. Its number shows how many calls
    // the rows made in total, and that the rows were evaluated before the band below them.
    const QString after = QStringLiteral("<masterData height=\"5\"><text name=\"After\" x=\"0\" y=\"0\" width=\"30\" height=\"5\">[Next(0)]</text></masterData>");
    struct Case { const char *name; QString datasets, bands; };
    // Each of the bands mixes script calls with plain references such as <Line>, which must still
    // belong to the right row when the calls are gathered. In the detail case the fields of a
    // master row also call the script, between one run of detail rows and the next.
    const Case cases[] = {
        {"two fields and the line", dataset("N", numbers(5)),
         QStringLiteral("<masterData dataset=\"N\" height=\"5\">"
                        " <text name=\"A\" x=\"0\" y=\"0\" width=\"30\" height=\"5\">[Next(&lt;N.\"I\"&gt;)]</text>"
                        " <text name=\"B\" x=\"30\" y=\"0\" width=\"30\" height=\"5\">[&lt;Line&gt;]-[Next(&lt;N.\"I\"&gt; + 10)]</text>"
                        " <text x=\"60\" y=\"0\" width=\"30\" height=\"5\">[&lt;N.\"G\"&gt;]</text></masterData>") + after},
        {"one field", dataset("N", numbers(5)),
         QStringLiteral("<masterData dataset=\"N\" height=\"5\">"
                        " <text name=\"A\" x=\"0\" y=\"0\" width=\"30\" height=\"5\">[Next(&lt;N.\"I\"&gt;)] [&lt;Line&gt;]</text></masterData>") + after},
        {"detail rows under master rows", details,
         QStringLiteral("<masterData dataset=\"M\" height=\"6\"><text name=\"M\" x=\"0\" y=\"0\" width=\"30\" height=\"5\">[Next(&lt;M.\"I\"&gt; + 100)]</text>"
                        " <detailData dataset=\"D\" height=\"5\"><text name=\"D\" x=\"5\" y=\"0\" width=\"30\" height=\"5\">[Next(&lt;D.\"I\"&gt;)] [&lt;Line&gt;]</text></detailData>"
                        "</masterData>") + after},
    };
    for (const Case &c : cases) {
        // With -1 no argument matches and the report succeeds. With 3 the call for the third row
        // fails; in the detail case that is D row 3, which exists only under the second master
        // row, so the failure comes after a run that went well.
        for (int fail : {-1, 3}) {
            const ReportVariables vars = {{"Fail", fail}};
            const QString var = QStringLiteral("<variable name=\"Fail\"/>");
            PreparedReport oneTurn, byRow;
            QString oneTurnError, byRowError;
            const bool oneTurnOk = prepareXml(report(c.bands, c.datasets, script, var), oneTurn, &oneTurnError, vars);
            const bool byRowOk = prepareXml(report(c.bands, c.datasets, rowByRow, var), byRow, &byRowError, vars);
            EXPECT_EQ(oneTurnOk, fail < 0) << c.name << ": " << oneTurnError.toStdString();
            EXPECT_EQ(byRowOk, oneTurnOk) << c.name;
            // The whole message is compared, not just the fact of failing, so both ways must stop
            // at the same first error and name the same place.
            EXPECT_EQ(oneTurnError, byRowError) << c.name;
            if (fail >= 0) {
                EXPECT_TRUE(oneTurnError.contains(QStringLiteral("not a valid integer"))) << oneTurnError.toStdString();
                // A failed report has no pages, so the comparison of page texts below is left out
                // for it.
                continue;
            }
            ASSERT_EQ(oneTurn.pages.size(), 1) << c.name;
            ASSERT_EQ(byRow.pages.size(), 1) << c.name;
            EXPECT_EQ(texts(oneTurn.pages[0]), texts(byRow.pages[0])) << c.name << ": " << texts(oneTurn.pages[0]).join(',').toStdString();
        }
    }
    // The counter shows the order of the calls.
    PreparedReport r;
    QString error;
    ASSERT_TRUE(prepareXml(report(cases[0].bands, cases[0].datasets, script, QStringLiteral("<variable name=\"Fail\"/>")), r, &error,
                           {{"Fail", -1}})) << error.toStdString();
    // Row 1 calls Next for A (1:1) and then for B (2:11, printed after line number 1), row 2 goes
    // on with 3 and 4, and so forth. Five rows make ten calls, so the last band prints 11:0.
    // Evaluating field A for all rows first would give row 1 "6:11" in B.
    EXPECT_EQ(texts(r.pages[0]), (QStringList{"1:1", "1-2:11", "1", "3:2", "2-4:12", "2", "5:3", "3-6:13", "0", "7:4", "4-8:14", "1",
                                              "9:5", "5-10:15", "2", "11:0"}));
}

TEST(Layout, ParametersBecomeQuotedLiterals)
{
    struct Case { QString sql; QMap<QString, QVariant> values; QString expected; };
    // The first case shows that a quote in a value is doubled, that a number is quoted too, and
    // that :b finds the value stored as B. In the second, the :A inside the string, the quoted
    // name and the comment stay as they are and only the one after "X =" is replaced. A null value
    // becomes the bare word NULL, without quotes.
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = :b", {{"A", "x'y"}, {"B", 5}}, "SELECT * FROM T WHERE A = 'x''y' AND B = '5'"},
        {"SELECT ':A' AS T, \":A\" FROM R WHERE X = :A -- :A\n", {{"A", 1}}, "SELECT ':A' AS T, \":A\" FROM R WHERE X = '1' -- :A\n"},
        {"SELECT * FROM T WHERE A = :A", {{"A", QVariant()}}, "SELECT * FROM T WHERE A = NULL"},
    };
    for (const Case &c : cases) {
        QString out, error;
        ASSERT_TRUE(bindParameters(c.sql, c.values, &out, &error)) << error.toStdString();
        EXPECT_EQ(out, c.expected);
    }
    QString out, error;
    // A parameter with no entry in the map is an error that names it. That differs from an entry
    // holding a null value, which binds as NULL.
    EXPECT_FALSE(bindParameters(QStringLiteral("SELECT :Missing FROM R"), {}, &out, &error));
    EXPECT_TRUE(error.contains(QStringLiteral(":Missing"))) << error.toStdString();
}

TEST(Layout, BrokenInputFailsWholeAndNamesThePlace)
{
    QTemporaryDir dir;
    // The name ends in .png but the content is plain text, so the file has to be rejected by what
    // it holds and not by its extension.
    const QString notImage = dir.filePath(QStringLiteral("logo.png"));
    {
        QFile f(notImage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is text, not a picture");
    }
    // A stored procedure that deletes, for the EXECUTE PROCEDURE rows.
    if (reporttest::scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'WIPE_RESULTS'")) == QLatin1String("0")) {
        // CREATE PROCEDURE fails when the name is taken, so it runs only if the count above is 0,
        // and the test can be repeated on the same database.
        ASSERT_TRUE(reporttest::exec(QStringLiteral("CREATE PROCEDURE WIPE_RESULTS AS BEGIN DELETE FROM CALIBRATION_DATA; END")));
    }
    // A FIFO blocks whoever opens it for reading until a writer comes.
    const QString fifo = dir.filePath(QStringLiteral("logo.jpg"));
    // This test starts no writer, so code that opened the pipe for reading would hang the test.
    // The layout must find out that the path is not a regular file before it opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto picture = [](const QString &file) {
        return report(QStringLiteral("<masterData height=\"5\"><picture name=\"Logo\" x=\"0\" y=\"0\" width=\"20\" height=\"5\" file=\"%1\"/></masterData>").arg(file));
    };
    const QString rowsBefore = reporttest::scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA"));
    // The table must hold rows beforehand: with none, a DELETE that did get through would leave
    // the count unchanged and go unnoticed at the end.
    ASSERT_GT(rowsBefore.toInt(), 0);
    // Builds a data set Q whose own parameter is the given expression. An expression that reads Q
    // needs a row of Q before Q can be queried, and this has to end in an error and not in endless
    // recursion.
    const auto selfParameter = [](const QString &expression) {
        return report(QStringLiteral("<masterData dataset=\"Q\" height=\"5\"/>"),
                      QStringLiteral("<dataset name=\"Q\"><sql>SELECT 1 AS ID FROM RDB$DATABASE WHERE 1 = :X</sql>"
                                     "<param name=\"X\" expression=\"%1\"/></dataset>").arg(expression.toHtmlEscaped()));
    };
    // The number of rows comes from the data set N that a case supplies, not from this band: 50, 8
    // or 400. The case that prints 8 rows uses the band twice, so each query stays under the limit
    // of 10 while the 16 printed rows exceed it.
    const QString eightRows = QStringLiteral("<masterData dataset=\"N\" height=\"5\"><text x=\"0\" y=\"0\" width=\"20\" height=\"5\">[&lt;N.\"I\"&gt;]</text></masterData>");
    // The band has no fields; being bound to W is enough to make the layout run the statement.
    const auto writing = [](const QString &sql) {
        return report(QStringLiteral("<masterData dataset=\"W\" height=\"5\"/>"), dataset("W", sql));
    };
    // A template whose onStart is `onStart`; the script begins on line 5.
    const auto starting = [](const QString &onStart, const QString &script) {
        // The attribute is added by replacing the opening tag, which must match the text in
        // report() exactly or nothing is replaced. No line break is added, so the line numbers
        // stay the same. The value is escaped because some cases pass code with quotes in it.
        return report(QStringLiteral("<masterData height=\"5\"/>"), {}, script)
            .replace("<report version=\"1\">", "<report version=\"1\" onStart=\"" + onStart.toHtmlEscaped().toUtf8() + "\">");
    };
    const auto printing = [](const QString &name, const QString &text) {
        return report(QStringLiteral("<masterData height=\"5\"><text name=\"%1\" x=\"0\" y=\"0\" width=\"20\" height=\"5\">%2</text></masterData>")
                          .arg(name, text.toHtmlEscaped()));
    };
    // A secret beside the template, a file the script must not create, and
    // a template script CPU limit of one second from the settings file.
    const QString secret = dir.filePath(QStringLiteral("secret.ini"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[SECURITY]\nKEY=not-for-print\n");
    }
    const QString written = dir.filePath(QStringLiteral("written.txt"));
    const QString ini = dir.filePath(QStringLiteral("limits.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[REPORT]\nTEMPLATE_SCRIPT_SECONDS=1\n");
    }
    // qgetenv() gives a null array when the variable is not set and an empty one when it is set to
    // nothing. The restoring code after the loop relies on that difference.
    const QByteArray oldIni = qgetenv("VANTREL_INI");
    qputenv("VANTREL_INI", ini.toUtf8());
    // Each of the words must appear in the error message, so a case checks both the reason and the
    // place it names. The first limit is the number of rows and the second the memory budget in
    // bytes; a case sets one and leaves the other at 0.
    struct Case { const char *name; QByteArray xml; QStringList words; ReportLimits limits = {}; };
    const Case cases[] = {
        {"DELETE", writing(QStringLiteral("DELETE FROM CALIBRATION_DATA")), {"data set \"W\"", "this statement is DELETE", "not run"}},
        {"UPDATE", writing(QStringLiteral("UPDATE CALIBRATION_DATA SET FIELD1 = 'x'")), {"data set \"W\"", "UPDATE", "not run"}},
        {"INSERT", writing(QStringLiteral("INSERT INTO CALIBRATION_DATA (CALIBRATION_HISTORY_ID) VALUES (1)")), {"INSERT", "not run"}},
        {"DDL", writing(QStringLiteral("DROP TABLE CALIBRATION_DATA")), {"DDL", "not run"}},
        {"EXECUTE PROCEDURE", writing(QStringLiteral("EXECUTE PROCEDURE WIPE_RESULTS")), {"EXECUTE PROCEDURE", "not run"}},
        {"EXECUTE BLOCK", writing(QStringLiteral("EXECUTE BLOCK AS BEGIN DELETE FROM CALIBRATION_DATA; END")),
         {"EXECUTE PROCEDURE", "not run"}},
        // Prepared as a SELECT: the read-only transaction stops the write.
        {"EXECUTE BLOCK with rows", writing(QStringLiteral("EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN DELETE FROM CALIBRATION_DATA; N = 1; SUSPEND; END")),
         {"data set \"W\"", "read-only"}},
        {"SELECT FOR UPDATE", writing(QStringLiteral("SELECT ID FROM CALIBRATION_DATA FOR UPDATE WITH LOCK")), {"SELECT FOR UPDATE", "not run"}},
        {"failing query", report(QStringLiteral("<masterData dataset=\"Bad\" height=\"5\"/>"),
                                 dataset("Bad", QStringLiteral("SELECT NOPE FROM NOWHERE"))),
         {"data set \"Bad\"", "line", "the query failed"}},
        {"expression that does not compile",
         report(QStringLiteral("<masterData height=\"5\">\n<text name=\"Broken\" x=\"0\" y=\"0\" width=\"20\" height=\"5\">[1 +* 2]</text></masterData>")),
         {"text \"Broken\" (line 7)"}},
        {"run-time error", report(QStringLiteral("<masterData height=\"5\"><text name=\"Conv\" x=\"0\" y=\"0\" width=\"20\" height=\"5\">[StrToInt('x')]</text></masterData>")),
         {"text \"Conv\"", "not a valid integer"}},
        {"picture that is not an image",
         report(QStringLiteral("<masterData height=\"5\"><picture name=\"Logo\" x=\"0\" y=\"0\" width=\"20\" height=\"5\" file=\"%1\"/></masterData>").arg(notImage)),
         {"picture \"Logo\"", "is not a readable image"}},
        {"blob that is not a JPEG",
         report(QStringLiteral("<masterData dataset=\"P\" height=\"5\"><picture name=\"Photo\" x=\"0\" y=\"0\" width=\"20\" height=\"5\" field=\"&lt;P.&quot;PHOTO&quot;&gt;\"/></masterData>"),
                dataset("P", QStringLiteral("SELECT CAST('plain text' AS BLOB SUB_TYPE BINARY) AS PHOTO FROM RDB$DATABASE"))),
         {"picture \"Photo\"", "is not a JPEG"}},
        {"file access from the script",
         report(QStringLiteral("<masterData height=\"5\"/>"), {}, QStringLiteral("procedure Steal;\nvar s: TStringList;\nbegin\n s := TStringList.Create;\n s.LoadFromFile('/etc/passwd');\nend;\n")),
         {"LoadFromFile", "no file access"}},
        {"parameter without a value", report(QStringLiteral("<masterData dataset=\"Q\" height=\"5\"/>"), dataset("Q", QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE 1 = :Nothing"))),
         {"data set \"Q\"", ":NOTHING"}},
        {"onStart reads a file",
         starting(QStringLiteral("Steal"), QStringLiteral("procedure Steal;\nvar s: TStringList;\nbegin\n s := TStringList.Create;\n"
                                                          " with s do LoadFromFile('%1');\nend;\n").arg(secret)),
         {"template script, line 9", "'LoadFromFile'", "no file access"}},
        {"onStart code writes a file", starting(QStringLiteral("with TStringList.Create do SaveToFile('%1')").arg(written), {}),
         {"report onStart", "SaveToFile", "is not the name of a script procedure"}},
        {"onStart calls a host function", starting(QStringLiteral("__Put('x')"), {}), {"report onStart", "__Put('x')", "not the name"}},
        {"onStart not a bare name", starting(QStringLiteral("Go; Go"), QStringLiteral("procedure Go;\nbegin\nend;\n")),
         {"report onStart", "\"Go; Go\"", "not the name of a script procedure"}},
        {"beforePrint not a bare name",
         report(QStringLiteral("<masterData name=\"Rows\" height=\"5\" beforePrint=\"SetVisible('Rows', False)\"/>")),
         {"band masterData \"Rows\" (line 6) beforePrint", "not the name of a script procedure"}},
        {"host function in an expression", printing(QStringLiteral("Put"), QStringLiteral("[__Put('x')]")),
         {"text \"Put\" (line 6)", "Undeclared identifier: '__Put'"}},
        {"expression that leaves its call", printing(QStringLiteral("Out"), QStringLiteral("[0); ShowMessage('escaped'); Abs(0]")),
         {"text \"Out\" (line 6)", "parentheses or brackets do not pair up"}},
        {"array-valued field", printing(QStringLiteral("Arr"), QStringLiteral("[VarArrayCreate([0, 1], 12)]")),
         {"text \"Arr\" (line 6)", "array, not a single value"}},
        {"array-valued variable",
         report(QStringLiteral("<masterData height=\"5\"><text name=\"Var\" x=\"0\" y=\"0\" width=\"20\" height=\"5\">[Stash][&lt;V&gt;]</text></masterData>"),
                {}, QStringLiteral("function Stash: Integer;\nbegin\n  SetVariable('V', VarArrayCreate([0, 1], 12));\n  Result := 0;\nend;\n"),
                QStringLiteral("<variable name=\"V\"/>")),
         {"text \"Var\" (line 11)", "report variable 'V'", "array, not a single value"}},
        {"endless loop", starting(QStringLiteral("Spin"), QStringLiteral("procedure Spin;\nbegin\n  while True do ;\nend;\n")),
         {"the template script ran longer than 1 s at line 7"}},
        {"endless loop in a field",
         report(QStringLiteral("<masterData height=\"5\"><text name=\"Slow\" x=\"0\" y=\"0\" width=\"20\" height=\"5\">[Forever]</text></masterData>"),
                {}, QStringLiteral("function Forever: Integer;\nbegin\n  Result := 0;\n  repeat Inc(Result) until Result < 0;\nend;\n")),
         {"the template script ran longer than 1 s at line 8"}},
        {"parameter that reads its own data set", selfParameter(QStringLiteral("<Q.\"ID\">")),
         {"data set \"Q\"", "its parameters read the data set itself"}},
        {"parameter expression that reads its own data set", selfParameter(QStringLiteral("<Q.\"ID\"> + 0")),
         {"data set \"Q\"", "read before it is open"}},
        {"FIFO picture", picture(fifo), {"picture \"Logo\"", "logo.jpg: cannot read the picture: it is not a file"}},
        {"device picture", picture(QStringLiteral("/dev/zero")), {"picture \"Logo\"", "/dev/zero: cannot read the picture: it is not a file"}},
        {"folder picture", picture(dir.path()), {"picture \"Logo\"", "it is not a file"}},
        {"query over the row limit", report(eightRows, dataset("N", numbers(50))),
         {"data set \"N\"", "more than 10 rows, the row limit"}, {10, 0}},
        {"printed rows over the row limit", report(eightRows + eightRows, dataset("N", numbers(8))),
         {"band masterData", "prints more than 10 data rows, the row limit"}, {10, 0}},
        {"memory budget", report(eightRows, dataset("N", numbers(400))), {"more memory than its budget"}, {0, 64 * 1024}},
    };
    // The loop uses EXPECT checks, which let the test go on. An ASSERT here would return before
    // VANTREL_INI is restored, and the tests that run later in this process would keep the
    // one-second script limit.
    for (const Case &c : cases) {
        PreparedReport r;
        // The result object is marked beforehand. A failed prepareXml must leave it as it was, so
        // the mark has to survive and no pages may appear, even when the error comes after some
        // rows were laid out.
        r.name = QStringLiteral("untouched");
        QString error;
        PrepareControl control;
        control.limits = c.limits;
        EXPECT_FALSE(prepareXml(c.xml, r, &error, {}, control)) << c.name;
        for (const QString &w : c.words)
            EXPECT_TRUE(error.contains(w)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(r.name, QStringLiteral("untouched")) << c.name;
        EXPECT_TRUE(r.pages.isEmpty()) << c.name;
    }
    // Setting an empty value would not be the same as having no variable, so the two cases are
    // restored differently.
    if (oldIni.isNull())
        qunsetenv("VANTREL_INI");
    else
        qputenv("VANTREL_INI", oldIni);
    // These two checks cover the whole table at once: no script created the file, and no statement
    // changed the number of rows, including the block that deletes while posing as a SELECT.
    EXPECT_FALSE(QFile::exists(written));
    EXPECT_EQ(reporttest::scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA")), rowsBefore);
}

// Cancelling a report ends its template script where it runs: the stop
// request is asked while the script runs, not only between bands. With an
// hour of CPU allowed, only the cancel can end this one.
TEST(Layout, CancelEndsARunningTemplateScript)
{
    const QByteArray xml = report(QStringLiteral("<masterData height=\"5\"/>"), {},
                                  QStringLiteral("procedure Spin;\nbegin\n  while True do ;\nend;\n"))
                               .replace("<report version=\"1\">", "<report version=\"1\" onStart=\"Spin\">");
    // The count is atomic because the question may be asked from another thread than the one
    // running this test.
    std::atomic<int> asked{0};
    PrepareControl control;
    control.scriptSeconds = 3600;
    // The first 1000 questions are answered with no and the next one with yes. The template has a
    // single empty band, so that many questions can only come from inside the endless loop. If the
    // script were not polled, the test would spin until the hour of CPU time ran out.
    control.stopRequested = [&] { return ++asked > 1000; };
    PreparedReport r;
    QString error;
    EXPECT_FALSE(prepareXml(xml, r, &error, {}, control));
    // The exact message matters: it tells a cancelled report from one stopped by the script time
    // limit, which has a different text.
    EXPECT_EQ(error, QStringLiteral("the report was cancelled"));
    EXPECT_GT(asked.load(), 1000);
    EXPECT_TRUE(r.pages.isEmpty());
}

// Scripts whose text only looks like the hostile ones: words in comments,
// an apostrophe in a comment, a reference inside a string, a reference
// followed by ">=". The references are found in the script's tokens.
TEST(Layout, ScriptsThatOnlyLookHostileArePrinted)
{
    // The field is escaped here, so the cases can write references as <N."I"> in plain form.
    const auto rows = [](const QString &field) {
        return QStringLiteral("<masterData dataset=\"N\" height=\"6\"><text x=\"0\" y=\"0\" width=\"40\" height=\"5\">%1</text></masterData>")
            .arg(field.toHtmlEscaped());
    };
    struct Case { const char *name; QString script, bands; QStringList texts; };
    // The data set has the rows 1 and 2, so each case expects two texts. Twice gives 2 and 4;
    // Label adds 0 to I; the reference inside quotes is printed as it stands, "//" included. In
    // <N."I">>=2 the first ">" closes the reference and ">=" is the operator, giving 1 >= 2 False
    // and 2 >= 2 True.
    const Case cases[] = {
        {"comments saying uses and #include",
         QStringLiteral("// uses the mean of the readings\n{ uses 'x'; #include \"y\" }\nfunction Twice(x: Integer): Integer;\nbegin\n"
                        "  Result := 2 * x; (* don't LoadFromFile *)\nend;\n"),
         rows(QStringLiteral("[Twice(<N.\"I\">)]")), {"2", "4"}},
        {"apostrophe in a comment",
         QStringLiteral("function Label(i: Integer): String;\nbegin\n  // don't round\n  Result := 'row ' + IntToStr(<N.\"I\"> + i);\nend;\n"),
         rows(QStringLiteral("[Label(0)]")), {"row 1", "row 2"}},
        {"reference inside a string", {}, rows(QStringLiteral("['<N.\"I\"> // x']")), {"<N.\"I\"> // x", "<N.\"I\"> // x"}},
        {"reference followed by >=", {}, rows(QStringLiteral("[<N.\"I\">>=2]")), {"False", "True"}},
    };
    for (const Case &c : cases) {
        PreparedReport r;
        QString error;
        ASSERT_TRUE(prepareXml(report(c.bands, dataset("N", numbers(2)), c.script), r, &error)) << c.name << ": " << error.toStdString();
        ASSERT_EQ(r.pages.size(), 1) << c.name;
        EXPECT_EQ(texts(r.pages[0]), c.texts) << c.name;
    }
}

// A field read inside a script expression, of a data set that no band
// walks: the data set is opened on the layout thread before the expression
// goes to the script thread, also when its parameter is itself an
// expression (before, the query failed on the script thread, and with an
// expression parameter the two threads waited on each other for ever).
TEST(Layout, FieldsInsideExpressionsReadDataSetsNoBandWalks)
{
    const QString plain = dataset("U", QStringLiteral("SELECT 41 AS ID FROM RDB$DATABASE"));
    // The parameter works out as 40 and is bound as a quoted literal, so the query casts it before
    // adding 1. The result is 41, the same as in the plain data set, and both can therefore expect
    // the same printed text.
    const QString withParameter = QStringLiteral("<dataset name=\"U\"><sql>SELECT CAST(:P AS INTEGER) + 1 AS ID FROM RDB$DATABASE</sql>"
                                                 "<param name=\"P\" expression=\"20 * 2\"/></dataset>");
    const QString text = QStringLiteral("<masterData height=\"5\"><text x=\"0\" y=\"0\" width=\"30\" height=\"5\">[IntToStr(&lt;U.\"ID\"&gt; + 1)]</text></masterData>");
    const QString fromScript = QStringLiteral("<masterData height=\"5\"><text x=\"0\" y=\"0\" width=\"30\" height=\"5\">[Twice]</text></masterData>");
    // Here the reference stands in the body of a script function, and the field merely says
    // [Twice]. The data set must be found by looking through the script as well as the field
    // expressions.
    const QString script = QStringLiteral("function Twice: String;\nbegin\n  Result := IntToStr(<U.\"ID\"> * 2);\nend;\n");
    const QString rows = QStringLiteral("<masterData dataset=\"N\" height=\"5\"><text x=\"0\" y=\"0\" width=\"30\" height=\"5\">[IntToStr(&lt;U.\"ID\"&gt; + &lt;N.\"I\"&gt;)]</text></masterData>");
    struct Case { const char *name; QByteArray xml; QStringList expected; };
    // With U giving 41, the field prints 41 + 1 = 42 and Twice prints 41 x 2 = 82. In the last
    // case the band walks N but not U, so the single row of U is read for each row: 41 + 1, + 2
    // and + 3.
    const Case cases[] = {
        {"no parameter", report(text, plain), {"42"}},
        {"parameter given as an expression", report(text, withParameter), {"42"}},
        {"read by the template script", report(fromScript, withParameter, script), {"82"}},
        {"rows evaluated in one turn", report(rows, withParameter + dataset("N", numbers(3))), {"42", "43", "44"}},
    };
    for (const Case &c : cases) {
        PreparedReport r;
        QString error;
        ASSERT_TRUE(prepareXml(c.xml, r, &error)) << c.name << ": " << error.toStdString();
        ASSERT_EQ(r.pages.size(), 1) << c.name;
        EXPECT_EQ(texts(r.pages[0]), c.expected) << c.name;
    }
}

// A picture printed on every row is read and decoded once: the rows share
// its pixels.
TEST(Layout, PictureOnEveryRowIsDecodedOnce)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("logo.png"));
    QImage img(64, 32, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    ASSERT_TRUE(img.save(file));
    const QString bands = QStringLiteral("<masterData dataset=\"N\" height=\"6\"><picture x=\"0\" y=\"0\" width=\"20\" height=\"5\" file=\"%1\"/></masterData>").arg(file);
    PreparedReport r;
    QString error;
    ASSERT_TRUE(prepareXml(report(bands, dataset("N", numbers(5))), r, &error)) << error.toStdString();
    // QImage copies that share their pixels have the same cacheKey(), while decoding the file
    // again would give a new one. Equal keys therefore show that the picture was decoded once.
    QList<qint64> keys;
    for (const PreparedPage &p : r.pages)
        for (const PreparedItem &it : p.items)
            if (it.kind == PreparedItem::Picture) {
                // The item keeps the picture at its own 64 x 32 pixels; the 20 x 5 mm box does not
                // scale the stored pixels down.
                EXPECT_EQ(it.image.size(), QSize(64, 32));
                keys << it.image.cacheKey();
            }
    // The count must be right before the keys are compared: with no pictures the loop below would
    // pass without checking anything.
    ASSERT_EQ(keys.size(), 5);
    for (const qint64 k : keys)
        EXPECT_EQ(k, keys.first());
}

} // namespace

namespace {

TEST(Layout, MissingFontFallsBackWithAWarning)
{
    // One text asks for a font that does not exist and the other for one that must be installed on
    // the test machine, so the fallback can be seen to affect just the first.
    const QString bands = QStringLiteral(
        "<masterData height=\"6\"><text x=\"0\" y=\"0\" width=\"60\" height=\"5\" font=\"Nonexistent Grotesk\">odd font</text>"
        " <text x=\"0\" y=\"5\" width=\"60\" height=\"5\" font=\"Liberation Serif\">serif</text></masterData>");
    PreparedReport r;
    QString error;
    ASSERT_TRUE(prepareXml(report(bands), r, &error)) << error.toStdString();
    ASSERT_EQ(r.pages.size(), 1);
    EXPECT_EQ(findText(r.pages[0], QStringLiteral("odd font"))->font, QStringLiteral("Liberation Sans"));
    EXPECT_EQ(findText(r.pages[0], QStringLiteral("serif"))->font, QStringLiteral("Liberation Serif"));
    // Exactly one warning: the installed font must not cause one, and a missing font must not make
    // the report fail.
    ASSERT_EQ(r.warnings.size(), 1);
    EXPECT_TRUE(r.warnings[0].contains(QStringLiteral("\"Nonexistent Grotesk\" is not installed"))) << r.warnings[0].toStdString();
}


// A chart not bound to a data set yet (as the designer places one) prints
// its frame, title and legend with no points, on screen and in a PDF.
TEST(Layout, ChartWithoutADataSetPrintsEmpty)
{
    // The chart names no data set, and its one series has a label and a constant y. With no rows
    // to evaluate y for, the series stays but has no points.
    const QString bands = QStringLiteral(
        "<summary height=\"50\"><chart x=\"0\" y=\"0\" width=\"80\" height=\"45\" title=\"Not bound yet\">"
        "<series label=\"Level\" y=\"1\"/></chart></summary>");
    PreparedReport r;
    QString error;
    ASSERT_TRUE(prepareXml(report(bands), r, &error)) << error.toStdString();
    ASSERT_EQ(r.pages.size(), 1);
    const PreparedItem *chart = nullptr;
    for (const PreparedItem &it : r.pages[0].items)
        if (it.kind == PreparedItem::Chart)
            chart = &it;
    // The loop leaves the pointer null if the layout dropped the unbound chart, so this check has
    // to come before the pointer is used.
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->title, QStringLiteral("Not bound yet"));
    // The series itself must be kept, since the legend takes its entry from it; what has to be
    // empty is its list of values and the list of categories.
    ASSERT_EQ(chart->series.size(), 1);
    EXPECT_TRUE(chart->series[0].y.isEmpty());
    EXPECT_TRUE(chart->categories.isEmpty());
    QTemporaryDir dir;
    // Writing the PDF runs the chart drawing with no values, where a scale has no smallest or
    // largest value to start from. The check is that writing succeeds; the content of the file is
    // not looked at.
    ASSERT_TRUE(writePdf(r, dir.filePath(QStringLiteral("empty-chart.pdf")), &error)) << error.toStdString();
}

} // namespace
