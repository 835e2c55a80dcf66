#pragma once
// The error toast floated over the bottom of the main window while the application state holds
// an error: a warning symbol, the message and a close button. Main thread.

#include <QFrame>

class QLabel;
class QToolButton;

namespace Quorrel {

class ErrorToast final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ErrorToast)

public:
    explicit ErrorToast(QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const;
    // Lays the toast out over the bottom of its parent, 24 px from its edges.
    void place();

Q_SIGNALS:
    void dismissed();

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColours();

    QLabel *m_symbol;
    QLabel *m_message;
    QToolButton *m_close;
};

} // namespace Quorrel
