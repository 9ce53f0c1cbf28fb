/*
 * Tests for MappedFile: a created file has exactly the requested size and holds the view's bytes;
 * a zero size or a missing folder fails with an error; a second creator fails with EWOULDBLOCK
 * while the first holds the file and does not shrink it; and in temporary mode the final name
 * stays untouched until Commit, with no entry left behind either way.
 */
#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads the whole file as raw bytes; a missing file gives an empty string.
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
  // Each byte holds i cut to eight bits, so byte 1023 holds 1023 mod 256 = 255.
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

TEST(MappedFile, ASecondCreateWhileAnotherHoldsTheFileFailsAndLeavesIt) {
  platform::MappedFile first;
  ASSERT_TRUE(first.Create("image.bin", 4096));
  first.data()[4095] = 0x5A;
  platform::MappedFile second;
  // The upper-case name still reaches the same file, so only the lock refusal can give EWOULDBLOCK
  // here.
  EXPECT_FALSE(second.Create("IMAGE.BIN", 1024));
  EXPECT_EQ(second.lastError(), EWOULDBLOCK);
  EXPECT_FALSE(second.IsOpen());
  // Neither shrunk nor emptied: the first one's view still reaches its last byte.
  EXPECT_EQ(std::filesystem::file_size("image.bin"), 4096u);
  EXPECT_EQ(first.data()[4095], 0x5A);
  EXPECT_TRUE(first.Close());
  // The first Close dropped the lock with its descriptor, so this create succeeds.
  EXPECT_TRUE(second.Create("image.bin", 1024));  // free again
}

TEST(MappedFile, ATemporaryFileReplacesTheFinalNameOnlyOnCommit) {
  {
    std::ofstream old("image.bin", std::ios::binary);
    old << "earlier image";
  }
  auto entries = [] {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++n;
    return n;
  };
  const int before = entries();
  {  // abandoned, by Close or by going out of scope: the final name as it was, nothing left
    platform::MappedFile f;
    ASSERT_TRUE(f.CreateTemporary("image.bin", 1024));
    std::fill(f.data(), f.data() + f.size(), 0xFF);
    EXPECT_EQ(Read("image.bin"), "earlier image");
    EXPECT_TRUE(f.Close());
    // After Close the descriptor is -1, so Commit fails with EBADF.
    EXPECT_FALSE(f.Commit());
    // Left open on purpose: the destructor's Close must abandon this temporary too.
    ASSERT_TRUE(f.CreateTemporary("image.bin", 1024));
  }
  EXPECT_EQ(Read("image.bin"), "earlier image");
  // An unchanged entry count shows that no hidden temporary was left.
  EXPECT_EQ(entries(), before);

  platform::MappedFile f;
  ASSERT_TRUE(f.CreateTemporary("image.bin", 2048));
  for (size_t i = 0; i < f.size(); ++i) f.data()[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(f.Commit());
  EXPECT_FALSE(f.IsOpen());
  const std::string bytes = Read("image.bin");
  ASSERT_EQ(bytes.size(), 2048u);
  // 300 mod 256 = 44.
  EXPECT_EQ(static_cast<uint8_t>(bytes[300]), 300 % 256);
  EXPECT_EQ(entries(), before);
  EXPECT_FALSE(f.CreateTemporary("no such folder/image.bin", 1024));
  EXPECT_NE(f.lastError(), 0);
}

}  // namespace
