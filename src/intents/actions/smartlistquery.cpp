#include "intents/actions/smartlistquery.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

SmartListQuery::Texts SmartListQuery::texts(const QString &text) const
{
    // One pass over each template: a "%s" or "%d" inside the text stays as typed.
    const auto filled = [&text](QString format) { return format.replace(u"%s"_s, text); };
    const SmartListReader::AnswerTexts &answers = textTemplates.answers;
    return { { filled(answers.none), filled(answers.one), filled(answers.countFormat),
                 filled(answers.countSuffix) },
        filled(textTemplates.heading), filled(textTemplates.emptyMessage) };
}

} // namespace Quorrel
