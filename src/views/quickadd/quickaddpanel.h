#pragma once
// The floating "Quick Add" window that the global shortcut and the menu command show: kept
// above other windows, given the keyboard and centred again on each showing, hidden when the
// application loses the focus or Escape is pressed. Closing only hides it, so the form keeps
// its draft. Main thread.

#include <QWidget>

namespace Quorrel {

class QuickAddPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickAddPanel)

public:
    // Takes ownership of `content` (the quick-add form).
    explicit QuickAddPanel(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const;
    // Shows the panel centred on the screen under the pointer, raised and with the keyboard.
    void present();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onApplicationStateChanged(Qt::ApplicationState state);

    QWidget *m_content;
};

} // namespace Quorrel
