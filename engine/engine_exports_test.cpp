// SetupDecoder, DecStatus and DecAbort through the exports, with KestroDec's counters
// replaced by fakes.
#include "engine/engine_exports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "engine/kestrodec.h"
#include "engine/variaveis.h"

namespace {

// Owns a system string built from the bytes of s by their count, so the text reaches SetupDecoder
// unconverted, and frees it when the object goes out of scope.
struct Texto {
  explicit Texto(const std::string& s) : handle(SysAllocStringByteLen(s.data(), static_cast<uint32_t>(s.size()))) {}
  ~Texto() { SysFreeString(handle); }
  SysString handle;
};

// Calls SetupDecoder with fixed console, color, timer and window values, so only the message mode,
// the folder text and the divide flag vary; the Texto outlives the call.
int16_t Configura(int16_t modo, const std::string& pasta, int16_t divide = 0) {
  int32_t console = 1, normal = 7, erro = 12, aviso = 14, janela = 0;
  int16_t timer = 1;
  Texto texto(pasta);
  return SetupDecoder(&modo, &console, &normal, &erro, &aviso, &timer, &texto.handle, &divide, &janela);
}

// The first three characters give how many of the rest are the folder: "007.\\temp\\mais" keeps 7
// characters, a count past the end ("050") keeps all there is, and "000" or a bare "007" keeps
// none; every case still returns -1 and leaves the decimal separator as "," or ".".
TEST(SetupDecoder, TakesTheFolderByItsLengthPrefix) {
  struct Caso {
    std::string argumento;
    int16_t resultado;
    std::string pasta;
  };
  for (const Caso& c : {Caso{"007.\\temp\\", -1, ".\\temp\\"}, Caso{"007.\\temp\\mais", -1, ".\\temp\\"},
                        Caso{"050.\\temp\\", -1, ".\\temp\\"}, Caso{"000.\\temp\\", -1, ""},
                        Caso{"007", -1, ""}}) {
    EXPECT_EQ(Configura(1, c.argumento), c.resultado) << c.argumento;
    EXPECT_EQ(Estado().Parametros.PastaBase, c.pasta) << c.argumento;
  }
  EXPECT_TRUE(Estado().SeparadorDecimal == "," || Estado().SeparadorDecimal == ".");
}

TEST(SetupDecoder, ABadPrefixFailsAfterTheEarlierSettings) {
  ASSERT_EQ(Configura(1, "007.\\temp\\", 1), -1);
  // A mark that shows whether a later failing call touches the separator.
  Estado().SeparadorDecimal = "#";
  // A divide argument of 1 is stored as -1.
  EXPECT_EQ(Estado().Parametros.DivideMFD, -1);
  // A prefix that is not digits, or is negative, makes the call return 0 after the message mode
  // and divide flag are stored, with the folder and separator left as they were; null arguments
  // also give 0.
  EXPECT_EQ(Configura(2, "abc.\\outra\\", 0), 0);
  EXPECT_EQ(Configura(2, "-01.\\outra\\", 0), 0);
  EXPECT_EQ(Estado().Parametros.ModoMensagem, 2);    // stored before the prefix
  EXPECT_EQ(Estado().Parametros.DivideMFD, 0);
  EXPECT_EQ(Estado().Parametros.PastaBase, ".\\temp\\");  // kept
  EXPECT_EQ(Estado().SeparadorDecimal, "#");
  int16_t m = 1;
  EXPECT_EQ(SetupDecoder(&m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// Estado() is per thread: a new thread sees the empty defaults, not this thread's settings.
TEST(SetupDecoder, EachThreadHasItsOwnSettings) {
  ASSERT_EQ(Configura(2, "007.\\temp\\"), -1);
  Estado().TruncaValores = -1;
  int16_t modo = -5;
  std::string pasta = "x", separador = "x";
  int16_t trunca = 5;
  std::thread([&] {
    modo = Estado().Parametros.ModoMensagem;
    pasta = Estado().Parametros.PastaBase;
    separador = Estado().SeparadorDecimal;
    trunca = Estado().TruncaValores;
  }).join();
  EXPECT_EQ(modo, 0);
  EXPECT_EQ(pasta, "");
  EXPECT_EQ(separador, "");
  EXPECT_EQ(trunca, 0);
  EXPECT_EQ(Estado().Parametros.ModoMensagem, 2);
}

// Read and counted by the fakes; they are globals because the fakes are lambdas without captures.
int32_t leituraMF = 0, bytesLidos = 0, abortos = 0;

// Saves the whole table of KestroDec calls before putting in the fakes and restores it after each
// test, so no fake reaches another test.
class DecStatusTest : public testing::Test {
 protected:
  void SetUp() override {
    salvo = KestroDec();
    KestroDec().LeituraMFStatus = [] { return leituraMF; };
    KestroDec().BytesLidos = [] { return bytesLidos; };
    KestroDec().Abort = [] { ++abortos; };
  }
  void TearDown() override { KestroDec() = salvo; }
  ChamadasKestroDec salvo;
};

// tipo 1 reads BytesLidos, capped at 100 and floored at 0; 0x10032 keeps its low 16 bits, 0x32 =
// 50. tipo 0 reads LeituraMFStatus; an unknown tipo gives 0, and a missing entry or a null tipo
// gives -1.
TEST_F(DecStatusTest, ReadsKestroDecsCountersAsSixteenBitsAndLimitsThem) {
  struct Caso {
    int16_t tipo;
    int32_t mf, bytes, esperado;
  };
  for (const Caso& c : {Caso{1, 0, 0, 0}, Caso{1, 0, 7, 7}, Caso{1, 0, 130, 100}, Caso{1, 0, -4, 0},
                        Caso{1, 0, 0x10032, 50}, Caso{0, 41, 0, 42}, Caso{0, -1, 0, 0}, Caso{0, 100, 0, 100},
                        Caso{0, 32767, 0, -1}, Caso{0, 0x20005, 0, 6}, Caso{7, 50, 50, 0}}) {
    leituraMF = c.mf;
    bytesLidos = c.bytes;
    int16_t tipo = c.tipo;
    EXPECT_EQ(DecStatus(&tipo), c.esperado) << c.tipo << " " << c.mf << " " << c.bytes;
  }
  KestroDec().BytesLidos = nullptr;  // KestroDec without the export
  int16_t um = 1;
  EXPECT_EQ(DecStatus(&um), -1);
  EXPECT_EQ(DecStatus(nullptr), -1);
}

// The thread's abort flag is set to -1 whether or not KestroDec has an Abort entry; only the
// return value, -1 or 0, tells which.
TEST_F(DecStatusTest, DecAbortSetsTheThreadsFlagAndAsksTheDecoder) {
  abortos = 0;
  EXPECT_EQ(DecAbort(), -1);
  EXPECT_EQ(abortos, 1);
  EXPECT_EQ(Estado().DecodificacaoAbortada, -1);
  Estado().DecodificacaoAbortada = 0;
  KestroDec().Abort = nullptr;
  EXPECT_EQ(DecAbort(), 0);
  EXPECT_EQ(Estado().DecodificacaoAbortada, -1);  // set in any case
}

// Texto gives exactly the buffer's width: "123" from a longer copy, and from a shorter one its
// characters, the terminator and the blanks the buffer held.
TEST(BufferKestroDec, KeepsItsWidthWhateverKestroDecCopies) {
  BufferKestroDec numero(3);
  const std::string longo = "1234567890";
  std::memcpy(numero.data(), longo.c_str(), longo.size() + 1);  // no size check on that side
  EXPECT_EQ(numero.Texto(), "123");
  BufferKestroDec curto(5);
  std::memcpy(curto.data(), "ab", 3);
  EXPECT_EQ(curto.Texto(), std::string("ab\0  ", 5));
}


}  // namespace
