/*
 * Carries out a parsed command by calling the running application over D-Bus and turns its answers
 * into printed text or JSON and an exit status. execute() picks the path: shortcuts, action
 * descriptions and most entity reads are one call and one printout, whereas say and run share a
 * dialogue in run() that goes on until the application reports an end. Tasks selected by
 * conditions are fetched in pages by queryTasks(). Calls that fail go through failure(), which
 * separates an application that answered with an error from one that gave no answer. The streams
 * and the client are given from outside and must outlive the session.
 */
#include "cli/clisession.h"

#include <algorithm>

#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// Text that is no JSON gives a null document, whose array() and object() are empty, so callers
// then loop over nothing and need no check of their own.
QJsonDocument parseJson(const QVariant &value)
{
    return QJsonDocument::fromJson(value.toString().toUtf8());
}

// The value of "<property> <comparison> <value…>" as the query takes it: two dates for
// isBetween, true, false and none as such, else the words as one text.
QJsonValue conditionValue(const QStringList &words)
{
    // Skips the property and the comparison. The caller must pass at least two words, which
    // taskQuery() ensures by demanding three.
    const QStringList value = words.mid(2);
    if (words.at(1) == u"isBetween"_s)
        return QJsonArray::fromStringList(value);
    // The words were split at spaces, so a run of spaces inside the value comes back as one:
    // "title contains  oat   milk" looks for "oat milk".
    const QString text = value.join(u' ');
    // Returned as a JSON boolean and not as the text, so "isCompleted equalTo false" sends false.
    if (text == u"true"_s || text == u"false"_s)
        return text == u"true"_s;
    if (text == u"none"_s)
        return QJsonValue(QJsonValue::Null);
    return text;
}

