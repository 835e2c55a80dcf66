/*
 * Converts identity records to JSON and back, and holds the checks on the values they carry:
 * provenance words, note paths and dates. Reading is strict and all or nothing: the fields are
 * read through one JsonReader that remembers a failure, and a record is returned only if the
 * reader is still ok at the end. Writing leaves out optional fields that are not set, which
 * reading accepts as absent.
 */
#include "identity/identityrecord.h"

#include <algorithm>

#include <QDate>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace Quorrel {

QString identityProvenanceText(IdentityProvenance provenance)
{
    return provenance == IdentityProvenance::fuzzy ? u"fuzzy"_s : u"exact"_s;
}

std::optional<IdentityProvenance> identityProvenanceFromText(QAnyStringView text)
{
    if (text == QAnyStringView(u"exact"))
        return IdentityProvenance::exact;
    if (text == QAnyStringView(u"fuzzy"))
        return IdentityProvenance::fuzzy;
    // Matching is exact, case included; an unknown word is left to the caller to reject.
    return std::nullopt;
}

bool IdentityRecord::isSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    // Empty components rule out a leading, trailing or doubled slash. Only whole components are
    // compared, so "work/a..b.md" passes while "work/../b.md" does not.
    const QStringList components = path.split(u'/');
    return std::none_of(components.cbegin(), components.cend(), [](const QString &component) {
        return component.isEmpty() || component == u"." || component == u"..";
    });
}

QString IdentityRecord::dateText(const QDateTime &date)
{
    return JsonReader::dateText(date);
}

std::optional<QDateTime> IdentityRecord::parseDate(const QString &text)
{
    // Positions of the separators in "yyyy-MM-ddTHH:mm:ssZ"; every other unit is an ASCII digit.
    static constexpr char16_t pattern[] = u"0000-00-00T00:00:00Z";
    // Less one for the terminating zero of the literal, which leaves 20.
    constexpr qsizetype length = std::size(pattern) - 1;
    if (text.size() != length)
        return std::nullopt;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t expected = pattern[i];
        const char16_t found = text.at(i).unicode();
        // A '0' in the pattern stands for any digit; every other character must match itself.
        if (expected == u'0' ? (found < u'0' || found > u'9') : found != expected)
            return std::nullopt;
    }
    // Cannot fail here, since the loop above has made sure that these places hold digits.
    const auto number = [&text](qsizetype from, qsizetype size) {
        return QStringView(text).mid(from, size).toInt();
    };
    const QDate day(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    // The pattern checks only the shape: "2025-02-30T08:00:00Z" fits it and is refused here, as is
    // an hour of 24.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time, QTimeZone::utc());
}

QJsonObject IdentityRecord::toJson() const
{
    QJsonObject object {
        { u"id"_s, id },
        { u"relativePath"_s, relativePath },
        { u"lineIndex"_s, lineIndex },
        { u"identityDigest"_s, identityDigest },
        { u"verificationDigest"_s, verificationDigest },
        { u"identityNormalizedText"_s, identityNormalizedText },
        { u"provenance"_s, identityProvenanceText(provenance) },
        { u"missCount"_s, missCount },
    };
    if (firstMissAt)
        object.insert(u"firstMissAt"_s, dateText(*firstMissAt));
    if (lastMissAt)
        object.insert(u"lastMissAt"_s, dateText(*lastMissAt));
    if (firstMissLaunchID)
        object.insert(u"firstMissLaunchID"_s, *firstMissLaunchID);
    return object;
}

namespace {

// An empty result means either that there is no such text or that it is malformed. Only the
// reader's state tells these apart, so the caller must check ok() afterwards.
std::optional<QDateTime> readOptionalDate(JsonReader &reader, QStringView key)
{
    const auto text = reader.optionalString(key);
    if (!text)
        return std::nullopt;
    const auto date = IdentityRecord::parseDate(*text);
    if (!date)
        reader.fail(JsonDecodeError::Kind::dataCorrupted, key,
            u"expected a date like 2025-01-31T08:00:00Z"_s);
    return date;
}

} // namespace

std::optional<IdentityRecord> IdentityRecord::fromJson(
    const QJsonValue &value, JsonDecodeError *error, const QString &path)
{
    JsonReader reader(value, path, error);
    IdentityRecord record;
    record.id = reader.string(u"id");
    record.relativePath = reader.string(u"relativePath");
    record.lineIndex = reader.integer(u"lineIndex");
    record.identityDigest = reader.string(u"identityDigest");
    record.verificationDigest = reader.string(u"verificationDigest");
    record.identityNormalizedText = reader.string(u"identityNormalizedText");
    const QString provenance = reader.string(u"provenance");
    // Judged only while the reader is ok, so that a failure in an earlier field is not followed by
    // a complaint about the provenance.
    if (reader.ok()) {
        if (const auto parsed = identityProvenanceFromText(provenance))
            record.provenance = *parsed;
        else
            reader.fail(JsonDecodeError::Kind::dataCorrupted, u"provenance",
                u"expected \"exact\" or \"fuzzy\""_s);
    }
    record.missCount = reader.integer(u"missCount");
    record.firstMissAt = readOptionalDate(reader, u"firstMissAt");
    record.lastMissAt = readOptionalDate(reader, u"lastMissAt");
    record.firstMissLaunchID = reader.optionalString(u"firstMissLaunchID");
    // The one check that covers all the reads above; a partly filled record never leaves this
    // function.
    if (!reader.ok())
        return std::nullopt;
    return record;
}

} // namespace Quorrel
