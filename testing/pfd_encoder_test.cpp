// The reference encoder against vectors worked out by hand from the format, so that the
// round trips with the decompressor do not rest on the encoder alone.
#include "testing/pfd_encoder.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace testkit::pfd {
namespace {

using namespace std::string_literals;

TEST(PfdEncoder, FixedTablesHaveTheirTotals) {
  const auto total = [](Model m) {
    const auto t = TableCounts(m);
    return std::accumulate(t.begin(), t.end(), 0);
  };
  EXPECT_EQ(total(Model::T1), 8000);
  EXPECT_EQ(total(Model::T2), 16022);
  EXPECT_EQ(total(Model::T3), 16139);
  EXPECT_EQ(TableCounts(Model::T2)[33], 1200);  // the blank
  EXPECT_EQ(TableCounts(Model::T2)[98], TableCounts(Model::T2)[66]);
}

TEST(PfdEncoder, StagesMatchHandWorkedVectors) {
  struct Case {
    const char* name;
    std::string got, want;
  } cases[] = {
      {"run of five and a single", RunLengthEncode("AAAAAB"), "AA\x03" "B"s},
      {"pair without extra copies", RunLengthEncode("AA"), "AA\x00"s},
      {"leading zeros pair with the start value", RunLengthEncode("\0\0\0"s), "\x00\x02"s},
      {"run of three", RunLengthEncode("AAA"), "AA\x01"s},
      {"run longer than one count", RunLengthEncode(std::string(300, 'x')),
       "xx\xFF" "xx\x29"s},
      {"move to front", MoveToFrontEncode("\x01\x00\x00"s), "\x01\x01\x00"s},
      // Rotations of "banana" + end (end sorts last): a-rows 1,3,5, b-row 0, n-rows 2,4, end.
      {"block sort of banana", BlockSortEncode("banana"),
       "\x07\x00" "bnn\x00" "aaa" "\x00\x00" "\x03\x00"s},
      {"block sort of nothing", BlockSortEncode(""), "\x01\x00\x00\x00\x00\x00\x00"s},
      // Adaptive model: the end symbol alone is 8 zero bits, then the closing 0 and 1.
      {"arithmetic, end only", ArithmeticEncode("", Model::Adaptive), "\x00\x02"s},
      // Byte 0 is index 1 with 256/257 of the range: eight 1 bits, then as above.
      {"arithmetic, one zero byte", ArithmeticEncode("\0"s, Model::Adaptive), "\xFF\x00\x02"s},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(PfdEncoder, BlocksHeadersAndFrames) {
  EXPECT_EQ(BlockHeader(2, 4), "\x80\x04"s);
  EXPECT_EQ(BlockHeader(1, 8500), "\x21\x34"s);
  EXPECT_EQ(*EncodeBlock(0x00, "ABC"), "\x00" "ABC"s);
  EXPECT_FALSE(EncodeBlock(0x00, std::string(8500, 'x')));  // flag byte + 8500 > 8500
  EXPECT_TRUE(EncodeBlock(0x00, std::string(8499, 'x')));

  const std::string frames = Frames(std::string(900, 'd'));
  ASSERT_EQ(frames.size(), 1800u);
  EXPECT_EQ(frames[0], '\x00');
  EXPECT_EQ(frames[900], '\x01');
  EXPECT_EQ(frames.substr(901, 1), "d");
  EXPECT_EQ(frames.substr(902), std::string(898, '\0'));
}

}  // namespace
}  // namespace testkit::pfd
