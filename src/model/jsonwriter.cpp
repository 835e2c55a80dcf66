/*
 * Appends quoted JSON strings and dates to a caller's byte array, leaving what it already holds in
 * place. Text is walked one UTF-16 unit at a time and turned into UTF-8 on the way. Dates are
 * worked out with integer arithmetic in a fixed buffer; invalid ones and years of another width go
 * through JsonReader::dateText and the string path instead, so both routes have to agree on the
 * form.
 */
#include "model/jsonwriter.h"

#include "model/jsonreader.h"

namespace Quorrel {

void JsonWriter::appendString(QByteArray &out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Encoded here rather than through toUtf8(), which would allocate for every string of a
    // file of a hundred thousand tasks.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                out += char(unit);
                continue;
            }
            out += '\\';
            // The backslash is already written, so each case adds only what follows it.
            switch (unit) {
            case u'"':
                out += '"';
                break;
            case u'\\':
                out += '\\';
                break;
            case 0x08:
                out += 'b';
                break;
            case 0x0C:
                out += 'f';
                break;
            case 0x0A:
                out += 'n';
                break;
            case 0x0D:
                out += 'r';
                break;
            case 0x09:
                out += 't';
                break;
            default:
                out += "u00";
                out += hex[unit >> 4];
                out += hex[unit & 0xF];
            }
        } else if (unit < 0x800) {
            out += char(0xC0 | (unit >> 6));
            out += char(0x80 | (unit & 0x3F));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // Both halves make one four-byte character, so the low one is skipped: D83D DE00 is
            // U+1F600, written F0 9F 98 80.
            const char32_t scalar = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            ++i;
            out += char(0xF0 | (scalar >> 18));
            out += char(0x80 | ((scalar >> 12) & 0x3F));
            out += char(0x80 | ((scalar >> 6) & 0x3F));
            out += char(0x80 | (scalar & 0x3F));
        } else if (QChar::isSurrogate(unit)) {
            // A lone surrogate has no UTF-8 form: whatever toUtf8() makes of it.
            out += text.mid(i, 1).toUtf8();
        } else {
            out += char(0xE0 | (unit >> 12));
            out += char(0x80 | ((unit >> 6) & 0x3F));
            out += char(0x80 | (unit & 0x3F));
        }
    }
    out += '"';
}

void JsonWriter::appendDate(QByteArray &out, const QDateTime &date)
{
    if (!date.isValid()) {
        appendString(out, JsonReader::dateText(date));
        return;
    }
    const qint64 msecs = date.toMSecsSinceEpoch();
    // Both divisions round down, not towards zero, so times before 1970 keep a second of day from
    // 0 to 86399: -1 ms gives second -1, day -1 and 23:59:59.
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const qint64 secondOfDay = seconds - days * 86400;
    // Days since 1970-01-01 to a proleptic Gregorian date (the civil-from-days method): the
    // formatter costs more than the rest of a task's writing.
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra
        = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Years are counted from 1 March here, which puts the leap day last; index 0 is March, and 10
    // and 11 belong to the next calendar year. Day 0 has dayOfYear 306, hence index 10, day 1,
    // month 1, year 1970.
    const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const qint64 month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // The formatter writes other years in other widths.
    if (year < 1 || year > 9999) {
        appendString(out, JsonReader::dateText(date));
        return;
    }
    // Twenty characters and two quotes, with no terminating null: the append passes the size.
    char text[22];
    // Fills from the right, so short values get leading zeros: 7 in two digits is "07".
    const auto put = [&text](int at, qint64 value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    text[0] = '"';
    put(1, year, 4);
    text[5] = '-';
    put(6, month, 2);
    text[8] = '-';
    put(9, day, 2);
    text[11] = 'T';
    put(12, secondOfDay / 3600, 2);
    text[14] = ':';
    put(15, secondOfDay / 60 % 60, 2);
    text[17] = ':';
    put(18, secondOfDay % 60, 2);
    text[20] = 'Z';
    text[21] = '"';
    out.append(text, sizeof text);
}

} // namespace Quorrel
