// The entries a run announces, kept compactly: a run may announce a
// hundred thousand files, and each entry is held until the end of the run.
//
// Their names are the index's insertions held back (hatch_index.h), in the
// order the walk announced them; an entry holds whether its name went in,
// and, only when messages will be made of them, the place of the texts
// the renderer needs (area, file name, size, description) in one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/announcement_text.h"
#include "app/tic_entry.h"

class RunEntries {
 public:
  void Clear();
  size_t size() const { return inserted_.size(); }

  // One more entry for `key`; `inserted`: its name is the index's next
  // insertion (false: the index refused it, and the key is kept here).
  void Add(bool inserted, std::string_view key);
  bool Inserted(size_t i) const { return inserted_[i]; }
  // REQUIRES: !Inserted(i).
  std::string_view RefusedKey(size_t i) const;

  // Keeps what the renderer needs of the last entry added.
  void SetLastTexts(const TicEntry& entry);
  // REQUIRES: SetLastTexts was called for every entry up to i.
  AnnouncedEntry Texts(size_t i) const;

 private:
  void PutField(std::string_view text);
  std::string_view Field(size_t* at) const;

  std::vector<bool> inserted_;
  std::vector<std::pair<size_t, std::string>> refused_;  // entry, key; in entry order
  std::vector<size_t> textAt_;  // per entry with texts, its place in texts_
  std::string texts_;
};
