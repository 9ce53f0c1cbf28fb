// The newer detail-tape decoder end to end: captures made by the capture writer, decoded on
// the real worker thread, items taken by a consumer through the real mailboxes.
#include "mfd/decoder_mfd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "mfd/dados_impressora.h"
#include "mfd/decoder_thread.h"
#include "mfd/estado_decodificador.h"
#include "mfd/fluxo_mfd.h"
#include "mfd/saida_mfd.h"
#include "testing/itens_teste.h"
#include "testing/capture_description.h"
#include "testing/capture_records_cupom.h"
#include "testing/capture_writer.h"
#include "testing/files.h"
#include "testing/filho_preload.h"
#include "testing/log_driver.h"

namespace {

using namespace std::chrono_literals;
using testkit::CabecalhoCaptura;
using testkit::CaptureWriter;

using Item = testkit::ItemConsumido;
using testkit::Campos;

// What the consumer saw.
struct Consumo {
  std::vector<Item> itens;
  std::string operadorApos998;  // Kestro_MFD_DadosdoEcf read right after item 998
  std::string marcaApos998;     // Kestro_MFD_DadosdoEcfExtendido read likewise
};

std::string Operador() {
  char operador[64] = {};
  Kestro_MFD_DadosdoEcf(operador, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return operador;
}

std::string Marca() {
  char marca[64];
  std::memset(marca, ' ', sizeof marca);
  Kestro_MFD_DadosdoEcfExtendido(nullptr, marca, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
  return std::string(marca, 20);
}

// Runs one decode of the capture on the worker thread and takes every item on this thread.
// The consumer hands one pair back after the amount item of a supply voucher (a 57 of one
// field); `aoItem` sees each item as it is taken.
// The listing goes to "out" (made afresh with its "MFDsplit") unless another folder is named,
// which the caller prepares.
Consumo Decodifica(const CaptureWriter& w, int divide = 0,
                   std::function<void(const Item&)> aoItem = {}, const std::string& saida = "out") {
  w.Grava(".");
  if (saida == "out") {
    std::filesystem::remove_all("out");
    std::filesystem::create_directories("out/MFDsplit");
  }
  EXPECT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD((saida + "\\").c_str(), ".\\", ".\\", divide));
  auto futuro = std::async(std::launch::async, [aoItem] {
    Consumo c;
    int32_t codigo = 0;
    char texto[1001];
    while (getKestro_MFD_Disponibiliza(&codigo, texto) == 1) {
      const Item item{codigo, texto};
      c.itens.push_back(item);
      if (codigo == 998) {
        c.operadorApos998 = Operador();
        c.marcaApos998 = Marca();
      }
      if (aoItem) aoItem(item);
      if (codigo == 57 && item.texto.find('\xFF') + 1 == item.texto.size())
        setKestro_MFD_Totalizadores_Disponibiliza("", "7");
      if (codigo == 999 || codigo == 888 || codigo == 997) break;
    }
    return c;
  });
  if (futuro.wait_for(90s) != std::future_status::ready) {  // sanitizer builds on a busy machine are slow
    ADD_FAILURE() << "decode hung";
    std::_Exit(3);
  }
  Consumo c = futuro.get();
  Kestro_MFD_FinalizaThread();
  return c;
}

std::vector<int32_t> Codigos(const Consumo& c) {
  std::vector<int32_t> v;
  for (const auto& i : c.itens) v.push_back(i.codigo);
  return v;
}

CabecalhoCaptura Cabecalho() {
  CabecalhoCaptura c;
  c.coo = 10;
  c.gnf = 4;
  c.crz = 3;
  c.versao = "010400";
  c.aliquotas[0] = "11800";
  c.totalizadores[1] = "SANGRIA";
  c.relatorios[0] = "CONFERENCIA";
  c.formasPagamento[0] = "CARTAO";
  return c;
}

// 31/01/2010 10:20:30 as seconds since 01/01/2000.
constexpr uint32_t kCarimbo = 318248430;

// The warning an old-layout capture's decode begins with.
const Item kLeiauteAntigo{889, Campos({"\r\nATENCAO:\r\nArquivos de entrada gerados em versao antiga.\r\n"
                                      "Refaca a leitura com a versao atual."})};

std::string Linhas(std::initializer_list<std::string> linhas) {
  std::string s;
  for (const auto& l : linhas) s += l + "\r\n";
  return s;
}

TEST(DecoderMFD, MarkedCaptureGivesItsItemsAndListing) {
  CaptureWriter w;
  CabecalhoCaptura cab = Cabecalho();
  cab.marca = "MARCA DO ECF";
  w.Cabecalho(cab);
  w.Operador("JOAO");
  w.Carimbo(kCarimbo);
  w.Suprimento(kCarimbo, 65, 1200);
  const Consumo c = Decodifica(w);

  const std::vector<Item> esperados{
      {998, ""},
      {9, Campos({"JOAO"})},
      {57, Campos({"31/01/2010 10:20:30", "000005", "000011"})},
      {57, Campos({"        12,00"})},
      {995, Campos({"10:21:35"})},
      {999, Campos({"000004", "000000", "20100131", "00000000"})},
  };
  EXPECT_EQ(esperados, c.itens);
  // After 998 the exports show the header; after the end, the records' changes.
  EXPECT_EQ("OPERADOR", c.operadorApos998);
  EXPECT_EQ("MARCA DO ECF        ", c.marcaApos998);
  EXPECT_EQ("JOAO", Operador());

  const std::string sep(48, '-');
  const std::string listagem = Linhas({
      sep,
      "31/01/2010 10:20:30        GNF:000004 COO:000010",
      "EMPRESA DE TESTE LTDA",
      "LOJA DE TESTE",
      "RUA DAS FLORES, 100",
      "CNPJ: 12345678000199",
      "IE: 123456789",
      sep,
      "     COMPROVANTE NÃO FISCAL - SUPRIMENTO",
      sep,
      "31/01/2010 10:20:30        GNF:000005 COO:000011",
      sep,
      "               NÃO É DOCUMENTO FISCAL           ",
      "               COMPROVANTE NÃO FISCAL           ",
      "",
      "001 Suprimento      CON:0007               12,00",
      "                  -------------------",
      "TOTAL              R$                      12,00",
      sep,
      "KESTRO VUZIDOVUR     QM510                      ",
      "ECF-IF    VERSÃO:01.04.00     ECF:001    Lj:0001",
      "OPR:JOAO                                        ",
      "AAAAAAAAAAAAAABCAA          31/01/2010 10:21:35",
      "FAB:QM051000000012345678                        ",
      "", "", "", "",
  });
  EXPECT_EQ(listagem, testkit::ReadFile("out/MFD.txt"));
  EXPECT_EQ(100, Kestro_MFD_Bytes_Lidos_MFD());
}

TEST(DecoderMFD, OldLayoutWarnsWith889AndReadsTheHeaderFromTheFirstByte) {
  CaptureWriter w(false);
  w.Cabecalho(Cabecalho());
  w.Loja("0002");
  const Consumo c = Decodifica(w);
  ASSERT_EQ(4u, c.itens.size());
  EXPECT_EQ(kLeiauteAntigo, c.itens[0]);
  EXPECT_EQ(998, c.itens[1].codigo);
  EXPECT_EQ("OPERADOR", c.operadorApos998);
  EXPECT_EQ((Item{10, Campos({"0002"})}), c.itens[2]);
  EXPECT_EQ(999, c.itens[3].codigo);

  // A version mark whose value is not 0 is the old layout too; read as a header, those seven
  // bytes are one cut short.
  CaptureWriter marcaUm(false);
  marcaUm.Bytes1(std::string("\x16\x16\x16\x01\x00\x00\x00", 7));
  const Consumo d = Decodifica(marcaUm);
  EXPECT_EQ((std::vector<int32_t>{889, 998, 889, 999}), Codigos(d));
}

TEST(DecoderMFD, EmptyStreamsEndWith999AfterTheWarning) {
  CaptureWriter w(false);
  const Consumo c = Decodifica(w);
  EXPECT_EQ((std::vector<int32_t>{889, 998, 999}), Codigos(c));
  EXPECT_EQ(Campos({"000000", "000000", "00000000", "00000000"}), c.itens[2].texto);
}

TEST(DecoderMFD, AbortEndsBeforeTheNextRecordWith888AndNo999) {
  CaptureWriter w;
  w.Cabecalho(Cabecalho());
  w.Aliquota("02", "1200");
  w.Aliquota("03", "1800");
  // Raised right after 998: no record is read.
  Consumo c = Decodifica(w, 0, [](const Item& i) {
    if (i.codigo == 998) Kestro_MFD_Decoder_Abort();
  });
  const Item abortado{888, Campos({"\r\nDecodificacao abortada pelo usuario"})};
  EXPECT_EQ((std::vector<Item>{{998, ""}, abortado}), c.itens);
  // Raised after an item: the consumer's next call has 888, whatever the decoder had queued
  // beyond it (even its 999) is dropped.
  c = Decodifica(w, 0, [](const Item& i) {
    if (i.codigo == 11) Kestro_MFD_Decoder_Abort();
  });
  EXPECT_EQ((std::vector<Item>{{998, ""}, {11, Campos({"02", "11200"})}, abortado}), c.itens);
  EXPECT_EQ("11200", kestro::EstadoMFD().Dados.TabelaAliquotas[2]);
  // The request belonged to that run: the next one runs to its end.
  c = Decodifica(w);
  ASSERT_FALSE(c.itens.empty());
  EXPECT_EQ(999, c.itens.back().codigo);
  // The old layout, read twice (the first pass hands nothing): the same.
  CaptureWriter antigo(false);
  antigo.Cabecalho(Cabecalho());
  antigo.Aliquota("02", "1200");
  antigo.Aliquota("03", "1800");
  c = Decodifica(antigo, 0, [](const Item& i) {
    if (i.codigo == 11) Kestro_MFD_Decoder_Abort();
  });
  EXPECT_EQ((std::vector<Item>{kLeiauteAntigo, {998, ""}, {11, Campos({"02", "11200"})}, abortado}), c.itens);
}

}  // namespace

namespace {

// A part size limit for one test, the real one back at its end (also when it fails).
struct LimiteParte {
  explicit LimiteParte(uint64_t bytes) { kestro::mfd::DefineLimiteParte(bytes); }
  ~LimiteParte() { kestro::mfd::DefineLimiteParte(kestro::mfd::kLimiteParte); }
};

// A document the consumer withdraws long after its lines were written (a coupon taken back for
// a later record that changed it) is cut out of the listing as the decode ends, the lines
// before and after it kept: in one listing file and, split, in a part closed long before.
TEST(DecoderMFD, ADocumentWithdrawnAfterItsLinesWereWrittenLeavesTheListing) {
  constexpr int kSeguintes = 150;  // their lines pass the batches the listing is written in
  struct Caso {
    int divide;
    uint64_t limite;
  };
  for (const Caso caso : {Caso{0, kestro::mfd::kLimiteParte}, Caso{1, 16 * 1024}}) {
    SCOPED_TRACE(caso.divide);
    const LimiteParte limite(caso.limite);
    CaptureWriter w;
    w.Cabecalho(Cabecalho());
    w.Suprimento(kCarimbo, 65, 1200);
    w.Suprimento(kCarimbo + 100, 65, 1234);  // the one withdrawn
    for (int i = 0; i < kSeguintes; ++i) w.Suprimento(kCarimbo + 200 + 100 * i, 65, 1200);
    // The consumer's count of items, and where the withdrawn one began.
    int tomados = 0, suprimentos = 0, inicio = 0;
    Decodifica(w, caso.divide, [&](const Item& item) {
      ++tomados;
      if (item.codigo != 57 || item.texto.find('\xFF') + 1 == item.texto.size()) return;
      if (++suprimentos == 2) inicio = tomados;
      if (suprimentos == kSeguintes + 2) Kestro_MFD_RetiraListagem(static_cast<uint32_t>(tomados - inicio + 1), 0);
    });
    ASSERT_GT(inicio, 0);
    std::string listagem;
    if (caso.divide == 0) {
      listagem = testkit::ReadFile("out/MFD.txt");
    } else {
      // The first part was closed long before the withdrawal.
      ASSERT_TRUE(std::filesystem::exists("out/MFDsplit/MFD_003.txt"));
      for (int parte = 1; std::filesystem::exists("out/MFDsplit/MFD_00" + std::to_string(parte) + ".txt"); ++parte)
        listagem += testkit::ReadFile("out/MFDsplit/MFD_00" + std::to_string(parte) + ".txt");
    }
    EXPECT_EQ(std::string::npos, listagem.find("12,34"));
    EXPECT_EQ(std::string::npos, listagem.find("COO:000012"));
    size_t suprimentosListados = 0;
    for (size_t i = listagem.find("001 Suprimento"); i != std::string::npos; i = listagem.find("001 Suprimento", i + 1))
      ++suprimentosListados;
    EXPECT_EQ(static_cast<size_t>(kSeguintes + 1), suprimentosListados);
    // The document before it ends where the one after it begins.
    const size_t antes = listagem.find("COO:000011");
    const size_t depois = listagem.find("COO:000013");
    ASSERT_NE(std::string::npos, antes);
    ASSERT_NE(std::string::npos, depois);
    EXPECT_EQ(std::string::npos, listagem.substr(antes, depois - antes).find("GNF:000006"));
    EXPECT_NE(std::string::npos, listagem.substr(antes, depois - antes).find("\r\n\r\n\r\n\r\nEMPRESA DE TESTE LTDA"));
  }
}

// A consumer that finds a document it stored long ago failed (a write far behind it) withdraws
// it and everything after, and ends the decode: the listing is whole up to that document, in
// one file and split, whether its lines were written long before or still waited.
TEST(DecoderMFD, AConsumerThatWithdrawsFromADocumentOnEndsTheListingThere) {
  struct Caso {
    int divide;
    uint64_t limite;
    int seguintes;  // supplies after the withdrawn one before the consumer ends
  };
  constexpr uint64_t kSemPartes = kestro::mfd::kLimiteParte;
  for (const Caso caso : {Caso{0, kSemPartes, 150}, Caso{1, 16 * 1024, 150}, Caso{0, kSemPartes, 3}}) {
    SCOPED_TRACE(caso.divide * 1000 + caso.seguintes);
    const LimiteParte limite(caso.limite);
    CaptureWriter w;
    w.Cabecalho(Cabecalho());
    w.Suprimento(kCarimbo, 65, 1200);
    w.Suprimento(kCarimbo + 100, 65, 1234);  // the first withdrawn
    for (int i = 0; i < caso.seguintes + 50; ++i) w.Suprimento(kCarimbo + 200 + 100 * i, 65, 1200);
    int tomados = 0, suprimentos = 0, inicio = 0;
    Decodifica(w, caso.divide, [&](const Item& item) {
      ++tomados;
      if (item.codigo != 57 || item.texto.find('\xFF') + 1 == item.texto.size()) return;
      if (++suprimentos == 2) inicio = tomados;
      if (suprimentos != caso.seguintes + 2) return;
      Kestro_MFD_RetiraListagem(static_cast<uint32_t>(tomados - inicio + 1), 1);
      Kestro_MFD_FinalizaThread();
    });
    std::string listagem;
    if (caso.divide == 0) {
      listagem = testkit::ReadFile("out/MFD.txt");
    } else {
      ASSERT_TRUE(std::filesystem::exists("out/MFDsplit/MFD_000.txt"));
      for (int parte = 1; std::filesystem::exists("out/MFDsplit/MFD_00" + std::to_string(parte) + ".txt"); ++parte)
        listagem += testkit::ReadFile("out/MFDsplit/MFD_00" + std::to_string(parte) + ".txt");
    }
    // The first supply whole, nothing of the second on.
    EXPECT_NE(std::string::npos, listagem.find("COO:000011"));
    EXPECT_EQ(std::string::npos, listagem.find("COO:000012"));
    EXPECT_EQ(std::string::npos, listagem.find("COO:000013"));
    // It ends with the first supply's last line and its blank lines.
    const size_t fab = listagem.rfind("FAB:");
    ASSERT_NE(std::string::npos, fab);
    EXPECT_EQ("\r\n\r\n\r\n\r\n\r\n", listagem.substr(listagem.find("\r\n", fab)));
  }
}

TEST(DecoderMFD, SplitRunWritesPartsAndTheirIndex) {
  const LimiteParte limite(150);
  CaptureWriter w;
  w.Cabecalho(Cabecalho());
  w.Carimbo(kCarimbo);      // COO 10: two lines, 100 bytes, into part 1
  w.BlocoMemoria(26);       // COO 11, still part 1
  w.BlocoMemoria(26);       // part 1 passed the limit: COO 12 goes to part 2
  w.Operador("SEM TEXTO");  // part 2 passed it too, but nothing more is written
  const Consumo c = Decodifica(w, 1);
  EXPECT_EQ((std::vector<int32_t>{998, 9, 999}), Codigos(c));
  EXPECT_FALSE(std::filesystem::exists("out/MFD.txt"));
  EXPECT_FALSE(std::filesystem::exists("out/MFDsplit/MFD_003.txt"));
  EXPECT_EQ("Arquivo   COO Ini - COO Fim\r\n"
            "001:      000010  - 000011\r\n"
            "002:      000012  - 000012\r\n",
            testkit::ReadFile("out/MFDsplit/MFD_000.txt"));
  const std::string sep(48, '-');
  const std::string bloco12 = Linhas({
      "EMPRESA DE TESTE LTDA",
      "LOJA DE TESTE",
      "RUA DAS FLORES, 100",
      "CNPJ: 12345678000199",
      "IE: 123456789",
      sep,
      "                                      COO:000012",
      sep,
      "KESTRO VUZIDOVUR     QM510                      ",
      "ECF-IF    VERSÃO:01.04.00     ECF:001    Lj:0001",
      "FAB:QM051000000012345678" + std::string(21, ' ') + "B_R",
      "", "", "", "",
  });
  EXPECT_EQ(bloco12, testkit::ReadFile("out/MFDsplit/MFD_002.txt"));
  const std::string parte1 = testkit::ReadFile("out/MFDsplit/MFD_001.txt");
  EXPECT_EQ(0u, parte1.find(sep + "\r\n31/01/2010 10:20:30        GNF:000004 COO:000010\r\n"));
  EXPECT_NE(std::string::npos, parte1.find("COO:000011"));
}

}  // namespace

namespace {

using Escreve = std::function<void(CaptureWriter&)>;
using Confere = std::function<void(const kestro::EstadoDecodificador&)>;

struct CasoRegistro {
  const char* nome;
  Escreve registro;
  std::vector<Item> itens;  // the record's own items
  Confere confere = nullptr;
};

// Each record is followed by a sentinel that must still decode: a reader that takes one
// field too many or too few would make the sentinel come out wrong.
TEST(DecoderMFD, EachRecordReadsExactlyItsFields) {
  const std::string trezentos(300, '\xAB');
  const CasoRegistro casos[] = {
      {"03", [](CaptureWriter& w) { w.RegistroSemCampos(3); }, {}},
      {"08 digit 2", [](CaptureWriter& w) { w.HorarioVerao(2); }, {{8, Campos({"0"})}},
       [](const auto& e) { EXPECT_EQ('0', e.Dados.Flags[0]); }},
      {"08 digit 1", [](CaptureWriter& w) { w.HorarioVerao(1); }, {{8, Campos({"1"})}},
       [](const auto& e) { EXPECT_TRUE(e.Dados.EmHorarioVerao()); }},
      {"09", [](CaptureWriter& w) { w.Operador("MARIA"); }, {{9, Campos({"MARIA"})}}},
      {"10", [](CaptureWriter& w) { w.Loja("0009"); }, {{10, Campos({"0009"})}}},
      {"11 ICMS", [](CaptureWriter& w) { w.Aliquota("03", "1800"); }, {{11, Campos({"03", "11800"})}},
       [](const auto& e) { EXPECT_EQ("11800", e.Dados.TabelaAliquotas[3]); }},
      {"11 ISSQN", [](CaptureWriter& w) { w.Aliquota("53", "0500"); }, {{11, Campos({"3", "20500"})}},
       [](const auto& e) { EXPECT_EQ("20500", e.Dados.TabelaAliquotas[3]); }},
      {"12 shorter name", [](CaptureWriter& w) { w.NomeTotalizador("04", "CURTO6"); },
       {{12, Campos({"04", "CURTO6"})}},
       [](const auto& e) { EXPECT_EQ("CURTO6", e.Dados.NomesTotalizadores[4]); }},
      {"13 empty name", [](CaptureWriter& w) { w.NomeRelatorio("05", ""); },
       {{13, Campos({"05", "Gerencial 05"})}},
       [](const auto& e) { EXPECT_EQ("Gerencial 05", e.Dados.NomesRelatorios[5]); }},
      {"14", [](CaptureWriter& w) { w.NomeFormaPagamento("03", "PIX"); }, {{14, Campos({"03", "PIX"})}}},
      {"15", [](CaptureWriter& w) { w.VersaoSoftware(kCarimbo, "010500"); }, {{15, Campos({"010500"})}}},
      {"16", [](CaptureWriter& w) { w.Moeda(kCarimbo, "US"); }, {{16, Campos({"US"})}}},
      {"17", [](CaptureWriter& w) { w.CasasDecimais("000000000032"); }, {},
       [](const auto& e) { EXPECT_EQ((std::array<char, 2>{'3', '2'}), e.Dados.CasasDecimais); }},
      {"18", [](CaptureWriter& w) { w.TabelaGT(kCarimbo, "KLMNOPQRST"); }, {{18, Campos({"KLMNOPQRST"})}}},
      {"19", [](CaptureWriter& w) { w.NumeroSerieMFD("12345678901234567890"); },
       {{19, Campos({"12345678901234567890"})}}},
      {"20", [](CaptureWriter& w) { w.ZeraContadores(); }, {},
       [](const auto& e) {
         EXPECT_EQ(0, e.Contadores.COO);
         EXPECT_EQ(0, e.Contadores.GNF);
         EXPECT_EQ(0, e.Contadores.CRZ);
       }},
      {"20 then a document", [](CaptureWriter& w) { w.ZeraContadores(); w.BlocoMemoria(26); }, {},
       [](const auto& e) { EXPECT_EQ(1, e.Contadores.COO); }},
      {"21-25", [](CaptureWriter& w) { for (int t = 21; t <= 25; ++t) w.RegistroSemCampos(t); }, {}},
      {"34 36", [](CaptureWriter& w) { w.Pulo10_7_10(34); w.Pulo10_7_10(36); }, {}},
      {"40", [](CaptureWriter& w) { w.DocumentoFiscalSemCorpo(kCarimbo); }, {},
       [](const auto& e) {
         EXPECT_EQ(11, e.Contadores.COO);
         EXPECT_EQ(1, e.Contadores.CCF);
       }},
      {"44", [](CaptureWriter& w) { w.DocumentoNaoFiscalSemCorpo(kCarimbo); }, {},
       [](const auto& e) {
         EXPECT_EQ(11, e.Contadores.COO);
         EXPECT_EQ(1, e.Contadores.CCF);
         EXPECT_EQ(4, e.Contadores.GNF);
       }},
      {"50 51 52 60 61", [](CaptureWriter& w) {
         w.Digitos50("12345678901");
         w.RegistroSemCampos(51);
         w.Digito(52, 1);
         w.Digito(60, 9);
         w.Texto61("TEXTO");
       }, {}},
      {"53 zeros", [](CaptureWriter& w) { w.ZeraTabelas("000000"); }, {{53, Campos({"000000"})}},
       [](const auto& e) { EXPECT_EQ("CARTAO", e.Dados.NomesFormasPagamento[2]); }},
      {"53 payment means", [](CaptureWriter& w) { w.ZeraTabelas("000100"); }, {{53, Campos({"000100"})}},
       [](const auto& e) {
         for (size_t i = 0; i < e.Dados.NomesFormasPagamento.size(); ++i) {
           const char* esperado = i == 1 ? "Dinheiro" : i == 21 ? "TROCO" : "";
           EXPECT_EQ(esperado, e.Dados.NomesFormasPagamento[i]) << i;
         }
         EXPECT_EQ("SANGRIA", e.Dados.NomesTotalizadores[4]);
       }},
      {"53 all", [](CaptureWriter& w) { w.ZeraTabelas("111111"); }, {{53, Campos({"111111"})}},
       [](const auto& e) {
         EXPECT_EQ("001", e.Dados.NumeroECF);
         EXPECT_EQ("", e.Dados.TabelaAliquotas[1]);
         EXPECT_EQ("", e.Dados.NomesTotalizadores[4]);
         EXPECT_EQ("Gerencial X", e.Dados.NomesRelatorios[1]);
         EXPECT_EQ("", e.Dados.NomesRelatorios[2]);
       }},
      {"54", [](CaptureWriter& w) { w.Proprietario("NOME\x0EGRANDE", "FANTASIA", "RUA B"); },
       {{54, Campos({"NOMEGRANDE", "FANTASIA", "RUA B"})}},
       [](const auto& e) { EXPECT_EQ("NOME\x0EGRANDE", e.Dados.RazaoSocial); }},
      {"55", [](CaptureWriter& w) { w.NumeroEcf("007"); }, {{55, Campos({"007"})}}},
      {"56", [](CaptureWriter& w) { w.Mensagem("VOLTE SEMPRE"); }, {{56, Campos({"VOLTE SEMPRE"})}}},
      {"59 empty", [](CaptureWriter& w) { w.BlocoGrafico("", "T"); }, {}},
      {"59 300 bytes", [trezentos](CaptureWriter& w) { w.BlocoGrafico(trezentos, "T"); }, {}},
      {"59 9000 bytes", [](CaptureWriter& w) { w.BlocoGrafico(std::string(9000, '\xFF'), "T"); }, {}},
      {"63", [](CaptureWriter& w) { w.Inscricoes("11222333000144", "IE2", "IM2"); }, {},
       [](const auto& e) {
         EXPECT_EQ("11222333000144", e.Dados.CNPJ);
         EXPECT_EQ("IM2", e.Dados.IM);
       }},
      {"64", [](CaptureWriter& w) { w.LimiteFormas("05"); }, {},
       [](const auto& e) { EXPECT_EQ("05", e.Dados.LimiteFormasPagamento); }},
      {"65", [](CaptureWriter& w) { w.Cadastro(kCarimbo, "03", kCarimbo + 61, "0012", "OUTRA MARCA"); }, {},
       [](const auto& e) {
         EXPECT_EQ("20100131", e.Dados.DataSb);
         EXPECT_EQ("102030", e.Dados.HoraSb);
         EXPECT_EQ("03", e.Dados.NumeroUsuario);
         EXPECT_EQ("102131", e.Dados.HoraUsr);
         EXPECT_EQ("012", e.Dados.CROUsr);
         EXPECT_EQ("OUTRA MARCA", e.Dados.Marca);
       }},
      {"66", [](CaptureWriter& w) { w.Uf("RJ"); }, {}, [](const auto& e) { EXPECT_EQ("RJ", e.Dados.UFBilhete); }},
      {"67 empty", [](CaptureWriter& w) { w.BlocoGraficoNumerado(3, "", "T"); }, {}},
      {"67 300 bytes", [trezentos](CaptureWriter& w) { w.BlocoGraficoNumerado(3, trezentos, "T"); }, {}},
      {"69 71", [](CaptureWriter& w) { w.Digitos69(); w.Registro71(); }, {}},
      {"70 older", [](CaptureWriter& w) { w.Geracao('1'); }, {}, [](const auto& e) { EXPECT_EQ(1, e.ModeloAntigo); }},
      {"70 newer", [](CaptureWriter& w) { w.Geracao('1'); w.Geracao('2'); }, {},
       [](const auto& e) { EXPECT_EQ(0, e.ModeloAntigo); }},
      {"420", [](CaptureWriter& w) { w.Carimbo(kCarimbo); }, {},
       [](const auto& e) { EXPECT_EQ(10, e.Contadores.COO); }},
      {"1058", [](CaptureWriter& w) { w.CarimboComDono(kCarimbo); }, {}},
      {"800", [](CaptureWriter& w) { w.RegistroSemCampos(800); }, {},
       [](const auto& e) { EXPECT_EQ(11, e.Contadores.COO); }},
      {"801 t=3", [](CaptureWriter& w) { w.BlocoMemoria(3); }, {},
       [](const auto& e) {
         EXPECT_EQ(10, e.Contadores.COO);
         EXPECT_EQ(1, e.Guarda8KIlegivel);
       }},
      {"801 t=26", [](CaptureWriter& w) { w.BlocoMemoria(26); }, {},
       [](const auto& e) { EXPECT_EQ(11, e.Contadores.COO); }},
      {"570 0,50", [](CaptureWriter& w) { w.Suprimento(kCarimbo, 5, 50); },
       {{57, Campos({"31/01/2010 10:20:30", "000005", "000011"})},
        {57, Campos({"         0,50"})},  // the amount kept, as other supplies hand it
        {995, Campos({"10:20:35"})}}},
      // It restates the serials in force (the detail-tape memory's changed by its own record):
      // restating others, its texts were read out of place.
      {"01", [](CaptureWriter& w) {
         w.NumeroSerieMFD("12345678901234567890");
         CabecalhoCaptura novo = Cabecalho();
         novo.operador = "NOVO";
         novo.numeroSerieMFD = "12345678901234567890";
         novo.coo = 77;
         novo.limiteFormas = "09";
         w.DadosImpressora(novo, kCarimbo);
       },
       {{19, Campos({"12345678901234567890"})}, {1, ""}},
       [](const auto& e) {
         EXPECT_EQ("NOVO", e.Dados.Operador);
         EXPECT_EQ("12345678901234567890", e.Dados.NumeroSerieMFD);
         EXPECT_EQ("QM051000000012345678", e.Dados.NumeroSerie);
         EXPECT_EQ(77, e.Contadores.COO);
         EXPECT_EQ("09", e.Dados.LimiteFormasPagamento);
         EXPECT_EQ("Dinheiro", e.Dados.NomesFormasPagamento[1]);
         EXPECT_EQ("CARTAO", e.Dados.NomesFormasPagamento[2]);
       }},
  };
  for (bool marcado : {true, false}) {
    for (const CasoRegistro& caso : casos) {
      SCOPED_TRACE(std::string(caso.nome) + (marcado ? " marked" : " old layout"));
      CaptureWriter w(marcado);
      w.Cabecalho(Cabecalho());
      caso.registro(w);
      w.Loja("SENT");
      const Consumo c = Decodifica(w);
      std::vector<Item> esperados;
      if (!marcado) esperados.push_back(kLeiauteAntigo);
      esperados.push_back({998, ""});
      esperados.insert(esperados.end(), caso.itens.begin(), caso.itens.end());
      esperados.push_back({10, Campos({"SENT"})});
      ASSERT_FALSE(c.itens.empty());
      std::vector<Item> recebidos(c.itens.begin(), c.itens.end() - 1);
      EXPECT_EQ(esperados, recebidos);
      EXPECT_EQ(999, c.itens.back().codigo);
      if (caso.confere) caso.confere(kestro::EstadoMFD());
    }
  }
}

// A capture cut inside a record, at a field's start or halfway into it: the record is
// dropped whole (a coupon with every line it had), the records before it are handed, and the
// decode ends with a warning naming the stream and where it ends, then 999 (not 888: a cut
// capture still gives its database). No item of the cut record is an empty-field one.
TEST(DecoderMFD, CaptureCutInsideARecordDropsItAndEndsWithAWarning) {
  struct Caso {
    const char* nome;
    Escreve antes;               // the records, the last up to the field where the cut falls
    std::vector<Item> inteiros;  // the items of the whole records before it
  };
  const Caso casos[] = {
      {"rate index of an item",
       [](CaptureWriter& w) {
         w.Loja("0008");
         testkit::CupomCaptura c(w);
         c.Abertura(kCarimbo);
         c.Sub(2);
         w.Texto("7891000100103");
         w.Texto("UN");
         w.Texto("ARROZ");
       },
       {{10, Campos({"0008"})}}},
      {"payment index",
       [](CaptureWriter& w) {
         testkit::CupomCaptura c(w);
         c.Abertura(kCarimbo);
         c.Item(testkit::ItemCaptura{});
         c.Sub(10);
       },
       {}},
      {"name slot",
       [](CaptureWriter& w) {
         w.Loja("0009");
         w.Registro(12);
       },
       {{10, Campos({"0009"})}}},
  };
  for (bool marcado : {true, false}) {
    for (const Caso& caso : casos) {
      for (const char* resto : {"", "0"}) {
        SCOPED_TRACE(std::string(caso.nome) + (*resto == 0 ? " at its start" : " inside it") +
                     (marcado ? "" : ", old layout"));
        testkit::LogDriverLigado log;
        CaptureWriter w(marcado);
        w.Cabecalho(Cabecalho());
        caso.antes(w);
        w.Bytes1(resto);
        const Consumo c = Decodifica(w);
        std::vector<Item> esperados;
        if (!marcado) esperados.push_back(kLeiauteAntigo);
        esperados.push_back({998, ""});
        esperados.insert(esperados.end(), caso.inteiros.begin(), caso.inteiros.end());
        esperados.push_back({889, Campos({"\r\nATENCAO: captura cortada em MFD1.BIN, byte " +
                                          std::to_string(w.TamanhoFluxo1()) +
                                          ": o registro incompleto foi descartado."})});
        esperados.push_back({999, Campos({"000000", "000000", "00000000", "00000000"})});
        EXPECT_EQ(esperados, c.itens);
        // The end of the input is no bad value.
        EXPECT_EQ(testkit::LogDriverLigado::Texto().find("fora da tabela"), std::string::npos);
        EXPECT_NE(testkit::LogDriverLigado::Texto().find("captura cortada em MFD1.BIN"), std::string::npos);
      }
    }
  }
}

// Stream 1 cut exactly between two records: no record is short, but stream 2 still holds the
// texts of those that were lost, and the decode says so.
TEST(DecoderMFD, StreamOneCutBetweenRecordsIsToldByTheTextsLeftInStreamTwo) {
  CaptureWriter w;
  w.Cabecalho(Cabecalho());
  w.Loja("0001");
  const std::string fluxo1 = w.fluxo1();
  w.Operador("PERDIDO");
  CaptureWriter cortada(false);
  cortada.Bytes1(fluxo1);
  cortada.Bytes2(w.fluxo2());
  const Consumo c = Decodifica(cortada);
  EXPECT_EQ((std::vector<Item>{{998, ""},
                               {10, Campos({"0001"})},
                               {889, Campos({"\r\nATENCAO: captura cortada em MFD1.BIN, byte " +
                                             std::to_string(fluxo1.size()) +
                                             ": MFD2.bin tem 8 bytes alem do ultimo registro."})},
                               {999, Campos({"000000", "000000", "00000000", "00000000"})}}),
            c.itens);
}

// Damage other than a cut, one case each, on a capture of five records whose fourth states the
// printer's data again (type 1). A record is handed only when it was read whole and the mark
// after it shows it was read in step; one withdrawn for a value whose marks agree costs itself
// only. Damage that may have cost a record (bytes skipped, a record withdrawn out of step)
// leaves the count in doubt: what is read in step after it waits for the type-1 record, whose
// COO agrees with the count; damage that cost nothing (one sync byte, a mark's offset)
// withdraws nothing. Each case gives the records kept and the warning's lines; without marks
// the decode ends at the damage.
TEST(DecoderMFD, DamageOtherThanACutKeepsOnlyWholeRecordsReadInStep) {
  struct Captura {
    std::string um, dois;
    std::vector<uint64_t> r1, r2;  // where each record starts in stream 1 (its mark) and stream 2
  };
  // The third record, given whole: a rate that may be written damaged.
  const auto monta = [](bool marcado, const std::string& taxa, const std::string& indice = "02") {
    CaptureWriter w(marcado);
    w.Cabecalho(Cabecalho());
    Captura c;
    const auto marca = [&] {
      c.r1.push_back(w.TamanhoFluxo1());
      c.r2.push_back(w.TamanhoFluxo2());
    };
    marca();
    w.Loja("0001");
    marca();
    w.Operador("SEGUNDO");
    marca();
    w.Aliquota(indice, taxa);
    marca();
    w.DadosImpressora(Cabecalho(), kCarimbo);
    marca();
    w.Loja("0005");
    c.um = w.fluxo1();
    c.dois = w.fluxo2();
    return c;
  };
  const Captura sa = monta(true, "1200");
  const std::vector<Item> registros = {{10, Campos({"0001"})},
                                       {9, Campos({"SEGUNDO"})},
                                       {11, Campos({"02", "11200"})},
                                       {1, ""},
                                       {10, Campos({"0005"})}};
  const uint64_t tipo1 = sa.r1[3] + 7;  // where the type-1 record's type stands
  const auto retomada = [&](int n, uint64_t deslocado = 0) {
    return std::to_string(n) + " registros retirados apos o dano; leitura retomada nos dados da impressora em "
                               "MFD1.BIN, byte " + std::to_string(tipo1 + deslocado);
  };
  const auto byte = [](uint64_t n) { return ", byte " + std::to_string(n); };
  struct Caso {
    const char* nome;
    Captura captura;
    std::vector<size_t> mantidos;  // of registros
    std::vector<std::string> avisos;
    bool marcado = true;
  };
  std::vector<Caso> casos;
  const auto caso = [&](const char* nome, const std::function<void(Captura&)>& dano, std::vector<size_t> mantidos,
                        std::vector<std::string> avisos, Captura base) {
    dano(base);
    casos.push_back({nome, std::move(base), std::move(mantidos), std::move(avisos)});
  };
  caso("a sync byte of a mark", [&](Captura& c) { c.um[c.r1[1]] ^= '\x80'; }, {0, 1, 2, 3, 4},
       {"marca de sincronismo danificada em MFD1.BIN" + byte(sa.r1[1])}, sa);
  caso("the offset of a mark", [&](Captura& c) { c.um[c.r1[1] + 3] ^= '\x01'; }, {0, 1, 2, 3, 4},
       {"marca de sincronismo com deslocamento divergente em MFD1.BIN" + byte(sa.r1[1]) + ": MFD2.bin no byte " +
        std::to_string(sa.r2[1]) + ", a marca indica " + std::to_string(sa.r2[1] ^ 1)},
       sa);
  // The mark after the operator's record disagrees with where its text ended, and the next
  // record, read from that mark's offset, ends on its own: the mark was right, the operator's
  // text damaged in stream 2. It goes alone; the texts after it are read from the mark.
  const auto operador = [&](uint64_t fimTextos) {
    return "registro 009 retirado: dano em MFD2.bin, bytes " + std::to_string(sa.r2[1]) + " a " +
           std::to_string(fimTextos - 1) + "; os textos seguintes foram realinhados pela marca";
  };
  caso("a text end made in stream 2", [&](Captura& c) { c.dois[c.r2[1] + 2] = '\xFF'; }, {0, 2, 3, 4},
       {operador(sa.r2[2])}, sa);
  // The operator's text ran on into the next record's first text ("OPERADOR").
  caso("a text end lost in stream 2", [&](Captura& c) { c.dois[c.r2[2] - 1] = 'X'; }, {0, 2, 3, 4},
       {operador(sa.r2[2] + 9)}, sa);
  caso("a digit made a non-digit", [](Captura&) {}, {0, 1, 3, 4},
       {"dado nao numerico em MFD1.BIN" + byte(sa.r1[2] + 7 + 3 + 2 + 2) + " (registro 011)"},
       monta(true, "12x0"));
  caso("a record type outside the table", [](Captura& c) { c.um[c.r1[2] + 8] = '6'; c.um[c.r1[2] + 9] = '8'; },
       {0, 1, 3, 4},
       {"registros ignorados em MFD1.BIN: 9 bytes danificados a partir do byte " + std::to_string(sa.r1[2] + 7) + ".",
        "tipo de registro desconhecido '068' em MFD1.BIN" + byte(sa.r1[2] + 7), retomada(1)},
       sa);
  // Bytes between a record and its mark, none of them a digit: no record's field, so they lie
  // between two records. The records are held until the count is stated, and kept.
  const auto entre = [&](size_t r) {
    return "registros ignorados em MFD1.BIN: 2 bytes danificados a partir do byte " + std::to_string(sa.r1[r]) + ".";
  };
  caso("bytes between two records", [](Captura& c) { c.um.insert(c.r1[2], "x\x01"); }, {0, 1, 2, 3, 4}, {entre(2)}, sa);
  caso("bytes after a record without texts", [](Captura& c) { c.um.insert(c.r1[3], "x\x01"); }, {0, 1, 2, 3, 4},
       {entre(3)}, sa);
  // A digit among them may be the record's own, its fields shifted on by bytes inserted inside
  // it: the record is withdrawn and the damage named from its type to the mark.
  const auto dentro = [&](const char* tipo, size_t r) {
    return std::string("registro ") + tipo + " retirado: nao termina na marca seguinte; dano em MFD1.BIN entre os bytes " +
           std::to_string(sa.r1[r - 1] + 7) + " e " + std::to_string(sa.r1[r] + 1);
  };
  caso("bytes with a digit after a record", [](Captura& c) { c.um.insert(c.r1[2], "7x"); }, {0, 2, 3, 4},
       {dentro("009", 2), retomada(1, 2)}, sa);
  caso("a digit inserted inside a record", [](Captura& c) { c.um.insert(c.r1[3] - 2, "7"); }, {0, 1, 3, 4},
       {"registro 011 retirado: nao termina na marca seguinte; dano em MFD1.BIN entre os bytes " +
            std::to_string(sa.r1[2] + 7) + " e " + std::to_string(sa.r1[3]),
        retomada(1, 1)},
       sa);
  caso("an index outside its table", [](Captura&) {}, {0, 1, 3, 4},
       {"COO 000010: Registro 011 com indice de aliquota fora da tabela: 17"}, monta(true, "1200", "17"));
  // The COO's digit: the printer data states the COO again, and the records stand.
  caso("a field of the header", [](Captura& c) { c.um[22] = 'x'; }, {0, 1, 2, 3, 4},
       {"dado nao numerico em MFD1.BIN, byte 22 (cabecalho): COO pelos dados da impressora"}, sa);
  // A digit inserted among the header's fields shifts them on: read back from the first mark
  // after the damage, the records stand; the fields nothing proves are told in doubt (the
  // warning kept to an item's width).
  caso("a digit inserted in the header", [](Captura& c) { c.um.insert(22, "7"); }, {0, 1, 2, 3, 4},
       {("cabecalho com 1 byte a mais em MFD1.BIN entre os bytes 7 e " + std::to_string(sa.r1[0]) +
         ": em duvida numero do ECF, COO, GNF, GRG, CRO, CRZ, contador")
            .substr(0, 120)},
       sa);
  {
    Captura antiga = monta(false, "12x0");
    const uint64_t dano = antiga.r1[2] + 3 + 2 + 2;
    casos.push_back({"a non-digit without marks", antiga, {0, 1},
                     {"registros ignorados em MFD1.BIN: " + std::to_string(antiga.um.size() - dano - 2) +
                          " bytes danificados a partir do byte " + std::to_string(dano + 2) + ".",
                      "dado nao numerico em MFD1.BIN" + byte(dano) + " (registro 011)"},
                     false});
  }
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CaptureWriter w(false);  // the bytes as they stand
    w.Bytes1(c.captura.um);
    w.Bytes2(c.captura.dois);
    std::vector<Item> esperados;
    if (!c.marcado) esperados.push_back(kLeiauteAntigo);
    esperados.push_back({998, ""});
    for (size_t i : c.mantidos) esperados.push_back(registros[i]);
    std::string aviso;
    for (const std::string& linha : c.avisos) {
      aviso += "\r\nATENCAO: " + linha;
    }
    esperados.push_back({889, Campos({aviso})});
    esperados.push_back({999, Campos({"000000", "000000", "00000000", "00000000"})});
    EXPECT_EQ(esperados, Decodifica(w).itens);
  }
}

// A record that changes the printer data and is withdrawn for a damaged field leaves the
// printer data as it was: the consumer, never handed the change, and the later documents
// keep what the printer data held before it.
TEST(DecoderMFD, AWithdrawnPrinterDataChangeLeavesThePrinterDataAsItWas) {
  constexpr uint32_t kAlem2031 = 1009843200;
  struct Caso {
    const char* nome;
    std::function<void(CaptureWriter&)> registro;
    std::string aviso;
  };
  const Caso casos[] = {
      {"a user's registration dated past 2031",
       [](CaptureWriter& w) { w.Cadastro(kCarimbo, "07", kAlem2031, "0001", "OUTRA MARCA"); }, "data alem de 2031"},
      {"a tax rate with a non-digit", [](CaptureWriter& w) { w.Aliquota("02", "12x0"); }, "dado nao numerico"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CaptureWriter w(true);
    w.Cabecalho(Cabecalho());
    c.registro(w);
    w.Loja("0005");
    const Consumo consumo = Decodifica(w);
    ASSERT_EQ(consumo.itens.size(), 4u);
    EXPECT_EQ((Item{10, Campos({"0005"})}), consumo.itens[1]);
    EXPECT_NE(consumo.itens[2].texto.find(c.aviso), std::string::npos) << consumo.itens[2].texto;
    const kestro::DadosImpressoraMFD& dados = kestro::EstadoMFD().Dados;
    EXPECT_EQ(dados.NumeroUsuario, CabecalhoCaptura{}.numeroUsuario);
    EXPECT_EQ(dados.Marca.find("OUTRA"), std::string::npos);
    EXPECT_EQ(dados.TabelaAliquotas[2], "00000");  // as the header states it
  }
}

// A table's record keeps aside only the slot it changes: one withdrawn after it was read puts
// that slot back as it was.
TEST(DecoderMFD, AWithdrawnTableRecordPutsItsSlotBack) {
  CaptureWriter w(true);
  w.Cabecalho(Cabecalho());
  w.NomeFormaPagamento("02", "PIX");
  w.Bytes1("7");  // a digit before the next record's mark: it may be this record's own
  w.Loja("0005");
  const Consumo consumo = Decodifica(w);
  std::string avisos;
  for (const Item& item : consumo.itens) {
    EXPECT_NE(item.codigo, 14);
    if (item.codigo == 889) avisos += item.texto;
  }
  EXPECT_NE(avisos.find("registro 014 retirado"), std::string::npos) << avisos;
  EXPECT_EQ(kestro::EstadoMFD().Dados.NomesFormasPagamento[2], "CARTAO");  // as the header names slot 2
}

// Damage over a long stretch costs what lies in it and nothing after the next printer-data
// record, whose COO agrees with the count. Marks whose sync bytes are all damaged are skipped up to the next whole one. A record
// read on past what any document holds (its end and the marks after it lost in what still
// reads as more of it) is withdrawn once the items it holds pass that: the mark after it is
// taken as lost, and what it held is not kept in memory waiting for it.
TEST(DecoderMFD, DamageOverALongStretchKeepsWhatFollowsTheNextPrinterData) {
  struct Caso {
    const char* nome;
    std::string um, dois;
    std::vector<std::string> avisos;
  };
  std::vector<Caso> casos;
  {
    CaptureWriter w(true);
    w.Cabecalho(Cabecalho());
    w.Loja("0001");
    std::vector<uint64_t> marcas;
    for (int i = 0; i < 300; ++i) {
      marcas.push_back(w.TamanhoFluxo1());
      w.Loja("0002");
    }
    const uint64_t tipo1 = w.TamanhoFluxo1();
    w.DadosImpressora(Cabecalho(), kCarimbo);
    w.Loja("0005");
    // The first record of the stretch is whole, but the mark after it, which would tell that
    // it ended in step, is not there.
    std::string um = w.fluxo1();
    for (size_t i = 1; i < marcas.size(); ++i) um.replace(marcas[i], 3, 3, '\0');
    casos.push_back({"every mark of a long stretch", um, w.fluxo2(),
                     {"registro 010 retirado: nao termina na marca seguinte; dano em MFD1.BIN entre os bytes " +
                          std::to_string(marcas[0] + 7) + " e " + std::to_string(tipo1 - 1),
                      "1 registros retirados apos o dano; leitura retomada nos dados da impressora em MFD1.BIN, byte " +
                          std::to_string(tipo1 + 7)}});
  }
  {
    CaptureWriter w(true);
    w.Cabecalho(Cabecalho());
    w.Loja("0001");
    const uint64_t cupom = w.TamanhoFluxo1();
    {
      testkit::CupomCaptura c(w);
      c.Abertura(kCarimbo);
      testkit::ItemCaptura item;
      item.preco = item.valor = 30000 * 100;  // what the payments below come to
      c.Item(item);
      for (int i = 0; i < 30000; ++i) c.Pagamento(1, 100);
      c.Fecha(10);
    }
    CabecalhoCaptura depois = Cabecalho();
    ++depois.coo;  // the coupon's
    ++depois.ccf;
    w.DadosImpressora(depois, kCarimbo);
    w.Loja("0005");
    casos.push_back({"a record read on past any document", w.fluxo1(), w.fluxo2(),
                     {"registro maior que qualquer documento em MFD1.BIN, byte " + std::to_string(cupom + 7) +
                          ": retirado"}});
  }
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CaptureWriter w(false);
    w.Bytes1(c.um);
    w.Bytes2(c.dois);
    std::string aviso;
    for (const std::string& linha : c.avisos) aviso += "\r\nATENCAO: " + linha;
    const std::vector<Item> esperados = {{998, ""},
                                         {10, Campos({"0001"})},
                                         {1, ""},
                                         {10, Campos({"0005"})},
                                         {889, Campos({aviso})},
                                         {999, Campos({"000000", "000000", "00000000", "00000000"})}};
    EXPECT_EQ(esperados, Decodifica(w).itens);
  }
}

// A listing that cannot be written does not pass for a good decode: the decode ends after
// the record where it failed, with an item 888 naming the file, and no 999.
TEST(DecoderMFD, ListingThatCannotBeWrittenEndsWith888) {
  struct Caso {
    const char* nome;
    std::string saida;  // output folder; created (without "MFDsplit") unless it is "sem_pasta"
    int divide;
    std::string erro;
  };
  const Caso casos[] = {
      {"output folder missing", "sem_pasta", 0,
       "\r\nErro ao criar a listagem sem_pasta\\MFD.txt: " + std::string(std::strerror(ENOENT))},
      {"split without its folder", "sem_split", 1,
       "\r\nErro ao criar a listagem sem_split\\MFDsplit\\MFD_000.txt: " + std::string(std::strerror(ENOENT))},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    if (caso.saida != "sem_pasta") std::filesystem::create_directories(caso.saida);
    CaptureWriter w;
    w.Cabecalho(Cabecalho());
    w.Carimbo(kCarimbo);
    w.Loja("0009");  // never reached
    const Consumo c = Decodifica(w, caso.divide, {}, caso.saida);
    ASSERT_FALSE(c.itens.empty());
    EXPECT_EQ((Item{888, Campos({caso.erro})}), c.itens.back());
    for (const Item& i : c.itens) EXPECT_NE(10, i.codigo) << i;
  }
}

// A disk that fills up: the listing's writes fail (here at the process's file size limit), and
// the decode ends with 888 instead of 999 even when the failure shows only when the file closes.
TEST(DecoderMFD, ListingCutShortByAFullDiskEndsWith888) {
  CaptureWriter w;
  w.Cabecalho(Cabecalho());
  for (int i = 0; i < 40; ++i) w.Carimbo(kCarimbo + static_cast<uint32_t>(i));
  std::filesystem::create_directories("out_cheio");
  struct rlimit antes{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &antes));
  const auto sinalAntes = std::signal(SIGXFSZ, SIG_IGN);
  // The limit comes once the capture is written and read: only the listing meets it.
  const Consumo c = Decodifica(w, 0, [antes](const Item& i) {
    struct rlimit limite = antes;
    limite.rlim_cur = 1000;
    if (i.codigo == 998) setrlimit(RLIMIT_FSIZE, &limite);
  }, "out_cheio");
  setrlimit(RLIMIT_FSIZE, &antes);
  std::signal(SIGXFSZ, sinalAntes);
  ASSERT_FALSE(c.itens.empty());
  // The cause in words: the limit's EFBIG, as a full disk's ENOSPC would be.
  EXPECT_EQ((Item{888, Campos({"\r\nErro ao gravar a listagem out_cheio\\MFD.txt: " + std::string(std::strerror(EFBIG))})}),
            c.itens.back());
}

