// Any bytes typed into quick add: the capture syntax ends, and the task added from it is one
// task line that the parser shows, whatever the title held.

#include <cstddef>
#include <cstdint>

#include <QString>
#include <QUrl>

#include "fuzzcheck.h"
#include "model/capturesyntax.h"
#include "model/taskparser.h"
#include "model/taskwriter.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using Fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString typed = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const DateContext &context = Fuzz::fuzzContext();
    const QString title = CaptureSyntax::applyCaptureSyntax(typed, context);

    const TaskWriter::AddedTask added = TaskWriter::addTask(u"# Inbox\n"_s, title, std::nullopt);
    const QList<TaskItem> tasks = TaskParser::parse(added.text, QUrl(), ParserSettings(), context);
    check(tasks.size() == 1, "a captured task is one task");
    check(tasks.first().lineIndex == added.lineIndex, "a captured task is where it was added");
    return 0;
}
