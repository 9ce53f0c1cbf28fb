// Z reports whose second stream lost or gained one byte inside a text of set form: the header's
// serial and CNPJ, a consumer's CPF. A text end made inside one is put back; a character lost
// costs that text (the header's) or the document that took it, never the report, and never
// passes for a clean run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "mfd/descompactar_pfd.h"
#include "platform/dynlib.h"
#include "platform/msgbox.h"
#include "platform/sysstring.h"
#include "testing/decodifica_rz_e2e.h"
#include "testing/capture_writer_rz.h"
#include "testing/files.h"
#include "testing/pfd_encoder.h"

namespace {

namespace fs = std::filesystem;
namespace enc = testkit::pfd;

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00
const std::string kSerie = "QM051000000012345678";

// A coupon naming its consumer, one that names none, a management report and the reduction.
void Captura(testkit::CaptureWriterRZ& w) {
  w.Cabecalho(testkit::CabecalhoDeTeste());
  for (uint32_t k = 0; k < 2; ++k) {
    if (k == 0) testkit::CupomDeUmItem(w, kCarimbo, "123.456.789-09", "JOAO DA SILVA", "RUA A, 1");
    else testkit::CupomDeUmItem(w, kCarimbo + 300);
  }
  w.RelatorioGerencial(kCarimbo + 400, 1);
  w.ReducaoZComCRZ(kCarimbo + 600, 41);
}

class DecodificaRZTextosDeForma : public testkit::DecodificaRZTeste {};

TEST_F(DecodificaRZTextosDeForma, OneByteInATextOfSetFormCostsThatTextOrItsDocumentOnly) {
  testkit::CaptureWriterRZ w;
  Captura(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, sadias] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  ASSERT_TRUE(mensagens.empty()) << mensagens.front();
  const size_t serie = dois.find(kSerie + "\xFF");
  const size_t cnpj = serie + kSerie.size() + 1;
  const size_t cpf = dois.find("123.456.789-09");
  ASSERT_NE(serie, std::string::npos);
  ASSERT_NE(cpf, std::string::npos);

  struct Caso {
    const char* nome;
    size_t byte;
    bool insere;         // a 0xFF put in before the byte; otherwise the byte removed
    std::string aviso;   // what the warning says
    bool semSerie;       // every line carries a blank serial, nothing else changed
    std::string retirado;  // the COO whose lines go, nothing else changed
  };
  const std::vector<Caso> casos = {
      {"a serial character lost", serie + 4, false,
       "numero de serie 'QM05000000012345678' fora da forma em MFD2.bin, byte " + std::to_string(serie) +
           ": campo apagado",
       true, ""},
      {"a text end made inside the serial", serie + 4, true,
       "fim de texto a mais no numero de serie em MFD2.bin, byte " + std::to_string(serie + 4) + ": retirado", false,
       ""},
      {"a text end made inside the CNPJ", cnpj + 3, true,
       "fim de texto a mais no CNPJ do cabecalho em MFD2.bin, byte " + std::to_string(cnpj + 3) + ": retirado", false,
       ""},
      {"a CPF digit lost", cpf + 5, false,
       "registro 026 retirado: CPF/CNPJ do consumidor '123.46.789-09' com 10 digitos em MFD2.bin, byte " +
           std::to_string(cpf),
       false, "000011"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = dois;
    if (c.insere) danificado.insert(c.byte, 1, '\xFF');
    else danificado.erase(c.byte, 1);
    const auto [r, linhas] = RodaFluxos(um, danificado);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(mensagens.size(), 1u);
    if (!mensagens.empty()) {
      EXPECT_NE(mensagens[0].find("ATENCAO: " + c.aviso), std::string::npos) << mensagens[0];
    }
    std::set<std::string> esperadas;
    for (const std::string& l : sadias) {
      if (!c.retirado.empty() && testkit::CooDaLinha(l) == c.retirado) continue;
      std::string e = l;
      if (c.semSerie) {
        ASSERT_EQ(e.substr(3, kSerie.size()), kSerie) << e;
        e.replace(3, kSerie.size(), std::string(kSerie.size(), ' '));
      }
      esperadas.insert(e);
    }
    EXPECT_EQ(linhas, esperadas);
  }
}

}  // namespace
