// Register caches and programming tables. Every reader is a table of answer positions per
// model; each register is asked for at its model's answer length, and a refresh works on a
// copy and commits it only when every query of the model was answered with every position
// it reads, so a failed or refused answer leaves the cache and its mark as they were.
#include "link/register_caches.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "link/char_maps.h"
#include "link/config.h"
#include "link/config_view.h"
#include "link/formatters.h"
#include "link/port_discovery.h"
#include "link/tax_rate_answers.h"
#include "link/transport.h"
#include "link/transport_log.h"

namespace kestro {
namespace {

enum class Modelo { Outro, QM190, QM270, QM4400, QM830 };

Modelo ModeloAtual() {
  const std::string_view p = cfg::Produto();
  if (p == "QM190") return Modelo::QM190;
  if (p.substr(0, 5) == "QM270") return Modelo::QM270;
  if (p == "QM4400") return Modelo::QM4400;
  if (p == "QM830") return Modelo::QM830;
  return Modelo::Outro;
}

struct Caches {
  TabelasProgramadasECF tabelas;
  CacheESC229 c229;
  CacheESC237 c237;
  CacheESC240 c240;
  CacheESC244 c244;
};

Caches& C() {
  static Caches caches;
  return caches;
}

// Marks are cleared by the transport before every printing command; the hook is installed
// when a mark first becomes valid, which is the only time clearing matters.
void InstalaInvalidacao() { DefineInvalidaCaches(&LimpaMarcasRegistradores); }

std::string Comando(uint8_t byte) { return std::string{'\x1B', static_cast<char>(byte)}; }

// The fields of a register's answer (':' first, the CR left out), or nothing when the query
// failed: the transport takes only an answer of exactly the length asked for, never an error.
std::optional<std::string> Consulta(const std::string& comando, int esperado) {
  const int r = Kestro_Comunic_EnviarCmdSemImpressao(reinterpret_cast<const uint8_t*>(comando.data()),
                                                     comando.size(), esperado);
  if (r != 1) return std::nullopt;
  return std::string(CamposResposta());
}

void Envia(const std::string& comando, int esperado) {
  Kestro_Comunic_EnviarCmdSemImpressao(reinterpret_cast<const uint8_t*>(comando.data()),
                                       comando.size(), esperado);
}

// ---- register caches ------------------------------------------------------------------

enum class Fonte {
  Resposta,  // n characters from the answer
  Zeros,     // n '0' characters
  Soma,      // the sum of two 14-digit numbers of the answer, as 14 digits
  AteFim,    // what the answer holds from its position on, then '0' characters
};

struct Trecho {
  int cache;
  Fonte fonte;
  int resposta;
  int n;
  int resposta2 = 0;  // second number of a Soma
  int vezes = 1;      // groups: repeated with the two steps
  int passoCache = 0;
  int passoResposta = 0;
};

struct ConsultaRegistro {
  uint8_t comando;
  int esperado;
  std::vector<Trecho> trechos;
};

struct LeitorRegistro {
  Modelo modelo;
  bool sempre;  // queried every time, whatever the mark
  std::vector<ConsultaRegistro> consultas;
};

using F = Fonte;

const std::vector<LeitorRegistro> kLeitores237 = {
    {Modelo::QM190, false, {{0xED, 27, {{0, F::Resposta, 2, 24}}}}},
    // The 45-byte answer's CR is at 44: its grand total is the 18 digits before it.
    {Modelo::QM270, true, {{0xED, 45, {{6, F::Resposta, 26, 18}}}, {0xEF, 937, {{0, F::Resposta, 13, 6}}}}},
    {Modelo::QM4400, true, {{0xEC, 393, {{6, F::Resposta, 24, 18}}}, {0xED, 1001, {{0, F::Resposta, 12, 6}}}}},
};

const std::vector<LeitorRegistro> kLeitores240 = {
    {Modelo::QM190, false, {{0xF0, 330, {{0, F::Resposta, 3, 18}, {18, F::Resposta, 21, 308}}}}},
    // The answer is shorter than the 308 characters of totals: the rest reads as zero.
    {Modelo::QM270, false, {{0xEE, 247, {{0, F::Resposta, 6, 18}, {18, F::AteFim, 24, 308}}}}},
    {Modelo::QM4400, false,
     {{0xEC, 393,
       {{0, F::Resposta, 6, 18}, {18, F::Soma, 42, 14, 84}, {32, F::Soma, 56, 14, 98},
        {46, F::Resposta, 140, 14}, {60, F::Resposta, 154, 14}, {74, F::Resposta, 126, 14},
        {88, F::Resposta, 168, 224}, {312, F::Soma, 70, 14, 112}}}}},
};

const std::vector<LeitorRegistro> kLeitores244 = {
    {Modelo::QM190, false, {{0xF4, 934, {{0, F::Resposta, 15, 898}}}}},
    {Modelo::QM270, false,
     {{0xEF, 937,
       {{0, F::Resposta, 18, 6}, {6, F::Resposta, 30, 12}, {22, F::Resposta, 42, 580},
        {890, F::Resposta, 688, 8}}}}},
    {Modelo::QM4400, false,
     {{0xED, 1001,
       {{0, F::Resposta, 18, 6},     {6, F::Resposta, 26, 4},     {10, F::Resposta, 32, 4},
        {14, F::Resposta, 44, 4},    {18, F::Resposta, 38, 4},    {22, F::Resposta, 50, 4},
        {26, F::Resposta, 56, 4},    {30, F::Resposta, 62, 4},    {34, F::Resposta, 386, 224},
        {258, F::Resposta, 610, 14}, {272, F::Resposta, 624, 14, 0, 16, 18, 20},
        {286, F::Resposta, 640, 4, 0, 16, 18, 20},               {560, F::Resposta, 944, 14},
        {574, F::Resposta, 972, 14}, {588, F::Resposta, 958, 14}, {602, F::Zeros, 0, 288},
        {890, F::Resposta, 986, 4},  {894, F::Resposta, 992, 4}}}}},
    {Modelo::QM830, false,
     {{0xF0, 1001,
       {{0, F::Resposta, 291, 4}, {14, F::Resposta, 287, 4}, {22, F::Resposta, 283, 4},
        {26, F::Resposta, 275, 4}, {30, F::Resposta, 279, 4}}}}},
};

bool Numero14(const std::string& r, size_t p, uint64_t& valor) {
  if (p + 14 > r.size()) return false;
  valor = 0;
  for (size_t i = p; i < p + 14; ++i) {
    if (r[i] < '0' || r[i] > '9') return false;
    valor = valor * 10 + static_cast<uint64_t>(r[i] - '0');
  }
  return true;
}

// Applies the positions to the cache copy; false when the answer does not reach one of them.
bool Aplica(const std::vector<Trecho>& trechos, const std::string& r, char* cache, size_t tamanho) {
  for (const Trecho& t : trechos) {
    for (int k = 0; k < t.vezes; ++k) {
      const size_t c = static_cast<size_t>(t.cache + k * t.passoCache);
      const size_t p = static_cast<size_t>(t.resposta + k * t.passoResposta);
      const size_t n = static_cast<size_t>(t.n);
      if (c + n > tamanho) return false;
      switch (t.fonte) {
        case Fonte::Resposta:
          if (p + n > r.size()) return false;
          std::memcpy(cache + c, r.data() + p, n);
          break;
        case Fonte::Zeros:
          std::memset(cache + c, '0', n);
          break;
        case Fonte::Soma: {
          uint64_t a = 0, b = 0;
          if (!Numero14(r, p, a) || !Numero14(r, static_cast<size_t>(t.resposta2), b)) return false;
          char texto[32];
          std::snprintf(texto, sizeof texto, "%020llu", static_cast<unsigned long long>(a + b));
          std::memcpy(cache + c, texto + 20 - 14, 14);  // the rightmost 14 digits
          break;
        }
        case Fonte::AteFim: {
          const size_t fim = r.size();
          if (p > fim) return false;
          const size_t tem = std::min(n, fim - p);
          std::memcpy(cache + c, r.data() + p, tem);
          std::memset(cache + c + tem, '0', n - tem);
          break;
        }
      }
    }
  }
  return true;
}

template <size_t N>
bool Atualiza(CacheRegistro<N>& cache, const std::vector<LeitorRegistro>& leitores, int forca,
              const char* rotulo) {
  const Modelo modelo = ModeloAtual();
  const LeitorRegistro* leitor = nullptr;
  for (const auto& l : leitores)
    if (l.modelo == modelo) leitor = &l;
  if (leitor == nullptr) {
    LogFormato("ERRO ao atualizar %s", rotulo);
    return false;
  }
  if (forca == 0 && !leitor->sempre && cache.Valido()) {
    Kestro_Comunic_MontaST1ST2();
    return true;
  }
  std::array<char, N + 1> copia = cache.texto;
  for (const ConsultaRegistro& q : leitor->consultas) {
    const auto r = Consulta(Comando(q.comando), q.esperado);
    if (!r || !Aplica(q.trechos, *r, copia.data(), N)) {
      if (r) RecusaResposta();  // answered without a position the reader takes
      LogFormato("ERRO ao atualizar %s", rotulo);
      return false;
    }
  }
  cache.texto = copia;
  cache.texto[N] = '\0';
  cache.marca = 'U';
  InstalaInvalidacao();
  return true;
}

// ---- tax rates ------------------------------------------------------------------------

struct LeitorAliquotas {
  Modelo modelo;
  const RespostaAliquotas* resposta;
  const char* entrada;
  const char* saida;
};

const LeitorAliquotas kLeitoresAliquotas[] = {
    {Modelo::QM190, &kRespostaAliquotasQM190, "Entrada da Funcao Kestro_Comunic_LerAliquotas",
     "Saida da Funcao Kestro_Comunic_LerAliquotas"},
    {Modelo::QM270, &kRespostaAliquotasQM270, "Entrada da Funcao Kestro_Comunic_LerAliquotas",
     "Saida da Funcao Kestro_Comunic_LerAliquotas"},
    {Modelo::QM4400, &kRespostaAliquotasQM4400,
     "Entrada da Funcao Kestro_Comunic_LerAliquotas_QM4400",
     "Saida da Funcao Kestro_Comunic_LerAliquotas Sem Erro"},
};

void DoisDigitos(char* destino, int valor) {
  destino[0] = static_cast<char>('0' + valor / 10 % 10);
  destino[1] = static_cast<char>('0' + valor % 10);
}

// ---- tables ---------------------------------------------------------------------------

struct LeitorTabelas {
  Modelo modelo;
  int esperado;
  uint8_t comando;
  size_t cabecalho;      // shop header position (20 characters)
  size_t totalizadores;  // first totaliser entry (16 of 22 characters)
  bool vinculados;       // 16 entries of 21 characters follow the totalisers
  size_t formas;         // first payment-form entry; 0: right after the entries before it
  size_t larguraForma;   // a type character and the name
  size_t indiceVazio;    // the byte that is 0xFF in an empty entry
  bool qm4400;           // code page 850 names: the QM4400 map before the printer's
};

const LeitorTabelas kLeitoresTabelas[] = {
    {Modelo::QM190, 998, 0xEE, 1, 21, true, 0, 18, 0, false},
    {Modelo::QM270, 1023, 0xF0, 7, 26, true, 0, 18, 0, false},
    {Modelo::QM4400, 1425, 0xEA, 7, 32, false, 1072, 22, 1, true},
};

template <size_t M>
void Preenche(std::array<char, M>& campo, std::string_view texto) {
  std::memset(campo.data(), ' ', M - 1);
  if (!texto.empty()) std::memcpy(campo.data(), texto.data(), std::min(texto.size(), M - 1));
  campo[M - 1] = '\0';
}

void MapaQM4400(char* texto, size_t n) {
  char saida[32];
  Kestro_Util_ConverteTextoQM4400Tabela(texto, saida, n);
  std::memcpy(texto, saida, n);
}

// Sixteen entries of `largura` characters from `de` into `entradas`: an empty one stays
// blank (and so does its name); otherwise it is mapped to Windows-1252 and its name,
// characters 1 to `larguraNome`, kept as plain upper-case letters.
template <size_t E, size_t N>
void LeEntradas(const LeitorTabelas& l, std::string_view r, size_t de, size_t largura,
                std::array<std::array<char, E>, kEntradasTabela>& entradas,
                std::array<std::array<char, N>, kEntradasTabela>* nomes, size_t larguraNome,
                bool nomeMapa4400) {
  for (size_t i = 0; i < kEntradasTabela; ++i) {
    const size_t p = de + largura * i;
    const bool vazia = static_cast<uint8_t>(r[p + l.indiceVazio]) == 0xFF;
    Preenche(entradas[i], vazia ? std::string_view() : r.substr(p, largura));
    if (!vazia) {
      if (l.qm4400) MapaQM4400(entradas[i].data(), largura);
      Kestro_Util_ConverteTextoImpressora(entradas[i].data(), largura);
    }
    if (nomes == nullptr) continue;
    Preenche((*nomes)[i], vazia ? std::string_view() : std::string_view(entradas[i].data() + 1, larguraNome));
    if (vazia) continue;
    if (nomeMapa4400) MapaQM4400((*nomes)[i].data(), larguraNome);
    Kestro_Util_ConverteNome((*nomes)[i].data(), larguraNome, 1);
  }
}

int Posicao(const TabelasProgramadasECF& t, const char* alvo) {
  std::array<char, 23> padrao{};
  Preenche(padrao, alvo);
  for (int i = 0; i < kEntradasTabela; ++i)
    if (std::memcmp(t.totalizadores[i].data(), padrao.data(), 22) == 0) return i + 1;
  return 0;
}

// The tables part from the answer; false when the answer does not reach its last entry.
bool LeTabelasModelo(const LeitorTabelas& l, std::string_view r, TabelasProgramadasECF& t) {
  const size_t vinculados = l.totalizadores + 22 * kEntradasTabela;
  const size_t formas = l.formas != 0 ? l.formas : vinculados + (l.vinculados ? 21 * kEntradasTabela : 0);
  if (formas + l.larguraForma * kEntradasTabela > r.size() || l.cabecalho + 20 > r.size()) return false;
  Preenche(t.cabecalhoLoja, r.substr(l.cabecalho, 20));
  if (l.qm4400) MapaQM4400(t.cabecalhoLoja.data(), 20);
  Kestro_Util_ConverteTextoImpressora(t.cabecalhoLoja.data(), 20);
  LeEntradas(l, r, l.totalizadores, 22, t.totalizadores, &t.nomesTotalizadores, 21, l.qm4400);
  t.indiceSangria = Posicao(t, "-SANGRIA");
  t.indiceSuprimento = Posicao(t, "+SUPRIMENTO");
  for (auto& v : t.vinculados) Preenche(v, {});
  if (l.vinculados) LeEntradas<22, 22>(l, r, vinculados, 21, t.vinculados, nullptr, 0, false);
  LeEntradas(l, r, formas, l.larguraForma, t.formasPagamento, &t.nomesFormasPagamento, l.larguraForma - 1, false);
  t.indiceDinheiro = 1;
  for (int i = 0; i < kEntradasTabela; ++i)
    if (std::memcmp(t.nomesFormasPagamento[i].data(), "DINHEIRO", 8) == 0) t.indiceDinheiro = i + 1;
  return true;
}

// ---- lookups --------------------------------------------------------------------------

// The name as the tables keep it: its first `largura` characters, blank-filled, plain
// upper-case letters.
std::string NomeNormalizado(const char* nome, size_t largura) {
  std::string s(largura, ' ');
  std::memcpy(s.data(), nome, strnlen(nome, largura));
  Kestro_Util_ConverteNome(s.data(), largura, 1);
  return s;
}

bool EmBranco(const char* texto, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (texto[i] != ' ') return false;
  return true;
}

// 1-based place of the name among the non-empty names of the table, 0 when not found.
template <size_t M>
int Procura(const std::array<std::array<char, M>, kEntradasTabela>& nomes, const char* nome,
            size_t largura) {
  const std::string procurado = NomeNormalizado(nome, largura);
  for (int i = 0; i < kEntradasTabela; ++i) {
    const char* n = nomes[i].data();
    if (!EmBranco(n, largura) && std::memcmp(n, procurado.data(), largura) == 0) return i + 1;
  }
  return 0;
}

// A name that is not programmed is no payment form: taking it as cash would book a card or
// a cheque as cash. Only a missing name means cash.
int IndiceForma(const char* nome, size_t largura) {
  const TabelasProgramadasECF& t = C().tabelas;
  if (nome == nullptr || nome[0] == '\0') return t.indiceDinheiro;
  return Procura(t.nomesFormasPagamento, nome, largura);
}

// ---- document state -------------------------------------------------------------------

struct LeitorEstado {
  Modelo modelo;
  uint8_t comando;
  int esperado;
  size_t posicao;  // of the state character; npos: a model without it
  // Per kind 0 to 10: the character that must match, '!' + character when it must not,
  // or nothing (never true).
  const char* casos[11];
};

constexpr size_t kSemEstado = static_cast<size_t>(-1);
const LeitorEstado kLeitoresEstado[] = {
    {Modelo::QM190, 0xEF, 61, 7, {"0", "1", "!2", "3", "5", "", "", "", "", "", ""}},
    {Modelo::QM270, 0xED, 45, 13, {"", "", "!0", "", "", "", "1", "2", "3", "4", "5"}},
    {Modelo::QM4400, 0xEB, 59, 6, {"2", "1", "!0", "3", "4", "", "", "", "", "", ""}},
    {Modelo::Outro, 0xEB, 59, kSemEstado, {}},
};

const char* const kValoresZ[] = {"Aliquotas", "ESC230", "ESC240", "ESC237", "ESC250", "ESC244"};

}  // namespace

TabelasProgramadasECF& TabelasProgramadas() { return C().tabelas; }
CacheESC229& CtESC229() { return C().c229; }
CacheESC237& CtESC237() { return C().c237; }
CacheESC240& CtESC240() { return C().c240; }
CacheESC244& CtESC244() { return C().c244; }

void LimpaMarcaAliquotas() { C().tabelas.marcaAliquotas = 0; }

void LimpaMarcasRegistradores() {
  C().c237.marca = 0;
  C().c240.marca = 0;
  C().c244.marca = 0;
}

void ReiniciaCaches() { C() = Caches{}; }

}  // namespace kestro

