// Amount, number and counter texts of the detail-tape listing.
#include "mfd/valores_texto.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "mfd/estado_decodificador.h"
#include "mfd/data_hora.h"
#include "mfd/formatadores_mfd.h"

namespace kestro {

std::string Kestro_MFD_CopiaDigitos(std::string_view texto) { return fmt::ExtraiDigitos(texto); }

// Always six decimals, and only the point is swapped, so 1.5 gives "1,500000". The 400-byte buffer
// holds even the largest double in %f.
std::string Kestro_MFD_FormataDecimal(double valor) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%1.6f", valor);
  std::string out(buf);
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

// Above two decimals, the digits are zero-filled on the left to one more than the count, so a
// digit stands before the comma: 3 and "5" give "0005", then "0,005". Any smaller count gives
// exactly two decimals.
void Kestro_MFD_InsereVirgula(int decimais, std::string& digitos) {
  if (decimais > 2) {
    const size_t d = static_cast<size_t>(decimais);
    if (digitos.size() <= d) fmt::PreencheTexto(digitos, d + 1, '0', true);
    digitos.insert(digitos.size() - d, 1, ',');
    return;
  }
  // The sign stays out of the padding: "-5" pads "5" to "005", giving "-0,05". Unsigned text
  // shorter than three is padded alike, "" becoming "0,00".
  if (!digitos.empty() && digitos[0] == '-') {
    if (digitos.size() < 4) {
      std::string resto = digitos.substr(1);
      fmt::PreencheTexto(resto, 3, '0', true);
      digitos = "-" + resto;
    }
  } else if (digitos.size() < 3) {
    fmt::PreencheTexto(digitos, 3, '0', true);
  }
  digitos.insert(digitos.size() - 2, 1, ',');
}

// Trailing zeros are added, or extra digits cut, before the comma goes in: "15009" with 3 brought
// and 2 shown becomes "1500", then "15,00".
void Kestro_MFD_AjustaCasasDecimais(int trazidas, int exibidas, std::string& digitos) {
  if (trazidas < exibidas) {
    digitos.append(static_cast<size_t>(exibidas - trazidas), '0');
  } else if (trazidas > exibidas) {
    // Shown with fewer decimals: the extra digits are cut, as the printer cuts.
    const size_t extra = static_cast<size_t>(trazidas - exibidas);
    digitos.resize(digitos.size() > extra ? digitos.size() - extra : 0);
  }
  Kestro_MFD_InsereVirgula(exibidas, digitos);
}

// Scans from the left only while it sees '0', stopping at a zero followed by the comma. So
// "0000,05" keeps "0,05", and "000" with no comma is blanked entirely.
std::string& Kestro_MFD_BrancoZerosEsquerda(std::string& valor, std::string_view preenche) {
  const char fill = preenche.empty() ? ' ' : preenche[0];
  for (size_t i = 0; i < valor.size() && valor[i] == '0'; ++i) {
    if (i + 1 < valor.size() && valor[i + 1] == ',') break;
    valor[i] = fill;
  }
  return valor;
}

// Uses the same rule, erasing in one step; "000" becomes empty.
void Kestro_MFD_RetiraZerosEsquerda(std::string& valor) {
  size_t i = 0;
  while (i < valor.size() && valor[i] == '0' && !(i + 1 < valor.size() && valor[i + 1] == ','))
    ++i;
  valor.erase(0, i);
}

// Prints nine decimals, then cuts the text after the wanted count: 1.23999 gives "1.239990000",
// then "1.23".
double Kestro_MFD_CortaDecimais(double valor, int decimais) {
  if (decimais < 0) decimais = 0;
  if (decimais > 9) decimais = 9;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%29.9f", valor);
  std::string texto(buf);
  const size_t ponto = texto.find('.');
  if (ponto != std::string::npos) texto.resize(ponto + 1 + static_cast<size_t>(decimais));
  return std::strtod(texto.c_str(), nullptr);
}

// The character three from the end is dropped whatever it is, and strtol stops at the first
// non-digit.
int Kestro_MFD_ValorSemVirgula(std::string_view valor) {
  std::string junto;
  if (valor.size() >= 3) {
    junto = std::string(valor.substr(0, valor.size() - 3)) + std::string(valor.substr(valor.size() - 2));
  } else {
    junto = std::string(valor);
  }
  return static_cast<int>(std::strtol(junto.c_str(), nullptr, 10));
}

double Kestro_MFD_Potencia(double x, int n) {
  double r = 1.0;
  const int m = n < 0 ? -n : n;
  for (int i = 0; i < m; ++i) r *= x;
  return n < 0 ? 1.0 / r : r;
}

double Kestro_MFD_PotenciaInteira(int a, int n) {
  // 32-bit integer arithmetic, wrapping as the machine does rather than trapping.
  const int m = n < 0 ? -n : n;
  uint32_t r = 1;
  for (int i = 0; i < m; ++i) r *= static_cast<uint32_t>(a);
  const auto p = static_cast<int32_t>(r);
  if (n >= 0) return static_cast<double>(p);
  // Integer division makes a negative power zero unless the power is 1 or -1. A zero power returns
  // 0 instead of dividing.
  return p == 0 ? 0.0 : static_cast<double>(1 / p);
}

int Kestro_MFD_FormataInteiro(int valor, std::string& out) {
  out = std::to_string(valor);
  return 1;
}

// Negative or unreadable text gives 0 seconds; 90000 gives "25:00:00".
int Kestro_MFD_SegundosParaHora(std::string& texto) {
  long long s = std::strtoll(texto.c_str(), nullptr, 10);
  if (s < 0) s = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  texto = buf;
  return 1;
}

namespace {

constexpr uint64_t kSegundos2000 = 946684800ull;  // 01/01/2000 00:00:00 as a DataHora count

}  // namespace

int Kestro_MFD_SegundosParaDataHora(std::string& texto) {
  const uint64_t s = std::strtoull(texto.c_str(), nullptr, 10);
  const uint64_t total = s > DataHora::kMaximo ? DataHora::kMaximo : kSegundos2000 + s;
  DataHora valor;
  // A second clamp catches sums that pass kMaximo only once the 2000 offset is added.
  valor.Define(static_cast<uint32_t>(total > DataHora::kMaximo ? DataHora::kMaximo : total));
  CamposDataHora campos{};
  campos.DeDataHora(valor);
  char buf[20];
  campos.Formata(buf);
  texto = buf;
  return 1;
}

// The sum is stored as its last 18 digits without leading zeros: "000000000000001000" plus "250"
// gives "1250", shown as "12,50".
void Kestro_MFD_SomaGrandeTotal() {
  auto& e = EstadoMFD();
  e.Cupom.SomaPagamentos = 0;
  e.Cupom.LinhaTotalEscrita = false;
  e.Cupom.PagamentosComNota = 0;
  const long long gt = std::strtoll(e.Dados.GTInicioDia.c_str(), nullptr, 10);
  const long long total = std::strtoll(e.Cupom.TotalTexto.c_str(), nullptr, 10);
  std::string soma = std::to_string(gt + total);
  if (soma.size() > 18) soma = soma.substr(soma.size() - 18);
  e.Dados.GTInicioDia = soma;
  std::string exibe = soma.substr(0, 18);
  Kestro_MFD_InsereVirgula(2, exibe);
  Kestro_MFD_BrancoZerosEsquerda(exibe, " ");
  e.GTExibicao = exibe.substr(0, 20);
}

// With daTabela set, an index of 1..16 reads TabelaAliquotas. The entry's first character goes to
// TipoImpostoItem, and the next four, zero-filled on the left, become "dd,dd". Other indexes leave
// out untouched.
void Kestro_MFD_CodigoTotalizador(std::string_view indice, std::string& out, int daTabela) {
  const int n = fmt::CampoParaInteiro(indice, indice.size());
  auto& e = EstadoMFD();
  if (daTabela != 0) {
    if (n < 1 || n > 16) return;
    const std::string& entrada = e.Dados.TabelaAliquotas[static_cast<size_t>(n)];
    std::string taxa = entrada.size() > 1 ? entrada.substr(1, 4) : std::string();
    fmt::PreencheTexto(taxa, 4, '0', true);
    out = taxa.substr(0, 2) + "," + taxa.substr(2, 2);
    e.Cupom.TipoImpostoItem = entrada.empty() ? 0 : entrada[0];
    return;
  }
  static constexpr std::array<const char*, 12> kCodigos = {
      "F1", "F2", "I1", "I2", "N1", "N2", "FS1", "FS2", "IS1", "IS2", "NS1", "NS2"};
  // 17 gives "F1" and 28 gives "NS2".
  if (n >= 17 && n <= 28) out = kCodigos[static_cast<size_t>(n - 17)];
}

void Kestro_MFD_IncrementaContador(int qual) {
  auto& e = EstadoMFD();
  auto& c = e.Contadores;
  auto& t = e.TextosCont;
  auto texto = [](int32_t v) {
    std::string s = std::to_string(v);
    fmt::PreencheTexto(s, s.size() < 6 ? 6 : s.size(), '0', true);
    return s;
  };
  // Past the limit a counter wraps to 1, not 0, and passo reports the wrap. Only COO counts its
  // wraps.
  auto passo = [](int32_t& v, int32_t limite) {
    if (v < 0) return false;  // unknown until the next reduction starts it again
    ++v;
    if (v > limite) {
      v = 1;
      return true;
    }
    return false;
  };
  switch (qual) {
    case 1:
      if (passo(c.COO, 999999)) ++e.VoltasCOO;
      t.COO = texto(c.COO);
      break;
    case 2: passo(c.GNF, 999999); t.GNF = texto(c.GNF); break;
    case 3: passo(c.CCF, 999999); t.CCF = texto(c.CCF); break;
    case 4: passo(c.GRG, 999999); t.GRG = texto(c.GRG); break;
    case 5:
      // CRZ never wraps; it stops at INT32_MAX.
      if (c.CRZ < INT32_MAX) ++c.CRZ;
      t.CRZ = texto(c.CRZ);
      break;
    case 6: passo(c.CFC, 9999); t.CFC = texto(c.CFC); break;
    // Cases 7 and 8 write the same text, so it shows whichever counter was stepped last.
    case 7: passo(c.CanceladosNaoFiscais, 9999); t.CERCancelados = texto(c.CanceladosNaoFiscais); break;
    case 8: passo(c.CER, 9999); t.CERCancelados = texto(c.CER); break;
    default: break;
  }
}

void Kestro_MFD_TextoCCFCOO(std::string& out) {
  const auto& t = EstadoMFD().TextosCont;
  std::string ccf = t.CCF, coo = t.COO;
  if (ccf.size() < 6) fmt::PreencheTexto(ccf, 6, '0', true);
  if (coo.size() < 6) fmt::PreencheTexto(coo, 6, '0', true);
  out = "CCF:" + ccf + " COO:" + coo;
}

}  // namespace kestro
