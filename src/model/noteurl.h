#pragma once
// A note's URL together with its text (FileUrl::toText), made once per parse of the note: every
// task's id holds the text and every task the URL, whose path is a part of that text where Qt
// reads it the same from there. A value; any thread.

#include <QString>
#include <QUrl>

namespace Quorrel {

struct NoteUrl {
    QString text;
    QUrl url;

    static NoteUrl of(const QUrl &url);
    // The same as of(QUrl::fromLocalFile(path)). A scan names every note by its path, and a path
    // of plain units makes its URL once from the text instead of twice through Qt's encoder.
    static NoteUrl ofLocalPath(const QString &path);
};

} // namespace Quorrel
