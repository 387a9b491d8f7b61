#include "share/link_guard.h"

LinkGuard::LinkGuard(SharedFile& f) : file_(f), count_(RecordCount(f)) {}

void LinkGuard::Visit(int32_t r) {
  if (r > count_) {
    // Another node may have grown the file since the count was taken.
    RefreshFileSize(file_.file);
    count_ = RecordCount(file_);
  }
  if (r < 1 || r > count_) ReportDamagedFile(file_);
  if (seen_.size() <= static_cast<size_t>(r)) seen_.resize(static_cast<size_t>(count_) + 1);
  if (seen_[static_cast<size_t>(r)]) ReportDamagedFile(file_);
  seen_[static_cast<size_t>(r)] = true;
}
