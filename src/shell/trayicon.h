#pragma once
// The status icon in the desktop's tray: a click opens or closes a popup with the quick-add
// form (built at the first click), and its menu holds "Show Main Window", "Quick Add…" and
// "Quit". Main thread.

#include <functional>

#include <QElapsedTimer>
#include <QObject>

class QFrame;
class QIcon;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace Quorrel {

class TrayIcon final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)

public:
    // `makePopupContent` builds what the popup shows (the quick-add form with its
    // show-main-window row) when it first opens; the popup owns it.
    TrayIcon(
        const QIcon &icon, std::function<QWidget *()> makePopupContent, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Puts the icon in the tray, now or once the desktop offers one.
    void show();

    QSystemTrayIcon *systemTrayIcon() const;
    QMenu *menu() const;
    QFrame *popup() const;
    void togglePopup();

Q_SIGNALS:
    void showMainWindowRequested();
    void quickAddRequested();

private:
    QSystemTrayIcon *m_icon;
    QMenu *m_menu;
    QFrame *m_popup;
    std::function<QWidget *()> m_makePopupContent;
    // Since the popup last closed: a click on the icon first closes the open popup (a click
    // outside it), and must not open it again at once.
    QElapsedTimer m_sinceClosed;
};

} // namespace Quorrel
