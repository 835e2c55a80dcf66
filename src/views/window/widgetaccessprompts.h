#pragma once
// The access prompts as windows: a folder chooser (QFileDialog) and a warning alert
// (QMessageBox), both modal. Main thread.

#include <QPointer>
#include <QWidget>

#include "vault/access/accessprompts.h"

class QFileDialog;

namespace Quorrel {

class WidgetAccessPrompts final : public AccessPrompts {
public:
    // Windows are centred on `parent` when there is one.
    explicit WidgetAccessPrompts(QWidget *parent = nullptr);

    std::optional<QString> chooseFolder(const FolderPanel &panel) override;
    void showWarning(const QString &messageText, const QString &informativeText) override;

    // Sets a dialog up as `panel` describes: one existing folder, no files, no new folders.
    static void configure(QFileDialog &dialog, const FolderPanel &panel);

private:
    QPointer<QWidget> m_parent;
};

} // namespace Quorrel
