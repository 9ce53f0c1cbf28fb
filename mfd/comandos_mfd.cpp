// Printer commands of the detail-tape family. They pass through the export frame's entry
// log and port steps but not through a common exit: the port stays as the transport left
// it, so that a download can read its frames right after the command.
#include "mfd/comandos_mfd.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "commands/export_frame.h"
#include "link/transport.h"
#include "link/transport_log.h"
#include "mfd/modelo_impressora.h"

namespace kestro::mfd {
namespace {

// Model codes looked for in the identification answer, in this order: a later match wins.
struct CodigoModelo {
  const char* codigo;
  const char* nome;
  int resultado;
};
constexpr CodigoModelo kCodigosModelo[] = {
    {"10052", "QM3310", 10052},    {"10053", "QM510", 10053},   {"10054", "QM3310T", 10054},
    {"10058", "QM510 USB", 10058}, {"10059", "QM720 L", 10059}, {"10060", "QM720 H", 10060},
    {"10061", "QM720 M", 10061},   {"10062", "BRIV 3", 10062},  {"10063", "BRIV 1", 10063},
    {"10064", "BRIV 2", 10064},    {"10043", "QM190", 10043},   {"100047", "QM4400", 100047},
};

// Burn-in: the sixteen rate entries (slot, rate, index) programmed with 0xCA.
constexpr const char* kAliquotasBurnIn[] = {
    "0105001", "0211802", "0300503", "0410014", "0505005", "0611806", "0700507", "0810008",
    "0905009", "1011810", "1100511", "1210012", "1310013", "1410014", "1510015", "1610016",
};

int Envia(const QuadroExport& q, const uint8_t* comando, size_t tamanho) {
  if (tamanho == 0 || tamanho > kTamanhoMaximoComando) return -2;
  if (const auto r = q.PreparaPorta()) return *r;
  // A buffer of its own: callers may compose in the shared command buffer.
  std::array<uint8_t, kTamanhoMaximoComando + 2> buffer{};
  std::memcpy(buffer.data(), comando, tamanho);
  const size_t n = Kestro_Util_AnexaXor(buffer.data(), tamanho, buffer.size());
  if (n == 0) return -2;
  const int resultado = Kestro_Comunic_EnviarCmdECF(buffer.data(), n, 0);
  ResultadoUltimoComando() = resultado;
  return resultado;
}

int EnviaTexto(const char* comando) {
  QuadroExport q("Kestro_MFD_EnviarCmdComXor");
  if (const auto r = q.Obrigatorios({comando})) return *r;
  // Bounded scan: a text longer than a command is refused without reading all of it.
  const size_t n = strnlen(comando, kTamanhoMaximoComando + 1);
  return Envia(q, reinterpret_cast<const uint8_t*>(comando), n);
}

// 0x1C 'C', the command byte and the text, as the burn-in sends them.
int EnviaProgramacao(uint8_t byteComando, std::string_view texto) {
  std::string comando = "\x1C" "C";
  comando += static_cast<char>(byteComando);
  comando += texto;
  return EnviaComandoComXor(reinterpret_cast<const uint8_t*>(comando.data()), comando.size());
}

// Digits of a dd/mm/yyyy date as ddmmyy; false when the text is too short to hold them.
bool DataCurta(const char* data, char* destino) {
  if (strnlen(data, 10) < 10) return false;
  const char campos[6] = {data[0], data[1], data[3], data[4], data[8], data[9]};
  std::memcpy(destino, campos, sizeof campos);
  return true;
}

// A COO of at most six characters, right-aligned in six '0'-filled places.
bool CooAlinhado(const char* coo, char* destino) {
  const size_t n = strnlen(coo, 7);
  if (n > 6) return false;
  std::memcpy(destino + (6 - n), coo, n);
  return true;
}

}  // namespace

int EnviaComandoComXor(const uint8_t* command, size_t length) {
  return Envia(QuadroExport("Kestro_MFD_EnviarCmdComXor"), command, length);
}

std::optional<std::string> LeRegistrador(int registrador, int resposta, size_t largura) {
  constexpr size_t kAntesRegistro = 5;  // ':' and four characters
  if (registrador < 0 || registrador > 999) return std::nullopt;
  uint8_t comando[8] = {0x1C, 'R', 0xC8, static_cast<uint8_t>('0' + registrador / 100),
                        static_cast<uint8_t>('0' + registrador / 10 % 10),
                        static_cast<uint8_t>('0' + registrador % 10)};
  const size_t n = Kestro_Util_AnexaXor(comando, 6, sizeof comando);
  if (n == 0 || Kestro_Comunic_EnviarCmdSemImpressao(comando, n, resposta) != 1) return std::nullopt;
  const std::string_view campos = CamposResposta();
  if (campos.size() < kAntesRegistro + largura) return std::nullopt;
  return std::string(campos.substr(kAntesRegistro, largura));
}

}  // namespace kestro::mfd

