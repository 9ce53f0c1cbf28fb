// The worker thread and its mailboxes with fake decoder bodies and a real consumer thread.
#include "mfd/decoder_thread.h"

#include <gtest/gtest.h>

#include "images/leitura_mf.h"
#include "testing/itens_teste.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "mfd/concatena.h"
#include "mfd/dados_impressora.h"
#include "mfd/decoder_mfd.h"
#include "mfd/decodificador_rz.h"
#include "mfd/estado_decodificador.h"

namespace {

using namespace std::chrono_literals;
using kestro::mfd::ResultadoTotais;

using Item = testkit::ItemConsumido;

// Runs fn on its own thread and fails the test (ending the process) when it hangs. The
// bound is generous: a loaded machine slows the hand-over, a hang never ends.
template <class Fn>
auto SemTravar(Fn fn, std::chrono::seconds limite = 90s) {
  auto futuro = std::async(std::launch::async, fn);
  if (futuro.wait_for(limite) != std::future_status::ready) {
    ADD_FAILURE() << "hand-over hung";
    std::_Exit(3);
  }
  return futuro.get();
}

std::vector<Item> ConsomeTudo() {
  std::vector<Item> itens;
  int32_t codigo = 0;
  char texto[1001];
  while (getKestro_MFD_Disponibiliza(&codigo, texto) == 1) {
    itens.push_back({codigo, texto});
    if (codigo == 999 || codigo == 888 || codigo == 997) break;
  }
  return itens;
}

using testkit::Campos;

class DecoderThread : public ::testing::Test {
 protected:
  // The fake bodies go and the library's own come back: later tests of the same process
  // start real decodes and read-outs.
  void TearDown() override {
    Kestro_MFD_FinalizaThread();
    kestro::mfd::DefineGanchoPasso(nullptr);
    kestro::mfd::DefineCorpoDecoderDownload(Kestro_MFD_Decoder_DownloadMFD);
    kestro::mfd::DefineCorpoDecoder(Kestro_MFD_Decoder);
    kestro::mfd::DefineCorpoLeituraMF(kestro::Kestro_MFD_ThreadLeituraMF);
    kestro::mfd::DefineCorpoSoftware(kestro::Kestro_MFD_ThreadSoftware);
  }
};

// Where CorpoNumerado gave up, for the failure message: item, pair and what the wait returned.
std::atomic<int> g_desistencia{0};

// A body that hands n numbered items; every periodo-th is an item 2, after which it takes
// three totals and echoes them in its next item, as the detail-tape decoder does after a Z
// reduction.
int CorpoNumerado(int n, int periodo = 10000) {
  g_desistencia = 0;
  char item[1001];
  setKestro_MFD_Disponibiliza(998, "");
  for (int i = 1; i <= n; ++i) {
    if (kestro::mfd::TestaPedidoAbortar()) {
      Kestro_MFD_Concatena(item, 1, "\r\nDecodificacao abortada pelo usuario");
      setKestro_MFD_Disponibiliza(888, item);
      return 1;
    }
    const std::string numero = std::to_string(i);
    if (i % periodo == 0) {
      Kestro_MFD_Concatena(item, 1, numero.c_str());
      setKestro_MFD_Disponibiliza(2, item);
      std::string eco;
      for (int t = 0; t < 3; ++t) {
        char rotulo[49], valor[49];
        const ResultadoTotais r = kestro::mfd::RecebeTotalizador(rotulo, valor);
        if (r != ResultadoTotais::Recebido) {
          g_desistencia = i * 100 + t * 10 + static_cast<int>(r);
          return 1;
        }
        eco += std::string(rotulo) + "=" + valor + ";";
      }
      Kestro_MFD_Concatena(item, 2, numero.c_str(), eco.c_str());
      setKestro_MFD_Disponibiliza(3, item);
    } else {
      Kestro_MFD_Concatena(item, 3, numero.c_str(), "texto", nullptr);
      setKestro_MFD_Disponibiliza(26, item);
    }
  }
  Kestro_MFD_Concatena(item, 4, "000001", "000010", "20240101", "20240131");
  setKestro_MFD_Disponibiliza(999, item);
  return 1;
}

// The consumer of CorpoNumerado's items, handing the totals back; empty when every item came
// as handed, else what went wrong.
std::string ConsomeNumerados(int n, int periodo) {
  int32_t codigo = 0;
  char texto[1001];
  if (getKestro_MFD_Disponibiliza(&codigo, texto) != 1 || codigo != 998) return std::string("no 998");
  int esperado = 1;
  for (;;) {
    if (getKestro_MFD_Disponibiliza(&codigo, texto) != 1) return std::string("ended early");
    if (codigo == 999) break;
    const std::string numero = std::to_string(esperado);
    if (esperado % periodo == 0) {
      if (codigo != 2 || texto != Campos({numero})) return "bad item 2 at " + numero;
      for (int t = 0; t < 3; ++t) {
        const std::string v = numero + "." + std::to_string(t);
        setKestro_MFD_Totalizadores_Disponibiliza(("T" + std::to_string(t)).c_str(), v.c_str());
      }
      if (getKestro_MFD_Disponibiliza(&codigo, texto) != 1 || codigo != 3)
        return "no echo (item " + numero + ", code " + std::to_string(codigo) + ", decoder stopped at " +
               std::to_string(g_desistencia.load()) + ")";
      const std::string eco = "T0=" + numero + ".0;T1=" + numero + ".1;T2=" + numero + ".2;";
      if (texto != Campos({numero, eco})) return "bad echo " + std::string(texto);
    } else if (codigo != 26 || texto != Campos({numero, "texto", ""})) {
      return "bad item " + numero + ": " + texto;
    }
    ++esperado;
  }
  if (esperado != n + 1) return "missing items: " + std::to_string(esperado);
  if (texto != Campos({"000001", "000010", "20240101", "20240131"})) return std::string("bad 999");
  // The decoder has ended: no stale item, no wait.
  if (getKestro_MFD_Disponibiliza(&codigo, texto) != 0 || codigo != 0 || texto[0] != 0) {
    return std::string("item after 999");
  }
  return std::string();
}

TEST_F(DecoderThread, RealConsumerTakes100000ItemsAndHandsTotalsBack) {
  kestro::mfd::DefineCorpoDecoderDownload(
      [](const char*, const char*, const char*, int) { return CorpoNumerado(100000, 10000); });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD(".\\temp\\", ".\\temp\\", ".\\temp\\", 0));
  EXPECT_EQ("", SemTravar([] { return ConsomeNumerados(100000, 10000); }));
  EXPECT_EQ(1, SemTravar([] { return Kestro_MFD_FinalizaThread(); }));
  EXPECT_EQ(1, Kestro_MFD_FinalizaThread());  // second call changes nothing
}

