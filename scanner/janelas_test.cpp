// The scan and settings windows through Brevix_ExecuteScan, driven with QTest on Qt's
// offscreen platform while the fake scanner sends bursts on a pseudo-terminal. Message
// boxes go through a recording handler that answers as the test says.
#ifdef KESTRO_BREVIX_TESTES_JANELAS
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mfd/descompactar_pfd.h"
#include "platform/codepage.h"
#include "platform/msgbox.h"
#include "platform/serial.h"
#include "scanner/brevix.h"
#include "testing/capture_writer_rz.h"
#include "testing/fake_scanner.h"
#include "testing/files.h"
#include "testing/pty.h"

namespace {

using namespace std::chrono_literals;
using testkit::FakeScanner;

// Creates the one QApplication that the window tests share, on the first call only, because the
// static initializer runs once. It defaults to the offscreen platform unless QT_QPA_PLATFORM is
// already set, so the tests need no display.
void Aplicacao() {
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // argc and argv are static because QApplication keeps references to them for its whole life.
    // Locals would dangle once the lambda returns.
    static int argc = 1;
    static char nome[] = "scanner_tests";
    static char* argv[] = {nome, nullptr};
    return new QApplication(argc, argv);  // lives to the end of the process, as a program's does
  }();
  (void)app;
}

// A visible window by its object name, or null.
QDialog* Janela(const char* nome) {
  // Only visible top-level widgets count, so a window hidden after closing reads as gone. A
  // matching widget that is not a QDialog gives null from qobject_cast.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(nome)) return qobject_cast<QDialog*>(w);
  return nullptr;
}

// A child control by object name inside a visible window. It is null when the window is not shown
// or has no child of type T (QPushButton by default).
template <typename T = QPushButton>
T* Controle(const char* janela, const char* nome) {
  QDialog* j = Janela(janela);
  return j != nullptr ? j->findChild<T*>(QLatin1String(nome)) : nullptr;
}

// A mouse click on a button of a window, queued so that a window it opens modally runs in
// the event loop rather than inside the script's step. A disabled button ignores it.
void Clica(const char* janela, const char* nome) {
  QPushButton* bt = Controle(janela, nome);
  ASSERT_NE(bt, nullptr) << janela << "." << nome;
  // The click is queued because a direct click would run a modal dialog's loop inside the timer
  // slot, and the script's later steps could not run until that dialog closed.
  QMetaObject::invokeMethod(bt, [bt] { QTest::mouseClick(bt, Qt::LeftButton); }, Qt::QueuedConnection);
}

// The scan window's status text, or empty when that window is not shown. Steps compare against it
// to learn how far the reading has got.
QString Memo() {
  auto* memo = Controle<QPlainTextEdit>("fmMain", "MemoStatus");
  return memo != nullptr ? memo->toPlainText() : QString();
}

// False both when the button is disabled and when the window or button is absent.
bool Habilitado(const char* janela, const char* nome) {
  QPushButton* bt = Controle(janela, nome);
  return bt != nullptr && bt->isEnabled();
}

// The steps of an operator at the windows: each waits (bounded) for its condition, then
// acts. A step that never comes closes the windows, so the scan always returns.
class Roteiro {
 public:
  // Adds a step: quando is polled, and faz runs once when it holds. Steps run strictly in the
  // order added; the method returns the script so calls can be chained.
  Roteiro& Passo(std::string nome, std::function<bool()> quando, std::function<void()> faz = {}) {
    passos_.push_back({std::move(nome), std::move(quando), std::move(faz)});
    return *this;
  }
  // A step with no wait, run on the first tick after the step before it completes.
  Roteiro& Faz(std::string nome, std::function<void()> faz) {
    return Passo(std::move(nome), [] { return true; }, std::move(faz));
  }

