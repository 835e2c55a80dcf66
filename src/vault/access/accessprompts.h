#pragma once
// The modal windows through which the user grants folder access: a folder chooser and a
// warning alert. The widget backend lives with the views; tests answer them from a script.
// Main thread only.

#include <optional>

#include <QString>

namespace Quorrel {

class AccessPrompts {
public:
    // A folder chooser that picks exactly one existing folder (no files, no new folders).
    struct FolderPanel {
        QString title;
        QString message;
        QString prompt; // the text of the accepting button
        bool showsHiddenFiles = false;
        QString startDirectory; // empty: the chooser's own default
        bool operator==(const FolderPanel &) const = default;
    };

    virtual ~AccessPrompts() = default;

    // Shows the chooser modally; the chosen folder's absolute path, or nothing when the user
    // cancelled.
    virtual std::optional<QString> chooseFolder(const FolderPanel &panel) = 0;
    // Shows a warning alert with a single default button and returns once it is dismissed.
    virtual void showWarning(const QString &messageText, const QString &informativeText) = 0;
};

// The prompts of a process without a window system: every chooser is cancelled.
class NoAccessPrompts final : public AccessPrompts {
public:
    std::optional<QString> chooseFolder(const FolderPanel &) override { return std::nullopt; }
    void showWarning(const QString &, const QString &) override { }
};

} // namespace Quorrel
