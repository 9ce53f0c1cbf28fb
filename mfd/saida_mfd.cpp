// Listing files of a decode. The part size is counted as written, so the 30 MiB test
// needs no call to the file system per record.
#include "mfd/saida_mfd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mfd/estado_decodificador.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "platform/whole_file.h"

namespace kestro::mfd {
namespace {

struct FechaArquivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Bytes a listing file gathers before one write call: the listing runs to hundreds of
// megabytes written a line at a time.
constexpr size_t kBlocoEscrita = 128 * 1024;

// One listing file, its own write block, and the name it was asked for, for the message of
// a failed write.
struct Arquivo {
  std::unique_ptr<std::FILE, FechaArquivo> f;
  std::string nome;
  std::unique_ptr<char[]> bloco;
  size_t usados = 0;
  explicit operator bool() const { return f != nullptr; }
};

struct Saida {
  Arquivo mfdTxt;
  Arquivo parte;
  Arquivo indice;
  uint64_t tamanhoParte = 0;
  int32_t numeroParte = 0;
  bool listagemDesejada = false;
  bool novaParte = false;
  char cooIni[13] = "000000";
  char cooFim[13] = "000000";
  bool cooIniTomado = false;
  bool linhaDaParteEscrita = false;  // the index has the current part's line already
  std::string erro;                  // first failure: the decode must not end as good
};

Saida g_saida;
uint64_t g_limiteParte = kLimiteParte;
bool g_suspensa = false;

// What held records listed, in order, with the part bookkeeping done between their lines.
struct Retencao {
  struct Controle {
    size_t posicao;  // in bytes
    int32_t coo;
    bool cooNoIntervalo;
  };
  bool ativa = false;
  std::string bytes;
  std::vector<Controle> controles;
  const char* pastaVista = nullptr;  // the decode's folder text, copied only when it changes
  std::string pasta;
};
Retencao g_retencao;

// A short or missing listing must not pass for a good decode: the first failure is kept,
// with the system's cause (errno of the call that failed) in words.
void Falha(const char* acao, const std::string& nome) {
  const int causa = errno;
  if (!g_saida.erro.empty()) return;
  g_saida.erro = std::string("\r\nErro ao ") + acao + " a listagem " + nome.substr(0, 200);
  if (causa != 0) g_saida.erro += std::string(": ") + std::strerror(causa);
}

Arquivo Cria(const std::string& nome) {
  errno = 0;
  Arquivo a{decltype(Arquivo::f)(platform::CreateWorkStream(nome, "wb")), nome, nullptr, 0};
  if (!a) {
    Falha("criar", nome);
    return a;
  }
  // The file's own block does the gathering: stdio passes each block straight on.
  std::setvbuf(a.f.get(), nullptr, _IONBF, 0);
  a.bloco = std::make_unique<char[]>(kBlocoEscrita);
  return a;
}

// Only the decoder thread writes the listing: no stdio lock per block.
void Despeja(Arquivo& a) {
  errno = 0;
  if (a.usados > 0 && fwrite_unlocked(a.bloco.get(), 1, a.usados, a.f.get()) != a.usados) Falha("gravar", a.nome);
  a.usados = 0;
}

void Escreve(Arquivo& a, const char* dados, size_t n) {
  if (!a || n == 0) return;
  if (n > kBlocoEscrita - a.usados) {
    Despeja(a);
    if (n >= kBlocoEscrita) {
      errno = 0;
      if (fwrite_unlocked(dados, 1, n, a.f.get()) != n) Falha("gravar", a.nome);
      return;
    }
  }
  std::memcpy(a.bloco.get() + a.usados, dados, n);
  a.usados += n;
}

// Closing writes what the block still holds: a full disk often shows only here. The file's
// data start on their way to the disk meanwhile: the front ends deliver the listing as it
// stands, and the disk has little else to do while the decode runs.
void Fecha(Arquivo& a) {
  if (!a) return;
  Despeja(a);
  platform::StartWritebackOf(::fileno(a.f.get()));
  errno = 0;
  if (std::fclose(a.f.release()) != 0) Falha("gravar", a.nome);
  a.bloco.reset();
}

void LinhaDoIndice() {
  if (!g_saida.indice || g_saida.linhaDaParteEscrita) return;
  g_saida.linhaDaParteEscrita = true;
  char linha[64];
  const int n = std::snprintf(linha, sizeof linha, "%03d:      %s  - %s\r\n", g_saida.numeroParte,
                              g_saida.cooIni, g_saida.cooFim);
  Escreve(g_saida.indice, linha, static_cast<size_t>(n));
}

void EscreveFimDeLinha(const char* pasta) {
  if (EstadoMFD().ModoTerminador == 1) {
    Kestro_MFD_GravaTexto(pasta, "}\r\n", 3);
  } else {
    Kestro_MFD_GravaTexto(pasta, "\r\n", 2);
  }
}

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

void IniciaSaida(uint8_t divide) {
  DescartaListagem();
  g_saida.listagemDesejada = divide == 0;
  g_saida.novaParte = divide != 0;
  g_saida.numeroParte = 0;
  g_saida.tamanhoParte = 0;
  std::strcpy(g_saida.cooIni, "000000");
  std::strcpy(g_saida.cooFim, "000000");
  g_saida.cooIniTomado = false;
  g_saida.linhaDaParteEscrita = false;
  g_saida.erro.clear();
}

namespace {

// Split bookkeeping of one record: its first and last COO, and the part closed past its limit.
void AnotaParte(int32_t coo, bool cooNoIntervalo) {
  if (!g_saida.cooIniTomado && cooNoIntervalo) {
    std::snprintf(g_saida.cooIni, sizeof g_saida.cooIni, "%06d", coo);
    g_saida.cooIniTomado = coo >= 1;
  }
  std::snprintf(g_saida.cooFim, sizeof g_saida.cooFim, "%06d", coo);
  if (g_saida.parte && g_saida.tamanhoParte > g_limiteParte) {
    g_saida.novaParte = true;
    LinhaDoIndice();
    g_saida.cooIniTomado = false;
  }
}

}  // namespace

void ControlePartes(const char* pasta, int32_t coo, bool cooNoIntervalo) {
  if (g_suspensa) return;
  if (!g_saida.indice && g_saida.erro.empty()) {
    g_saida.indice = Cria(std::string(pasta) + "MFDsplit\\MFD_000.txt");
    const char cabecalho[] = "Arquivo   COO Ini - COO Fim\r\n";
    Escreve(g_saida.indice, cabecalho, sizeof cabecalho - 1);
  }
  // A part closes after the lines the sound records before it listed, not after held ones.
  if (g_retencao.ativa) {
    g_retencao.controles.push_back({g_retencao.bytes.size(), coo, cooNoIntervalo});
    return;
  }
  AnotaParte(coo, cooNoIntervalo);
}

void RetemListagem() { g_retencao.ativa = true; }

PosicaoListagem PosicaoRetida() { return {g_retencao.bytes.size(), g_retencao.controles.size()}; }

void DescartaListagemDesde(PosicaoListagem desde) {
  if (desde.bytes < g_retencao.bytes.size()) g_retencao.bytes.resize(desde.bytes);
  if (desde.eventos < g_retencao.controles.size()) g_retencao.controles.resize(desde.eventos);
}

void DescartaListagem() {
  g_retencao.ativa = false;
  g_retencao.pastaVista = nullptr;
  g_retencao.bytes.clear();
  g_retencao.controles.clear();
}

void LiberaListagem() {
  if (!g_retencao.ativa) return;
  g_retencao.ativa = false;
  const char* pasta = g_retencao.pasta.c_str();
  const std::string& b = g_retencao.bytes;
  size_t feito = 0;
  for (const auto& c : g_retencao.controles) {
    if (c.posicao > feito) Kestro_MFD_GravaTexto(pasta, b.data() + feito, static_cast<int>(c.posicao - feito));
    feito = c.posicao;
    AnotaParte(c.coo, c.cooNoIntervalo);
  }
  if (b.size() > feito) Kestro_MFD_GravaTexto(pasta, b.data() + feito, static_cast<int>(b.size() - feito));
  g_retencao.bytes.clear();
  g_retencao.controles.clear();
}

bool FechaSaida() {
  // Held lines are the decode's: its end, whatever it was, writes them.
  LiberaListagem();
  if (g_saida.indice) LinhaDoIndice();
  Fecha(g_saida.indice);
  Fecha(g_saida.mfdTxt);
  Fecha(g_saida.parte);
  return g_saida.erro.empty();
}

const std::string& ErroSaida() { return g_saida.erro; }
void SuspendeListagem(bool suspensa) { g_suspensa = suspensa; }

// One flag for the writers here and the listing's own tests of it.
int32_t GravacaoAtiva() { return EstadoMFD().GravacaoAtiva; }
void DefineGravacaoAtiva(int32_t valor) { EstadoMFD().GravacaoAtiva = valor; }
int32_t ModoTerminador() { return EstadoMFD().ModoTerminador; }
void DefineModoTerminador(int32_t valor) { EstadoMFD().ModoTerminador = valor; }
void DefineLimiteParte(uint64_t bytes) { g_limiteParte = bytes; }
int32_t NumeroParte() { return g_saida.numeroParte; }

int Kestro_MFD_GravaTexto(const char* pasta, const void* dados, int count) {
  if (g_suspensa) return 1;
  // The folder's name is copied only when a file is made, not at every write.
  const auto base = [pasta] { return std::string(pasta == nullptr ? "" : pasta); };
  // After a failure nothing is created again: the decode ends at its next record. Made at the
  // first line even while lines are held, so that a listing that cannot be made ends the
  // decode at the record that was to write it.
  if (g_saida.listagemDesejada && !g_saida.mfdTxt && g_saida.erro.empty()) g_saida.mfdTxt = Cria(base() + "MFD.txt");
  if (g_retencao.ativa) {
    if (pasta != g_retencao.pastaVista) {
      g_retencao.pastaVista = pasta;
      g_retencao.pasta = pasta == nullptr ? "" : pasta;
    }
    if (dados != nullptr && count > 0) g_retencao.bytes.append(static_cast<const char*>(dados), static_cast<size_t>(count));
    return 1;
  }
  if (g_saida.novaParte) {
    g_saida.novaParte = false;
    Fecha(g_saida.parte);
    ++g_saida.numeroParte;
    char nome[32];
    std::snprintf(nome, sizeof nome, "MFDsplit\\MFD_%03d.txt", g_saida.numeroParte);
    g_saida.parte = Cria(base() + nome);
    g_saida.tamanhoParte = 0;
    g_saida.linhaDaParteEscrita = false;
  }
  if (dados == nullptr || count <= 0) return 1;
  const auto* bytes = static_cast<const char*>(dados);
  Escreve(g_saida.mfdTxt, bytes, static_cast<size_t>(count));
  if (g_saida.parte) {
    Escreve(g_saida.parte, bytes, static_cast<size_t>(count));
    g_saida.tamanhoParte += static_cast<uint64_t>(count);
  }
  return 1;
}

int Kestro_MFD_GravaLinhas(const char* pasta, const char* texto, int modo) {
  if (EstadoMFD().GravacaoAtiva == 0) return 1;
  return GravaLinhasTexto(pasta, texto == nullptr ? std::string_view() : std::string_view(texto), modo);
}

int GravaLinhasTexto(const char* pasta, std::string_view t, int modo) {
  if (EstadoMFD().GravacaoAtiva == 0) return 1;
  if (modo == 5) {
    Kestro_MFD_GravaTexto(pasta, "\r\n", 2);
    return 1;
  }
  const size_t n = t.size();
  switch (modo) {
    case 1:
      if (n == 0) break;
      Kestro_MFD_GravaTexto(pasta, t.data(), static_cast<int>(std::min<size_t>(n, kColunas)));
      EscreveFimDeLinha(pasta);
      break;
    case 2:
    case 4: {
      if (n == 0) {
        if (modo == 2) Kestro_MFD_GravaTexto(pasta, "\r\n", 2);
        break;
      }
      size_t i = 0;
      for (; n - i >= kColunas; i += kColunas) {
        Kestro_MFD_GravaTexto(pasta, t.data() + i, kColunas);
        // A piece that holds its own LF needs no line end of ours (mode 2).
        if (modo == 4 || std::memchr(t.data() + i, '\n', kColunas) == nullptr) EscreveFimDeLinha(pasta);
      }
      Kestro_MFD_GravaTexto(pasta, t.data() + i, static_cast<int>(n - i));
      EscreveFimDeLinha(pasta);
      break;
    }
    default:  // 3 and any other: the first 48 characters, no line end
      Kestro_MFD_GravaTexto(pasta, t.data(), static_cast<int>(std::min<size_t>(n, kColunas)));
      break;
  }
  return 1;
}

int Kestro_MFD_GravaLinha(const char* pasta, const char* texto) {
  if (EstadoMFD().GravacaoAtiva != 1) return 1;
  const char* t = texto == nullptr ? "" : texto;
  Kestro_MFD_GravaTexto(pasta, t, static_cast<int>(std::strlen(t)));
  EscreveFimDeLinha(pasta);
  return 1;
}

void Kestro_MFD_LinhaEmBranco(const char* pasta) {
  if (EstadoMFD().GravacaoAtiva == 1) Kestro_MFD_GravaTexto(pasta, "\r\n", 2);
}

void Kestro_Util_RetiraEspacos(char* texto) {
  if (texto == nullptr) return;
  size_t fim = std::strlen(texto);
  size_t inicio = 0;
  while (inicio < fim && Branco(texto[inicio])) ++inicio;
  while (fim > inicio && Branco(texto[fim - 1])) --fim;
  std::memmove(texto, texto + inicio, fim - inicio);
  texto[fim - inicio] = '\0';
}

void Kestro_Util_RetiraEspacosDireita(char* texto) {
  if (texto == nullptr) return;
  size_t fim = std::strlen(texto);
  while (fim > 1 && Branco(texto[fim - 1])) --fim;
  texto[fim] = '\0';
}

int Kestro_MFD_CopiaSemBrancosEsquerda(char* saida, const char* texto) {
  if (saida == nullptr) return 0;
  const char* t = texto == nullptr ? "" : texto;
  while (*t == ' ') ++t;
  std::memmove(saida, t, std::strlen(t) + 1);
  return 0;
}

}  // namespace kestro::mfd
