// Writes the seed corpus of one fuzz target into a folder, one input a file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "testing/capture_seeds.h"
#include "testing/files.h"
#include "testing/fuzz_seeds.h"

int main(int argc, char** argv) {
  // Exactly two arguments are needed, the target name and the output folder; any other count
  // prints the usage and exits with status 2.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s captura_mfd|captura_rz|imagem_mf|xml_cupom|store|zemic|transport <folder>\n",
                 argv[0]);
    return 2;
  }
  const std::string target = argv[1];
  // The chained conditionals match the target name exactly, and a name that matches none of them
  // yields an empty list.
  const testkit::Seeds seeds = target == "captura_mfd"  ? testkit::DetailTapeSeeds()
                               : target == "captura_rz" ? testkit::ZReportSeeds()
                               : target == "imagem_mf"  ? testkit::ImageSeeds()
                               : target == "xml_cupom"  ? testkit::XmlCouponSeeds()
                               : target == "store"      ? testkit::StoreSeeds()
                               : target == "zemic"      ? testkit::ZemicSeeds()
                               : target == "transport"  ? testkit::AnswerSeeds()
                                                        : testkit::Seeds{};
  // An empty list is taken to mean an unknown target, so a known target whose list came back empty
  // would get the same message.
  if (seeds.empty()) {
    std::fprintf(stderr, "unknown target: %s\n", target.c_str());
    return 2;
  }
  const std::filesystem::path folder(argv[2]);
  std::filesystem::create_directories(folder);
  // Each seed becomes one file in the folder, named by its seed name and holding its input.
  for (const auto& [name, input] : seeds) testkit::WriteFile((folder / name).string(), input);
  return 0;
}
