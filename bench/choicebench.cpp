// The chooser a desktop action shows for a task, over a large vault's open tasks, offscreen:
// opening it with every task listed and painted, then each key of a search typed one at a
// time, then taking the search back. Daily notes repeat their titles, as real vaults do.
//   choicebench [count]   (150,000 tasks without a count)
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextStream>

#include "shell/choicedialog.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 150'000;

    QList<ChoiceListModel::Choice> choices;
    choices.reserve(count);
    const QStringList titles { u"Standup"_s, u"Review the pull requests"_s, u"Pay rent"_s,
        u"Write the weekly summary"_s, u"Call the dentist about Tuesday"_s };
    for (int i = 0; i < count; ++i) {
        choices.append({ u"id-"_s + QString::number(i), titles.at(i % titles.size()),
            u"Daily/"_s + QDate(2000, 1, 1).addDays(i / 20).toString(Qt::ISODate) + u".md"_s });
    }

    QElapsedTimer timer;
    timer.start();
    ChoiceDialog dialog(u"Task"_s, u"Which task?"_s, choices);
    dialog.show();
    QCoreApplication::processEvents();
    out << "open " << count << " choices: " << timer.elapsed() << " ms\n";

    auto *search = dialog.findChild<QLineEdit *>(u"choiceSearch"_s);
    QString typed;
    for (const QChar key : u"summary 2010-03"_s) {
        typed += key;
        timer.restart();
        search->setText(typed);
        QCoreApplication::processEvents();
        out << "typed \"" << typed << "\": " << timer.elapsed() << " ms\n";
    }
    timer.restart();
    search->clear();
    QCoreApplication::processEvents();
    out << "search cleared: " << timer.elapsed() << " ms\n";
    return 0;
}
