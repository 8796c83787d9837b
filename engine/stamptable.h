#pragma once

#include "engine/hugepages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tessaly {

/**
 * The donors' stamps (see InpaintGrid::stampWord()), kept for just the donors
 * that have been given one: a map from a cell's index to its stamp word, by
 * open addressing with linear probing.
 *
 * Only donors proposed by propagation are stamped, and those lie around the
 * targets' matches: a fill stamps some two cells for each target, while the
 * donors may cover the whole photo. A word a donor would take four bytes for
 * every cell of the window.
 *
 * Belongs to one grid, on the thread that runs the fill.
 */
class StampTable {
public:
    /// What get() gives for a cell without a stamp.
    static constexpr std::int32_t None = -2;

    /// A table with room for about @p expected stamps before it grows.
    explicit StampTable(std::size_t expected = 0) { reserve(expected); }

    /// The stamp word of the cell @p key, or None.
    std::int32_t get(std::uint32_t key) const
    {
        for (std::size_t slot = home(key);; slot = next(slot)) {
            const Entry& e = entries_[slot];
            if (e.key == key)
                return e.value;
            if (e.key == Empty)
                return None;
        }
    }

    /// Gives the cell @p key the stamp word @p value (None clears it).
    void set(std::uint32_t key, std::int32_t value)
    {
        std::size_t slot = home(key);
        for (;; slot = next(slot)) {
            Entry& e = entries_[slot];
            if (e.key == key) {
                if (value == None)
                    erase(slot);
                else
                    e.value = value;
                return;
            }
            if (e.key == Empty)
                break;
        }
        if (value == None)
            return;
        if (2 * (count_ + 1) > entries_.size()) {
            grow();
            set(key, value);
            return;
        }
        entries_[slot] = {key, value};
        ++count_;
    }

    /// Clears the stamps of the cells for which @p clears(key) is true.
    template <class Predicate>
    void clearWhere(Predicate clears)
    {
        std::vector<Entry> kept;
        for (const Entry& e : entries_) {
            if (e.key != Empty && !clears(e.key))
                kept.push_back(e);
        }
        std::fill(entries_.begin(), entries_.end(), Entry{});
        count_ = 0;
        for (const Entry& e : kept)
            set(e.key, e.value);
    }

    /// The cells with a stamp.
    std::size_t size() const { return count_; }

    /// The bytes a table for @p expected stamps takes, before it grows.
    static std::size_t bytesFor(std::size_t expected) { return slotsFor(expected) * sizeof(Entry); }

private:
    struct Entry {
        std::uint32_t key = Empty;
        std::int32_t value = None;
    };
    static constexpr std::uint32_t Empty = 0xFFFFFFFFu;

    // Twice the stamps expected: the table is never more than half full, so
    // probes stay short.
    static std::size_t slotsFor(std::size_t expected) { return 2 * std::max<std::size_t>(expected, 64); }

    void reserve(std::size_t expected)
    {
        entries_.assign(slotsFor(expected), Entry{});
        count_ = 0;
    }

    // Fibonacci hashing, neighbouring cells landing far apart, scaled to the
    // table's size.
    std::size_t home(std::uint32_t key) const
    {
        const std::uint64_t hash = (key * 0x9E3779B97F4A7C15ull) >> 32;
        return static_cast<std::size_t>((hash * entries_.size()) >> 32);
    }
    std::size_t next(std::size_t slot) const { return slot + 1 == entries_.size() ? 0 : slot + 1; }
    // How far @p to lies after @p from, cyclically.
    std::size_t distance(std::size_t from, std::size_t to) const
    {
        return to >= from ? to - from : to + entries_.size() - from;
    }

    void grow()
    {
        Entries old;
        old.swap(entries_);
        reserve(old.size());
        for (const Entry& e : old) {
            if (e.key != Empty)
                set(e.key, e.value);
        }
    }

    // Empties @p slot and moves later entries of its probe run back into the
    // gap, so that every entry stays reachable from its home slot.
    void erase(std::size_t slot)
    {
        std::size_t gap = slot;
        for (std::size_t at = next(gap); entries_[at].key != Empty; at = next(at)) {
            // The entry at at may fill the gap unless its home lies
            // (cyclically) after the gap, up to at itself.
            if (distance(home(entries_[at].key), at) >= distance(gap, at)) {
                entries_[gap] = entries_[at];
                gap = at;
            }
        }
        entries_[gap] = Entry{};
        --count_;
    }

    using Entries = std::vector<Entry, HugePageAllocator<Entry>>;
    Entries entries_;
    std::size_t count_ = 0;
};

} // namespace tessaly