using namespace kestro;

int Kestro_Comunic_LerAliquotas() {
  TabelasProgramadasECF& t = C().tabelas;
  const Modelo modelo = ModeloAtual();
  const LeitorAliquotas* l = nullptr;
  for (const auto& x : kLeitoresAliquotas)
    if (x.modelo == modelo) l = &x;
  if (l == nullptr) return 0;
  if (t.marcaAliquotas == '%') return 1;
  LogTexto(l->entrada);
  const RespostaAliquotas& ra = *l->resposta;
  const auto r = Consulta(Comando(0xE7), ra.esperado);
  const size_t marcador = r ? r->find(ra.marcador) : std::string::npos;
  if (marcador == std::string::npos) {
    LogTexto("Saida da Funcao Kestro_Comunic_LerAliquotas com Erro de Comunicacao");
    return 0;
  }
  std::array<char, kTamanhoAliquotas + 1> texto{};
  std::memset(texto.data(), '0', kTamanhoAliquotas);
  int quantas = 0, iss = 0;
  ParaCadaAliquota(*r, marcador, ra, [&](std::string_view digitos, char, bool servico) {
    std::memcpy(texto.data() + 2 + 4 * quantas, digitos.data(), 4);
    if (servico) {
      std::memcpy(texto.data() + 66 + 4 * iss, digitos.data(), 4);
      DoisDigitos(texto.data() + 130 + 2 * iss, quantas + 1);
      ++iss;
    }
    ++quantas;
  });
  DoisDigitos(texto.data(), quantas);
  t.aliquotas = texto;
  t.marcaAliquotas = '%';
  LogTexto(l->saida);
  return 1;
}

