#include "model/noteslineescape.h"

#include "model/taskline.h"
#include "model/taskparser.h"
#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const QString commentOpener = u"<!--"_s;
const QString escapedCommentOpener = u"\\<!--"_s;

// Read as something other than text, behind any number of backslashes: a line the user
// typed with a leading "\" keeps it only when the escape itself is escaped.
bool needsLeadingEscape(const QString &line)
{
    qsizetype start = 0;
    while (start < line.size() && line.at(start) == u'\\')
        ++start;
    const QString rest = start == 0 ? line : line.mid(start);
    return TaskLine::readCheckbox(rest, 0) || TaskParser::parseHeading(rest)
        || rest.startsWith(u"```") || rest.startsWith(u"~~~");
}

} // namespace

QString NotesLineEscape::escaped(const QString &line)
{
    QString result = line;
    // "<!--" anywhere opens a comment that hides every later line.
    if (result.contains(commentOpener))
        result.replace(commentOpener, escapedCommentOpener);
    if (needsLeadingEscape(result))
        result.prepend(u'\\');
    return result;
}

QString NotesLineEscape::unescaped(const QString &line)
{
    QString result = line;
    if (result.startsWith(u'\\') && needsLeadingEscape(result.mid(1)))
        result.remove(0, 1);
    // Most lines hold no backslash, which one unit's search tells at less than the substring's.
    if (Text::indexOfUnit(result, u'\\') >= 0 && result.contains(escapedCommentOpener))
        result.replace(escapedCommentOpener, commentOpener);
    return result;
}

} // namespace Quorrel
