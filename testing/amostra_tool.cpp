// Writes the sample capture set "<name>.1" to "<name>.4" into a folder: the two detail-tape
// streams from a text description, a clean 52-byte status member and a fiscal-memory image
// made by the image builder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/capture_description.h"
#include "testing/files.h"
#include "testing/sample_images.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <description> <folder> <set name>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path pasta = argv[2];
  const std::string nome = argv[3];
  std::error_code ec;
  fs::create_directories(pasta, ec);
  std::ifstream descricao(argv[1]);
  if (!descricao) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const fs::path trabalho = pasta / (nome + ".tmp");
  fs::create_directories(trabalho, ec);
  std::string erro;
  if (!testkit::EscreveDescricao(descricao, trabalho.string(), erro)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], erro.c_str());
    return 1;
  }
  fs::rename(trabalho / "MFD1.bin", pasta / (nome + ".1"), ec);
  if (!ec) fs::rename(trabalho / "MFD2.bin", pasta / (nome + ".2"), ec);
  fs::remove_all(trabalho);
  if (ec) {
    std::fprintf(stderr, "cannot write the streams: %s\n", ec.message().c_str());
    return 1;
  }
  testkit::WriteFile((pasta / (nome + ".3")).string(), std::string(52, '\0'));
  testkit::SampleImageThreeUsers().Save((pasta / (nome + ".4")).string());
  return 0;
}
