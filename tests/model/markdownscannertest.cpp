/*
 * Checks which lines of a Markdown text the scanner reports as eligible and how it walks them.
 * Most rows feed a list of lines through scanFlags(), which turns the visitor's calls into one
 * letter per line, so a whole scan is compared as a short string. Since front matter, fences,
 * comments and list items carry state from line to line, a row's later letters depend on its
 * earlier lines. Separate tests cover isIndentedCode() on a single line, the text and index handed
 * to the visitor, and stopping early.
 */
#include "model/markdownscanner.h"
#include "model/text.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

namespace {

// One letter per line: E eligible, x ineligible.
QString scanFlags(const QString &text)
{
    QString flags;
    // The visitor's return value steers the scan: true asks for the next line, false ends it. Here
    // it is constantly true, so the string has as many letters as the text has lines.
    MarkdownScanner::forEachEligibleLine(text, [&](qsizetype, const QString &, bool eligible) {
        flags += eligible ? u'E' : u'x';
        return true;
    });
    return flags;
}

} // namespace

class MarkdownScannerTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eligibility_data();
    void eligibility();
    void isIndentedCode_data();
    void isIndentedCode();
    void visitsEveryLineAsWritten();
    void visitorCanStopTheScan();
};

void MarkdownScannerTest::eligibility_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("flags");

    const QString F = u"```"_s;
    const QString T = u"~~~"_s;

    // Front matter.
    QTest::newRow("front matter") << QStringList { u"---"_s, u"title: x"_s, u"---"_s, u"- [ ] a"_s }
                                  << u"xxxE"_s;
    // Blank lines may come before the opening line and stay eligible themselves. "..." closes the
    // block as well as "---" does.
    QTest::newRow("blank lines before front matter, closed by dots")
        << QStringList { u""_s, u""_s, u"---"_s, u"k: v"_s, u"..."_s, u"- [ ] a"_s } << u"EExxxE"_s;
    QTest::newRow("opening line is trimmed")
        << QStringList { u"   ---  "_s, u"a: b"_s, u"---"_s, u"- [ ] a"_s } << u"xxxE"_s;
    QTest::newRow("closing line is trimmed")
        << QStringList { u"---"_s, u"a: b"_s, u"\t--- "_s, u"- [ ] a"_s } << u"xxxE"_s;
    // Once a line with content has passed, "---" is ordinary text and stays eligible.
    QTest::newRow("--- after content opens nothing")
        << QStringList { u"# Title"_s, u"---"_s, u"- [ ] a"_s } << u"EEE"_s;
    QTest::newRow("unclosed front matter hides the rest")
        << QStringList { u"---"_s, u"- [ ] a"_s } << u"xx"_s;
    // Trimming removes spaces and tabs but not the CR, so "---\r" is not equal to "---" and all
    // four lines are eligible.
    QTest::newRow("CRLF: ---CR opens no front matter")
        << QStringList { u"---\r"_s, u"a: b\r"_s, u"---\r"_s, u"- [ ] a\r"_s } << u"EEEE"_s;

    // Fences.
    QTest::newRow("grave fence") << QStringList { F, u"- [ ] a"_s, F, u"- [ ] b"_s } << u"xxxE"_s;
    // A fence closes only on the character that opened it, so "~~~" counts as content here.
    QTest::newRow("tilde does not close a grave fence")
        << QStringList { F, T, u"- [ ] a"_s, F, u"- [ ] b"_s } << u"xxxxE"_s;
    // Fence length and trailing text are ignored: four graves open the block and "```x" closes it.
    QTest::newRow("only the three-character prefix counts")
        << QStringList { u"````"_s, u"- [ ] a"_s, u"```x"_s, u"- [ ] b"_s } << u"xxxE"_s;
    QTest::newRow("indented fence opens before the indented-code test")
        << QStringList { u"    ```"_s, u"- [ ] a"_s, F, u"- [ ] b"_s } << u"xxxE"_s;
    // Unlike front matter, a fence is recognised by its first three characters, so the CR behind
    // them does no harm.
    QTest::newRow("CRLF: fence line with CR opens a fence")
        << QStringList { u"```\r"_s, u"- [ ] a\r"_s, u"```\r"_s, u"- [ ] b\r"_s } << u"xxxE"_s;
    QTest::newRow("unclosed fence hides the rest")
        << QStringList { T, u"- [ ] a"_s, u"b"_s } << u"xxx"_s;
    QTest::newRow("fence between white space of any kind")
        << QStringList { u" \u00a0```  "_s, u"- [ ] a"_s, u"\t```\t"_s, u"- [ ] b"_s } << u"xxxE"_s;
    QTest::newRow("two graves before spaces open no fence")
        << QStringList { u"``  "_s, u"- [ ] a"_s } << u"EE"_s;
    // Wider white space makes a line blank, although isIndentedCode() does not count it as
    // indentation.
    QTest::newRow("a line of no-break spaces is blank and ends the item")
        << QStringList { u"- [ ] a"_s, u"\u00a0\u2003"_s, u"    code"_s } << u"EEx"_s;

    // Comments.
    QTest::newRow("comment block")
        << QStringList { u"<!--"_s, u"- [ ] a"_s, u"-->"_s, u"- [ ] b"_s } << u"xxxE"_s;
    QTest::newRow("escaped opener opens nothing")
        << QStringList { u"- [ ] see \\<!-- draft"_s, u"- [ ] b"_s } << u"EE"_s;
    QTest::newRow("one-line comment leaves nothing open")
        << QStringList { u"<!-- x -->"_s, u"- [ ] a"_s } << u"xE"_s;
    // An opener anywhere in the line makes it ineligible, even if the comment also closes there.
    // Nothing stays open for the next line.
    QTest::newRow("task with inline comment is ineligible")
        << QStringList { u"- [ ] pay <!-- note -->"_s, u"- [ ] b"_s } << u"xE"_s;
    // The line that closes a comment is ineligible as a whole; reading resumes on the line after
    // it.
    QTest::newRow("text after the closing --> is not read")
        << QStringList { u"<!--"_s, u"x --> - [ ] a"_s, u"- [ ] b"_s } << u"xxE"_s;
    // Comments are tracked inside fences too. The second fence line is swallowed by the comment
    // and "-->" ends only that comment, so the fence is still open at the last line.
    QTest::newRow("comment inside a fence hides the closing fence")
        << QStringList { F, u"<!--"_s, F, u"-->"_s, u"- [ ] a"_s } << u"xxxxx"_s;

    // Indented code and list continuation.
    QTest::newRow("note line under a nested task")
        << QStringList { u"- [ ] A"_s, u"  - [ ] B"_s, u"    note"_s } << u"EEE"_s;
    QTest::newRow("tab-indented note directly under a task")
        << QStringList { u"- [ ] A"_s, u"\tnote"_s } << u"EE"_s;
    // Each continuation line keeps the item going for the next one, so any number of indented
    // notes may follow a task.
    QTest::newRow("continuation lines chain") << QStringList { u"- [ ] A"_s, u"\tnote 1"_s,
        u"        note 2"_s, u"\tnote 3"_s } << u"EEEE"_s;
    QTest::newRow("star and plus items are continued too")
        << QStringList { u"* a"_s, u"    note"_s, u"+ b"_s, u"\tnote"_s } << u"EEEE"_s;
    QTest::newRow("a lazy paragraph line keeps the item going")
        << QStringList { u"- a"_s, u"lazy"_s, u"    more"_s } << u"EEE"_s;
    // Only a list item protects indented lines from counting as code; a plain paragraph does not.
    QTest::newRow("code after a plain paragraph")
        << QStringList { u"x"_s, u"    code"_s } << u"Ex"_s;
    QTest::newRow("code after a blank line under a task")
        << QStringList { u"- [ ] A"_s, u""_s, u"    code"_s } << u"EEx"_s;
    QTest::newRow("a line of spaces is blank and ends the item")
        << QStringList { u"- [ ] A"_s, u"\t note"_s, u"   "_s, u"    code"_s } << u"EEEx"_s;
    QTest::newRow("a dash without a space is no list item")
        << QStringList { u"-item"_s, u"    code"_s } << u"Ex"_s;
    QTest::newRow("code lines do not continue one another")
        << QStringList { u"    code"_s, u"    more"_s } << u"xx"_s;
    // An item has to be eligible itself to start a continuation, so the indented note below counts
    // as code.
    QTest::newRow("an ineligible task line starts no continuation")
        << QStringList { u"- [ ] a <!-- c -->"_s, u"    note"_s } << u"xx"_s;
    QTest::newRow("a closing fence ends the item")
        << QStringList { u"- [ ] A"_s, F, u"x"_s, F, u"    code"_s } << u"Exxxx"_s;
    QTest::newRow("front matter starts no continuation")
        << QStringList { u"---"_s, u"- a: b"_s, u"---"_s, u"    code"_s } << u"xxxx"_s;
    // The bullet is eligible despite its indentation and starts a new item, which then makes the
    // indented note under it eligible as well.
    QTest::newRow("list items inside indented code stay eligible") << QStringList { u"Para"_s,
        u""_s, u"    code"_s, u"    - item"_s, u"    note"_s } << u"EExEE"_s;
}