using namespace kestro;

KESTRO_EXPORT int Kestro_MFD_EnviarCmd(const char* comando) {
  QuadroExport q("Kestro_MFD_EnviarCmd");
  return mfd::EnviaTexto(comando);
}

KESTRO_EXPORT int Kestro_MFD_EnviarCmdComXor(const char* comando) { return mfd::EnviaTexto(comando); }

KESTRO_EXPORT int Kestro_MFD_IdentificaImpressora() {
  QuadroExport q("Kestro_MFD_IdentificaImpressora");
  static constexpr uint8_t kAntigos[] = {0x1B, 0xC3};
  static constexpr uint8_t kNovos[] = {0x1C, 'R', 0xC8, '0', '8', '2'};
  const bool antigo = ModeloQM190() || ModeloQM4400();
  // The answer is read from the copy of the last printing command's answer: empty it, so
  // that a command that got no answer cannot be identified by an earlier one.
  char* resposta = Resposta().RespostaAnterior;
  std::memset(resposta, 0, sizeof Resposta().RespostaAnterior);
  const int enviado = antigo ? mfd::EnviaComandoComXor(kAntigos, sizeof kAntigos)
                             : mfd::EnviaComandoComXor(kNovos, sizeof kNovos);
  if (enviado != 1) return enviado < 0 ? enviado : 0;

  const std::string_view texto(resposta, strnlen(resposta, sizeof Resposta().RespostaAnterior));
  int resultado = 0;
  for (const auto& m : mfd::kCodigosModelo) {
    if (texto.find(m.codigo) == std::string_view::npos) continue;
    mfd::DefineCodigoImpressora(m.nome);
    resultado = m.resultado;
  }
  LogTexto("Tipo Impressora:");
  LogTexto(std::string(texto).c_str());
  return resultado;
}

KESTRO_EXPORT int Kestro_MFD_ImprimirFD(int tipo, const char* de, const char* ate) {
  const std::string tipoTexto = std::to_string(tipo);
  QuadroExport q("Kestro_MFD_ImprimirFD",
                 Parametros({{"tipo", tipoTexto}, {"de", de != nullptr ? de : ""},
                             {"ate", ate != nullptr ? ate : ""}}));
  if (de == nullptr || ate == nullptr) return -2;
  // 0x1C 'M' 0xD2, the kind digit, then the two limits of six characters each.
  uint8_t comando[16] = {0x1C, 'M', 0xD2, static_cast<uint8_t>(tipo == 1 ? '1' : '2')};
  char* campos = reinterpret_cast<char*>(comando + 4);
  if (tipo == 1) {
    if (!mfd::DataCurta(de, campos) || !mfd::DataCurta(ate, campos + 6)) return -2;
  } else {
    std::memset(campos, '0', 12);
    if (de[0] == '\0' || ate[0] == '\0') return -2;
    if (!mfd::CooAlinhado(de, campos) || !mfd::CooAlinhado(ate, campos + 6)) return -2;
  }
  // Built in a buffer of its own: a decode may be using the decoder's read buffer.
  return mfd::EnviaComandoComXor(comando, sizeof comando);
}

KESTRO_EXPORT int Kestro_MFD_BurnIn(int modo) {
  if (modo != 1) return 1;
  QuadroExport q("Kestro_MFD_BurnIn");
  char texto[40];
  // The burn-in stops at its first failed command.
  const auto envia = mfd::EnviaProgramacao;
  if (const int r = envia(0xC8, ""); r != 1) return r;
  if (const int r = envia(0xC9, "1"); r != 1) return r;
  for (const char* aliquota : mfd::kAliquotasBurnIn)
    if (const int r = envia(0xCA, aliquota); r != 1) return r;
  for (int n = 2; n <= 20; ++n) {
    std::snprintf(texto, sizeof texto, "%02dForma Numero %02d", n, n);
    if (const int r = envia(0xCB, texto); r != 1) return r;
  }
  for (int n = 3; n <= 20; ++n) {
    std::snprintf(texto, sizeof texto, "Tot.Nao Fisc.%02d", n);
    if (const int r = envia(0xCC, texto); r != 1) return r;
  }
  for (int n = 2; n <= 20; ++n) {
    std::snprintf(texto, sizeof texto, "Rel. Ger. Num%02d", n);
    if (const int r = envia(0xCD, texto); r != 1) return r;
  }
  return envia(0xCE, "1");
}
