#pragma once
// The placeholder of a screen with nothing to show: a symbol, a headline and a message,
// centred in whatever space it is given; the texts are shown exactly as given. Main thread.

#include <QWidget>

class QLabel;

namespace Quorrel {

class EmptyStateView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyStateView)

public:
    EmptyStateView(const QString &title, const QString &message, const QString &systemImage,
        QWidget *parent = nullptr);

    void setContent(const QString &title, const QString &message, const QString &systemImage);
    QString title() const;
    QString message() const;
    QString systemImage() const { return m_systemImage; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColours();

    QLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_message;
    QString m_systemImage;
};

} // namespace Quorrel
