// The FI4400 family's frame and what its exports share: the entry banner, the answer
// accepted only when the current answer holds ':', the command byte and its status, the
// exit followed by the status log, the family's process flags, the fields of its commands
// and the row kind of its plain register queries.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/tabela_export.h"

namespace kestro::fi4400 {

// Process flags of the family (fresh at load).
struct FlagsFI4400 {
  bool abertoAutomatico = false;        // the first sale opened the coupon
  bool descricaoPendente = false;       // the next sale takes the Descricao state value
  bool consumidorIdentificado = false;  // the closing does not print the CPF again
};
FlagsFI4400& Flags();

template <class... A>
constexpr int Aridade(int (*)(A...)) {
  return static_cast<int>(sizeof...(A));
}

namespace detalhe {
void LogEntrada(const LinhaExport& l, const std::vector<std::string>& textos);
}  // namespace detalhe

// The entry steps: a banner of '=' around "Entrada da Funcao " and the name, the
// "Parametros" lines and a line of '-'; then the terminal-server hook of the rows that have
// one, the required texts and the outputs (-2 when one is missing and Retorno is not "1").
template <auto F, class... A>
std::optional<int> Entrada4400(const LinhaExport& l, A... argumentos) {
  std::vector<std::string> textos;
  if (LogLigado()) (kestro::detalhe::Entrada(textos, argumentos), ...);
  detalhe::LogEntrada(l, textos);
  LinhaExport semLog = l;
  semLog.entrada = "";
  semLog.parametros = nullptr;
  if (auto r = kestro::Entrada<F>(semLog, argumentos...)) return r;
  // A query whose caller gave nowhere to write delivers nothing: refused, as in the FI family.
  if (!(kestro::detalhe::SaidaPresente(argumentos) && ...)) return -2;
  return std::nullopt;
}

// The entry steps without the hook, for the exports whose own checks come before it.
template <auto F, class... A>
std::optional<int> EntradaSemHook(const LinhaExport& l, A... argumentos) {
  LinhaExport semHook = l;
  semHook.hook = {};
  return Entrada4400<F>(semHook, argumentos...);
}

// The row's terminal-server hook alone: its result when TerminalServer is "1".
template <class... A>
std::optional<int> Hook(const LinhaExport& l, A... argumentos) {
  if (l.hook.codigo == nullptr || !TerminalServerLigado()) return std::nullopt;
  std::vector<std::string> textos;
  (kestro::detalhe::Entrada(textos, argumentos), ...);
  char* saidas[3] = {};
  [[maybe_unused]] int n = 0;
  (kestro::detalhe::Saida(saidas, n, argumentos), ...);
  return ChamaHook(l.hook, textos, saidas);
}

// The common exit with the export's name, then the status log.
int Saida(const LinhaExport& l, int resultado);
int SaidaConsulta(const LinhaExport& l, int resultado);
// The common exit of an export that wrote into RETORNO.TXT: -8 when the text did not reach
// the file whole.
int SaidaTexto(const LinhaExport& l, int resultado);
// The status log that follows each exit.
void LogSaida(const LinhaExport& l);

// ---- commands and answers --------------------------------------------------------------

std::string Esc(uint8_t byte, std::string_view resto = {});
// A printing command (Kestro_Comunic_EnviarCmdECF); the result is also the last result.
// The answer buffer is emptied first, so that only this command's answer is looked at.
int Imprime(const std::string& comando, bool espera);
// A query (Kestro_Comunic_EnviarCmdSemImpressao) whose answer is accepted when it holds ':',
// `marca` and "00"; an answer that is not sets ST2 bit 0x01, so that the exit reports it.
int Consulta(const std::string& comando, int esperado, uint8_t marca);
// The current answer holds ':', the byte and the status.
bool Respondeu(uint8_t byte, std::string_view status = "00");
// `n` characters at `de` from the ':' of an accepted answer (":", byte, "00"); `esperado`
// is the query's answer length (its fields may hold NUL bytes), 0 for a printing command.
std::optional<std::string> Campo(uint8_t byte, size_t de, size_t n, int esperado = 0);

// ---- fields ---------------------------------------------------------------------------------

std::string Texto(const char* t);
std::string SoDigitos(std::string_view texto);
// Kestro_Util_FormataValor: exactly `largura` digits.
std::string Valor(std::string_view texto, int largura, int decimais);
// The digits right-aligned in `largura` zero-filled characters (the rightmost kept).
std::string Zeros(std::string_view texto, int largura);
// Padded with `preenche` on the left up to `largura`; never cut.
std::string Esquerda(std::string_view texto, size_t largura, char preenche);
// Cut or padded with `preenche` on the right to `largura`.
std::string Direita(std::string_view texto, size_t largura, char preenche = ' ');
// Through the printer's character table, then the QM4400's (texts sent to the printer).
std::string ParaImpressora(std::string texto);
// Integer cents of a digit text (the rightmost 18 digits), 64-bit.
int64_t Inteiro(const char* texto);

// The two-digit code of a payment form on the wire: its index plus 50.
std::string CodigoForma(int indice);
// The payment form's index 1 to 16 in the programmed table: the "DINHEIRO" index when the
// name is missing, 0 when it is not programmed (code "50", for the printer to decide).
int IndiceForma(const char* nome);
// The 10-character discount field of a sale, from the discount as the table's reader took
// it ("" none, '-' first for a surcharge): the kind digit ('0' percentage, '1' value, '2' and
// '3' for a surcharge) and 9 digits.
std::string CampoDesconto(std::string desconto, const std::string& tipo);

// ---- plain register queries ------------------------------------------------------------

enum class Forma : uint8_t {
  Copia,            // the field as it stands
  Zeros,            // its digits right-aligned in `largura` zero-filled characters
  NulZeros,         // NUL bytes read as '0', then padded with '0' on the left to `largura`
  BrancosEsquerda,  // padded with blanks on the left to `largura`
  Estado,           // "1" when its character is among `valores`, else "0"
};

struct CampoConsulta {
  uint16_t de = 0;  // offset from the answer's ':'
  uint16_t n = 0;
  Forma forma = Forma::Copia;
  uint8_t largura = 0;
  const char* valores = nullptr;
  const char* recusado = nullptr;  // output when the answer is not accepted; nullptr: none
};

struct LinhaConsulta {
  LinhaExport e;
  uint8_t comando = 0;
  const char* resto = "";         // bytes after the command byte
  uint8_t tamanho = 0;            // more than 2: the command filled with NUL bytes to it
  int16_t esperado = 0;           // the answer's length
  std::array<CampoConsulta, 2> campos{};
  bool soChamador = false;        // copied to the caller's buffers, whatever Retorno says
  bool aceitaTransporte = false;  // taken on the transport's success alone; exit for queries
  int16_t resultadoRecusa = 0;    // the result when the answer is not accepted; 0: transport's
  bool arquivoInvertido = false;  // the second output goes first into RETORNO.TXT
};

// The field of an accepted query answer in its output form.
std::string FormataCampo(std::string_view resposta, const CampoConsulta& c);
int ExecutaConsultaCorpo(const LinhaConsulta& l, char* s1, char* s2);

template <auto F, class... S>
int ExecutaConsulta(const LinhaConsulta& l, S... saidas) {
  if (auto r = Entrada4400<F>(l.e, saidas...)) return *r;
  char* s[2] = {saidas...};
  return ExecutaConsultaCorpo(l, s[0], sizeof...(S) > 1 ? s[1] : nullptr);
}

// Short names for the row files.
using F4 = Forma;
using Q4 = LinhaConsulta;

}  // namespace kestro::fi4400