int Kestro_Comunic_Atualizou_ctESC229(int forca) {
  if (PortaSelecionada() == 0) {
    Kestro_Util_IniciaECF();
    if (PortaSelecionada() == 0) return 0;
  }
  if (Kestro_Util_ErroPorta()) return -1;
  CacheESC229& cache = C().c229;
  const Modelo modelo = ModeloAtual();
  if (modelo == Modelo::Outro) return 0;
  if (forca == 0 && cache.Valido()) {
    Kestro_Comunic_MontaST1ST2();
    return 1;
  }
  const bool qm4400 = modelo == Modelo::QM4400;
  const auto r = Consulta(Comando(0xE5), qm4400 ? 27 : 42);
  int resultado = r ? 1 : 0;
  std::array<char, 43> copia{};
  if (r && qm4400) {
    struct Par {
      int cache, resposta, n;
    };
    static constexpr Par kPosicoes[] = {{4, 6, 1},   {2, 7, 1},   {6, 8, 1},   {10, 9, 1},
                                        {32, 10, 1}, {12, 11, 1}, {15, 12, 1}, {16, 13, 2},
                                        {18, 15, 2}, {22, 17, 2}};
    if (r->compare(0, 4, ":\xE5" "00") != 0 || r->size() < 19) {
      resultado = RecusaResposta();
    } else {
      std::memset(copia.data(), '0', 42);
      copia[5] = '1';
      for (const Par& p : kPosicoes) std::memcpy(copia.data() + p.cache, r->data() + p.resposta, p.n);
    }
  } else if (r) {
    // The 42-byte answer ends with its CR: the register holds the 41 characters before it,
    // and its last place reads '0' as the QM4400's unfilled places do.
    std::memset(copia.data(), '0', 42);
    std::memcpy(copia.data(), r->data(), std::min<size_t>(r->size(), 42));
  }
  if (resultado == 1) {
    cache.texto = copia;
    cache.marca = 'U';
  }
  ResultadoUltimoComando() = resultado;
  return resultado;
}