// Every record a Z reduction: the consumer often waits for an item while the decoder hands
// one and starts waiting for totals. Neither side may take that for the other waiting out
// of step (it did once in thousands of runs on a loaded machine, ending the decode).
TEST_F(DecoderThread, ReportsBackToBackNeverLookOutOfStep) {
  kestro::mfd::DefineCorpoDecoderDownload(
      [](const char*, const char*, const char*, int) { return CorpoNumerado(5000, 1); });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  EXPECT_EQ("", SemTravar([] { return ConsomeNumerados(5000, 1); }));
}

// A stop click that comes while no decode runs (as a run ended, or before any) is no
// request of the next run: that one runs to its end. One made during a run ends that run only.
TEST_F(DecoderThread, AbortWhileNoDecodeRunsIsIgnored) {
  kestro::mfd::DefineCorpoDecoderDownload(
      [](const char*, const char*, const char*, int) { return CorpoNumerado(5); });
  Kestro_MFD_Decoder_Abort();
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("a\\", "b\\", "c\\", 1));
  auto itens = SemTravar(ConsomeTudo);
  ASSERT_EQ(7u, itens.size());
  EXPECT_EQ(999, itens.back().codigo);
  // After the last item, before the run is finalised: still this run's, and nothing is left.
  Kestro_MFD_Decoder_Abort();
  Kestro_MFD_FinalizaThread();
  Kestro_MFD_Decoder_Abort();  // between two runs

  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("a\\", "b\\", "c\\", 1));
  itens = SemTravar(ConsomeTudo);
  ASSERT_EQ(7u, itens.size());
  EXPECT_EQ(999, itens.back().codigo);
  Kestro_MFD_FinalizaThread();

  // The same for the decoder run on the caller's thread.
  Kestro_MFD_Decoder_Abort();
  std::atomic<bool> viu{false};
  kestro::mfd::DefineCorpoDecoder([&viu](const char*, const char*, const char*) {
    viu = kestro::mfd::TestaPedidoAbortar();
    return 1;
  });
  EXPECT_EQ(1, Kestro_MFD_Decoder_SemBanco("", "", ""));
  EXPECT_FALSE(viu.load());
}

TEST_F(DecoderThread, FinaliseReleasesADecoderWhoseConsumerStoppedEarly) {
  using kestro::mfd::Interrupcao;
  std::atomic<int> entregues{0};
  std::atomic<Interrupcao> motivo{Interrupcao::Nenhuma};
  kestro::mfd::DefineCorpoDecoderDownload([&](const char*, const char*, const char*, int) {
    setKestro_MFD_Disponibiliza(998, "");
    for (int i = 0; i < 1000000000; ++i) {
      motivo = kestro::mfd::PedidoInterrupcao();
      if (motivo != Interrupcao::Nenhuma) {
        setKestro_MFD_Disponibiliza(888, "abort\xFF");
        return 1;
      }
      setKestro_MFD_Disponibiliza(26, "x\xFF");
      ++entregues;
    }
    return 1;
  });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  SemTravar([] {
    int32_t codigo;
    char texto[1001];
    for (int i = 0; i < 10; ++i) getKestro_MFD_Disponibiliza(&codigo, texto);
    return Kestro_MFD_FinalizaThread();  // the decoder is blocked on a full queue
  });
  // It ran ahead of the consumer by one queue at most.
  EXPECT_LE(entregues.load(), 10 + static_cast<int>(kestro::mfd::kItensNaFila));
  // The decoder learns it was finalised, not aborted by a user.
  EXPECT_EQ(Interrupcao::Finalizacao, motivo.load());
  EXPECT_STREQ("\r\nDecodificacao encerrada: thread finalizada antes do fim da leitura",
               kestro::mfd::TextoInterrupcao(motivo));
  // Nothing is left for a consumer, and no wait.
  int32_t codigo = 5;
  char texto[1001] = "x";
  EXPECT_EQ(0, getKestro_MFD_Disponibiliza(&codigo, texto));
  EXPECT_EQ(0, codigo);
}

