/*
 * Encodes and decodes UTF-8 one code point at a time, and writes UTF-16 text as JSON string
 * content. The escaping deals with quotes, backslashes and control characters itself and hands
 * other code points to the plain encoder.
 */
#include "platform/desktopsearch/utf8bytes.h"

#include <algorithm>

namespace Quorrel {

namespace {

constexpr char replacementCharacter[] = "\xEF\xBF\xBD";

} // namespace

char *Utf8Bytes::put(char *out, char32_t c)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (QChar::isSurrogate(c)) {
        // Tested before the three-byte case, whose range includes the surrogates: UTF-8 has no
        // form for them.
        out = std::copy_n(replacementCharacter, 3, out);
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// `at` must be on the lead byte of a whole, well-formed sequence: neither length nor continuation
// bytes are checked.
char32_t Utf8Bytes::next(const char *&at)
{
    const auto lead = uchar(*at++);
    if (lead < 0x80)
        return lead;
    const int continuations = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    // Keeps the lead's payload bits: for E2 82 AC the mask is 0x0F, leaving 2, and the loop then
    // reaches 0x20AC.
    char32_t c = lead & (0x3F >> continuations);
    for (int i = 0; i < continuations; ++i)
        c = (c << 6) | (uchar(*at++) & 0x3F);
    return c;
}

void Utf8Bytes::appendJsonEscaped(QByteArray &out, QStringView text)
{
    // The longest a unit becomes is a control character's six.
    const auto plain = [](char16_t unit) {
        return unit >= 0x20 && unit != u'"' && unit != u'\\' ? char(unit) : '\0';
    };
    appendCodePoints(out, text, 6, plain, [](char *at, char32_t c) {
        static constexpr char hex[] = "0123456789abcdef";
        if (c == u'"' || c == u'\\') {
            *at++ = '\\';
            *at++ = char(c);
        } else if (c < 0x20) {
            at = std::copy_n("\\u00", 4, at);
            *at++ = hex[c >> 4];
            *at++ = hex[c & 0xF];
        } else {
            at = put(at, c);
        }
        return at;
    });
}

void Utf8Bytes::appendJsonString(QByteArray &out, QStringView text)
{
    out.append('"');
    appendJsonEscaped(out, text);
    out.append('"');
}

} // namespace Quorrel
