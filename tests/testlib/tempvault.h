#pragma once
// A vault folder for tests, built from a literal list of notes in a temporary directory that
// is removed with the object. Helpers change notes behind the program's back and read or set
// modification times to the nanosecond. Use from one thread.

#include <initializer_list>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace Quorrel::Test {

class TempVault final {
public:
    // One entry of the tree: a path relative to the vault root and its content. A path that
    // ends in "/" makes an empty folder. QString content is written as UTF-8; QByteArray
    // content byte for byte (for other encodings).
    struct Note {
        Note(const QString &relativePath, const QString &text)
            : path(relativePath)
            , bytes(text.toUtf8())
        {
        }
        Note(const QString &relativePath, const QByteArray &content)
            : path(relativePath)
            , bytes(content)
        {
        }
        Note(const QString &relativePath, const char16_t *text)
            : Note(relativePath, QString::fromUtf16(text))
        {
        }
        QString path;
        QByteArray bytes;
    };

    enum class Marker { ObsidianFolder, None };

    // Creates the folders on the way. With Marker::ObsidianFolder (the default) the root gets
    // an empty ".obsidian" folder, which makes it a vault for discovery.
    explicit TempVault(
        std::initializer_list<Note> notes = {}, Marker marker = Marker::ObsidianFolder);
    TempVault(const TempVault &) = delete;
    TempVault &operator=(const TempVault &) = delete;

    // Absolute path of the root, without a trailing "/".
    QString root() const;
    // Absolute path of `relativePath` below the root.
    QString path(const QString &relativePath) const;

    // Writes in place (same inode; truncates first), creating folders as needed.
    void write(const QString &relativePath, const QByteArray &bytes) const;
    void write(const QString &relativePath, const QString &text) const;
    // Replaces by a new file moved over the old one (a new inode), as editors that save
    // atomically do.
    void replace(const QString &relativePath, const QByteArray &bytes) const;
    QByteArray read(const QString &relativePath) const;
    QString readText(const QString &relativePath) const;
    bool exists(const QString &relativePath) const;
    void remove(const QString &relativePath) const;
    void makeFolder(const QString &relativePath) const;
    // A symlink at `linkPath` (relative) pointing at `target` exactly as given (relative
    // targets are resolved against the link's folder by the system).
    void symlink(const QString &linkPath, const QString &target) const;
    // Names in a folder (hidden ones included, "." and ".." not), sorted.
    QStringList entries(const QString &relativeFolder = QString()) const;

    // Modification time in nanoseconds since the epoch, following symlinks.
    qint64 mtimeNs(const QString &relativePath) const;
    // Sets the modification time (following symlinks); the access time is left alone.
    void setMtimeNs(const QString &relativePath, qint64 nanoseconds) const;
    // Moves the modification time by `deltaNs` (positive: later).
    void shiftMtimeNs(const QString &relativePath, qint64 deltaNs) const;
    quint64 inode(const QString &relativePath) const;
    // Permission bits (07777), following symlinks.
    unsigned mode(const QString &relativePath) const;
    void setMode(const QString &relativePath, unsigned mode) const;

private:
    QTemporaryDir m_dir;
};

} // namespace Quorrel::Test