TEST_F(DecoderThread, FinaliseFromAnotherThreadReleasesAWaitingConsumer) {
  std::promise<void> solta;
  auto sinal = solta.get_future().share();
  kestro::mfd::DefineCorpoDecoderDownload([sinal](const char*, const char*, const char*, int) {
    sinal.wait_for(std::chrono::seconds(10));  // a decoder busy on one long record
    kestro::mfd::TestaPedidoAbortar();
    return 1;
  });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  auto consumidor = std::async(std::launch::async, [] {
    int32_t codigo;
    char texto[1001];
    return getKestro_MFD_Disponibiliza(&codigo, texto);
  });
  std::this_thread::sleep_for(20ms);
  auto fim = std::async(std::launch::async, [] { return Kestro_MFD_FinalizaThread(); });
  EXPECT_EQ(std::future_status::ready, consumidor.wait_for(10s));
  EXPECT_EQ(0, consumidor.get());
  solta.set_value();
  EXPECT_EQ(std::future_status::ready, fim.wait_for(10s));
}

TEST_F(DecoderThread, TotalsOutOfStepFailAtOnceInsteadOfWaiting) {
  std::atomic<int> resultado{-1};
  kestro::mfd::DefineCorpoDecoderDownload([&](const char*, const char*, const char*, int) {
    setKestro_MFD_Disponibiliza(2, "z\xFF");
    char rotulo[49], valor[49];
    resultado = static_cast<int>(kestro::mfd::RecebeTotalizador(rotulo, valor));
    if (kestro::mfd::TestaPedidoAbortar()) setKestro_MFD_Disponibiliza(888, "x\xFF");
    return 1;
  });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  // The consumer forgets the totals and asks for the next item.
  auto itens = SemTravar(ConsomeTudo);
  ASSERT_EQ(2u, itens.size());
  EXPECT_EQ(888, itens[1].codigo);
  EXPECT_EQ(static_cast<int>(ResultadoTotais::Descompasso), resultado.load());
  Kestro_MFD_FinalizaThread();

  // The other way: the consumer hands a pair the decoder never asks for.
  kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) {
    setKestro_MFD_Disponibiliza(41, "a\xFF");
    setKestro_MFD_Disponibiliza(26, "b\xFF");
    setKestro_MFD_Disponibiliza(999, "");
    return 1;
  });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  auto resto = SemTravar([] {
    int32_t codigo;
    char texto[1001];
    getKestro_MFD_Disponibiliza(&codigo, texto);
    setKestro_MFD_Totalizadores_Disponibiliza("", "0001");
    setKestro_MFD_Totalizadores_Disponibiliza("", "0002");  // one too many
    return ConsomeTudo();
  });
  ASSERT_EQ(2u, resto.size());
  EXPECT_EQ(26, resto[0].codigo);
  EXPECT_EQ(999, resto[1].codigo);
}

// A report's pairs handed as one list reach the decoder in order, each once, and the list
// call returns only after the last was taken; a list longer than the decoder takes is found
// out of step, as the same pairs handed one by one would be.
TEST_F(DecoderThread, ListOfPairsIsTakenInOrderAndStillCheckedForStep) {
  for (const int tomados : {4, 3}) {
    static std::atomic<int> pedidos;
    pedidos = tomados;
    kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) {
      setKestro_MFD_Disponibiliza(2, "z\xFF");
      std::string eco;
      for (int i = 0; i < pedidos; ++i) {
        std::this_thread::sleep_for(1ms);  // a decoder writing the report's lines
        char rotulo[49], valor[49];
        if (kestro::mfd::RecebeTotalizador(rotulo, valor) != ResultadoTotais::Recebido) break;
        eco += std::string(rotulo) + "=" + valor + ";";
      }
      setKestro_MFD_Disponibiliza(3, (eco + "\xFF").c_str());
      setKestro_MFD_Disponibiliza(999, "");
      return 1;
    });
    ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
    auto itens = SemTravar([] {
      int32_t codigo;
      char texto[1001];
      getKestro_MFD_Disponibiliza(&codigo, texto);
      const char* rotulos[] = {"A", "B", "", "D"};
      const char* valores[] = {"1", "", "3", "4"};
      setKestro_MFD_Totalizadores_DisponibilizaLista(rotulos, valores, 4);
      return ConsomeTudo();
    });
    Kestro_MFD_FinalizaThread();
    // With three taken, the decoder handed an item while the fourth waited: the list call
    // was released as out of step instead of waiting for ever.
    ASSERT_EQ(2u, itens.size()) << tomados;
    EXPECT_EQ(3, itens[0].codigo);
    EXPECT_EQ(Campos({tomados == 4 ? "A=1;B=;=3;D=4;" : "A=1;B=;=3;"}), itens[0].texto);
    EXPECT_EQ(999, itens[1].codigo);
  }
}

