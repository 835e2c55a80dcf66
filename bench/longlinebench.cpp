// Parses single task lines of about 1 MB of odd content (long runs of combining marks,
// signifiers without dates, tags, spaces) and prints the time each takes; parse time must
// stay linear in the line's length:
//   longlinebench [vault-folder]   (the folder is not used: the lines are generated)
#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QUrl>

#include "model/datecontext.h"
#include "model/parsersettings.h"
#include "model/taskline.h"
#include "model/taskparser.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

namespace {

// Large enough that a cost growing with the square of the length shows up as a time far above
// those of the other cases.
constexpr qsizetype lineUnits = 512 * 1024; // UTF-16 units: about 1 MB of UTF-8 and more

// Whole copies of `piece` are appended until the line, `head` included, reaches the target, so a
// surrogate pair is never cut and the result overshoots by less than one piece, which the reserve
// allows for. With the 6-unit head "- [ ] " and the 5-unit piece "    a", 104857 copies give
// 524291 units. `piece` must not be empty, or the loop would not end.
QString repeated(const QString &piece, const QString &head = QString())
{
    QString line = head;
    line.reserve(lineUnits + piece.size());
    while (line.size() < lineUnits)
        line += piece;
    return line;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QUrl url = QUrl::fromLocalFile(u"/bench/Long line.md"_s);
    // A fixed moment and zone keep the parser's input the same in every run, whatever the
    // machine's clock says.
    const QTimeZone zone("Europe/Berlin");
    const DateContext context
        = DateContext::at(QDateTime(QDate(2024, 5, 3), QTime(9, 0), zone), zone);

    // The lines are built here in full, before any timer starts, so their construction is in none
    // of the figures.
    const struct {
        const char *name;
        QString line;
    } cases[] = {
        { "status followed by combining marks", repeated(u"\u0301"_s, u"- [x"_s) },
        { "title of combining marks", repeated(u"\u0301"_s, u"- [ ] a"_s) },
        { "due sign, digit, combining marks", repeated(u"\u0301"_s, u"- [ ] \U0001F4C5 2"_s) },
        { "due signs without dates", repeated(u"\U0001F4C5"_s, u"- [ ] "_s) },
        { "due signs with variation selectors", repeated(u"\U0001F4C5\uFE0F"_s, u"- [ ] "_s) },
        { "joined due signs", repeated(u"\U0001F4C5\u200D"_s, u"- [ ] "_s) },
        { "recurrence signs", repeated(u"\U0001F501 every day "_s, u"- [ ] "_s) },
        { "priority signs", repeated(u"\u23EB\U0001F53C"_s, u"- [ ] "_s) },
        { "tags", repeated(u" #tag/x-1"_s, u"- [ ] "_s) },
        { "spaces", repeated(u"    a"_s, u"- [ ] "_s) },
        { "emoji with modifiers", repeated(u"\U0001F44D\U0001F3FD\u200D"_s, u"- [ ] "_s) },
        { "plain words", repeated(u"lorem ipsum "_s, u"- [ ] "_s) },
    };

    out << "longlinebench: one task line of " << lineUnits << " UTF-16 units per case\n";
    for (const auto &c : cases) {
        QElapsedTimer timer;
        timer.start();
        // The temporary list is destroyed at the end of this statement, so the parse time includes
        // freeing the tasks.
        const int tasks = int(TaskParser::parse(c.line, url, ParserSettings(), context).size());
        const double parseMs = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        // Timed apart from the whole-note parse above; a line that yields no TaskLine renders as
        // an empty string and prints 0 units.
        const std::optional<TaskLine> line = TaskLine::parse(c.line, context);
        const QString rendered = line ? line->render(context) : QString();
        const double rewriteMs = double(timer.nsecsElapsed()) / 1e6;
        out << "  " << c.name << ": parse " << QString::number(parseMs, 'f', 1)
            << " ms, task line parse+render " << QString::number(rewriteMs, 'f', 1) << " ms ("
            << tasks << " task, " << rendered.size() << " units rendered)\n";
        // Each result appears as soon as its case is done, so a very slow case can be told by the
        // last name printed.
        out.flush();
    }
    return 0;
}
