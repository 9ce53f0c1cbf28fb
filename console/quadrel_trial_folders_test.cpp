// Quadrel end to end: the decoder's repair trials copy a stream into a private folder of the
// work folder, beside the streams, never into the system's temporary folder; a folder a killed
// run left there is gone after the next run, and a run's own trials leave none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

namespace fs = std::filesystem;

class QuadrelPastasDeReparo : public testkit::QuadrelSemMarcasBase {};

std::vector<std::string> PastasDeReparo() {
  std::vector<std::string> achadas;
  std::error_code ec;
  for (fs::directory_iterator it("inst/temp", ec), fim; !ec && it != fim; it.increment(ec))
    if (it->path().filename().string().starts_with("reparo_")) achadas.push_back(it->path().filename().string());
  return achadas;
}

TEST_F(QuadrelPastasDeReparo, TheTrialsRunInTheWorkFolderAndLeaveNothingThere) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();
  // A killed run's trial folder, and a text end out of place whose trials put it right.
  fs::create_directories("inst/temp/reparo_Ab12Cd");
  testkit::WriteFile("inst/temp/reparo_Ab12Cd/MFD2.bin", dois);
  testkit::WriteFile("inst/mfd/QM510_12345678.1", um);
  testkit::WriteFile("inst/mfd/QM510_12345678.2", testkit::BitVirado(dois, 256, 7));
  fs::remove_all("inst/Saida");
  // No system temporary folder to fall back on.
  EXPECT_EQ(RodaComando("TMPDIR=/sem/pasta/temporaria inst/Quadrel QM510_12345678 -nfsp -ad0 </dev/null 2>&1"), 2)
      << saida;
  EXPECT_NE(saida.find("ATENCAO: registro 570 retirado: fim de texto danificado em QM510_12345678.2, byte 256"),
            std::string::npos)
      << saida;
  testkit::SoOPerdido(coosSom, som, somPorArquivo, 101, testkit::DiaDaAmostra35(101));
  EXPECT_TRUE(fs::is_directory("inst/temp/qm510")) << "the work folder is inst/temp";
  EXPECT_EQ(PastasDeReparo(), std::vector<std::string>{});
}

}  // namespace
