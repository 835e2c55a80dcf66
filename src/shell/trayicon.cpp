/*
 * Builds a tray icon with a context menu and a popup whose content is made when it first opens. A
 * plain click toggles the popup; the menu's entries leave as signals, except Quit, which ends the
 * application. An event filter on the popup restarts a timer at each hide, and togglePopup() reads
 * it to recognise the click that has just closed the popup. Menu and popup have no parent, so the
 * destructor deletes them.
 */
#include "shell/trayicon.h"

#include <utility>

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace Quorrel {

namespace {

constexpr qint64 reopenGuardMs = 250;

// Reports when the popup closes, whichever way it was closed.
class HideWatcher final : public QObject {
public:
    HideWatcher(QElapsedTimer &sinceClosed, QObject *parent)
        : QObject(parent)
        , m_sinceClosed(sinceClosed)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event is only observed; the base class result lets the popup handle it as usual.
        if (event->type() == QEvent::Hide)
            m_sinceClosed.start();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer &m_sinceClosed;
};

} // namespace

TrayIcon::TrayIcon(const QIcon &icon, std::function<QWidget *()> makePopupContent, QObject *parent)
    : QObject(parent)
    , m_icon(new QSystemTrayIcon(icon, this))
    , m_menu(new QMenu)
    , m_popup(new QFrame(nullptr, Qt::Popup))
    , m_makePopupContent(std::move(makePopupContent))
{
    m_icon->setToolTip(QStringLiteral("Quorrel"));

    m_popup->setObjectName(QStringLiteral("trayPopup"));
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(0, 0, 0, 0);
    m_popup->installEventFilter(new HideWatcher(m_sinceClosed, this));

    QAction *showMain = m_menu->addAction(tr("Show Main Window"));
    showMain->setObjectName(QStringLiteral("trayShowMainWindow"));
    connect(showMain, &QAction::triggered, this, &TrayIcon::showMainWindowRequested);
    QAction *quickAdd = m_menu->addAction(tr("Quick Add…"));
    quickAdd->setObjectName(QStringLiteral("trayQuickAdd"));
    connect(quickAdd, &QAction::triggered, this, &TrayIcon::quickAddRequested);
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(tr("Quit"));
    quit->setObjectName(QStringLiteral("trayQuit"));
    // Queued, so quit() runs from the event loop once the menu has finished with the click.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    m_icon->setContextMenu(m_menu);

    connect(m_icon, &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                togglePopup();
        });
}

TrayIcon::~TrayIcon()
{
    // Deleted while m_sinceClosed still exists, because hiding a visible popup on destruction can
    // still reach the filter that restarts that timer.
    delete m_popup;
    delete m_menu;
}

void TrayIcon::show()
{
    m_icon->show();
}

QSystemTrayIcon *TrayIcon::systemTrayIcon() const
{
    return m_icon;
}

QMenu *TrayIcon::menu() const
{
    return m_menu;
}

QFrame *TrayIcon::popup() const
{
    return m_popup;
}

void TrayIcon::togglePopup()
{
    if (m_popup->isVisible()) {
        m_popup->hide();
        return;
    }
    // An invalid timer means the popup has not closed yet, so the first click opens it. After a
    // close, a click at 100 ms is ignored and one at 250 ms opens it again.
    if (m_sinceClosed.isValid() && m_sinceClosed.elapsed() < reopenGuardMs)
        return;
    // The exchange empties the factory as it is used, so the content is built once and later
    // openings show the same widget.
    if (m_makePopupContent)
        m_popup->layout()->addWidget(std::exchange(m_makePopupContent, nullptr)());
    m_popup->adjustSize();
    // Below the icon where the tray says where it is, else at the pointer; kept on screen.
    const QRect iconRect = m_icon->geometry();
    const QPoint anchor = iconRect.isValid() ? iconRect.bottomLeft() : QCursor::pos();
    QRect frame(anchor, m_popup->size());
    if (QScreen *screen = QGuiApplication::screenAt(anchor)) {
        const QRect available = screen->availableGeometry();
        // Right and bottom are corrected before left and top, so a popup larger than the screen
        // keeps its top left corner visible.
        if (frame.right() > available.right())
            frame.moveRight(available.right());
        // Flips above a known icon: with the icon's top at y 1050, a popup 300 high covers 751 to
        // 1050.
        if (frame.bottom() > available.bottom())
            frame.moveBottom(iconRect.isValid() ? iconRect.top() : available.bottom());
        if (frame.left() < available.left())
            frame.moveLeft(available.left());
        if (frame.top() < available.top())
            frame.moveTop(available.top());
    }
    m_popup->move(frame.topLeft());
    m_popup->show();
    m_popup->activateWindow();
}

} // namespace Quorrel
