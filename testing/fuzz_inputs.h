// How the fuzz targets read one input, shared by the targets and the seed tool: a capture set
// is an options byte, stream 1's length (32-bit little-endian), stream 1 and stream 2; a
// fiscal-memory image is a reader byte, the head's length and the tail's offset (32-bit
// little-endian each), the head and the tail, laid over a 1 MB image of 0xFF bytes, so that a
// seed carries only the written parts of an image; the other targets' inputs are below. Any
// bytes are some input.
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

// ---- inputs of the other fuzz targets ----

// The settings store: the value to write (its length in the first byte) and the store file
// that stands before the write.
struct StoreInput {
  std::string_view value, file;
};

inline std::string EncodeStore(std::string_view file, std::string_view value) {
  const size_t n = std::min<size_t>(value.size(), 255);
  return std::string(1, static_cast<char>(n)) + std::string(value.substr(0, n)) + std::string(file);
}

inline StoreInput DecodeStore(const uint8_t* data, size_t size) {
  StoreInput in;
  if (size == 0) return in;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t n = std::min<size_t>(data[0], rest.size());
  in.value = rest.substr(0, n);
  in.file = rest.substr(n);
  return in;
}

// A Zemic container: its kind ("MF", "MFD", "RZ" by the first byte modulo 3) and its bytes.
// A ".RZ" container holds scanned frames; the stand-in for their decompression takes the
// container as a capture set (EncodeCapture) and writes its two streams.
inline constexpr const char* kZemicKinds[] = {"MF", "MFD", "RZ"};

inline std::string EncodeZemic(uint8_t kind, std::string_view container) {
  return std::string(1, static_cast<char>(kind)) + std::string(container);
}

// The command transport's answers: the model (first byte, an index into kAnswerModels), the
// settings (second byte: bit 0 separator ';' instead of ',', bit 1 IgnorarPoucoPapel "0",
// bit 2 a send that fails, bit 3 a long first-byte wait pending), three operations, then the
// bytes the printer sends as pieces, each a 16-bit little-endian length and its bytes, with a
// silence after each piece.
inline constexpr const char* kAnswerModels[] = {"QM190", "QM270", "QM270T", "QM4400", "QM830",
                                                "QM510", "QM720",  "QM3310T", "BRIV", "DEFAULT"};

// The operations: the low three bits choose one, the other five give its argument.
enum AnswerOperation : uint8_t {
  kPrint,         // a printing command
  kPrintAndWait,  // the same, then the wait for the end of printing
  kQuery,         // a query; the argument is the answer's expected length (0: not known)
  kCapture,       // a long answer into RETORNO.TXT
  kStatus,        // a status request; argument 1: a document check pending
  kEndOfPrint,    // the wait for the end of printing alone
  kReportLine,    // a line of a report already begun (no status request)
  kXor,           // the check byte of the argument's bytes
};

struct AnswerInput {
  uint8_t model = 0, settings = 0;
  uint8_t operations[3] = {};
  std::vector<std::string_view> pieces;
};

inline std::string EncodeAnswers(uint8_t model, uint8_t settings, const uint8_t (&operations)[3],
                                 const std::vector<std::string>& pieces) {
  std::string out{static_cast<char>(model), static_cast<char>(settings), static_cast<char>(operations[0]),
                  static_cast<char>(operations[1]), static_cast<char>(operations[2])};
  for (const std::string& p : pieces) {
    const size_t n = std::min<size_t>(p.size(), 0xFFFF);
    out += static_cast<char>(n);
    out += static_cast<char>(n >> 8);
    out += p.substr(0, n);
  }
  return out;
}

inline AnswerInput DecodeAnswers(const uint8_t* data, size_t size) {
  AnswerInput in;
  uint8_t header[5] = {};
  std::copy(data, data + std::min<size_t>(size, 5), header);
  in.model = header[0];
  in.settings = header[1];
  std::copy(header + 2, header + 5, in.operations);
  for (size_t i = 5; i < size;) {
    const size_t n = i + 1 < size ? (size_t{data[i]} | size_t{data[i + 1]} << 8) : 0;
    i += 2;
    const size_t take = std::min(n, size > i ? size - i : 0);
    if (i <= size) in.pieces.emplace_back(reinterpret_cast<const char*>(data) + i, take);
    i += take;
  }
  return in;
}

}  // namespace testkit::fuzz