// Records held in doubt, one of them asking for a report, are let go: the consumer hands the
// report as it reaches that record's item, which may be before the decoder comes to take it
// (it is still writing the listing of what it let go, or waits for room to let the rest go
// when they outgrew the ring). That is in step, and the decoder takes it while it waits; a
// report never handed, or one more than was asked for, is still out of step.
TEST_F(DecoderThread, DeferredReportHandedBeforeTheDecoderTakesItIsInStep) {
  struct Caso {
    int seguintes;  // items held after the one the report answers
    int listas;     // reports the consumer hands for it
  };
  for (const Caso caso : {Caso{20, 1}, Caso{6000, 1}, Caso{20, 0}, Caso{6000, 0}, Caso{20, 2}, Caso{6000, 2}}) {
    SCOPED_TRACE(std::to_string(caso.seguintes) + " items after, " + std::to_string(caso.listas) + " reports");
    static std::atomic<int> seguintes;
    seguintes = caso.seguintes;
    kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) {
      kestro::mfd::IniciaRegistro();
      kestro::mfd::EntregaItem(41, "s\xFF");
      for (int i = 0; i < seguintes; ++i) kestro::mfd::EntregaItem(26, std::to_string(i) + "\xFF");
      kestro::mfd::ConfirmaRegistro(1);
      kestro::mfd::AguardaConsumidor();  // the decoder busy elsewhere as the report comes
      kestro::mfd::RecebeParesAdiados();
      if (kestro::mfd::TestaPedidoAbortar()) {
        setKestro_MFD_Disponibiliza(888, "x\xFF");
        return 1;
      }
      setKestro_MFD_Disponibiliza(999, "");
      return 1;
    });
    ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
    const int listas = caso.listas;
    auto itens = SemTravar([listas] {
      int32_t codigo;
      char texto[1001];
      std::vector<Item> r;
      if (getKestro_MFD_Disponibiliza(&codigo, texto) == 1) r.push_back({codigo, texto});
      const char* rotulos[] = {"T01", "T02"};
      const char* valores[] = {"1,00", "2,00"};
      for (int i = 0; i < listas; ++i) setKestro_MFD_Totalizadores_DisponibilizaLista(rotulos, valores, 2);
      for (const Item& i : ConsomeTudo()) r.push_back(i);
      return r;
    });
    Kestro_MFD_FinalizaThread();
    ASSERT_EQ(static_cast<size_t>(caso.seguintes) + 2, itens.size());
    EXPECT_EQ(41, itens.front().codigo);
    EXPECT_EQ(Campos({std::to_string(caso.seguintes - 1)}), itens[itens.size() - 2].texto);
    EXPECT_EQ(caso.listas == 1 ? 999 : 888, itens.back().codigo);
  }
}

// An abort releases a consumer waiting with a list the decoder stopped taking.
TEST_F(DecoderThread, AbortReleasesAConsumerWaitingWithAList) {
  kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) {
    setKestro_MFD_Disponibiliza(2, "z\xFF");
    char rotulo[49], valor[49];
    kestro::mfd::RecebeTotalizador(rotulo, valor);
    while (!kestro::mfd::TestaPedidoAbortar()) std::this_thread::sleep_for(1ms);  // a long record
    return 1;
  });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  auto consumidor = std::async(std::launch::async, [] {
    int32_t codigo;
    char texto[1001];
    getKestro_MFD_Disponibiliza(&codigo, texto);
    const char* rotulos[] = {"A", "B", "C"};
    const char* valores[] = {"1", "2", "3"};
    return setKestro_MFD_Totalizadores_DisponibilizaLista(rotulos, valores, 3);
  });
  std::this_thread::sleep_for(20ms);
  Kestro_MFD_Decoder_Abort();
  ASSERT_EQ(std::future_status::ready, consumidor.wait_for(10s));
  EXPECT_EQ(1, consumidor.get());
}

TEST_F(DecoderThread, AbortReleasesADecoderWaitingForTotals) {
  kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) {
    char rotulo[49], valor[49];
    // Nobody hands any: released by the abort, or found out of step once the consumer
    // waits for an item; either way the decoder ends with 888.
    const auto r = kestro::mfd::RecebeTotalizador(rotulo, valor);
    if (r != ResultadoTotais::Recebido && kestro::mfd::TestaPedidoAbortar()) {
      setKestro_MFD_Disponibiliza(888, "x\xFF");
    }
    return 1;
  });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  std::this_thread::sleep_for(10ms);
  Kestro_MFD_Decoder_Abort();
  auto itens = SemTravar(ConsomeTudo);
  ASSERT_EQ(1u, itens.size());
  EXPECT_EQ(888, itens[0].codigo);
}

TEST_F(DecoderThread, StartsThatCannotRunReturnZeroAndLeaveNothingToWaitFor) {
  int32_t codigo = 7;
  char texto[1001] = "x";
  // No decode ever started.
  EXPECT_EQ(0, getKestro_MFD_Disponibiliza(&codigo, texto));
  EXPECT_EQ(0, codigo);
  EXPECT_EQ(1, Kestro_MFD_FinalizaThread());
  // No decoder body installed.
  kestro::mfd::DefineCorpoDecoderDownload({});
  kestro::mfd::DefineCorpoDecoder({});
  kestro::mfd::DefineCorpoLeituraMF({});
  kestro::mfd::DefineCorpoSoftware({});
  EXPECT_EQ(0, Kestro_MFD_IniciaDecodificacao_DownloadMFD("a", "b", "c", 0));
  EXPECT_EQ(0, Kestro_MFD_IniciaDecodificacao("a", "b", "c"));
  EXPECT_EQ(0, Kestro_MFD_Inicia_Leitura_MF());
  EXPECT_EQ(0, Kestro_MFD_Inicia_Leitura_SB());
  kestro::mfd::DefineCorpoLeituraMF(kestro::Kestro_MFD_ThreadLeituraMF);
  kestro::mfd::DefineCorpoSoftware(kestro::Kestro_MFD_ThreadSoftware);
  EXPECT_EQ(0, getKestro_MFD_Disponibiliza(&codigo, texto));
  // A folder of 100 characters is refused.
  kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) { return 1; });
  const std::string longa(100, 'p');
  EXPECT_EQ(0, Kestro_MFD_IniciaDecodificacao_DownloadMFD(longa.c_str(), "b", "c", 0));
  EXPECT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD(longa.substr(1).c_str(), "b", "c", 0));
}

