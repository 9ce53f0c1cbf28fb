// How the capture fuzz targets read one input, shared by the targets and the seed tool:
// a capture set is an options byte, stream 1's length (32-bit little-endian), stream 1 and
// stream 2; a fiscal-memory image is a reader byte, the head's length and the tail's offset
// (32-bit little-endian each), the head and the tail, laid over a 1 MB image of 0xFF bytes,
// so that a seed carries only the written parts of an image. Any bytes are some input.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testkit::fuzz {

inline constexpr size_t kImageSize = 0x100000;

// The image target's readers, by its first byte modulo kReaders; the quotient chooses the
// variants of a run (interval kind, short records, the joined file).
enum ImageReader : uint8_t {
  kQM510, kQM3310T, kQM720L, kQM720H, kBriv1, kQM190, kQM270R, kQM270T, kQM830, kQM4400, kReaders
};

inline uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline std::string Put32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

struct CaptureInput {
  uint8_t options = 0;
  std::string_view stream1, stream2;
};

inline std::string EncodeCapture(uint8_t options, std::string_view stream1, std::string_view stream2) {
  return std::string(1, static_cast<char>(options)) + Put32(static_cast<uint32_t>(stream1.size())) +
         std::string(stream1) + std::string(stream2);
}

inline CaptureInput DecodeCapture(const uint8_t* data, size_t size) {
  CaptureInput in;
  if (size == 0) return in;
  in.options = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (rest.size() < 4) {
    in.stream1 = rest;
    return in;
  }
  const size_t n1 = std::min<size_t>(Le32(data + 1), rest.size() - 4);
  in.stream1 = rest.substr(4, n1);
  in.stream2 = rest.substr(4 + n1);
  return in;
}

// The image's written parts: what lies before its longest run of 0xFF bytes, and what lies
// after it up to its last written byte.
inline std::string EncodeImage(uint8_t reader, const std::string& image) {
  size_t bestStart = image.size(), bestLength = 0;
  for (size_t i = 0; i < image.size();) {
    if (static_cast<uint8_t>(image[i]) != 0xFF) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < image.size() && static_cast<uint8_t>(image[j]) == 0xFF) ++j;
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  const std::string head = image.substr(0, bestStart);
  size_t tailEnd = image.size();
  while (tailEnd > bestStart + bestLength && static_cast<uint8_t>(image[tailEnd - 1]) == 0xFF) --tailEnd;
  const size_t tailStart = std::min(bestStart + bestLength, tailEnd);
  return std::string(1, static_cast<char>(reader)) + Put32(static_cast<uint32_t>(head.size())) +
         Put32(static_cast<uint32_t>(tailStart)) + head + image.substr(tailStart, tailEnd - tailStart);
}

// The 1 MB image of an input; `reader` is its first byte.
inline std::vector<uint8_t> DecodeImage(const uint8_t* data, size_t size, uint8_t& reader) {
  std::vector<uint8_t> image(kImageSize, 0xFF);
  reader = size > 0 ? data[0] : 0;
  if (size < 9) return image;
  const size_t headLength = std::min<size_t>({Le32(data + 1), size - 9, kImageSize});
  std::copy(data + 9, data + 9 + headLength, image.begin());
  const size_t tailOffset = std::min<size_t>(Le32(data + 5), kImageSize);
  const size_t tailLength = std::min(size - 9 - headLength, kImageSize - tailOffset);
  std::copy(data + 9 + headLength, data + 9 + headLength + tailLength, image.begin() + static_cast<long>(tailOffset));
  return image;
}

}  // namespace testkit::fuzz
