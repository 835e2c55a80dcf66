#pragma once
// One folder of the sidebar's tree: the notes with tasks directly in it and the sub-folders that
// hold such notes somewhere below. Plain value, any thread.

#include <QList>
#include <QMetaType>
#include <QString>

#include "model/tasklist.h"

namespace Quorrel {

struct FolderNode {
    // Relative to the vault folder, "/"-separated, no leading or trailing "/"; empty for
    // the vault folder itself.
    QString path;
    // The last component of `path`; empty for the root.
    QString displayName;
    // The note lists directly in this folder, in list order.
    QList<TaskList> lists;
    // The sub-folders with at least one note list below them, in folder-name order.
    QList<FolderNode> children;

    // `path`, or "__root__" for the root: the key under which the sidebar remembers it.
    QString id() const;
    // The lists of this node and of all its descendants.
    int listCount() const;
    // All four fields, children recursively.
    friend bool operator==(const FolderNode &a, const FolderNode &b);
};

size_t qHash(const FolderNode &node, size_t seed = 0);

} // namespace Quorrel

Q_DECLARE_METATYPE(Quorrel::FolderNode)
