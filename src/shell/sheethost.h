#pragma once
// Window-modal sheets over one window, each shown while its condition holds and never two
// at once: the first wanted sheet in the order they were added comes up when none is shown.
// Closing a sheet by any means turns its condition off through its dismiss call. Main thread.

#include <functional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;
class QWidget;

namespace Quorrel {

class SheetHost final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SheetHost)

public:
    struct Sheet {
        // The dialog's objectName.
        QString name;
        // Whether the sheet should be up now.
        std::function<bool()> isWanted;
        // Called when the user closed the sheet while it was still wanted: it must make
        // isWanted() false.
        std::function<void()> dismiss;
        // A fresh content widget for each showing.
        std::function<QWidget *()> makeContent;
    };

    explicit SheetHost(QWidget *window, QObject *parent = nullptr);
    ~SheetHost() override;

    void addSheet(Sheet sheet);

    // Brings the shown sheet in line with the conditions: closes it when no longer wanted,
    // shows the first wanted one when none is up. Call whenever a condition may have changed.
    void refresh();

    // The sheet up now, or null.
    QDialog *currentSheet() const;

private:
    void onFinished(QDialog *dialog, qsizetype index);

    QWidget *m_window;
    QList<Sheet> m_sheets;
    QPointer<QDialog> m_current;
    qsizetype m_currentIndex = -1;
};

} // namespace Quorrel
