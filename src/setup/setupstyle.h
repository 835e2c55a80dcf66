#pragma once
// The building blocks the setup and settings views share: labels that render inline Markdown,
// captions, symbol labels, the theme's accent, and how a path is shown. Main thread.

#include <QColor>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace Quorrel {

class Appearance;

class SetupStyle final {
public:
    SetupStyle() = delete;

    // Text sizes in device-independent pixels, after the platform's text styles.
    static constexpr qreal title2Size = 17;
    static constexpr qreal title3Size = 15;
    static constexpr qreal bodySize = 13;
    static constexpr qreal headlineSize = 13;
    static constexpr qreal calloutSize = 12;
    static constexpr qreal captionSize = 11;
    static constexpr qreal caption2Size = 10;

    // A word-wrapped label that renders `text` as Markdown: `code` spans and **bold**.
    static QLabel *markdownLabel(const QString &text, QWidget *parent);
    // A word-wrapped label showing `text` exactly as it is.
    static QLabel *plainLabel(const QString &text, QWidget *parent);
    // A Markdown label in the caption size and the secondary colour.
    static QLabel *caption(const QString &text, QWidget *parent);
    // A label showing the symbol at `size` pixels, tinted.
    static QLabel *symbol(const QString &name, const QColor &tint, int size, QWidget *parent);
    // A row's texts: a bold headline over a secondary caption-size line, two pixels apart. The
    // labels take the object names given, for tests to find them.
    static QVBoxLayout *rowTexts(const QString &headline, const QString &headlineName,
        const QString &detail, const QString &detailName, QWidget *parent);
    // A path on one line in the secondary colour, shortened in the middle to `width`, whole in
    // its tooltip.
    static QLabel *pathLabel(const QString &path, qreal size, int width, QWidget *parent);
    static void setSize(QLabel *label, qreal size, bool bold = false);
    static void setSecondary(QWidget *widget);
    // A horizontal rule.
    static QWidget *divider(QWidget *parent);

    // The accent of the current theme.
    static QColor accent(const Appearance &appearance);
    static QColor green(const QWidget *widget);

    // `text` with every character Markdown could read as markup escaped, for values put into
    // a Markdown text: a vault named "my_notes" must not turn italic.
    static QString escapeMarkdown(const QString &text);
    // `text` as a Markdown code span shown as written: escapes do not work inside one, so the
    // fence is one backtick longer than any run of them in the text.
    static QString codeSpan(const QString &text);
    // The path with the user's home folder written as "~".
    static QString displayPath(const QString &path);
};

} // namespace Quorrel
