#include "msgbase/line_decoding.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "msgbase/line_encoding.h"
#include "msgbase/message_text.h"

namespace {

// Reads a stored line back. The readings of the ambiguous places are tried
// in turn until one encodes to the stored bytes again.
class LineDecoder {
 public:
  explicit LineDecoder(std::string_view stored) : stored_(stored) {}

  std::string Decode(bool* exact) {
    uint8_t first = stored_.empty() ? 0 : Byte(0);
    bool flagged = first == 2 || first == 4 || first == 6;
    for (bool check : {true, false}) {
      check_ = check;
      if (flagged && Try(1, first)) break;
      if (Try(0, 0)) break;
    }
    if (exact != nullptr) *exact = exact_;
    return result_;
  }

 private:
  uint8_t Byte(size_t i) const { return static_cast<uint8_t>(stored_[i]); }

  // Each reading has a budget of its own: a flagged reading that runs out
  // must leave the plain one its chance.
  bool Try(size_t start, uint8_t flags) {
    budget_ = 20000;
    groups_ = (flags & kFlagGroups) != 0;
    spaces_ = (flags & kFlagSpaces) != 0;
    acc_.clear();
    runs_.clear();
    // Every stored byte reads as one byte at least, a folded space as two.
    least_.assign(stored_.size() + 1, 0);
    for (size_t i = stored_.size(); i-- > start;) {
      least_[i] = least_[i + 1] + (spaces_ && Byte(i) >= 128 ? 2 : 1);
    }
    return Next(start);
  }

  // acc_ holds the line read so far; runs_ the bytes that the run stage saw
  // (before letter groups are expanded), each marked whether a run gave it.
  // A reading that the run stage could not have produced is
  // dropped at the byte that shows it, so that the readings of the places
  // before it are not all tried again.
  struct Mark {
    size_t acc;
    size_t runs;
  };
  Mark Here() const { return {acc_.size(), runs_.size()}; }
  void Back(Mark m) {
    acc_.resize(m.acc);
    runs_.resize(m.runs);
  }

  struct RunByte {
    uint8_t value;
    bool fromRun;
  };

  // Whether a byte (or a run of c) may follow what was read: the run stage
  // folds four equal bytes that have a byte after them, and a run takes in
  // every equal byte next to it.
  bool MayFollow(uint8_t c, bool run) const {
    size_t n = runs_.size();
    if (n > 0 && (run || runs_[n - 1].fromRun) && runs_[n - 1].value == c) return false;
    if (n >= 4) {
      uint8_t v = runs_[n - 1].value;
      bool four = true;
      for (size_t i = n - 4; i < n; ++i) four = four && !runs_[i].fromRun && runs_[i].value == v;
      if (four) return false;
    }
    return true;
  }

  void Expand(uint8_t c) {
    if (groups_ && IsSubstitutionCode(c)) {
      acc_ += SubstitutionGroup(c);
    } else {
      acc_.push_back(static_cast<char>(c));
    }
  }

  bool Literal(uint8_t c) {
    if (check_ && !MayFollow(c, false)) return false;
    runs_.push_back({c, false});
    Expand(c);
    return true;
  }

  bool Repeat(size_t n, uint8_t c) {
    if (check_ && !MayFollow(c, true)) return false;
    for (size_t i = 0; i < n; ++i) {
      runs_.push_back({c, true});
      Expand(c);
    }
    return true;
  }

  // Decodes stored_[pos..] onto acc_.
  bool Next(size_t pos) {
    if (--budget_ < 0) return false;
    // No line is longer, and the stored bytes still to come give at least
    // least_[pos]: a reading that leaves too little room is dropped here, not after
    // every way of reading the rest of the line has been tried.
    if (check_ && acc_.size() + least_[pos] > kMaxLineLength) return false;
    if (pos == stored_.size()) return Done();
    uint8_t b = Byte(pos);
    if (spaces_ && b >= 128) {
      Mark mark = Here();
      if (Literal(' ') && Value(static_cast<uint8_t>(b - 128), pos + 1)) return true;
      Back(mark);
      return false;
    }
    return Value(b, pos + 1);
  }

  // The byte value v stood at the position before `next`.
  bool Value(uint8_t v, size_t next) {
    Mark mark = Here();
    // Where a stored form has several readings, the ones with a run come
    // before a literal run marker, and a run of 32 (its length folded into
    // the repeated byte) before a run of 128 or more.
    if (v == kRunMarker && next < stored_.size()) {
      uint8_t b = Byte(next);
      if (spaces_ && b >= 128) {
        if (Repeat(32, static_cast<uint8_t>(b - 128)) && Next(next + 1)) return true;
        Back(mark);
      }
      // The length as stored (a length of 32 would have been folded, and
      // one of 13 is written as 0), then the repeated byte, which may be a
      // space folded into what follows.
      if (next + 1 < stored_.size() && (b == 0 || b >= 4) && !(spaces_ && b == 32) &&
          !(check_ && b == 13)) {
        uint8_t c = Byte(next + 1);
        if (spaces_ && c >= 128) {
          if (Repeat(b == 0 ? 13 : b, ' ') && Value(static_cast<uint8_t>(c - 128), next + 2)) {
            return true;
          }
        } else {
          if (Repeat(b == 0 ? 13 : b, c) && Next(next + 2)) return true;
        }
        Back(mark);
      }
    }
    if (Literal(v) && Next(next)) return true;
    Back(mark);
    return false;
  }

  bool Done() {
    if (!check_) {
      result_ = acc_;
      exact_ = false;
      return true;
    }
    if (acc_.size() > kMaxLineLength) return false;
    uint8_t buf[256];
    buf[0] = static_cast<uint8_t>(acc_.size());
    std::memcpy(buf + 1, acc_.data(), acc_.size());
    EncodeLine(buf);
    if (std::string_view(reinterpret_cast<const char*>(buf + 1), buf[0]) != stored_) return false;
    result_ = acc_;
    exact_ = true;
    return true;
  }

  std::string_view stored_;
  bool groups_ = false;
  bool spaces_ = false;
  bool check_ = true;
  int budget_ = 0;
  std::string acc_;
  std::vector<RunByte> runs_;
  std::vector<size_t> least_;  // by stored position
  std::string result_;
  bool exact_ = false;
};

}  // namespace

std::string DecodeStoredLine(std::string_view stored, bool* exact) {
  return LineDecoder(stored).Decode(exact);
}
