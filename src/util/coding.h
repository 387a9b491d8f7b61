// Little-endian fields and counted strings over byte buffers. Records are
// encoded and decoded field by field through these, never through packed
// struct overlays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace coding {

inline void EncodeFixed16(uint8_t* dst, uint16_t v) {
  dst[0] = static_cast<uint8_t>(v);
  dst[1] = static_cast<uint8_t>(v >> 8);
}

inline void EncodeFixed32(uint8_t* dst, uint32_t v) {
  dst[0] = static_cast<uint8_t>(v);
  dst[1] = static_cast<uint8_t>(v >> 8);
  dst[2] = static_cast<uint8_t>(v >> 16);
  dst[3] = static_cast<uint8_t>(v >> 24);
}

inline uint16_t DecodeFixed16(const uint8_t* src) {
  return static_cast<uint16_t>(src[0] | (src[1] << 8));
}

inline uint32_t DecodeFixed32(const uint8_t* src) {
  return static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
         (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[3]) << 24);
}

inline void EncodeInt16(uint8_t* dst, int16_t v) { EncodeFixed16(dst, static_cast<uint16_t>(v)); }
inline void EncodeInt32(uint8_t* dst, int32_t v) { EncodeFixed32(dst, static_cast<uint32_t>(v)); }
inline int16_t DecodeInt16(const uint8_t* src) { return static_cast<int16_t>(DecodeFixed16(src)); }
inline int32_t DecodeInt32(const uint8_t* src) { return static_cast<int32_t>(DecodeFixed32(src)); }

// A counted string of capacity `cap` occupies cap + 1 bytes: the length
// byte, then the characters. Longer values are cut to the capacity; the
// bytes after the last character are zeroed.
inline void EncodeCounted(uint8_t* dst, size_t cap, std::string_view s) {
  size_t n = s.size() < cap ? s.size() : cap;
  dst[0] = static_cast<uint8_t>(n);
  std::memcpy(dst + 1, s.data(), n);
  std::memset(dst + 1 + n, 0, cap - n);
}

// A length byte above the capacity (a damaged or foreign record) is taken
// as the capacity.
inline std::string DecodeCounted(const uint8_t* src, size_t cap) {
  size_t n = src[0] < cap ? src[0] : cap;
  return std::string(reinterpret_cast<const char*>(src + 1), n);
}

}  // namespace coding
