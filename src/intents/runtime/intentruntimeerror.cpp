/*
 * Turns a refusal's kind, subject and detail into a sentence for the user, built once as UTF-8 for
 * what() and anew by each text() call.
 */
#include "intents/runtime/intentruntimeerror.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

// m_what must stay declared last: text() reads the other members, and members are initialised in
// declaration order.
IntentRuntimeError::IntentRuntimeError(Kind kind, const QString &subject, const QString &detail)
    : m_kind(kind)
    , m_subject(subject)
    , m_detail(detail)
    , m_what(text().toUtf8())
{
}

QString IntentRuntimeError::text() const
{
    switch (m_kind) {
    case Kind::unknownIntent:
        return u"Quorrel has no action named “"_s + m_subject + u"”."_s;
    case Kind::unknownParameter:
        return u"The action has no parameter named “"_s + m_subject + u"”."_s;
    case Kind::wrongType:
        // A flag given for a text parameter called note reads: The parameter “note” takes a value
        // of type text.
        return u"The parameter “"_s + m_subject + u"” takes a value of type "_s + m_detail + u'.';
    case Kind::invalidValue:
        return u"The value of the parameter “"_s + m_subject + u"” cannot be used: "_s + m_detail
            + u'.';
    case Kind::entityNotFound:
        return u"The item given for the parameter “"_s + m_subject + u"” is not in your vault."_s;
    case Kind::tooManyValueRequests:
        return u"The action “"_s + m_subject + u"” still lacks a value after several tries."_s;
    }
    return {};
}

const char *IntentRuntimeError::what() const noexcept
{
    return m_what.constData();
}

} // namespace Quorrel
