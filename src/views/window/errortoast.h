#pragma once
// The error toast floated over the bottom of the main window while the application state holds
// an error: a warning symbol, the message and a close button. Main thread.

#include <QFrame>
#include <QPointer>

class QAbstractAnimation;
class QLabel;
class QToolButton;

namespace Quorrel {

class ErrorToast final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ErrorToast)

public:
    explicit ErrorToast(QWidget *parent = nullptr);

    // Shows the message: the toast rises from the bottom edge while fading in, or, already
    // shown, changes its text in place.
    void present(const QString &message);
    // Sinks and fades out, then hides.
    void dismiss();
    // True from dismiss() until the toast is hidden.
    bool isLeaving() const { return m_leaving; }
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
    void animate(bool entering);
    void stopAnimation();
    void castShadow();

    QLabel *m_symbol;
    QLabel *m_message;
    QToolButton *m_close;
    QPointer<QAbstractAnimation> m_animation;
    bool m_leaving = false;
    // The symbols are drawn when the toast is next presented: a hidden toast (the window's
    // first frame) does not look up the icon theme.
    bool m_coloursDue = true;
};

} // namespace Quorrel
