#pragma once
// Access prompts answered from a script: each folder chooser takes the next answer (a path,
// or nothing for Cancel; an empty script cancels), and every panel and alert shown is kept
// for the test to check.

#include <QList>
#include <QPair>

#include "vault/access/accessprompts.h"

namespace Quorrel::Test {

class ScriptedAccessPrompts final : public AccessPrompts {
public:
    using Warning = QPair<QString, QString>; // message text, informative text

    QList<std::optional<QString>> answers;
    QList<FolderPanel> panels;
    QList<Warning> warnings;

    std::optional<QString> chooseFolder(const FolderPanel &panel) override
    {
        panels.append(panel);
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }

    void showWarning(const QString &messageText, const QString &informativeText) override
    {
        warnings.append({ messageText, informativeText });
    }
};

} // namespace Quorrel::Test