// A disk that fills up while a part is written: the cut part never takes its name, the file an
// earlier decode left there stays, and so does the index (named only with every part it lists);
// a part completed before stays in place. The preload's full disk is for the child's own run.
TEST(DecoderMFD, PartCutByAFullDiskIsNeverNamed) {
  const std::string pasta = "out_parte";
  if (testkit::PastaDoFilho() != nullptr) {
    ASSERT_TRUE(testkit::EntraNaPastaDoPai());
    const std::string regra = std::getenv("KESTRO_DISCO_CHEIO");
    const std::string cheio = regra.substr(0, regra.find(':'));
    const LimiteParte limite(150);
    CaptureWriter w;
    w.Cabecalho(Cabecalho());
    w.Carimbo(kCarimbo);  // part 1
    w.BlocoMemoria(26);
    w.BlocoMemoria(26);   // part 2
    w.Operador("SEM TEXTO");
    const Consumo c = Decodifica(w, 1, {}, pasta);
    ASSERT_FALSE(c.itens.empty());
    EXPECT_EQ((Item{888, Campos({"\r\nErro ao gravar a listagem " + pasta + "\\MFDsplit\\" + cheio + ": " +
                                 std::strerror(ENOSPC)})}),
              c.itens.back());
    return;
  }
  const struct {
    const char* cheio;
    bool parte1Nova;
  } casos[] = {{"MFD_001.txt", false}, {"MFD_002.txt", true}};
  const std::string split = pasta + "/MFDsplit/";
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.cheio);
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(split);
    for (const char* nome : {"MFD_000.txt", "MFD_001.txt", "MFD_002.txt"})
      testkit::WriteFile(split + nome, std::string("anterior ") + nome);
    const int estado = testkit::RodaFilho("DecoderMFD.PartCutByAFullDiskIsNeverNamed",
                                          std::string("KESTRO_DISCO_CHEIO=") + caso.cheio + ":40");
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << testkit::ReadFile("filho.out");
    EXPECT_EQ("anterior MFD_000.txt", testkit::ReadFile(split + "MFD_000.txt"));
    EXPECT_EQ("anterior MFD_002.txt", testkit::ReadFile(split + "MFD_002.txt"));
    const std::string parte1 = testkit::ReadFile(split + "MFD_001.txt");
    if (caso.parte1Nova) {
      EXPECT_NE(std::string::npos, parte1.find("COO:000010"));
      EXPECT_NE(std::string::npos, parte1.find("COO:000011"));
    } else {
      EXPECT_EQ("anterior MFD_001.txt", parte1);
    }
    // Nothing else: no hidden file of the cut part left beside the names.
    std::vector<std::string> nomes;
    for (const auto& e : std::filesystem::directory_iterator(split)) nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ((std::vector<std::string>{"MFD_000.txt", "MFD_001.txt", "MFD_002.txt"}), nomes);
  }
}

