#include "main/resultado_decodificacao.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "main/delta.h"
#include "main/fzip.h"
#include "testing/files.h"

namespace kestro::ordalix {
namespace {

ResultadoRun Exemplo() {
  ResultadoRun r;
  r.legenda = "Kestro Ordalix v01.00.00 - QM510_12345678";
  r.entrada = "Arquivo (QM510_12345678)";
  r.serie = "12345678";
  r.tipoEntrada = "TDM";
  r.data = "25/12/10 09:30:07";
  r.tipoSaida = "TDM";
  r.nf = "SP - Nota Fiscal Paulista";
  r.assinatura = "SIM";
  r.gerados = {{"Espelho MF", "EMF_12345678_101225093007.txt", "Assinado"},
               {"Arquivo de Log", "LOG_12345678_101225093007.txt", "Não Aplicável"}};
  r.log = "[09:30:07.001]\r\n***** INÍCIO DA DECODIFICAÇÃO *****\r\n[09:30:09.120]\r\nEtapa; com ponto e vírgula\r\n";
  return r;
}

TEST(ResultadoDecodificacaoTest, TextAndItsReading) {
  const ResultadoRun r = Exemplo();
  const std::string texto = TextoResultado(r);
  // After the eight header lines: the row count and one line of three fields per row; an
  // empty state-programme grid still writes its empty first row.
  EXPECT_EQ(texto.substr(0, texto.find("[09")),
            "Kestro Ordalix v01.00.00 - QM510_12345678\r\nArquivo (QM510_12345678)\r\n12345678\r\nTDM\r\n"
            "25/12/10 09:30:07\r\nTDM\r\nSP - Nota Fiscal Paulista\r\nSIM\r\n2\r\n"
            "Espelho MF;EMF_12345678_101225093007.txt;Assinado;\r\n"
            "Arquivo de Log;LOG_12345678_101225093007.txt;Não Aplicável;\r\n1\r\n;;;\r\n");
  const ResultadoRun lido = LeTextoResultado(texto);
  EXPECT_EQ(lido.legenda, r.legenda);
  EXPECT_EQ(lido.assinatura, "SIM");
  EXPECT_EQ(lido.gerados, r.gerados);
  EXPECT_TRUE(lido.notas.empty());
  EXPECT_EQ(lido.log, r.log);
}

TEST(ResultadoDecodificacaoTest, ReadingStaysInsideTheData) {
  // Blanks and control characters around a line go; a row is split from its end, so a
  // first column with ";" stays whole; rows without three fields or with an empty first
  // column are skipped; counts beyond the data stop at its end.
  const std::string texto =
      " Legenda \t\r\nE\r\nS\r\nT\r\nD\r\nO\r\nN\r\nA\r\n4\r\n  a;b;c;d;\r\nsem campos\r\n;x;y;\r\n"
      "Banco MFD;MFD_1.mdb;Não Aplicável;\r\n99999999999\r\nQZ;f;s;\r\n";
  const ResultadoRun r = LeTextoResultado(texto);
  EXPECT_EQ(r.legenda, "Legenda");
  ASSERT_EQ(r.gerados.size(), 2u);
  EXPECT_EQ(r.gerados[0], (LinhaGrade{"a;b", "c", "d"}));
  EXPECT_EQ(r.gerados[1].tipo, "Banco MFD");
  ASSERT_EQ(r.notas.size(), 1u);
  EXPECT_TRUE(r.log.empty());
  EXPECT_EQ(LeTextoResultado("so uma linha").legenda, "so uma linha");
  EXPECT_TRUE(LeTextoResultado("").gerados.empty());
}

TEST(ResultadoDecodificacaoTest, RecordIsDeltaCodedFzipAndOpensBack) {
  std::filesystem::create_directories("temp");
  std::filesystem::create_directories("Saida/QM510/12345678");
  const std::string registro = ".\\Saida\\QM510\\12345678\\Dec_12345678_101225093007.bin";
  ASSERT_TRUE(GravaResultado(Exemplo(), registro));
  EXPECT_FALSE(std::filesystem::exists("temp/Dec.bin"));  // the work file goes

  auto bytes = fzip::Descompacta(testkit::ReadFile("Saida/QM510/12345678/Dec_12345678_101225093007.bin"));
  ASSERT_TRUE(bytes.has_value());
  DecodificaDelta(reinterpret_cast<uint8_t*>(bytes->data()), bytes->size());
  EXPECT_EQ(*bytes, TextoResultado(Exemplo()));

  const auto aberto = AbreResultado(registro);
  ASSERT_TRUE(aberto.has_value());
  EXPECT_EQ(aberto->gerados, Exemplo().gerados);
  EXPECT_EQ(aberto->log, Exemplo().log);
  EXPECT_EQ(aberto->pasta, ".\\Saida\\QM510\\12345678\\");
  EXPECT_FALSE(AbreResultado(".\\Saida\\nada.bin"));
}

}  // namespace
}  // namespace kestro::ordalix
