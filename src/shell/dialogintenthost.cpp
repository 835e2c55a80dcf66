/*
 * Answers an action's prompts with modal dialogs. Each override goes to the main thread through
 * MainThread::run() and takes the result from a local variable the lambda fills, so it relies on
 * run() returning only after the dialog has closed. askValue() chooses the dialog by the
 * parameter's type: a question, a pick list, the chooser, or a text field whose input
 * BusValues::read() interprets.
 */
#include "shell/dialogintenthost.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "intents/runtime/intentruntimeerror.h"
#include "model/clock.h"
#include "platform/threads/mainthread.h"
#include "shell/busvalues.h"
#include "shell/choicedialog.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// True when the user picks `yes`.
bool ask(const QString &text, const QString &yes, const QString &no, bool destructive)
{
    QMessageBox box(QMessageBox::Question, u"Quorrel"_s, text);
    box.setObjectName(u"shortcutQuestion"_s);
    QPushButton *accept
        = box.addButton(yes, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    // The refusing button is the default, so a stray Return doesn't accept. As the only button
    // with the reject role it also answers Escape, which therefore counts as no.
    box.setDefaultButton(box.addButton(no, QMessageBox::RejectRole));
    box.exec();
    return box.clickedButton() == accept;
}

} // namespace

DialogIntentHost::DialogIntentHost(const Clock &clock, Choices choices)
    : m_clock(clock)
    , m_choices(std::move(choices))
{
}

bool DialogIntentHost::confirm(const IntentConfirmation &request)
{
    bool accepted = false;
    MainThread::run([&] {
        accepted = ask(request.dialog, request.acceptLabel, request.denyLabel, request.destructive);
    });
    return accepted;
}

bool DialogIntentHost::continueInForeground(const QString &dialog)
{
    bool accepted = false;
    MainThread::run([&] { accepted = ask(dialog, u"Continue"_s, u"Cancel"_s, false); });
    return accepted;
}

std::optional<IntentValue> DialogIntentHost::requestValue(
    const IntentParameter &parameter, const QString &dialog)
{
    // Gathered on the calling thread, before the switch to the main thread. Without a provider the
    // list stays empty and askValue() asks for a typed id.
    QList<ChoiceListModel::Choice> choices;
    if ((parameter.type == IntentValue::Type::taskEntity
            || parameter.type == IntentValue::Type::listEntity)
        && m_choices)
        choices = m_choices(parameter.type);
    std::optional<IntentValue> value;
    MainThread::run([&] { value = askValue(parameter, dialog, choices, m_clock); });
    return value;
}

std::optional<IntentValue> DialogIntentHost::askValue(const IntentParameter &parameter,
    const QString &dialog, const QList<ChoiceListModel::Choice> &choices, const Clock &clock)
{
    using Type = IntentValue::Type;
    const QString label = dialog.isEmpty() ? parameter.title + u':' : dialog;
    bool ok = false;
    switch (parameter.type) {
    case Type::flag:
        // Gives a value in either case: dismissing the box means false, not none.
        return IntentValue::flag(ask(label, u"Yes"_s, u"No"_s, false));
    case Type::priority: {
        // In order of raw value: "Medium" at position 2 gives 3. The 2 passed to getItem()
        // preselects it, and the false after it forbids free text, so the picked name is found in
        // the list.
        const QStringList names { u"Lowest"_s, u"Low"_s, u"Medium"_s, u"High"_s, u"Highest"_s };
        const QString picked
            = QInputDialog::getItem(nullptr, parameter.title, label, names, 2, false, &ok);
        if (!ok)
            return std::nullopt;
        return IntentValue::priority(*Priority::fromRawValue(int(names.indexOf(picked)) + 1));
    }
    case Type::taskEntity:
    case Type::listEntity:
        // With nothing to offer, the break below leads to the text field, where the entity's id is
        // typed.
        if (!choices.isEmpty()) {
            ChoiceDialog chooser(parameter.title, label, choices);
            // chosen() returns a position in the full list, not a row of the filtered one, so it
            // indexes choices directly.
            const std::optional<int> picked
                = chooser.exec() == QDialog::Accepted ? chooser.chosen() : std::nullopt;
            if (!picked)
                return std::nullopt;
            const QString &id = choices.at(*picked).id;
            return parameter.type == Type::taskEntity ? IntentValue::taskEntity(id)
                                                      : IntentValue::listEntity(id);
        }
        break;
    case Type::text:
    case Type::dateTime:
    case Type::textList:
        break;
    }
    // Typed in the forms quorrel-cli takes; asked again until it reads or the user gives up.
    QString hint;
    if (parameter.type == Type::dateTime)
        hint = u" (2024-05-01)"_s;
    else if (parameter.type == Type::textList)
        hint = u" (separated by commas)"_s;
    QString problem;
    // Ends with a value or none. A date typed as "tomorrow" makes read() throw; the error's text
    // then stands above the label in the next round, and the field starts empty again.
    for (;;) {
        const QString prompt
            = problem.isEmpty() ? QString(label + hint) : QString(problem + u'\n' + label + hint);
        const QString typed = QInputDialog::getText(
            nullptr, parameter.title, prompt, QLineEdit::Normal, QString(), &ok);
        // Blank input counts as giving up, so an empty text or list can't be entered here.
        if (!ok || typed.trimmed().isEmpty())
            return std::nullopt;
        try {
            // The context is fetched on each try, so a date is read in the zone that holds when it
            // is entered. Exceptions other than IntentRuntimeError end the loop and pass through.
            return BusValues::read(parameter, typed, clock.context());
        } catch (const IntentRuntimeError &error) {
            problem = error.text();
        }
    }
}

} // namespace Quorrel