TEST_F(DecoderThread, BodyGetsFoldersAndTheLowByteOfTheSplitArgument) {
  struct Caso {
    int divide;
    int esperado;
  };
  for (const Caso caso : {Caso{0x101, 1}, Caso{0x100, 0}, Caso{0, 0}, Caso{0xFF, 255}}) {
    std::promise<std::string> visto;
    kestro::mfd::DefineCorpoDecoderDownload(
        [&](const char* p1, const char* p2, const char* p3, int divide) {
          visto.set_value(std::string(p1) + "|" + p2 + "|" + p3 + "|" + std::to_string(divide));
          return 1;
        });
    ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("s\\", "f2\\", "f1\\", caso.divide));
    EXPECT_EQ("s\\|f2\\|f1\\|" + std::to_string(caso.esperado), visto.get_future().get());
    Kestro_MFD_FinalizaThread();
  }
}

TEST_F(DecoderThread, RunningWorkerRefusesASecondStart) {
  std::promise<void> solta;
  auto sinal = solta.get_future().share();
  kestro::mfd::DefineCorpoDecoderDownload([sinal](const char*, const char*, const char*, int) {
    sinal.wait();
    return 1;
  });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  EXPECT_EQ(0, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  solta.set_value();
  // Once the body has returned, a start without finalise joins the old thread itself.
  int32_t codigo;
  char texto[1001];
  EXPECT_EQ(0, SemTravar([&] { return getKestro_MFD_Disponibiliza(&codigo, texto); }));
  EXPECT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  EXPECT_EQ(1, SemTravar([] { return Kestro_MFD_FinalizaThread(); }));
}

TEST_F(DecoderThread, SynchronousDecodeHandsNothingAndKeepsTheSlot) {
  std::vector<int> resultados;
  kestro::mfd::DefineCorpoDecoder([&](const char*, const char*, const char*) {
    resultados.push_back(setKestro_MFD_Disponibiliza(998, ""));
    char rotulo[49] = "x", valor[49] = "y";
    resultados.push_back(static_cast<int>(kestro::mfd::RecebeTotalizador(rotulo, valor)));
    resultados.push_back(rotulo[0] + valor[0]);
    return 1;
  });
  EXPECT_EQ(1, SemTravar([] { return Kestro_MFD_Decoder_SemBanco("a", "b", "c"); }));
  EXPECT_EQ((std::vector<int>{1, static_cast<int>(ResultadoTotais::Liberado), 0}), resultados);
  EXPECT_FALSE(kestro::mfd::ConsumidorPresente());
  int32_t codigo;
  char texto[1001];
  EXPECT_EQ(0, getKestro_MFD_Disponibiliza(&codigo, texto));
}

TEST_F(DecoderThread, LongItemAndPairTextsAreCut) {
  kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) {
    const std::string longo(1500, 'L');
    setKestro_MFD_Disponibiliza(41, longo.c_str());
    char rotulo[49], valor[49];
    kestro::mfd::RecebeTotalizador(rotulo, valor);
    const std::string eco = std::to_string(std::strlen(rotulo)) + "," + std::to_string(std::strlen(valor));
    setKestro_MFD_Disponibiliza(999, eco.c_str());
    return 1;
  });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  auto itens = SemTravar([] {
    int32_t codigo;
    char texto[1001];
    getKestro_MFD_Disponibiliza(&codigo, texto);
    const std::string primeiro = texto;
    const std::string longo(60, 'V');
    setKestro_MFD_Totalizadores_Disponibiliza(longo.c_str(), "1");
    auto resto = ConsomeTudo();
    resto.insert(resto.begin(), Item{codigo, primeiro});
    return resto;
  });
  ASSERT_EQ(2u, itens.size());
  EXPECT_EQ(std::string(1000, 'L'), itens[0].texto);
  EXPECT_EQ("48,1", itens[1].texto);
}

TEST_F(DecoderThread, PrinterDataHoldsStillWhileTheConsumerReadsItAfter998) {
  kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) {
    auto& dados = kestro::EstadoMFD().Dados;
    dados.Operador = "CABECALHO";
    setKestro_MFD_Disponibiliza(998, "");
    dados.Operador = "REGISTRO 9";  // the next record changes the operator
    setKestro_MFD_Disponibiliza(9, "REGISTRO 9\xFF");
    setKestro_MFD_Disponibiliza(999, "");
    return 1;
  });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  const std::string lido = SemTravar([] {
    int32_t codigo;
    char texto[1001];
    getKestro_MFD_Disponibiliza(&codigo, texto);
    std::this_thread::sleep_for(20ms);  // a slow consumer
    char operador[50];
    Kestro_MFD_DadosdoEcf(operador, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ConsomeTudo();
    return std::string(operador);
  });
  EXPECT_EQ("CABECALHO", lido);
}

// Waits (with a bound) until cond() holds; false when it never did.
template <class Cond>
bool Aguarda(Cond cond, std::chrono::seconds limite = 30s) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

constexpr int kFila = static_cast<int>(kestro::mfd::kItensNaFila);

TEST_F(DecoderThread, DecoderRunsAheadOfItsConsumerByOneQueueAndKeepsTheOrder) {
  static std::atomic<int> entregues;
  entregues = 0;
  kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) {
    for (int i = 1; i <= 3 * kFila; ++i) {
      kestro::mfd::EntregaItem(26, std::to_string(i) + "\xFF");
      ++entregues;
    }
    setKestro_MFD_Disponibiliza(999, "");
    return 1;
  });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  const std::string erro = SemTravar([] {
    int32_t codigo;
    char texto[1001];
    if (getKestro_MFD_Disponibiliza(&codigo, texto) != 1) return std::string("no first item");
    // The decoder does not wait for this consumer: it fills the queue (around the first item,
    // taken or not yet) and stops there.
    if (!Aguarda([] { return entregues.load() >= kFila; })) return std::string("the decoder did not run ahead");
    std::this_thread::sleep_for(20ms);
    if (entregues.load() > kFila + 1) return "past a full queue: " + std::to_string(entregues.load());
    for (int esperado = 2; esperado <= 3 * kFila; ++esperado) {
      if (getKestro_MFD_Disponibiliza(&codigo, texto) != 1 || codigo != 26 ||
          texto != Campos({std::to_string(esperado)})) {
        return "item " + std::to_string(esperado) + " is " + std::to_string(codigo) + ":" + texto;
      }
    }
    if (getKestro_MFD_Disponibiliza(&codigo, texto) != 1 || codigo != 999) return std::string("no 999");
    return std::string();
  });
  EXPECT_EQ("", erro);
}

