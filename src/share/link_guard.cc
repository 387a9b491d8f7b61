/*
 * Checks each record number of a walk for range, then for repeats: by linear search through the
 * first 32, from the 33rd on by one mark per record.
 */
#include "share/link_guard.h"

#include <algorithm>
#include <string>

namespace {

[[noreturn]] void ComesBackTo(SharedFile& f, int32_t r) {
  ReportDamagedFile(f, "a chain of links comes back to record " + std::to_string(r));
}

}  // namespace

LinkGuard::LinkGuard(SharedFile& f) : file_(f) {}

void LinkGuard::Restart() {
  // count_ stays, since Visit recounts whenever a number exceeds it.
  visited_ = 0;
  seen_.clear();
}

void LinkGuard::Visit(int32_t r) {
  if (count_ < 0) count_ = KnownRecordCount(file_);
  // Another node may have grown the file since the count was taken.
  if (r > count_) count_ = RecountRecords(file_);
  if (r < 1 || r > count_) {
    ReportDamagedFile(file_, "a link leads to record " + std::to_string(r) + " of " +
                                 std::to_string(count_));
  }
  if (visited_ < kShortWalk) {
    // Slots from visited_ on may hold records of a walk before Restart.
    const auto end = few_.begin() + static_cast<std::ptrdiff_t>(visited_);
    if (std::find(few_.begin(), end, r) != end) ComesBackTo(file_, r);
    few_[visited_++] = r;
    return;
  }
  if (seen_.empty()) {
    seen_.resize(static_cast<size_t>(count_) + 1);
    for (int32_t v : few_) seen_[static_cast<size_t>(v)] = true;
  }
  // After a recount raised count_, the marks grow too; old ones are kept and new ones start false.
  if (seen_.size() <= static_cast<size_t>(r)) seen_.resize(static_cast<size_t>(count_) + 1);
  if (seen_[static_cast<size_t>(r)]) ComesBackTo(file_, r);
  seen_[static_cast<size_t>(r)] = true;
}
