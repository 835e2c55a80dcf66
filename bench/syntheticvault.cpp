/*
 * Builds Markdown notes full of task lines from a seeded random generator and writes them out as a
 * folder tree. Every choice goes through pick(), which advances the one generator an instance
 * holds, so a note depends on all the draws before it. A note is assembled block by block from
 * words, dates and task lines until it reaches its target size, and the static write() runs one
 * generator over all notes and totals what was stored.
 */
#include "syntheticvault.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace Quorrel::Bench {

namespace {

const QStringList &words()
{
    static const QStringList list = {
        QStringLiteral("review"),
        QStringLiteral("draft"),
        QStringLiteral("call"),
        QStringLiteral("Anna"),
        QStringLiteral("budget"),
        QStringLiteral("garden"),
        QStringLiteral("invoice"),
        QStringLiteral("café"),
        QStringLiteral("report"),
        QStringLiteral("plan"),
        QStringLiteral("[[Project X]]"),
        QStringLiteral("weekly"),
        QStringLiteral("fix"),
        QStringLiteral("the"),
        QStringLiteral("Übersicht"),
        QStringLiteral("👍🏽"),
        QStringLiteral("meeting"),
        QStringLiteral("notes"),
    };
    return list;
}

// taskLine() draws from this list with a literal 4, and from the priorities with a literal 5. A
// removed entry would be indexed out of range, and an added one never drawn.
const QStringList &signifiers()
{
    static const QStringList list
        = { QStringLiteral("📅"), QStringLiteral("⏳"), QStringLiteral("🛫"), QStringLiteral("✅") };
    return list;
}

const QStringList &priorities()
{
    static const QStringList list = { QStringLiteral("⏬"), QStringLiteral("🔽"), QStringLiteral("🔼"),
        QStringLiteral("⏫"), QStringLiteral("🔺") };
    return list;
}

} // namespace

SyntheticVault::SyntheticVault(std::uint32_t seed, Dates dates, QDate today)
    : m_random(seed)
    , m_dates(dates)
    , m_today(today)
{
}

int SyntheticVault::pick(int n)
{
    // Gives 0 to n - 1. n must be positive, since zero would divide by zero. An extra or dropped
    // call shifts every later choice for the same seed.
    return static_cast<int>(m_random() % static_cast<std::uint32_t>(n));
}

QString SyntheticVault::word()
{
    return words().at(pick(static_cast<int>(words().size())));
}

QString SyntheticVault::date()
{
    // One draw either way, so both modes write the same notes apart from their dates.
    if (m_dates == Dates::AroundToday)
        return m_today.addDays(pick(61) - 30).toString(Qt::ISODate);
    // Offsets run from 0 to 729, so the dates run from 2024-01-01 to 2025-12-30.
    return QDate(2024, 1, 1).addDays(pick(730)).toString(Qt::ISODate);
}

QString SyntheticVault::taskLine(int depth)
{
    // Space stands here twice, so two task lines in six on average are open. The length must stay
    // equal to the 6 passed to pick().
    static const QString statuses = QStringLiteral("  x/-?");
    QString line = QString(depth * 4, u' ') + QStringLiteral("- [") + statuses.at(pick(6))
        + QStringLiteral("] ");
    const int length = 2 + pick(7);
    for (int i = 0; i < length; ++i)
        line += (i ? QStringLiteral(" ") : QString()) + word();
    if (pick(4) == 0)
        line += u' ' + priorities().at(pick(5));
    if (pick(6) == 0)
        line += QStringLiteral(" 🔁 every week");
    const int dates = pick(3);
    for (int i = 0; i < dates; ++i)
        line += u' ' + signifiers().at(pick(4)) + u' ' + date();
    if (pick(5) == 0)
        line += QStringLiteral(" #") + (pick(2) ? QStringLiteral("work") : QStringLiteral("home"));
    return line;
}

QString SyntheticVault::note(qint64 targetBytes, int *taskLines)
{
    QStringList lines;
    qint64 bytes = 0;
    int tasks = 0;
    auto add = [&](const QString &line) {
        lines.append(line);
        // Counts UTF-8 bytes, as the words include accents and emoji, plus one for the newline
        // that joining adds.
        bytes += line.toUtf8().size() + 1;
    };
    if (pick(2) == 0) {
        add(QStringLiteral("---"));
        add(QStringLiteral("tags: [project, ") + word() + u']');
        add(QStringLiteral("created: ") + date());
        add(QStringLiteral("---"));
    }
    // The size is checked only between blocks, so a note can overshoot its target by part of a
    // block.
    while (bytes < targetBytes) {
        switch (pick(10)) {
        case 0:
            add(QStringLiteral("## ") + word() + u' ' + word());
            break;
        case 1:
            add(QStringLiteral("```js"));
            // The checkbox inside the fence is left out of the task count.
            add(QStringLiteral("const todo = '- [ ] not a task';"));
            add(QStringLiteral("for (const item of list) { render(item, { done: false }); }"));
            add(QStringLiteral("```"));
            break;
        case 2:
            add(taskLine(0));
            add(taskLine(1));
            add(QStringLiteral("\t") + word() + u' ' + word());
            tasks += 2;
            break;
        case 3:
            add(taskLine(pick(3) == 0 ? 1 : 0));
            ++tasks;
            break;
        // Draws 4 to 9 land here, so about six blocks in ten are prose.
        default: {
            QString prose;
            for (int i = 0; i < 16; ++i)
                prose += word() + u' ';
            add(prose + QStringLiteral("and some more prose about it."));
            add(QString());
        }
        }
    }
    if (taskLines)
        *taskLines = tasks;
    QString text = lines.join(u'\n') + u'\n';
    // About one note in ten gets CRLF endings. This adds a byte per line after the loop, so the
    // result exceeds the size counted there.
    if (pick(10) == 0)
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

SyntheticVault::Summary SyntheticVault::write(const QString &root, const Options &options)
{
    SyntheticVault generator(options.seed, options.dates, options.today);
    Summary summary;
    QDir().mkpath(root + QStringLiteral("/.obsidian"));
    for (int i = 0; i < options.notes; ++i) {
        QString folder = root;
        int n = i;
        for (int level = 0; level < options.depth; ++level) {
            // The note's number is read as digits in base foldersPerLevel, lowest first. With 6
            // folders and depth 3, note 45 goes to folder-3/folder-1/folder-1, and note 216 wraps
            // round to the folder of note 0.
            folder += QStringLiteral("/folder-") + QString::number(n % options.foldersPerLevel);
            n /= options.foldersPerLevel;
        }
        QDir().mkpath(folder);
        int tasks = 0;
        const QString text = generator.note(400 + generator.pick(3000), &tasks);
        QFile file(folder + QStringLiteral("/note-") + QString::number(i) + QStringLiteral(".md"));
        // The text is already drawn, so a skipped note leaves the later ones unchanged and is
        // missing only from the summary.
        if (!file.open(QIODevice::WriteOnly))
            continue;
        const QByteArray bytes = text.toUtf8();
        file.write(bytes);
        summary.notes += 1;
        summary.bytes += bytes.size();
        summary.taskLines += tasks;
    }
    return summary;
}

} // namespace Quorrel::Bench
