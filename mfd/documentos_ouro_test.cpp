// Every document family of the detail tape in one capture made by the capture writer,
// decoded on the real worker thread with a scripted consumer through the real mailboxes,
// compared with a hand-checked listing and item log, with the split off and on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "mfd/decoder_thread.h"
#include "testing/capture_records_documentos.h"
#include "testing/capture_writer.h"
#include "testing/files.h"
#include "testing/ouro_listagem.h"

namespace {

using namespace std::chrono_literals;

// 31/01/2010 07:40:00 in seconds since 01/01/2000.
constexpr uint64_t kCarimbo = 318238800;

// Bytes one text takes in the printer's 64K store (2-byte length and the text).
uint32_t Entrada(const std::string& texto) { return static_cast<uint32_t>(texto.size() + 2); }

void Captura(testkit::CaptureWriter& w) {
  testkit::CabecalhoCaptura cab;
  cab.coo = 100;
  cab.gnf = 50;
  cab.grg = 7;
  cab.totalizadores[0] = "RECARGA";
  cab.totalizadores[1] = "TAXA";
  cab.relatorios[0] = "FECHAMENTO";
  cab.formasPagamento[0] = "Cartao";
  cab.formasPagamento[1] = "Cheque";
  cab.textoPromocional = "OBRIGADO PELA PREFERENCIA";
  cab.gtInicioDia = "000000000001234567";
  w.Cabecalho(cab);

  uint32_t guardados = 0;  // bytes used in the 64K store so far
  uint64_t t = kCarimbo;

  testkit::CapturaCCD ccd;
  ccd.carimbo = t;
  ccd.forma = 2;
  ccd.cnpj = "12345678909";
  ccd.nome = "FULANO DE TAL";
  ccd.endereco = "RUA B, 20";
  ccd.cooVinculado = 100;
  ccd.compra = 12000;
  ccd.pagamento = 12000;
  ccd.parcelas = 3;
  ccd.textos = {"AUTORIZACAO 004455"};
  ccd.duracao = 15;
  testkit::EscreveCCD(w, ccd);
  const uint32_t textoCCD = guardados;
  guardados += Entrada(ccd.textos[0]);
  testkit::EscreveCopiaCCD(w, 33, t += 60, "", "", "", 5);
  testkit::EscreveRepeticaoCCD(w, 35, t += 60, 5);

  testkit::CapturaEstornoCCD est;
  est.carimbo = t += 60;
  est.cnpj = "12345678909";
  est.nome = "FULANO DE TAL";
  est.endereco = "RUA B, 20";
  est.cooEstornado = 101;
  est.valor = 12000;
  est.textos = {"ESTORNO 004455"};
  est.duracao = 9;
  testkit::EscreveEstornoCCD(w, est);
  guardados += Entrada(est.textos[0]);
  testkit::EscreveRepeticaoCCD(w, 32, t += 60, 4);
  testkit::EscreveRepeticaoCCD(w, 35, t += 60, 4);

  // A voucher with an item adjustment, a subtotal discount, two payments and an exchange.
  testkit::CNFAbre(w, t += 60, "11122233344", "CLIENTE", "AV C, 3");
  testkit::CNFItem(w, 3, 5000);
  testkit::CNFItem(w, 4, 3000, 0, 1000);  // 10 % off 30,00
  testkit::CNFItem(w, 3, 2000);
  testkit::CNFCancelaItem(w, 3, 2000);
  testkit::CNFSubtotal(w, 7700, 1, 700, 7000);
  testkit::CNFPagamento(w, 2, 5000, "CARTAO 1234");
  testkit::CNFPagamento(w, 1, 3000);
  testkit::CNFTroca(w, 5000, 2, 3);
  const std::string mensagem = "VOLTE SEMPRE";
  testkit::CNFFecha(w, 40, mensagem);
  const uint32_t textoMensagem = guardados;
  guardados += Entrada(mensagem);

  // A cancelled voucher with the message stored by the first.
  testkit::CNFAbre(w, t += 60);
  testkit::CNFItem(w, 4, 1500);
  testkit::CNFItem(w, 3, 500);
  testkit::CNFSubtotal(w, 2000, 3, 300, 2300);
  testkit::CNFPagamento(w, 1, 2300);
  testkit::CNFCancela(w);
  testkit::CNFFechaGuardada(w, 20, textoMensagem);

  // A withdrawal and its cancellation, a supply, a reversal of a payment means.
  testkit::EscreveSangriaSuprimento(w, 41, t += 60, 6, 5000);
  testkit::CapturaCancelaCNF canc;
  canc.carimbo = t += 60;
  canc.duracao = 7;
  canc.gnf = 60;
  canc.coo = 106;  // the withdrawal right before it
  canc.valor = 5000;
  testkit::EscreveCancelaCNF(w, canc);
  testkit::EscreveSangriaSuprimento(w, 57, t += 60, 6, 10000);
  testkit::EscreveEstornoPagamento(w, t += 60, 8, 104, 2500, 1, 3, "TROCA A PEDIDO DO CLIENTE");

  // Management reports: two of one name, one of another; the third reprints a stored text.
  testkit::RGAbre(w, t += 60, 1);
  testkit::RGTexto(w, "CONFERENCIA DE CAIXA\nTURNO 1");
  testkit::RGFecha(w, 12);
  testkit::RGAbre(w, t += 60, 2);
  testkit::RGTextoGuardado(w, textoCCD);
  testkit::RGSemMensagem(w);
  testkit::RGFecha(w, 12);
  testkit::RGAbre(w, t += 60, 1);
  testkit::RGTexto(w, "TURNO 2");
  testkit::RGFecha(w, 12);

  // Fiscal-memory readings, simplified and interrupted by a power failure.
  testkit::EscreveLeituraMF(w, 46, t += 60, 30, true);
  t += 60;
  testkit::EscreveLeituraMF(w, 47, t, 45, false, t + 3600);
}

std::string Legivel(int32_t codigo, const std::string& texto) {
  std::string linha = std::to_string(codigo) + ":";
  for (char c : texto) linha += c == '\xFF' ? std::string("|") : std::string(1, c);
  return linha + "\r\n";
}

// Decodes on the worker thread; the consumer hands back one counter after the amount item
// of each withdrawal or supply, as the database builder does once it booked the voucher.
std::string Decodifica(int divide, bool devolve = true, void (*captura)(testkit::CaptureWriter&) = Captura) {
  testkit::CaptureWriter w;
  testkit::CabecalhoCaptura cab;
  if (captura != Captura) w.Cabecalho(cab);
  captura(w);
  w.Grava(".");
  std::filesystem::remove_all("out");
  std::filesystem::create_directories("out/MFDsplit");
  EXPECT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("out\\", ".\\", ".\\", divide));
  auto futuro = std::async(std::launch::async, [devolve] {
    std::string log;
    int contador = 0;
    int32_t codigo = 0;
    char texto[1001];
    while (getKestro_MFD_Disponibiliza(&codigo, texto) == 1) {
      const std::string t = texto;
      log += Legivel(codigo, t);
      const bool valor = t.find('\xFF') + 1 == t.size();
      if (devolve && (codigo == 41 || codigo == 57) && valor)
        setKestro_MFD_Totalizadores_Disponibiliza("", std::to_string(++contador).c_str());
      if (codigo == 999 || codigo == 888 || codigo == 997) break;
    }
    return log;
  });
  if (futuro.wait_for(90s) != std::future_status::ready) {  // sanitizer builds on a busy machine are slow
    ADD_FAILURE() << "decode hung";
    std::_Exit(3);
  }
  std::string log = futuro.get();
  Kestro_MFD_FinalizaThread();
  return log;
}

