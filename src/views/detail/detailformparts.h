#pragma once
// The small building blocks of the task detail editor's form: section headings, sections,
// chip buttons that never take the focus, and emptying a box before it is rebuilt. Main thread.

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace Quorrel {

class DetailFormParts final {
public:
    DetailFormParts() = delete;

    static QLabel *heading(const QString &text, QWidget *parent);
    // A heading over `content`, in one box.
    static QWidget *section(const QString &title, QWidget *content, QWidget *parent);
    static void clearBox(QWidget *box);
    static QPushButton *plainButton(QWidget *parent);
};

} // namespace Quorrel
