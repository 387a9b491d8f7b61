// The entries a run announces, kept compactly: a run may announce a
// hundred thousand files, and each entry is held until the end of the run.
//
// Their names are the index's insertions held back (hatch_index.h), in the
// order the walk announced them; an entry holds whether its name went in
// and whether it is kept, and, only when messages will be made of them,
// the place of the texts the renderer needs (area, file name, size,
// description) in one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/announcement_text.h"
#include "app/tic_entry.h"

class RunEntries {
 public:
  void Clear();
  size_t size() const { return flags_.size(); }

  // One more entry; `inserted`: its name is the index's next insertion
  // (false: the index refused it).
  void Add(bool inserted);
  bool Kept(size_t i) const { return (flags_[i] & kKept) != 0; }
  void SetKept(size_t i) { flags_[i] |= kKept; }
  // Per insertion of the entries, in order: whether its entry is kept.
  std::vector<bool> KeptInsertions() const;

  // Keeps what the renderer needs of the last entry added.
  void SetLastTexts(const TicEntry& entry);
  // REQUIRES: SetLastTexts was called for every entry up to i.
  AnnouncedEntry Texts(size_t i) const;

 private:
  static constexpr uint8_t kInserted = 1;
  static constexpr uint8_t kKept = 2;
  void PutField(std::string_view text);
  std::string_view Field(size_t* at) const;

  std::vector<uint8_t> flags_;
  std::vector<size_t> textAt_;  // per entry with texts, its place in texts_
  std::string texts_;
};
