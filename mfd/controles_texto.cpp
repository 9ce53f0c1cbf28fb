// Control-code filters and free-text writers of the detail-tape listing.
#include "mfd/controles_texto.h"

#include <algorithm>

#include "mfd/estado_decodificador.h"
#include "mfd/linhas_listagem.h"

namespace kestro {

namespace {

// Control bytes by their ASCII values, which the filters below act on.
constexpr char LF = 10, CR = 13, SO = 14, SI = 15, DC2 = 18, DC4 = 20, SYN = 22, CAN = 24,
               ESC = 27, RS = 30;

// One line of a free text: where it ends and where the next one starts.
struct Quebra {
  // Offset just past the line's last kept character.
  size_t fimLinha;
  // Where the next line starts: past the break bytes, or equal to fimLinha when the line was cut
  // at the column limit.
  size_t proxima;
  // Set when an LF was directly followed by another LF; both are consumed and the writer adds a
  // blank line.
  bool brancoExtra;
};

// Breaks at the first CR LF of the rest, else LF CR, else LF; a line longer than 48 is cut.
Quebra ProximaQuebra(std::string_view t, size_t inicio) {
  // The CR LF search spans the whole rest, so it is taken even over an earlier bare LF.
  size_t pos = t.find("\r\n", inicio);
  size_t largura = 2;
  bool extra = false;
  if (pos == std::string_view::npos) pos = t.find("\n\r", inicio);
  if (pos == std::string_view::npos) {
    pos = t.find('\n', inicio);
    largura = 1;
    if (pos != std::string_view::npos && pos + 1 < t.size() && t[pos + 1] == '\n') {
      largura = 2;
      extra = true;
    }
  }
  // A break within kColunasListagem columns wins; otherwise the line is cut there and the next one
  // starts at the cut. For example, 100 characters with no break give 48, 48 and 4.
  if (pos != std::string_view::npos && pos - inicio <= kColunasListagem)
    return {pos, pos + largura, extra};
  const size_t fim = std::min(t.size(), inicio + kColunasListagem);
  return {fim, fim, false};
}

}  // namespace

// Copies the text with line ends made CR LF, printer controls removed and expanded characters
// marked. At most 8192 bytes are kept; further bytes drop. The return value is the new length.
int Kestro_MFD_InterpretaControles(std::string& texto) {
  constexpr size_t kMaximo = 8192;
  // Composed on the stack and copied once into the text's own room: no allocation per text.
  char out[kMaximo];
  size_t k = 0;
  bool expandido = false, expandidoLinha = false;
  auto poe = [&out, &k](char c) {
    if (k < kMaximo) out[k++] = c;
  };
  // SO sets both flags and ends at the line end; ESC W sets only expandido and carries on. For
  // example, SO A B CR C gives "A_B_\r\nC", while ESC W 1 A CR B gives "A_\r\nB_".
  auto fimDeLinha = [&] {
    const bool e = expandido, l = expandidoLinha;
    expandido = e && !l;
    expandidoLinha = l && !e;
  };
  const size_t n = texto.size();
  size_t i = 0;
  while (i < n) {
    const char b = texto[i];
    if (b == CR) {
      poe(CR);
      // A lone CR gets an LF so every line ends CR LF; after a CR that an LF follows, that LF is
      // written on the next pass.
      if (i + 1 >= n || texto[i + 1] != LF) poe(LF);
      fimDeLinha();
      ++i;
    } else if (b == LF) {
      poe(LF);
      fimDeLinha();
      ++i;
    } else if (b == SO) {
      expandido = expandidoLinha = true;
      ++i;
    } else if (b == SI || b == DC2 || b == CAN) {
      ++i;
    } else if (b == DC4) {
      expandido = false;
      ++i;
    } else if (b == ESC) {
      // An escape sequence cut by the end of the text ends the interpretation.
      if (i + 1 >= n) break;
      const char c = texto[i + 1];
      if (c == SO) {
        expandido = expandidoLinha = true;
        i += 2;
      } else if (c == '-' || c == 'E' || c == 'G') {
        if (i + 2 >= n) break;
        i += 3;
      } else if (c == '@') {
        expandido = false;
        i += 2;
      } else if (c == 'W') {
        if (i + 2 >= n) break;
        // Only the parameter's low bit counts, so '1' turns expansion on and '0' turns it off.
        expandido = (texto[i + 2] & 1) != 0;
        i += 3;
      } else {
        i += 2;
      }
    } else {
      poe(b);
      // An expanded blank becomes two blanks; any other character gets '_' after it.
      if (expandido && k < kMaximo - 1) poe(b == ' ' ? ' ' : '_');
      ++i;
    }
  }
  // Only one trailing line-end byte drops, so "AB\r\n" ends as "AB\r".
  if (k > 0 && (out[k - 1] == LF || out[k - 1] == CR)) --k;
  texto.assign(out, k);
  return static_cast<int>(texto.size());
}

// Keeps at most 300 bytes, dropping line ends, expansion codes and escape sequences. ESC -, E, G
// and W take 3 bytes and other escapes take 2; a sequence cut short ends the copy.
void Kestro_MFD_RetiraControles(std::string& texto) {
  constexpr size_t kMaximo = 300;
  char out[kMaximo];
  size_t k = 0;
  const size_t n = texto.size();
  size_t i = 0;
  while (i < n && k < kMaximo) {
    const char b = texto[i];
    if (b == LF || b == CR || b == SO || b == SI || b == DC2 || b == DC4 || b == CAN) {
      ++i;
    } else if (b == ESC) {
      if (i + 1 >= n) break;
      const char c = texto[i + 1];
      const size_t salto = (c == '-' || c == 'E' || c == 'G' || c == 'W') ? 3 : 2;
      if (i + salto > n) break;
      i += salto;
    } else {
      out[k++] = b;
      ++i;
    }
  }
  texto.assign(out, k);
}

// Unlike InterpretaControles, '_' comes before each expanded character. LF becomes CR LF and ends
// only SO expansion, and the output is capped at 199 bytes.
void Kestro_MFD_FiltraLinha(std::string& linha) {
  constexpr size_t kMaximo = 199;
  std::string out;
  auto poe = [&out](std::string_view s) {
    for (char c : s)
      if (out.size() < kMaximo) out.push_back(c);
  };
  bool expansaoSO = false, expansaoW = false;
  const size_t n = linha.size();
  size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(linha[i]);
    if (b == LF) {
      expansaoSO = false;
      poe("\r\n");
      ++i;
    } else if (b == SO) {
      expansaoSO = true;
      ++i;
    } else if (b == DC4) {
      expansaoSO = false;
      ++i;
    } else if (b == 0 || b == CR || b == SI || b == DC2 || b == CAN || b == 157 || b == 158 ||
               b == 255) {
      ++i;
    } else if (b == SYN || b == RS) {
      // SYN and RS take two parameter bytes; a skip past the end just ends the loop.
      i += 3;
    } else if (b == 127) {
      poe(" ");
      ++i;
    } else if (b == 128) {
      poe("+");
      ++i;
    } else if (b == ESC) {
      if (i + 1 >= n) break;
      const char c = linha[i + 1];
      if (c == '*' || c == '-' || c == '.' || c == 'G' || c == 'E') {
        i += 3;
      } else if (c == SO || c == SI || c == 'F') {
        i += 2;
      } else if (c == '@') {
        expansaoSO = expansaoW = false;
        i += 2;
      } else if (c == 'W') {
        if (i + 2 >= n) break;
        expansaoW = (linha[i + 2] & 1) != 0;
        i += 3;
      } else if (c == 'a' || c == 'b') {
        // The label takes the place of ESC, its letter and seven more bytes; its bytes count
        // toward the 199 limit.
        poe("Cód. Barras: ");
        i += 9;
      } else {
        i += 2;
      }
    } else {
      if (expansaoSO || expansaoW) poe(b == ' ' ? " " : "_");
      const char c = static_cast<char>(b);
      poe(std::string_view(&c, 1));
      ++i;
    }
  }
  linha = std::move(out);
}

