#pragma once
// The program's log: one logging category per component ("VaultManager", "AppState.Editing"),
// messages with %1..%9 placeholders whose values are public unless marked private.
// Safe to use from any thread; a Log handle is cheap to copy and lives as long as you like.

#include <concepts>
#include <initializer_list>
#include <mutex>

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringView>

namespace Quorrel {

class Log final {
public:
    // The unified-log levels the program uses. Debug lines are dropped unless enabled through
    // Qt's logging rules ("com.pellwick.quorrel.<component>.debug=true"); Info and above are
    // written by default. Error reaches Qt as a warning, Fault as a critical message.
    enum class Level { Debug, Info, Notice, Error, Fault };

    // The prefix of every category name: a component's Qt category is
    // "com.pellwick.quorrel.<component>".
    static constexpr const char *subsystem = "com.pellwick.quorrel";

    // One argument of a message. Strings and numbers convert implicitly and are public;
    // wrap a value in Log::priv() to print "<private>" in its place (see showsPrivateValues).
    struct Value {
        QString text;
        bool isPrivate = false;

        Value(const QString &value)
            : text(value)
        {
        }
        Value(QStringView value)
            : text(value.toString())
        {
        }
        Value(QLatin1StringView value)
            : text(value)
        {
        }
        Value(const char16_t *value)
            : text(QString::fromUtf16(value))
        {
        }
        template <typename T>
        requires std::integral<T> Value(T value)
        {
            if constexpr (std::same_as<T, bool>)
                text = value ? QStringLiteral("true") : QStringLiteral("false");
            else
                text = QString::number(value);
        }
        Value(double value)
            : text(QString::number(value))
        {
        }
    };

    // A line as written, for tests (see Capture). `text` has private values already hidden or
    // shown, exactly as the line went out.
    struct Line {
        QString component;
        Level level = Level::Info;
        QString text;
        bool operator==(const Line &) const = default;
    };

    // Collects every line written (and enabled) while it exists, on any thread. Several
    // captures may be alive at once; lines reach Qt's message handler as well only while
    // every live capture was made with Echo::On.
    class Capture final {
    public:
        enum class Echo { Off, On };
        explicit Capture(Echo echo = Echo::Off);
        ~Capture();
        Q_DISABLE_COPY_MOVE(Capture)

        QList<Line> lines() const;
        // The texts of the lines of one component, in order.
        QStringList texts(QStringView component) const;
        void clear();

    private:
        friend class Log;
        void append(const Line &line);
        const Echo m_echo;
        mutable std::mutex m_mutex;
        QList<Line> m_lines;
    };

    explicit Log(QStringView component);

    QString component() const;
    const QLoggingCategory &category() const;
    bool isEnabled(Level level) const;

    template <typename... Args> void debug(QStringView format, const Args &...args) const
    {
        write(Level::Debug, format, { Value(args)... });
    }
    template <typename... Args> void info(QStringView format, const Args &...args) const
    {
        write(Level::Info, format, { Value(args)... });
    }
    template <typename... Args> void notice(QStringView format, const Args &...args) const
    {
        write(Level::Notice, format, { Value(args)... });
    }
    template <typename... Args> void error(QStringView format, const Args &...args) const
    {
        write(Level::Error, format, { Value(args)... });
    }
    template <typename... Args> void fault(QStringView format, const Args &...args) const
    {
        write(Level::Fault, format, { Value(args)... });
    }

    // Writes one line when the level is enabled for this component; never fails.
    void write(Level level, QStringView format, std::initializer_list<Value> values) const;

    // Marks a value private: it prints as "<private>" unless private values are shown.
    static Value priv(const Value &value);

    // True when the environment variable QRL_LOG_PRIVATE is set to a non-zero number; read at
    // every line, so it can be switched while running.
    static bool showsPrivateValues();

    // Replaces %1..%9 in one pass (a value that itself holds "%2" is not substituted again);
    // "%%" is a literal "%", and a placeholder without a value stays as it is.
    static QString render(
        QStringView format, std::initializer_list<Value> values, bool showPrivate);

    // The registry record behind a handle; opaque outside log.cpp.
    struct Entry;

private:
    const Entry *m_entry;
};

} // namespace Quorrel
