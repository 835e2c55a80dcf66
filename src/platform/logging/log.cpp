/*
 * Turns a format and its values into one line and hands it to the live captures and to Qt's
 * logging. Handles for the same component share one entry in a process-wide registry, and that
 * entry holds the Qt category whose rules decide which levels pass. A write checks the level,
 * renders the text, appends it to the captures under their lock, and then sends it to Qt unless a
 * capture has echo off.
 */
#include "platform/logging/log.h"

#include <map>
#include <memory>

#include <QDebug>
#include <QMessageLogger>

namespace Quorrel {

using namespace Qt::StringLiterals;

struct Log::Entry {
    explicit Entry(const QString &componentName)
        : component(componentName)
        , categoryName(QByteArray(Log::subsystem) + '.' + componentName.toUtf8())
        , category(categoryName.constData(), QtInfoMsg)
    {
    }
    // Members are initialised in declaration order: categoryName must stay declared before
    // category, which is built from its pointer.
    QString component;
    // The category keeps a pointer to this name, so it lives beside it.
    QByteArray categoryName;
    QLoggingCategory category;
};

namespace {

struct Registry {
    std::mutex mutex;
    // Entries are added but never erased, so the bare pointer in a handle stays valid until exit.
    std::map<QString, std::unique_ptr<Log::Entry>> entries;
    // Separate from the entries' mutex, so creating a handle does not wait for lines being
    // captured.
    std::mutex captureMutex;
    QList<Log::Capture *> captures;
};

Registry &registry()
{
    // Never destroyed: categories may be used by threads still running at exit.
    static Registry *instance = new Registry;
    return *instance;
}

} // namespace

Log::Log(QStringView component)
{
    Registry &reg = registry();
    const QString name = component.toString();
    std::lock_guard lock(reg.mutex);
    auto it = reg.entries.find(name);
    if (it == reg.entries.end())
        it = reg.entries.emplace(name, std::make_unique<Entry>(name)).first;
    m_entry = it->second.get();
}

QString Log::component() const
{
    return m_entry->component;
}

const QLoggingCategory &Log::category() const
{
    return m_entry->category;
}

bool Log::isEnabled(Level level) const
{
    switch (level) {
    case Level::Debug:
        return m_entry->category.isDebugEnabled();
    case Level::Info:
    case Level::Notice:
        return m_entry->category.isInfoEnabled();
    case Level::Error:
        return m_entry->category.isWarningEnabled();
    case Level::Fault:
        return m_entry->category.isCriticalEnabled();
    }
    return false;
}

void Log::write(Level level, QStringView format, std::initializer_list<Value> values) const
{
    // A disabled line is dropped before rendering, so captures do not see it either.
    if (!isEnabled(level))
        return;
    const QString text = render(format, values, showsPrivateValues());

    bool echo = true;
    {
        Registry &reg = registry();
        std::lock_guard lock(reg.captureMutex);
        if (!reg.captures.isEmpty()) {
            const Line line { m_entry->component, level, text };
            for (Capture *capture : std::as_const(reg.captures)) {
                capture->append(line);
                // One capture with echo off is enough to keep the line from Qt; with no captures,
                // echo stays true.
                echo = echo && capture->m_echo == Capture::Echo::On;
            }
        }
    }
    if (!echo)
        return;

    // The capture lock is released by now, so a message handler that logs in turn does not
    // deadlock on it.
    const QMessageLogger logger(nullptr, 0, nullptr, m_entry->categoryName.constData());
    switch (level) {
    case Level::Debug:
        logger.debug(m_entry->category).noquote() << text;
        break;
    case Level::Info:
    case Level::Notice:
        logger.info(m_entry->category).noquote() << text;
        break;
    case Level::Error:
        logger.warning(m_entry->category).noquote() << text;
        break;
    case Level::Fault:
        logger.critical(m_entry->category).noquote() << text;
        break;
    }
}

Log::Value Log::priv(const Value &value)
{
    Value hidden = value;
    hidden.isPrivate = true;
    return hidden;
}

bool Log::showsPrivateValues()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("QRL_LOG_PRIVATE", &ok);
    // Unset, non-numeric and "0" all leave private values hidden.
    return ok && value != 0;
}

QString Log::render(QStringView format, std::initializer_list<Value> values, bool showPrivate)
{
    QString out;
    out.reserve(format.size() + 16);
    const qsizetype count = qsizetype(values.size());
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A "%" at the very end has nothing after it and is copied as it is.
        if (c != u'%' || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        const QChar next = format[i + 1];
        if (next == u'%') {
            out.append(u'%');
            ++i;
            continue;
        }
        const int digit = next.digitValue();
        // digitValue() also accepts digits of other scripts, hence the ASCII check. One digit is
        // read: with the single value "a", "%12" gives "a2", while "%2" stays "%2".
        if (next.unicode() < 0x80 && digit >= 1 && digit <= count) {
            const Value &value = *(values.begin() + (digit - 1));
            out.append(value.isPrivate && !showPrivate ? u"<private>"_s : value.text);
            ++i;
            continue;
        }
        out.append(c);
    }
    return out;
}

Log::Capture::Capture(Echo echo)
    : m_echo(echo)
{
    Registry &reg = registry();
    std::lock_guard lock(reg.captureMutex);
    reg.captures.append(this);
}

Log::Capture::~Capture()
{
    // Waits for a write that is handing out a line, so none appends to this capture once it is
    // gone.
    Registry &reg = registry();
    std::lock_guard lock(reg.captureMutex);
    reg.captures.removeOne(this);
}

QList<Log::Line> Log::Capture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QStringList Log::Capture::texts(QStringView component) const
{
    std::lock_guard lock(m_mutex);
    QStringList result;
    for (const Line &line : m_lines) {
        if (line.component == component)
            result.append(line.text);
    }
    return result;
}

void Log::Capture::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

void Log::Capture::append(const Line &line)
{
    // Runs with the registry's captureMutex held; this second lock guards against a test reading
    // or clearing the lines meanwhile.
    std::lock_guard lock(m_mutex);
    m_lines.append(line);
}

} // namespace Quorrel
