#pragma once
// UTF-8 written and read by hand for the desktop search index: its file's JSON lines and its
// entries' folded blocks. For tens of thousands of records QJsonDocument and QString's own
// conversions take several times as long. Static functions; any thread.

#include <QByteArray>
#include <QChar>
#include <QStringView>

namespace Quorrel {

class Utf8Bytes final {
public:
    Utf8Bytes() = delete;

    // Writes the code point `c` (a lone surrogate, which has no UTF-8 form, as the replacement
    // character) at `out`; gives the end.
    static char *put(char *out, char32_t c);
    // The code point of the UTF-8 sequence at `at`, which must be whole (the index wrote it);
    // moves `at` past it.
    static char32_t next(const char *&at);

    // Writes each UTF-16 unit below 0x80 that `plain` maps to a byte other than NUL as that
    // byte, and calls `put(out, codePoint)` for every other code point, into room made at the
    // end of `block` for `maxPerUnit` bytes a unit; then cuts `block` to what was written.
    // Most text is plain ASCII, which then costs one test a character.
    template <typename Plain, typename Put>
    static void appendCodePoints(
        QByteArray &block, QStringView text, qsizetype maxPerUnit, Plain &&plain, Put &&put)
    {
        const qsizetype start = block.size();
        block.resize(start + maxPerUnit * text.size());
        char *out = block.data() + start;
        const char16_t *unit = text.utf16();
        const char16_t *const end = unit + text.size();
        while (unit != end) {
            if (*unit < 0x80) {
                if (const char byte = plain(*unit)) {
                    *out++ = byte;
                    ++unit;
                    continue;
                }
            }
            char32_t c = *unit++;
            if (QChar::isHighSurrogate(c) && unit != end && QChar::isLowSurrogate(*unit))
                c = QChar::surrogateToUcs4(char16_t(c), *unit++);
            out = put(out, c);
        }
        block.truncate(out - block.constData());
    }

    // What QJsonDocument would write between a string's quotes, but for the control
    // characters, each written as \u00XX; it never holds a NUL byte.
    static void appendJsonEscaped(QByteArray &out, QStringView text);
    // The same between quotes.
    static void appendJsonString(QByteArray &out, QStringView text);
};

} // namespace Quorrel