// Item texts take only their bytes in the queue: long and short ones in turn wrap around it
// many times, and a run of long ones fills it before its slots do. Each comes out whole and
// in order, cut as a handed text is (1000 characters, a NUL), from a text or from fields.
TEST_F(DecoderThread, ItemsOfEveryLengthComeOutWholeAndInOrder) {
  constexpr int kItens = 3000;
  static std::atomic<int> entregues;
  entregues = 0;
  // Item i: its fields (one for a text handed whole) and what the consumer must see.
  struct Caso {
    std::vector<std::string> campos;
    std::string esperado;
  };
  static const auto caso = [](int i) {
    Caso c;
    const size_t tamanho = static_cast<size_t>(i) * 397 % 1201;  // 0 .. 1200
    std::string texto(tamanho, static_cast<char>('a' + i % 26));
    if (i % 7 == 3 && tamanho > 10) texto[tamanho / 2] = '\0';  // a NUL cuts the text there
    if (i % 3 == 0) {
      c.campos = {texto, std::to_string(i)};
      c.esperado = texto + '\xFF' + std::to_string(i) + '\xFF';
    } else {
      c.campos = {texto};
      c.esperado = texto;
    }
    c.esperado = c.esperado.substr(0, 1000);
    c.esperado = c.esperado.substr(0, c.esperado.find('\0'));
    return c;
  };
  kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) {
    for (int i = 0; i < kItens; ++i) {
      const Caso c = caso(i);
      if (c.campos.size() == 1) {
        kestro::mfd::EntregaItem(26, c.campos[0]);
      } else {
        kestro::mfd::EntregaCampos(26, {c.campos[0], c.campos[1]});
      }
      ++entregues;
    }
    setKestro_MFD_Disponibiliza(999, "");
    return 1;
  });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  const std::string erro = SemTravar([] {
    std::this_thread::sleep_for(50ms);
    // Texts of hundreds of bytes fill the bytes long before the slots.
    if (entregues.load() >= kFila) return "ran ahead by " + std::to_string(entregues.load()) + " long items";
    int32_t codigo;
    char texto[1001];
    for (int i = 0; i < kItens; ++i) {
      if (getKestro_MFD_Disponibiliza(&codigo, texto) != 1 || codigo != 26 || texto != caso(i).esperado)
        return "item " + std::to_string(i) + " is " + std::to_string(codigo) + ", " + std::to_string(std::strlen(texto)) + " bytes";
    }
    if (getKestro_MFD_Disponibiliza(&codigo, texto) != 1 || codigo != 999) return std::string("no 999");
    return std::string();
  });
  EXPECT_EQ("", erro);
}

// An item handed in step, or the decoder's wait for its consumer, holds the decoder until
// the consumer has taken every item and called again, by asking for an item or handing a pair.
TEST_F(DecoderThread, InStepItemsHoldTheDecoderUntilTheConsumersNextCall) {
  static std::atomic<int> passo;
  passo = 0;
  kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) {
    kestro::mfd::EntregaItem(26, "a\xFF");
    kestro::mfd::EntregaItem(26, "b\xFF");
    kestro::mfd::AguardaConsumidor();
    passo = 1;
    setKestro_MFD_Disponibiliza(998, "");
    passo = 2;
    char rotulo[49], valor[49];
    kestro::mfd::RecebeTotalizador(rotulo, valor);
    kestro::mfd::EntregaItem(41, "c\xFF");
    kestro::mfd::AguardaConsumidor();
    passo = 3;
    setKestro_MFD_Disponibiliza(999, "");
    return 1;
  });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  const std::string erro = SemTravar([] {
    int32_t codigo;
    char texto[1001];
    auto parado = [](int p) {
      std::this_thread::sleep_for(20ms);  // a slow consumer
      return passo.load() == p;
    };
    getKestro_MFD_Disponibiliza(&codigo, texto);
    if (!parado(0)) return std::string("went on with an item still queued");
    getKestro_MFD_Disponibiliza(&codigo, texto);
    if (!parado(0)) return std::string("went on before the next call");
    if (getKestro_MFD_Disponibiliza(&codigo, texto) != 1 || codigo != 998) return std::string("no 998");
    if (!parado(1)) return std::string("went on from 998 before the next call");
    setKestro_MFD_Totalizadores_Disponibiliza("", "1");
    if (getKestro_MFD_Disponibiliza(&codigo, texto) != 1 || codigo != 41) return std::string("no 41");
    if (!parado(2)) return std::string("went on from 41 before the next call");
    if (getKestro_MFD_Disponibiliza(&codigo, texto) != 1 || codigo != 999) return std::string("no 999");
    return std::string();
  });
  EXPECT_EQ("", erro);
}

