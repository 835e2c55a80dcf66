/*
 * Turns the errors of the file writer and of the task writer into one value with a kind and a
 * detail, and words that value for two readers. description() is for the log and gives the detail
 * where there is one, such as a line number; message() is for the user and names the file, with
 * the detail only for I/O errors and missing headings.
 */
#include "app/editerror.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

EditError EditError::from(const SafeFileWriter::Error &error)
{
    // The conflict's current text and time are dropped here, so a retry has to use them before
    // converting, as EditBatch::run does.
    if (error.kind == SafeFileWriter::Error::Kind::Conflict)
        return { Kind::conflict, {} };
    return { Kind::io, error.ioError.description() };
}

EditError EditError::from(const TaskWriter::WriteError &error)
{
    switch (error.kind()) {
    case TaskWriter::WriteError::headingNotFound:
        return { Kind::headingNotFound, error.heading() };
    case TaskWriter::WriteError::notATaskLine:
        return { Kind::notATaskLine, QString::number(error.lineIndex()) };
    case TaskWriter::WriteError::lineNotFound:
        return { Kind::lineNotFound, QString::number(error.lineIndex()) };
    }
    return other(QString::fromUtf8(error.what()));
}

QString EditError::description() const
{
    switch (kind) {
    case Kind::io:
        return u"I/O error: "_s + detail;
    case Kind::conflict:
        return u"the note changed on disk twice during the edit"_s;
    case Kind::headingNotFound:
        return u"heading not found: "_s + detail;
    case Kind::notATaskLine:
        return u"line "_s + detail + u" is not a task line"_s;
    case Kind::lineNotFound:
        return u"task line "_s + detail + u" not found"_s;
    case Kind::other:
        return detail;
    }
    return detail;
}

QString EditError::message(const QString &fileName) const
{
    switch (kind) {
    case Kind::io:
        return u"Couldn't save "_s + fileName + u": "_s + detail;
    case Kind::conflict:
        return u"Couldn't save changes to "_s + fileName + u". Try again."_s;
    case Kind::headingNotFound:
        return u"Couldn't find the "_s + detail + u" section in "_s + fileName + u"."_s;
    case Kind::notATaskLine:
        return u"That line in "_s + fileName + u" is no longer a task."_s;
    case Kind::lineNotFound:
        return u"Couldn't find that task in "_s + fileName + u" anymore."_s;
    // The detail may be the text of an arbitrary exception, so it is left to the log.
    case Kind::other:
        break;
    }
    return u"Edit failed in "_s + fileName + u"."_s;
}

} // namespace Quorrel