QString compact(const QJsonObject &object)
{
    // Compact form holds no line breaks, so every object printed this way takes one line.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

CliSession::CliSession(QuorrelClient &client, QTextStream &in, QTextStream &out, QTextStream &err)
    : CliSession(client, in, out, err, Paging {})
{
}

CliSession::CliSession(
    QuorrelClient &client, QTextStream &in, QTextStream &out, QTextStream &err, Paging paging)
    : m_client(client)
    , m_in(in)
    , m_out(out)
    , m_err(err)
    , m_paging(paging)
{
}

int CliSession::execute(const CliCommand &command)
{
    switch (command.kind) {
    case CliCommand::Kind::help:
        m_out << CliCommand::helpText();
        return done;
    case CliCommand::Kind::shortcuts:
        return shortcuts(command);
    case CliCommand::Kind::say:
        return say(command);
    case CliCommand::Kind::run: {
        if (command.describeAction)
            return describeAction(command);
        QVariantMap values;
        // insert() replaces an earlier entry, so with "--set a=1 --set a=2" the action gets 2.
        for (const auto &[name, value] : command.values)
            values.insert(name, value);
        // No names to ask for are passed here; only a matched phrase supplies those.
        return run(command, command.intent, values, {});
    }
    case CliCommand::Kind::tasks:
    case CliCommand::Kind::lists:
        return entities(command);
    }
    // Each kind returns inside the switch; this line serves a value outside the enumeration.
    return usage;
}

int CliSession::failure(const QuorrelClient::Answer &answer, const CliCommand &command)
{
    // Without an answer from the application there is no error case to report, so the text goes to
    // the error stream even with --json.
    if (!answer.fromQuorrel()) {
        m_err << "Quorrel could not be reached: " << answer.errorText << Qt::endl;
        return unreachable;
    }
    if (command.json) {
        // The object goes to the normal output under the same "state" key that run() uses for its
        // results, so a reader of the JSON can tell failure from success by one field.
        m_out << compact({ { u"state"_s, u"failed"_s }, { u"error"_s, answer.errorCase() },
            { u"text"_s, answer.errorText } })
              << Qt::endl;
    } else {
        m_err << answer.errorText << Qt::endl;
    }
    return failed;
}

int CliSession::shortcuts(const CliCommand &command)
{
    const QuorrelClient::Answer answer = m_client.call(QuorrelClient::intents, u"ListShortcuts"_s);
    if (!answer.ok())
        return failure(answer, command);
    if (command.json) {
        // The answer is JSON already and is passed on as it came, without parsing.
        m_out << answer.values.value(0).toString() << Qt::endl;
        return done;
    }
    for (const QJsonValue &value : parseJson(answer.values.value(0)).array()) {
        const QJsonObject shortcut = value.toObject();
        m_out << shortcut.value(u"shortTitle"_s).toString() << " ("
              << shortcut.value(u"intent"_s).toString() << ")\n";
        for (const QJsonValue &phrase : shortcut.value(u"phrases"_s).toArray())
            m_out << "  " << phrase.toString() << '\n';
    }
    // '\n' does not flush a QTextStream, unlike Qt::endl, so the lines are pushed out here before
    // returning.
    m_out.flush();
    return done;
}

int CliSession::say(const CliCommand &command)
{
    // Matching runs nothing yet: it yields the action, the values found in the phrase and the
    // names of those to ask for, which then start an ordinary run.
    const QuorrelClient::Answer match
        = m_client.call(QuorrelClient::intents, u"MatchPhrase"_s, { command.phrase });
    if (!match.ok())
        return failure(match, command);
    const QJsonObject shortcut = parseJson(match.values.value(0)).object();
    QStringList ask;
    for (const QJsonValue &name : shortcut.value(u"ask"_s).toArray())
        ask.append(name.toString());
    return run(command, shortcut.value(u"intent"_s).toString(),
        shortcut.value(u"values"_s).toObject().toVariantMap(), ask);
}

int CliSession::run(const CliCommand &command, const QString &intent, const QVariantMap &values,
    const QStringList &ask)
{
    // StartRun and Reply answer alike, with the run's id, its state, a text and details as JSON,
    // which is why one loop can handle the first answer and all later ones.
    QuorrelClient::Answer answer
        = m_client.call(QuorrelClient::intents, u"StartRun"_s, { intent, values, ask });
    for (;;) {
        // Tested on every turn, so a call that fails in the middle of the dialogue ends it just as
        // a failed start does.
        if (!answer.ok())
            return failure(answer, command);
        const QString run = answer.values.value(0).toString();
        const QString state = answer.values.value(1).toString();
        const QString text = answer.values.value(2).toString();
        const QJsonObject details = parseJson(answer.values.value(3)).object();

        QVariant reply;
        if (state == u"finished"_s || state == u"cancelled"_s) {
            const bool finished = state == u"finished"_s;
            if (command.json) {
                // The details come first and the state and text are inserted over them, so these
                // two keys always hold the values of the answer itself.
                QJsonObject result = details;
                result.insert(u"state"_s, state);
                result.insert(u"text"_s, text);
                m_out << compact(result) << Qt::endl;
            } else if (finished) {
                m_out << text << '\n';
                if (details.contains(u"snippet"_s))
                    m_out << details.value(u"snippet"_s).toString() << '\n';
                m_out.flush();
            } else {
                m_err << "Cancelled." << Qt::endl;
            }
            // A cancelled run is not a failure: it has a status of its own, so scripts can tell a
            // declined question from an error.
            return finished ? done : declined;
        } else if (state == u"confirm"_s || state == u"continueInForeground"_s) {
            // Both states are yes-or-no questions; the last argument says whether the labels come
            // from the details or are the fixed Continue and Cancel.
            reply = askYesNo(command, text, details, state == u"confirm"_s);
        } else if (state == u"needsValue"_s) {
            reply = askValue(command, text, details);
        } else {
            // An unknown state leaves no way to choose a reply, so the loop ends instead of
            // sending a guess.
            m_err << "Quorrel answered with the unknown state \"" << state << '"' << Qt::endl;
            return failed;
        }
        // The wrapper makes the reply travel as a D-Bus variant: it is a bool after a yes-or-no
        // question and a string after a request for a value, yet the method's signature stays the
        // same.
        answer = m_client.call(
            QuorrelClient::intents, u"Reply"_s, { run, QVariant::fromValue(QDBusVariant(reply)) });
    }
}

int CliSession::describeAction(const CliCommand &command)
{
    // The application is asked for all its actions and the wanted one is picked out here by its
    // exact id.
    const QuorrelClient::Answer answer = m_client.call(QuorrelClient::intents, u"ListIntents"_s);
    if (!answer.ok())
        return failure(answer, command);
    for (const QJsonValue &value : parseJson(answer.values.value(0)).array()) {
        const QJsonObject intent = value.toObject();
        if (intent.value(u"id"_s).toString() != command.intent)
            continue;
        if (command.json) {
            m_out << compact(intent) << Qt::endl;
            return done;
        }
        m_out << "Usage: quorrel-cli run " << command.intent << " [--set name=value]...\n"
              << intent.value(u"title"_s).toString() << '\n';
        const QJsonArray parameters = intent.value(u"parameters"_s).toArray();
        m_out << (parameters.isEmpty() ? "No parameters.\n" : "Parameters:\n");
        for (const QJsonValue &entry : parameters) {
            const QJsonObject parameter = entry.toObject();
            m_out << "  " << parameter.value(u"name"_s).toString() << " ("
                  << parameter.value(u"type"_s).toString()
                  << (parameter.value(u"optional"_s).toBool() ? ", optional" : "") << ")  "
                  << parameter.value(u"title"_s).toString();
            if (parameter.contains(u"default"_s))
                m_out << " (default: " << parameter.value(u"default"_s).toString() << ')';
            m_out << '\n';
        }
        m_out.flush();
        return done;
    }
    m_err << "quorrel-cli: Quorrel has no action named “" << command.intent << "”." << Qt::endl;
    // An unknown name counts as a mistake on the command line, so it returns the usage status and
    // not the one for a failed action.
    return usage;
}

bool CliSession::askYesNo(
    const CliCommand &command, const QString &dialog, const QJsonObject &details, bool confirm)
{
    const QString yes = confirm ? details.value(u"acceptLabel"_s).toString() : u"Continue"_s;
    const QString no = confirm ? details.value(u"denyLabel"_s).toString() : u"Cancel"_s;
    QTextStream &out = prompts(command);
    out << dialog << '\n' << '[' << yes << '/' << no << "] ";
    // With --yes or --no the input is not read at all; the chosen label is still printed so that
    // the output shows what was answered.
    if (command.answer) {
        out << (*command.answer ? yes : no) << Qt::endl;
        return *command.answer;
    }
    out.flush();
    const QString typed = m_in.readLine().trimmed().toCaseFolded();
    // An empty line and the end of the input both mean no, so a run without a terminal does not
    // confirm anything by accident. It also keeps an empty label from matching below.
    if (typed.isEmpty())
        return false;
    // "y" and "yes" work whatever the label is called. Any word outside this list is a no; the
    // question is not repeated.
    QStringList accepted { yes, u"y"_s, u"yes"_s };
    for (const QJsonValue &alternative : details.value(u"acceptAlternatives"_s).toArray())
        accepted.append(alternative.toString());
    for (const QString &word : std::as_const(accepted)) {
        // Both sides are case-folded, so a label "Delete" is matched by "DELETE" and "delete".
        if (word.toCaseFolded() == typed)
            return true;
    }
    return false;
}

QString CliSession::askValue(
    const CliCommand &command, const QString &dialog, const QJsonObject &details)
{
    QTextStream &out = prompts(command);
    // Falls back to the parameter's title when the application sends no question. --yes and --no
    // do not apply here, as they cannot supply a value.
    out << (dialog.isEmpty() ? details.value(u"title"_s).toString() + u':' : dialog) << ' ';
    out.flush();
    // The end of the input gives no value, which ends the run as declined.
    return m_in.readLine().trimmed();
}

QJsonObject CliSession::taskQuery(const CliCommand &command, QString &problem)
{
    QJsonArray conditions;
    for (const QString &condition : command.conditions) {
        // Skipping empty parts keeps doubled spaces from counting as words, so the property and
        // the comparison are at positions 0 and 1.
        const QStringList words = condition.split(u' ', Qt::SkipEmptyParts);
        // "dueDate equalTo" has two words and is refused here, before anything is sent. The empty
        // object returned then has no meaning; callers must look at `problem`.
        if (words.size() < 3) {
            problem = u"a condition is \"<property> <comparison> <value>\", not \""_s + condition
                + u'"';
            return {};
        }
        conditions.append(QJsonObject { { u"property"_s, words.at(0) },
            { u"comparison"_s, words.at(1) }, { u"value"_s, conditionValue(words) } });
    }
    QJsonArray sorts;
    for (const QString &sort : command.sorts) {
        const bool descending = sort.endsWith(u":desc"_s);
        // ":desc" is five characters long, so "dueDate:desc" becomes the property "dueDate" in
        // descending order, and "dueDate" alone is ascending.
        sorts.append(QJsonObject { { u"property"_s, descending ? sort.chopped(5) : sort },
            { u"order"_s, descending ? u"descending"_s : u"ascending"_s } });
    }
    QJsonObject query { { u"conditions"_s, conditions },
        { u"mode"_s, command.any ? u"or"_s : u"and"_s }, { u"sort"_s, sorts } };
    if (command.limit)
        query.insert(u"limit"_s, *command.limit);
    return query;
}

int CliSession::entities(const CliCommand &command)
{
    QString method;
    QVariantList arguments;
    const bool tasks = command.kind == CliCommand::Kind::tasks;
    if (!tasks) {
        method = u"SearchLists"_s;
        // Without --search an empty text is sent, since the method takes one argument either way.
        arguments = { command.search.value_or(QString()) };
    } else {
        switch (command.taskQuery) {
        case CliCommand::TaskQuery::ids:
            method = u"TasksById"_s;
            arguments = { command.ids };
            break;
        case CliCommand::TaskQuery::search:
            method = u"SearchTasks"_s;
            arguments = { command.search.value_or(QString()) };
            break;
        case CliCommand::TaskQuery::suggested:
            // Takes no arguments, so the list stays empty.
            method = u"SuggestedTasks"_s;
            break;
        case CliCommand::TaskQuery::where: {
            QString problem;
            const QJsonObject query = taskQuery(command, problem);
            if (!problem.isEmpty()) {
                m_err << "quorrel-cli: " << problem << Qt::endl;
                return usage;
            }
            // Leaves here because the answer comes in several calls; the code below expects
            // exactly one.
            return queryTasks(command, query);
        }
        }
    }
    const QuorrelClient::Answer answer = m_client.call(QuorrelClient::entities, method, arguments);
    if (!answer.ok())
        return failure(answer, command);
    if (command.json) {
        m_out << answer.values.value(0).toString() << Qt::endl;
        return done;
    }
    // Tasks and lists share the printing below and differ only in the key that holds their name.
    const QString label = tasks ? u"title"_s : u"name"_s;
    for (const QJsonValue &value : parseJson(answer.values.value(0)).array()) {
        const QJsonObject entity = value.toObject();
        m_out << entity.value(u"id"_s).toString() << '\t' << entity.value(label).toString() << '\n';
    }
    m_out.flush();
    return done;
}

int CliSession::queryTasks(const CliCommand &command, QJsonObject query)
{
    // A large answer (the whole vault) would take the app a while to build and tens of MB to
    // send before the first line showed: it is asked for page by page, each printed as it
    // comes. Each page is a query of its own, so a change to the vault between two pages may
    // shift what the later ones hold.
    // -1: the whole answer.
    const int wanted = command.limit && *command.limit >= 0 ? *command.limit : -1;
    // Counts the tasks received so far, which is also the offset at which the next page starts.
    int read = 0;
    // At least 1: pages of size 0 would come back empty without being shorter than asked, and with
    // no limit the loop would not end.
    int pageSize = std::max(m_paging.first, 1);
    if (command.json)
        m_out << '[';
    for (;;) {
        // The last page is cut to what is still missing. With a first page of 10, a largest of 40
        // and a limit of 100, the pages ask for 10, 20, 40 and 30.
        const int asked = wanted >= 0 ? std::min(pageSize, wanted - read) : pageSize;
        // insert() replaces the limit that taskQuery() put in, so the query carries the page's
        // size and not the user's total.
        query.insert(u"limit"_s, asked);
        query.insert(u"offset"_s, read);
        const QuorrelClient::Answer answer
            = m_client.call(QuorrelClient::entities, u"QueryTasks"_s, { compact(query) });
        if (!answer.ok()) {
            // The array is closed first, so that the pages already printed stay readable as JSON
            // when a later one fails.
            if (command.json)
                m_out << ']' << Qt::endl;
            // A query Quorrel cannot read is a mistake on the command line, not a failed search.
            const bool refused = answer.fromQuorrel() && answer.errorCase() == u"InvalidArgument"_s;
            const int status = failure(answer, command);
            return refused ? usage : status;
        }
        const QString text = answer.values.value(0).toString();
        const QJsonArray tasks = parseJson(text).array();
        if (command.json) {
            // The page's own text without its brackets: the pages joined are the one array a
            // single answer would have been.
            if (!tasks.isEmpty())
                m_out << (read > 0 ? u","_s : QString())
                      << QStringView(text).sliced(1, text.size() - 2);
        } else {
            for (const QJsonValue &value : tasks) {
                const QJsonObject task = value.toObject();
                m_out << task.value(u"id"_s).toString() << '\t' << task.value(u"title"_s).toString()
                      << '\n';
            }
        }
        m_out.flush();
        read += int(tasks.size());
        // A page shorter than asked is the last one. When the number of matches ends exactly on a
        // page, one more call returns an empty page, which ends the loop.
        if (tasks.size() < asked || (wanted >= 0 && read >= wanted))
            break;
        // Doubling gives quick first lines and few calls for a large vault; the cap bounds how
        // much a single answer holds.
        pageSize = std::min(pageSize * 2, std::max(m_paging.largest, 1));
    }
    if (command.json)
        m_out << ']' << Qt::endl;
    return done;
}

} // namespace Quorrel
