// The due queue: the work that falls due at a time to come, in the order it falls due. Entries come by
// time, then by rank (what orders the work that falls due at one moment: 0 for all keeps the order of
// arrival), then by arrival.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace sim {

template <class Work> class DueQueue {
  public:
    struct Entry {
        std::uint64_t time;
        std::uint64_t rank;
        std::uint64_t arrival;
        Work work;
    };

    void push(std::uint64_t time, std::uint64_t rank, Work work) {
        entries_.push_back(Entry{time, rank, arrivals_++, std::move(work)});
        std::push_heap(entries_.begin(), entries_.end(), later);
    }
    // The entry that comes next; null when none waits.
    const Entry* peek() const { return entries_.empty() ? nullptr : &entries_.front(); }
    // Takes the entry that comes next out of the queue; only when one waits.
    Entry takeNext() {
        std::pop_heap(entries_.begin(), entries_.end(), later);
        Entry next = std::move(entries_.back());
        entries_.pop_back();
        return next;
    }
    bool empty() const { return entries_.empty(); }

  private:
    // The heap keeps the entry that comes first at its front.
    static bool later(const Entry& a, const Entry& b) {
        if (a.time != b.time) {
            return a.time > b.time;
        }
        if (a.rank != b.rank) {
            return a.rank > b.rank;
        }
        return a.arrival > b.arrival;
    }

    std::vector<Entry> entries_;
    std::uint64_t arrivals_ = 0;
};

} // namespace sim
