// Reference encoder of the compressed detail-tape format of Z reports, written from the
// format: run-length pairs, block sort with an end symbol, move-to-front, 16-bit
// arithmetic coding (adaptive or fixed tables), block headers and 900-byte frames.
// Tests and the benchmark use it to make inputs for the decompressor.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testkit::pfd {

// Flag byte bits.
inline constexpr std::uint8_t kT1 = 0x01;        // arithmetic, numeric table (alone: no transforms)
inline constexpr std::uint8_t kT2 = 0x02;        // arithmetic, text table (alone: no transforms)
inline constexpr std::uint8_t kT3 = 0x04;        // arithmetic, block-sorted table; implies move-to-front
inline constexpr std::uint8_t kAdaptive = 0x08;  // arithmetic, adaptive model (takes precedence)
inline constexpr std::uint8_t kBlockSort = 0x10;
inline constexpr std::uint8_t kMoveToFront = 0x20;
inline constexpr std::uint8_t kRunLength = 0x40;
inline constexpr std::uint8_t kRunLengthBeforeSort = 0x80;  // only with kBlockSort

enum class Model { Adaptive, T1, T2, T3 };

// The 258 symbol counts of a fixed table (index 0 unused, index 257 the end symbol).
std::array<std::uint16_t, 258> TableCounts(Model model);

// Single stages, as the decoder undoes them.
std::string RunLengthEncode(std::string_view data);
std::string MoveToFrontEncode(std::string_view data);
// Segments of at most maxSegment input bytes each: length, last column, primary index
// and end-symbol position (16-bit little-endian).
std::string BlockSortEncode(std::string_view data, std::size_t maxSegment = 65534);
std::string ArithmeticEncode(std::string_view data, Model model);

// Flag byte followed by the coded data; empty when a stage's output or the block would
// exceed the format's limits (10240 bytes a stage, 8500 a block).
std::optional<std::string> EncodeBlock(std::uint8_t flags, std::string_view data,
                                       std::size_t maxSegment = 65534);

// Two-byte big-endian header: bit 15 set for stream 2.
std::string BlockHeader(int stream, std::size_t length);

// All of data as headed blocks of one stream, each block taking up to chunk input bytes
// (fewer when a block would not fit).
std::string EncodeStream(int stream, std::uint8_t flags, std::string_view data,
                         std::size_t chunk = 4096, std::size_t maxSegment = 65534);

// Clean stream into 900-byte frames: a sequence byte counted from 0 and 899 data bytes, the
// last frame filled with zero bytes.
std::string Frames(std::string_view clean);

}  // namespace testkit::pfd
