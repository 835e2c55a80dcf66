#include "setup/permissionsteprow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "setup/setupstyle.h"
#include "views/style/symbols.h"
#include "views/style/viewstyle.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

constexpr int badgeSize = 28;

} // namespace

QPixmap PermissionStepRow::badgePixmap(int step, bool completed, const QColor &colour, qreal ratio)
{
    QPixmap pixmap(QSize(badgeSize, badgeSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ViewStyle::withOpacity(colour, 0.2));
    painter.drawEllipse(QRectF(0, 0, badgeSize, badgeSize));
    if (completed) {
        const QPixmap check = Symbols::pixmap(u"checkmark"_s, colour, QSize(12, 12), ratio);
        painter.drawPixmap(QPointF((badgeSize - 12) / 2.0, (badgeSize - 12) / 2.0), check);
    } else {
        painter.setPen(colour);
        painter.setFont(ViewStyle::font(12, QFont::Bold));
        painter.drawText(
            QRectF(0, 0, badgeSize, badgeSize), Qt::AlignCenter, QString::number(step));
    }
    return pixmap;
}

PermissionStepRow::PermissionStepRow(const Appearance &appearance, int step, const QString &title,
    const QString &description, const QString &path, bool isCompleted, std::function<void()> action,
    QWidget *parent)
    : QFrame(parent)
    , m_step(step)
    , m_isCompleted(isCompleted)
{
    setObjectName(u"permissionStepRow"_s);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#permissionStepRow { background: %1; border-radius: 8px; }"_s.arg(
        ViewStyle::cssColor(palette().color(QPalette::Base))));
    const QColor green = SetupStyle::green(this);
    const QColor badgeColour = isCompleted ? green : SetupStyle::accent(appearance);

    auto *badge = new QLabel(this);
    badge->setObjectName(u"stepBadge"_s);
    badge->setFixedSize(badgeSize, badgeSize);
    badge->setPixmap(badgePixmap(step, isCompleted, badgeColour, devicePixelRatioF()));
    badge->setAccessibleName(isCompleted ? u"Done"_s : QString::number(step));

    QVBoxLayout *texts
        = SetupStyle::rowTexts(title, u"stepTitle"_s, description, u"stepDescription"_s, this);
    QLabel *pathLabel = SetupStyle::pathLabel(path, SetupStyle::caption2Size, 220, this);
    pathLabel->setObjectName(u"stepPath"_s);
    ViewStyle::setForeground(
        pathLabel, ViewStyle::withOpacity(ViewStyle::secondary(palette()), 0.7));
    texts->addWidget(pathLabel);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    if (isCompleted) {
        QLabel *mark = SetupStyle::symbol(u"checkmark.circle.fill"_s, green, 16, this);
        mark->setObjectName(u"completedMark"_s);
        layout->addWidget(mark, 0, Qt::AlignVCenter);
    } else {
        auto *grant = new QPushButton(u"Grant Access"_s, this);
        grant->setObjectName(u"grantAccessButton"_s);
        grant->setAutoDefault(false);
        connect(grant, &QPushButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
        layout->addWidget(grant, 0, Qt::AlignVCenter);
    }
}

} // namespace Quorrel
