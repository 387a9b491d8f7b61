#include "app/run_entries.h"

#include <cstring>
#include <functional>

#include "index/index_format.h"
#include "platform/dos_errors.h"
#include "platform/runtime.h"

void RunEntries::Clear() {
  entries_ = {};
  bytes_ = {};
  slots_ = {};
}

// A length below 255 takes one byte, a longer one five.
void RunEntries::PutField(std::string_view text) {
  if (text.size() < 255) {
    bytes_.push_back(static_cast<char>(text.size()));
  } else {
    auto length = static_cast<uint32_t>(text.size());
    char raw[1 + sizeof length] = {static_cast<char>(255)};
    std::memcpy(raw + 1, &length, sizeof length);
    bytes_.append(raw, sizeof raw);
  }
  bytes_.append(text);
  // An entry is found by a 32-bit place.
  if (bytes_.size() > UINT32_MAX) rt::RunError(dos::kInsufficientMemory);
}

std::string_view RunEntries::Field(uint32_t* at) const {
  size_t length = static_cast<uint8_t>(bytes_[*at]);
  size_t from = *at + 1;
  if (length == 255) {
    uint32_t big = 0;
    std::memcpy(&big, bytes_.data() + from, sizeof big);
    length = big;
    from += sizeof big;
  }
  *at = static_cast<uint32_t>(from + length);
  return std::string_view(bytes_.data() + from, length);
}

std::string_view RunEntries::Key(size_t i) const {
  uint32_t at = entries_[i].at;
  return Field(&at);
}

std::string_view RunEntries::Payload(size_t i) const {
  uint32_t at = entries_[i].at;
  Field(&at);
  return Field(&at);
}

// The slot that holds `key`, or the empty one where it would go.
size_t RunEntries::Slot(std::string_view key) const {
  size_t mask = slots_.size() - 1;
  for (size_t s = std::hash<std::string_view>{}(key) & mask;; s = (s + 1) & mask) {
    uint32_t e = slots_[s];
    if (e == 0 || Key(e - 1) == key) return s;
  }
}

void RunEntries::Grow() {
  std::vector<uint32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
  for (uint32_t e : old) {
    if (e != 0) slots_[Slot(Key(e - 1))] = e;
  }
}

bool RunEntries::Holds(std::string_view key) const {
  if (slots_.empty()) return false;
  return slots_[Slot(index_file::CutKey(key))] != 0;
}

bool RunEntries::Add(std::string_view key, std::string_view payload) {
  key = index_file::CutKey(key);
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
  size_t s = Slot(key);
  Entry e;
  e.at = static_cast<uint32_t>(bytes_.size());
  e.duplicate = slots_[s] != 0;
  PutField(key);
  PutField(payload);
  entries_.push_back(e);
  if (!e.duplicate) slots_[s] = static_cast<uint32_t>(entries_.size());
  return !e.duplicate;
}

// The texts follow the payload of the last record, so only the last entry
// can get them.
void RunEntries::SetLastTexts(const TicEntry& entry) {
  PutField(entry.tic.area);
  PutField(entry.tic.fileName);
  PutField(entry.tic.desc);
  char raw[1 + sizeof entry.size] = {static_cast<char>(entry.sized ? 1 : 0)};
  std::memcpy(raw + 1, &entry.size, sizeof entry.size);
  bytes_.append(raw, sizeof raw);
  if (bytes_.size() > UINT32_MAX) rt::RunError(dos::kInsufficientMemory);
}

AnnouncedEntry RunEntries::Texts(size_t i) const {
  uint32_t at = entries_[i].at;
  Field(&at);
  Field(&at);
  AnnouncedEntry a;
  a.area = Field(&at);
  a.fileName = Field(&at);
  DescriptionPieces(std::string(Field(&at)), a.pieces);
  a.sized = bytes_[at] != 0;
  std::memcpy(&a.size, bytes_.data() + at + 1, sizeof a.size);
  return a;
}
