// KORA formatting tags: a '<'...'>' tag of up to 7 bytes is looked up by containment in the
// table's order; arguments of "<sl>", "<tc>" and "<sp>" are the up to 3 bytes after the tag.
#include "commands/kora/kora_tags.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "commands/argumentos.h"
#include "commands/kora/kora.h"
#include "link/config.h"

namespace kestro::kora {
namespace {

using namespace std::literals;

// Each tag's effect beyond its fixed bytes. EsperaLiga and EsperaDesliga set Formatacao::espera.
// Marca records where an enclosed text starts in the output, and Data, Hora and Centra then
// rewrite that text. Linhas, Linha and Espacos read an argument that follows the tag.
enum class Acao { Nenhuma, EsperaLiga, EsperaDesliga, Marca, Data, Hora, Linhas, Linha, Espacos, Centra };

// texto is searched for inside the bracketed tag. saida is appended before acao runs, so a tag can
// have both bytes and an action.
struct Tag {
  std::string_view texto;
  std::string_view saida;
  Acao acao = Acao::Nenhuma;
};

// Lookup order matters: the first entry found inside a tag wins ("<x<b>" is "<b>").
constexpr Tag kTags[] = {
    {"<b>", "\x1B" "E"},          {"</b>", "\x1B" "F"},
    {"<i>", "\x1B" "4"},          {"</i>", "\x1B" "5"},
    {"<s>", "\x1B-\x01"sv},       {"</s>", "\x1B-\x00"sv},
    {"<iv>", "\x1B{\x01"sv},      {"</iv>", "\x1B{\x00"sv},
    {"<a>", "", Acao::EsperaLiga}, {"</a>", "", Acao::EsperaDesliga},
    {"<g>", "\x1Bp"},             {"</g>", ""},
    {"<e>", "\x0E"},              {"</e>", "\x14"},
    {"<c>", "\x0F"},              {"</c>", "\x14"},
    {"<n>", "\x14"},              {"</n>", ""},
    {"<cr>", "\r"},               {"</cr>", ""},
    {"<l>", "\r\n"},              {"</l>", ""},
    {"</sl>", ""},                {"</tc>", ""},
    {"</sp>", ""},
    {"<sn>", "\x07"},             {"</sn>", ""},
    {"<dt>", "", Acao::Marca},    {"</dt>", "", Acao::Data},
    {"<hr>", "", Acao::Marca},    {"</hr>", "", Acao::Hora},
    {"<sl>", "", Acao::Linhas},   {"<tc>", "", Acao::Linha},
    {"<sp>", "", Acao::Espacos},
    {"<ce>", "", Acao::Marca},    {"</ce>", "", Acao::Centra},
};

// kTagMaxima counts both brackets, so "<toolong>" (9 bytes) is refused with -60. kArgumentoMaximo
// makes "<sp>1234" read "123" and print the '4'. kColunas is the line width used by "<tc>" and
// "<ce>".
constexpr std::size_t kTagMaxima = 7;
constexpr std::size_t kArgumentoMaximo = 3;
constexpr std::size_t kColunas = 48;

// Empty until DefineRelogio sets it; Agora then falls back to the system clock.
Relogio& RelogioAtual() {
  static Relogio relogio;
  return relogio;
}

std::tm Agora() {
  if (RelogioAtual()) return RelogioAtual()();
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

// Each value is taken modulo 100 and printed as two digits. For example, tm_mon 2 + 1, tm_mday 7
// and tm_year 124 give "03/07/24".
std::string DoisDigitos(int a, int b, int c, char separador) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "%02d%c%02d%c%02d", a % 100, separador, b % 100, separador,
                c % 100);
  return texto;
}

// A leading decimal number; 0 without digits.
int Valor(std::string_view argumento) {
  int n = 0;
  // Reads digits until the first non-digit, so "5x" gives 5. An argument has at most three bytes,
  // so the result never exceeds 999.
  for (const char c : argumento) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The first entry in table order whose text occurs anywhere in the tag wins; nullptr when no entry
// occurs in it.
const Tag* Busca(std::string_view tag) {
  for (const Tag& t : kTags)
    if (tag.find(t.texto) != std::string_view::npos) return &t;
  return nullptr;
}

}  // namespace

// Ordinary bytes are copied as they are. ">" makes the next byte literal, "<<" gives '<', and any
// other '<' opens a tag that runs to the next '>'.
Formatacao FormataTags(std::string_view texto) {
  Formatacao f;
  std::string& saida = f.saida;
  std::size_t marca = 0;
  std::size_t i = 0;
  while (i < texto.size()) {
    const char c = texto[i];
    if (c == '>') {  // the byte after it stands for itself: ">>" is '>'
      if (i + 1 < texto.size()) saida += texto[i + 1];
      // At the end of the text this steps past the size, so in "ab>" the '>' disappears and the
      // loop stops.
      i += 2;
    } else if (c != '<') {
      saida += c;
      ++i;
    } else if (i + 1 < texto.size() && texto[i + 1] == '<') {
      saida += '<';
      i += 2;
    } else {
      // fim - i + 1 is the tag's length including both brackets. A tag with no closing '>' ("ab<",
      // "<b") is also refused with -60.
      const std::size_t fim = texto.find('>', i + 1);
      if (fim == std::string_view::npos || fim - i + 1 > kTagMaxima) return {-60, {}, {}};
      const Tag* tag = Busca(texto.substr(i, fim - i + 1));
      i = fim + 1;
      if (tag == nullptr) continue;  // unknown tags are dropped
      saida += tag->saida;
      std::string_view argumento;
      // The argument is the bytes up to the next '<' or the end of the text, at most three of
      // them. They are consumed so they are not printed: "<sl>3</sl>" takes "3".
      if (tag->acao == Acao::Linhas || tag->acao == Acao::Linha || tag->acao == Acao::Espacos) {
        const std::size_t ate = std::min(texto.find('<', i), texto.size());
        argumento = texto.substr(i, std::min(ate - i, kArgumentoMaximo));
        i += argumento.size();
      }
      switch (tag->acao) {
        case Acao::Nenhuma: break;
        case Acao::EsperaLiga: f.espera = true; break;
        case Acao::EsperaDesliga: f.espera = false; break;
        case Acao::Marca: marca = saida.size(); break;
        case Acao::Data:
        case Acao::Hora: {
          const std::tm t = Agora();
          // Everything after the last mark is cut off, so the placeholder between the tags is
          // replaced: "<dt>--------</dt>" becomes "03/07/24".
          saida.resize(std::min(marca, saida.size()));
          saida += tag->acao == Acao::Data ? DoisDigitos(t.tm_mon + 1, t.tm_mday, t.tm_year, '/')
                                           : DoisDigitos(t.tm_hour, t.tm_min, t.tm_sec, ':');
          break;
        }
        case Acao::Linhas:
          // The loop also stops once the output passes kSaidaMaxima, so "<sl>999" cannot grow much
          // past the limit before the check below refuses it.
          for (int n = Valor(argumento); n > 0 && saida.size() <= kSaidaMaxima; --n) saida += "\r\n";
          break;
        case Acao::Linha:
          // Writes 48 copies of the argument's first byte, or 48 NULs when the argument is empty.
          saida.append(kColunas, argumento.empty() ? '\0' : argumento[0]);
          break;
        case Acao::Espacos: saida.append(static_cast<std::size_t>(Valor(argumento)), ' '); break;
        case Acao::Centra: {
          // Centres the text after the mark in 48 columns. "TOTAL" (5 bytes) gets 24 - 2 = 22
          // spaces on the left and 48 - 5 - 22 = 21 on the right.
          marca = std::min(marca, saida.size());
          std::string centro = saida.substr(marca);
          // For example, "<s>AB</s>" leaves 7 bytes before the NUL. That gives 21 spaces on the
          // left and 20 on the right, and the NUL and any bytes after it are dropped.
          centro.resize(std::strlen(centro.c_str()));  // a NUL (as from "</s>") ends the text
          if (centro.size() > kColunas) return {-2, {}, {}};
          const std::size_t esquerda = kColunas / 2 - centro.size() / 2;
          saida.resize(marca);
          saida.append(esquerda, ' ');
          saida += centro;
          saida.append(kColunas - centro.size() - esquerda, ' ');
          break;
        }
      }
    }
    // Checked after every byte or tag, so an output longer than 2100 bytes refuses the whole text
    // and returns an empty output.
    if (saida.size() > kSaidaMaxima) return {-2, {}, {}};
  }
  return f;
}

// Does nothing unless the text had a wait tag. Otherwise it writes "1" or "0" to the loaded
// configuration's Espera.
void AplicaEspera(const Formatacao& f) {
  if (f.espera) std::strcpy(ConfigKora().Espera, *f.espera ? "1" : "0");
}

void DefineRelogio(Relogio relogio) { RelogioAtual() = std::move(relogio); }

}  // namespace kestro::kora

// Formats the first count bytes. On success it clears those count bytes, writes the output at the
// start of the buffer and sets *length. Any refusal leaves both the buffer and *length untouched.
KESTRO_EXPORT int Kestro_KORA_VerificarFormatacao(char* buffer, int32_t count, uint32_t* length) {
  using namespace kestro::kora;
  if (buffer == nullptr || length == nullptr) return -2;
  if (auto r = kestro::ConfereArgumentos(__func__, buffer, count, length)) return *r;
  const std::size_t n = static_cast<std::size_t>(count);
  const Formatacao f = FormataTags(std::string_view(buffer, n));
  if (f.codigo != 1) return f.codigo;  // buffer and length as they were
  // Applied only after the text was accepted, so "<a>" in a refused text leaves Espera unchanged.
  AplicaEspera(f);
  // The output can be longer than count: the 10 bytes of "<tc>-</tc>" give 48. The caller's buffer
  // must therefore have room for up to kSaidaMaxima bytes.
  std::memset(buffer, 0, n);
  std::memcpy(buffer, f.saida.data(), f.saida.size());
  *length = static_cast<uint32_t>(f.saida.size());
  return 1;
}