void MarkdownScannerTest::eligibility()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, flags);
    // Letter n of the flags belongs to line n of the list, so an extra or missing line fails the
    // comparison too.
    QCOMPARE(scanFlags(Text::joinLines(lines)), flags);
}

void MarkdownScannerTest::isIndentedCode_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("code");

    QTest::newRow("four spaces and text") << u"    note"_s << true;
    QTest::newRow("one tab and text") << u"\tnote"_s << true;
    // A tab adds four columns: 2 + 4 = 6, above the threshold of four.
    QTest::newRow("two spaces and a tab count six") << u"  \tnote"_s << true;
    QTest::newRow("ordered item is not a bullet") << u"    1. item"_s << true;
    QTest::newRow("dash without space") << u"    -x"_s << true;
    // A CR is not white space to this test, so the line is not blank and counts as code.
    QTest::newRow("CR is content") << u"    \r"_s << true;
    QTest::newRow("three spaces") << u"   note"_s << false;
    // Counting stops at the no-break space with three columns, one short of code.
    QTest::newRow("no-break space is not indentation") << u"   \u00a0note"_s << false;
    QTest::newRow("list item under four spaces") << u"    - [ ] sub"_s << false;
    QTest::newRow("list item under a tab") << u"\t- [ ] sub"_s << false;
    QTest::newRow("star item under eight spaces") << u"        * x"_s << false;
    QTest::newRow("plus item") << u"    + y"_s << false;
    QTest::newRow("spaces only") << u"        "_s << false;
    QTest::newRow("tab only") << u"\t"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void MarkdownScannerTest::isIndentedCode()
{
    QFETCH(QString, line);
    QFETCH(bool, code);
    QCOMPARE(MarkdownScanner::isIndentedCode(line), code);
}

void MarkdownScannerTest::visitsEveryLineAsWritten()
{
    QList<qsizetype> indices;
    QStringList lines;
    // The lines must arrive untrimmed and with their CR, and the final line feed must yield a
    // third, empty line.
    MarkdownScanner::forEachEligibleLine(
        u"a\r\n  b  \n"_s, [&](qsizetype index, const QString &line, bool) {
            indices.append(index);
            lines.append(line);
            return true;
        });
    QCOMPARE(indices, (QList<qsizetype> { 0, 1, 2 }));
    QCOMPARE(lines, (QStringList { u"a\r"_s, u"  b  "_s, QString() }));

    // An empty text still has one line, and that line is eligible.
    QCOMPARE(scanFlags(QString()), u"E"_s);
}

void MarkdownScannerTest::visitorCanStopTheScan()
{
    QList<qsizetype> indices;
    MarkdownScanner::forEachEligibleLine(
        u"a\nb\nc\nd\ne\nf"_s, [&](qsizetype index, const QString &, bool) {
            indices.append(index);
            return index != 3;
        });
    QCOMPARE(indices, (QList<qsizetype> { 0, 1, 2, 3 }));
}

QRL_TEST_MAIN(MarkdownScannerTest)
#include "markdownscannertest.moc"