bool Kestro_Comunic_Atualizou_ctESC237(int forca) {
  LogTexto("Kestro_Comunic_Atualizou_ctESC237");
  return Atualiza(C().c237, kLeitores237, forca, "ctESC237");
}

bool Kestro_Comunic_AtualizaCtESC240(int forca) {
  return Atualiza(C().c240, kLeitores240, forca, "ctESC240");
}

bool Kestro_Comunic_Atualizou_ctESC244(int forca) {
  LogTexto("Kestro_Comunic_Atualizou_ctESC244");
  CacheESC244& cache = C().c244;
  const bool eraValido = cache.Valido();
  if (!Atualiza(cache, kLeitores244, forca, "ctESC244")) return false;
  if (forca != 0 || !eraValido) {
    // A full fiscal memory leaves no reductions: the counter at 30-33 reads 0.
    const bool cheia = Kestro_Util_CampoParaInteiro(cache.texto.data() + 30, 4) == 0;
    Kestro_Registry_GravaEstado("MF_Full", cheia ? "1" : "0");
  }
  return true;
}

int Kestro_Comunic_LerTabelas() {
  const Modelo modelo = ModeloAtual();
  const LeitorTabelas* l = nullptr;
  for (const auto& x : kLeitoresTabelas)
    if (x.modelo == modelo) l = &x;
  if (l == nullptr) return 0;
  const auto r = Consulta(Comando(l->comando), l->esperado);
  if (!r) return 0;
  TabelasProgramadasECF copia = C().tabelas;
  if (!LeTabelasModelo(*l, *r, copia)) return RecusaResposta();
  C().tabelas = copia;
  return 1;
}

