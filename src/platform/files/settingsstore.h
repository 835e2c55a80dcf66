#pragma once
// The program's settings store: typed values under keys used verbatim (any character, "/"
// included), kept in one JSON file written atomically. Safe to use from any thread; a change
// made by another process is picked up at the next access.

#include <functional>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/files/filestamp.h"
#include "platform/files/loggedfailures.h"

namespace Quorrel {

class SettingsStore final : public QObject {
    Q_OBJECT

public:
    // $XDG_CONFIG_HOME/com.pellwick.quorrel/defaults.json: where the program's own store is
    // kept.
    static QString standardFilePath();

    // A store kept in `filePath` (tests, tools). The folder is created on the first write.
    explicit SettingsStore(const QString &filePath, QObject *parent = nullptr);
    ~SettingsStore() override;
    Q_DISABLE_COPY_MOVE(SettingsStore)

    QString filePath() const;

    // Typed reads: absent when nothing is stored or the stored value is of another type.
    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    // Doubles, and integers converted to double.
    std::optional<double> number(const QString &key) const;
    std::optional<QByteArray> bytes(const QString &key) const;
    std::optional<QVariantList> array(const QString &key) const;
    // An array whose every element is a string; absent when any element is not.
    std::optional<QStringList> stringArray(const QString &key) const;
    std::optional<QVariantMap> dictionary(const QString &key) const;

    // The stored value as it is: QString, bool, qint64, double, QByteArray, QVariantList or
    // QVariantMap (nested to any depth); an invalid QVariant when absent.
    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;

    void setString(const QString &key, const QString &value);
    void setBoolean(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setBytes(const QString &key, const QByteArray &value);
    void setStringArray(const QString &key, const QStringList &value);
    // Stores any value of the kinds `value()` returns (QStringList and QVariantHash are
    // accepted too, and other integer types become qint64). Returns false, storing
    // nothing, for any other kind anywhere inside `value`; an invalid QVariant removes the key.
    bool setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Removes every key (tests start from a clean store with it).
    void clear();

    // For tests: runs in every write of the file, before it starts, without the values' lock.
    void setWriteHookForTesting(std::function<void()> hook);
    // For tests: runs at every read before the file is looked at; set before the store is
    // shared between threads.
    void setReadHookForTesting(std::function<void()> hook);

Q_SIGNALS:
    // A key was set or removed through this object (emitted on the thread that changed it).
    void valueChanged(const QString &key);

private:
    // Reloads the values when the file changed behind our back; not while a write of ours
    // is under way. Takes the lock itself.
    void refresh() const;
    std::optional<QVariantMap> readFile() const;
    // Moves a damaged or oversized file to "<name>.unreadable-<UTC time>" and logs it.
    void setAsideUnreadable() const;
    // Changes the value in memory and writes the file; false when nothing changed.
    bool store(const QString &key, const std::optional<QVariant> &value);
    quint64 beginWriteLocked(QVariantMap &snapshot);
    void write(const QVariantMap &values, quint64 generation);

    const QString m_filePath;
    // Guards the values and what they were loaded from; never held across file I/O.
    mutable std::mutex m_mutex;
    mutable QVariantMap m_values;
    // The version of the file that m_values reflects; none when the file was absent.
    mutable std::optional<FileStamp> m_loadedStamp;
    mutable bool m_loaded = false;
    // Counts the changes made in memory.
    quint64 m_generation = 0;
    // Changes whose write has not finished.
    int m_pendingWrites = 0;

    std::function<void()> m_readHook;

    // One write of the file at a time; guards what follows.
    std::mutex m_writeMutex;
    quint64 m_writtenGeneration = 0;
    std::function<void()> m_writeHook;
    LoggedFailures m_loggedFailures;
};

} // namespace Quorrel