// A change asked for on the decoder's thread runs on the consumer's, as it takes the next
// item; with no consumer it runs at once.
TEST_F(DecoderThread, ActionRunsOnTheConsumersThreadAsItTakesTheNextItem) {
  static std::atomic<int> tomados;
  static std::thread::id onde;
  static int tomadosNaAcao;
  tomados = 0;
  tomadosNaAcao = -1;
  auto corpo = [](const char*, const char*, const char*) {
    kestro::mfd::EntregaItem(26, "a\xFF");
    kestro::mfd::NaTomadaDoProximoItem([] {
      onde = std::this_thread::get_id();
      tomadosNaAcao = tomados.load();
    });
    kestro::mfd::EntregaItem(26, "b\xFF");
    setKestro_MFD_Disponibiliza(999, "");
    return 1;
  };
  kestro::mfd::DefineCorpoDecoderDownload(
      [corpo](const char* a, const char* b, const char* c, int) { return corpo(a, b, c); });
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
  const std::thread::id consumidor = SemTravar([] {
    int32_t codigo;
    char texto[1001];
    std::this_thread::sleep_for(20ms);  // the decoder has queued everything
    while (getKestro_MFD_Disponibiliza(&codigo, texto) == 1 && codigo != 999) ++tomados;
    return std::this_thread::get_id();
  });
  EXPECT_EQ(consumidor, onde);
  EXPECT_EQ(1, tomadosNaAcao);  // after "a" was taken, before "b" was seen
  Kestro_MFD_FinalizaThread();

  onde = {};
  kestro::mfd::DefineCorpoDecoder(corpo);
  const std::thread::id sincrono = SemTravar([] {
    Kestro_MFD_Decoder_SemBanco("a", "b", "c");
    return std::this_thread::get_id();
  });
  EXPECT_EQ(sincrono, onde);
}

// Abort and finalise while the queue is full, half full with the decoder waiting for totals,
// and half full with the decoder waiting in step: every wait is released and the worker
// joined; after an abort the consumer has 888 at once and nothing more.
TEST_F(DecoderThread, AbortAndFinaliseReleaseEveryWaitWhateverTheQueueHolds) {
  using kestro::mfd::Interrupcao;
  enum class Espera { FilaCheia, Totais, EmPasso };
  static std::atomic<int> entregues;
  static std::atomic<bool> terminou;
  static std::atomic<Espera> espera;
  kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) {
    const int quantos = espera == Espera::FilaCheia ? 1000000 : kFila / 2;
    for (int i = 0; i < quantos && kestro::mfd::PedidoInterrupcao() == Interrupcao::Nenhuma; ++i) {
      kestro::mfd::EntregaItem(26, "x\xFF");
      ++entregues;
    }
    if (espera == Espera::Totais) {
      char rotulo[49], valor[49];
      kestro::mfd::RecebeTotalizador(rotulo, valor);
    } else if (espera == Espera::EmPasso) {
      kestro::mfd::AguardaConsumidor();
    }
    kestro::mfd::EntregaItem(888, "fim\xFF");
    terminou = true;
    return 1;
  });
  for (int rodada = 0; rodada < 20; ++rodada) {
    for (const Espera e : {Espera::FilaCheia, Espera::Totais, Espera::EmPasso}) {
      for (const bool aborta : {true, false}) {
        SCOPED_TRACE(std::to_string(rodada) + " " + std::to_string(static_cast<int>(e)) + (aborta ? " abort" : " finalise"));
        espera = e;
        entregues = 0;
        terminou = false;
        ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
        const int alvo = e == Espera::FilaCheia ? kFila : kFila / 2;
        ASSERT_TRUE(Aguarda([alvo] { return entregues.load() == alvo; }));
        const std::vector<Item> itens = SemTravar([aborta] {
          std::vector<Item> vistos;
          int32_t codigo;
          char texto[1001];
          if (aborta) {
            Kestro_MFD_Decoder_Abort();
            while (getKestro_MFD_Disponibiliza(&codigo, texto) == 1) vistos.push_back({codigo, texto});
          }
          Kestro_MFD_FinalizaThread();
          if (getKestro_MFD_Disponibiliza(&codigo, texto) != 0) vistos.push_back({-1, "after the end"});
          return vistos;
        });
        EXPECT_TRUE(terminou.load());
        if (aborta) {
          ASSERT_EQ(1u, itens.size());
          EXPECT_EQ(888, itens[0].codigo);
          EXPECT_EQ(Campos({"\r\nDecodificacao abortada pelo usuario"}), itens[0].texto);
        } else {
          EXPECT_TRUE(itens.empty());
        }
      }
    }
  }
}