int Kestro_Comunic_CriaTotalizadoresPadrao() {
  const Modelo modelo = ModeloAtual();
  if (modelo != Modelo::QM190 && modelo != Modelo::QM270 && modelo != Modelo::QM4400) return 1;
  const bool qm4400 = modelo == Modelo::QM4400;
  const size_t largura = qm4400 ? 21 : 17;
  TabelasProgramadasECF& t = C().tabelas;

  bool temDinheiro = false;
  for (const auto& n : t.nomesFormasPagamento)
    if (std::memcmp(n.data(), "DINHEIRO", 8) == 0) temDinheiro = true;
  if (!temDinheiro) {
    LogTexto("Tentando criar FP Dinheiro");
    for (int i = 0; i < kEntradasTabela; ++i) {
      const char* nome = t.nomesFormasPagamento[i].data();
      std::string comando;
      if (qm4400 && EmBranco(nome, 14)) {
        comando = Comando(0xDE) + std::to_string(51 + i) + "Dinheiro" + std::string(13, ' ');
        Envia(comando, kRespostaFormaQM4400);
      } else if (!qm4400 && std::memcmp(nome, "PAGAMENTO TIPO", 14) == 0) {
        const char letra = static_cast<char>('A' + i);
        comando = modelo == Modelo::QM190 ? Comando(0xDA) + "PGV" + letra : Comando(0xE2) + "V" + letra;
        Envia(comando + "Dinheiro" + std::string(9, ' '), modelo == Modelo::QM190 ? 2 : 7);
      } else {
        continue;
      }
      Kestro_Comunic_LerTabelas();
      break;
    }
  }

  bool enviou = false;
  if (!qm4400) {
    for (int i = 0; i < kEntradasTabela; ++i) {
      const auto& forma = t.formasPagamento[i];
      if (forma[0] != 'V' && forma[0] != 'v') continue;
      const char* nome = t.nomesFormasPagamento[i].data();
      bool existe = false;
      for (const auto& v : t.vinculados) {
        std::string vinculado(v.data(), 21);
        Kestro_Util_ConverteNome(vinculado.data(), 21, 1);
        if (std::memcmp(vinculado.data(), nome, largura) == 0) existe = true;
      }
      if (existe) continue;
      LogTexto("Tentando criar CNF Vinculado");
      std::string texto(forma.data() + 1, 17);
      Kestro_Util_ConverteNome(texto.data(), texto.size(), 0);
      texto.resize(21, ' ');
      if (modelo == Modelo::QM190) {
        Envia(Comando(0xE2) + "V" + texto, 7);
      } else {
        Envia(Comando(0xDF) + "V" + texto, 8);
      }
      enviou = true;
    }
  }
  struct Padrao {
    int TabelasProgramadasECF::*indice;
    const char* nome;
    const char* log;
  };
  static constexpr Padrao kPadroes[] = {
      {&TabelasProgramadasECF::indiceSangria, "-SANGRIA", "Tentando criar Sangria"},
      {&TabelasProgramadasECF::indiceSuprimento, "+SUPRIMENTO", "Tentando criar Suprimento"},
  };
  for (const Padrao& p : kPadroes) {
    if (t.*p.indice != 0) continue;
    LogTexto(p.log);
    std::string nome = p.nome;
    nome.resize(22, ' ');
    if (modelo == Modelo::QM190) {
      Envia(Comando(0xE2) + nome, 7);
    } else {
      Envia(Comando(0xDF) + nome, qm4400 ? 10 : 8);
    }
    enviou = true;
  }
  if (enviou) Kestro_Comunic_LerTabelas();
  return 1;
}

