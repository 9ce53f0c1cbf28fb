// Builds the two detail-tape stream files (MFD1.bin, MFD2.bin) from a short text description
// (see testing/capture_description.h), for samples and hand checks of the decoder.
#include <fstream>
#include <iostream>

#include "testing/capture_description.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: capture_writer_tool DESCRIPTION_FILE OUTPUT_FOLDER\n";
    return 1;
  }
  std::ifstream descricao(argv[1]);
  if (!descricao) {
    std::cerr << "cannot open " << argv[1] << "\n";
    return 1;
  }
  std::string erro;
  if (!testkit::EscreveDescricao(descricao, argv[2], erro)) {
    std::cerr << argv[1] << ": " << erro << "\n";
    return 1;
  }
  return 0;
}
