// A codec helper shared by the message base's records (beside util/coding.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/coding.h"

namespace coding {

// A record read from another node and written back keeps its bytes: the
// counted string is rewritten (tail zeroed) only when its value changed.
inline void KeepOrEncodeCounted(uint8_t* dst, size_t cap, std::string_view value) {
  if (coding::DecodeCounted(dst, cap) != value.substr(0, cap)) coding::EncodeCounted(dst, cap, value);
}

}  // namespace coding