// A report's item, then an item the decoder hands before it asks for the report's pairs: the
// consumer may hand the pairs with that item still queued, either before the decoder has
// handed it or once the decoder waits for them. Both are in step: the decoder takes the pairs
// when it asks. Each order is forced at the hand-over's own points.
TEST_F(DecoderThread, PairsHandedWhileItemsBeforeTheirRequestWaitAreInStep) {
  using kestro::mfd::PontoPasso;
  enum class Ordem { ParDepoisDoPedido, ParAntesDoItem };
  static std::atomic<Ordem> ordem;
  static std::atomic<bool> decoderAguarda, parNaCaixa;
  kestro::mfd::DefineGanchoPasso([](PontoPasso ponto) {
    if (ponto == PontoPasso::DecoderAguardaPar) decoderAguarda = true;
    if (ponto == PontoPasso::ConsumidorAguardaTomada) parNaCaixa = true;
    // The consumer, slow, hands its pairs only once the decoder has shown the item and waits.
    if (ponto == PontoPasso::ConsumidorEntregaPar && ordem == Ordem::ParDepoisDoPedido) {
      EXPECT_TRUE(Aguarda([] { return decoderAguarda.load(); }));
    }
  });
  kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) {
    kestro::mfd::EntregaItem(2, "z\xFF");
    if (ordem == Ordem::ParDepoisDoPedido) {
      kestro::mfd::AguardaConsumidor();  // the report's item in step
    } else {
      // Shown at once; the consumer's pairs come before the decoder's next item.
      kestro::mfd::PedidoInterrupcao();
      EXPECT_TRUE(Aguarda([] { return parNaCaixa.load(); }));
    }
    kestro::mfd::EntregaItem(26, "b\xFF");
    std::string eco;
    for (int i = 0; i < 3; ++i) {
      char rotulo[49], valor[49];
      if (kestro::mfd::RecebeTotalizador(rotulo, valor) != ResultadoTotais::Recebido) break;
      eco += std::string(rotulo) + "=" + valor + ";";
    }
    kestro::mfd::EntregaItem(3, eco + "\xFF");
    setKestro_MFD_Disponibiliza(kestro::mfd::TestaPedidoAbortar() ? 888 : 999, "");
    return 1;
  });
  for (const Ordem o : {Ordem::ParDepoisDoPedido, Ordem::ParAntesDoItem}) {
    SCOPED_TRACE(o == Ordem::ParDepoisDoPedido ? "pairs after the request" : "pairs before the item");
    ordem = o;
    decoderAguarda = false;
    parNaCaixa = false;
    ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
    const std::vector<Item> itens = SemTravar([] {
      int32_t codigo;
      char texto[1001];
      std::vector<Item> r;
      if (getKestro_MFD_Disponibiliza(&codigo, texto) == 1) r.push_back({codigo, texto});
      const char* rotulos[] = {"A", "B", "C"};
      const char* valores[] = {"1", "2", "3"};
      setKestro_MFD_Totalizadores_DisponibilizaLista(rotulos, valores, 3);
      for (const Item& i : ConsomeTudo()) r.push_back(i);
      return r;
    });
    Kestro_MFD_FinalizaThread();
    ASSERT_EQ(4u, itens.size());
    EXPECT_EQ(2, itens[0].codigo);
    EXPECT_EQ(26, itens[1].codigo);
    EXPECT_EQ(3, itens[2].codigo);
    EXPECT_EQ(Campos({"A=1;B=2;C=3;"}), itens[2].texto);
    EXPECT_EQ(999, itens[3].codigo);
  }
}

// A pair the decoder never asks for while it waits in step on its consumer: each waits on the
// other, found out of step whichever began to wait first (each order forced); the consumer is
// released, and the decoder, released by the consumer's next call, ends with 888.
TEST_F(DecoderThread, PairNobodyAsksForWhileTheDecoderWaitsInStepIsOutOfStep) {
  using kestro::mfd::PontoPasso;
  static std::atomic<bool> consumidorPrimeiro, parNaCaixa, decoderAguarda;
  kestro::mfd::DefineGanchoPasso([](PontoPasso ponto) {
    if (ponto == PontoPasso::ConsumidorAguardaTomada) parNaCaixa = true;
    if (ponto == PontoPasso::DecoderAguardaConsumidor) decoderAguarda = true;
    if (ponto == PontoPasso::ConsumidorEntregaPar && !consumidorPrimeiro) {
      EXPECT_TRUE(Aguarda([] { return decoderAguarda.load(); }));
    }
  });
  kestro::mfd::DefineCorpoDecoderDownload([](const char*, const char*, const char*, int) {
    kestro::mfd::EntregaItem(41, "a\xFF");
    kestro::mfd::PedidoInterrupcao();  // shown
    if (consumidorPrimeiro) {
      EXPECT_TRUE(Aguarda([] { return parNaCaixa.load(); }));
    }
    kestro::mfd::EntregaItem(57, "b\xFF");
    kestro::mfd::AguardaConsumidor();
    setKestro_MFD_Disponibiliza(kestro::mfd::TestaPedidoAbortar() ? 888 : 999, "");
    return 1;
  });
  for (const bool primeiro : {true, false}) {
    SCOPED_TRACE(primeiro ? "the consumer waits first" : "the decoder waits first");
    consumidorPrimeiro = primeiro;
    parNaCaixa = false;
    decoderAguarda = false;
    ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0));
    const std::vector<Item> itens = SemTravar([] {
      int32_t codigo;
      char texto[1001];
      getKestro_MFD_Disponibiliza(&codigo, texto);
      setKestro_MFD_Totalizadores_Disponibiliza("", "0001");
      return ConsomeTudo();
    });
    Kestro_MFD_FinalizaThread();
    ASSERT_EQ(2u, itens.size());
    EXPECT_EQ(57, itens[0].codigo);
    EXPECT_EQ(888, itens[1].codigo);
  }
}

TEST(Concatena, JoinsFieldsEachClosedBy0xFF) {
  char d[64];
  memset(d, 'z', sizeof d);
  Kestro_MFD_Concatena(d, 2, "12", "");
  EXPECT_EQ(std::string("12\xFF\xFF"), std::string(d));
  Kestro_MFD_Concatena(d, 3, "A", nullptr, "B");
  EXPECT_EQ(std::string("A\xFF\xFF" "B\xFF"), std::string(d));
  Kestro_MFD_Concatena(d, 0);
  EXPECT_EQ("", std::string(d));
  std::string grande(9000, 'g');
  std::vector<char> destino(9000);
  Kestro_MFD_Concatena(destino.data(), 2, grande.c_str(), "x");
  EXPECT_EQ(8191u, std::strlen(destino.data()));
}

}  // namespace
