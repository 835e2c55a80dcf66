#pragma once
// Decides for every line of a note whether it may hold a task at all: lines inside front
// matter, HTML comments, fenced code and indented code may not. Pure; any thread.

#include <functional>

#include <QList>
#include <QString>
#include <QStringView>

namespace Quorrel {

class MarkdownScanner final {
public:
    // Called once per line in order, with the line as written (a CR before the LF stays);
    // returning false ends the scan at once.
    using Visitor = std::function<bool(qsizetype lineIndex, const QString &line, bool eligible)>;

    static void forEachEligibleLine(const QString &text, const Visitor &visitor);

    // The same scan with each line seen in place in `text`, for callers that copy few lines.
    using ViewVisitor = std::function<bool(qsizetype lineIndex, QStringView line, bool eligible)>;
    static void forEachEligibleLineView(QStringView text, const ViewVisitor &visitor);

    // Indented four columns or more (a tab counts four, wherever it stands), not blank,
    // and not a "- ", "* " or "+ " list item. Looks at this one line only: the scan
    // decides when a list's continuation lines are exempt.
    static bool isIndentedCode(const QString &line);

    // A fenced code block as the scan reads it: the lines of its opening and closing fence
    // and all between; one never closed runs to the note's last line.
    struct FencedBlock {
        qsizetype first = 0;
        qsizetype last = 0;
        bool closed = false;
        bool operator==(const FencedBlock &) const = default;
    };
    static QList<FencedBlock> fencedBlocks(QStringView text);
    // The end (exclusive) of the block of lines that begins on line `first`, never cut inside
    // fenced code: `extend(from)` answers where the block's own lines starting at `from` end;
    // a fence opened in the block takes it on to the closing fence, and one never closed
    // stays behind, the block ending before it.
    static qsizetype blockEndOutsideFences(const QList<FencedBlock> &fences, qsizetype first,
        const std::function<qsizetype(qsizetype)> &extend);

private:
    MarkdownScanner() = delete;
    static void scan(QStringView text, const ViewVisitor &visitor, QList<FencedBlock> *fences);
};

} // namespace Quorrel
