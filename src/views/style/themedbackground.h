#pragma once
// A container that paints the canvas or sidebar surface of the current theme behind its
// children, recolouring at once when the theme or the palette (light/dark) changes. Main thread.

#include <QWidget>

#include "app/apptheme.h"

namespace Quorrel {

class ThemedBackground final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemedBackground)

public:
    enum class Kind : quint8 { canvas, sidebar };

    explicit ThemedBackground(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    AppTheme theme() const { return m_theme; }
    // The colour painted now: the kind's colour for the theme and the palette's appearance.
    QColor color() const;

    void setTheme(AppTheme theme);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    const Kind m_kind;
    AppTheme m_theme = AppTheme::Coral;
};

} // namespace Quorrel