int Kestro_Comunic_SalvaParametrosZ() {
  LogTexto("Entrada da Funcao Kestro_Comunic_SalvaParametrosZ");
  if (!Kestro_Comunic_LerStatus()) {
    LogTexto("Saida da Funcao Kestro_Comunic_SalvaParametrosZ");
    return 0;
  }
  const Modelo modelo = ModeloAtual();
  // Every value is stored: a register that could not be read is stored empty, so that the
  // last reduction's data are never taken for this one's.
  std::string valores[6];

  if (Kestro_Comunic_LerAliquotas() == 1) valores[0] = C().tabelas.aliquotas.data();
  LogTexto("Salvando aliquotas no Registry");

  LogTexto("Inicio ESC 230");
  if (modelo == Modelo::QM190 || modelo == Modelo::QM270 || modelo == Modelo::QM4400) {
    const bool qm190 = modelo == Modelo::QM190;
    const auto r = Consulta(Comando(0xE6), qm190 ? 15 : 19);
    const size_t de = qm190 ? 2 : 6;
    if (r && r->size() >= de + 12) {
      LogTexto("Salvando data/hora da RZ no Registry");
      valores[1] = r->substr(de, 12);
    }
  }
  LogTexto("Fim ESC 230");

  LogTexto("Inicio ESC 240");
  LogTexto("Lendo estado dos registradores fiscais");
  if (Kestro_Comunic_AtualizaCtESC240(1)) {
    LogTexto("Salvando registradores fiscais no Registry");
    valores[2] = std::string(CtESC240().Texto().substr(kCabecalhoESC240));
  }
  LogTexto("Fim ESC 240");

  LogTexto("Inicio ESC 237");
  LogTexto("Lendo COO e GT");
  if (Kestro_Comunic_Atualizou_ctESC237(1)) {
    LogTexto("Salvando COO e GT no Registry");
    valores[3] = std::string(CtESC237().Texto());
  }
  LogTexto("Fim ESC 237");

  LogTexto("Inicio ESC 237");
  LogTexto("Lendo data do movimento");
  struct Movimento {
    Modelo modelo;
    uint8_t comando;
    int esperado;
    size_t de;
    size_t n;
    int zerosAntes, zerosDepois;
  };
  static constexpr Movimento kMovimento[] = {
      {Modelo::QM190, 0xFA, 26, 1, 24, 0, 0},
      {Modelo::QM270, 0xEC, 29, 22, 6, 12, 6},
      {Modelo::QM4400, 0xE9, 57, 32, 24, 0, 0},
  };
  for (const Movimento& m : kMovimento) {
    if (m.modelo != modelo) continue;
    const auto r = Consulta(Comando(m.comando), m.esperado);
    if (r && r->size() >= m.de + m.n) {
      LogTexto("Salvando data do movimento no Registry");
      valores[4] = std::string(static_cast<size_t>(m.zerosAntes), '0') + r->substr(m.de, m.n) +
                   std::string(static_cast<size_t>(m.zerosDepois), '0');
    }
  }
  LogTexto("Fim ESC 237");

  LogTexto("Inicio ESC 244");
  LogTexto("Lendo estado dos registradores nao fiscais");
  if (Kestro_Comunic_Atualizou_ctESC244(1)) {
    LogTexto("Salvando registradores nao fiscais no Registry");
    valores[5] = std::string(CtESC244().Texto());
  }
  LogTexto("Fim ESC 244");

  for (size_t i = 0; i < std::size(kValoresZ); ++i) Kestro_Registry_GravaEstado(kValoresZ[i], valores[i].c_str());
  LogTexto("Saida da Funcao Kestro_Comunic_SalvaParametrosZ");
  return 1;
}

