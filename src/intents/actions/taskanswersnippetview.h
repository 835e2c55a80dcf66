#pragma once
// The short list a question action shows under its sentence: a heading, a row for each of
// the first six tasks (icon, title, subtitle), "+ N more", or the empty text; as data for a
// caller to draw and as plain text. Plain value; any thread.

#include <optional>

#include <QList>
#include <QLocale>
#include <QString>

#include "intents/entities/taskentity.h"

namespace Quorrel {

struct TaskAnswerSnippetView {
    static constexpr int maxRows = 6;

    struct Row {
        QString id;
        // A freedesktop icon name, and the colour it is drawn in ("orange" or "secondary").
        QString iconName;
        QString iconColor;
        QString title;
        std::optional<QString> subtitle;

        bool operator==(const Row &) const = default;
    };

    QString heading;
    QList<TaskEntity> entities;
    QString emptyMessage;

    QList<Row> rows(const QLocale &locale = QLocale()) const;
    // How many entities the rows leave out.
    int moreCount() const;
    // "+ 1 more"; empty when none are left out.
    QString moreLine() const;
    // The due date in the medium date style, then the heading, else the file path; joined
    // by " · ". None when both are empty.
    static std::optional<QString> subtitle(
        const TaskEntity &entity, const QLocale &locale = QLocale());
    // The heading, then one line per row (the icon as "⚑" or "○", the subtitle after " — "),
    // then the "more" line; or the heading and the empty text.
    QString text(const QLocale &locale = QLocale()) const;
};

} // namespace Quorrel
