// Interval check and reader options of a capture.
#include "main/intervalo.h"

#include <cstdio>
#include <tuple>

#include "main/linha_comando.h"

namespace kestro::ordalix {
namespace {

// Bits ORed into Intervalo::opcoes; the test's detail-tape case expects kSemMF | kManterVelocidade
// | kBlocoABloco, that is 0x2 | 0x1 | 0x8.
constexpr int kManterVelocidade = 0x1, kSemMF = 0x2, kPorCRZ = 0x4, kBlocoABloco = 0x8;

// Only COO and CRZ are counters; every other value of tipo, kIntervaloData or not, is treated as a
// date interval.
bool Numerico(int tipo) { return tipo == kIntervaloCOO || tipo == kIntervaloCRZ; }

// A counter of the interval: a whole number from 1 to the six digits the reader takes.
bool Contador(const std::string& texto, long& valor) { return InteiroDe(texto, valor) && valor > 0 && valor <= 999999; }

// Pads to six digits so that equal-length texts compare like numbers: 5 gives "000005", 10 gives
// "000010", and "000005" < "000010".
std::string Seis(long v) {
  char b[16];
  std::snprintf(b, sizeof b, "%06ld", v);
  return b;
}

// Each field is reduced modulo 100 or 10000 to fit its width; 3/4/2010 with "%02d%02d%04d" gives
// "03042010".
std::string TextoData(const Data& d, const char* formato) {
  char b[32];
  std::snprintf(b, sizeof b, formato, d.dia % 100, d.mes % 100, d.ano % 10000);
  return b;
}

}  // namespace

const char* NomeIntervalo(int tipo) {
  return tipo == kIntervaloCOO ? "COO" : tipo == kIntervaloCRZ ? "CRZ" : "Data";
}

Intervalo MontaIntervalo(const PedidoIntervalo& p) {
  Intervalo r;
  const std::string nome = NomeIntervalo(p.tipo);
  if (!Numerico(p.tipo)) {
    // Compares year first, then month, then day, so equal dates pass and only a strictly earlier
    // end fails.
    if (std::tie(p.dataFim.ano, p.dataFim.mes, p.dataFim.dia) <
        std::tie(p.dataInicio.ano, p.dataInicio.mes, p.dataInicio.dia)) {
      r.erro = "Data Final menor que Data Inicial.";
      return r;
    }
    r.inicio = TextoData(p.dataInicio, "%02d%02d%04d");
    r.fim = TextoData(p.dataFim, "%02d%02d%04d");
  } else {
    long inicio = 0, fim = 0;
    const bool bomInicio = Contador(p.inicio, inicio), bomFim = Contador(p.fim, fim);
    if (!bomInicio) r.erro = nome + " inicial inválido.";
    // Both edits are checked before returning, so two bad fields give both messages joined by
    // CRLF.
    if (!bomFim) r.erro += (r.erro.empty() ? "" : "\r\n") + nome + " final inválido.";
    if (!r.erro.empty()) return r;
    r.inicio = Seis(inicio);
    r.fim = Seis(fim);
    // Both texts have six digits, so this text comparison orders them as numbers: CRZ 20 to 3
    // gives "000003" < "000020" and fails.
    if (r.fim < r.inicio) {
      r.erro = nome + " final menor que " + nome + " inicial.";
      return r;
    }
    // COO and date intervals leave kPorCRZ clear.
    if (p.tipo == kIntervaloCRZ) r.opcoes |= kPorCRZ;
  }
  // Fiscal memory alone: the checks above still apply, but the interval sent is "000000" twice.
  if (p.mfDownload && !p.mfdDownload) r.inicio = r.fim = "000000";
  if (p.mfdDownload && !p.mfDownload) r.opcoes |= kSemMF;
  // Reading options other than 1, 2 and 3 set neither bit.
  if (p.opcaoLeitura == 1 || p.opcaoLeitura == 3) r.opcoes |= kManterVelocidade;
  if (p.opcaoLeitura == 2 || p.opcaoLeitura == 3) r.opcoes |= kBlocoABloco;
  return r;
}

std::string TextoIntervalo(const PedidoIntervalo& p) {
  const std::string nome = NomeIntervalo(p.tipo);
  if (!Numerico(p.tipo))
    return nome + ": " + TextoData(p.dataInicio, "%02d/%02d/%04d") + " - " + TextoData(p.dataFim, "%02d/%02d/%04d");
  // Counters are shown as typed, not padded: "1" stays "1".
  return nome + ": " + p.inicio + " - " + p.fim;
}

}  // namespace kestro::ordalix
