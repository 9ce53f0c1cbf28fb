// The Z-report run end to end: a ".5" member made by the test kit's Z-report writer and the
// reference encoder, decompressed into the work folder as the window program's step VII
// prepares it, and decoded by the engine library bound by name as the front ends bind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/decodifica_rz.h"
#include "engine/database/banco_dados.h"
#include "engine/kestrodec.h"
#include "engine/messages.h"
#include "engine/variaveis.h"
#include "mfd/dados_impressora.h"
#include "mfd/descompactar_pfd.h"
#include "platform/dao.h"
#include "platform/dynlib.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sysstring.h"
#include "testing/decodifica_rz_e2e.h"
#include "testing/capture_writer_rz.h"
#include "testing/files.h"
#include "testing/linhas_banco.h"
#include "testing/pfd_encoder.h"

namespace {

namespace fs = std::filesystem;
using Tabela = testkit::TabelaTexto;

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00
const char* const kTrabalho = "temp/qm510/ReducaoZ";

using testkit::CupomAteOTotal;

// The warning names the frames member and a range of its bytes that holds the damaged one.
void ConfereQuadrosDanificados(const std::string& m, size_t byte) {
  const size_t onde = m.find("quadros danificados em QM510_12345678.5, bytes ");
  ASSERT_NE(onde, std::string::npos) << m;
  size_t de = 0, ate = 0;
  ASSERT_EQ(std::sscanf(m.c_str() + onde + 47, "%zu a %zu", &de, &ate), 2) << m;
  EXPECT_LE(de, byte) << m;
  EXPECT_GE(ate, byte) << m;
}

// The report's header and its first coupon, of one item of 5,00 paid with 10,00.
void PrimeiroCupom(testkit::CaptureWriterRZ& w) {
  testkit::CabecalhoRZ c = testkit::CabecalhoDeTeste();
  c.campoImpressora = "010210";
  w.Cabecalho(c);
  CupomAteOTotal(w, kCarimbo, "123.456.789-09", "JOAO DA SILVA", "RUA A, 1");
  w.Pagamento(1, 1000);
  w.Fechamento(95, 500);
}

// A day's Z report: a coupon, a cancelled coupon and its cancellation, a management
// report and the reduction.
void Captura(testkit::CaptureWriterRZ& w) {
  PrimeiroCupom(w);
  CupomAteOTotal(w, kCarimbo + 300);
  w.Fechamento(30, 500);
  w.Documento(29, kCarimbo + 360);
  w.RelatorioGerencial(kCarimbo + 400, 1);
  w.ReducaoZComCRZ(kCarimbo + 600, 41);
}

class DecodificaRZE2E : public testkit::DecodificaRZTeste {
 protected:
  void SetUp() override {
    DecodificaRZTeste::SetUp();
    testkit::CaptureWriterRZ w;
    Captura(w);
    GravaMembro(w.Fluxos().fluxo1(), w.Fluxos().fluxo2());
  }

