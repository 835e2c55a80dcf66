#pragma once
// The quick-add form: one line typed, a due day and a priority picked from two menus, and the
// line handed to the application for today's daily note. Hosted by the floating quick-add
// panel and by the tray popup, which adds a "Show Main Window" row. Main thread.

#include <optional>

#include <QDate>
#include <QWidget>

#include "model/priority.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace Quorrel {

class EditPipeline;
class VaultSession;

class QuickAddForm final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickAddForm)

public:
    QuickAddForm(EditPipeline &edits, const VaultSession &session, bool showsShowMainWindow,
        QWidget *parent = nullptr);

    QString draft() const;
    std::optional<QDate> due() const { return m_due; }
    std::optional<Priority> priority() const { return m_priority; }
    void setDue(std::optional<QDate> due);
    void setPriority(std::optional<Priority> priority);

    // Hands the typed line on; the form is cleared once the line is in the note, and keeps it
    // when the write failed. With nothing typed, or a line still being written, it does
    // nothing; with no vault selected it keeps the line and says why.
    void submit();

Q_SIGNALS:
    // A line went to the application's quick add.
    void submitted(const QString &line);
    // "Show Main Window" was chosen.
    void showMainWindowRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *makeShowMainWindowRow();
    void fillDueMenu();
    void refresh();
    void showStatus(const QString &text);
    void onLastErrorChanged();
    // The outcome of this form's capture of `typed`.
    void finishCapture(const QString &typed, const std::optional<QString> &error);

    EditPipeline &m_edits;
    const VaultSession &m_session;
    std::optional<QDate> m_due;
    std::optional<Priority> m_priority;
    QLabel *m_vaultLabel;
    QLabel *m_plus;
    QLineEdit *m_field;
    QLabel *m_status;
    QToolButton *m_dueButton;
    QToolButton *m_priorityButton;
    QPushButton *m_addButton;
    // Set from a submission until its line was written or failed.
    bool m_capturing = false;
};

} // namespace Quorrel
