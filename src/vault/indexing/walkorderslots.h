#pragma once
// Values made on many threads for the positions of a walk, taken back in walk order. Each maker
// fills its position's slot without a lock, and whichever thread finds the taking free takes
// every filled slot from the first one not taken on: no thread ever waits for a lock whose
// holder the scheduler put aside. Any thread.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QtGlobal>

namespace Quorrel {

template <typename T> class WalkOrderSlots final {
public:
    // Slots per block: the walk's length is not known ahead, so slots come in blocks that never
    // move once made, and a block is freed as soon as all of its slots were taken.
    static constexpr qsizetype blockSize = 1024;

    WalkOrderSlots() = default;
    ~WalkOrderSlots() = default;
    Q_DISABLE_COPY_MOVE(WalkOrderSlots)

    // Once per position, on any thread: its value, or none when the position has nothing to
    // take (a candidate that could not be read), so that the positions after it need not wait.
    // Then takes what is ready, unless another thread is taking: that one takes it instead.
    template <typename Take> void put(qsizetype position, std::optional<T> value, Take &&take)
    {
        Slot &slot = blockAt(position / blockSize, true)->slots[size_t(position % blockSize)];
        slot.value = std::move(value);
        slot.filled.store(true, std::memory_order_release);
        qsizetype end = m_end.load(std::memory_order_relaxed);
        while (end <= position && !m_end.compare_exchange_weak(end, position + 1))
            ;
        m_waiting.store(true);
        // A taker that was busy looks at the waiting flag again once it lets go, so a value put
        // while it took is never left behind: either it is seen there, or here.
        while (m_waiting.load()) {
            if (m_taking.exchange(true))
                return;
            m_waiting.store(false);
            takeFilled(take, false);
            m_taking.store(false);
        }
    }

    // Once no thread puts any more: every value not taken yet, in position order. Positions
    // never put (a walk stopped midway) are passed over.
    template <typename Take> void takeRest(Take &&take) { takeFilled(take, true); }

    // Blocks made and not freed yet: a walk holds a few at a time, whatever its length.
    qsizetype blocksHeld()
    {
        std::lock_guard lock(m_growing);
        return qsizetype(m_blocks.size());
    }

private:
    struct Slot {
        std::optional<T> value;
        std::atomic<bool> filled { false };
    };
    struct Block {
        std::array<Slot, size_t(blockSize)> slots;
    };
    // Block pointers by block number. A larger one replaces it when the walk outgrows it; the
    // old one stays readable until the end, for a thread that still looks at it.
    struct Directory {
        explicit Directory(qsizetype entries)
            : size(entries)
            , blocks(new std::atomic<Block *>[size_t(entries)] {})
        {
        }
        const qsizetype size;
        const std::unique_ptr<std::atomic<Block *>[]> blocks;
    };

    // The block, made when `make` unless it exists; none when it does not and `make` is false.
    Block *blockAt(qsizetype index, bool make)
    {
        if (const Directory *directory = m_directory.load(std::memory_order_acquire);
            directory && index < directory->size) {
            if (Block *block = directory->blocks[size_t(index)].load(std::memory_order_acquire))
                return block;
        }
        // Once per block: a lock is cheap here, and keeps growth simple.
        std::lock_guard lock(m_growing);
        Directory *directory = m_directory.load(std::memory_order_relaxed);
        if (!directory || index >= directory->size) {
            if (!make)
                return nullptr;
            auto grown = std::make_unique<Directory>(
                std::max(index + 1, directory ? 2 * directory->size : qsizetype(64)));
            for (qsizetype i = 0; directory && i < directory->size; ++i)
                grown->blocks[size_t(i)].store(directory->blocks[size_t(i)].load());
            directory = grown.get();
            m_directories.push_back(std::move(grown));
            m_directory.store(directory, std::memory_order_release);
        }
        std::atomic<Block *> &entry = directory->blocks[size_t(index)];
        if (!entry.load(std::memory_order_relaxed) && make) {
            m_blocks.push_back(std::make_unique<Block>());
            entry.store(m_blocks.back().get(), std::memory_order_release);
        }
        return entry.load(std::memory_order_relaxed);
    }

    // A block all of whose slots were taken: nobody looks at it again.
    void release(qsizetype index)
    {
        std::lock_guard lock(m_growing);
        Directory *directory = m_directory.load(std::memory_order_relaxed);
        Block *block = directory->blocks[size_t(index)].exchange(nullptr);
        std::erase_if(
            m_blocks, [block](const std::unique_ptr<Block> &kept) { return kept.get() == block; });
    }

    // Takes the slots from the next one on while they are filled (all of them up to the last
    // position put when `rest`); only one thread at a time.
    template <typename Take> void takeFilled(Take &take, bool rest)
    {
        // Ordered after the waiting flag's reset: whatever was put before a value that flag
        // announced is inside this bound.
        const qsizetype end = m_end.load();
        while (m_next < end) {
            const qsizetype index = m_next / blockSize;
            Block *block = blockAt(index, false);
            if (!block) {
                if (!rest)
                    return;
                m_next = (index + 1) * blockSize;
                continue;
            }
            Slot &slot = block->slots[size_t(m_next % blockSize)];
            if (!slot.filled.load(std::memory_order_acquire) && !rest)
                return;
            if (slot.value) {
                take(std::move(*slot.value));
                slot.value.reset();
            }
            if (++m_next % blockSize == 0)
                release(index);
        }
    }

    std::atomic<Directory *> m_directory { nullptr };
    std::mutex m_growing; // m_directories, m_blocks and the directory's entries' making
    std::vector<std::unique_ptr<Directory>> m_directories;
    // Every block not released yet; few at a time.
    std::vector<std::unique_ptr<Block>> m_blocks;
    // One past the last position put so far.
    std::atomic<qsizetype> m_end { 0 };
    // Someone put a value since the last taker began.
    std::atomic<bool> m_waiting { false };
    // One thread takes at a time; m_next is its own.
    std::atomic<bool> m_taking { false };
    qsizetype m_next = 0;
};

} // namespace Quorrel
