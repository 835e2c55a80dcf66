/*
 * Turns a symbol name and a colour into pixmaps. An icon holds just the name and the tint; when
 * drawn, its engine calls Symbols::pixmap(), which looks in the pixmap cache and otherwise draws
 * the theme's icon or the bundled SVG and recolours it. A name must have a bundled drawing even
 * where the theme's icon is used. The resources have to be registered before they are looked up,
 * which names() and isKnown() see to.
 */
#include "views/style/symbols.h"

#include <QDir>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include "platform/logging/log.h"

using namespace Qt::StringLiterals;

// Outside the namespace: Q_INIT_RESOURCE names a global function.
static void initSymbolResources()
{
    // The linker may drop resources built into a static library unless they are named like this.
    // Repeated calls are harmless.
    Q_INIT_RESOURCE(symbols);
}

namespace Quorrel {

namespace {

// Only where a theme's symbolic icon means the same thing; the status symbols always use
// our own drawings so the status column looks alike on every desktop.
const QHash<QString, QString> &themeNames()
{
    static const QHash<QString, QString> names {
        { u"magnifyingglass"_s, u"edit-find-symbolic"_s },
        { u"xmark"_s, u"window-close-symbolic"_s },
        { u"checkmark"_s, u"object-select-symbolic"_s },
        { u"star"_s, u"non-starred-symbolic"_s },
        { u"star.fill"_s, u"starred-symbolic"_s },
        { u"folder"_s, u"folder-symbolic"_s },
        { u"folder.fill"_s, u"folder-open-symbolic"_s },
        { u"doc.text"_s, u"text-x-generic-symbolic"_s },
        { u"calendar"_s, u"x-office-calendar-symbolic"_s },
        { u"gear"_s, u"emblem-system-symbolic"_s },
        { u"info.circle"_s, u"dialog-information-symbolic"_s },
        { u"exclamationmark.triangle.fill"_s, u"dialog-warning-symbolic"_s },
        { u"chevron.right"_s, u"go-next-symbolic"_s },
        { u"list.bullet"_s, u"view-list-symbolic"_s },
        { u"nosign"_s, u"action-unavailable-symbolic"_s },
        { u"sun.max"_s, u"weather-clear-symbolic"_s },
    };
    return names;
}

QString resourcePath(const QString &name)
{
    return u":/symbols/"_s + name + u".svg"_s;
}

// Each drawing is parsed once and its renderer kept for the rest of the run. pixmap() checks the
// name first, so the map holds known names only.
QSvgRenderer *renderer(const QString &name)
{
    static QHash<QString, QSvgRenderer *> renderers;
    auto it = renderers.find(name);
    if (it == renderers.end())
        it = renderers.insert(name, new QSvgRenderer(resourcePath(name)));
    return it.value();
}

bool warnUnknownOnce(const QString &name)
{
    // Remembers the names already reported, so a wrong name asked for at every repaint gives a
    // single log line.
    static QSet<QString> warned;
    if (warned.contains(name))
        return false;
    warned.insert(name);
    Log(u"Symbols").error(u"No symbol named %1", name);
    return true;
}

// Our drawings are black ink with white cut-outs; the ink is the alpha times the darkness,
// so white strokes over a filled shape become holes. A theme's symbolic icon is used by alpha.
QImage tinted(const QImage &source, const QColor &tint, bool byDarkness)
{
    QImage out(source.size(), QImage::Format_ARGB32);
    out.setDevicePixelRatio(source.devicePixelRatio());
    // Straight alpha, so that qGray() sees the pixel's real colour. Premultiplied, a
    // half-transparent white pixel would read as mid-grey and leave ink along the edges of the
    // cut-outs.
    const QImage in = source.convertToFormat(QImage::Format_ARGB32);
    const QRgb base = tint.rgb();
    const qreal tintAlpha = tint.alphaF();
    for (int y = 0; y < in.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(in.constScanLine(y));
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < in.width(); ++x) {
            qreal ink = qAlpha(src[x]) / 255.0;
            if (byDarkness)
                ink *= 1.0 - qGray(src[x]) / 255.0;
            // The colour is the tint's everywhere and only the alpha varies. With an opaque tint
            // and byDarkness set, opaque black gives 255, opaque white 0 and opaque grey 128 gives
            // 127.
            dst[x] = qRgba(qRed(base), qGreen(base), qBlue(base), qRound(255 * ink * tintAlpha));
        }
    }
    return out;
}

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(const QString &name, const QColor &tint)
        : m_name(name)
        , m_tint(tint)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Drawing at the device's own pixel ratio keeps the symbol sharp on scaled screens.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, dpr));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        QColor tint = m_tint;
        // Disabled symbols keep their colour at 40% of its opacity. The on/off state is ignored,
        // so both look the same.
        if (mode == QIcon::Disabled)
            tint.setAlphaF(tint.alphaF() * 0.4f);
        return Symbols::pixmap(m_name, tint, size, scale);
    }
    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_tint); }
    QString key() const override { return u"QuorrelSymbol"_s; }
    QString iconName() override { return m_name; }
    // Symbols::icon() builds this engine only after the name was found.
    bool isNull() override { return false; }

