/*
 * Keeps settings in memory as normalised values backed by one JSON file, which is parsed again
 * when its stamp changes. Reads refresh first and then answer from memory. Changes go through
 * store() or clear(), which alter the map under m_mutex, take a numbered snapshot and write it
 * once that lock is released. m_writeMutex lets one file write run at a time and is taken before
 * m_mutex, never after it. The pending count and the generation keep a slow read of the file from
 * replacing newer values in memory.
 */
#include "platform/files/settingsstore.h"

#include <cerrno>
#include <cmath>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/files/apppaths.h"
#include "platform/files/atomicwriter.h"
#include "platform/files/loggedfailures.h"
#include "platform/files/posixfile.h"
#include "platform/logging/log.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

// The file holds one JSON object from key to a tagged value: an object with exactly one
// member whose name says the type ({"string": "coral"}, {"data": "<base64>"}), so that bytes,
// integers and doubles come back as the types they were stored as.
namespace {

const Log &log()
{
    static const Log instance(u"UserDefaults");
    return instance;
}

// These names are part of the file format: values saved under a tag that was later renamed would
// no longer decode.
const QString tagString = u"string"_s;
const QString tagBool = u"bool"_s;
const QString tagInteger = u"integer"_s;
const QString tagDouble = u"double"_s;
const QString tagData = u"data"_s;
const QString tagArray = u"array"_s;
const QString tagDictionary = u"dictionary"_s;

// Brings a QVariant into one of the stored kinds; none for anything else.
std::optional<QVariant> normalized(const QVariant &value)
{
    // encode() handles just the types that leave here, so a new kind needs a case there and in
    // decode() too. Smaller integers widen to 64 bits and float to double, which lets the typed
    // getters test for a single type each.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value;
    case QMetaType::Bool:
        return value;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return QVariant(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: {
        const qulonglong unsignedValue = value.toULongLong();
        // Stored integers are signed: 2^63 - 1 is kept, while 2^63 is refused instead of wrapping
        // to a negative number.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(qint64(unsignedValue));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QStringList: {
        QVariantList list;
        const QStringList strings = value.toStringList();
        for (const QString &item : strings)
            list.append(item);
        return QVariant(list);
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        const QVariantList source = value.toList();
        for (const QVariant &item : source) {
            // One unsupported element, at any depth, refuses the whole container, so a list is
            // never stored with gaps.
            std::optional<QVariant> element = normalized(item);
            if (!element)
                return std::nullopt;
            list.append(*element);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        // toMap() also converts a hash, so both kinds are stored, and later read back, as a map.
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            std::optional<QVariant> element = normalized(it.value());
            if (!element)
                return std::nullopt;
            map.insert(it.key(), *element);
        }
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

QJsonObject tagged(const QString &tag, const QJsonValue &value)
{
    return QJsonObject { { tag, value } };
}

// Encodes a normalised value.
QJsonObject encode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return tagged(tagString, value.toString());
    case QMetaType::Bool:
        return tagged(tagBool, value.toBool());
    case QMetaType::LongLong:
        // As text: JSON readers often hold numbers as doubles, which lose 64-bit integers.
        return tagged(tagInteger, QString::number(value.toLongLong()));
    case QMetaType::Double: {
        const double number = value.toDouble();
        // JSON has no form for NaN or the infinities and Qt would write null, so they are saved as
        // words that decode() knows. As text two NaNs are also equal, so storing NaN over NaN
        // counts as no change in store().
        if (std::isnan(number))
            return tagged(tagDouble, u"nan"_s);
        if (std::isinf(number))
            return tagged(tagDouble, number > 0 ? u"inf"_s : u"-inf"_s);
        return tagged(tagDouble, number);
    }
    case QMetaType::QByteArray:
        return tagged(tagData, QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QVariantList: {
        QJsonArray array;
        const QVariantList list = value.toList();
        for (const QVariant &item : list)
            array.append(encode(item));
        return tagged(tagArray, array);
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), encode(it.value()));
        return tagged(tagDictionary, object);
    }
    // Reaching this is undefined behaviour in a release build: pass only values that came from
    // normalized() or decode().
    default:
        Q_UNREACHABLE();
    }
    return {};
}

std::optional<QVariant> decode(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // Exactly one member is required, so an empty object is refused before begin() is dereferenced
    // and one with two tags is not decided by whichever comes first.
    if (object.size() != 1)
        return std::nullopt;
    const QString tag = object.begin().key();
    const QJsonValue inner = object.begin().value();
    if (tag == tagString && inner.isString())
        return QVariant(inner.toString());
    if (tag == tagBool && inner.isBool())
        return QVariant(inner.toBool());
    if (tag == tagInteger && inner.isString()) {
        bool ok = false;
        const qint64 number = inner.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
    }
    if (tag == tagDouble && inner.isDouble())
        return QVariant(inner.toDouble());
    if (tag == tagDouble && inner.isString()) {
        const QString text = inner.toString();
        if (text == u"nan"_s)
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (text == u"inf"_s)
            return QVariant(std::numeric_limits<double>::infinity());
        if (text == u"-inf"_s)
            return QVariant(-std::numeric_limits<double>::infinity());
        return std::nullopt;
    }
    if (tag == tagData && inner.isString()) {
        // Without the abort option, characters outside the base64 alphabet would be skipped and
        // damaged text would decode to wrong bytes; with it the value reads as none.
        auto result = QByteArray::fromBase64Encoding(
            inner.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return result ? std::optional<QVariant>(QVariant(*result)) : std::nullopt;
    }
    if (tag == tagArray && inner.isArray()) {
        QVariantList list;
        const QJsonArray array = inner.toArray();
        for (const QJsonValue &item : array) {
            // As in normalized(), one bad element fails the whole array instead of shifting the
            // positions of those after it.
            std::optional<QVariant> element = decode(item);
            if (!element)
                return std::nullopt;
            list.append(*element);
        }
        return QVariant(list);
    }
    if (tag == tagDictionary && inner.isObject()) {
        QVariantMap map;
        const QJsonObject members = inner.toObject();
        for (auto it = members.begin(); it != members.end(); ++it) {
            std::optional<QVariant> element = decode(it.value());
            if (!element)
                return std::nullopt;
            map.insert(it.key(), *element);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

// A read of one type: a value stored as any other type reads as absent, never converted.
template <typename T> std::optional<T> storedAs(const QVariant &stored, QMetaType::Type type)
{
    if (stored.typeId() != type)
        return std::nullopt;
    return stored.value<T>();
}

} // namespace

QString SettingsStore::standardFilePath()
{
    return AppPaths::configDirectory() + u"/defaults.json"_s;
}

// The file is not touched here; the first read or change loads it through refresh().
SettingsStore::SettingsStore(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::filePath() const
{
    return m_filePath;
}

// An empty map means there is no file, none means it could not be used; refresh() treats both as
// empty settings.
std::optional<QVariantMap> SettingsStore::readFile() const
{
    // Read without blocking, regular files only: a FIFO at the path must not hang a reader.
    FileError error;
    const std::optional<QByteArray> data
        = PosixFile::readAll(m_filePath, &error, PosixFile::ownFileLimit);
    if (!data) {
        if (error.systemError == ENOENT)
            return QVariantMap(); // removed since it was looked at
        log().error(u"Could not read %1: %2", Log::priv(m_filePath), error.description());
        // A file over the size limit would fail again each time, so it is moved away. Other read
        // errors, such as a refused permission, say nothing about the content, and the file stays
        // where it is.
        if (error.systemError == EFBIG)
            setAsideUnreadable();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    // A parse error leaves a null document, so this one test covers broken JSON, a top-level array
    // and a file of zero bytes.
    if (!document.isObject()) {
        log().error(u"Ignoring unreadable settings file %1: %2", Log::priv(m_filePath),
            parseError.error == QJsonParseError::NoError ? u"not a JSON object"_s
                                                         : parseError.errorString());
        setAsideUnreadable();
        return std::nullopt;
    }
    QVariantMap values;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // An entry that does not decode is left out by itself; the others still load.
        if (std::optional<QVariant> value = decode(it.value()))
            values.insert(it.key(), *value);
    }
    return values;
}

void SettingsStore::setAsideUnreadable() const
{
    // The next change writes a new file over the old: kept aside, the user's settings can
    // still be recovered by hand or by a later version.
    FileError error;
    const std::optional<QString> aside
        = PosixFile::setAside(m_filePath, QDateTime::currentDateTimeUtc(), &error);
    // ENOENT means the file is already gone, for instance moved by another thread reading it at
    // the same time, so it is not reported.
    if (aside)
        log().error(u"Moved unreadable settings file to %1", Log::priv(*aside));
    else if (error.systemError != ENOENT)
        log().error(u"Could not move unreadable settings file %1 aside: %2", Log::priv(m_filePath),
            error.description());
}

void SettingsStore::refresh() const
{
    if (m_readHook)
        m_readHook();
    // The stamp must be taken before the content is read. If the file changes in between, new
    // content is kept under the old stamp and the next refresh reads again; taken afterwards, the
    // stamp could belong to content never read.
    const std::optional<FileStamp> stamp = FileStamp::of(m_filePath);
    quint64 generation = 0;
    {
        // Stamps are compared exactly here, without the tolerance of sameVersion(). Two absent
        // stamps are equal as well, so a missing file costs only the lookup.
        std::lock_guard lock(m_mutex);
        // While a change of ours is being written, memory is newer than the file.
        if (m_pendingWrites > 0 || (m_loaded && stamp == m_loadedStamp))
            return;
        generation = m_generation;
    }
    // Parsed outside the lock, so readers of the values held now do not wait for it.
    const std::optional<QVariantMap> values = stamp ? readFile() : QVariantMap();
    std::lock_guard lock(m_mutex);
    // Checked again because a change may have started, or even finished, during the parsing. In
    // the latter case the pending count is back at 0 but the generation went, say, from 4 to 5,
    // and the values just read could undo that change.
    if (m_pendingWrites > 0 || m_generation != generation)
        return;
    m_loaded = true;
    m_loadedStamp = stamp;
    // A file that could not be read leaves empty settings under the stamp it had, so it is not
    // read and logged again until the stamp differs.
    m_values = values.value_or(QVariantMap());
}

// Each call must follow one beginWriteLocked(), because the pending count raised there is lowered
// here whether the write succeeds, fails or is skipped.
void SettingsStore::write(const QVariantMap &values, quint64 generation)
{
    // Held for the whole file write, while m_mutex is not, so readers continue from memory during
    // a slow save.
    std::lock_guard writing(m_writeMutex);
    std::optional<FileStamp> stamp;
    // Writes may reach this point out of order; the newest values already written win.
    const bool newer = generation > m_writtenGeneration;
    // If generation 5 was written first, 4 is skipped on arrival: the snapshot of 5 was taken
    // later and already contains the change of 4.
    if (newer) {
        if (m_writeHook)
            m_writeHook();
        QJsonObject object;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            object.insert(it.key(), encode(it.value()));
        const QByteArray data = QJsonDocument(object).toJson(QJsonDocument::Indented);
        FileError error;
        if (AtomicWriter::writePrivate(m_filePath, data, &error)) {
            m_writtenGeneration = generation;
            // Remembering the stamp of our own file spares the next refresh() from parsing what
            // memory already holds.
            stamp = FileStamp::of(m_filePath);
        } else {
            // The value stays in memory, so this run still sees it. A folder that cannot be
            // written fails every change alike: said once.
            const QString reason = error.description();
            if (m_loggedFailures.isNew(QFileInfo(m_filePath).absolutePath(), reason))
                log().error(u"Could not save settings to %1: %2", Log::priv(m_filePath), reason);
        }
    }
    std::lock_guard lock(m_mutex);
    // The count and the stamp change under one lock; a refresh() that saw no pending write
    // together with the old stamp would read the file again for nothing.
    --m_pendingWrites;
    if (stamp)
        m_loadedStamp = stamp;
}

// Sets `key`, or removes it when `value` is none; returns whether that changed anything. A given
// value must already be normalised, since it is encoded as it is.
bool SettingsStore::store(const QString &key, const std::optional<QVariant> &value)
{
    // The write replaces the whole file, so changes saved there by others are taken in first;
    // otherwise the snapshot would drop them.
    refresh();
    QVariantMap snapshot;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (value) {
            const auto it = m_values.constFind(key);
            // Compared through the stored form: QVariant's own == takes 5 and 5.0 as equal.
            if (it != m_values.cend() && encode(it.value()) == encode(*value))
                return false;
            m_values.insert(key, *value);
        } else if (m_values.remove(key) == 0) {
            return false;
        }
        // The number is taken under the same lock as the change, so a higher generation always
        // carries the later state.
        generation = beginWriteLocked(snapshot);
    }
    // write() locks m_mutex itself, so the lock above must be released by now.
    write(snapshot, generation);
    return true;
}

// The caller holds m_mutex and must pass the result to write(). The snapshot shares its data with
// m_values until one of them changes, which keeps the copy cheap.
quint64 SettingsStore::beginWriteLocked(QVariantMap &snapshot)
{
    snapshot = m_values;
    ++m_pendingWrites;
    return ++m_generation;
}

void SettingsStore::setWriteHookForTesting(std::function<void()> hook)
{
    // Waits for a running write, so the hook is not swapped while it is being called.
    std::lock_guard writing(m_writeMutex);
    m_writeHook = std::move(hook);
}

void SettingsStore::setReadHookForTesting(std::function<void()> hook)
{
    m_readHook = std::move(hook);
}

QVariant SettingsStore::value(const QString &key) const
{
    refresh();
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

bool SettingsStore::contains(const QString &key) const
{
    // An absent key reads as an invalid QVariant, and neither setValue() nor decode() lets an
    // invalid one into the map, so validity means presence.
    return value(key).isValid();
}

QStringList SettingsStore::keys() const
{
    refresh();
    std::lock_guard lock(m_mutex);
    return m_values.keys();
}

std::optional<QString> SettingsStore::string(const QString &key) const
{
    return storedAs<QString>(value(key), QMetaType::QString);
}

std::optional<bool> SettingsStore::boolean(const QString &key) const
{
    return storedAs<bool>(value(key), QMetaType::Bool);
}

std::optional<qint64> SettingsStore::integer(const QString &key) const
{
    // A stored 5.0 is a double and reads as none here, while number() accepts both kinds.
    return storedAs<qint64>(value(key), QMetaType::LongLong);
}

std::optional<double> SettingsStore::number(const QString &key) const
{
    const QVariant stored = value(key);
    // Integers are accepted because each has a double near it; beyond 2^53 the result may be
    // rounded.
    if (stored.typeId() != QMetaType::Double && stored.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return stored.toDouble();
}

std::optional<QByteArray> SettingsStore::bytes(const QString &key) const
{
    return storedAs<QByteArray>(value(key), QMetaType::QByteArray);
}

std::optional<QVariantList> SettingsStore::array(const QString &key) const
{
    return storedAs<QVariantList>(value(key), QMetaType::QVariantList);
}

std::optional<QStringList> SettingsStore::stringArray(const QString &key) const
{
    // String lists are stored as general lists, so the element types are checked on reading: one
    // element that is no string gives none, while an empty list gives an empty result.
    const std::optional<QVariantList> list = array(key);
    if (!list)
        return std::nullopt;
    QStringList strings;
    for (const QVariant &item : *list) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(item.toString());
    }
    return strings;
}

std::optional<QVariantMap> SettingsStore::dictionary(const QString &key) const
{
    return storedAs<QVariantMap>(value(key), QMetaType::QVariantMap);
}

void SettingsStore::setString(const QString &key, const QString &value)
{
    // The typed setters can ignore the result of setValue(), because normalized() accepts each of
    // the types they pass.
    setValue(key, QVariant(value));
}

void SettingsStore::setBoolean(const QString &key, bool value)
{
    setValue(key, QVariant(value));
}

void SettingsStore::setInteger(const QString &key, qint64 value)
{
    setValue(key, QVariant(value));
}

void SettingsStore::setDouble(const QString &key, double value)
{
    setValue(key, QVariant(value));
}

void SettingsStore::setBytes(const QString &key, const QByteArray &value)
{
    setValue(key, QVariant(value));
}

void SettingsStore::setStringArray(const QString &key, const QStringList &value)
{
    setValue(key, QVariant(value));
}

bool SettingsStore::setValue(const QString &key, const QVariant &value)
{
    // An invalid QVariant stands for no value: it removes the key and counts as success even if
    // the key was absent.
    if (!value.isValid()) {
        remove(key);
        return true;
    }
    const std::optional<QVariant> stored = normalized(value);
    if (!stored)
        return false;
    // An equal value causes neither a write nor a signal, yet the call still returns true; false
    // is kept for values that cannot be stored. A failed save does signal, since the value in
    // memory has changed.
    if (store(key, stored))
        Q_EMIT valueChanged(key);
    return true;
}

void SettingsStore::remove(const QString &key)
{
    if (store(key, std::nullopt))
        Q_EMIT valueChanged(key);
}

void SettingsStore::clear()
{
    refresh();
    QStringList removed;
    QVariantMap snapshot;
    quint64 generation = 0;
    {
        // The keys are collected under the same lock that empties the map, so the signals below
        // name exactly what was removed. All keys share one snapshot and one write.
        std::lock_guard lock(m_mutex);
        removed = m_values.keys();
        if (removed.isEmpty())
            return;
        m_values.clear();
        generation = beginWriteLocked(snapshot);
    }
    write(snapshot, generation);
    // Emitted with no lock held and after the map is emptied, so a slot connected directly can
    // read or change settings without a deadlock.
    for (const QString &key : std::as_const(removed))
        Q_EMIT valueChanged(key);
}

} // namespace Quorrel
