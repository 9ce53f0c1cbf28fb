// The Z reduction and the readings: their COO, RZ and LeituraX rows, the E17 and E18
// copies of a reduction, and the day's totals handed back to the decoder's report.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/builders/documentos_mfd.h"
#include "engine/builders/itens_documento.h"
#include "engine/builders/totalizadores_devolvidos.h"
#include "engine/database/day_resets.h"
#include "engine/database/document_rows.h"
#include "engine/database/insercao_preparada.h"
#include "engine/database/item_reception.h"
#include "engine/kestrodec.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

// Kestro_MFD_DadosdoEcf's buffers as the reduction prepares them; only the grand total
// at the start of the next day (the 29th) is used.
constexpr std::array<size_t, 30> kLargurasDadosEcf{50, 10, 100, 100, 300, 200, 5,  100, 100, 500,
                                                   500, 500, 100, 800, 30,  40,  40, 40,  10,  20,
                                                   10, 5,   5,   10,  20,  5,   5,  100, 20,  30};
constexpr size_t kGTInicioDia = 28;

std::string GTInicioDia() {
  std::vector<BufferKestroDec> b;
  b.reserve(kLargurasDadosEcf.size());
  for (size_t largura : kLargurasDadosEcf) b.emplace_back(largura);
  auto d = [&](size_t i) { return b[i].data(); };
  Requer(KestroDec().DadosEcf, "Kestro_MFD_DadosdoEcf")(
      d(0), d(1), d(2), d(3), d(4), d(5), d(6), d(7), d(8), d(9), d(10), d(11), d(12), d(13), d(14), d(15), d(16),
      d(17), d(18), d(19), d(20), d(21), d(22), d(23), d(24), d(25), d(26), d(27), d(28), d(29));
  const std::string texto = b[kGTInicioDia].Texto();
  return texto.substr(0, texto.find('\0'));
}

// On the table's first row, run behind: opening the table would wait for every write queued.
void GravaGTInicioDia(const std::string& gt) {
  const dao::Value valor(gt);
  ExecutaDepois(
      ComandoPreparado("UPDATE DadosECF SET GTInicioDia = ? WHERE rowid = (SELECT min(rowid) FROM DadosECF)"),
      &valor, 1);
}

void GravaDocumento() {
  const auto& c = Estado().Campos;
  GravaCOO(c[2], ExtraiData(c[0]), ExtraiHora(c[0]), std::to_string(Estado().CodigoAtual), c[1]);
}

}  // namespace

void TrataReducaoZ(MontagemMFD& m) {
  auto& estado = Estado();
  SeparaCampos(5);
  const std::string crz = estado.Campos[3];
  const std::string dataMovimento = estado.Campos[4];
  const std::string coo = estado.Campos[2];
  GravaDocumento();
  GravaCRZ(crz);
  GravaRZ(crz, dataMovimento, coo);
  if (!std::exchange(m.DiaIncompleto, false)) {
    GravaE17(crz);
    GravaE18(crz);
  } else {
    // Summed without a withdrawn document, they are not the printer's: left out, and told.
    AvisoDeMontagem("ATENCAO: Banco MFD: reducao Z CRZ " + crz +
                    ": documento do dia retirado, os totais do dia por totalizador nao fiscal e por meio de "
                    "pagamento nao foram gravados");
  }
  GravaGTInicioDia(GTInicioDia());
  DevolveTotalizadores(kestro::TipoRelatorio::Z, TotalizadoresReducaoZ());
  m.ParesDevidos = false;
  ZeraAcumuladores();
}

void TrataLeitura(MontagemMFD& m) {
  auto& estado = Estado();
  SeparaCampos(3);
  GravaDocumento();
  m.CooAtual = estado.Campos[2];
  const int16_t codigo = estado.CodigoAtual;
  // The reading's times come in the next item, whatever its code.
  AguardaRegistro(estado.CodigoAtual, estado.Linha);
  SeparaCampos(4);
  auto& tabela = estado.Tabela;
  tabela = estado.BancoDados.OpenRecordset("Select * From LeituraX");
  tabela.AddNew();
  tabela.Set("TempoDoc", estado.Campos[0]);
  tabela.Set("TempoOperacional", estado.Campos[1]);
  tabela.Set("TempoImprimindo", estado.Campos[2]);
  tabela.Set("RZRestantes", estado.Campos[3]);
  tabela.Set("COO", m.CooAtual);
  tabela.Update();
  tabela.Close();
  // Only the X reading's report takes the totals; after 4 and 6 no decoder would take
  // them and the hand-back would wait for ever.
  if (codigo == 48) DevolveTotalizadores(kestro::TipoRelatorio::X, TotalizadoresLeitura());
  m.ParesDevidos = false;
}

}  // namespace MBancoMFD
