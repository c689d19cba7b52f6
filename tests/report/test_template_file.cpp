// The .vrt file: broken files are refused with the line that is wrong, an
// unknown attribute survives a load and a save, and the built-in
// certificate loads and writes back unchanged in meaning.
#include <gtest/gtest.h>

#include "certificate.h"
#include "template.h"

using namespace vn::report;

namespace {

// Feeds template text to loadTemplate and checks either the refusal message or what a save writes
// back. Broken texts come from a table of BadCase rows, each with the line and words the message
// must carry. The round trips go load, save, load, save and compare the two saved texts, so the
// order of these steps matters: the first save is the reference, not the original text.
struct BadCase {
    const char *name;
    const char *xml;
    // Counted from 1 by the line breaks in xml, so the fourth line of the text is 4.
    int line;            // expected line in the message
    // An empty text accepts any wording, since every string contains it; the line is still
    // checked.
    const char *words;   // expected in the message
};

TEST(TemplateFile, BrokenTemplatesAreRefusedWithTheirLine)
{
    const BadCase cases[] = {
        {"not xml", "this is not a template", 1, "report"},
        {"unclosed", "<report version=\"1\">\n<page paper=\"A4\">\n</report>", 3, ""},
        {"unknown band", "<report version=\"1\">\n<bands>\n<masterData height=\"5\"/>\n<footnoteBand height=\"5\"/>\n</bands>\n</report>",
         4, "unknown band type <footnoteBand>"},
        {"unknown object", "<report>\n<bands>\n<masterData>\n<barcode x=\"1\"/>\n</masterData>\n</bands>\n</report>", 4, "barcode"},
        {"newer version", "<report version=\"7\"/>", 1, "newer"},
        {"bad number", "<report>\n<bands>\n<masterData height=\"tall\"/>\n</bands>\n</report>", 3, "height=\"tall\""},
        {"unknown data set", "<report>\n<bands>\n<masterData dataset=\"Nowhere\"/>\n</bands>\n</report>", 3, "Nowhere"},
        {"unknown paper", "<report>\n<page paper=\"B7\"/>\n</report>", 2, "unknown paper"},
        {"bad format", "<report><bands><masterData>\n<text format=\"money\">x</text></masterData></bands></report>", 2, "format"},
        // Not-a-number and infinity pass a range check written as v < min || v > max.
        {"NaN band height", "<report>\n<bands>\n<masterData height=\"nan\"/>\n</bands>\n</report>", 3, "height=\"nan\" is not a finite number"},
        {"infinite font size", "<report><bands><masterData>\n<text size=\"inf\">x</text></masterData></bands></report>", 2, "size=\"inf\""},
        {"NaN object width", "<report><bands><masterData>\n<rect width=\"-NaN\" height=\"2\"/></masterData></bands></report>", 2, "width=\"-NaN\""},
        {"NaN margin", "<report>\n<page paper=\"A4\" left=\"nan\"/>\n</report>", 2, "left=\"nan\""},
        {"NaN custom page", "<report>\n<page paper=\"Custom\" width=\"nan\" height=\"100\"/>\n</report>", 2, "width=\"nan\""},
        {"number too large for a double", "<report><bands>\n<masterData height=\"1e999\"/></bands></report>", 2, "1e999"},
        {"object far off the page", "<report><bands><masterData>\n<line x=\"1e12\" width=\"5\"/></masterData></bands></report>", 2, "within 2000 mm"},
        {"frame too wide", "<report><bands><masterData>\n<rect frameWidth=\"500\"/></masterData></bands></report>", 2, "frame width"},
        {"data set without sql", "<report>\n<datasets>\n<dataset name=\"A\"></dataset>\n</datasets>\n</report>", 3, "no <sql>"},
    };
    for (const BadCase &c : cases) {
        // A new template and message for each row, so nothing left by one case can satisfy the
        // next.
        ReportTemplate t;
        QString error;
        EXPECT_FALSE(loadTemplate(c.xml, QStringLiteral("t.vrt"), t, &error)) << c.name;
        // The message starts with the name handed to loadTemplate, then the line: t.vrt:4: for the
        // unknown band.
        EXPECT_TRUE(error.startsWith(QStringLiteral("t.vrt:%1:").arg(c.line))) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.words))) << c.name << ": " << error.toStdString();
    }
}

TEST(TemplateFile, UnknownAttributesSurviveARoundTrip)
{
    // One attribute the loader does not know sits on each level: report, page, variable, band and
    // object. The text also holds escaped angle brackets.
    const QByteArray xml =
        "<report version=\"1\" designer=\"9.1\">\n"
        " <page paper=\"Custom\" width=\"100\" height=\"150\" bleed=\"3\"/>\n"
        " <variables><variable name=\"A\" value=\"1\" hint=\"kept\"/></variables>\n"
        " <bands><masterData height=\"5\" colour=\"teal\">\n"
        "  <text x=\"1\" y=\"2\" width=\"30\" height=\"4\" rotation=\"90\" bold=\"true\">Total: [&lt;A&gt;]</text>\n"
        " </masterData></bands>\n"
        "</report>\n";
    ReportTemplate t;
    QString error;
    ASSERT_TRUE(loadTemplate(xml, QString(), t, &error)) << error.toStdString();
    const QByteArray saved = saveTemplate(t);
    for (const char *kept : {"designer=\"9.1\"", "bleed=\"3\"", "hint=\"kept\"", "colour=\"teal\"", "rotation=\"90\""})
        EXPECT_TRUE(saved.contains(kept)) << kept << "\n" << saved.toStdString();
    ReportTemplate again;
    ASSERT_TRUE(loadTemplate(saved, QString(), again, &error)) << error.toStdString();
    // Compared with the first save rather than with xml, because the writer may order and indent
    // differently from the hand-written text.
    EXPECT_EQ(saveTemplate(again), saved);
    // The sizes are asserted first because the lines below index the first band and its first
    // object.
    ASSERT_EQ(again.bands.size(), 1u);
    ASSERT_EQ(again.bands[0]->objects.size(), 1u);
    // The brackets have been decoded, written and decoded again; a writer that did not escape them
    // would have broken the second load.
    EXPECT_EQ(again.bands[0]->objects[0].text, QStringLiteral("Total: [<A>]"));
    EXPECT_TRUE(again.bands[0]->objects[0].bold);
    // With Custom paper the size comes from the width and height attributes.
    EXPECT_EQ(again.page.pageSize(), QSizeF(100, 150));
}

TEST(TemplateFile, BuiltInCertificateLoadsAndWritesBack)
{
    ReportTemplate t;
    QString error;
    ASSERT_TRUE(loadBuiltinCertificate(t, &error)) << error.toStdString();
    EXPECT_EQ(t.page.paper, QStringLiteral("Letter"));
    // Letter is 8.5 by 11 inches, at 25.4 mm per inch 215.9 by 279.4 mm.
    EXPECT_DOUBLE_EQ(t.page.pageSize().width(), 215.9);
    EXPECT_DOUBLE_EQ(t.page.pageSize().height(), 279.4);
    // findVariable gives null for an unknown name, and the failure then prints which one is
    // missing.
    for (const char *v : {"CalHistoryID", "EqUnitID", "CalID", "DBPath", "STEP_ID", "PgNo", "RECORD", "TOTAL"})
        EXPECT_NE(t.findVariable(QString::fromLatin1(v)), nullptr) << v;
    ReportTemplate again;
    ASSERT_TRUE(loadTemplate(saveTemplate(t), QString(), again, &error)) << error.toStdString();
    EXPECT_EQ(saveTemplate(again), saveTemplate(t));
}

} // namespace
