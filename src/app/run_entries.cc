/*
 * Keeps a bit for each entry, a key only for a refused one, and the entries' texts packed end to
 * end in one string. PutField and Field must agree on the layout of a text, and SetLastTexts and
 * Texts on the order of the fields.
 */
#include "app/run_entries.h"

#include <algorithm>
#include <cstring>

void RunEntries::Clear() {
  inserted_ = {};
  refused_ = {};
  textAt_ = {};
  texts_ = {};
}

void RunEntries::Add(bool inserted, std::string_view key) {
  if (!inserted) refused_.emplace_back(inserted_.size(), std::string(key));
  inserted_.push_back(inserted);
}

std::string_view RunEntries::RefusedKey(size_t i) const {
  // Add appends in rising entry order, which is what allows a binary search here.
  auto it = std::lower_bound(refused_.begin(), refused_.end(), i,
                             [](const std::pair<size_t, std::string>& r, size_t at) { return r.first < at; });
  return it->second;
}

// The length goes in as raw bytes ahead of the text, so "ABC" takes 11 bytes where size_t has 8.
void RunEntries::PutField(std::string_view text) {
  size_t length = text.size();
  char raw[sizeof length];
  std::memcpy(raw, &length, sizeof length);
  texts_.append(raw, sizeof raw);
  texts_.append(text);
}

std::string_view RunEntries::Field(size_t* at) const {
  size_t length = 0;
  std::memcpy(&length, texts_.data() + *at, sizeof length);
  std::string_view text(texts_.data() + *at + sizeof length, length);
  *at += sizeof length + length;
  return text;
}

void RunEntries::SetLastTexts(const TicEntry& entry) {
  textAt_.resize(inserted_.size(), texts_.size());
  textAt_.back() = texts_.size();
  PutField(entry.tic.area);
  PutField(entry.tic.fileName);
  PutField(entry.tic.desc);
  char raw[1 + sizeof entry.size] = {static_cast<char>(entry.sized ? 1 : 0)};
  std::memcpy(raw + 1, &entry.size, sizeof entry.size);
  texts_.append(raw, sizeof raw);
}

AnnouncedEntry RunEntries::Texts(size_t i) const {
  size_t at = textAt_[i];
  AnnouncedEntry a;
  a.area = Field(&at);
  a.fileName = Field(&at);
  DescriptionPieces(std::string(Field(&at)), a.pieces);
  a.sized = texts_[at] != 0;
  std::memcpy(&a.size, texts_.data() + at + 1, sizeof a.size);
  return a;
}
