#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MappedFile, WhatTheViewHoldsReachesAFileOfTheGivenSize) {
  {
    std::ofstream old("image.bin", std::ios::binary);
    old << std::string(3000, 'x');  // an older, longer file of the name is replaced
  }
  platform::MappedFile f;
  ASSERT_TRUE(f.Create("image.bin", 1024));
  ASSERT_EQ(f.size(), 1024u);
  for (size_t i = 0; i < f.size(); ++i) f.data()[i] = static_cast<uint8_t>(i);
  EXPECT_TRUE(f.Close());
  const std::string bytes = Read("image.bin");
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1023]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[7]), 7);
}

TEST(MappedFile, AMissingFolderOrAnEmptySizeFails) {
  platform::MappedFile f;
  EXPECT_FALSE(f.Create("no such folder/image.bin", 1024));
  EXPECT_NE(f.lastError(), 0);
  EXPECT_FALSE(f.Create("empty.bin", 0));
  EXPECT_FALSE(f.IsOpen());
}

}  // namespace