  // Brevix_ExecuteScan with the script running in its event loop; its result.
  int Executa() {
    // Polls every 5 ms from inside Brevix_ExecuteScan's event loop, since that call blocks until
    // the windows close.
    QTimer timer;
    timer.setInterval(5);
    size_t atual = 0;
    // Each step gets 5 seconds, counted from when the step before it completed, because limite is
    // reset after every success.
    auto limite = std::chrono::steady_clock::now() + 5s;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      // After the last step the timer keeps ticking but does nothing, so the script's last action
      // must itself close the windows.
      if (atual == passos_.size()) return;
      Passo_& p = passos_[atual];
      if (p.quando()) {
        if (p.faz) p.faz();
        ++atual;
        limite = std::chrono::steady_clock::now() + 5s;
      } else if (std::chrono::steady_clock::now() > limite) {
        ADD_FAILURE() << "step never came: " << p.nome;
        // Marks the script finished so the failure is reported only once, then closes the windows
        // so Executa returns instead of waiting forever.
        atual = passos_.size();
        Fecha();
      }
    });
    timer.start();
    const int resultado = Brevix_ExecuteScan();
    timer.stop();
    // A script whose windows closed before all its steps ran fails here, for example when a click
    // closed fmMain too early.
    if (atual < passos_.size()) ADD_FAILURE() << "scan ended before step: " << passos_[atual].nome;
    return resultado;
  }

 private:
  struct Passo_ {
    std::string nome;
    std::function<bool()> quando;
    std::function<void()> faz;
  };
  // The settings window comes first, since it sits modally over the scan window. Both closes are
  // queued, so they run after the current timer slot returns.
  static void Fecha() {
    for (const char* nome : {"fmConfigScanner", "fmMain"})
      if (QDialog* j = Janela(nome)) QMetaObject::invokeMethod(j, [j] { j->done(QDialog::Rejected); }, Qt::QueuedConnection);
  }
  std::vector<Passo_> passos_;
};

// One message box as the recording handler saw it: text, caption and style flags. The defaulted ==
// compares all three.
struct Caixa {
  std::string texto, legenda;
  unsigned flags;
  bool operator==(const Caixa&) const = default;
};
// Lets gtest print a Caixa in failure messages, turning the Windows-1252 strings into UTF-8 so
// accented letters show.
void PrintTo(const Caixa& c, std::ostream* os) {
  *os << "{" << platform::Cp1252ToUtf8(c.texto) << " | " << platform::Cp1252ToUtf8(c.legenda) << " | " << c.flags << "}";
}