  // A run on a member of these two streams, handed to the decode as stream files of their own
  // (their bytes are the places it names): its result, and the record file it wrote.
  std::pair<int16_t, std::string> RodaMembro(const std::string& fluxo1, const std::string& fluxo2) {
    GravaMembro(fluxo1, fluxo2);
    PreparaPasta(true);
    FluxosSemQuadros();
    mensagens.clear();
    const int16_t r = Decodifica();
    return {r, testkit::ReadFile(std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt")};
  }

  static Tabela Linhas(const std::string& consulta, std::initializer_list<const char*> colunas) {
    return testkit::LinhasBanco(std::string(kTrabalho) + "/Z.mdb", consulta, colunas);
  }
};

TEST_F(DecodificaRZE2E, AScannedReportGivesItsDatabaseAndItsRecordFile) {
  PreparaPasta(true);
  // A copy left by an earlier run is replaced by an empty one.
  testkit::WriteFile(std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.mdb", "velho");
  ASSERT_EQ(Decodifica(), -1);
  EXPECT_TRUE(mensagens.empty()) << mensagens.front();

  EXPECT_EQ(Linhas("Select * From COO ORDER BY Id", {"COO", "TipoDocumento", "HoraFinal", "CRZ", "GRG"}),
            (Tabela{{"000011", "26", "08:31:35", "<null>", "<null>"},
                    {"000012", "26", "08:35:30", "<null>", "<null>"},
                    {"000013", "29", "<null>", "<null>", "<null>"},
                    {"000014", "45", "<null>", "<null>", "1"},
                    {"000015", "2", "<null>", "000041", "<null>"}}));
  EXPECT_EQ(Linhas("Select * From CupomFiscal ORDER BY Id", {"COO", "Cancelado"}),
            (Tabela{{"000011", "False"}, {"000012", "True"}, {"000013", "False"}}));
  // The printer data of the report, the printer number of the extended data among them.
  // The report carries no software or registration date: the values stored are zeros.
  EXPECT_EQ(Linhas("Select * From DadosECF", {"NumeroSerie", "NumeroECF", "Data_Movimento", "DataSb", "HoraSb",
                                             "DataUsr", "HoraUsr", "CROUsr"}),
            (Tabela{{"QM051000000012345678", "001", "010210", "00000000", "000000", "00000000", "000000",
                     "000   "}}));

  std::string junto;
  for (const char* nome : {"E1.txt", "E2.txt", "E14.txt", "E15.txt", "E16.txt"}) {
    const std::string arquivo = std::string(kTrabalho) + "/AtoCotep/" + nome;
    ASSERT_TRUE(fs::exists(arquivo)) << nome;
    junto += testkit::ReadFile(arquivo);
  }
  EXPECT_EQ(testkit::ReadFile(std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt"), junto);
  EXPECT_EQ(junto.substr(0, 3), "E01");
  EXPECT_NE(junto.find("RZ 000041000041201002012010020101."), std::string::npos);
  dao::Database ato;
  ato.Open(std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.mdb");
  EXPECT_TRUE(ato.OpenRecordset("Select * From E14").Eof());
}

// A model code the report's header table does not hold is damage: the run ends with its
// warning result and says where; every document is stored and written, the model field of
// the records blank rather than a guessed model.
TEST_F(DecodificaRZE2E, AnUnknownModelCodeIsDamage) {
  const auto roda = [this] {
    PreparaPasta(true);
    FluxosSemQuadros();
    mensagens.clear();
    const int16_t r = Decodifica();
    std::vector<std::string> linhas;
    const std::string ato = testkit::ReadFile(std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt");
    for (size_t inicio = 0, fim; (fim = ato.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
      linhas.push_back(ato.substr(inicio, fim - inicio));
    return std::make_pair(r, linhas);
  };
  testkit::CaptureWriterRZ w;
  Captura(w);
  std::string um = w.Fluxos().fluxo1();
  const auto [r0, sadias] = roda();
  ASSERT_EQ(r0, -1);
  ASSERT_EQ(um.compare(0, 5, "10053"), 0);
  um[0] = '0';
  GravaMembro(um, w.Fluxos().fluxo2());
  const auto [r, linhas] = roda();
  EXPECT_EQ(r, 1);
  ASSERT_FALSE(mensagens.empty());
  EXPECT_NE(mensagens.front().find("ATENCAO: codigo de modelo desconhecido '00053' em MFD1.BIN, byte 0"),
            std::string::npos)
      << mensagens.front();
  ASSERT_EQ(linhas.size(), sadias.size());
  constexpr size_t kLargura = 20;
  for (size_t i = 0; i < linhas.size(); ++i) {
    std::string l = linhas[i];
    const size_t modelo = l.compare(0, 3, "E01") == 0 ? 51 : 24;
    ASSERT_GT(l.size(), modelo + kLargura) << l;
    EXPECT_EQ(l.substr(modelo, kLargura), std::string(kLargura, ' ')) << l;
    l.replace(modelo, kLargura, sadias[i].substr(modelo, kLargura));
    EXPECT_EQ(l, sadias[i]);
  }
}

// A report whose capture was cut after a coupon and a management report: both are stored
// and written, nothing of the cut record is (no reduction dated 01/01/2000 with CRZ 0), and
// the run ends with its warning result and says where the capture was cut.
TEST_F(DecodificaRZE2E, ACutCaptureKeepsItsWholeDocumentsAndWarns) {
  struct Caso {
    const char* nome;
    std::function<void(testkit::CaptureWriterRZ&)> corte;
  };
  auto venda = [](testkit::CaptureWriterRZ& w) {
    w.Cupom(26);
    w.Abertura(kCarimbo + 300);
    w.SubCodigo(2);
    w.Fluxos().Texto("7891234567890");
    w.Fluxos().Texto("KG");
  };
  const std::vector<Caso> casos = {
      {"inside an item's fields",
       [venda](testkit::CaptureWriterRZ& w) {
         venda(w);
         w.Fluxos().Digitos("010");
         w.Fluxos().Bytes1("00000");
       }},
      {"one byte into a rate index",
       [venda](testkit::CaptureWriterRZ& w) {
         venda(w);
         w.Fluxos().Bytes1("0");
       }},
      {"right after a record type", [](testkit::CaptureWriterRZ& w) { w.Tipo(3); }},
      {"inside a reduction's date",
       [](testkit::CaptureWriterRZ& w) {
         w.Tipo(3);
         w.Fluxos().Bytes1("03183");
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    testkit::CaptureWriterRZ w;
    PrimeiroCupom(w);
    w.RelatorioGerencial(kCarimbo + 200, 1);
    c.corte(w);
    GravaMembro(w.Fluxos().fluxo1(), w.Fluxos().fluxo2());
    PreparaPasta(true);
    FluxosSemQuadros();
    mensagens.clear();
    ASSERT_EQ(Decodifica(), 1);
    EXPECT_EQ(mensagens, std::vector<std::string>{"\r\n\r\nATENCAO: captura cortada em MFD1.BIN, byte " +
                                                  std::to_string(w.Fluxos().TamanhoFluxo1()) +
                                                  ": o registro incompleto foi descartado."});
    EXPECT_EQ(Linhas("Select * From COO ORDER BY Id", {"COO", "TipoDocumento", "Data"}),
              (Tabela{{"000011", "26", "01/02/2010"}, {"000012", "45", "01/02/2010"}}));
    const std::string ato = testkit::ReadFile(std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt");
    EXPECT_EQ(ato.find("20000101"), std::string::npos);
    EXPECT_NE(ato.find("\r\nE14"), std::string::npos);
    EXPECT_NE(ato.find("\r\nE16"), std::string::npos);
  }

  // Stream 2 cut inside a coupon's text, stream 1 whole: the coupon read so far is withdrawn
  // too, as the warning says; the texts before the cut stand.
  testkit::CaptureWriterRZ w;
  PrimeiroCupom(w);
  w.RelatorioGerencial(kCarimbo + 200, 1);
  venda(w);
  w.Fluxos().Digitos("010");
  w.Fluxos().Bytes1("00000");
  const std::string dois = w.Fluxos().fluxo2();
  ASSERT_EQ(dois.substr(dois.size() - 3), "KG\xFF");
  GravaMembro(w.Fluxos().fluxo1(), dois.substr(0, dois.size() - 2));
  PreparaPasta(true);
  FluxosSemQuadros();
  mensagens.clear();
  ASSERT_EQ(Decodifica(), 1);
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_NE(mensagens[0].find("ATENCAO: captura cortada em MFD2.bin, byte " + std::to_string(dois.size() - 2) +
                              ": o registro incompleto foi descartado"),
            std::string::npos)
      << mensagens[0];
  EXPECT_EQ(Linhas("Select * From COO ORDER BY Id", {"COO", "TipoDocumento"}),
            (Tabela{{"000011", "26"}, {"000012", "45"}}));
  EXPECT_EQ(Linhas("Select * From CupomFiscal ORDER BY Id", {"COO"}), (Tabela{{"000011"}}));
}

// A report holding every kind of document the layout has, and where each starts in both
// streams: coupons (an item surcharge, a cancelled item, a cancelled subtotal surcharge), a
// coupon cancellation, a reading, a management report, a non-fiscal voucher, a credit
// voucher and its reversal, a withdrawal, a supply and the reduction.
struct Posicao {
  uint64_t um, dois;
};
// itemDoAcrescimo: the item the second coupon's surcharge names (one it does not have is a
// misread digit, which the database could not store either).
std::vector<Posicao> CapturaCompleta(testkit::CaptureWriterRZ& w, int itemDoAcrescimo = 1) {
  std::vector<Posicao> p;
  PrimeiroCupom(w);
  const std::vector<std::function<void()>> documentos = {
      [&] { testkit::CupomComAjustes(w, kCarimbo + 300, itemDoAcrescimo); },
      [&] { w.Documento(29, kCarimbo + 360); },
      [&] { w.LeituraX(48, kCarimbo + 400); },
      [&] { w.RelatorioGerencial(kCarimbo + 450, 1); },
      [&] { w.Documento(38, kCarimbo + 500); },
      [&] { w.Voucher(31, kCarimbo + 520, 2); },
      [&] { w.EstornoVoucher(kCarimbo + 540); },
      [&] { w.Documento(41, kCarimbo + 560); },
      [&] { w.Documento(57, kCarimbo + 580); },
      [&] { w.ReducaoZComCRZ(kCarimbo + 600, 41); },
  };
  for (const auto& documento : documentos) {
    p.push_back({w.Fluxos().TamanhoFluxo1(), w.Fluxos().TamanhoFluxo2()});
    documento();
  }
  return p;
}

// Stream 2 cut anywhere in the report, stream 1 whole: a longer stream 2 never keeps fewer
// documents, those that take no texts after the cut are written, and the warning names the
// byte where the stream ends or a stretch before it, never a stretch that ends before it starts.
TEST_F(DecodificaRZE2E, ALongerCutOfTheTextsNeverKeepsLess) {
  testkit::CaptureWriterRZ w;
  const std::vector<Posicao> p = CapturaCompleta(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  // From the first coupon's texts (the header's before them) to the end of stream 2.
  const size_t inicio = dois.find("123.456.789-09");
  ASSERT_NE(inicio, std::string::npos);
  size_t anterior = 0;
  for (size_t corte = inicio; corte < dois.size(); corte += 3) {
    SCOPED_TRACE("cut at " + std::to_string(corte));
    const auto [r, ato] = RodaMembro(um, dois.substr(0, corte));
    ASSERT_EQ(r, 1);
    const std::set<std::string> linhas = LinhasDeRegistro(ato);
    EXPECT_GE(linhas.size(), anterior);
    anterior = linhas.size();
    // The reduction takes no texts: it stands whatever the cut.
    EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(), [](const std::string& l) { return l.find("RZ2010") != std::string::npos; }), 1);
    ASSERT_FALSE(mensagens.empty());
    size_t de = 0, ate = 0;
    const size_t onde = mensagens[0].find("dano entre os bytes ");
    if (onde != std::string::npos) {
      ASSERT_EQ(std::sscanf(mensagens[0].c_str() + onde + 20, "%zu e %zu", &de, &ate), 2) << mensagens[0];
      EXPECT_LE(de, ate) << mensagens[0];
      EXPECT_LT(ate, corte) << mensagens[0];
    }
  }
  EXPECT_GE(anterior, 8u);
  (void)p;
}

// A warning that names a stretch of a member ("<member> nao puderam ser alinhados, dano entre
// os bytes A e B") names the one the damaged byte is in.
void NomeiaOByte(const std::string& aviso, const std::string& membro, size_t byte) {
  const std::string chave = membro + " nao puderam ser alinhados, dano entre os bytes ";
  const size_t onde = aviso.find(chave);
  ASSERT_NE(onde, std::string::npos) << aviso;
  size_t de = 0, ate = 0;
  ASSERT_EQ(std::sscanf(aviso.c_str() + onde + chave.size(), "%zu e %zu", &de, &ate), 2) << aviso;
  EXPECT_LE(de, byte) << aviso;
  EXPECT_GE(ate, byte) << aviso;
}

// Damage other than a cut of its streams, one case each, on the Z road: without marks the
// decode cannot go on in step after damage, so it ends there with the warning, every
// document before the damaged one written and none after; a record the database cannot store
// ends the build the same way; a header that is not whole gives no document; a scan cut
// inside its only frame says so.
TEST_F(DecodificaRZE2E, DamageOtherThanACutKeepsTheDocumentsBeforeIt) {
  testkit::CaptureWriterRZ w;
  const std::vector<Posicao> p = CapturaCompleta(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  // The record lines of a run (the header records left out), and its result and messages.
  const auto roda = [this](const std::string& a, const std::string& b) {
    const auto [r, ato] = RodaMembro(a, b);
    return std::make_tuple(r, LinhasDeRegistro(ato), mensagens);
  };
  const auto [r0, referencia, m0] = roda(um, dois);
  ASSERT_EQ(r0, -1) << (m0.empty() ? "" : m0.front());
  const std::string listagemSa = testkit::ReadFile(std::string(kTrabalho) + "/MFD.txt");
  const auto com = [](std::string s, size_t i, char c) {
    s[i] = c;
    return s;
  };
  constexpr size_t kNenhum = SIZE_MAX;
  struct Caso {
    const char* nome;
    std::string um, dois;
    size_t danificado;  // of p: the run on the streams cut where it starts (kNenhum: none before it)
    std::string aviso;
  };
  const Posicao& cupom = p[0];
  const Posicao& leitura = p[2];
  testkit::CaptureWriterRZ semItem;
  CapturaCompleta(semItem, 5);
  const std::vector<Caso> casos = {
      // An adjustment of an item the coupon never sold (the database could not store it): the
      // coupon is withdrawn and the decode reads on (below).
      {"an adjustment of an item not sold", semItem.Fluxos().fluxo1(), semItem.Fluxos().fluxo2(), 0,
       "ATENCAO: cupom com ajuste do item 005, que nao foi vendido em MFD1.BIN, byte "},
      // Put right, the reading's type reads the reading, which goes alone (the table of
      // AFieldDamagedInPlaceCostsItsRecordOnly tells which documents stay).
      {"a flipped bit in a type digit", com(um, leitura.um, '1'), dois, 0,
       "ATENCAO: registro retirado (byte trocado): o resto lido em passo ate o fim dos dois fluxos em MFD1.BIN, byte " +
           std::to_string(leitura.um)},
      // A digit of the second coupon's payment line read as another sub-code: the coupon ends
      // there without its closing and its tail reads as registers up to a type that is none.
      // Put right, that digit reads the rest in step: the coupon goes alone.
      {"a coupon's payment line misread as registers", com(um, cupom.um + 221, '0'), dois, 0,
       "ATENCAO: registro retirado (byte trocado): o resto lido em passo ate o fim dos dois fluxos em MFD1.BIN, byte " +
           std::to_string(cupom.um + 221)},
      // The kind digit of the header's first rate, the one the coupons sell on: model (5),
      // printer field (6), four digits, the ECF number (3), four counters (6 each), the version
      // (6) and the two decimals digits come before it. The first coupon's item names a slot
      // of no kind.
      {"a rate of the header with no kind", com(um, 50, '0'), dois, kNenhum,
       "Registro 026 com indice de aliquota fora da tabela"},
      // The opening: type, sub-code, then the ten digits of its time stamp.
      {"a coupon's date digit made a non-digit", com(um, cupom.um + 3 + 2 + 4, '$'), dois, 0,
       "ATENCAO: dado nao numerico em MFD1.BIN, byte " + std::to_string(cupom.um + 9) + " (registro 026)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto [ra, antes, ma] = c.danificado == kNenhum ? std::make_tuple(int16_t{-1}, std::set<std::string>{}, mensagens)
                                                         : roda(um.substr(0, p[c.danificado].um), dois.substr(0, p[c.danificado].dois));
    const auto [r, linhas, m] = roda(c.um, c.dois);
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.front().find(c.aviso), std::string::npos) << m.front();
    for (const std::string& l : linhas) EXPECT_TRUE(referencia.count(l) != 0 || antes.count(l) != 0) << l;
    for (const std::string& l : antes)
      if (referencia.count(l) != 0) {
        EXPECT_EQ(linhas.count(l), 1u) << l;
      }
  }
  {
    // The coupon withdrawn for its adjustment costs that coupon only: every other line is the sound
    // run's, and the cancellation after it marks no other coupon. The listing is the sound
    // run's without the coupon.
    SCOPED_TRACE("the documents after a withdrawn one");
    const auto [r, linhas, m] = roda(semItem.Fluxos().fluxo1(), semItem.Fluxos().fluxo2());
    const std::string listagem = testkit::ReadFile(std::string(kTrabalho) + "/MFD.txt");
    // The same bytes but one stretch, which holds the coupon.
    size_t comeco = 0, final = 0;
    while (comeco < listagem.size() && listagem[comeco] == listagemSa[comeco]) ++comeco;
    while (final < listagem.size() - comeco &&
           listagem[listagem.size() - 1 - final] == listagemSa[listagemSa.size() - 1 - final])
      ++final;
    ASSERT_LT(listagem.size(), listagemSa.size());
    EXPECT_EQ(comeco + final, listagem.size());
    const std::string retirado = listagemSa.substr(comeco, listagemSa.size() - listagem.size());
    EXPECT_NE(retirado.find("COO:000012"), std::string::npos) << retirado;
    EXPECT_EQ(listagem.find("COO:000012"), std::string::npos);
    EXPECT_EQ(r, 1);
    for (const std::string& t : m) EXPECT_EQ(t.find("os seguintes"), std::string::npos) << t;
    for (const std::string& l : linhas) EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
    size_t perdidas = 0;
    for (const std::string& l : referencia)
      if (linhas.count(l) == 0) {
        ++perdidas;
        EXPECT_NE(l.find("000012"), std::string::npos) << "a line of another document lost: " << l;
      }
    EXPECT_GT(perdidas, 0u);
  }

  {
    // A digit misread into another, found because the record's values disagree with each
    // other or with its neighbours' (fields of set widths, read in step): that record goes, with
    // the cancellation that would cancel another coupon, and every other document stays.
    SCOPED_TRACE("a value that disagrees");
    const Posicao& segundo = p[0];
    const std::string doSegundo = um.substr(segundo.um, p[1].um - segundo.um);
    // Sub-code, index 01, twelve digits.
    const size_t pagamento = segundo.um + doSegundo.find("1001000000001000") + 12;
    // Sub-code, item 001, kind 3, the adjustment and the amount applied (eleven digits each).
    const size_t acrescimo = segundo.um + doSegundo.find("0400130000000005000000000050") + 27;
    // The ten digits of the reading's time stamp: its 10^4 seconds, two hours and more off.
    const size_t hora = leitura.um + 3 + 5;
    const char outro = um[hora] == '9' ? '8' : static_cast<char>(um[hora] + 1);
    struct Discorda {
      const char* nome;
      std::string um;
      std::string aviso;
      std::vector<std::string> coos;  // of the documents withdrawn
    };
    const std::vector<Discorda> discordam = {
        {"payments short of the total", com(um, pagamento, '0'),
         "ATENCAO: cupom com pagamentos 0,00 abaixo do total 5,50 em MFD1.BIN, byte ", {"000012", "000013"}},
        {"an item adjustment applied as another amount", com(um, acrescimo, '1'),
         "ATENCAO: ajuste de item de valor 00000000050 aplicado como 00000000051 em MFD1.BIN, byte ",
         {"000012", "000013"}},
        {"a reading's time stamp digit", com(um, hora, outro),
         "ATENCAO: data e hora fora de ordem com as dos registros vizinhos em MFD1.BIN, byte " +
             std::to_string(leitura.um + 3),
         {"000014"}},
    };
    for (const Discorda& c : discordam) {
      SCOPED_TRACE(c.nome);
      const auto [r, linhas, m] = roda(c.um, dois);
      EXPECT_EQ(r, 1);
      ASSERT_FALSE(m.empty());
      EXPECT_NE(m.front().find(c.aviso), std::string::npos) << m.front();
      for (const std::string& l : linhas) EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
      for (const std::string& l : referencia) {
        bool retirada = false;
        for (const std::string& coo : c.coos) retirada = retirada || l.substr(44, 30).find(coo) != std::string::npos;
        EXPECT_EQ(linhas.count(l), retirada ? 0u : 1u) << l;
      }
    }
  }

  {
    // A text end lost in the second coupon's texts, after the first coupon's consumer number
    // showed them in place: stream 1 is whole, so the documents that take no text are read on
    // and kept; every one that took texts since that point goes, as does the day's reduction.
    SCOPED_TRACE("a text end lost in a coupon");
    const size_t fim = dois.find('\xFF', p[0].dois + 1);
    const auto [r, linhas, m] = roda(um, com(dois, fim, 'X'));
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.front().find("ATENCAO: textos de MFD2.bin nao puderam ser alinhados"), std::string::npos) << m.front();
    NomeiaOByte(m.front(), "MFD2.bin", fim);
    for (const std::string& l : linhas) EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
    // Lost: both coupons (COO 11 and 12: the first one's texts after its consumer number are in
    // doubt too) and the cancellation of the second (it would cancel another); kept: the
    // reading, the management report, the vouchers, the withdrawal, the supply and the
    // reduction.
    for (const std::string& l : referencia) {
      const std::string campos = l.substr(44, 30);  // past the serial and the model
      const bool tomaTextos = campos.find("000011") != std::string::npos || campos.find("000012") != std::string::npos ||
                              campos.find("000013") != std::string::npos;
      EXPECT_EQ(linhas.count(l), tomaTextos ? 0u : 1u) << l;
    }
  }

  {
    // The same, with a coupon after the reading: it takes texts, out of place now, and goes;
    // the reading before it and the reduction after it are kept.
    SCOPED_TRACE("a coupon after texts were lost");
    testkit::CaptureWriterRZ w2;
    PrimeiroCupom(w2);
    testkit::CaptureWriterRZ::Venda v;
    v.preco = 250;
    v.quantidade = 2000;
    v.total = 500;
    const uint64_t segundo = w2.Fluxos().TamanhoFluxo2();
    for (const char* nome : {"MARIA", "ANA"}) {
      if (nome[0] == 'A') w2.LeituraX(48, kCarimbo + 520);
      w2.Cupom(26);
      w2.Abertura(kCarimbo + (nome[0] == 'A' ? 540 : 500), "123.456.789-09", nome, "RUA B, 2");
      w2.VendaItem(2, v);
      w2.Totalizacao(500, '0', 0, 500);
      w2.Pagamento(1, 1000);
      w2.Fechamento(40, 500);
    }
    w2.ReducaoZComCRZ(kCarimbo + 600, 41);
    const std::string d2 = w2.Fluxos().fluxo2();
    const auto [rs, sao, ms] = roda(w2.Fluxos().fluxo1(), d2);
    ASSERT_EQ(rs, -1);
    const auto [r, linhas, m] = roda(w2.Fluxos().fluxo1(), com(d2, d2.find('\xFF', segundo + 1), 'X'));
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.front().find("ATENCAO: 1 registros que levam textos retirados apos o desalinhamento"),
              std::string::npos)
        << m.front();
    for (const std::string& l : linhas) EXPECT_EQ(sao.count(l), 1u) << "a line the sound run does not have: " << l;
    std::vector<std::string> mantidas;
    for (const std::string& l : sao)
      if (linhas.count(l) != 0) mantidas.push_back(l.substr(0, 3) + l.substr(44, 6) + l.substr(74, 2));
    EXPECT_EQ(mantidas, (std::vector<std::string>{"E16000000LX", "E16000000RZ"}));
  }

  {
    // A text end lost after the second coupon's consumer number showed the texts in place:
    // found only where stream 2 runs out. The documents that took no text since are kept, the
    // coupon that took texts goes with its cancellation, and the first coupon, whose texts
    // came before that point, stays.
    SCOPED_TRACE("a text end lost after the last point that showed the texts in place");
    std::vector<size_t> fins;
    for (size_t i = dois.find('\xFF', p[0].dois) + 1; i + 1 < dois.size(); ++i)
      if (dois[i] == '\xFF') fins.push_back(i);
    ASSERT_GE(fins.size(), 3u);
    for (size_t fim : {fins.front(), fins[fins.size() / 2], fins.back()}) {
      SCOPED_TRACE(fim);
      const auto [r, linhas, m] = roda(um, com(dois, fim, 'X'));
      EXPECT_EQ(r, 1);
      ASSERT_FALSE(m.empty());
      EXPECT_NE(m.front().find("nao puderam ser alinhados"), std::string::npos) << m.front();
      NomeiaOByte(m.front(), "MFD2.bin", fim);
      for (const std::string& l : linhas) EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
      for (const std::string& l : referencia) {
        const std::string campos = l.substr(44, 30);
        const bool perdida = campos.find("000012") != std::string::npos || campos.find("000013") != std::string::npos;
        EXPECT_EQ(linhas.count(l), perdida ? 0u : 1u) << l;
      }
    }
  }
  for (const bool comCRZ : {false, true}) {
    // The same with a reduction of either kind after the coupon withdrawn: it carries no
    // totals of the coupons, and stays.
    SCOPED_TRACE(comCRZ ? "a reduction with its CRZ" : "a reduction without its CRZ");
    testkit::CaptureWriterRZ w3;
    PrimeiroCupom(w3);
    const uint64_t segundo = w3.Fluxos().TamanhoFluxo2();
    testkit::CaptureWriterRZ::Venda v;
    v.preco = v.total = 500;
    v.quantidade = 1000;
    w3.Cupom(26);
    w3.Abertura(kCarimbo + 300, "123.456.789-09", "MARIA", "RUA B, 2");
    w3.VendaItem(2, v);
    w3.Totalizacao(500, '0', 0, 500);
    w3.Pagamento(1, 500);
    w3.Fechamento(40, 500);
    w3.LeituraX(48, kCarimbo + 400);
    if (comCRZ) w3.ReducaoZComCRZ(kCarimbo + 600, 41);
    else w3.ReducaoZ(kCarimbo + 600);
    const std::string d3 = w3.Fluxos().fluxo2();
    const auto [rs, sao, ms] = roda(w3.Fluxos().fluxo1(), d3);
    ASSERT_EQ(rs, -1);
    // The end of the second coupon's name.
    const auto [r, linhas, m] = roda(w3.Fluxos().fluxo1(), com(d3, d3.find('\xFF', d3.find('\xFF', segundo) + 1), 'X'));
    EXPECT_EQ(r, 1);
    for (const std::string& l : linhas) EXPECT_EQ(sao.count(l), 1u) << "a line the sound run does not have: " << l;
    for (const std::string& l : sao) EXPECT_EQ(linhas.count(l), l.substr(44, 30).find("000012") != std::string::npos ? 0u : 1u) << l;
  }
  {
    // The type of the first record after the first coupon damaged, one digit away from another
    // coupon's and two from a cancellation's: put right, it reads the second coupon, which is
    // withdrawn with its cancellation; the coupon that ended there, whose item, total and
    // payment agree, was read whole and stays, as the printer recorded it, and so does every
    // document after them; the record files state the printer and its user.
    SCOPED_TRACE("a type damaged right after a complete coupon");
    const auto [r, linhas, m] = roda(com(um, p[0].um, '1'), dois);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m.front().find("registro retirado (byte trocado): o resto lido em passo ate o fim dos dois fluxos em MFD1.BIN, byte " + std::to_string(p[0].um)),
              std::string::npos)
        << m.front();
    for (const std::string& l : linhas) EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
    for (const std::string& l : referencia) {
      const std::string campos = l.substr(44, 30);
      const bool perdida = campos.find("000012") != std::string::npos || campos.find("000013") != std::string::npos;
      EXPECT_EQ(linhas.count(l), perdida ? 0u : 1u) << l;
    }
    const std::string ato = testkit::ReadFile(std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt");
    EXPECT_EQ(ato.substr(0, 3), "E01");
    EXPECT_NE(ato.find("\r\nE02"), std::string::npos);
  }

  {
    // Damage in the header's texts, found by the serial's and the CNPJ's forms: texts set back in
    // step cost only the fields that may be another's, a character damaged in place costs its
    // field; every document is written as the printer recorded it. A text end lost in the first
    // coupon's texts after that costs the documents that took texts since the CNPJ.
    SCOPED_TRACE("the header's texts");
    // Where the n-th text of stream 2 (from 0) starts.
    const auto texto = [&dois](int n) {
      size_t i = 0;
      for (int k = 0; k < n; ++k) i = dois.find('\xFF', i) + 1;
      return i;
    };
    constexpr int kCNPJ = 64, kConsumidor = 69;  // after 7 owner texts, 56 names and the serial
    struct Cabecalho {
      const char* nome;
      std::string dois;
      std::string aviso;
      bool comTextos;  // the documents that took texts are written
      const char* falso = nullptr;  // a text the record file must not hold
    };
    const std::vector<Cabecalho> casos = {
        {"the end of the first owner text lost", com(dois, texto(1) - 1, 'X'),
         "ATENCAO: fim de texto perdido antes do numero de serie do cabecalho em MFD2.bin, byte " +
             std::to_string(texto(kCNPJ)) + ": 8 campos apagados",
         true},
        // Several empty names' ends lost: the serial and the CNPJ found among the last names.
        {"three names' ends lost", std::string(dois).erase(texto(30) - 3, 3),
         "ATENCAO: 3 fins de texto perdidos antes do numero de serie do cabecalho em MFD2.bin, byte " +
             std::to_string(texto(kCNPJ - 1 + 3) - 3) + ": ",
         true},
        {"four names' ends lost", std::string(dois).erase(texto(30) - 4, 4),
         "ATENCAO: 4 fins de texto perdidos antes do numero de serie do cabecalho em MFD2.bin, byte " +
             std::to_string(texto(kCNPJ - 1 + 4) - 4) + ": ",
         true},
        // One owner text read as two: the serial's slot holds the last name's (empty) text.
        {"a text end made in an owner text", com(dois, texto(2) + 3, '\xFF'),
         "ATENCAO: fim de texto a mais antes do numero de serie do cabecalho em MFD2.bin, byte " +
             std::to_string(texto(kCNPJ - 2)) + ": ",
         true},
        // A run of bytes 0xFF in an owner text: as many empty texts, the serial and the CNPJ found
        // that many texts on.
        {"sixteen bytes 0xFF added in an owner text", std::string(dois).insert(texto(2) + 3, 16, '\xFF'),
         "ATENCAO: 16 fins de texto a mais antes do numero de serie do cabecalho em MFD2.bin, byte " +
             std::to_string(texto(kCNPJ - 1 - 16) + 16) + ": ",
         true},
        {"three bytes 0xFF added among the names", std::string(dois).insert(texto(40), 3, '\xFF'),
         "ATENCAO: 3 fins de texto a mais antes do numero de serie do cabecalho em MFD2.bin, byte " +
             std::to_string(texto(kCNPJ - 1 - 3) + 3) + ": ",
         true},
        {"the serial's end lost", com(dois, texto(kCNPJ) - 1, 'X'),
         "ATENCAO: textos do cabecalho desalinhados (o numero de serie e o CNPJ lidos como um texto) em MFD2.bin, "
         "byte " + std::to_string(texto(kCNPJ) - 1),
         true},
        {"the CNPJ's end lost", com(dois, texto(kCNPJ + 1) - 1, 'X'),
         "ATENCAO: textos do cabecalho desalinhados (o CNPJ e o texto seguinte lidos como um) em MFD2.bin, byte " +
             std::to_string(texto(kCNPJ + 1) - 1),
         true},
        // The serial read a text early, behind the last name's text and the byte its end became.
        {"the end before the serial made another byte", com(dois, texto(kCNPJ - 1) - 1, '\xF7'),
         "ATENCAO: fim de texto perdido antes do numero de serie do cabecalho em MFD2.bin, byte " +
             std::to_string(texto(kCNPJ)) + ": ",
         true},
        {"the serial's end gone", std::string(dois).erase(texto(kCNPJ) - 1, 1),
         "ATENCAO: textos do cabecalho desalinhados (o numero de serie e o CNPJ lidos como um texto) em MFD2.bin, "
         "byte " + std::to_string(texto(kCNPJ) - 1),
         true},
        // A byte lost or added inside the CNPJ: the texts stay in step, the field goes.
        {"a byte added at the CNPJ's start", std::string(dois).insert(texto(kCNPJ), 1, '\0'),
         "ATENCAO: CNPJ do cabecalho danificado ('?12345678000199') em MFD2.bin, byte " + std::to_string(texto(kCNPJ)) +
             ": campo apagado",
         true},
        {"a CNPJ digit gone", std::string(dois).erase(texto(kCNPJ) + 3, 1),
         "ATENCAO: CNPJ do cabecalho danificado ('1235678000199') em MFD2.bin, byte " + std::to_string(texto(kCNPJ)) +
             ": campo apagado",
         true},
        // A 15-digit CNPJ text: a digit added, or its end made a digit with an empty IE after it.
        // Reading it as the latter sets every later text one off; the end of stream 2 shows
        // the former, and the CNPJ stands in neither.
        {"a CNPJ digit added", std::string(dois).insert(texto(kCNPJ) + 3, 1, '3'),
         "ATENCAO: CNPJ do cabecalho com 1 byte a mais ou fim de texto trocado (IE vazia) em MFD2.bin, byte " +
             std::to_string(texto(kCNPJ)) + ": campo apagado",
         true, "1233456780001"},
        {"the CNPJ's end made a digit before an empty IE",
         com(std::string(dois).erase(texto(kCNPJ + 1), 9), texto(kCNPJ + 1) - 1, '3'),
         "ATENCAO: CNPJ do cabecalho com 1 byte a mais ou fim de texto trocado (IE vazia) em MFD2.bin, byte " +
             std::to_string(texto(kCNPJ)) + ": campo apagado",
         false, "123456780001993"},
        {"a CNPJ digit made a letter", com(dois, texto(kCNPJ) + 4, 'X'),
         "ATENCAO: CNPJ do cabecalho danificado ('1234X678000199') em MFD2.bin, byte " + std::to_string(texto(kCNPJ)) +
             ": campo apagado",
         true},
        {"the first consumer number's end lost", com(dois, texto(kConsumidor + 1) - 1, 'X'),
         "ATENCAO: textos de MFD2.bin nao puderam ser alinhados, dano entre os bytes " +
             std::to_string(texto(kCNPJ + 1)),
         false},
    };
    for (const Cabecalho& c : casos) {
      SCOPED_TRACE(c.nome);
      const auto [r, linhas, m] = roda(um, c.dois);
      EXPECT_EQ(r, 1);
      ASSERT_FALSE(m.empty());
      EXPECT_NE(m.front().find(c.aviso), std::string::npos) << m.front();
      for (const std::string& l : linhas) EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
      if (c.falso != nullptr) {
        const std::string ato = testkit::ReadFile(std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt");
        EXPECT_NE(ato.find("\r\nE02"), std::string::npos);
        EXPECT_EQ(ato.find(c.falso), std::string::npos) << ato.substr(0, ato.find("\r\n"));
      }
      for (const std::string& l : referencia) {
        const std::string campos = l.substr(44, 30);
        const bool tomaTextos = campos.find("000011") != std::string::npos || campos.find("000012") != std::string::npos ||
                                campos.find("000013") != std::string::npos;
        EXPECT_EQ(linhas.count(l), c.comTextos || !tomaTextos ? 1u : 0u) << l;
      }
    }
  }

  // No document at all: the header's texts cut short, a text end
  // lost in the header's texts where nothing shows which field slipped (the header is part of
  // every document), a scan of one frame cut in half, and one bit of that frame's coded texts
  // (one block each stream, the texts with the text table alone: what decodes after the bit is
  // not the printer's, from within the header's texts on). Nothing can be written without the
  // header, and the run says so rather than that the report held no document.
  testkit::CaptureWriterRZ um1;
  PrimeiroCupom(um1);
  namespace enc = testkit::pfd;
  const std::string bloco1 = enc::EncodeStream(1, 0xF8, um1.Fluxos().fluxo1(), 3000);
  const std::string quadro = enc::Frames(bloco1 + enc::EncodeStream(2, 0x02, um1.Fluxos().fluxo2(), 3000));
  ASSERT_EQ(quadro.size(), 900u);
  std::string bitNosTextos = quadro;
  bitNosTextos[1 + bloco1.size() + 2 + 10] ^= 0x01;
  struct SemDocumento {
    const char* nome;
    std::function<void()> grava;
    std::string aviso;
    bool quadros = false;  // named as the frames file's (else as stream files of their own)
  };
  const std::vector<SemDocumento> semDocumento = {
      {"stream 2 cut in its header", [&] { GravaMembro(um, dois.substr(0, 100)); },
       "ATENCAO: captura cortada em MFD2.bin, byte 100"},
      {"the serial and the CNPJ out of their forms", [&] { GravaMembro(um, com(com(dois, dois.find("QM0") + 5, ' '), dois.find("12345678000199") + 4, 'X')); },
       "ATENCAO: textos do cabecalho nao puderam ser alinhados"},
      {"a scan of one frame cut in half", [&] { testkit::WriteFile("mfd/QM510_12345678.5", quadro.substr(0, 450)); },
       "ATENCAO: captura cortada em QM510_12345678.5, byte 450: o ultimo quadro esta incompleto", true},
      {"one bit of the frame's coded texts", [&] { testkit::WriteFile("mfd/QM510_12345678.5", bitNosTextos); },
       "ATENCAO: quadros danificados em QM510_12345678.5, bytes ", true},
  };
  for (const SemDocumento& c : semDocumento) {
    SCOPED_TRACE(c.nome);
    c.grava();
    PreparaPasta(true);
    if (!c.quadros) FluxosSemQuadros();
    mensagens.clear();
    EXPECT_EQ(Decodifica(), 0);
    ASSERT_EQ(mensagens.size(), 2u) << mensagens[0];
    EXPECT_NE(mensagens[0].find(c.aviso), std::string::npos) << mensagens[0];
    EXPECT_EQ(mensagens[1],
              "\r\nDedoderZ(2): o cabecalho da captura RZ nao foi lido inteiro: sem ele nenhum documento pode ser "
              "gravado");
  }
}

// A record withdrawn for its fields alone (a digit that is none, an index out of its table)
// was read at its set widths: reading goes on after it, and the records read since stand once
// both streams end together (stream 1 at a record's end, stream 2 at its last text), with no
// other damage. Damage that moves the fields (a sub-code that is none, a type that is none, a
// byte lost) is tried with that one byte put right: when every way that reads clean to the end
// reads the same records after the damaged one, that one goes and the others stand. Streams
// that do not end together end the reading at the damaged record as before.
TEST_F(DecodificaRZE2E, AFieldDamagedInPlaceCostsItsRecordOnly) {
  testkit::CaptureWriterRZ w;
  const std::vector<Posicao> p = CapturaCompleta(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto roda = [this](const std::string& a, const std::string& b) {
    const auto [r, ato] = RodaMembro(a, b);
    return std::make_tuple(r, LinhasDeRegistro(ato), mensagens);
  };
  const auto [r0, referencia, m0] = roda(um, dois);
  ASSERT_EQ(r0, -1) << (m0.empty() ? "" : m0.front());
  const auto com = [](std::string s, size_t i, char c) {
    s[i] = c;
    return s;
  };
  // The first coupon (COO 11): type, sub-code and stamp, then its item; its payment is
  // sub-code 10, index 01 and twelve digits.
  const size_t primeiro = um.find("026010318328200");
  ASSERT_NE(primeiro, std::string::npos);
  const size_t pagamento = um.find("1001000000001000", primeiro);
  ASSERT_LT(pagamento, p[0].um);
  const std::vector<std::string> todos = {"000011", "000012", "000013", "000014", "000015", "000016",
                                          "000017", "000018", "000019", "000020", "000021"};
  struct Caso {
    const char* nome;
    std::string um, dois;
    std::string aviso;
    bool seguiu;                      // reading went on after the damaged record (or a byte put right)
    std::vector<std::string> perdidos;  // COOs of the documents not written
  };
  const std::vector<Caso> casos = {
      {"a payment amount digit made a non-digit", com(um, pagamento + 10, ';'), dois,
       "dado nao numerico em MFD1.BIN, byte " + std::to_string(pagamento + 10) + " (registro 026)", true, {"000011"}},
      {"a payment index made a non-digit", com(um, pagamento + 3, '?'), dois,
       "dado nao numerico em MFD1.BIN, byte " + std::to_string(pagamento + 3) + " (registro 026)", true, {"000011"}},
      {"a reading's time stamp digit made a non-digit", com(um, p[2].um + 7, ' '), dois,
       "dado nao numerico em MFD1.BIN, byte " + std::to_string(p[2].um + 7) + " (registro 048)", true, {"000014"}},
      // Texts left after the last record: stream 2 does not end with the records.
      {"the same with a text left after the records", com(um, p[2].um + 7, ' '), dois + "SOBRA\xFF",
       "dado nao numerico em MFD1.BIN, byte " + std::to_string(p[2].um + 7) + " (registro 048)", false,
       std::vector<std::string>(todos.begin() + 3, todos.end())},
      // The coupon's fields from there on are unknown: put right, they read in step.
      {"a sub-code made a non-digit", com(um, pagamento + 1, 'A'), dois,
       "registro retirado (byte trocado): o resto lido em passo ate o fim dos dois fluxos em MFD1.BIN, byte " + std::to_string(pagamento + 1),
       true, {"000011"}},
      // A byte lost or added in a short record: every way of putting it back reads the same after it.
      {"a byte of a reading's time stamp gone", std::string(um).erase(p[2].um + 6, 1), dois,
       "registro retirado (byte perdido): o resto lido em passo ate o fim dos dois fluxos", true, {"000014"}},
      {"a byte added in a reading's time stamp", std::string(um).insert(p[2].um + 6, 1, '7'), dois,
       "registro retirado (byte a mais): o resto lido em passo ate o fim dos dois fluxos", true, {"000014"}},
      // ... in a coupon, found only at the next type, further than the record before: the bytes
      // before where it showed are tried, and the coupon goes alone.
      {"a byte of a coupon's amount gone", std::string(um).erase(pagamento + 8, 1), dois,
       "registro retirado (byte perdido): o resto lido em passo ate o fim dos dois fluxos", true, {"000011"}},
      // ... in the header, before any record: the first record read one place nearer finds it;
      // the byte may have been the COO's, which numbers every document: none is written.
      {"a byte of the header's rates gone", std::string(um).erase(50, 1), dois,
       "cabecalho com 1 byte a menos em MFD1.BIN entre os bytes ", false, todos},
      // A reading's type: it goes alone. The second coupon's: its cancellation goes with it.
      {"a reading's type digit", com(um, p[2].um, '1'), dois,
       "registro retirado (byte trocado): o resto lido em passo ate o fim dos dois fluxos em MFD1.BIN, byte " + std::to_string(p[2].um),
       true, {"000014"}},
      {"a coupon's type digit", com(um, p[0].um + 1, '7'), dois, "em MFD1.BIN, byte " + std::to_string(p[0].um + 1), true,
       {"000012", "000013"}},
      // Put right, the sub-code or the type read clean, but the texts left show the streams not
      // in step: nothing after the damage stands.
      {"a sub-code made a non-digit, a text left", com(um, pagamento + 1, 'A'), dois + "SOBRA\xFF",
       "em MFD1.BIN, byte " + std::to_string(pagamento + 1), false, todos},
      {"a reading's type digit, a text left", com(um, p[2].um, '1'), dois + "SOBRA\xFF", "MFD1.BIN", false,
       std::vector<std::string>(todos.begin() + 1, todos.end())},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto [r, linhas, m] = roda(c.um, c.dois);
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.front().find(c.aviso), std::string::npos) << m.front();
    EXPECT_EQ(m.front().find("o resto lido em passo ate o fim dos dois fluxos") != std::string::npos, c.seguiu) << m.front();
    EXPECT_EQ(m.front().find("tipo de registro desconhecido") == std::string::npos || !c.seguiu, true) << m.front();
    for (const std::string& l : linhas) EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
    for (const std::string& l : referencia) {
      bool perdido = false;
      for (const std::string& coo : c.perdidos) perdido = perdido || l.substr(44, 30).find(coo) != std::string::npos;
      EXPECT_EQ(linhas.count(l), perdido ? 0u : 1u) << l;
    }
  }
}

// A report scanned from frames, its members named as the window program names them: damage in
// the frames file is named by the bytes of that file the user has, never by a byte of the
// decompressed streams. A byte damaged in coded data scrambles its whole block, so the place is
// that block's bytes; a damaged block header is named with the block before it, whose length
// put the header where it was read. The documents before the damaged block stay.
// A block of a stored scan that cannot be decoded costs its own stream from there on, not the
// other stream's blocks after it: in either order of the streams, the documents before the
// damage are written with their texts, under a warning naming the frames member's bytes.
TEST_F(DecodificaRZE2E, ABlockThatCannotBeDecodedCostsOnlyItsStreamFromThere) {
  namespace enc = testkit::pfd;
  testkit::CaptureWriterRZ w;
  CapturaCompleta(w);
  const auto noArquivo = [](size_t limpo) { return limpo / 899 * 900 + 1 + limpo % 899; };
  for (const int fluxo : {1, 2}) {
    SCOPED_TRACE("damaged stream " + std::to_string(fluxo));
    // The damaged stream first, in small blocks; the other after it in one.
    const std::string danificavel = fluxo == 1 ? enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 60)
                                               : enc::EncodeStream(2, 0xF8, w.Fluxos().fluxo2(), 60);
    const std::string limpo = danificavel + (fluxo == 1 ? enc::EncodeStream(2, enc::kT2, w.Fluxos().fluxo2(), 3000)
                                                        : enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 3000));
    std::vector<size_t> blocos;
    for (size_t i = 0; i + 2 <= danificavel.size();) {
      blocos.push_back(i);
      i += 2 + (static_cast<size_t>(static_cast<uint8_t>(danificavel[i]) << 8 | static_cast<uint8_t>(danificavel[i + 1])) & 0x7FFF);
    }
    // Block 5 holds bytes 300 to 359 of its stream: the first coupon ends before in both.
    ASSERT_GE(blocos.size(), 6u);
    ASSERT_LT(w.Fluxos().fluxo2().find("UN\xFF"), 300u);
    std::string quadros = enc::Frames(limpo);
    const size_t byte = noArquivo((blocos[5] + (blocos.size() > 6 ? blocos[6] : danificavel.size())) / 2);
    quadros[byte] = static_cast<char>(quadros[byte] ^ 0x5A);
    testkit::WriteFile("mfd/QM510_12345678.5", quadros);
    PreparaPasta(true);
    mensagens.clear();
    Kestro_MFD_NomeiaMembros("QM510_12345678.5", "QM510_12345678.5");
    EXPECT_EQ(Decodifica(), 1);
    ASSERT_FALSE(mensagens.empty());
    const std::string& m = mensagens.front();
    ConfereQuadrosDanificados(m, byte);
    // The first coupon with its consumer's name, from the blocks before the damage.
    EXPECT_EQ(Linhas("Select * From COO WHERE COO = '000011'", {"COO"}), (Tabela{{"000011"}}));
    const std::string ato = testkit::ReadFile(std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt");
    EXPECT_NE(ato.find("JOAO DA SILVA"), std::string::npos);
  }
}

TEST_F(DecodificaRZE2E, DamageInTheFramesIsNamedByTheFramesFilesBytes) {
  namespace enc = testkit::pfd;
  testkit::CaptureWriterRZ w;
  CapturaCompleta(w);
  const auto noArquivo = [](size_t limpo) { return limpo / 899 * 900 + 1 + limpo % 899; };
  const auto roda = [this](const std::string& quadros) {
    testkit::WriteFile("mfd/QM510_12345678.5", quadros);
    PreparaPasta(true);
    mensagens.clear();
    Kestro_MFD_NomeiaMembros("QM510_12345678.5", "QM510_12345678.5");
    return Decodifica();
  };
  struct Caso {
    const char* nome;
    int fluxo;  // of the damaged block
    uint8_t flags;  // of that stream's blocks
    int cabecalho;  // the byte of the block's header (1 or 2), else (0) a byte amid its coded data
    bool contem;  // a place named holds the damaged byte
  };
  const std::vector<Caso> casos = {
      // The numeric table alone: the block decodes to other digits, which the decode finds.
      {"coded data that decodes to other bytes", 1, enc::kT1, 0, true},
      {"coded data the decompressor cannot decode", 1, 0xF8, 0, true},
      // Here a length past the frames' end. The block after it is found by its fixed form and
      // proves the length: the header is put right and nothing is lost (below).
      {"a block header's length byte", 1, enc::kT1, 2, true},
      // Its stream and the length's high bits: nothing tells which stream lost the block.
      {"a block header's first byte", 1, enc::kT1, 1, true},
      // The text table alone: texts end elsewhere. The block's coded data do not end where its
      // bytes do, or a text decodes to a control byte no record field holds: the block is named.
      {"coded texts that decode to other bytes", 2, enc::kT2, 0, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The damaged stream last (the blocks' order is free): a block of it lost leaves the other.
    // Small blocks, so that the damaged one is one of several.
    const std::string limpo =
        c.fluxo == 1 ? enc::EncodeStream(2, enc::kT2, w.Fluxos().fluxo2(), 3000) +
                           enc::EncodeStream(1, c.flags, w.Fluxos().fluxo1(), 60)
                     : enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 3000) +
                           enc::EncodeStream(2, c.flags, w.Fluxos().fluxo2(), 60);
    std::vector<size_t> blocos1;  // where each block of the damaged stream starts in the clean stream
    for (size_t i = 0; i + 2 <= limpo.size();) {
      const size_t cabecalho = static_cast<size_t>(static_cast<uint8_t>(limpo[i]) << 8 | static_cast<uint8_t>(limpo[i + 1]));
      if (((cabecalho & 0x8000) != 0) == (c.fluxo == 2)) blocos1.push_back(i);
      i += 2 + (cabecalho & 0x7FFF);
    }
    ASSERT_GE(blocos1.size(), 5u);
    const std::string quadros = enc::Frames(limpo);
    ASSERT_EQ(roda(quadros), -1) << (mensagens.empty() ? "" : mensagens.front());
    const Tabela documentos = Linhas("Select * From COO ORDER BY COO", {"COO"});
    // The texts' case in a block of the documents' texts: the header's fill the first blocks, and
    // losing one of them costs the header, part of every document.
    const size_t k = c.fluxo == 2 ? blocos1.size() - 2 : blocos1.size() / 2;
    const size_t limpoDanificado = c.cabecalho != 0 ? blocos1[k] + c.cabecalho - 1 : (blocos1[k] + blocos1[k + 1]) / 2;
    const size_t byte = noArquivo(limpoDanificado);
    std::string danificado = quadros;
    danificado[byte] = static_cast<char>(danificado[byte] ^ 0x5A);
    if (c.cabecalho == 2) {
      EXPECT_EQ(roda(danificado), -1) << (mensagens.empty() ? "" : mensagens.front());
      EXPECT_EQ(Linhas("Select * From COO ORDER BY COO", {"COO"}), documentos);
      continue;
    }
    EXPECT_EQ(roda(danificado), 1);
    ASSERT_FALSE(mensagens.empty());
    const std::string& m = mensagens.front();
    EXPECT_EQ(m.find("MFD1"), std::string::npos) << m;
    EXPECT_EQ(m.find("MFD2"), std::string::npos) << m;
    // The warning names the frames member and places in it, none beyond the file; one of them
    // holds the byte.
    EXPECT_NE(m.find("QM510_12345678.5"), std::string::npos) << m;
    const std::string chave = "bytes ";
    size_t n = 0;
    bool contem = false;
    for (size_t onde = m.find(chave); onde != std::string::npos; onde = m.find(chave, onde + 1)) {
      size_t de = 0, ate = 0;
      char ligacao = 0;
      if (std::sscanf(m.c_str() + onde + chave.size(), "%zu %c %zu", &de, &ligacao, &ate) != 3) continue;  // a count
      EXPECT_TRUE(ligacao == 'a' || ligacao == 'e') << m;
      EXPECT_LE(de, ate) << m;
      EXPECT_LT(ate, quadros.size()) << m;
      ++n;
      contem = contem || (de <= byte && byte <= ate);
    }
    EXPECT_GT(n, 0u) << m;
    EXPECT_EQ(contem, c.contem) << m;
    // The first coupon came in the blocks before.
    if (c.fluxo == 1) {
      EXPECT_EQ(Linhas("Select * From COO WHERE COO = '000011'", {"COO"}), (Tabela{{"000011"}}));
    }
  }
}

// A stored scan whose frames file lost or gained bytes inside one frame: read 900 bytes at a
// time, every frame after it would be shifted and every block after it damaged, the texts'
// blocks too. The frames after it are found again by their numbers, and where in the frame the
// bytes went by the blocks around it: the damage costs the block it fell in (its stream from
// there on), not the other stream's blocks after it. The warning names the frames file's bytes
// of that frame; every line written is one the sound scan writes.
TEST_F(DecodificaRZE2E, BytesLostOrGainedInAFrameCostThatFrameNotTheFramesAfterIt) {
  namespace enc = testkit::pfd;
  testkit::CaptureWriterRZ w;
  PrimeiroCupom(w);
  for (uint32_t k = 0; k < 60; ++k) {
    testkit::CaptureWriterRZ::Venda v;
    v.preco = 250 + k;
    v.quantidade = 1000;
    v.total = v.preco;
    w.Cupom(26);
    w.Abertura(kCarimbo + 300 + 10 * k);
    w.VendaItem(2, v);
    w.Totalizacao(v.total, '0', 0, v.total);
    w.Pagamento(1, v.total);
    w.Fechamento(20, v.total);
  }
  w.ReducaoZComCRZ(kCarimbo + 1000, 41);
  // The first records in small blocks within frame 0, the rest in one block over frames 1
  // and 2, the texts after them in one block.
  const std::string& f1 = w.Fluxos().fluxo1();
  const std::string pequenos = enc::EncodeStream(1, 0xF8, f1.substr(0, 1500), 300);
  const std::string grande = enc::EncodeStream(1, enc::kT1, f1.substr(1500), 9000);
  const std::string quadros = enc::Frames(pequenos + grande + enc::EncodeStream(2, enc::kT2, w.Fluxos().fluxo2(), 3000));
  ASSERT_LT(pequenos.size(), 899u);
  ASSERT_GT(pequenos.size() + grande.size(), 2 * 899u + 2) << pequenos.size() << " " << grande.size();
  const auto roda = [this](const std::string& q) {
    testkit::WriteFile("mfd/QM510_12345678.5", q);
    PreparaPasta(true);
    mensagens.clear();
    Kestro_MFD_NomeiaMembros("QM510_12345678.5", "QM510_12345678.5");
    const int16_t r = Decodifica();
    const std::string ato = std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt";
    return std::make_pair(r, fs::exists(ato) ? LinhasDeRegistro(testkit::ReadFile(ato)) : std::set<std::string>{});
  };
  const auto cupons = [](const std::set<std::string>& linhas) { return Registros(linhas, "E14"); };
  const auto [rSao, sao] = roda(quadros);
  ASSERT_EQ(rSao, -1) << (mensagens.empty() ? "" : mensagens.front());
  ASSERT_EQ(cupons(sao), 61);
  // The texts' block starts in frame 2, before its byte 449.
  ASSERT_LT(pequenos.size() + grande.size(), 2 * 899u + 449) << pequenos.size() << " " << grande.size();
  enum Efeito { kNenhum, kAteOQuadro, kSemTextos };
  struct Caso {
    const char* nome;
    size_t onde;      // byte of the frames file
    int mudanca;      // bytes removed (< 0) or inserted (> 0) there; 0: its bits flipped
    size_t de, ate;   // the frame named, or the block the change was placed in (bytes of the damaged file)
    Efeito efeito;
    long minimo = 0;  // coupons written at least
  };
  const std::vector<Caso> casos = {
      {"a data byte lost in frame 1", 900 + 450, -1, 900, 1798, kAteOQuadro, 10},
      {"three data bytes lost in frame 1", 900 + 450, -3, 900, 1796, kAteOQuadro, 10},
      {"a data byte gained in frame 1", 900 + 450, 1, 900, 1800, kAteOQuadro, 10},
      {"frame 1's last data byte lost", 1799, -1, 900, 1798, kAteOQuadro, 10},
      {"frame 1's number lost", 900, -1, 900, 1798, kAteOQuadro, 10},
      // The frames after it stand where they should: only a number was damaged, no data.
      {"frame 1's number damaged", 900, 0, 0, 0, kNenhum, 61},
      // Block headers in the frame: where the byte went is found by the blocks around it, and
      // that block is named.
      {"a data byte lost in frame 0, among small blocks", 300, -1, 287, 388, kAteOQuadro, 3},
      // The texts' one block took it: nothing can be written without the header's texts.
      {"a data byte lost in frame 2, in the texts' block", 1800 + 450, -1, 2008, 3370, kSemTextos},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string q = quadros;
    if (c.mudanca < 0) q.erase(c.onde, static_cast<size_t>(-c.mudanca));
    if (c.mudanca > 0) q.insert(c.onde, static_cast<size_t>(c.mudanca), '\x5A');
    if (c.mudanca == 0) q[c.onde] = static_cast<char>(q[c.onde] ^ 0x5A);
    const auto [r, linhas] = roda(q);
    for (const std::string& l : linhas) EXPECT_EQ(sao.count(l), 1u) << "not the printer's: " << l;
    if (c.efeito == kNenhum) {
      EXPECT_EQ(r, -1) << (mensagens.empty() ? "" : mensagens.front());
      EXPECT_EQ(linhas, sao);
      continue;
    }
    ASSERT_FALSE(mensagens.empty());
    const std::string& m = mensagens.front();
    EXPECT_NE(m.find("quadros danificados em QM510_12345678.5, bytes " + std::to_string(c.de) + " a " +
                     std::to_string(c.ate) + ": "),
              std::string::npos)
        << m;
    if (c.efeito == kSemTextos) {
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(linhas.empty());
      continue;
    }
    EXPECT_EQ(r, 1);
    // The coupons whose records came before the damaged frame, with the header's texts.
    EXPECT_GE(cupons(linhas), c.minimo) << testing::PrintToString(mensagens);
    EXPECT_LT(cupons(linhas), 61) << m;
    EXPECT_EQ(Linhas("Select * From COO WHERE COO = '000011'", {"COO"}), (Tabela{{"000011"}}));
  }
}

// A report scanned from frames, its members named as the window program names them, in one
// block per stream as a short report is scanned: a stream whose only block decoded whole from
// whole frames, yet ends before its records, was damaged in that block. The warning names the
// frames file's bytes of that block, never a cut capture nor a byte of a decompressed stream.
TEST_F(DecodificaRZE2E, ABlockThatDecodesToOtherBytesIsDamageNotACut) {
  namespace enc = testkit::pfd;
  testkit::CaptureWriterRZ w;
  CapturaCompleta(w);
  const auto noArquivo = [](size_t limpo) { return limpo / 899 * 900 + 1 + limpo % 899; };
  // The texts' block coded with the text table alone, which decodes any byte to other texts.
  const std::string um = enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 3000);
  const std::string limpo = um + enc::EncodeStream(2, enc::kT2, w.Fluxos().fluxo2(), 3000);
  const std::string quadros = enc::Frames(limpo);
  struct Caso {
    const char* nome;
    size_t limpo;  // the damaged byte in the clean stream
    uint8_t mascara;
  };
  const std::vector<Caso> casos = {
      {"one bit of the coded texts", um.size() + 2 + 14, 0x01},
      {"a byte of the coded records", um.size() / 2, 0x5A},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = quadros;
    const size_t byte = noArquivo(c.limpo);
    danificado[byte] = static_cast<char>(danificado[byte] ^ c.mascara);
    testkit::WriteFile("mfd/QM510_12345678.5", danificado);
    PreparaPasta(true);
    mensagens.clear();
    Kestro_MFD_NomeiaMembros("QM510_12345678.5", "QM510_12345678.5");
    EXPECT_NE(Decodifica(), -1);
    ASSERT_FALSE(mensagens.empty());
    const std::string& m = mensagens.front();
    EXPECT_EQ(m.find("MFD1"), std::string::npos) << m;
    EXPECT_EQ(m.find("MFD2"), std::string::npos) << m;
    EXPECT_EQ(m.find("captura cortada"), std::string::npos) << m;
    ConfereQuadrosDanificados(m, byte);
  }
}

// A type 2 reduction states no CRZ: it is written with the one the printer or the last type 3
// gave (none without either), as the printer recorded it. A CRZ a type 3 states is the printer's
// count: never 0, and one step on from the last one stated (more only by the type 2 reductions
// between). Another, or a type 3 read as a type 2 (its CRZ digits then read as the next
// record), is damage: that reduction is withdrawn with a warning naming it, the documents
// before it stay.
TEST_F(DecodificaRZE2E, AReductionGoesOnlyWhereItsCRZShowsDamage) {
  const auto roda = [this](const std::string& a, const std::string& b) {
    const auto [r, ato] = RodaMembro(a, b);
    std::vector<std::string> linhas;
    for (size_t inicio = 0, fim; (fim = ato.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
      if (ato.compare(inicio, 3, "E16") == 0) linhas.push_back(ato.substr(inicio + 74, 2) + ato.substr(inicio + 68, 6));
    return std::make_tuple(r, linhas, mensagens);
  };
  struct Caso {
    const char* nome;
    std::vector<int> crz;  // the reductions after the first coupon: -1 a type 2, else a type 3 with it
    bool tipo3Lido2;       // the last reduction's type 3 read as 2
    std::vector<std::string> e16;  // kind and CRZ of the E16 lines written
    std::string aviso;     // the warning, after "ATENCAO: "; empty: none
    bool leituraDepois = false;  // a reading after the reductions
    uint64_t depois = 0;         // where the warning names, after the last reduction's type
    std::string fimAviso = {};   // what follows the byte in the warning
  };
  const std::vector<Caso> casos = {
      {"a type 3", {41}, false, {"RZ000041"}, ""},
      {"two that follow each other", {41, 42}, false, {"RZ000041", "RZ000042"}, ""},
      {"a type 3 read as a type 2", {41}, true, {}, "reducao Z seguida de dano em MFD1.BIN, byte "},
      {"a type 3 read as a type 2, a reading after it", {41}, true, {},
       "reducao Z seguida de dano em MFD1.BIN, byte ", true},
      // Its CRZ digits read as a type that is none, named where the reduction ended (type and time).
      {"a type 3 read as a type 2, its CRZ read as no type", {12}, true, {},
       "tipo de registro desconhecido '001' em MFD1.BIN, byte ", true, 13, ": o registro anterior foi retirado"},
      // ... or as another reduction, whose time goes back.
      {"a type 3 read as a type 2, its CRZ read as a type 2", {20}, true, {},
       "reducao Z seguida de dano em MFD1.BIN, byte ", true},
      {"a type 2 with no CRZ known", {-1}, false, {"RZ000000"}, ""},
      {"a type 2 with no CRZ known, a reading after it", {-1}, false, {"RZ000000", "LX000000"}, "", true},
      {"a type 3 with CRZ 0", {0}, false, {}, "reducao Z sem CRZ em MFD1.BIN, byte "},
      {"a second that does not follow the first", {41, 43}, false, {"RZ000041"},
       "reducao Z com CRZ 000043 apos a de CRZ 000041 em MFD1.BIN, byte "},
      {"a second that repeats the first", {41, 41}, false, {"RZ000041"},
       "reducao Z com CRZ 000041 apos a de CRZ 000041 em MFD1.BIN, byte "},
      // The type 2 carries the CRZ of the type 3 before it; the next type 3 may count it or not.
      {"a type 2 after a type 3", {41, -1}, false, {"RZ000041", "RZ000041"}, ""},
      {"a type 2 between two type 3", {41, -1, 42}, false, {"RZ000041", "RZ000041", "RZ000042"}, ""},
      {"a type 2 counted between two type 3", {41, -1, 43}, false, {"RZ000041", "RZ000041", "RZ000043"}, ""},
      {"a type 3 past what the type 2 between can count", {41, -1, 44}, false, {"RZ000041", "RZ000041"},
       "reducao Z com CRZ 000044 apos a de CRZ 000041 em MFD1.BIN, byte "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    testkit::CaptureWriterRZ w;
    PrimeiroCupom(w);
    w.LeituraX(48, kCarimbo + 400);
    uint64_t tipo = 0;
    for (size_t i = 0; i < c.crz.size(); ++i) {
      tipo = w.Fluxos().TamanhoFluxo1();
      if (c.crz[i] < 0) w.ReducaoZ(kCarimbo + 600 + static_cast<uint32_t>(i));
      else w.ReducaoZComCRZ(kCarimbo + 600 + static_cast<uint32_t>(i), c.crz[i]);
    }
    if (c.leituraDepois) w.LeituraX(48, kCarimbo + 700);
    std::string um = w.Fluxos().fluxo1();
    if (c.tipo3Lido2) {
      ASSERT_EQ(um.substr(tipo, 3), "003");
      um[tipo + 2] = '2';
    }
    const auto [r, e16, m] = roda(um, w.Fluxos().fluxo2());
    // The reading is always written.
    std::vector<std::string> esperadas = {"LX000000"};
    esperadas.insert(esperadas.end(), c.e16.begin(), c.e16.end());
    EXPECT_EQ(e16, esperadas);
    std::string avisos;
    for (const std::string& a : m) avisos += a;
    if (c.aviso.empty()) {
      EXPECT_EQ(r, -1) << avisos;
      EXPECT_EQ(avisos.find("ATENCAO"), std::string::npos) << avisos;
      continue;
    }
    EXPECT_EQ(r, 1);
    EXPECT_NE(avisos.find("ATENCAO: " + c.aviso + std::to_string(tipo + c.depois) + c.fimAviso), std::string::npos)
        << avisos;
  }
}

// Stream 1 holds only digits of set widths: a digit turned into another leaves the rest in step.
// An item's total is its price times its quantity, a coupon's total its subtotal plus or less its
// adjustment: one of those misread withdraws that coupon (and the cancellation that would then
// cancel another) with a warning naming the fields' place, and every other document is written
// as in the sound run.
TEST_F(DecodificaRZE2E, TotalsThatDisagreeWithTheirPartsCostTheirCouponOnly) {
  testkit::CaptureWriterRZ w;
  const std::vector<Posicao> p = CapturaCompleta(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto roda = [this](const std::string& a) {
    const auto [r, ato] = RodaMembro(a, testkit::ReadFile("dois"));
    return std::make_tuple(r, LinhasDeRegistro(ato), mensagens);
  };
  testkit::WriteFile("dois", dois);
  const auto [r0, referencia, m0] = roda(um);
  ASSERT_EQ(r0, -1);
  // The second coupon's first item: price 2,50 (8 digits), quantity 2,000 (7), total 5,00 (11).
  const size_t preco = um.find("00000250" "0002000" "00000000500", p[0].um);
  ASSERT_NE(preco, std::string::npos);
  // Its totalling: subtotal 5,50 (12 digits), a surcharge of a value (kind 3) of 1,00, total 6,50.
  const size_t subtotal = um.find("000000000550" "3" "000000000100" "000000000650", p[0].um);
  ASSERT_NE(subtotal, std::string::npos);
  // Its second item's cancellation (sub-code 06: item 002, 5,00, no adjustment) and the
  // surcharge of 1,00 cancelled (09: kind 1, the value, the total 5,50 again).
  const size_t cancela = um.find("06" "002" "00000000500" "0" "00000000000", p[0].um) + 2;
  const size_t ajuste = um.find("09" "1" "000000000100" "000000000550", p[0].um) + 2;
  ASSERT_NE(cancela, std::string::npos + 2);
  ASSERT_NE(ajuste, std::string::npos + 2);
  const struct {
    const char* nome;
    size_t byte;
    char digito;
    const char* aviso;
    size_t lugar;
  } casos[] = {
      {"an item's price", preco + 6, '3', "ATENCAO: item com total ", preco},
      {"an item's quantity", preco + 8 + 3, '3', "ATENCAO: item com total ", preco},
      {"an item's total", preco + 15 + 8, '4', "ATENCAO: item com total ", preco},
      {"the coupon's subtotal", subtotal + 9, '4', "ATENCAO: cupom com subtotal ", subtotal},
      {"the coupon's adjustment", subtotal + 13 + 9, '2', "ATENCAO: cupom com subtotal ", subtotal},
      {"the coupon's total", subtotal + 25 + 10, '4', "ATENCAO: cupom com subtotal ", subtotal},
      {"an item's own adjustment", preco - 11 + 3, '1', "ATENCAO: item com total ", preco - 12},
      {"a cancelled item's amount", cancela + 3 + 8, '6', "ATENCAO: cancelamento do item 002 ", cancela},
      {"the cancelled surcharge", ajuste + 1 + 10, '2', "ATENCAO: cancelamento de ajuste ", ajuste},
      {"the total after the cancelled surcharge", ajuste + 13 + 10, '4', "ATENCAO: cancelamento de ajuste ", ajuste},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    ASSERT_NE(danificado[c.byte], c.digito);
    danificado[c.byte] = c.digito;
    const auto [r, linhas, m] = roda(danificado);
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.front().find(c.aviso), std::string::npos) << m.front();
    EXPECT_NE(m.front().find(" em MFD1.BIN, byte " + std::to_string(c.lugar)), std::string::npos) << m.front();
    for (const std::string& l : linhas) EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
    // The coupon (COO 12) and its cancellation (COO 13) go; the documents after them stay.
    for (const std::string& l : referencia) {
      const std::string campos = l.substr(44, 30);
      const bool perdida = campos.find("000012") != std::string::npos || campos.find("000013") != std::string::npos;
      EXPECT_EQ(linhas.count(l), perdida ? 0u : 1u) << l;
    }
  }

  // Paid 2,00 and 3,00 on a total of 5,00, the first read 7,00: the second came after the
  // total was paid, which no printer takes. That coupon goes alone.
  testkit::CaptureWriterRZ w2;
  PrimeiroCupom(w2);
  CupomAteOTotal(w2, kCarimbo + 300);
  w2.Pagamento(1, 200);
  w2.Pagamento(2, 300);
  w2.Fechamento(30, 500);
  w2.ReducaoZComCRZ(kCarimbo + 600, 41);
  testkit::WriteFile("dois", w2.Fluxos().fluxo2());
  const std::string pago = w2.Fluxos().fluxo1();
  const auto [rs, sadias, ms] = roda(pago);
  ASSERT_EQ(rs, -1);
  const size_t primeiro = pago.find("10" "01" "000000000200"), segundo = pago.find("10" "02" "000000000300");
  ASSERT_NE(primeiro, std::string::npos);
  ASSERT_NE(segundo, std::string::npos);
  std::string alto = pago;
  alto[primeiro + 4 + 9] = '7';
  const auto [r, linhas, m] = roda(alto);
  EXPECT_EQ(r, 1);
  ASSERT_FALSE(m.empty());
  EXPECT_NE(m.front().find("ATENCAO: cupom com pagamento depois de pagos 7,00 do total 5,00 em MFD1.BIN, byte " +
                           std::to_string(segundo + 2)),
            std::string::npos)
      << m.front();
  const auto doSegundo = [](const std::string& l) { return l.substr(44, 30).find("000012") != std::string::npos; };
  ASSERT_TRUE(std::any_of(sadias.begin(), sadias.end(), doSegundo));
  for (const std::string& l : sadias) EXPECT_EQ(linhas.count(l), doSegundo(l) ? 0u : 1u) << l;
  EXPECT_EQ(linhas.size(), sadias.size() - std::count_if(sadias.begin(), sadias.end(), doSegundo));
}

// A discount of 1,00 on a coupon of 10,00 and a surcharge of 3,00 on one of 20,00, each
// cancelled, as the decoder hands them: the coupon's net total is the new total the printer
// printed, the discount's totals go back to before it, and of the surcharge only the
// cancelled amount is booked as cancelled, so the day's gross sales are the taxed sales plus
// the cancellations; E14 gives each coupon the gross and net amounts printed, no discount or
// surcharge left, and the cancelled surcharge.
TEST_F(DecodificaRZE2E, ACancelledSubtotalAdjustmentGivesThePrintedAmountsInE14) {
  testkit::CaptureWriterRZ w;
  testkit::CabecalhoRZ cabecalho;
  cabecalho.coo = 10;
  w.Cabecalho(cabecalho);
  testkit::CaptureWriterRZ::Venda v;
  for (const auto& [preco, tipo, ajuste, cancelado] : {std::tuple{1000u, '1', 100u, '0'}, {2000u, '3', 300u, '1'}}) {
    v.preco = v.total = preco;
    v.quantidade = 1000;
    w.Cupom(26);
    w.Abertura(kCarimbo);
    w.VendaItem(2, v);
    w.Totalizacao(preco, tipo, ajuste, tipo == '1' ? preco - ajuste : preco + ajuste);
    w.CancelaAcrescimoSubtotal(cancelado, ajuste, preco);
    w.Pagamento(1, preco);
    w.Fechamento(60, preco);
  }
  w.ReducaoZComCRZ(kCarimbo + 600, 41);
  GravaMembro(w.Fluxos().fluxo1(), w.Fluxos().fluxo2());
  PreparaPasta(true);
  ASSERT_EQ(Decodifica(), -1);
  EXPECT_TRUE(mensagens.empty()) << mensagens.front();
  const std::string e14 = testkit::ReadFile(std::string(kTrabalho) + "/AtoCotep/E14.txt");
  ASSERT_EQ(e14.size(), 2u * 193);
  // Gross, discount, surcharge, net and cancelled surcharge of a line.
  auto campos = [&e14](size_t linha) {
    const std::string l = e14.substr(linha * 193, 191);
    return std::vector<std::string>{l.substr(66, 14), l.substr(80, 13), l.substr(94, 13), l.substr(108, 14),
                                    l.substr(123, 13)};
  };
  EXPECT_EQ(campos(0), (std::vector<std::string>{"00000000001000", "0000000000000", "0000000000000",
                                                 "00000000001000", "0000000000000"}));
  EXPECT_EQ(campos(1), (std::vector<std::string>{"00000000002000", "0000000000000", "0000000000000",
                                                 "00000000002000", "0000000000300"}));
  EXPECT_EQ(Linhas("Select * From CupomFiscal", {"COO", "SubTotal", "TotalLiquido", "OrdemDA", "DescontoST",
                                                 "AcrescimoST"}),
            (Tabela{{"000011", "        10,00", "10,00", " ", "1,00", "<null>"},
                    {"000012", "        20,00", "20,00", " ", "<null>", "3,00"}}));
  EXPECT_EQ(Linhas("Select * From CancelamentoDescontoSubTotal",
                   {"Desc_Acrescimo", "ValorCancelado", "NovoSubtotal", "COO"}),
            (Tabela{{"0", "1,00", "10,00", "000011"}, {"1", "3,00", "20,00", "000012"}}));
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais",
                   {"VendaBrutaDiaria", "TotalICMS", "TotalISSQN", "DescontoIcms", "AcrescimoICMS", "CancelamentoIcms",
                    "CancelamentoISSQN"}),
            (Tabela{{"33,00", "30,00", "0,00", "0,00", "0,00", "3,00", "0,00"}}));
  EXPECT_EQ(Linhas("Select * From Aliquotas", {"BaseCalculo"})[0][0], "30,00");
}

// A capture of empty streams holds no document: the run says so and writes no record file.
TEST_F(DecodificaRZE2E, AnEmptyCaptureSaysItHoldsNoDocument) {
  PreparaPasta(true);
  testkit::WriteFile(std::string(kTrabalho) + "/MFD1.BIN", "");
  testkit::WriteFile(std::string(kTrabalho) + "/MFD2.bin", "");
  EXPECT_EQ(Decodifica(), 0);
  EXPECT_EQ(mensagens, std::vector<std::string>{"\r\nDedoderZ(2): A captura RZ nao contem nenhum documento"});
  EXPECT_FALSE(fs::exists(std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt"));
}

// A stop clicked while no decode runs is not the next run's: that one runs to its end.
TEST_F(DecodificaRZE2E, AStopWhileNoDecodeRunsLeavesTheNextRunWhole) {
  auto para = motor.Function<int16_t (*)()>("DecAbort");
  ASSERT_NE(para, nullptr);
  EXPECT_EQ(para(), -1);
  PreparaPasta(true);
  EXPECT_EQ(Decodifica(), -1);
  EXPECT_TRUE(mensagens.empty()) << mensagens.front();
  EXPECT_EQ(Linhas("Select * From COO", {"COO"}).size(), 5u);
}

TEST_F(DecodificaRZE2E, WithoutTheRecordFolderTheRunFails) {
  PreparaPasta(false);
  EXPECT_EQ(Decodifica(), 0);
  EXPECT_EQ(mensagens, std::vector<std::string>{"\r\nZ_Ato (1): Path not found: No such file or directory"});
  EXPECT_EQ(Linhas("Select * From COO", {"COO"}).size(), 5u);
  EXPECT_FALSE(fs::exists(std::string(kTrabalho) + "/AtoCotep"));
}

}  // namespace

// The run around the builder and the writers, with KestroDec's decoder, join and item
// hand-over replaced: its result follows every step, and its error way closes the database.

namespace {

struct Saida : SaidaEngine {
  std::vector<std::string> Textos;
  void CaixaMensagem(std::string_view texto, std::string_view, unsigned) override { Textos.emplace_back(texto); }
};

std::vector<std::pair<int32_t, std::string>> itensFalsos;

int32_t Entrega(int32_t* codigo, char* texto) {
  if (itensFalsos.empty()) return 0;
  *codigo = itensFalsos.front().first;
  std::strcpy(texto, itensFalsos.front().second.c_str());
  itensFalsos.erase(itensFalsos.begin());
  return 1;
}
int32_t Inicia(const char*, const char*, const char*) { return 1; }
int32_t Finaliza() { return 1; }
int32_t JuntaFalha(const char*, const char*) { return -52; }

class ExecucaoRZ : public testing::Test {
 protected:
  void SetUp() override {
    salvo = KestroDec();
    Prepara();
  }
  // The fakes, the work folder and the items of one run.
  void Prepara() {
    KestroDec() = salvo;
    KestroDec().IniciaDecodificacao = &Inicia;
    KestroDec().FinalizaThread = &Finaliza;
    KestroDec().Disponibiliza = &Entrega;
    DefineSaidaEngine(&saida);
    Estado().Parametros.ModoMensagem = 1;
    Estado().Parametros.PastaBase = ".\\temp\\";
    const auto sobre = fs::copy_options::overwrite_existing;
    fs::copy_file(fs::path(KESTRO_DIST_DIR) / "Template_Ato_COTEPE_17.mdb", "Template_Ato_COTEPE_17.mdb", sobre);
    fs::create_directories(std::string(kTrabalho) + "/AtoCotep");
    fs::copy_file(fs::path(KESTRO_DIST_DIR) / "Template_Z.mdb", std::string(kTrabalho) + "/Z.mdb", sobre);
    // A report of one document, the reduction.
    itensFalsos = {{998, ""}, {2, "01/02/2010 23:59:58\xFF" "000005\xFF" "000011\xFF" "0042\xFF"}, {999, ""}};
  }
  void TearDown() override {
    MBancoMFD::FechaBancoDados();
    DefineSaidaEngine(nullptr);
    KestroDec() = salvo;
  }

  ChamadasKestroDec salvo;
  Saida saida;
};

TEST_F(ExecucaoRZ, TheResultIsTrueOnlyWhenEveryStepSucceeded) {
  EXPECT_EQ(ExecutaDecodificaRZ(), -1);
  EXPECT_TRUE(saida.Textos.empty());
  EXPECT_TRUE(fs::exists(std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt"));

  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    std::string mensagem;
  };
  const std::vector<Caso> casos = {
      {"join refused", [] { KestroDec().MontaArquivoGeral = KestroDec().MontaArquivoTrabalho = &JuntaFalha; },
       "\r\nZ_Ato (5): N\xE3o foi poss\xEDvel criar .\\temp\\QM510\\ReducaoZ\\ATOCOTEP\\AtoCotep_Z.txt (-52)"},
      {"no document", [] { itensFalsos = {{998, ""}, {999, ""}}; },
       "\r\nDedoderZ(2): A captura RZ nao contem nenhum documento"},
      {"no record folder", [] { fs::remove_all(std::string(kTrabalho) + "/AtoCotep"); },
       "\r\nZ_Ato (1): Path not found: No such file or directory"},
      {"no decoder", [] { KestroDec().IniciaDecodificacao = nullptr; },
       "\r\nDedoderZ(0): Can't find DLL entry point Kestro_MFD_IniciaDecodificacao in KestroDec.so"},
  };
  for (const Caso& c : casos) {
    Prepara();
    saida.Textos.clear();
    c.prepara();
    EXPECT_EQ(ExecutaDecodificaRZ(), 0) << c.nome;
    EXPECT_EQ(saida.Textos, std::vector<std::string>{c.mensagem}) << c.nome;
    EXPECT_FALSE(Estado().BancoDados.IsOpen()) << c.nome;
  }
}

TEST_F(ExecucaoRZ, AMissingReportDatabaseIsStepZero) {
  fs::remove(std::string(kTrabalho) + "/Z.mdb");
  EXPECT_FALSE(ExecutaZGerarAtoCotep());
  EXPECT_EQ(saida.Textos,
            std::vector<std::string>{"\r\nZ_Ato (0): Could not find file '.\\temp\\QM510\\ReducaoZ\\Z.mdb'."});
}

}  // namespace

namespace {

// A document the builder cannot take (an item short of a field, as a misread record gives)
// costs that document only, whatever its kind: the run goes on to the record files with the
// others, names the COO withdrawn where the item states it, and ends with its warning result.
TEST_F(ExecucaoRZ, ADocumentTheBuilderCannotTakeIsWithdrawnAloneAndTheRunGoesOn) {
  struct Caso {
    const char* nome;
    std::pair<int32_t, std::string> recusado;
    const char* aviso;
  };
  const std::string ff = "\xFF", dt = "01/02/2010 22:00:00";
  const std::vector<Caso> casos = {
      {"a reduction", {2, dt + ff + "000005" + ff + "000011" + ff}, "Banco Z 11: "},
      {"a management report", {45, dt + ff + "000005" + ff + "000011" + ff}, "Banco Z 11: "},
      {"a credit voucher", {31, dt + ff + "000005" + ff + "000011" + ff}, "Banco Z 11: "},
      {"an X reading", {48, dt + ff + "000005" + ff}, "Banco Z "},
      {"a withdrawal", {41, dt + ff + "000005" + ff}, "Banco Z "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Prepara();
    saida.Textos.clear();
    itensFalsos = {{998, ""},
                   {48, "01/02/2010 08:00:00\xFF" "000004\xFF" "000010\xFF"},
                   c.recusado,
                   {41, "01/02/2010 23:00:00\xFF" "000006\xFF" "000012\xFF"},
                   {2, "01/02/2010 23:59:58\xFF" "000006\xFF" "000013\xFF" "0042\xFF"},
                   {999, ""}};
    EXPECT_EQ(ExecutaDecodificaRZ(), 1);
    ASSERT_EQ(saida.Textos.size(), 1u);
    EXPECT_NE(saida.Textos[0].find(c.aviso), std::string::npos) << saida.Textos[0];
    EXPECT_NE(saida.Textos[0].find("documento retirado"), std::string::npos) << saida.Textos[0];
    EXPECT_EQ(saida.Textos[0].find("os seguintes"), std::string::npos) << saida.Textos[0];
    // The documents' lines: past the printer's and the user's.
    const std::string todo = testkit::ReadFile(std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt");
    const std::string ato = todo.substr(todo.find("\r\nE1"));
    for (const char* coo : {"000010", "000012", "000013"}) EXPECT_NE(ato.find(coo), std::string::npos) << coo;
    EXPECT_EQ(ato.find("000011"), std::string::npos);
  }
}

}  // namespace

namespace {

// A row the database refuses for its values costs only the documents it belongs to. One of the
// report's printer data: an empty row keeps the later rows' places, the warning names the
// table and the row, and the documents that name it (an item on the rate slot, a payment by
// the means) are withdrawn, every other one written as the sound run writes it (result 1).
// Where even the empty row is refused, the rows from there on are lost with their documents.
// The printer's own row is on every record line: refused, nothing can be written (result 0);
// a database that fails otherwise ends the run. A cancellation's own row takes the coupon it
// cancels along; a day's total written back at the end costs that total alone.
TEST_F(DecodificaRZE2E, ARefusedRowCostsOnlyTheDocumentsItBelongsTo) {
  // The day of Captura, its printer data naming a second rate, a second means and the reports.
  testkit::CaptureWriterRZ w;
  testkit::CabecalhoRZ cab;
  cab.coo = 10;
  cab.gnf = 4;
  cab.ccf = 7;
  cab.casasDecimais = "32";
  cab.campoImpressora = "010210";
  cab.aliquotas[1] = "10700";
  cab.formasPagamento[0] = "CHEQUE";
  for (size_t i = 0; i < cab.relatorios.size(); ++i) cab.relatorios[i] = "RELATORIO " + std::to_string(i);
  w.Cabecalho(cab);
  CupomAteOTotal(w, kCarimbo, "123.456.789-09", "JOAO DA SILVA", "RUA A, 1");
  w.Pagamento(1, 1000);
  w.Fechamento(95, 500);
  CupomAteOTotal(w, kCarimbo + 300);
  w.Fechamento(30, 500);
  w.Documento(29, kCarimbo + 360);
  w.RelatorioGerencial(kCarimbo + 400, 1);
  w.ReducaoZComCRZ(kCarimbo + 600, 41);
  GravaMembro(w.Fluxos().fluxo1(), w.Fluxos().fluxo2());
  PreparaPasta(true);
  ASSERT_EQ(Decodifica(), -1);
  const std::set<std::string> referencia =
      LinhasDeRegistro(testkit::ReadFile(std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt"));
  ASSERT_FALSE(referencia.empty());
  // The COO of a document's record line (E14 states the CCF before it).
  const auto coo = [](const std::string& l) { return l.substr(l.rfind("E14", 0) == 0 ? 52 : 46, 6); };

  struct Caso {
    const char* nome;
    const char* tabela;
    const char* quando;  // the trigger's condition
    const char* faz;     // what it does
    int16_t resultado;
    std::vector<const char*> avisos;  // each in one message
    std::set<std::string> retirados;  // COOs whose lines are gone
    const char* evento = "INSERT";
  };
  const char* const recusa = "SELECT RAISE(ABORT, 'linha recusada')";
  const std::vector<Caso> casos = {
      {"a payment means no document uses", "FormasPagamento",
       "(SELECT count(*) FROM FormasPagamento) = 1 AND NEW.Descricao <> ''", recusa, 1,
       {"ATENCAO: Banco Z: linha 2 de FormasPagamento dos dados da impressora recusada: linha recusada; os documentos "
        "que a usam serao retirados"},
       {}},
      {"the means a coupon pays with", "FormasPagamento",
       "(SELECT count(*) FROM FormasPagamento) = 0 AND NEW.Descricao <> ''", recusa, 1,
       {"linha 1 de FormasPagamento dos dados da impressora recusada",
        "Banco Z 11: pagamento pelo meio 01, cuja linha 1 de FormasPagamento o banco recusou"},
       {"000011"}},
      {"a rate slot no item uses", "Aliquotas", "(SELECT count(*) FROM Aliquotas) = 1 AND NEW.Aliquota <> ''",
       recusa, 1, {"linha 2 de Aliquotas dos dados da impressora recusada"}, {}},
      {"the rate slot the coupons use", "Aliquotas",
       "(SELECT count(*) FROM Aliquotas) = 0 AND NEW.Aliquota <> ''", recusa, 1,
       {"linha 1 de Aliquotas dos dados da impressora recusada",
        "Banco Z 11: item 001 na aliquota 01, cuja linha 1 de Aliquotas o banco recusou",
        "Banco Z 12: item 001 na aliquota 01, cuja linha 1 de Aliquotas o banco recusou"},
       {"000011", "000012"}},
      {"a rate slot not even an empty row can hold", "Aliquotas", "(SELECT count(*) FROM Aliquotas) >= 1", recusa, 1,
       {"linha 2 de Aliquotas dos dados da impressora recusada: linha recusada; nem uma linha vazia coube em seu "
        "lugar"},
       {}},
      {"a report's title", "RelatorioGerencial",
       "(SELECT count(*) FROM RelatorioGerencial) = 0 AND NEW.Titulo <> ''", recusa, 1,
       {"linha 1 de RelatorioGerencial dos dados da impressora recusada"}, {}},
      {"a day's total written back at the end", "FormasPagamento", "OLD.rowid = 1 AND NEW.Valor_Acumulado IS NOT NULL",
       recusa, 1,
       {"ATENCAO: Banco Z: totais do fim da leitura, linha 1 de FormasPagamento recusada: linha recusada; seus valores "
        "ficam em branco"},
       {},
       "UPDATE"},
      // The cancelled coupon would be written as not cancelled: it goes with its cancellation.
      {"a cancellation's own row", "CupomFiscal", "NEW.COO = '000013'", recusa, 1,
       {"Banco Z 13: linha recusada", "Banco Z 12: documento retirado: o cancelamento que o alcanca foi retirado"},
       {"000012", "000013"}},
      {"the printer's own row", "DadosECF", "1", recusa, 0,
       {"dados da impressora recusados pelo banco: linha recusada; sem eles nenhum documento pode ser gravado"}, {}},
      {"a database that fails", "FormasPagamento", "(SELECT count(*) FROM FormasPagamento) = 1",
       "SELECT abs(-9223372036854775807 - 1)", 0, {"integer overflow"}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    PreparaPasta(true);
    mensagens.clear();
    {
      dao::Database banco;
      banco.Open(std::string(kTrabalho) + "/Z.mdb");
      banco.Execute(std::string("CREATE TRIGGER Recusa BEFORE ") + c.evento + " ON " + c.tabela + " WHEN " + c.quando +
                    " BEGIN " + c.faz + "; END");
    }
    EXPECT_EQ(Decodifica(), c.resultado);
    for (const char* aviso : c.avisos) {
      const auto m = std::find_if(mensagens.begin(), mensagens.end(),
                                  [&](const std::string& t) { return t.find(aviso) != std::string::npos; });
      EXPECT_NE(m, mensagens.end()) << aviso << "\n" << testing::PrintToString(mensagens);
    }
    const std::string arquivo = std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt";
    if (c.resultado == 0) {
      EXPECT_FALSE(fs::exists(arquivo));
      continue;
    }
    std::set<std::string> esperadas;
    for (const std::string& l : referencia)
      if (c.retirados.count(coo(l)) == 0) esperadas.insert(l);
    EXPECT_EQ(LinhasDeRegistro(testkit::ReadFile(arquivo)), esperadas);
  }
}

}  // namespace

namespace {

// A member decompressed for a decode that names no member: the places in its warnings are
// still the frames file's, which the user has (its name and the bytes of the damaged block),
// as when the caller names it; never a work file's byte.
TEST_F(DecodificaRZE2E, DamageInFramesIsNamedByTheFramesFileWhenNoMemberIsNamed) {
  namespace enc = testkit::pfd;
  testkit::CaptureWriterRZ w;
  Captura(w);
  // One block per stream, as a short report is scanned; the texts with the text table alone.
  const std::string um = enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 3000);
  const std::string quadros = enc::Frames(um + enc::EncodeStream(2, enc::kT2, w.Fluxos().fluxo2(), 3000));
  const auto noArquivo = [](size_t limpo) { return limpo / 899 * 900 + 1 + limpo % 899; };
  struct Caso {
    const char* nome;
    size_t limpo;  // the damaged byte in the clean stream
  };
  const std::vector<Caso> casos = {
      {"coded texts that decode to other texts", um.size() + 2 + 97},
      {"coded records that cannot be decoded", um.size() / 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const size_t byte = noArquivo(c.limpo);
    std::string danificado = quadros;
    danificado[byte] = static_cast<char>(danificado[byte] ^ 0x01);
    testkit::WriteFile("mfd/QM510_12345678.5", danificado);
    std::vector<std::string> nomeadas;
    for (const bool nomeia : {true, false}) {
      PreparaPasta(true);
      mensagens.clear();
      if (nomeia) Kestro_MFD_NomeiaMembros("QM510_12345678.5", "QM510_12345678.5");
      const int16_t r = Decodifica();
      EXPECT_NE(r, -1);
      ASSERT_FALSE(mensagens.empty());
      const std::string& m = mensagens.front();
      EXPECT_EQ(m.find("MFD1"), std::string::npos) << m;
      EXPECT_EQ(m.find("MFD2"), std::string::npos) << m;
      ConfereQuadrosDanificados(m, byte);
      if (nomeia) nomeadas = mensagens;
      else EXPECT_EQ(mensagens, nomeadas);
    }
  }
}

}  // namespace

TEST_F(DecodificaRZE2E, AControlByteInACouponsTextCostsThatCouponOnly) {
  testkit::CaptureWriterRZ w;
  Captura(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, ato0] = RodaMembro(um, dois);
  ASSERT_EQ(r0, -1);
  const std::set<std::string> referencia = LinhasDeRegistro(ato0);
  const auto cupons = [](const std::set<std::string>& linhas) { return Registros(linhas, "E14"); };
  ASSERT_GE(cupons(referencia), 2);
  const size_t nome = dois.find("JOAO DA SILVA"), cpf = dois.find("123.456.789-09"), codigo = dois.find("7891234567890");
  ASSERT_NE(nome, std::string::npos);
  ASSERT_NE(cpf, std::string::npos);
  ASSERT_NE(codigo, std::string::npos);
  const struct {
    const char* nome;
    size_t byte;
    char novo;
    const char* aviso;
  } casos[] = {
      {"the consumer's name", nome, '\n', "nome do consumidor '?OAO DA SILVA' com o byte de controle 0x0A"},
      {"the consumer's number", cpf + 3, '\r', "CPF/CNPJ do consumidor '123?456.789-09' com o byte de controle 0x0D"},
      {"the item's code", codigo + 5, '\x16', "codigo do item '78912?4567890' com o byte de controle 0x16"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = dois;
    danificado[c.byte] = c.novo;
    const auto [r, ato] = RodaMembro(um, danificado);
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(mensagens.empty());
    EXPECT_NE(mensagens.front().find(c.aviso), std::string::npos) << mensagens.front();
    const std::set<std::string> linhas = LinhasDeRegistro(ato);
    for (const std::string& l : linhas) EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
    // The first coupon alone goes: the documents after it stay.
    EXPECT_EQ(cupons(linhas), cupons(referencia) - 1);
    EXPECT_EQ(Registros(linhas, "E12"), Registros(referencia, "E12"));
  }
}

// The header's texts: a control byte added among the serial's characters is taken out (the
// serial then in its form); one in place of a serial's character costs the serial, blank on
// every document, the CNPJ after it showing the texts in step. Each is a warning.
TEST_F(DecodificaRZE2E, AControlByteInTheHeadersTextsIsDamage) {
  testkit::CaptureWriterRZ w;
  Captura(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, ato0] = RodaMembro(um, dois);
  ASSERT_EQ(r0, -1);
  const std::set<std::string> referencia = LinhasDeRegistro(ato0);
  const auto cupons = [](const std::set<std::string>& linhas) { return Registros(linhas, "E14"); };
  ASSERT_GE(cupons(referencia), 2);
  const size_t serie = dois.find("QM051000000012345678");
  ASSERT_NE(serie, std::string::npos);
  const struct {
    const char* nome;
    std::string dois;
    const char* aviso;
    bool documentos;  // every document written as the sound run's (the serial blank where aviso names it)
  } casos[] = {
      {"a zero byte added in the serial", std::string(dois).insert(serie + 3, 1, '\0'),
       "byte de controle a mais no numero de serie", true},
      {"a control byte added in the serial", std::string(dois).insert(serie + 12, 1, '\x1B'),
       "byte de controle a mais no numero de serie", true},
      {"a serial's letter made a control byte", std::string(dois).replace(serie + 1, 1, 1, '\x0D'),
       "numero de serie 'Q?051000000012345678' fora da forma", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    GravaMembro(um, c.dois);
    PreparaPasta(true);
    mensagens.clear();
    EXPECT_EQ(Decodifica(), c.documentos ? 1 : 0);
    ASSERT_FALSE(mensagens.empty());
    EXPECT_NE(mensagens.front().find(c.aviso), std::string::npos) << mensagens.front();
    // No record file at all, or one without documents, where no serial stands.
    const std::string arquivo = std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt";
    ASSERT_TRUE(c.documentos || !fs::exists(arquivo) || cupons(LinhasDeRegistro(testkit::ReadFile(arquivo))) == 0);
    if (!fs::exists(arquivo)) continue;
    const std::set<std::string> linhas = LinhasDeRegistro(testkit::ReadFile(arquivo));
    const bool semSerie = std::string(c.aviso).rfind("numero de serie '", 0) == 0;
    for (std::string l : linhas) {
      if (semSerie && l.compare(3, 20, std::string(20, ' ')) == 0) l.replace(3, 20, "QM051000000012345678");
      EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
      EXPECT_EQ(std::count_if(l.begin(), l.end(), [](char x) { return static_cast<unsigned char>(x) < 0x20; }), 0) << l;
    }
    EXPECT_EQ(cupons(linhas), c.documentos ? cupons(referencia) : 0);
  }
}
