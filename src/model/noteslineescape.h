#pragma once
// The Markdown backslash escape that keeps a task's notes line a notes line: one that would
// read back as a task, a heading, a fence or a comment opener is written escaped and read
// back as typed. Pure; any thread.

#include <QString>

namespace Quorrel {

class NotesLineEscape final {
public:
    NotesLineEscape() = delete;

    // The notes line (trimmed, one line) as written below its task: a "\" before a line
    // that would read as a checkbox, a heading or a fence (or as such an escape itself), and
    // before every "<!--". Every other line is written as it is.
    static QString escaped(const QString &line);
    // The notes line as typed, from the line as written (from its first character that is
    // not white space): unescaped(escaped(x)) is x.
    static QString unescaped(const QString &line);
};

} // namespace Quorrel
