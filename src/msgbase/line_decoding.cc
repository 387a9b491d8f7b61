#include "msgbase/line_decoding.h"

#include <cstdint>
#include <cstring>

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
    return Next(start);
  }

  // Decodes stored_[pos..] onto acc_.
  bool Next(size_t pos) {
    if (--budget_ < 0) return false;
    if (pos == stored_.size()) return Done();
    uint8_t b = Byte(pos);
    if (spaces_ && b >= 128) {
      size_t mark = acc_.size();
      acc_.push_back(' ');
      if (Value(static_cast<uint8_t>(b - 128), pos + 1)) return true;
      acc_.resize(mark);
      return false;
    }
    return Value(b, pos + 1);
  }

  // The byte value v stood at the position before `next`.
  bool Value(uint8_t v, size_t next) {
    size_t mark = acc_.size();
    // Where a stored form has several readings, the ones with a run come
    // before a literal run marker, and a run of 32 (its length folded into
    // the repeated byte) before a run of 128 or more.
    if (v == kRunMarker && next < stored_.size()) {
      uint8_t b = Byte(next);
      if (spaces_ && b >= 128) {
        Repeat(32, static_cast<uint8_t>(b - 128));
        if (Next(next + 1)) return true;
        acc_.resize(mark);
      }
      // The length as stored (a length of 32 would have been folded), then
      // the repeated byte, which may be a space folded into what follows.
      if (next + 1 < stored_.size() && (b == 0 || b >= 4) && !(spaces_ && b == 32)) {
        uint8_t c = Byte(next + 1);
        if (spaces_ && c >= 128) {
          Repeat(b == 0 ? 13 : b, ' ');
          if (Value(static_cast<uint8_t>(c - 128), next + 2)) return true;
        } else {
          Repeat(b == 0 ? 13 : b, c);
          if (Next(next + 2)) return true;
        }
        acc_.resize(mark);
      }
    }
    if (groups_ && IsSubstitutionCode(v)) {
      acc_ += SubstitutionGroup(v);
    } else {
      acc_.push_back(static_cast<char>(v));
    }
    if (Next(next)) return true;
    acc_.resize(mark);
    return false;
  }

  void Repeat(size_t n, uint8_t c) {
    for (size_t i = 0; i < n; ++i) {
      if (groups_ && IsSubstitutionCode(c)) {
        acc_ += SubstitutionGroup(c);
      } else {
        acc_.push_back(static_cast<char>(c));
      }
    }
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
  std::string result_;
  bool exact_ = false;
};

}  // namespace

std::string DecodeStoredLine(std::string_view stored, bool* exact) {
  return LineDecoder(stored).Decode(exact);
}