void Kestro_MFD_Expande(std::string& texto) {
  // Only the first 49 characters are used, so the output is at most 99 characters.
  const std::string_view t = std::string_view(texto).substr(0, 49);
  std::string out;
  for (char c : t) {
    out.push_back('_');
    out.push_back(c);
  }
  out.push_back('_');
  texto = std::move(out);
}

// Uses the first 3000 characters, split by ProximaQuebra. Each line is filtered and written.
// LinhasTextoLivre lives in EstadoMFD, so the count toward the marker runs across calls and texts.
int Kestro_MFD_GravaTextoLivre(const std::string& pasta, std::string_view texto) {
  auto& e = EstadoMFD();
  const std::string_view t = texto.substr(0, 3000);
  auto conta = [&] {
    // With post-increment, the marker comes when the count before this line was 8, that is after
    // the ninth line; counting then restarts at 0. Lines count whatever EscreveLinha does.
    const int32_t antes = e.LinhasTextoLivre++;
    if (antes == 8) {
      EscreveLinha(pasta, kLinhaMarcaTextoLivre);
      e.LinhasTextoLivre = 0;
    }
  };
  size_t inicio = 0;
  while (inicio < t.size()) {
    const Quebra q = ProximaQuebra(t, inicio);
    std::string linha(t.substr(inicio, q.fimLinha - inicio));
    inicio = q.proxima;
    // A line whose second character is blank and whose third is not, or which has only two
    // characters, loses its first character. So "* ITEM" becomes " ITEM", while "*  DOIS" stays.
    if (linha.size() >= 2 && linha[1] == ' ' && (linha.size() < 3 || linha[2] != ' '))
      linha.erase(0, 1);
    Kestro_MFD_FiltraLinha(linha);
    EscreveLinha(pasta, linha);
    conta();
    if (q.brancoExtra) {
      // The blank line of LF LF is written as a full-width line of blanks and counts toward the
      // marker.
      EscreveLinha(pasta, std::string(kColunasListagem, ' '));
      conta();
    }
  }
  return 1;
}

// Writes at most eight non-empty lines, unfiltered and with no marker. Empty lines are skipped and
// not counted, and the blank-line flag of LF LF is ignored.
int Kestro_MFD_GravaTextoOitoLinhas(const std::string& pasta, std::string_view texto) {
  const std::string_view t = texto.substr(0, 3000);
  int escritas = 0;
  size_t inicio = 0;
  while (inicio < t.size() && escritas < 8) {
    const Quebra q = ProximaQuebra(t, inicio);
    const std::string_view linha = t.substr(inicio, q.fimLinha - inicio);
    inicio = q.proxima;
    if (linha.empty()) continue;
    EscreveLinha(pasta, linha);
    ++escritas;
  }
  return 1;
}

}  // namespace kestro