class JanelaScanner : public testing::Test {
 protected:
  // Resets shared state before each test. recebidos_ and resultadoCallback_ are static because
  // Recebe is passed as a plain function pointer and has no this.
  void SetUp() override {
    Aplicacao();
    recebidos_.clear();
    resultadoCallback_ = 7;
    Brevix_SetCallbackFunction(&Recebe);
    // Records every box and answers with the next queued reply, or kIdOk when none is left. A test
    // therefore fills respostas_ before the click that raises the question.
    platform::SetMessageBoxHandler([this](std::string_view texto, std::string_view legenda, unsigned flags) {
      caixas_.push_back({std::string(texto), std::string(legenda), flags});
      if (respostas_.empty()) return platform::kIdOk;
      const int r = respostas_.front();
      respostas_.pop_front();
      return r;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxHandler(nullptr);
    Brevix_SetCallbackFunction(nullptr);
  }
  // The scan callback: it keeps a copy of the handed-over bytes and returns resultadoCallback_,
  // which the tests then expect back from Executa.
  static int Recebe(const unsigned char* quadros, int tamanho) {
    recebidos_.emplace_back(reinterpret_cast<const char*>(quadros), static_cast<size_t>(tamanho));
    return resultadoCallback_;
  }

  // The operator's way to a reading: the settings window, the port chosen, OK, "Iniciar".
  static void IniciaLeitura(Roteiro& r, const char* porta) {
    // The last step waits for the exact memo text, so any unexpected earlier message makes the
    // script time out at "reading".
    r.Passo("scan window", [] { return Janela("fmMain") != nullptr; }, [] { Clica("fmMain", "btScanner"); })
        .Passo("settings window", [] { return Janela("fmConfigScanner") != nullptr; },
               [porta] {
                 // Picks the port by its text; findText gives -1 when the text is absent, which
                 // leaves no item selected.
                 auto* cb = Controle<QComboBox>("fmConfigScanner", "cbPorta");
                 cb->setCurrentIndex(cb->findText(QLatin1String(porta)));
                 Clica("fmConfigScanner", "btOK");
               })
        .Passo("Iniciar enabled", [] { return Janela("fmConfigScanner") == nullptr && Habilitado("fmMain", "btIniciar"); },
               [] { Clica("fmMain", "btIniciar"); })
        .Passo("reading", [] { return Memo() == QStringLiteral("Leitura do bitmap iniciada.\nLeia o código 1... "); });
  }
  // Sends a frame once the memo asks for it.
  static void EnviaQuadro(Roteiro& r, FakeScanner& scanner, const std::string& quadro, int numero) {
    // Sends the frame only after the memo asks for code numero. quadro is captured by value and
    // scanner by reference; the scanner must outlive Executa.
    r.Passo("asked for code " + std::to_string(numero),
            [numero] { return Memo().endsWith(QStringLiteral("Leia o código %1... ").arg(numero)); },
            [&scanner, quadro] { EXPECT_TRUE(scanner.SendFrame(quadro)); });
  }

  // Per-test state reached by the handler lambda through this; respostas_ is consumed from the
  // front.
  std::vector<Caixa> caixas_;
  std::deque<int> respostas_;
  static inline std::vector<std::string> recebidos_;
  static inline int resultadoCallback_ = 7;
};

// A 900-byte frame whose first byte is its sequence number and whose rest is one letter chosen
// from it. For example, sequencia 1 gives byte 0x01 followed by 899 'b', so frames differ and a
// wrong order shows.
std::string Quadro(unsigned char sequencia) {
  std::string q(900, static_cast<char>('a' + sequencia % 26));
  q[0] = static_cast<char>(sequencia);
  return q;
}

// Only btScanner and btSair start enabled, and the port list holds just the pseudo-terminal
// attached as COM6.
TEST_F(JanelaScanner, WindowsStartAsTheTablesSayAndListOnlyThePortsThatOpen) {
  testkit::PseudoTerminal pty;
  pty.AttachAsPort(6);
  Roteiro r;
  r.Passo("scan window", [] { return Janela("fmMain") != nullptr; }, [] {
    QDialog* j = Janela("fmMain");
    EXPECT_EQ(j->windowTitle(), QStringLiteral("Leitura do Bitmap RZ V.2.1.0"));
    const struct {
      const char* nome;
      QString legenda;
      bool habilitado;
    } botoes[] = {{"btIniciar", QStringLiteral("Iniciar Leitura"), false},
                  {"btCancelar", QStringLiteral("Cancelar Leitura"), false},
                  {"btScanner", QStringLiteral("Configurar Scanner"), true},
                  {"btFinalizar", QStringLiteral("Finalizar Leitura"), false},
                  {"btSair", QStringLiteral("Sair"), true}};
    for (const auto& b : botoes) {
      QPushButton* bt = Controle("fmMain", b.nome);
      ASSERT_NE(bt, nullptr) << b.nome;
      EXPECT_EQ(bt->text(), b.legenda) << b.nome;
      EXPECT_EQ(bt->isEnabled(), b.habilitado) << b.nome;
    }
    auto* memo = Controle<QPlainTextEdit>("fmMain", "MemoStatus");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    auto* imagem = Controle<QLabel>("fmMain", "Image1");
    ASSERT_NE(imagem, nullptr);
    EXPECT_FALSE(imagem->pixmap().isNull());
    Clica("fmMain", "btScanner");
  });
  r.Passo("settings window", [] { return Janela("fmConfigScanner") != nullptr; }, [] {
    EXPECT_EQ(Janela("fmConfigScanner")->windowTitle(), QStringLiteral("Configuração do Scanner"));
    const struct {
      const char* nome;
      QStringList itens;
      QString atual;
    } listas[] = {
        {"cbModelo", {QStringLiteral("Micrologic MS9524/44 VoyagerPDF"), QStringLiteral("Micrologic MS1690 Focus")},
         QStringLiteral("Micrologic VoyagerPDF MS9524")},
        {"cbPorta", {QStringLiteral("COM6")}, QString()},
        {"cbSpeed", {"2400", "4800", "9600", "19200", "38400"}, QStringLiteral("9600")},
        {"cbDatabits", {"7", "8"}, QStringLiteral("8")},
        {"cbParidade", {QStringLiteral("Sem"), QStringLiteral("Par"), QStringLiteral("Ímpar")}, QStringLiteral("Sem")},
        {"cbStopbits", {"1", "1.5", "2"}, QStringLiteral("1")},
    };
    for (const auto& l : listas) {
      auto* cb = Controle<QComboBox>("fmConfigScanner", l.nome);
      ASSERT_NE(cb, nullptr) << l.nome;
      QStringList itens;
      for (int i = 0; i < cb->count(); ++i) itens << cb->itemText(i);
      EXPECT_EQ(itens, l.itens) << l.nome;
      EXPECT_EQ(cb->currentText(), l.atual) << l.nome;
    }
    EXPECT_EQ(Controle("fmConfigScanner", "btCancelar")->text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(Controle("fmConfigScanner", "btOK")->text(), QStringLiteral("OK"));
    Clica("fmConfigScanner", "btCancelar");
  });
  r.Passo("settings closed", [] { return Janela("fmConfigScanner") == nullptr; }, [] {
    // Cancelling the settings window accepts no port, so Iniciar stays disabled.
    EXPECT_FALSE(Habilitado("fmMain", "btIniciar"));
    Clica("fmMain", "btSair");
  });
  // Leaving with no reading returns 0, calls no callback and shows no box.
  EXPECT_EQ(r.Executa(), 0);
  EXPECT_TRUE(recebidos_.empty());
  EXPECT_TRUE(caixas_.empty());
}

TEST_F(JanelaScanner, OkNeedsAPortThatOpensBeforeReadingCanStart) {
  testkit::PseudoTerminal pty;
  pty.AttachAsPort(3);
  // A second handle on COM3 that the script opens only after the settings window has filled its
  // list, so COM3 is listed but cannot be opened.
  platform::SerialPort outro;  // another program holding COM3 after the list was made
  Roteiro r;
  r.Passo("scan window", [] { return Janela("fmMain") != nullptr; }, [] { Clica("fmMain", "btScanner"); })
      .Passo("settings window", [] { return Janela("fmConfigScanner") != nullptr; },
             [] { Clica("fmConfigScanner", "btOK"); })
      .Passo("no port box", [this] { return caixas_.size() == 1; },
             [&outro] {
               // Opened here, after the list was made, so that COM3 is listed yet refused when OK
               // is pressed.
               ASSERT_TRUE(outro.Open("COM3"));
               auto* cb = Controle<QComboBox>("fmConfigScanner", "cbPorta");
               cb->setCurrentIndex(cb->findText(QStringLiteral("COM3")));
               Clica("fmConfigScanner", "btOK");
             })
      .Passo("failing port box", [this] { return caixas_.size() == 2; },
             [&outro] {
               // A failed OK keeps the settings window open and leaves the reading unavailable.
               EXPECT_NE(Janela("fmConfigScanner"), nullptr);
               EXPECT_FALSE(Habilitado("fmMain", "btIniciar"));
               outro.Close();
               // With the other handle closed, the same OK now succeeds and closes the window.
               Clica("fmConfigScanner", "btOK");
             })
      .Passo("settings closed", [] { return Janela("fmConfigScanner") == nullptr; },
             [] {
               EXPECT_TRUE(Habilitado("fmMain", "btIniciar"));
               Clica("fmMain", "btSair");
             });
  EXPECT_EQ(r.Executa(), 0);
  // Both error boxes carry only an OK button and the error icon.
  const unsigned erro = platform::kMbOk | platform::kMbIconError;
  EXPECT_EQ(caixas_, (std::vector<Caixa>{{"Porta de Comunicação não definida!", "Erro", erro},
                                         {"Erro ao abrir porta COM3.", "Erro", erro}}));
}

TEST_F(JanelaScanner, FinalizarHandsFramesOneToThreeInOrder) {
  testkit::PseudoTerminal pty;
  pty.AttachAsPort(5);
  FakeScanner scanner(pty);
  Roteiro r;
  IniciaLeitura(r, "COM5");
  // Sequence numbers 0 to 2 are sent as the memo asks for codes 1 to 3.
  for (int n = 0; n < 3; ++n) EnviaQuadro(r, scanner, Quadro(static_cast<unsigned char>(n)), n + 1);
  r.Passo("asked for code 4", [] { return Memo().endsWith(QStringLiteral("Leia o código 4... ")); }, [] {
    EXPECT_EQ(Memo(), QStringLiteral("Leitura do bitmap iniciada.\nLeia o código 1... OK\nLeia o código 2... "
                                     "OK\nLeia o código 3... OK\nLeia o código 4... "));
    Clica("fmMain", "btFinalizar");
  });
  // 41 tells the callback's result apart from the default 7 and from 0.
  resultadoCallback_ = 41;
  EXPECT_EQ(r.Executa(), 41);
  ASSERT_EQ(recebidos_.size(), 1u);
  // 3 × 900 = 2700: the frames are joined with nothing between them.
  EXPECT_EQ(recebidos_[0].size(), 2700u);
  EXPECT_TRUE(recebidos_[0] == Quadro(0) + Quadro(1) + Quadro(2));
}

TEST_F(JanelaScanner, FinalizarBeforeAnyFrameHandsOverNothingAndTheResultIsThatCallsOnly) {
  testkit::PseudoTerminal pty;
  pty.AttachAsPort(5);
  Roteiro primeira;
  IniciaLeitura(primeira, "COM5");
  primeira.Faz("Finalizar", [] { Clica("fmMain", "btFinalizar"); });
  // Finalizar with no frame still calls the callback once, with zero bytes, and Executa returns
  // that call's 7.
  EXPECT_EQ(primeira.Executa(), 7);
  ASSERT_EQ(recebidos_.size(), 1u);
  EXPECT_EQ(recebidos_[0].size(), 0u);

  // A second scan in the same process starts with a fresh window and returns 0 on Sair.
  Roteiro segunda;
  segunda.Passo("scan window", [] { return Janela("fmMain") != nullptr; }, [] { Clica("fmMain", "btSair"); });
  EXPECT_EQ(segunda.Executa(), 0);

  // Without a callback "Finalizar" ends the reading and the window stays.
  Brevix_SetCallbackFunction(nullptr);
  Roteiro semCallback;
  IniciaLeitura(semCallback, "COM5");
  semCallback.Faz("Finalizar", [] { Clica("fmMain", "btFinalizar"); })
      .Passo("reading ended", [] { return Habilitado("fmMain", "btIniciar"); }, [] {
        EXPECT_FALSE(Habilitado("fmMain", "btFinalizar"));
        Clica("fmMain", "btSair");
      });
  EXPECT_EQ(semCallback.Executa(), 0);
  // Still one entry: with the callback cleared, recebidos_ keeps only the first run's call.
  EXPECT_EQ(recebidos_.size(), 1u);
}

TEST_F(JanelaScanner, SairAndCancelarAskFirstWhileReading) {
  testkit::PseudoTerminal pty;
  pty.AttachAsPort(5);
  FakeScanner scanner(pty);
  const QString ate2 = QStringLiteral("Leitura do bitmap iniciada.\nLeia o código 1... OK\nLeia o código 2... ");
  Roteiro r;
  IniciaLeitura(r, "COM5");
  EnviaQuadro(r, scanner, Quadro(0), 1);
  // Sair while reading only warns; the window stays.
  r.Passo("asked for code 2", [&] { return Memo() == ate2; }, [] { Clica("fmMain", "btSair"); })
      .Passo("Sair refused", [this] { return caixas_.size() == 1; },
             [this] {
               EXPECT_NE(Janela("fmMain"), nullptr);
               // Answering No to the cancel question leaves the reading where it was.
               respostas_ = {platform::kIdNo};
               Clica("fmMain", "btCancelar");
             })
      .Passo("No to the question", [this] { return caixas_.size() == 2; },
             [&] {
               EXPECT_EQ(Memo(), ate2);
               EXPECT_TRUE(Habilitado("fmMain", "btCancelar") && Habilitado("fmMain", "btFinalizar"));
               EXPECT_FALSE(Habilitado("fmMain", "btIniciar"));
             });
  // After the refusal the reading goes on to code 3.
  EnviaQuadro(r, scanner, Quadro(1), 2);
  r.Passo("still reading", [] { return Memo().endsWith(QStringLiteral("OK\nLeia o código 3... ")); },
          [this] {
            // Answering Yes cancels: the memo clears and the buttons return to their starting
            // state.
            respostas_ = {platform::kIdYes};
            Clica("fmMain", "btCancelar");
          })
      .Passo("cancelled", [] { return Habilitado("fmMain", "btIniciar"); },
             [] {
               EXPECT_EQ(Memo(), QString());
               EXPECT_FALSE(Habilitado("fmMain", "btCancelar") || Habilitado("fmMain", "btFinalizar"));
               Clica("fmMain", "btSair");
             });
  EXPECT_EQ(r.Executa(), 0);
  EXPECT_TRUE(recebidos_.empty());
  // The question is recorded as the raw text handed to the handler, with CR LF, before any change
  // for display.
  const Caixa pergunta{"Deseja cancelar a leitura?\r\nTodos os dados serão perdidos!\r\n\n", "Leitura do Bitmap RZ",
                       platform::kMbYesNo | platform::kMbIconQuestion};
  EXPECT_EQ(caixas_, (std::vector<Caixa>{{"Finalize a leitura primeiro.", "Aviso!", platform::kMbOk | platform::kMbIconWarning},
                                         pergunta, pergunta}));
}

// A Z report of the test kit's writer, encoded, sent part by part by the fake scanner and
// handed over: the driver's decompressor gives back the writer's two streams.
TEST_F(JanelaScanner, ZReportFromTheScannerDecompressesToTheWritersStreams) {
  testkit::CaptureWriterRZ w;
  testkit::WriteZReportSample(w, 120, true);
  // The clean stream is split into scanner frames; at least three are required so the reading
  // spans several frames.
  const std::vector<std::string> quadros = testkit::ScannerFrames(testkit::ZReportCleanStream(w));
  ASSERT_GE(quadros.size(), 3u);

  testkit::PseudoTerminal pty;
  pty.AttachAsPort(1);
  FakeScanner scanner(pty);
  Roteiro r;
  IniciaLeitura(r, "COM1");
  for (size_t n = 0; n < quadros.size(); ++n) EnviaQuadro(r, scanner, quadros[n], static_cast<int>(n + 1));
  r.Passo("all read", [&] { return Memo().endsWith(QStringLiteral("Leia o código %1... ").arg(quadros.size() + 1)); },
          [] { Clica("fmMain", "btFinalizar"); });
  resultadoCallback_ = 0;
  EXPECT_EQ(r.Executa(), 0);
  ASSERT_EQ(recebidos_.size(), 1u);
  // Every frame of this stream is expected to be 900 bytes, so the handed-over size is their count
  // times 900.
  ASSERT_EQ(recebidos_[0].size(), quadros.size() * 900);

  testkit::WriteFile("rz.bin", recebidos_[0]);
  std::filesystem::create_directories("ReducaoZ");
  // The decompressor's result 1 is the success the test expects; it writes MFD1.bin and MFD2.bin
  // into ReducaoZ.
  ASSERT_EQ(Kestro_MFD_DescompactarPFD("rz.bin", "ReducaoZ\\"), 1);
  EXPECT_TRUE(testkit::ReadFile("ReducaoZ/MFD1.bin") == w.Fluxos().fluxo1());
  EXPECT_TRUE(testkit::ReadFile("ReducaoZ/MFD2.bin") == w.Fluxos().fluxo2());
}

// A Qt application that is no widget application, or a call off its thread: no window, 0, and why.
TEST(BrevixSemJanela, ExecuteScanSaysWhyItCannotShowTheWindow) {
  // The threadsafe style re-executes the test binary for each child, so the child has none of the
  // QApplication made by the earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a child without this process's application
  static int argc = 1;
  static char nome[] = "scanner_tests";
  static char* argv[] = {nome, nullptr};
  // Under a QCoreApplication the scan must exit with 0 and write "no display".
  EXPECT_EXIT(
      {
        QCoreApplication app(argc, argv);
        std::_Exit(Brevix_ExecuteScan());
      },
      testing::ExitedWithCode(0), "no display");
  // Called from a thread other than the application's, the scan must return 0 and explain why.
  EXPECT_EXIT(
      {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        int r = -1;
        std::thread([&r] { r = Brevix_ExecuteScan(); }).join();
        std::_Exit(r);
      },
      testing::ExitedWithCode(0), "not called on the thread of the Qt application");
}

}  // namespace
#endif