// A decode that ends early, aborted by its consumer once it began the listing, leaves the
// listing an earlier decode wrote under the name, and no file of its own.
TEST(DecoderMFD, AbortedDecodeLeavesTheEarlierListing) {
  const std::string pasta = "out_abortado";
  std::filesystem::remove_all(pasta);
  std::filesystem::create_directories(pasta);
  testkit::WriteFile(pasta + "/MFD.txt", "listagem anterior");
  CaptureWriter w;
  w.Cabecalho(Cabecalho());
  for (int i = 0; i < 20; ++i) w.Carimbo(kCarimbo + static_cast<uint32_t>(i));
  // More items than the queue holds: the decoder is still reading when the abort comes.
  for (uint32_t i = 0; i < 2 * kestro::mfd::kItensNaFila; ++i) w.Aliquota("02", "1200");
  for (int i = 20; i < 40; ++i) w.Carimbo(kCarimbo + static_cast<uint32_t>(i));
  const Consumo c = Decodifica(w, 0, [](const Item& i) {
    if (i.codigo == 11) Kestro_MFD_Decoder_Abort();
  }, pasta);
  ASSERT_FALSE(c.itens.empty());
  EXPECT_EQ(888, c.itens.back().codigo);
  EXPECT_EQ("listagem anterior", testkit::ReadFile(pasta + "/MFD.txt"));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(pasta), std::filesystem::directory_iterator()));
}

}  // namespace

