#pragma once
// A run refused before or around the action itself: an unknown action, a parameter it does
// not have, a value of the wrong type or from outside and unacceptable, an entity that cannot
// be found, or an action that kept asking for values. A copyable value; any thread.

#include <exception>

#include <QByteArray>
#include <QString>

namespace Quorrel {

class IntentRuntimeError final : public std::exception {
public:
    enum class Kind {
        unknownIntent, // subject: the id
        unknownParameter, // subject: the parameter
        wrongType, // subject: the parameter, detail: the expected type
        invalidValue, // subject: the parameter, detail: the problem
        entityNotFound, // subject: the parameter
        tooManyValueRequests, // subject: the action's id
    };

    IntentRuntimeError(Kind kind, const QString &subject, const QString &detail = {});

    Kind kind() const { return m_kind; }
    const QString &subject() const { return m_subject; }
    const QString &detail() const { return m_detail; }
    QString text() const;
    const char *what() const noexcept override;

    friend bool operator==(const IntentRuntimeError &a, const IntentRuntimeError &b)
    {
        return a.m_kind == b.m_kind && a.m_subject == b.m_subject && a.m_detail == b.m_detail;
    }

private:
    Kind m_kind;
    QString m_subject;
    QString m_detail;
    QByteArray m_what;
};

} // namespace Quorrel
