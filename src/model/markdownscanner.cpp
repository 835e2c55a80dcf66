#include "model/markdownscanner.h"

#include <algorithm>

#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The columns of the leading spaces and tabs, and where the rest of the line begins.
struct Indent {
    int width = 0;
    qsizetype end = 0;
};

Indent measureIndent(QStringView line)
{
    Indent indent;
    for (; indent.end < line.size(); ++indent.end) {
        const QChar c = line[indent.end];
        if (c == u' ')
            indent.width += 1;
        else if (c == u'\t')
            indent.width += 4;
        else
            break;
    }
    return indent;
}

// Every line is asked this: units compared in place cost less than a string comparison.
bool startsWithBullet(QStringView rest)
{
    return rest.size() >= 2 && rest[1] == u' '
        && (rest[0] == u'-' || rest[0] == u'*' || rest[0] == u'+');
}

bool isListItem(QStringView line)
{
    return startsWithBullet(line.mid(measureIndent(line).end));
}

bool isIndentedCodeLine(QStringView line)
{
    const Indent indent = measureIndent(line);
    if (indent.width < 4)
        return false;
    const QStringView rest = line.mid(indent.end);
    return !rest.isEmpty() && !startsWithBullet(rest);
}

// The fence's character, or 0 when the line opens or closes none; `content` is the line from
// its first unit that is no white space. A plain unit rather than an optional: the optional's
// flag, written and read back through memory on every line, stalled the scan.
char16_t fenceCharacter(QStringView content)
{
    if (content.size() < 3)
        return 0;
    const char16_t c = content[0].unicode();
    if ((c == u'`' || c == u'~') && content[1] == c && content[2] == c)
        return c;
    return 0;
}

// Most lines hold no "<" at all (`holdsAngle` says whether this one does); they need no
// substring search.
qsizetype commentOpening(QStringView line, bool holdsAngle)
{
    if (!holdsAngle)
        return -1;
    // "\<!--" is an escaped "<", which opens nothing.
    for (qsizetype at = line.indexOf(u"<!--"); at >= 0; at = line.indexOf(u"<!--", at + 1)) {
        if (at == 0 || line.at(at - 1) != u'\\')
            return at;
    }
    return -1;
}

} // namespace

bool MarkdownScanner::isIndentedCode(const QString &line)
{
    return isIndentedCodeLine(line);
}

void MarkdownScanner::forEachEligibleLine(const QString &text, const Visitor &visitor)
{
    forEachEligibleLineView(text, [&visitor](qsizetype index, QStringView line, bool eligible) {
        return visitor(index, line.toString(), eligible);
    });
}

void MarkdownScanner::forEachEligibleLineView(QStringView text, const ViewVisitor &visitor)
{
    scan(text, visitor, nullptr);
}

QList<MarkdownScanner::FencedBlock> MarkdownScanner::fencedBlocks(QStringView text)
{
    QList<FencedBlock> fences;
    scan(
        text, [](qsizetype, QStringView, bool) { return true; }, &fences);
    return fences;
}

qsizetype MarkdownScanner::blockEndOutsideFences(const QList<FencedBlock> &fences, qsizetype first,
    const std::function<qsizetype(qsizetype)> &extend)
{
    qsizetype end = extend(first + 1);
    for (;;) {
        const auto cut = std::find_if(fences.cbegin(), fences.cend(), [&](const auto &fence) {
            return fence.first > first && fence.first < end && (fence.last >= end || !fence.closed);
        });
        if (cut == fences.cend())
            return end;
        if (!cut->closed)
            return cut->first;
        end = extend(cut->last + 1);
    }
}

void MarkdownScanner::scan(QStringView text, const ViewVisitor &visitor, QList<FencedBlock> *fences)
{
    bool contentSeen = false;
    bool inFrontMatter = false;
    bool inComment = false;
    // The character of the open fence; null while no fence is open.
    QChar openFence;
    // The previous line was eligible, not blank, and a list item or a line continuing
    // one. Indented lines below it are the item's continuation (a task's notes, indented
    // by a tab or four spaces), not code.
    bool continuesList = false;

    // Lines split at LF as Text::splitLines does, seen in place rather than copied.
    qsizetype start = 0;
    // The first "<" at or after `start` (the text's size when none is left): one search ahead
    // serves every line up to it, instead of a search of each line.
    qsizetype nextAngle = -1;
    for (qsizetype index = 0; start <= text.size(); ++index) {
        qsizetype end = Text::indexOfUnit(text, u'\n', start);
        if (end < 0)
            end = text.size();
        if (nextAngle < start) {
            nextAngle = Text::indexOfUnit(text, u'<', start);
            if (nextAngle < 0)
                nextAngle = text.size();
        }
        const bool holdsAngle = nextAngle < end;
        const QStringView line = text.mid(start, end - start);
        start = end + 1;
        // Only front matter needs the line trimmed at both ends; blankness and fences are told
        // from where the white space at its start ends, which costs far less on every line.
        qsizetype contentStart = 0;
        while (contentStart < line.size() && Text::isSpace(line[contentStart].unicode()))
            ++contentStart;
        const bool blank = contentStart == line.size();
        bool eligible = false;

        const bool opensFrontMatter
            = !contentSeen && !blank && Text::trimmedView(line) == QStringView(u"---");
        if (!contentSeen && !blank)
            contentSeen = true;

        if (opensFrontMatter) {
            inFrontMatter = true;
        } else if (inFrontMatter) {
            const QStringView trimmedLine = Text::trimmedView(line);
            if (trimmedLine == u"---" || trimmedLine == u"...")
                inFrontMatter = false;
        } else if (inComment) {
            if (line.contains(u"-->"))
                inComment = false;
        } else if (const qsizetype open = commentOpening(line, holdsAngle); open >= 0) {
            inComment = !line.mid(open + 4).contains(u"-->");
        } else if (const char16_t fence = fenceCharacter(line.sliced(contentStart))) {
            if (openFence.isNull()) {
                openFence = QChar(fence);
                if (fences)
                    fences->append({ index, index, false });
            } else if (openFence == QChar(fence)) {
                openFence = QChar();
                if (fences)
                    fences->last() = { fences->last().first, index, true };
            }
        } else if (openFence.isNull()) {
            eligible = continuesList || !isIndentedCodeLine(line);
        }

        continuesList = eligible && !blank && (continuesList || isListItem(line));
        if (!visitor(index, line, eligible))
            return;
        if (fences && !openFence.isNull())
            fences->last().last = index;
    }
}

} // namespace Quorrel
