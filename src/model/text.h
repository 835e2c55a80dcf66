#pragma once
// Unicode text services for the task format, over ICU: line splitting, the format's
// notion of white space, grapheme clusters, canonical (NFC) comparison, default
// lower-casing and ICU regular expressions. Pure functions; safe on any thread.

#include <memory>

#include <QList>
#include <QString>
#include <QStringList>

namespace Quorrel::Text {

// Splits at U+000A only; a CR before it stays in the line. "" gives one empty line,
// a text ending in LF has an empty last line.
QStringList splitLines(const QString &text);
QString joinLines(const QStringList &lines);

// The format's white space: space, tab and the other Unicode space separators (Zs).
// Never CR or LF. Asked of every unit at a line's ends: ASCII is answered in place.
bool isSpaceBeyondAscii(char32_t c);
inline bool isSpace(char32_t c)
{
    if (c < 0x80)
        return c == U' ' || c == U'\t';
    return isSpaceBeyondAscii(c);
}
QString trimmed(const QString &text);
// The same trimming as trimmed(), as a view into `text`.
QStringView trimmedView(QStringView text);
// The `size` units of `text` from `from`, sharing its memory (so holding all of it) when
// `text` owns some; a copy of its own when `text` is a literal or raw data, which would not
// outlive it. Nothing is copied, unlike mid(); a write to either text copies it first.
QString part(const QString &text, qsizetype from, qsizetype size);
QString trimmedStart(const QString &text);
QString trimmedEnd(const QString &text);
bool isBlank(QStringView text);
// The first `unit` at or after `from` (0 or more), or -1: the same as QStringView::indexOf for
// one unit, without the general substring search that Qt passes a single unit through, which
// costs more than the search itself on the short lines of a note.
qsizetype indexOfUnit(QStringView text, char16_t unit, qsizetype from = 0);
// Trims Unicode white space and line breaks alike (tab to CR, NEL, Zs, Zl, Zp), for
// settings values such as folder names, where a stray final line break means nothing.
QString trimmedWithLineBreaks(const QString &text);

// Extended grapheme clusters ("user-perceived characters").
// Boundaries include 0 and text.size(); a text of n clusters has n + 1 boundaries.
QList<qsizetype> graphemeBoundaries(const QString &text);
QStringList graphemes(const QString &text);
qsizetype graphemeCount(const QString &text);
// The cluster starting at UTF-16 index `from` (which must be a boundary).
QString graphemeAt(const QString &text, qsizetype from);
// graphemeLength() for text where code points may join: from the neighbours when they alone
// make the end a boundary, else from the break iterator.
qsizetype graphemeLengthFromBreaks(const QString &text, qsizetype from);
// Length in UTF-16 units of the cluster that starts at `from`.
inline qsizetype graphemeLength(const QString &text, qsizetype from)
{
    // Below U+0300 no code point joins its neighbours into one cluster except CR LF: the
    // parser asks this of nearly every unit of a task line's syntax, which is Latin text.
    constexpr char16_t firstJoining = 0x0300;
    const qsizetype next = from + 1;
    if (from >= text.size())
        return 0;
    if (next == text.size())
        return 1;
    const char16_t unit = text.at(from).unicode();
    if (unit < firstJoining && text.at(next).unicode() < firstJoining)
        return unit == u'\r' && text.at(next) == u'\n' ? 2 : 1;
    return graphemeLengthFromBreaks(text, from);
}
// First occurrence of needle at or after `from` whose start and end are both cluster
// boundaries of text: "📅" is not found inside "📅\uFE0F". Returns -1 when absent.
qsizetype indexOfGrapheme(const QString &text, const QString &needle, qsizetype from = 0);
// The same for the last occurrence that starts at or before `from` (-1: the end).
qsizetype lastIndexOfGrapheme(const QString &text, const QString &needle, qsizetype from = -1);
// Every such occurrence, first to last, not overlapping; one pass of the break iterator at
// most, however many there are.
QList<qsizetype> indicesOfGrapheme(const QString &text, const QString &needle);
// The same for several needles at once: (position, index of the needle) by position.
QList<std::pair<qsizetype, qsizetype>> indicesOfGraphemes(
    const QString &text, const QList<QString> &needles);

// Canonical equivalence.
QString nfc(const QString &text);
bool canonicalEquals(const QString &a, const QString &b);
size_t canonicalHash(const QString &text, size_t seed = 0);

// Unicode default lower-case mapping (locale independent).
QString lowerDefault(const QString &text);

// The order a file manager gives names in the default locale: letter case ignored, runs of
// digits compared as numbers ("note2" before "note10"). Negative, zero or positive.
int compareFileNames(const QString &a, const QString &b);

// An ICU regular expression, compiled once; thread-safe to share (each thread keeps its
// own matchers). Use find() semantics: a match anywhere, never a whole-text match.
class IcuRegex final {
public:
    enum Option { NoOptions = 0, CaseInsensitive = 1, MultiLine = 2, DotAll = 4 };

    struct Match {
        qsizetype start = -1;
        qsizetype end = -1;
        QList<qsizetype> groupStarts; // index 0 is the whole match; -1 for a group that
        QList<qsizetype> groupEnds; // did not take part
        bool hasMatch() const { return start >= 0; }
        QString captured(const QString &subject, int group = 0) const;
    };

    explicit IcuRegex(const QString &pattern, int options = NoOptions);
    ~IcuRegex();
    IcuRegex(const IcuRegex &) = delete;
    IcuRegex &operator=(const IcuRegex &) = delete;

    bool isValid() const;
    Match find(const QString &subject, qsizetype from = 0) const;
    bool contains(const QString &subject) const { return find(subject).hasMatch(); }
    QList<Match> findAll(const QString &subject) const;
    // Replaces every match with `replacement` taken literally (no $n expansion).
    QString replaceAll(const QString &subject, const QString &replacement) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Quorrel::Text
