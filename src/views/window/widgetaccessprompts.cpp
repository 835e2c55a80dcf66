/*
 * Asks for a folder or shows a warning in modal Qt dialogs over the parent widget. Both calls
 * block until the dialog is closed, and a cancelled choice comes back as no value. configure()
 * applies the panel to a dialog, and can run again on the same one without adding a second message
 * label.
 */
#include "views/window/widgetaccessprompts.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>

namespace Quorrel {

using namespace Qt::StringLiterals;

WidgetAccessPrompts::WidgetAccessPrompts(QWidget *parent)
    : m_parent(parent)
{
}

void WidgetAccessPrompts::configure(QFileDialog &dialog, const FolderPanel &panel)
{
    // Qt's own dialog: the platform dialogs can neither show the message nor be held to
    // "no new folders" and "hidden files shown".
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(panel.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::ReadOnly);
    // The button and the grid used below belong to Qt's own dialog, so the native one must be
    // turned off first. Without the button this step does nothing.
    if (auto *newFolder = dialog.findChild<QToolButton *>(u"newFolderButton"_s))
        newFolder->hide();
    dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    // Added to the filter in force; replacing it would lose the flags that list directories.
    if (panel.showsHiddenFiles)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (!panel.startDirectory.isEmpty())
        dialog.setDirectory(panel.startDirectory);

    auto *message = dialog.findChild<QLabel *>(u"accessPromptMessage"_s);
    if (!message) {
        message = new QLabel(&dialog);
        message->setObjectName(u"accessPromptMessage"_s);
        message->setWordWrap(true);
        // Row numbers start at 0, so the row count is the first free row: with 4 rows the message
        // goes into row 4, across all columns.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    message->setText(panel.message);
    message->setVisible(!panel.message.isEmpty());
}

std::optional<QString> WidgetAccessPrompts::chooseFolder(const FolderPanel &panel)
{
    QFileDialog dialog(m_parent);
    configure(dialog, panel);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog with no usable path counts as cancelled, so a returned path is not empty.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

void WidgetAccessPrompts::showWarning(const QString &messageText, const QString &informativeText)
{
    QMessageBox box(QMessageBox::Warning, QString(), messageText, QMessageBox::Ok, m_parent);
    box.setInformativeText(informativeText);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

} // namespace Quorrel
