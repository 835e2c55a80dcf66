#include "model/tasktextpacker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <QStringView>

#include "model/sharedoptional.h"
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

// The values a thread packed last, so that equal ones across notes are one: an unseen value
// takes the place of the oldest.
template <typename T> class Recent {
public:
    template <typename Equal> const T *find(Equal equal) const
    {
        const auto found = std::find_if(m_values.cbegin(), m_values.cend(), equal);
        return found == m_values.cend() ? nullptr : &*found;
    }
    const T &remember(T value)
    {
        T &slot = m_values[m_next];
        slot = std::move(value);
        m_next = (m_next + 1) % m_values.size();
        return slot;
    }

private:
    std::array<T, 16> m_values;
    size_t m_next = 0;
};

} // namespace

// Where each text goes in the buffer, found in one walk over the tasks.
class TaskTextPacker::Layout {
public:
    Layout(std::vector<Piece> &pieces, std::vector<SharedOptional<QString> *> &headingHolders)
        : m_pieces(pieces)
        , m_headingHolders(headingHolders)
    {
    }

    // The list of a note's tasks or of a task's subtasks.
    template <typename Tasks> void collect(Tasks &tasks)
    {
        for (TaskItem &task : tasks) {
            const qsizetype raw = addOwn(task.rawText);
            addPart(task.text, raw);
            for (QString &line : task.descriptionLines)
                addOwn(line);
            if (!shareTags(task.tags)) {
                for (QString &tag : task.tags)
                    addPart(tag, raw);
            }
            if (task.recurrence)
                shareRule(task.recurrence);
            if (task.groupHeading)
                shareHeading(task.groupHeading);
            if (task.id.hasParts())
                shareNoteText(task.id.m_text);
            collect(task.subtasks);
        }
    }

    // Called once the walk is over, before the pieces are written.
    void finish() { settleHeading(); }

    qsizetype size() const { return m_size; }

private:
    // A vault's tasks mostly carry one of a few tag lists: the thread's recent lists have texts
    // of their own, so that they hold no note's buffer. A list with an empty tag is left to the
    // buffer, since equality would not tell a null tag from an empty one.
    static bool shareTags(CompactList<QString> &tags)
    {
        if (tags.isEmpty())
            return true;
        if (std::any_of(tags.cbegin(), tags.cend(), [](const QString &t) { return t.isEmpty(); }))
            return false;
        thread_local Recent<CompactList<QString>> recent;
        if (const auto *known = recent.find([&](const auto &list) { return list == tags; })) {
            tags = *known;
            return true;
        }
        QStringList own;
        own.reserve(tags.size());
        for (const QString &tag : std::as_const(tags))
            own.append(QString(tag.constData(), tag.size()));
        tags = recent.remember(std::move(own));
        return true;
    }

    // Rules repeat across notes ("every week"): as for tag lists, the thread's recent rules have
    // texts of their own, and an equal rule is that block. An empty rule is left to its task,
    // since equality would not tell a null text from an empty one.
    static void shareRule(SharedOptional<RecurrenceRule> &rule)
    {
        const QString &text = std::as_const(rule)->raw;
        if (text.isEmpty()) {
            if (text.data_ptr().d != nullptr)
                isPacked(rule->raw);
            return;
        }
        thread_local Recent<SharedOptional<RecurrenceRule>> recent;
        if (const auto *known
            = recent.find([&](const auto &other) { return other && other->raw == text; })) {
            rule = *known;
            return;
        }
        QString own(text.constData(), text.size());
        rule->raw = std::move(own);
        recent.remember(rule);
    }

    // A note's tasks under one heading hold one block, whose text becomes a part of the buffer.
    // The parser and the cache decoder hand each task under a heading the same block, and the
    // tasks holding one block come one after another in the walk: an equal heading in another
    // block is replaced by the current one.
    void shareHeading(SharedOptional<QString> &heading)
    {
        if (heading.sharesWith(m_lastHeading)) {
            m_headingHolders.push_back(&heading);
            return;
        }
        const QString &text = *std::as_const(heading);
        if (m_lastHeading && !text.isEmpty() && text == *std::as_const(m_lastHeading)) {
            heading = m_lastHeading;
            m_headingHolders.push_back(&heading);
            return;
        }
        settleHeading();
        if (text.isEmpty()) {
            if (text.data_ptr().d != nullptr)
                isPacked(*heading);
            return;
        }
        m_headingPiece = addOwn(const_cast<QString &>(text));
        m_lastHeading = heading;
        m_headingHolders.push_back(&heading);
    }

    // The current heading's text is changed in place when only this note's tasks hold its
    // block (the walk's own copy aside): then no other holder, on any thread, can see it. A
    // block held elsewhere too is left as it is, and these tasks get a copy of it.
    void settleHeading()
    {
        if (!m_lastHeading)
            return;
        if (m_headingPiece >= 0
            && m_lastHeading.useCount() != qsizetype(m_headingHolders.size()) + 1) {
            const SharedOptional<QString> own = *std::as_const(m_lastHeading);
            for (SharedOptional<QString> *holder : m_headingHolders)
                *holder = own;
            m_pieces[size_t(m_headingPiece)].field = const_cast<QString *>(&*own);
        }
        m_lastHeading.reset();
        m_headingHolders.clear();
    }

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

    // The ids' URL text stays a block of its own, one for all of the note's tasks: an id holds
    // no more than a pointer to it.
    void shareNoteText(CompactText &text)
    {
        if (m_lastNoteText != nullptr && *m_lastNoteText == text)
            text = *m_lastNoteText;
        else
            m_lastNoteText = &text;
    }

    std::vector<Piece> &m_pieces;
    qsizetype m_size = 0;
    CompactText *m_lastNoteText = nullptr;
    // The heading block the last tasks hold, the piece of its text and its holders.
    SharedOptional<QString> m_lastHeading;
    qsizetype m_headingPiece = -1;
    std::vector<SharedOptional<QString> *> &m_headingHolders;
};

namespace {

// One per thread, handed from note to note.
struct Spare {
    std::vector<Piece> pieces;
    std::vector<SharedOptional<QString> *> headingHolders;
};

Spare &spare()
{
    thread_local Spare kept;
    return kept;
}

} // namespace

void TaskTextPacker::pack(QList<TaskItem> &tasks)
{
    std::vector<Piece> &pieces = spare().pieces;
    std::vector<SharedOptional<QString> *> &holders = spare().headingHolders;
    pieces.clear();
    holders.clear();
    Layout layout(pieces, holders);
    layout.collect(tasks);
    layout.finish();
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
    if (holders.capacity() > maxKept)
        std::vector<SharedOptional<QString> *>().swap(holders);
}

} // namespace Quorrel