private:
    const QString m_name;
    const QColor m_tint;
};

} // namespace

QStringList Symbols::names()
{
    initSymbolResources();
    QStringList names;
    const QStringList files = QDir(u":/symbols"_s).entryList({ u"*.svg"_s }, QDir::Files);
    // Drops the four characters of ".svg", leaving the name that resourcePath() turns back into
    // the file's path.
    for (const QString &file : files)
        names.append(file.chopped(4));
    return names;
}

QString Symbols::themeIconName(const QString &name)
{
    // A name without an entry gives an empty string, which pixmap() takes as the order to use our
    // own drawing.
    return themeNames().value(name);
}

bool Symbols::isKnown(const QString &name)
{
    initSymbolResources();
    return QFile::exists(resourcePath(name));
}

QIcon Symbols::icon(const QString &name, const QColor &tint)
{
    if (!isKnown(name)) {
        warnUnknownOnce(name);
        return {};
    }
    return QIcon(new SymbolIconEngine(name, tint));
}

QPixmap Symbols::pixmap(const QString &name, const QColor &tint, const QSize &size, qreal dpr)
{
    // An empty size would give an image that cannot be painted on.
    if (size.isEmpty())
        return {};
    if (!isKnown(name)) {
        warnUnknownOnce(name);
        return {};
    }
    // A size of 16x16 at a ratio of 1.5 is drawn as 24x24 real pixels.
    const QSize pixels = (QSizeF(size) * dpr).toSize();
    const QString key = u"qrl-symbol:%1:%2:%3x%4"_s.arg(name, QString::number(tint.rgba(), 16))
                            .arg(pixels.width())
                            .arg(pixels.height());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QImage drawing(pixels, QImage::Format_ARGB32_Premultiplied);
    drawing.fill(Qt::transparent);
    const QString theme = themeIconName(name);
    // The theme in use may lack the icon even though the table names one; our drawing then takes
    // over.
    const bool useTheme = !theme.isEmpty() && QIcon::hasThemeIcon(theme);
    {
        // The enclosing block ends the painter before tinted() reads the image.
        QPainter painter(&drawing);
        painter.setRenderHint(QPainter::Antialiasing);
        if (useTheme)
            QIcon::fromTheme(theme).paint(&painter, drawing.rect());
        else
            renderer(name)->render(&painter, QRectF(drawing.rect()));
    }
    // Theme icons are not judged by darkness, since one drawn in light ink would all but vanish.
    QPixmap result = QPixmap::fromImage(tinted(drawing, tint, !useTheme));
    // Makes the 24 real pixels of the example count as 16 units again when drawn.
    result.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, result);
    return result;
}

} // namespace Quorrel