namespace {

TEST(DecoderMFD, CaptureFromATextDescription) {
  std::istringstream descricao(
      "layout marcado\n"
      "h operador CAIXA 1\n"
      "h coo 41\n"
      "cabecalho\n"
      "# two days\n"
      "repete 2\n"
      "  operador OPERADOR \\xC3\n"
      "  suprimento 318248430 5 250\n"
      "fim\n"
      "aliquota 05 0700\n");
  std::string erro;
  ASSERT_TRUE(testkit::EscreveDescricao(descricao, ".", erro)) << erro;
  std::filesystem::create_directories("out/MFDsplit");
  kestro::mfd::Kestro_MFD_SetaConsumidor(0);
  ASSERT_EQ(1, Kestro_MFD_Decoder_DownloadMFD("out\\", ".\\", ".\\", 0));
  const auto& e = kestro::EstadoMFD();
  EXPECT_EQ("OPERADOR \xC3", e.Dados.Operador);
  EXPECT_EQ(43, e.Contadores.COO);
  EXPECT_EQ("10700", e.Dados.TabelaAliquotas[5]);
  const std::string listagem = testkit::ReadFile("out/MFD.txt");
  EXPECT_NE(std::string::npos, listagem.find("31/01/2010 10:20:30        GNF:000001 COO:000042"));
  EXPECT_NE(std::string::npos, listagem.find("31/01/2010 10:21:30        GNF:000002 COO:000043"));

  std::istringstream errada("cabecalho\nsuprimento 1 2\n");
  EXPECT_FALSE(testkit::EscreveDescricao(errada, ".", erro));
  EXPECT_EQ("line 2: missing argument", erro);
}

}  // namespace

