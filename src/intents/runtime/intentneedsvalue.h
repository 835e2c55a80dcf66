#pragma once
// Thrown by an action that cannot go on without a value for one of its parameters: the
// caller is asked with `dialog` and the action runs again from the start with the answer.

#include <exception>

#include <QString>

namespace Quorrel {

class IntentNeedsValue final : public std::exception {
public:
    IntentNeedsValue(const QString &parameter, const QString &dialog)
        : m_parameter(parameter)
        , m_dialog(dialog)
    {
    }

    const QString &parameter() const { return m_parameter; }
    const QString &dialog() const { return m_dialog; }
    const char *what() const noexcept override { return "an action needs a value"; }

private:
    QString m_parameter;
    QString m_dialog;
};

} // namespace Quorrel
