#pragma once
// One step of the permission sheet: a numbered badge (a green check once done), a title, a
// description, a path, and either a "Grant Access" button or a done mark. Main thread.

#include <functional>

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QString>

namespace Quorrel {

class Appearance;

class PermissionStepRow final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionStepRow)

public:
    // The texts are shown as given; `action` runs on "Grant Access". The appearance gives the
    // accent of an open step's badge.
    PermissionStepRow(const Appearance &appearance, int step, const QString &title,
        const QString &description, const QString &path, bool isCompleted,
        std::function<void()> action, QWidget *parent = nullptr);

    // The badge: a disc of `colour` at low opacity holding the step number, or a check mark
    // once the step is done. Also drawn by the sheet's summary line.
    static QPixmap badgePixmap(int step, bool completed, const QColor &colour, qreal ratio);

    int step() const { return m_step; }
    bool isCompleted() const { return m_isCompleted; }

private:
    const int m_step;
    const bool m_isCompleted;
};

} // namespace Quorrel
