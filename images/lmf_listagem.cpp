// The text listing of a fiscal-memory image: counters, restarts, detail-tape
// print-outs, users, every reduction with month and period totals, and the footer with
// versions, currency, decimals, devices, GT encodings and the encoded grand total.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "images/bcd.h"
#include "images/hora_arquivo.h"
#include "images/linha_registro.h"
#include "images/lmf.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace kestro {
namespace {

using namespace imagem_mf;

// The listing was written through a text-mode stream: every line ends CR LF on disk.
constexpr const char* kFimDeLinha = "\r\n";
// Size of the rate-code table. Codes fill free entries in the order they are first met, so once 60
// distinct codes are held, a new code gets no entry: its total is still printed, but it is not
// summed.
constexpr int kCodigosAliquota = 60;
// Marks an unused entry. The codes TotalAliquota builds stay far below it: at most
// 153*100+255+10000.
constexpr uint16_t kCodigoLivre = 0xFFFF;
// The 56-dash separator line; Escreve turns its "\n" into CR LF.
const std::string kTracos = std::string(56, '-') + "\n";

// Running sums for one month (totalMes_) or the whole period (totalPeriodo_). Each field feeds one
// label in ImprimeTotais. aliquotas[i] belongs to the code in codigos_[i].
struct Totais {
  uint64_t venda = 0, dt = 0, ds = 0, at = 0, as = 0, ct = 0, cs = 0;
  uint64_t f1 = 0, f2 = 0, i1 = 0, i2 = 0, n1 = 0, n2 = 0;
  uint64_t fs1 = 0, fs2 = 0, is1 = 0, is2 = 0, ns1 = 0, ns2 = 0, on = 0;
  uint64_t aliquotas[kCodigosAliquota] = {};
};

std::string Formata(const char* formato, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 255 characters is cut by vsnprintf; the format attribute lets the compiler
// check the arguments.
std::string Formata(const char* formato, ...) {
  char texto[256];
  va_list args;
  va_start(args, formato);
  std::vsnprintf(texto, sizeof texto, formato, args);
  va_end(args);
  return texto;
}

// Amount text of width w + 1: integer part right-aligned in w - 2, comma, two decimals;
// a value too wide keeps its rightmost characters.
std::string ValorTexto(uint64_t valor, int w) {
  // Example: ValorTexto(12345, 13) formats "%11llu,%02llu" into "        123,45", which is 14 = w
  // + 1 characters. With w = 4, 12345 gives "123,45" (6 characters), which is cut to "23,45".
  std::string t = Formata("%*llu,%02llu", w - 2, static_cast<unsigned long long>(valor / 100),
                          static_cast<unsigned long long>(valor % 100));
  const size_t largura = static_cast<size_t>(w) + 1;
  return t.size() > largura ? t.substr(t.size() - largura) : t;
}

// The same shape from w BCD digits, the integer part's leading zeros blanked but its last.
std::string ValorBcdTexto(const uint8_t* bcd, int w) {
  // Reads (w + 1) / 2 bytes, which is always an even number of digits, and drops the first digit
  // when w is odd. Example with w = 18: the digits "000000000000012345" give "
  // 123,45", the last integer digit kept even when it is 0 ("0,00").
  const std::string d = DigitosBcd(bcd, static_cast<size_t>(w + 1) / 2).substr(w % 2);
  std::string inteiro = d.substr(0, d.size() - 2);
  for (size_t i = 0; i + 1 < inteiro.size() && inteiro[i] == '0'; ++i) inteiro[i] = ' ';
  return inteiro + "," + d.substr(d.size() - 2);
}

// dd/mm/20yy hh:mm:ss and "V" for summer time, else a blank.
std::string DataHoraTexto(const uint8_t* dh) {
  // Masking with 0x3F drops the top bits of the hour byte; bit 7 of that byte is the summer-time
  // flag. The year is always printed after "20".
  const uint8_t hora = static_cast<uint8_t>(dh[3] & 0x3F);
  return DigitosBcd(dh, 1) + "/" + DigitosBcd(dh + 1, 1) + "/20" + DigitosBcd(dh + 2, 1) + " " +
         DigitosBcd(&hora, 1) + ":" + DigitosBcd(dh + 4, 1) + ":" + DigitosBcd(dh + 5, 1) +
         ((dh[3] & 0x80) ? "V" : " ");
}

uint64_t Numero(const std::string& digitos) { return NumeroDecimal(digitos); }

// A registration text worth printing: some character above 0x20 that is not 0xFF (nor
// "0" where zeros alone mean nothing was registered).
bool TextoPreenchido(const std::string& t, bool zeroVazio) {
  // With zeroVazio true, a field made only of '0', blanks, control characters or 0xFF counts as
  // empty.
  for (unsigned char c : t)
    if (c > 0x20 && c != 0xFF && !(zeroVazio && c == '0')) return true;
  return false;
}

// Formats the current local time with strftime into a 128-byte buffer.
std::string HoraLocal(const char* formato) {
  const std::tm tm = HoraLocalAtual();
  char texto[128];
  std::strftime(texto, sizeof texto, formato, &tm);
  return texto;
}

// Writes the whole listing through one WholeFile. After the first failed write, ok_ stays false
// and later writes are skipped, so Gera only needs to return ok_ at the end.
class Listagem {
 public:
  // Every code entry starts free.
  Listagem(Lmf& leitor, platform::WholeFile& saida) : l_(leitor), saida_(saida) {
    for (uint16_t& c : codigos_) c = kCodigoLivre;
  }

  // Takes the remaining-reductions rule as a function, so the virtual ReducoesRestantes of a
  // derived reader decides it.
  bool Gera(const std::function<int64_t(int64_t)>& restantes);

 private:
  void Escreve(const std::string& texto) {
    std::string linha;
    for (char c : texto) {
      if (c == '\n')
        linha += kFimDeLinha;
      else
        linha += c;
    }
    // Only the first failure is recorded; the text is still built but not written.
    if (ok_ && !saida_.Write(linha)) ok_ = false;
  }
  // Lays the amounts out two to a line. The left item is followed by two spaces and the right item
  // by a newline; coluna_ is true while a left item waits for its partner.
  void Alterna(std::string& bloco) {
    bloco += coluna_ ? "\n" : "  ";
    coluna_ = !coluna_;
  }
  // A zero amount is skipped and takes no column. With soma false, or with null pointers, the
  // amount is printed but not added.
  void ParcelaTotal(std::string& bloco, const std::string& rotulo, const std::string& digitos,
                    bool soma, uint64_t* mes, uint64_t* periodo) {
    const uint64_t v = Numero(digitos);
    if (v == 0) return;
    bloco += rotulo + ValorTexto(v, 13);
    Alterna(bloco);
    if (soma && mes) *mes += v;
    if (soma && periodo) *periodo += v;
  }
  // Same rule for the month and period sums, at width 17 so larger totals fit.
  void ParcelaSoma(std::string& bloco, const std::string& rotulo, uint64_t total) {
    if (total == 0) return;
    bloco += rotulo + ValorTexto(total, 17);
    Alterna(bloco);
  }
  void TotalAliquota(std::string& bloco, const uint8_t* r, int slot, int tipo);
  void ImprimeTotais(const Totais& t);
  void TotaisDoMes();
  void Cabecalho();
  void Reducao(const uint8_t* r);

  Lmf& l_;
  platform::WholeFile& saida_;
  bool ok_ = true;
  bool coluna_ = false;
  uint8_t mes_ = 0, ano_ = 0;  // month open: its BCD month byte (0: none) and year byte
  uint16_t usuarioAtual_ = 0;
  Totais totalMes_, totalPeriodo_;
  uint16_t codigos_[kCodigosAliquota];
};

// Slot k takes its rate from bytes 202+2k and 203+2k. A kind-2 first byte carries 100 extra. Kind
// 2 also adds 10000 to the code, so the same rate never shares an entry across kinds: d0=18, d1=0
// gives code 1800 "T18,00%", while d0=118 gives code 11800 "S18,00%".
void Listagem::TotalAliquota(std::string& bloco, const uint8_t* r, int slot, int tipo) {
  const uint8_t d0 = r[202 + 2 * slot], d1 = r[203 + 2 * slot];
  const int inteiro = tipo == 2 ? d0 - 100 : d0;
  const uint16_t codigo = static_cast<uint16_t>(inteiro * 100 + d1 + (tipo == 2 ? 10000 : 0));
  int indice = -1;
  // An existing entry is looked for first; only then is the first free entry claimed. This keeps
  // each code in one place and sets the order in which ImprimeTotais prints them.
  for (int i = 0; i < kCodigosAliquota && indice < 0; ++i)
    if (codigos_[i] == codigo) indice = i;
  for (int i = 0; i < kCodigosAliquota && indice < 0; ++i)
    if (codigos_[i] == kCodigoLivre) {
      codigos_[i] = codigo;
      indice = i;
    }
  const std::string rotulo =
      Formata("    %c%02u,%02u%% =", tipo == 2 ? 'S' : 'T', static_cast<unsigned>(inteiro),
              static_cast<unsigned>(d1));
  // Amounts are packed two 13-digit totals per 13-byte group. Slot k uses group 98+13*(k/2):
  // digits 0-12 for an even slot, 13-25 for an odd one. Example: slot 3 reads bytes 111-123 and
  // takes digits 13-25.
  const std::string digitos = DigitosBcd(r + 98 + 13 * (slot / 2), 13).substr(slot % 2 ? 13 : 0, 13);
  ParcelaTotal(bloco, rotulo, digitos, indice >= 0, indice >= 0 ? &totalMes_.aliquotas[indice] : nullptr,
               indice >= 0 ? &totalPeriodo_.aliquotas[indice] : nullptr);
}

void Listagem::ImprimeTotais(const Totais& t) {
  std::string b = "                    Venda Bruta ( R$)" + ValorTexto(t.venda, 18) + "\n";
  coluna_ = false;
  ParcelaSoma(b, "     DT =", t.dt);
  ParcelaSoma(b, "     DS =", t.ds);
  ParcelaSoma(b, "     AT =", t.at);
  ParcelaSoma(b, "     AS =", t.as);
  ParcelaSoma(b, "     CT =", t.ct);
  ParcelaSoma(b, "     CS =", t.cs);
  for (int i = 0; i < kCodigosAliquota; ++i)
    if (codigos_[i] != kCodigoLivre && codigos_[i] < 10000)
      ParcelaSoma(b, Formata("T%02u,%02u%% =", codigos_[i] / 100u, codigos_[i] % 100u), t.aliquotas[i]);
  ParcelaSoma(b, "     F1 =", t.f1);
  ParcelaSoma(b, "     F2 =", t.f2);
  ParcelaSoma(b, "     I1 =", t.i1);
  ParcelaSoma(b, "     I2 =", t.i2);
  ParcelaSoma(b, "     N1 =", t.n1);
  ParcelaSoma(b, "     N2 =", t.n2);
  for (int i = 0; i < kCodigosAliquota; ++i)
    if (codigos_[i] != kCodigoLivre && codigos_[i] >= 10000) {
      const unsigned c = codigos_[i] - 10000u;
      ParcelaSoma(b, Formata("S%02u,%02u%% =", c / 100u, c % 100u), t.aliquotas[i]);
    }
  ParcelaSoma(b, "    FS1 =", t.fs1);
  ParcelaSoma(b, "    FS2 =", t.fs2);
  ParcelaSoma(b, "    IS1 =", t.is1);
  ParcelaSoma(b, "    IS2 =", t.is2);
  ParcelaSoma(b, "    NS1 =", t.ns1);
  ParcelaSoma(b, "    NS2 =", t.ns2);
  ParcelaSoma(b, "     ON =", t.on);
  b += "\n";
  coluna_ = false;
  Escreve(b);
}

// Does nothing when no month is open. Clearing mes_ and the month sums makes a second call a
// no-op, and the period sums are left intact.
void Listagem::TotaisDoMes() {
  if (mes_ == 0) return;
  Escreve("\nTotal do mês " + DigitosBcd(&mes_, 1) + " de 20" + DigitosBcd(&ano_, 1) + ":\n");
  ImprimeTotais(totalMes_);
  Escreve(kTracos);
  totalMes_ = Totais{};
  mes_ = 0;
}

// Shows usuarioAtual_. Gera sets it to the last user's number and lowers it at each 0xB0-or-higher
// marker as it walks down the records.
void Listagem::Cabecalho() {
  Escreve(Formata("                  Usuário:%02u\n", static_cast<unsigned>(usuarioAtual_)) +
          "CRZ    CRO   COO                    DATA      HORA\n"
          "                                 VENDA BRUTA DIÁRIA( R$)\n"
          "DT=desconto ICMS                   DS=desconto ISSQN\n"
          "AT=acréscimo ICMS                  AS=acréscimo ISSQN\n"
          "CT=cancelamento ICMS               CS=cancelamento ISSQN\n"
          "ON=operação não-fiscal\n" +
          kTracos);
}

// As this code reads a record: the date and time at bytes 0-5 (day, month, year first), CRZ at
// 6-7, CRO at 8-9 printed as its last 3 digits, COO at 10-12, and the gross sale as 14 BCD digits
// at 13-19. Bytes 1 and 2 become the open month.
void Listagem::Reducao(const uint8_t* r) {
  mes_ = r[1];
  ano_ = r[2];
  Totais& m = totalMes_;
  Totais& p = totalPeriodo_;
  std::string b = DigitosBcd(r + 6, 2) + "   " + DigitosBcd(r + 8, 2).substr(1) + "   " +
                  DigitosBcd(r + 10, 3) + std::string(12, ' ') + DataHoraTexto(r) + "\n";
  const uint64_t venda = Numero(DigitosBcd(r + 13, 7));
  b += std::string(41, ' ') + ValorTexto(venda, 14) + "\n";
  m.venda += venda;
  p.venda += venda;
  coluna_ = false;
  // Picks the first or second 13-digit total of the 13-byte group at the given offset.
  const auto par = [&](int grupo, bool segunda) {
    return DigitosBcd(r + grupo, 13).substr(segunda ? 13 : 0, 13);
  };
  ParcelaTotal(b, "         DT =", par(33, false), true, &m.dt, &p.dt);
  ParcelaTotal(b, "         DS =", par(33, true), true, &m.ds, &p.ds);
  ParcelaTotal(b, "         AT =", par(46, false), true, &m.at, &p.at);
  ParcelaTotal(b, "         AS =", par(46, true), true, &m.as, &p.as);
  ParcelaTotal(b, "         CT =", par(20, false), true, &m.ct, &p.ct);
  ParcelaTotal(b, "         CS =", par(20, true), true, &m.cs, &p.cs);
  int slots = 0;
  while (slots < 16 && r[202 + 2 * slots] < 0xFE) ++slots;
  for (int k = 0; k < slots; ++k)
    if (r[202 + 2 * k] < 100) TotalAliquota(b, r, k, 1);
  ParcelaTotal(b, "         F1 =", par(59, false), true, &m.f1, &p.f1);
  ParcelaTotal(b, "         F2 =", par(59, true), true, &m.f2, &p.f2);
  ParcelaTotal(b, "         I1 =", par(72, false), true, &m.i1, &p.i1);
  ParcelaTotal(b, "         I2 =", par(72, true), true, &m.i2, &p.i2);
  ParcelaTotal(b, "         N1 =", par(85, false), true, &m.n1, &p.n1);
  ParcelaTotal(b, "         N2 =", par(85, true), true, &m.n2, &p.n2);
  for (int k = 0; k < slots; ++k)
    if (r[202 + 2 * k] >= 100) TotalAliquota(b, r, k, 2);
  ParcelaTotal(b, "        FS1 =", par(234, false), true, &m.fs1, &p.fs1);
  ParcelaTotal(b, "        FS2 =", par(234, true), true, &m.fs2, &p.fs2);
  ParcelaTotal(b, "        IS1 =", par(247, false), true, &m.is1, &p.is1);
  ParcelaTotal(b, "        IS2 =", par(247, true), true, &m.is2, &p.is2);
  ParcelaTotal(b, "        NS1 =", par(260, false), true, &m.ns1, &p.ns1);
  ParcelaTotal(b, "        NS2 =", par(260, true), true, &m.ns2, &p.ns2);
  // The 14 BCD digits at 273 hold a 13-digit amount. The layout's digitoNaoFiscal says where it
  // starts: 1 for the Lmf layout, so the first digit is dropped, and 0 for Lmf720.
  const std::string on =
      DigitosBcd(r + 273, 7).substr(static_cast<size_t>(l_.Layout().digitoNaoFiscal), 13);
  ParcelaTotal(b, "         ON =", on, true, &m.on, &p.on);
  // Closes a row left with only its left item.
  if (coluna_) b += "\n";
  coluna_ = false;
  Escreve(b);
}

bool Listagem::Gera(const std::function<int64_t(int64_t)>& restantes) {
  const LayoutReducao& lay = l_.Layout();
  const int64_t tamanho = lay.tamanho;
  std::vector<uint8_t> r(static_cast<size_t>(tamanho));

  // Header texts of the last user.
  const int ultimo = l_.ContagemUsuarios();
  // ContagemUsuarios is -1 when no user was read, and then no header lines are written.
  if (ultimo >= 0) {
    const UsuarioMF& u = l_.Usuarios()[ultimo];
    const std::string cnpj = TextoFixo(u.cnpj.data(), 20), ie = TextoFixo(u.ie.data(), 20),
                      im = TextoFixo(u.im.data(), 20);
    if (TextoPreenchido(cnpj, false)) Escreve("CNPJ: " + cnpj + "\n");
    if (TextoPreenchido(ie, false)) Escreve("IE:   " + ie + "\n");
    if (TextoPreenchido(im, false)) Escreve("IM:   " + im + "\n");
  }

  // One walk of the events: print-outs, the last restart, the decimals.
  unsigned ultimoCrz = 0, reinicios = 0, impressoes = 0;
  EventoDecimais decimais;
  int64_t posicao = kTopoEventos;
  std::array<uint8_t, 64> e{};
  // The walk is bounded by kMaxEventosPulados and stops where the area ends; posicao is left at
  // the last event reached. Of each kind, the event met last in the walk decides the values.
  for (int n = 0; n < kMaxEventosPulados && l_.LeEventoAnterior(posicao, e); ++n) {
    if (e[0] == 1) ++impressoes;
    if (e[0] == 3) {
      // The counters sit after the kind byte and the six date bytes. This CRZ is only a fallback,
      // used when no reduction is found below.
      ultimoCrz = static_cast<unsigned>(Numero(DigitosBcd(e.data() + 7, 2)));
      reinicios = static_cast<unsigned>(Numero(DigitosBcd(e.data() + 9, 2)));
    }
    if (e[0] == 4) {
      std::memcpy(decimais.dataHora.data(), e.data() + 1, 6);
      decimais.quantidade = static_cast<char>('0' + e[12]);
      decimais.valorUnitario = static_cast<char>('0' + e[13]);
    }
  }
  const int64_t eventoMaisBaixo = posicao;

  // The reduction slots and what room is left.
  int64_t slots = 0;
  // Counts used slots until the first one whose first byte is 0xFF, or until the layout's maximum.
  while (slots < lay.maximo) {
    l_.LeImagem(kReducoes + slots * tamanho, r.data(), r.size());
    if (r[0] == 0xFF) break;
    ++slots;
  }
  const int64_t fim = kReducoes + slots * tamanho;
  // Room left between the last used slot and the lowest event, or 0 when they meet. Example: for
  // Lmf, 10 slots end at 8192+5120 = 13312; with the lowest event at 0xFFF00 (1048320), 1035008
  // bytes are free, which is 2021 records of 512 bytes.
  const int64_t livres = eventoMaisBaixo > fim ? eventoMaisBaixo - fim : 0;
  const int64_t restam = restantes(livres);
  for (int64_t s = slots - 1; s >= 0; --s) {
    l_.LeImagem(kReducoes + s * tamanho, r.data(), r.size());
    // Newest real reduction: zeroed slots and marker records (byte 13 at 0xA0 or above) are passed
    // over.
    if (r[0] != 0 && r[13] < 0xA0) {
      ultimoCrz = static_cast<unsigned>(Numero(DigitosBcd(r.data() + 6, 2)));
      break;
    }
  }

  Escreve(kTracos + HoraLocal("%d/%m/%Y %H:%M:%S                           COO:      \n") + kTracos +
          "      L_E_I_T_U_R_A_ _M_E_M_Ó_R_I_A_ _F_I_S_C_A_L_\n" +
          Formata("                 Reduções: 0001 a %04u\n\n", ultimoCrz) +
          "Contador Geral de Operação Não-Fiscal:\n" +
          Formata("Contador de Reduções Z:                             %04u\n", ultimoCrz) +
          Formata("Contador de Reinício de Operação:                    %03u\n", reinicios) +
          Formata("Contador de Fita-detalhe:                         %06u\n\n", impressoes));

  // Restarts, two to a line.
  std::string b = "------------------ REINÍCIO OPERAÇÃO -------------------\n"
                  "CRO        DATA     HORA       CRO        DATA     HORA\n";
  // Restarts go two to a line; segunda says the right column is next.
  bool segunda = false;
  posicao = kTopoEventos;
  for (int n = 0; n < kMaxEventosPulados && l_.LeEventoAnterior(posicao, e); ++n) {
    if (e[0] != 3) continue;
    if (segunda) b += std::string(6, ' ');
    // A 'U' at byte 11 of the event adds " #" after the CRO.
    b += DigitosBcd(e.data() + 9, 2).substr(1) + (e[11] == 'U' ? " #" : "  ") + DataHoraTexto(e.data() + 1);
    if (segunda) b += "\n";
    segunda = !segunda;
  }
  if (segunda) b += "\n";
  b += "\n";
  Escreve(b);

  // Detail-tape print-outs.
  b = "---------------- IMPRESSÃO FITA DETALHE ----------------\n"
      "CFD         DATA       HORA           COOi        COOf\n"
      "CNPJ\n";
  posicao = kTopoEventos;
  // Each print-out takes two lines: CFD at 7 and the two COOs at 11 and 14, then the 14-character
  // CNPJ at 17 shown as xx.xxx.xxx/xxxx-xx.
  for (int n = 0; n < kMaxEventosPulados && l_.LeEventoAnterior(posicao, e); ++n) {
    if (e[0] != 1) continue;
    b += DigitosBcd(e.data() + 7, 3) + std::string(6, ' ') + DataHoraTexto(e.data() + 1) +
         std::string(6, ' ') + DigitosBcd(e.data() + 11, 3) + std::string(6, ' ') +
         DigitosBcd(e.data() + 14, 3) + "\n";
    const std::string c = TextoFixoLargo(reinterpret_cast<const char*>(e.data() + 17), 14);
    b += c.substr(0, 2) + "." + c.substr(2, 3) + "." + c.substr(5, 3) + "/" + c.substr(8, 4) + "-" +
         c.substr(12, 2) + "\n";
  }
  b += "\n";
  Escreve(b);

  // Grand total: a new user starts it again.
  uint64_t grandeTotal = 0;
  // Walked oldest slot first. Any marker resets the sum, so it holds only the reductions after the
  // last marker. It serves users with no stored GT and the encoded line at the foot.
  for (int64_t s = 0; s < slots; ++s) {
    l_.LeImagem(kReducoes + s * tamanho, r.data(), r.size());
    if (r[0] == 0) continue;
    if (r[13] < 0xA0)
      grandeTotal += Numero(DigitosBcd(r.data() + 13, 7));
    else
      grandeTotal = 0;
  }

  // Users.
  b = "----------------------- USUÁRIOS -----------------------\n";
  // Users are read raw in 80-byte entries until the first erased one. Their fields are the date at
  // 0, CRO at 8-9, CNPJ at 10, IE at 30, IM at 50 and GT at 70. usuarioAtual_ ends as the number
  // of the last user present.
  for (int i = 0; i < kMaxUsuarios; ++i) {
    uint8_t u[80];
    l_.LeImagem(kUsuarios + 80 * i, u, sizeof u);
    if (u[0] == 0xFF) break;
    usuarioAtual_ = static_cast<uint16_t>(i + 1);
    const std::string im = TextoFixo(u + 50, 20);
    b += Formata("Usuário:%02u                  CRO:", static_cast<unsigned>(i + 1)) +
         DigitosBcd(u + 8, 2).substr(1) + " " + DataHoraTexto(u) + "\n";
    b += "CNPJ: " + TextoFixo(u + 10, 20) + "\n";
    b += "IE:   " + TextoFixo(u + 30, 20) + "\n";
    if (TextoPreenchido(im, true)) b += "IM:   " + im + "\n";
    // An erased first GT byte means nothing was stored, so the computed total is shown instead.
    b += "GT:   " + (u[70] == 0xFF ? ValorTexto(grandeTotal, 18) : ValorBcdTexto(u + 70, 18)) + "\n";
  }
  Escreve(b);

  // Reductions, newest first.
  Escreve("------------------- REDUÇÕES DIÁRIAS -------------------\n");
  Cabecalho();
  // Newest slot first. A marker of 0xB0 or above steps back one user. A 0xA0-0xAF marker whose
  // next non-zeroed record below is a 0xB0 marker is skipped entirely.
  for (int64_t s = slots - 1; s >= 0; --s) {
    l_.LeImagem(kReducoes + s * tamanho, r.data(), r.size());
    if (r[0] == 0) continue;
    if (r[13] >= 0xA0) {
      if (r[13] >= 0xB0) {
        --usuarioAtual_;
      } else {
        // A 0xA0 marker paired with a 0xB0 marker below it is not listed.
        bool pareado = false;
        std::vector<uint8_t> abaixo(r.size());
        for (int64_t t = s - 1; t >= 0; --t) {
          l_.LeImagem(kReducoes + t * tamanho, abaixo.data(), abaixo.size());
          if (abaixo[0] == 0) continue;
          pareado = abaixo[13] >= 0xB0;
          if (pareado || abaixo[13] < 0xA0) break;
        }
        if (pareado) continue;
      }
      // A marker with non-zero bytes 6-9 closes the open month and repeats the header, so the new
      // user number shows.
      if ((r[6] | r[7] | r[8] | r[9]) != 0 && mes_ != 0) {
        TotaisDoMes();
        Cabecalho();
      }
      continue;
    }
    // A month change is detected by byte 1 alone.
    if (mes_ != 0 && r[1] != mes_) TotaisDoMes();
    Reducao(r.data());
  }
  // Closes the last month still open before the period total.
  TotaisDoMes();
  Escreve("Total do período:\n");
  ImprimeTotais(totalPeriodo_);
  Escreve(kTracos);
  Escreve(Formata("Número de Reduções Restantes: %u\n", static_cast<unsigned>(restam)));

  // Footer.
  b = "SOFTWARE BÁSICO\n";
  // Versions whose first character is 0 are skipped. The three date bytes and three time bytes are
  // joined for DataHoraTexto.
  for (const VersaoSB& v : l_.Versoes()) {
    if (v.versao[0] == 0) continue;
    uint8_t dh[6];
    std::memcpy(dh, v.data.data(), 3);
    std::memcpy(dh + 3, v.hora.data(), 3);
    b += v.ComPontos() + "            " + DataHoraTexto(dh) + "\n";
  }
  // Only the non-empty currency with the highest index is printed.
  for (int i = kMaxMoedas - 1; i >= 0; --i) {
    const SimboloMoeda& m = l_.Moedas()[i];
    if (m.simbolo[0] == 0 && m.simbolo[1] == 0 && m.dataHora[0] == 0) continue;
    b += "MOEDA:         " + TextoFixoLargo(m.simbolo.data(), 2) + "   " +
         DataHoraTexto(m.dataHora.data()) + "\n";
    break;
  }
  // The decimals come from Gera's own event walk, not from decimais_.
  b += std::string("QUANTIDADE:     ") + decimais.quantidade + "   " +
       DataHoraTexto(decimais.dataHora.data()) + "\n";
  b += std::string("VALOR UNITÁRIO: ") + decimais.valorUnitario + "   " +
       DataHoraTexto(decimais.dataHora.data()) + "\n";
  // Devices and GT encodings both stop at the first entry whose first character is 0.
  for (const DispositivoMFD& d : l_.Dispositivos()) {
    if (d.serie[0] == 0) break;
    b += "MFD: " + TextoFixoLargo(d.serie.data(), d.serie.size()) + "\n";
  }
  b += "CODIFICAÇÃO GT:\n";
  std::string letrasGT;  // of the last encoding; empty when there is none
  for (const CodificacaoGT& g : l_.CodificacoesGT()) {
    if (g.letras[0] == 0) break;
    letrasGT = TextoFixoLargo(g.letras.data(), g.letras.size());
    b += "    A partir de     " + DataHoraTexto(g.dataHora.data()) + "\n";
    b += "    ";
    // Prints "0=x,1=y,...,9=z", taking the k-th letter for each digit.
    for (int k = 0; k < 10; ++k) b += Formata("%d=", k) + letrasGT[k] + (k < 9 ? "," : "\n");
  }
  std::string versao = "      ";
  // "xx.yy.zz" loses its points; six blanks stay when no version is found.
  if (std::string v8; l_.UltimaVersaoSB(v8) >= 0) versao = v8.substr(0, 2) + v8.substr(3, 2) + v8.substr(6, 2);
  // Names are padded to 20 characters; a longer name is kept whole and pushes the line out.
  b += kTracos + l_.Marca() + std::string(20 - std::min<size_t>(20, l_.Marca().size()), ' ') +
       std::string(10, ' ') + l_.Modelo() +
       std::string(20 - std::min<size_t>(20, l_.Modelo().size()), ' ') + "\n";
  b += l_.TipoEcf() + std::string(7 - std::min<size_t>(7, l_.TipoEcf().size()), ' ') +
       std::string(7, ' ') + "VERSÃO:" + versao.substr(0, 2) + "." + versao.substr(2, 2) + "." +
       versao.substr(4, 2) + "        ECF:        Lj:\n";
  // The grand total encoded: each digit (a blank counts as 0) by the last encoding's letter.
  for (char c : ValorTexto(grandeTotal, 18)) {
    if (c == ',') continue;
    const int digito = c == ' ' ? 0 : c - '0';
    b += !letrasGT.empty() && digito >= 0 && digito <= 9 ? letrasGT[static_cast<size_t>(digito)] : c;
  }
  b += HoraLocal("                  %d/%m/%Y %H:%M:%S\n");
  std::string fab = l_.NumeroFabricacao();
  // Padded or cut to exactly 21 characters.
  fab.resize(21, ' ');
  b += "FAB:" + fab + "                           B_R_\n";
  Escreve(b);
  return ok_;
}

}  // namespace

// Base rule: every whole record that fits the room, with no cap.
int64_t Lmf::ReducoesRestantes(int64_t bytesLivres) const { return bytesLivres / layout_.tamanho; }

int Lmf::ConverteImagem(const std::string& saida, const std::string& imagem) {
  // The paths are swapped here: GeraListagem takes the image first.
  if (saida.empty() || imagem.empty()) return 0;
  return GeraListagem(imagem, saida);
}

int Lmf::GeraListagem(const std::string& imagem, const std::string& saida) {
  // Cleared so no event from an earlier image carries over.
  decimais_ = EventoDecimais{};
  // The image's time stamp, which E11 also carries.
  std::string data = "00000000", hora = "000000";
  DataHoraArquivo(platform::ResolvePath(imagem), data, hora);
  DefineDataHoraE11(data, hora);

  if (!AbreImagem(imagem)) {
    platform::WriteTerminal(stdout, "Erro ao abrir arquivo " + imagem + "\n");
    return 0;
  }
  // The size is checked by seeking to the end; any size other than 0x100000 is refused.
  if (std::fseek(imagem_.get(), 0, SEEK_END) != 0 || std::ftell(imagem_.get()) != kTamanho) {
    platform::WriteTerminal(stdout, "Arquivo " + imagem + " de tamanho inválido\n");
    FechaImagem();
    return 0;
  }
  // Written beside its name and put in place only whole: a listing cut short leaves the
  // earlier one as it was.
  platform::SweepBeside(saida);  // what a listing killed here left
  platform::WholeFile arquivo;
  if (!arquivo.Open(saida)) {
    platform::WriteTerminal(stdout, "Erro ao criar arquivo " + saida + "\n");
    FechaImagem();
    return 0;
  }
  // The tables are read before the listing starts; the decimals and the events are read by Gera
  // itself.
  LeCabecalho();
  LeVersoesSB();
  LeSimbolosMoeda();
  LeCodificacoesGT();
  LeDispositivosMFD();
  LeUsuarios();

  Listagem listagem(*this, arquivo);
  const bool escrita =
      listagem.Gera([this](int64_t livres) { return ReducoesRestantes(livres); });
  // The image is closed before the output is committed, whatever Gera returned.
  FechaImagem();
  // A listing asked for at a hidden name is its caller's file still in the making: the
  // caller gives it its name and syncs that folder then, once for all its files.
  const std::string arquivoFinal = arquivo.finalPath();
  // True when the final name starts with '.'. Example: "/tmp/.lista" gives ".lista". A path with
  // no '/' makes find_last_of return npos, and npos + 1 is 0, so the whole path is tested.
  const bool daChamadora = arquivoFinal.substr(arquivoFinal.find_last_of('/') + 1).rfind('.', 0) == 0;
  if (!escrita || !arquivo.Commit(!daChamadora)) {
    // The file's own error wins over errno, and it is saved before Abort and the terminal write
    // can change errno.
    const int causa = arquivo.lastError() != 0 ? arquivo.lastError() : errno;
    arquivo.Abort();
    platform::WriteTerminal(stdout, "Erro ao gravar arquivo " + saida + "\n");
    errno = causa;  // the caller names the cause
    return 0;
  }
  return 1;
}

}  // namespace kestro