namespace {

// Reading asked by COO 100 to 200: documents outside are not listed, and the part's first COO
// is the first one of the interval met before a record.
TEST(DecoderMFD, ReadingIntervalByCOOChoosesWhatIsListed) {
  CabecalhoCaptura cab = Cabecalho();
  cab.coo = 98;
  cab.leituraIni = "00000100";
  cab.leituraFim = "00000200";
  CaptureWriter w;
  w.Cabecalho(cab);
  w.Suprimento(kCarimbo, 5, 100);        // COO 99: outside
  w.Suprimento(kCarimbo + 60, 5, 200);   // COO 100
  w.Suprimento(kCarimbo + 120, 5, 300);  // COO 101
  const Consumo c = Decodifica(w, 1);
  EXPECT_EQ((std::vector<int32_t>{998, 57, 57, 995, 57, 57, 995, 57, 57, 995, 999}), Codigos(c));
  const std::string parte = testkit::ReadFile("out/MFDsplit/MFD_001.txt");
  EXPECT_EQ(std::string::npos, parte.find("COO:000099"));
  EXPECT_NE(std::string::npos, parte.find("GNF:000006 COO:000100"));
  EXPECT_NE(std::string::npos, parte.find("GNF:000007 COO:000101"));
  EXPECT_EQ("Arquivo   COO Ini - COO Fim\r\n001:      000100  - 000101\r\n",
            testkit::ReadFile("out/MFDsplit/MFD_000.txt"));
  // The first document inside the interval gave the first CRZ and date of the reading.
  EXPECT_EQ(Campos({"000004", "000000", "20100131", "00000000"}), c.itens.back().texto);
}

}  // namespace

namespace {

TEST(DecoderMFD, TimeStampWithOwnerHeaderShowsTheStoredMessage) {
  CabecalhoCaptura cab = Cabecalho();
  cab.textoPromocional = std::string(42, 'A') + "SEGUNDA METADE";
  CaptureWriter w;
  w.Cabecalho(cab);
  w.CarimboComDono(kCarimbo);
  Decodifica(w);
  const std::string sep(48, '-');
  EXPECT_EQ(Linhas({
                "EMPRESA DE TESTE LTDA",
                "LOJA DE TESTE",
                "RUA DAS FLORES, 100",
                "CNPJ: 12345678000199",
                "IE: 123456789",
                sep,
                "31/01/2010 10:20:30        GNF:000004 COO:000010",
                "   " + std::string(42, 'A') + "   ",
                "     SEGUNDA METADE" + std::string(29, ' '),
                sep,
                "", "", "",
            }),
            testkit::ReadFile("out/MFD.txt"));
}

}  // namespace
