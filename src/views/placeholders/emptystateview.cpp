/*
 * Stacks a symbol, a title and a message between two equal stretches, so the group sits in the
 * vertical middle. New content and palette changes both end in applyColours(), which draws the
 * symbol again from its kept name, because a pixmap holds fixed colours and cannot follow the
 * palette. The two texts are kept only in their labels, and the getters read them back from there.
 */
#include "views/placeholders/emptystateview.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "views/style/symbols.h"
#include "views/style/viewstyle.h"

namespace Quorrel {

namespace {

constexpr int symbolSize = 40;

QLabel *plainLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    // Shown literally: a title that looks like markup or a translation key stays as typed.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

EmptyStateView::EmptyStateView(
    const QString &title, const QString &message, const QString &systemImage, QWidget *parent)
    : QWidget(parent)
    , m_symbol(plainLabel(QStringLiteral("emptyStateSymbol"), this))
    , m_title(plainLabel(QStringLiteral("emptyStateTitle"), this))
    , m_message(plainLabel(QStringLiteral("emptyStateMessage"), this))
{
    setObjectName(QStringLiteral("emptyState"));
    m_title->setFont(ViewStyle::font(17, QFont::DemiBold));
    m_message->setFont(ViewStyle::font(12));
    m_message->setWordWrap(true);
    m_message->setContentsMargins(32, 0, 32, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(m_symbol);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The first content takes the same route as a later change, so the symbol is drawn here as
    // well.
    setContent(title, message, systemImage);
}

void EmptyStateView::setContent(
    const QString &title, const QString &message, const QString &systemImage)
{
    m_title->setText(title);
    m_message->setText(message);
    // Stored before applyColours() runs, which reads it; the other way round the previous symbol
    // would be drawn.
    m_systemImage = systemImage;
    applyColours();
}

QString EmptyStateView::title() const
{
    return m_title->text();
}

QString EmptyStateView::message() const
{
    return m_message->text();
}

void EmptyStateView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void EmptyStateView::applyColours()
{
    const QColor secondary = ViewStyle::secondary(palette());
    // A placeholder made before its content is known has no symbol: nothing to draw or look up.
    m_symbol->setHidden(m_systemImage.isEmpty());
    if (m_systemImage.isEmpty())
        m_symbol->clear();
    else
        m_symbol->setPixmap(Symbols::pixmap(
            m_systemImage, secondary, QSize(symbolSize, symbolSize), devicePixelRatioF()));
    // Only the symbol and the message take the secondary colour; the title keeps the one it
    // inherits.
    ViewStyle::setForeground(m_message, secondary);
}

} // namespace Quorrel
