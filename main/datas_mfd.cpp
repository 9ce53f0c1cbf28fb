// Dates of a detail-tape capture's stream header.
#include "main/datas_mfd.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "mfd/limite_coo_leitura.h"
#include "platform/paths.h"

namespace kestro {

namespace {

bool Digitos(const char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

int Valor(const char* p, int n) { return std::atoi(std::string(p, static_cast<size_t>(n)).c_str()); }

bool LeCabecalho(const std::string& fluxo1, char (&cabecalho)[256]) {
  std::ifstream f(platform::ResolvePath(fluxo1), std::ios::binary);
  return f && f.read(cabecalho, sizeof cabecalho);
}

// The header's 213 digits, the COO at 15, the CRZ at 49, the reading's start and end at 197 and 205.
constexpr int kCOO = 15, kCRZ = 49, kInicio = 197, kFim = 205, kCampos = 213;

// The start of a reading by COO one bit off the capture's first document (the one after the
// header's COO), in a header read in step with no other damage: every field digits, and on the
// marked layout the first record's mark right after them; the end is a COO ("00" and six
// digits) that the first document does not pass. What proves it damaged is weighed apart.
struct UmBitFora {
  InicioLeituraDanificado d;
  int coo = 0, crz = 0, primeiro = 0, lido = 0;
};
std::optional<UmBitFora> InicioUmBitFora(const char (&cabecalho)[256]) {
  const bool marcado = cabecalho[0] == 0x16 && cabecalho[1] == 0x16 && cabecalho[2] == 0x16;
  const int base = marcado ? 7 : 0;
  const char* h = cabecalho + base;
  if (!Digitos(h, kCampos)) return std::nullopt;
  if (marcado && (h[kCampos] != 0x16 || h[kCampos + 1] != 0x16 || h[kCampos + 2] != 0x16)) return std::nullopt;
  const char* ini = h + kInicio;
  const char* fim = h + kFim;
  UmBitFora u;
  u.coo = Valor(h + kCOO, 6);
  u.crz = Valor(h + kCRZ, 4);
  u.primeiro = u.coo >= 999999 ? 1 : u.coo + 1;
  char certo[16];
  std::snprintf(certo, sizeof certo, "%08d", u.primeiro);
  if (fim[0] != '0' || fim[1] != '0' || Valor(fim, 8) < u.primeiro) return std::nullopt;
  int k = -1;
  for (int i = 0; i < 8; ++i) {
    if (ini[i] == certo[i]) continue;
    if (k >= 0) return std::nullopt;
    k = i;
  }
  if (k < 0) return std::nullopt;
  const unsigned bits = static_cast<unsigned char>(ini[k] ^ certo[k]);
  if ((bits & (bits - 1)) != 0) return std::nullopt;
  u.lido = Valor(ini, 8);
  u.d = InicioLeituraDanificado{static_cast<uint64_t>(base + kInicio + k), std::string(ini, 8), certo};
  return u;
}

std::optional<InicioLeituraDanificado> InicioDanificado(const char (&cabecalho)[256],
                                                        const std::vector<ReducaoDaImagem>& reducoes) {
  auto u = InicioUmBitFora(cabecalho);
  if (!u) return std::nullopt;
  const int coo = u->coo, crz = u->crz;
  // The image's reduction at the header's CRZ closes at its COO, and the next one follows it.
  const auto dia = std::find_if(reducoes.begin(), reducoes.end(),
                                [&](const ReducaoDaImagem& r) { return r.crz == crz && r.coo == coo; });
  if (crz == 0 || dia == reducoes.end()) return std::nullopt;
  InicioLeituraDanificado& d = u->d;
  d.crz = dia->crz;
  d.coo = dia->coo;
  if (u->lido > u->primeiro) {
    // The start leaves out the capture's whole first day, its reduction included, or the
    // first documents of that day, which the capture holds all the same.
    const auto seguinte = std::next(dia);
    if (seguinte == reducoes.end() || seguinte->crz != crz + 1 || seguinte->coo <= coo) return std::nullopt;
    d.crz = seguinte->crz;
    d.coo = seguinte->coo;
    d.emDuvida = seguinte->coo >= u->lido;
  }
  return d;
}

// Where the image proves nothing, the tape's own first reduction: the one after the header's
// CRZ, closing after its COO. Counted from the header, the capture holds every document from
// the first one to that reduction; a start past the first one leaves out documents the capture
// holds, which a reading the printer made from that start would not hold: before the
// reduction, the start is in doubt; past it, it leaves out the whole first day. (One before
// the first document leaves nothing out.)
std::optional<InicioLeituraDanificado> InicioDanificadoPelaFita(const char (&cabecalho)[256],
                                                                const std::string& fluxo1) {
  auto u = InicioUmBitFora(cabecalho);
  if (!u || u->crz == 0 || u->lido <= u->primeiro) return std::nullopt;
  const auto z = PrimeiraReducaoDaFita(fluxo1);
  if (!z || z->crz != u->crz + 1 || z->coo <= u->coo) return std::nullopt;
  u->d.crz = z->crz;
  u->d.coo = z->coo;
  u->d.daFita = true;
  u->d.emDuvida = z->coo >= u->lido;
  return u->d;
}

// The image's proof first, then the tape's. An image whose reduction at the header's CRZ
// closes at another COO than the header's shows the header's COO misread, not the start: the
// first document counted from it proves nothing.
std::optional<InicioLeituraDanificado> Confere(const char (&cabecalho)[256], const std::string& fluxo1,
                                               const std::vector<ReducaoDaImagem>& reducoes) {
  if (auto d = InicioDanificado(cabecalho, reducoes)) return d;
  if (const auto u = InicioUmBitFora(cabecalho);
      u && std::any_of(reducoes.begin(), reducoes.end(),
                       [&](const ReducaoDaImagem& r) { return r.crz == u->crz && r.coo != u->coo; }))
    return std::nullopt;
  return InicioDanificadoPelaFita(cabecalho, fluxo1);
}

}  // namespace

bool LeDatasMFD(std::array<char, 20>& campo, const std::string& membro1, const std::vector<ReducaoDaImagem>& reducoes) {
  char cabecalho[256];
  if (!LeCabecalho(membro1, cabecalho)) return false;
  const bool marcado = cabecalho[0] == 0x16 && cabecalho[1] == 0x16 && cabecalho[2] == 0x16;
  const char* datas = cabecalho + (marcado ? 204 : 197);
  // The interval is the header's last field: bytes lost or inserted before it (or in the
  // version mark) move it, and the first record's mark after it with it. Stream 1 of the old
  // layout holds no mark.
  for (int k = 220 - 7; k <= 220 + 16; ++k) {
    if (cabecalho[k] == 0x16 && cabecalho[k + 1] == 0x16 && cabecalho[k + 2] == 0x16) {
      datas = cabecalho + k - 16;
      break;
    }
  }
  // Without marks, a first record opened by ':' (a time stamp) a byte early or late shows a
  // byte lost or inserted among the header's digits.
  // Read from the start and back from that record, a field both read alike stands; otherwise
  // the reading in its form (by COO, or a date), back from the record first (the slip is
  // likelier among the fields before); a reading by COO with neither runs from the document
  // after the header's COO to the last one.
  std::string inicio(datas, 8), fim(datas + 8, 8);
  if (!marcado && cabecalho[213] != ':') {
    for (const int k : {212, 214}) {
      if (cabecalho[k] != ':' || cabecalho[k - 1] == ':') continue;
      const char* atras = cabecalho + k - 16;
      const auto naForma = [&](const char* p) {
        if (!Digitos(p, 8)) return false;
        if (p[0] == '0' && p[1] == '0') return true;
        const int dia = std::atoi(std::string(p, 2).c_str()), mes = std::atoi(std::string(p + 2, 2).c_str()),
                  ano = std::atoi(std::string(p + 4, 4).c_str());
        return dia >= 1 && dia <= 31 && mes >= 1 && mes <= 12 && ano >= 2000 && ano <= 2031;
      };
      const bool porCOO = (naForma(atras) ? atras : datas)[0] == '0' && (naForma(atras) ? atras : datas)[1] == '0';
      const auto escolhe = [&](const char* lido, const char* deAtras, std::string& campo, const std::string& senao) {
        if (std::memcmp(lido, deAtras, 8) == 0) return;
        campo = naForma(deAtras) ? std::string(deAtras, 8) : naForma(lido) ? std::string(lido, 8) : porCOO ? senao : campo;
      };
      char seguinte[16];
      std::snprintf(seguinte, sizeof seguinte, "00%06d", (std::atoi(std::string(cabecalho + 15, 6).c_str()) + 1) % 1000000);
      escolhe(datas, atras, inicio, seguinte);
      escolhe(datas + 8, atras + 8, fim, "00999999");
      break;
    }
  }
  // A bound of a reading by COO damaged beside a sound one, read as the decoder reads it: the
  // COO it still names, else the tape's first or last document. A date or a CRZ beside it
  // stays, but a date whose reading ends before the user's registration. (The decoder's
  // ConfereIntervaloLeitura reads the same.)
  {
    const auto coo = [](const std::string& v) { return v[0] == '0' && v[1] == '0' && Digitos(v.data(), 8); };
    const auto data = [](const std::string& v) {
      if (!Digitos(v.data(), 8)) return false;
      const int ano = Valor(v.data(), 4), mes = Valor(v.data() + 4, 2), dia = Valor(v.data() + 6, 2);
      return ano >= 2000 && ano <= 2031 && mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31;
    };
    const auto deOutroTipo = [&](const std::string& v) {
      return data(v) || (Digitos(v.data(), 8) && v.compare(0, 4, "3000") == 0);
    };
    // A reading by date beside a bound of no kind: the sound bound's day alone.
    if (data(inicio) != data(fim) && !deOutroTipo(data(inicio) ? fim : inicio) && !coo(data(inicio) ? fim : inicio)) {
      (data(inicio) ? fim : inicio) = data(inicio) ? inicio : fim;
    } else if (coo(inicio) != coo(fim)) {
      const bool noFim = coo(inicio);
      std::string& mau = noFim ? fim : inicio;
      const std::string& bom = noFim ? inicio : fim;
      const char* u = datas - 17;  // the user's registration, ddmmyyyy
      const std::string usuario = std::string(u + 4, 4) + std::string(u + 2, 2) + std::string(u, 2);
      const bool outroTipo =
          deOutroTipo(mau) && !(mau[0] == '2' && DatasAntesDoUsuario(noFim ? mau : "2" + bom.substr(1), usuario));
      if (!outroTipo) {
        char seguinte[16];
        std::snprintf(seguinte, sizeof seguinte, "00%06d",
                      (std::atoi(std::string(cabecalho + (marcado ? 7 : 0) + kCOO, 6).c_str()) + 1) % 1000000);
        const std::string lido = COODoLimiteDanificado(mau, bom, noFim);
        mau = !lido.empty() ? lido : noFim ? std::string("00999999") : std::string(seguinte);
      }
    }
  }
  std::memcpy(campo.data() + 2, inicio.data(), 8);
  std::memcpy(campo.data() + 11, fim.data(), 8);
  if (const auto d = Confere(cabecalho, membro1, reducoes)) {
    std::memcpy(campo.data() + 2, d->certo.data(), 8);
    return true;
  }
  // A reading by COO ("00" and six digits, its end tells it) whose start is damaged: the tape's
  // records start after the header's COO, so the reading covers no reduction before it. Read
  // up to the damaged byte, the start would take in the image's earlier reductions. (The
  // damaged byte may be one of the two zeros.)
  const char* coo = cabecalho + (marcado ? 7 : 0) + 15;
  const auto zero = [](char c) { return c == '0' || c < '0' || c > '9'; };
  if (!Digitos(datas, 8) && zero(datas[0]) && zero(datas[1]) && Digitos(datas + 8, 8) && datas[8] == '0' &&
      datas[9] == '0' && Digitos(coo, 6)) {
    char seguinte[16];
    std::snprintf(seguinte, sizeof seguinte, "00%06d", (std::atoi(std::string(coo, 6).c_str()) + 1) % 1000000);
    std::memcpy(campo.data() + 2, seguinte, 8);
  }
  return true;
}

std::optional<InicioLeituraDanificado> ConfereInicioLeitura(const std::string& fluxo1,
                                                          const std::vector<ReducaoDaImagem>& reducoes) {
  char cabecalho[256];
  if (!LeCabecalho(fluxo1, cabecalho)) return std::nullopt;
  return Confere(cabecalho, fluxo1, reducoes);
}

std::optional<InicioLeituraDanificado> CorrigeInicioLeitura(const std::string& fluxo1,
                                                          const std::vector<ReducaoDaImagem>& reducoes, int* erro) {
  auto d = ConfereInicioLeitura(fluxo1, reducoes);
  if (!d) return d;
  // The field's eight digits, counted back from the one in doubt.
  size_t k = 0;
  while (k < 7 && d->lido[k] == d->certo[k]) ++k;
  errno = 0;
  const int fd = ::open(platform::ResolvePath(fluxo1).c_str(), O_WRONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && ::pwrite(fd, d->certo.data(), 8, static_cast<off_t>(d->byte - k)) == 8;
  const int e = errno;
  if (fd >= 0) ::close(fd);
  if (!ok) {
    if (erro != nullptr) *erro = e != 0 ? e : EIO;
    return std::nullopt;
  }
  return d;
}

std::string AvisoInicioLeitura(const InicioLeituraDanificado& d, const std::string& membro1, const std::string& imagem) {
  char crz[8], coo[8];
  std::snprintf(crz, sizeof crz, "%06d", d.crz);
  std::snprintf(coo, sizeof coo, "%06d", d.coo);
  const std::string fonte = d.daFita ? "a propria fita" : "a memoria fiscal em " + imagem;
  return "ATENCAO: inicio da leitura lido como '" + d.lido + "' em " + membro1 + ", byte " + std::to_string(d.byte) +
         ", onde a captura comeca no COO " + d.certo.substr(2) + " e " + fonte + " traz a reducao Z CRZ " + crz +
         " com COO " + coo + ": " + (d.emDuvida ? "em duvida inicio da leitura, " : "") + "lida a partir do COO " +
         d.certo.substr(2);
}

}  // namespace kestro
