// The newer detail-tape decoder end to end: captures made by the capture writer, decoded on
// the real worker thread, items taken by a consumer through the real mailboxes.
#include "mfd/decoder_mfd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "mfd/dados_impressora.h"
#include "mfd/decoder_thread.h"
#include "mfd/estado_decodificador.h"
#include "mfd/saida_mfd.h"
#include "testing/capture_writer.h"
#include "testing/files.h"

namespace {

using namespace std::chrono_literals;
using testkit::CabecalhoCaptura;
using testkit::CaptureWriter;

struct Item {
  int32_t codigo = 0;
  std::string texto;
  bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& i) {
  std::string t;
  for (char c : i.texto) t += c == '\xFF' ? std::string("|") : std::string(1, c);
  return os << i.codigo << ":" << t;
}

std::string Campos(std::initializer_list<std::string> campos) {
  std::string s;
  for (const auto& c : campos) s += c + "\xFF";
  return s;
}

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
Consumo Decodifica(const CaptureWriter& w, int divide = 0,
                   std::function<void(const Item&)> aoItem = {}) {
  w.Grava(".");
  std::filesystem::create_directories("out/MFDsplit");
  EXPECT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("out\\", ".\\", ".\\", divide));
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
  if (futuro.wait_for(20s) != std::future_status::ready) {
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
}

TEST(DecoderMFD, OldLayoutWarnsWith889AndReadsTheHeaderFromTheFirstByte) {
  CaptureWriter w(false);
  w.Cabecalho(Cabecalho());
  w.Loja("0002");
  const Consumo c = Decodifica(w);
  ASSERT_EQ(4u, c.itens.size());
  EXPECT_EQ((Item{889, Campos({"\r\nATENCAO:\r\nArquivos de entrada gerados em versao antiga.\r\n"
                               "Refaca a leitura com a versao atual."})}),
            c.itens[0]);
  EXPECT_EQ(998, c.itens[1].codigo);
  EXPECT_EQ("OPERADOR", c.operadorApos998);
  EXPECT_EQ((Item{10, Campos({"0002"})}), c.itens[2]);
  EXPECT_EQ(999, c.itens[3].codigo);

  // A version mark whose value is not 0 is the old layout too.
  CaptureWriter marcaUm(false);
  marcaUm.Bytes1(std::string("\x16\x16\x16\x01\x00\x00\x00", 7));
  const Consumo d = Decodifica(marcaUm);
  EXPECT_EQ((std::vector<int32_t>{889, 998, 999}), Codigos(d));
}

TEST(DecoderMFD, EmptyStreamsEndWith999AfterTheWarning) {
  CaptureWriter w(false);
  const Consumo c = Decodifica(w);
  EXPECT_EQ((std::vector<int32_t>{889, 998, 999}), Codigos(c));
  EXPECT_EQ(Campos({"000000", "000000", "00000000", "00000000"}), c.itens[2].texto);
}

// The type as read, the 997 text, and the decoder's result (run without a consumer).
TEST(DecoderMFD, UnsupportedTypesEndWith997AndResultZero) {
  struct Caso {
    int tipo;
    std::string texto;
  };
  const Caso casos[] = {{68, "068"}, {999, "999"}, {72, "072"}, {421, "421"}, {1099, "1099"},
                        // documents whose readers come with their own records
                        {26, "026"}, {2, "002"}, {62, "062"}};
  for (const Caso& caso : casos) {
    CaptureWriter w;
    w.Cabecalho(Cabecalho());
    w.Loja("0003");
    w.RegistroSemCampos(caso.tipo);
    w.Loja("0004");  // never reached
    const Consumo c = Decodifica(w);
    EXPECT_EQ((std::vector<Item>{{998, ""}, {10, Campos({"0003"})}, {997, Campos({caso.texto})}}), c.itens)
        << caso.tipo;
  }
  CaptureWriter w;
  w.Cabecalho(Cabecalho());
  w.RegistroSemCampos(68);
  w.Grava(".");
  kestro::mfd::Kestro_MFD_SetaConsumidor(0);
  EXPECT_EQ(0, Kestro_MFD_Decoder_DownloadMFD("", "", "", 0));
  CaptureWriter fim;
  fim.Cabecalho(Cabecalho());
  fim.RegistroSemCampos(0);  // skipped without reading
  fim.Loja("0005");
  fim.Grava(".");
  EXPECT_EQ(1, Kestro_MFD_Decoder_DownloadMFD("", "", "", 0));
  EXPECT_EQ("0005", kestro::EstadoMFD().Dados.Loja);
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
  // Raised while a record is being handed over: that record is finished first.
  c = Decodifica(w, 0, [](const Item& i) {
    if (i.codigo == 11) Kestro_MFD_Decoder_Abort();
  });
  EXPECT_EQ((std::vector<Item>{{998, ""}, {11, Campos({"02", "11200"})}, abortado}), c.itens);
  EXPECT_EQ("11200", kestro::EstadoMFD().Dados.TabelaAliquotas[2]);
  EXPECT_EQ("00000", kestro::EstadoMFD().Dados.TabelaAliquotas[3]);  // as the header left it
}

TEST(DecoderMFD, GarbageBetweenMarkedRecordsIsSkippedAndStreamTwoRepositioned) {
  CaptureWriter w;
  w.Cabecalho(Cabecalho());
  w.Operador("ANTES");
  // Damage: bytes in stream 1 that belong to no record (one 0x16 among them), and texts in
  // stream 2 that no record reads; the next mark gives the offset of its record's text.
  w.Bytes1("7x\x16" "12\x16\x16" "99");
  w.Texto("LIXO 1");
  w.Texto("LIXO 2");
  w.Loja("0042");
  // A record written one text short makes its reader take the next record's text; that
  // record's mark moves stream 2 back to it.
  w.Registro(54);
  w.Texto("A");
  w.Texto("B");
  w.Operador("DEPOIS");
  const Consumo c = Decodifica(w);
  EXPECT_EQ((std::vector<Item>{{998, ""},
                               {9, Campos({"ANTES"})},
                               {10, Campos({"0042"})},
                               {54, Campos({"A", "B", "DEPOIS"})},
                               {9, Campos({"DEPOIS"})},
                               {999, Campos({"000000", "000000", "00000000", "00000000"})}}),
            c.itens);
}

}  // namespace
