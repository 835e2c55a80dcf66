#include "vault/indexing/knownnoteversions.h"

#include <QStringTokenizer>

#include "model/taskline.h"

namespace Quorrel {

namespace {

// Far more notes than one session edits; past it the memory starts over rather than growing
// with every note a long-running process ever touched.
constexpr qsizetype maxNotes = 4096;

} // namespace

bool KnownNoteVersions::holdsTasks(const QString &text)
{
    for (const QStringView line : QStringTokenizer(text, u'\n')) {
        qsizetype indent = 0;
        while (indent < line.size() && (line.at(indent) == u' ' || line.at(indent) == u'\t'))
            ++indent;
        // Most lines are no task: only a bullet with a bracket after it is looked at closely.
        if (line.size() - indent < 6 || line.at(indent + 1) != u' ' || line.at(indent + 2) != u'[')
            continue;
        if (TaskLine::readCheckbox(line.toString(), indent))
            return true;
    }
    return false;
}

void KnownNoteVersions::recordRead(const QString &path, const FileStamp &stamp, const QString &text)
{
    record(path, { stamp.size, holdsTasks(text), std::nullopt });
}

void KnownNoteVersions::recordWritten(
    const QString &path, const FileStamp &stamp, const QString &text)
{
    record(path, { stamp.size, holdsTasks(text), stamp });
}

std::optional<KnownNoteVersions::Version> KnownNoteVersions::lookup(const QString &path) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_versions.constFind(path);
    if (found == m_versions.cend())
        return std::nullopt;
    return *found;
}

void KnownNoteVersions::clear()
{
    const std::lock_guard lock(m_mutex);
    m_versions.clear();
}

void KnownNoteVersions::record(const QString &path, Version version)
{
    const std::lock_guard lock(m_mutex);
    if (m_versions.size() >= maxNotes && !m_versions.contains(path))
        m_versions.clear();
    m_versions.insert(path, std::move(version));
}

} // namespace Quorrel
