#include "views/detail/detailformparts.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/style/viewstyle.h"

namespace Quorrel {

QLabel *DetailFormParts::heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = ViewStyle::font(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(font);
    ViewStyle::setForeground(label, ViewStyle::secondary(label->palette()));
    return label;
}

QWidget *DetailFormParts::section(const QString &title, QWidget *content, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(heading(title, box));
    layout->addWidget(content);
    return box;
}

void DetailFormParts::clearBox(QWidget *box)
{
    // Stretches are layout items, not children: take every item out, widgets with them.
    while (QLayoutItem *item = box->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QPushButton *DetailFormParts::plainButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    // Chips never take the focus, so clicking one leaves the title draft being typed alone.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace Quorrel
