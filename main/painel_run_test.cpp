/*
 * Tests the reader step renaming and PainelRun's log, indicators and report against Janela, which
 * records each window call. No other thread delivers here, so every report reaches Janela on the
 * test's own thread before the painel call returns, and the recorded state can be checked right
 * after it.
 */
#include "main/painel_run.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace kestro::ordalix {
namespace {

// Records what the window hears.
class Janela : public Anfitriao {
 public:
  // Mensagem keeps every line in order; Indicadores keeps only the latest state.
  void Mensagem(int tipo, const std::string& texto) override { mensagens.push_back({tipo, texto}); }
  void Indicadores(const Leds& l, int etapa) override {
    leds = l;
    etapaAtual = etapa;
  }
  void AdicionaArquivo(int, const LinhaGrade&) override {}
  void MostraPDF(const std::string&) override {}
  void FimRun() override {}
  int Caixa(const std::string&, unsigned) override { return 0; }
  void MostraResultado(const ResultadoRun&) override {}
  void NaJanela(const std::function<void()>& f) override { f(); }

  std::vector<std::pair<int, std::string>> mensagens;
  Leds leds{};
  int etapaAtual = -1;
};

TEST(PainelRunTest, ReaderStepsAreRaisedByOne) {
  const std::pair<const char*, const char*> casos[] = {
      {"Etapa I - Leitura da MF", "Etapa II - Leitura da MF"},
      {"Etapa II - Procura de Índices", "Etapa III - Procura de Índices"},
      {"Etapa III - Procura de Eventos", "Etapa IV - Procura de Eventos"},
      {"Etapa IV - Lendo os dados da MFD...", "Etapa V - Lendo os dados da MFD..."},
      {"Etapa V - Gerando arquivos", "Etapa VI - Gerando arquivos"},
      {"Etapa I (Leitura da MF) não solicitada.", "Etapa I (Leitura da MF) não solicitada."},
      {"Fim da Leitura", "Fim da Leitura"},
  };
  for (const auto& [de, para] : casos) EXPECT_EQ(RenomeiaEtapa(de), para) << de;
  EXPECT_EQ(EtapaDoTexto("Etapa VIII - Decodificação MF..."), 8);
  EXPECT_EQ(EtapaDoTexto("Etapa V - Lendo"), 5);
  // The first ten characters match no head, so no step is named.
  EXPECT_EQ(EtapaDoTexto("Etapa I (Leitura"), 0);
}

TEST(PainelRunTest, LogStepsProgressAndReport) {
  Janela janela;
  PainelRun painel(janela);
  painel.Limpa();
  painel.Mostra(kLinha, "Etapa V - Lendo os dados da MFD...");
  EXPECT_EQ(janela.etapaAtual, 5);
  EXPECT_EQ(janela.leds[3], Led::Feito);
  EXPECT_EQ(janela.leds[4], Led::Atual);
  EXPECT_EQ(janela.leds[5], Led::Ocioso);
  painel.Mostra(kProgresso, "Lendo bloco 1");
  painel.Mostra(kProgresso, "Lendo bloco 2");
  painel.Mostra(kResumo, "ATENÇÃO");
  // A plain line ends the progress run, so the progress line after it adds a new line instead of
  // replacing "Lendo bloco 2".
  painel.Mostra(0, "Fim da Leitura");
  painel.Mostra(kProgresso, "Decodificando...   [ 10% ]");
  // The step line stays; each progress line replaces the one before; the report waits.
  EXPECT_TRUE(std::regex_match(painel.log(), std::regex("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]\r\n"
                                                        "Etapa V - Lendo os dados da MFD...\r\n"
                                                        "Lendo bloco 2\r\n"
                                                        "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]\r\nFim da Leitura\r\n"
                                                        "Decodificando...   \\[ 10% \\]\r\n")))
      << painel.log();
  EXPECT_EQ(painel.resumo(), "ATENÇÃO\r\n");
  // The step line, "Fim da Leitura" and three progress lines; the report sent no message.
  EXPECT_EQ(janela.mensagens.size(), 5u);

  painel.Mostra(kErro, "");  // an error without a text of its own: no line, the step fails
  EXPECT_EQ(janela.leds[4], Led::Erro);
  painel.Mostra(kLinha, "***** FIM DA DECODIFICAÇÃO *****");
  EXPECT_EQ(janela.etapaAtual, 0);
  // No Aviso was flagged on step X, so it ends Feito.
  EXPECT_EQ(janela.leds[9], Led::Feito);
  painel.MarcaEtapasNaoRealizadas();
  EXPECT_EQ(painel.etapaAtual(), 0);  // plain lines, not steps
  painel.Limpa();
  EXPECT_TRUE(painel.log().empty());
  // Limpa sends the cleared indicators, which Janela records.
  EXPECT_EQ(janela.leds[4], Led::Ocioso);
  EXPECT_FALSE(painel.resumo());
}

}  // namespace
}  // namespace kestro::ordalix