TEST(DocumentosOuro, EveryDocumentFamilyDecodesToTheHandCheckedListingAndItems) {
  const std::string itens = Decodifica(0);
  testkit::ConfereOuro(KESTRO_TESTDATA_DIR, "documentos_itens.txt", itens);
  testkit::ConfereOuro(KESTRO_TESTDATA_DIR, "documentos_mfd.txt", testkit::ReadFile("out/MFD.txt"));
}

TEST(DocumentosOuro, SplitListingHoldsTheSameTextAndItsIndex) {
  const std::string itens = Decodifica(1);
  EXPECT_EQ(itens, testkit::ReadFile(std::string(KESTRO_TESTDATA_DIR) + "/documentos_itens.txt"));
  EXPECT_FALSE(std::filesystem::exists("out/MFD.txt"));
  EXPECT_EQ(testkit::ReadFile("out/MFDsplit/MFD_001.txt"),
            testkit::ReadFile(std::string(KESTRO_TESTDATA_DIR) + "/documentos_mfd.txt"));
  EXPECT_EQ(testkit::ReadFile("out/MFDsplit/MFD_000.txt"),
            "Arquivo   COO Ini - COO Fim\r\n001:      000100  - 000114\r\n");
}

// A consumer that takes items but hands no counter back does not hang the decoder waiting
// for it: the wait is released and the decode ends with 888 before the next record.
TEST(DocumentosOuro, ConsumerThatHandsNoCounterEndsTheDecode) {
  const std::string itens = Decodifica(0, false, [](testkit::CaptureWriter& w) {
    testkit::EscreveSangriaSuprimento(w, 41, kCarimbo, 6, 5000);
    testkit::EscreveEstornoPagamento(w, kCarimbo + 60, 8, 104, 2500, 1, 3);
  });
  EXPECT_EQ(itens.substr(0, 4), "998:");
  EXPECT_NE(itens.find("41:        50,00|\r\n995:"), std::string::npos) << itens;
  EXPECT_EQ(itens.find("43:"), std::string::npos) << itens;
  // The 888 says what happened: no user asked for an abort.
  const std::string fim = "888:\r\nDecodificacao interrompida: devolucao de totalizadores fora de passo|\r\n";
  ASSERT_GE(itens.size(), fim.size());
  EXPECT_EQ(itens.substr(itens.size() - fim.size()), fim) << itens;
}

}  // namespace
