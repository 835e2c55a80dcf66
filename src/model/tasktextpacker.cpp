#include "model/tasktextpacker.h"

#include <cstring>
#include <vector>

#include <QStringView>

#include "model/text.h"

namespace Quorrel {

namespace {

// One text to re-point: copied into the buffer when `base` is -1, else a part of the text of
// the piece `base`, starting `at` units into it.
struct Piece {
    QString *field = nullptr;
    qsizetype base = -1;
    qsizetype at = 0;
    qsizetype position = 0;
};

class Layout {
public:
    explicit Layout(std::vector<Piece> &pieces)
        : m_pieces(pieces)
    {
    }

    void collect(QList<TaskItem> &tasks)
    {
        for (TaskItem &task : tasks) {
            const qsizetype raw = addOwn(task.rawText);
            addPart(task.text, raw);
            for (QString &line : task.descriptionLines)
                addOwn(line);
            for (QString &tag : task.tags)
                addPart(tag, raw);
            if (task.recurrence)
                addPart(task.recurrence->raw, raw);
            if (task.groupHeading)
                addHeading(*task.groupHeading);
            collect(task.subtasks);
        }
    }

    qsizetype size() const { return m_size; }

private:
    // Null and empty texts stay so, holding no memory; literals own none either.
    static bool isPacked(QString &text)
    {
        if (text.isEmpty() && text.data_ptr().d != nullptr)
            text = QString(text.constData(), 0);
        return !text.isEmpty() && text.data_ptr().d != nullptr;
    }

    // Where `text` is found in `whole`: the parser's texts are mostly views of the same line.
    static qsizetype indexIn(const QString &whole, const QString &text)
    {
        const QString::DataPointer &w = whole.data_ptr();
        const QString::DataPointer &t = text.data_ptr();
        if (t.d == w.d && t.ptr >= w.ptr && t.ptr + t.size <= w.ptr + w.size)
            return t.ptr - w.ptr;
        return QStringView(whole).startsWith(text) ? 0 : whole.indexOf(text);
    }

    qsizetype addOwn(QString &text)
    {
        if (!isPacked(text))
            return -1;
        m_pieces.push_back({ &text });
        // Each copied text keeps the NUL after it that a QString of its own would have.
        m_size += text.size() + 1;
        return qsizetype(m_pieces.size()) - 1;
    }

    void addPart(QString &text, qsizetype base)
    {
        if (!isPacked(text))
            return;
        if (base >= 0) {
            const qsizetype at = indexIn(*m_pieces[size_t(base)].field, text);
            if (at >= 0) {
                m_pieces.push_back({ &text, base, at });
                return;
            }
        }
        addOwn(text);
    }

    // The tasks under one heading hold it in turn.
    void addHeading(QString &text)
    {
        if (m_lastHeading >= 0 && *m_pieces[size_t(m_lastHeading)].field == text) {
            if (isPacked(text))
                m_pieces.push_back({ &text, m_lastHeading, 0 });
            return;
        }
        const qsizetype added = addOwn(text);
        if (added >= 0)
            m_lastHeading = added;
    }

    std::vector<Piece> &m_pieces;
    qsizetype m_size = 0;
    qsizetype m_lastHeading = -1;
};

// One per thread, handed from note to note.
std::vector<Piece> &sparePieces()
{
    thread_local std::vector<Piece> pieces;
    return pieces;
}

} // namespace

void TaskTextPacker::pack(QList<TaskItem> &tasks)
{
    std::vector<Piece> &pieces = sparePieces();
    pieces.clear();
    Layout layout(pieces);
    layout.collect(tasks);
    if (pieces.empty())
        return;

    QString buffer(layout.size(), Qt::Uninitialized);
    char16_t *out = buffer.data_ptr().data();
    qsizetype position = 0;
    for (Piece &piece : pieces) {
        const qsizetype size = piece.field->size();
        if (piece.base < 0) {
            piece.position = position;
            std::memcpy(out + position, piece.field->constData(), size_t(size) * sizeof(char16_t));
            out[position + size] = u'\0';
            position += size + 1;
        } else {
            piece.position = pieces[size_t(piece.base)].position + piece.at;
        }
        *piece.field = Text::part(buffer, piece.position, size);
    }

    // A long note's list is let go: a thread keeps about a hundred kilobytes for the next.
    constexpr size_t maxKept = 4096;
    if (pieces.capacity() > maxKept)
        std::vector<Piece>().swap(pieces);
}

} // namespace Quorrel