bool Kestro_Comunic_VerificaEstadoDocumento(int tipo) {
  const Modelo modelo = ModeloAtual();
  const LeitorEstado* l = &kLeitoresEstado[std::size(kLeitoresEstado) - 1];
  for (const auto& x : kLeitoresEstado)
    if (x.modelo == modelo) {
      l = &x;
      break;
    }
  const auto r = Consulta(Comando(l->comando), l->esperado);
  if (!r || l->posicao == kSemEstado || l->posicao >= r->size() || tipo < 0 || tipo > 10) return false;
  const char* caso = l->casos[tipo];
  if (caso == nullptr || caso[0] == '\0') return false;
  const char estado = (*r)[l->posicao];
  return caso[0] == '!' ? estado != caso[1] : estado == caso[0];
}

int Kestro_Util_IndiceFormaPagamento(const char* nome) { return IndiceForma(nome, 17); }

int Kestro_Util_IndiceFormaPagamentoQM4400(const char* nome) { return IndiceForma(nome, 21); }

int Kestro_Util_IndiceTotalizadorNaoFiscal(const char* nome) {
  if (nome == nullptr || nome[0] == '\0') return 0;
  return Procura(C().tabelas.nomesTotalizadores, nome, 21);
}

int Kestro_Util_IndiceAliquota(const char* aliquota) {
  if (aliquota == nullptr) return 0;
  char texto[64] = {};
  std::memcpy(texto, aliquota, strnlen(aliquota, sizeof texto - 1));
  const char* campo = Kestro_Util_ZerosEsquerda(texto, 4);
  const TabelasProgramadasECF& t = C().tabelas;
  // Only the programmed rates count: the "0000" of an absent one is no rate.
  const int quantas = Kestro_Util_CampoParaInteiro(t.aliquotas.data(), 2);
  for (int i = 0; i < quantas && i < kEntradasTabela; ++i)
    if (std::memcmp(t.aliquotas.data() + 2 + 4 * i, campo, 4) == 0) return i + 1;
  return 0;
}
