// Messages by mode, status texts, the progress timer, the conversions and the field
// formatter, with the engine's output captured.
#include "engine/messages.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/conversions.h"
#include "engine/erro.h"
#include "engine/field_format.h"
#include "engine/kestrodec.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"

namespace {

// Records each output call as one line of text instead of showing it. A test can then compare the
// exact order of colour changes, writes, boxes and captions, e.g. "attr 1 12" then "write 1 …".
struct Captura : SaidaEngine {
  std::vector<std::string> eventos;
  void CaixaMensagem(std::string_view texto, std::string_view titulo, unsigned estilo) override {
    eventos.push_back("box " + std::to_string(estilo) + " [" + std::string(titulo) + "] " + std::string(texto));
  }
  void AtributoConsole(int32_t handle, int32_t atributo) override {
    eventos.push_back("attr " + std::to_string(handle) + " " + std::to_string(atributo));
  }
  void EscreveConsole(int32_t handle, std::string_view texto) override {
    eventos.push_back("write " + std::to_string(handle) + " " + std::string(texto));
  }
  void TituloJanela(int32_t handle, std::string_view texto) override {
    eventos.push_back("caption " + std::to_string(handle) + " " + std::string(texto));
  }
};

// Each test runs with Captura installed as the engine's output and with BytesLidos answering the
// static percentual. Everything it replaces is put back in TearDown.
class SaidaTest : public testing::Test {
 protected:
  // The thread's engine state outlives a test: each starts from the settings, timer and
  // 100 % flag a fresh thread has, and gives back what it found.
  void SetUp() override {
    parametros = Estado().Parametros;
    timer = Estado().Timer;
    exibiu100 = Estado().Exibiu100;
    Estado().Parametros = ParametrosDecoder{};
    Estado().Timer = TimerProgresso{};
    Estado().Exibiu100 = 0;
    // The output is process-wide, so every engine message lands in captura.eventos until TearDown
    // passes nullptr to restore the default.
    DefineSaidaEngine(&captura);
    auto& p = Estado().Parametros;
    // Handle 1 makes an error in console mode also go to handle 2. The distinct colours 7, 12 and
    // 14 show in each "attr" event which colour was set.
    p.HandleConsole = 1;
    p.CorNormal = 7;
    p.CorErro = 12;
    p.CorAviso = 14;
    // The whole table is copied so TearDown can restore any entry a test replaced, including
    // BytesLidos here and the null set in the timer test.
    salvo = KestroDec();
    KestroDec().BytesLidos = [] { return percentual; };
  }
  void TearDown() override {
    DefineSaidaEngine(nullptr);
    KestroDec() = salvo;
    Estado().Parametros = parametros;
    Estado().Timer = timer;
    Estado().Exibiu100 = exibiu100;
  }
  using E = std::vector<std::string>;
  Captura captura;
  ChamadasKestroDec salvo;
  ParametrosDecoder parametros;
  TimerProgresso timer;
  int16_t exibiu100 = 0;
  // Static, so the lambda set in SetUp can read it without a capture and still convert to the
  // entry's plain function pointer type.
  static inline int32_t percentual = 0;
};

TEST_F(SaidaTest, MessagesFollowTheMessageMode) {
  Estado().Parametros.ModoMensagem = 2;
  std::string texto = "Banco MFD 12: falha";
  // The caller's string is changed in place: "\r\n" is put in front, and in console mode also
  // after it.
  MFuncoes::ExibeMensagem(texto, 1);
  EXPECT_EQ(texto, "\r\nBanco MFD 12: falha\r\n");
  // An error on standard output goes to standard error too; a warning does not.
  EXPECT_EQ(captura.eventos, (E{"attr 1 12", "write 1 \r\nBanco MFD 12: falha\r\n", "attr 1 7", "attr 2 12",
                                "write 2 \r\nBanco MFD 12: falha\r\n", "attr 2 7"}));
  captura.eventos.clear();
  std::string aviso = "aviso";
  MFuncoes::ExibeMensagem(aviso, 0);
  EXPECT_EQ(captura.eventos, (E{"attr 1 14", "write 1 \r\naviso\r\n", "attr 1 7"}));

  captura.eventos.clear();
  Estado().Parametros.ModoMensagem = 1;
  std::string caixa = "erro";
  MFuncoes::ExibeMensagem(caixa, -1);
  std::string caixaAviso = "aviso";
  MFuncoes::ExibeMensagem(caixaAviso, 0);
  EXPECT_EQ(captura.eventos, (E{"box 16 [KestroD] \r\nerro", "box 48 [KestroD] \r\naviso"}));

  captura.eventos.clear();
  // Any mode other than 1 or 2 shows nothing, for errors and warnings alike.
  for (int16_t modo : {0, 3, -1}) {
    Estado().Parametros.ModoMensagem = modo;
    std::string nada = "x";
    MFuncoes::ExibeMensagem(nada, 1);
    MFuncoes::ExibeMensagem(nada, 0);
  }
  EXPECT_TRUE(captura.eventos.empty());
}

TEST_F(SaidaTest, StatusGoesToTheCaptionWithoutBreaksOrToTheConsoleAsItIs) {
  Estado().Parametros.ModoMensagem = 1;  // plays no part
  std::string texto = "\r\tDecodificando...   [   7% ]";
  // With HandleJanela 0 the text is written to the console as it is, after the normal colour is
  // set. With 99 it becomes a caption: CR, LF and tab are removed, and a fixed prefix is put in
  // front.
  MFuncoes::ExibeStatus(texto);
  Estado().Parametros.HandleJanela = 99;
  std::string janela = "\r\tDecodificando...   [   7% ]\r\n";
  MFuncoes::ExibeStatus(janela);
  EXPECT_EQ(captura.eventos, (E{"attr 1 7", "write 1 \r\tDecodificando...   [   7% ]",
                                "caption 99 Zemic - Kestro -> Decodificando...   [   7% ]"}));
}

TEST_F(SaidaTest, TimerShowsThePercentageAndTheHundredLinesOnce) {
  // As the expected events show, -4 is shown as 0 % and 130 as 100 %. A reading of 100 after 100 %
  // was already shown writes the "Gerando Arquivos" line instead. A later 55 is shown again as a
  // percentage.
  for (int32_t p : {7, -4, 130, 100, 55}) {
    percentual = p;
    fmTimer::TimerProc();
  }
  EXPECT_EQ(captura.eventos, (E{"attr 1 7", "write 1 \r\tDecodificando...   [   7% ]", "attr 1 7",
                                "write 1 \r\tDecodificando...   [   0% ]", "attr 1 7",
                                "write 1 \r\tDecodificando...   [ 100% ]", "attr 1 7",
                                "write 1 \r\n\tGerando Arquivos...\r\n", "attr 1 7",
                                "write 1 \r\tDecodificando...   [  55% ]"}));
  EXPECT_EQ(Estado().Exibiu100, -1);
  KestroDec().BytesLidos = nullptr;  // a failing read ends the event silently
  captura.eventos.clear();
  fmTimer::TimerProc();
  EXPECT_TRUE(captura.eventos.empty());
}

// With a one-hour interval, pumping fires nothing. With a zero interval, it fires once (one attr
// and one write). After disabling, it fires nothing.
TEST_F(SaidaTest, TheItemPumpFiresTheTimerOnlyWhenItsIntervalHasPassed) {
  percentual = 12;
  auto& timer = Estado().Timer;
  timer.Intervalo = std::chrono::hours(1);
  fmTimer::HabilitaTimerProc();
  ProcessaMensagens();
  EXPECT_TRUE(captura.eventos.empty());
  timer.Intervalo = std::chrono::milliseconds(0);
  fmTimer::HabilitaTimerProc();
  ProcessaMensagens();
  EXPECT_EQ(captura.eventos.size(), 2u);
  fmTimer::DesabilitaTimerProc();
  ProcessaMensagens();
  EXPECT_EQ(captura.eventos.size(), 2u);
}

// The comma is read as the decimal point whatever SeparadorDecimal holds, and the text is
// rewritten with that separator. Blank, non-numeric, multi-comma and trailing-letter input throws
// ErroEngine.
TEST(Conversoes, ConverteValorReadsTheCommaOnAnyLocale) {
  for (const char* separador : {".", ","}) {
    Estado().SeparadorDecimal = separador;
    std::string texto = "12,50";
    EXPECT_DOUBLE_EQ(MFuncoes::ConverteValor(texto), 12.5);
    EXPECT_EQ(texto, std::string("12") + separador + "50");
  }
  Estado().SeparadorDecimal.clear();  // before SetupDecoder
  std::string antes = "12,50";
  EXPECT_DOUBLE_EQ(MFuncoes::ConverteValor(antes), 12.5);
  for (const char* ruim : {"", "  ", "abc", "1,2,3", "12a"}) {
    std::string t = ruim;
    EXPECT_THROW(MFuncoes::ConverteValor(t), ErroEngine) << ruim;
  }
  // Reverses the slash-separated parts, so "05/11/2009" gives "20091105" and "05/11" gives "1105".
  EXPECT_EQ(MFuncoes::InverteDataBarras("05/11/2009"), "20091105");
  EXPECT_EQ(MFuncoes::InverteDataBarras("05/11"), "1105");
  EXPECT_EQ(MFuncoes::InverteDataBarras(""), "");
}

// For NUMERO, non-digits are dropped and zeros fill the left; for ALFA, the value is trimmed and
// blanks fill the right. A longer value is cut in the result but kept whole in the variable, e.g.
// "1234567" at width 6. Type and side are matched case-sensitively; any other value fills blanks
// on the left. Width 0 gives "".
TEST(FormataCampo, FillsCutsAndRewritesTheValue) {
  struct Caso {
    std::string valor, tipo, lado;
    int16_t tamanho;
    std::string resultado, variavel;
  };
  for (const Caso& c : {
           Caso{"123", "NUMERO", "ESQUERDA", 6, "000123", "000123"},
           Caso{"12,50", "NUMERO", "ESQUERDA", 6, "001250", "001250"},
           Caso{"-5", "NUMERO", "ESQUERDA", 6, "000005", "000005"},
           Caso{"", "NUMERO", "ESQUERDA", 6, "000000", "000000"},
           Caso{"1234567", "NUMERO", "ESQUERDA", 6, "123456", "1234567"},
           Caso{"  ab ", "ALFA", "DIREITA", 5, "ab   ", "ab   "},
           Caso{"abcdefg", "ALFA", "DIREITA", 5, "abcde", "abcdefg"},
           Caso{"12", "NUMERO", "DIREITA", 4, "1200", "1200"},
           Caso{"abcde", "ALFA", "DIREITA", 5, "abcde", "abcde"},
           Caso{" x ", "ALFA", "DIREITA", 0, "", "x"},
           Caso{"\tab", "ALFA", "DIREITA", 4, "\tab ", "\tab "},
           Caso{"12", "numero", "ESQUERDA", 4, "  12", "  12"},   // other type: text rules
           Caso{"ab", "ALFA", "Direita", 4, "  ab", "  ab"},      // other side: fills on the left
       }) {
    std::string valor = c.valor;
    EXPECT_EQ(MFuncoes::FormataCampo(valor, c.tipo, c.lado, c.tamanho), c.resultado) << c.valor;
    EXPECT_EQ(valor, c.variavel) << c.valor;
  }
  std::string v = "abc";
  EXPECT_THROW(MFuncoes::FormataCampo(v, "ALFA", "DIREITA", -1), ErroEngine);
  // Keeps only the characters that appear in the set, so the accented bytes of "AÇÃO1" are dropped
  // and "AO1" remains.
  EXPECT_EQ(MFuncoes::FiltraCaracteres("A1b2", "0123456789"), "12");
  EXPECT_EQ(MFuncoes::FiltraCaracteres("AÇÃO1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), "AO1");
  EXPECT_EQ(MFuncoes::FiltraCaracteres("", "0"), "");
}

}  // namespace
