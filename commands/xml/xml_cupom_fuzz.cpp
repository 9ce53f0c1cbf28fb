// libFuzzer target of the XML coupon reader: the input (but its last byte) is written as a
// coupon file and sent; the six FI operations it may call are stand-ins that refuse a text
// longer than a value holds or unterminated, count their calls and answer 1 or 0 as the
// input's last byte says. The send must end with 1, -40 or -8; after 1 the answer file
// holds one entry per operation made between its two CUPOMFISCAL lines; nothing else may be
// left in the folder.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "commands/fi/fi_exports.h"
#include "commands/xml/xml_argumentos.h"
#include "commands/xml/xml_exports.h"
#include "link/config.h"
#include "link/transport.h"
#include "testing/files.h"
#include "testing/fuzz_work.h"

namespace {

int gChamadas = 0;
int gResultado = 1;

// A text the reader hands an export: present, and at most a value's 99 characters.
void Confere(const char* texto) {
  if (texto == nullptr || strnlen(texto, 100) > 99) __builtin_trap();
}

int Operacao(std::initializer_list<const char*> textos) {
  for (const char* t : textos) Confere(t);
  ++gChamadas;
  return gResultado;
}

}  // namespace

// What the reader takes from the rest of the driver.
namespace kestro {
StatusECF& Status() {
  static StatusECF status;
  return status;
}
ConfiguracaoECF& Config() {
  static ConfiguracaoECF config;
  return config;
}
namespace fi {
// The stand-in exports answer as an accepting printer does: their result alone decides.
bool Aceito(int resultado) { return resultado == 1; }
}  // namespace fi
namespace xml {
// The stand-ins read their texts themselves.
std::optional<int> ConfereArgumentosPasso(const char*, const std::vector<std::string>&) {
  return std::nullopt;
}
}  // namespace xml
}  // namespace kestro

KESTRO_EXPORT int Kestro_FI_AbreCupom(const char* cpf) { return Operacao({cpf}); }
KESTRO_EXPORT int Kestro_FI_VendeItem(const char* a, const char* b, const char* c, const char* d, const char* e,
                                      int, const char* f, const char* g, const char* h) {
  return Operacao({a, b, c, d, e, f, g, h});
}
KESTRO_EXPORT int Kestro_FI_IniciaFechamentoCupom(const char* a, const char* b, const char* c) {
  return Operacao({a, b, c});
}
KESTRO_EXPORT int Kestro_FI_EfetuaFormaPagamento(const char* a, const char* b) { return Operacao({a, b}); }
KESTRO_EXPORT int Kestro_FI_EfetuaFormaPagamentoDescricaoForma(const char* a, const char* b, const char* c) {
  return Operacao({a, b, c});
}
KESTRO_EXPORT int Kestro_FI_IdentificaConsumidor(const char* a, const char* b, const char* c) {
  return Operacao({a, b, c});
}
KESTRO_EXPORT int Kestro_FI_TerminaFechamentoCupom(const char* a) { return Operacao({a}); }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  testkit::fuzz::PrepareProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  testkit::fuzz::FreshFolder();
  const std::string_view cupom(reinterpret_cast<const char*>(data), size > 0 ? size - 1 : 0);
  testkit::fuzz::Write("w/cupom.xml", cupom);
  gChamadas = 0;
  gResultado = size > 0 && (data[size - 1] & 1) != 0 ? 1 : 0;
  const int r = Kestro_XML_Send(".\\w\\cupom.xml");
  // A refused step ends the coupon with its own result (the stand-ins' 0).
  const bool recusado = gResultado == 0 && gChamadas > 0 && r == 0;
  if (r != 1 && r != -40 && r != -8 && !recusado) __builtin_trap();
  if (recusado && gChamadas != 1) __builtin_trap();  // nothing sent after the refusal
  std::error_code ec;
  const bool resposta = fs::exists("w/Retcupom.xml", ec);
  if ((r == 1 || recusado) && gChamadas > 0) {
    if (!resposta) __builtin_trap();
    const std::string texto = testkit::ReadFile("w/Retcupom.xml");
    if (texto.rfind("<CUPOMFISCAL>\r\n", 0) != 0 || !texto.ends_with("</CUPOMFISCAL>\r\n")) __builtin_trap();
    int entradas = 0;
    for (size_t p = texto.find("<RET>"); p != std::string::npos; p = texto.find("<RET>", p + 1)) ++entradas;
    if (entradas != gChamadas) __builtin_trap();
  }
  // The coupon, and its answer when one was written: no temporary file left beside them.
  int arquivos = 0;
  for (const auto& e : fs::directory_iterator("w", ec)) {
    (void)e;
    ++arquivos;
  }
  if (arquivos != (resposta ? 2 : 1)) __builtin_trap();
  return 0;
}
