// The row kinds of the command tables and their runners: printing commands without
// arguments, queries read from an answer at fixed offsets, queries of the status
// characters, constants, exports that only need a known port, and the configuration setters
// of the 40-position template. A family's row file names each export with one of the
// KX_ macros (linhas_define.h); an export with logic of its own is a KX_PROPRIA row and one
// function.
#pragma once
#include <array>
#include <cstdint>

#include "commands/tabela_export.h"

namespace kestro {

// ---- printing commands ----------------------------------------------------------------

// The bytes of a command on one model; n 0: nothing is sent on that model.
struct BytesModelo {
  Modelo modelo = Modelo::Todos;
  std::array<uint8_t, 5> bytes{};
  uint8_t n = 0;
};

struct ValorEstado {
  const char* nome = nullptr;
  const char* valor = nullptr;
};

struct LinhaComando {
  LinhaExport e;
  std::array<BytesModelo, 4> comandos{};  // the first row of the model (or Todos) is sent
  bool espera = false;          // wait for the end of printing
  bool limpaBitCupom = false;   // ST1 bit 0x02 cleared after sending
  bool comandoLongo = false;    // the answer may take 10 000 more polls for its first byte
  bool gaveta = false;          // no answer is read; a short pause follows
  const char* padrao = nullptr;            // looked for in an answer to a sent command
  std::array<ValorEstado, 1> seAchou{};    // written when the pattern is there
  uint8_t st2ComPadrao = 0;                // added to ST2 when it is there
  uint8_t st2SemPadrao = 0;                // added to ST2 when it is not
  std::array<ValorEstado, 1> seNaoAchou{}; // written when it is not
  std::array<ValorEstado, 1> depois{};     // written whatever the outcome
  bool fimCupom = false;        // the coupon opened automatically is over
  bool logStatus = false;       // the status is logged after the exit
};

// The road of a printing command after the entry steps.
int ExecutaComandoCorpo(const QuadroExport& q, const LinhaComando& l);

template <auto F>
int ExecutaComando(const LinhaComando& l) {
  QuadroExport q = Quadro(l.e);
  if (auto r = Entrada<F>(l.e)) return *r;
  return ExecutaComandoCorpo(q, l);
}

// ---- queries read from an answer --------------------------------------------------------

enum class Formato : uint8_t {
  Copia,          // the field as it stands
  ZerosEsquerda,  // its digits right-aligned in `largura` zero-filled characters
  SerieQuinze,    // right-aligned in 15 characters, the blanks before it made '0'
  Estado,         // '1' when its one character is among `valores`, else '0'
};

struct CampoResposta {
  uint16_t de = 0;  // offset from the answer's ':'
  uint8_t n = 0;
  Formato formato = Formato::Copia;
  uint8_t largura = 0;
  const char* valores = nullptr;
};

struct ConsultaModelo {
  Modelo modelo = Modelo::Todos;
  uint8_t comando = 0;    // 0: no printer contact; `constante` is the output
  uint8_t tamanho = 2;    // bytes sent: ESC, the command byte, then zero bytes
  int16_t esperado = 0;   // expected answer length
  const char* exige = nullptr;  // the answer must hold this text, else the result is 0
  std::array<CampoResposta, 2> campos{};
  const char* constante = nullptr;
};

struct LinhaConsulta {
  LinhaExport e;
  std::array<ConsultaModelo, 4> modelos{};
};

// The row of the current model (rows name models first and end with Todos).
const ConsultaModelo* ConsultaDoModelo(const std::array<ConsultaModelo, 4>& modelos);
// A field of an answer in its output form, or nothing when the answer does not hold it.
std::optional<std::string> Campo(std::string_view resposta, const CampoResposta& c);
// The width an output field takes (its terminator not counted).
size_t LarguraCampo(const CampoResposta& c);
int ExecutaConsultaCorpo(const QuadroExport& q, const LinhaConsulta& l, char* s1, char* s2);

template <auto F, class... S>
int ExecutaConsulta(const LinhaConsulta& l, S... saidas) {
  QuadroExport q = Quadro(l.e);
  if (auto r = Entrada<F>(l.e, saidas...)) return *r;
  char* s[2] = {saidas...};
  return ExecutaConsultaCorpo(q, l, s[0], sizeof...(S) > 1 ? s[1] : nullptr);
}

// ---- queries of the status characters ---------------------------------------------------

struct LinhaStatus {
  LinhaExport e;
  uint8_t caractere = 0;  // status character 1 to 12
  uint8_t bit = 0;
  int16_t seLigado = 0;
  int16_t seDesligado = 0;
  bool gaveta = false;  // a pause first; the value inverted when ModoGaveta is "1"
};

int ExecutaStatusCorpo(const QuadroExport& q, const LinhaStatus& l, int16_t* saida);

template <auto F>
int ExecutaStatus(const LinhaStatus& l, int16_t* saida) {
  QuadroExport q = Quadro(l.e);
  if (auto r = Entrada<F>(l.e, saida)) return *r;
  return ExecutaStatusCorpo(q, l, saida);
}

// ---- constants --------------------------------------------------------------------------

struct LinhaConstante {
  LinhaExport e;
  const char* texto = nullptr;
  int32_t valor = 0;
};

// Writes the constant (a text, or an integer of the output's size); always 1.
template <auto F, class T>
int ExecutaConstante(const LinhaConstante& l, T* saida) {
  QuadroExport q = Quadro(l.e);
  if (auto r = Entrada<F>(l.e, saida)) return *r;
  if (!TemSaida(saida)) return -2;
  if (auto r = q.PreparaConsulta()) return *r;
  if constexpr (std::is_same_v<T, char>) {
    q.EscreveTexto(saida, l.texto);
  } else if constexpr (std::is_same_v<T, int16_t>) {
    EscreveInteiro16(saida, static_cast<int16_t>(l.valor));
  } else {
    EscreveInteiro32(saida, l.valor);
  }
  return q.SaidaConsulta(1);
}

// ---- exports that need only a known port --------------------------------------------------

struct LinhaSemImpressora {
  LinhaExport e;
  int resultado = 1;  // -11 also sets the extended error "26" and ST2 bit 0x01
};

int ExecutaSemImpressoraCorpo(const QuadroExport& q, const LinhaSemImpressora& l);

template <auto F>
int ExecutaSemImpressora(const LinhaSemImpressora& l) {
  QuadroExport q = Quadro(l.e);
  if (auto r = Entrada<F>(l.e)) return *r;
  return ExecutaSemImpressoraCorpo(q, l);
}

// ---- fields of the register caches ------------------------------------------------------

enum class Fonte : uint8_t {
  Contadores,     // the counters register (898 characters)
  Totalizadores,  // the totalisers register: the 18-digit total, then 308 of totals
  Registro237,    // COO (6) and grand total (18)
};

struct LinhaCache {
  LinhaExport e;
  Fonte fonte = Fonte::Contadores;
  bool forca = false;       // read the printer again even when the cache is valid
  uint16_t de = 0;          // first character in the cache
  uint8_t n = 0;            // width of a block
  uint8_t blocos = 1;       // more than one: each block followed by the separator character
};

// Refreshes a register cache: 1, or the refresher's failure (0, or -1 for an unusable port).
int AtualizaCache(Fonte fonte, bool forca);
// The cached register text of a source.
std::string_view TextoCache(Fonte fonte);
int ExecutaCacheCorpo(const QuadroExport& q, const LinhaCache& l, char* saida);

template <auto F>
int ExecutaCache(const LinhaCache& l, char* saida) {
  QuadroExport q = Quadro(l.e);
  if (auto r = Entrada<F>(l.e, saida)) return *r;
  return ExecutaCacheCorpo(q, l, saida);
}

// ---- configuration setters ---------------------------------------------------------------

struct LinhaCfg {
  LinhaExport e;
  int8_t posicao = 0;        // first template position set
  int8_t posicaoQM4400 = 0;  // its place in the QM4400's 20 positions; 0: not available there
  bool duasVezes = false;    // a second, all-'X' template follows a send that did not fail
  bool limpaAntes = false;   // the template is reset before the position is set
  const char* envio = "Kestro_Cmd_Config_IF";  // the name the template is sent under
};

int ExecutaCfgCorpo(const LinhaCfg& l, const char* valor);

template <auto F>
int ExecutaCfg(const LinhaCfg& l, const char* valor) {
  if (auto r = Entrada<F>(l.e, valor)) return *r;
  return ExecutaCfgCorpo(l, valor);
}

// ---- short names for the row files --------------------------------------------------------

using Q = RegraQM4400;
using M = Modelo;
using Fmt = Formato;

// ESC, the command byte and the characters of `resto`.
constexpr BytesModelo Esc(Modelo modelo, uint8_t byte, const char* resto = "") {
  BytesModelo b{modelo, {0x1B, byte}, 2};
  for (const char* p = resto; *p != '\0' && b.n < b.bytes.size(); ++p)
    b.bytes[b.n++] = static_cast<uint8_t>(*p);
  return b;
}
// Nothing is sent on this model.
constexpr BytesModelo Nenhum(Modelo modelo) { return BytesModelo{modelo, {}, 0}; }

constexpr ConsultaModelo Pergunta(Modelo modelo, uint8_t comando, int16_t esperado,
                                  CampoResposta c1, CampoResposta c2 = {}) {
  return ConsultaModelo{modelo, comando, 2, esperado, nullptr, {c1, c2}, nullptr};
}
constexpr ConsultaModelo Constante(Modelo modelo, const char* texto) {
  return ConsultaModelo{modelo, 0, 0, 0, nullptr, {}, texto};
}

}  // namespace kestro
