/*
 * Converts between fixed-width lower-case hex text and 64-bit numbers, one digit per four bits.
 * Reading checks the length and the dashes before any digit; writing sizes the text first and then
 * fills its buffer in place.
 */
#include "identity/hextext.h"

namespace Quorrel {

namespace {

int hexValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    return -1;
}

// An empty text would give true and 0, and 17 digits would push the first one out, so callers fix
// the length beforehand. On failure `value` holds the digits read so far.
bool parseHex(QStringView text, quint64 &value)
{
    value = 0;
    for (const QChar c : text) {
        const int digit = hexValue(c.unicode());
        if (digit < 0)
            return false;
        value = (value << 4) | quint64(digit);
    }
    return true;
}

void writeHex(char16_t *out, quint64 value, int digits)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    // Filled from the last digit backwards, which pads with zeros: 0xab in four digits becomes
    // "00ab".
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = hex[value & 0xF];
        value >>= 4;
    }
}

} // namespace

bool HexText::parseDigest(QStringView text, quint64 &value)
{
    return text.size() == 16 && parseHex(text, value);
}

void HexText::writeDigest(QString &text, quint64 value)
{
    text.resize(16);
    writeHex(reinterpret_cast<char16_t *>(text.data()), value, 16);
}

bool HexText::parseUuid(QStringView text, quint64 &high, quint64 &low)
{
    if (text.size() != 36 || text[8] != u'-' || text[13] != u'-' || text[18] != u'-'
        || text[23] != u'-')
        return false;
    quint64 a = 0;
    quint64 b = 0;
    quint64 c = 0;
    quint64 e = 0;
    quint64 f = 0;
    if (!parseHex(text.mid(0, 8), a) || !parseHex(text.mid(9, 4), b)
        || !parseHex(text.mid(14, 4), c) || !parseHex(text.mid(19, 4), e)
        || !parseHex(text.mid(24, 12), f))
        return false;
    // The first three groups fill `high` as 32 + 16 + 16 bits, the last two `low` as 16 + 48.
    // Neither is touched when parsing fails.
    high = (a << 32) | (b << 16) | c;
    low = (e << 48) | f;
    return true;
}

void HexText::writeUuid(QString &text, quint64 high, quint64 low)
{
    text.resize(36);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    writeHex(out, high >> 32, 8);
    out[8] = u'-';
    writeHex(out + 9, (high >> 16) & 0xFFFF, 4);
    out[13] = u'-';
    writeHex(out + 14, high & 0xFFFF, 4);
    out[18] = u'-';
    writeHex(out + 19, low >> 48, 4);
    out[23] = u'-';
    writeHex(out + 24, low & 0xFFFF'FFFF'FFFFull, 12);
}

QString HexText::uuidText(quint64 high, quint64 low)
{
    QString text;
    writeUuid(text, high, low);
    return text;
}

} // namespace Quorrel
