/*
 * Keeps at most one dialog up by asking the sheets' conditions, in the order of adding, when
 * refresh() is called. A sheet whose condition ended is closed there without its dismiss call; a
 * dialog the user closed goes through onFinished(), which dismisses it if still wanted and
 * refreshes again for the next.
 */
#include "shell/sheethost.h"

#include <QDialog>
#include <QVBoxLayout>

namespace Quorrel {

SheetHost::SheetHost(QWidget *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
}

SheetHost::~SheetHost()
{
    // Closing from here is not the user's dismissal.
    if (m_current) {
        m_current->disconnect(this);
        delete m_current;
    }
}

void SheetHost::addSheet(Sheet sheet)
{
    m_sheets.append(std::move(sheet));
}

QDialog *SheetHost::currentSheet() const
{
    return m_current;
}

void SheetHost::refresh()
{
    if (m_current) {
        if (m_sheets.at(m_currentIndex).isWanted())
            return;
        // m_current is cleared and the signal cut before close(), so the closing cannot lead to
        // onFinished() and a dismissal nobody made. deleteLater() lets a call still running inside
        // the dialog return first.
        QDialog *closing = m_current;
        m_current = nullptr;
        m_currentIndex = -1;
        closing->disconnect(this);
        closing->close();
        closing->deleteLater();
    }
    for (qsizetype i = 0; i < m_sheets.size(); ++i) {
        const Sheet &sheet = m_sheets.at(i);
        if (!sheet.isWanted())
            continue;
        auto *dialog = new QDialog(m_window);
        dialog->setObjectName(sheet.name);
        dialog->setWindowModality(Qt::WindowModal);
        QWidget *content = sheet.makeContent();
        // Where the desktop shows sheets as windows, their title says what they are.
        dialog->setWindowTitle(content->windowTitle());
        auto *layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        connect(dialog, &QDialog::finished, this, [this, dialog, i] { onFinished(dialog, i); });
        m_current = dialog;
        m_currentIndex = i;
        dialog->show();
        return;
    }
}

void SheetHost::onFinished(QDialog *dialog, qsizetype index)
{
    if (dialog != m_current)
        return;
    m_current = nullptr;
    m_currentIndex = -1;
    dialog->deleteLater();
    // dismiss() may itself reach refresh() through a change signal and bring up the next sheet;
    // the call below then finds it up and wanted, and leaves it.
    if (m_sheets.at(index).isWanted())
        m_sheets.at(index).dismiss();
    refresh();
}

} // namespace Quorrel
