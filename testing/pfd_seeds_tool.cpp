// Writes a seed corpus for the decompressor's fuzz target: single blocks and short clean
// streams made by the reference encoder, one file each, into the folder given.
#include <cstdio>
#include <filesystem>
#include <string>

#include "testing/files.h"
#include "testing/pfd_encoder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  const std::string text =
      "CUPOM FISCAL\n001 7891000 ARROZ 5KG 1,000 UN X 21,90 T17,00% 21,90\xFF"
      "TOTAL R$ 21,90\nDINHEIRO 50,00\nTROCO 28,10\xFF";
  const std::string digits = "000000012300000045600000000000789000001000000000021900";
  const unsigned flagSet[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x0B, 0x10, 0x14, 0x20,
                              0x40, 0x54, 0x90, 0xB8, 0xD4, 0xF8, 0xFC};
  int n = 0;
  for (unsigned flags : flagSet) {
    const auto f = static_cast<std::uint8_t>(flags);
    if (auto block = testkit::pfd::EncodeBlock(f, text, 40))
      testkit::WriteFile((folder / ("block" + std::to_string(n++))).string(), *block);
    const std::string stream = testkit::pfd::EncodeStream(1, f, digits, 32) +
                               std::string(2, '\0') + testkit::pfd::EncodeStream(2, f, text, 64);
    testkit::WriteFile((folder / ("stream" + std::to_string(n++))).string(), stream);
  }
  return 0;
}
