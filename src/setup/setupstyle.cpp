#include "setup/setupstyle.h"

#include <algorithm>

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "app/appearance.h"
#include "views/style/symbols.h"
#include "views/style/themecolors.h"
#include "views/style/viewstyle.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

QLabel *SetupStyle::markdownLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::MarkdownText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

QLabel *SetupStyle::plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

QLabel *SetupStyle::caption(const QString &text, QWidget *parent)
{
    QLabel *label = markdownLabel(text, parent);
    setSize(label, captionSize);
    setSecondary(label);
    return label;
}

QLabel *SetupStyle::symbol(const QString &name, const QColor &tint, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(
        Symbols::pixmap(name, tint, QSize(size, size), parent ? parent->devicePixelRatioF() : 1));
    label->setFixedSize(size, size);
    return label;
}

QVBoxLayout *SetupStyle::rowTexts(const QString &headline, const QString &headlineName,
    const QString &detail, const QString &detailName, QWidget *parent)
{
    QLabel *headlineLabel = plainLabel(headline, parent);
    headlineLabel->setObjectName(headlineName);
    setSize(headlineLabel, headlineSize, true);
    QLabel *detailLabel = plainLabel(detail, parent);
    detailLabel->setObjectName(detailName);
    setSize(detailLabel, captionSize);
    setSecondary(detailLabel);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(headlineLabel);
    texts->addWidget(detailLabel);
    return texts;
}

QLabel *SetupStyle::pathLabel(const QString &path, qreal size, int width, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    setSize(label, size);
    setSecondary(label);
    label->setText(QFontMetrics(label->font()).elidedText(path, Qt::ElideMiddle, width));
    label->setToolTip(path);
    return label;
}

void SetupStyle::setSize(QLabel *label, qreal size, bool bold)
{
    label->setFont(ViewStyle::font(size, bold ? QFont::DemiBold : QFont::Normal));
}

void SetupStyle::setSecondary(QWidget *widget)
{
    ViewStyle::setForeground(widget, ViewStyle::secondary(widget->palette()));
}

QWidget *SetupStyle::divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QColor SetupStyle::accent(const Appearance &appearance)
{
    return ThemeColors::accent(appearance.theme());
}

QColor SetupStyle::green(const QWidget *widget)
{
    return ViewStyle::named(ViewStyle::Named::green, widget->palette());
}

QString SetupStyle::escapeMarkdown(const QString &text)
{
    static const QString markup = u"\\`*_{}[]()<>#+-.!|~&"_s;
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (markup.contains(c))
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QString SetupStyle::codeSpan(const QString &text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(longest + 1, u'`');
    // A space on each side keeps a backtick at either end apart from the fence.
    const QString pad = text.startsWith(u'`') || text.endsWith(u'`') ? u" "_s : QString();
    return fence + pad + text + pad + fence;
}

QString SetupStyle::displayPath(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return u"~"_s;
    if (path.startsWith(home + u'/'))
        return u"~"_s + path.mid(home.size());
    return path;
}

} // namespace Quorrel
