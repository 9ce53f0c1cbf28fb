// History records of the decode runs.
#include "main/resultado_decodificacao.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "main/delta.h"
#include "main/fzip.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace kestro::ordalix {
namespace {

// Rows longer than this are cut to this length before they are split, so semicolons past it are
// not seen.
constexpr size_t kLinhaGrade = 255;
// Relative to the run folder; AbreResultado resolves it with ResolvePath before reading it back.
const char kTrabalho[] = ".\\temp\\Dec.bin";

// An empty grid is written as count 1 and the row ";;;"; LeGrade skips that row because its first
// column is empty, so reading gives back an empty grid.
void Linhas(std::string& t, const std::vector<LinhaGrade>& grade) {
  // The grid's empty first row counts and is written too.
  t += std::to_string(grade.empty() ? 1 : grade.size()) + "\r\n";
  if (grade.empty()) t += ";;;\r\n";
  for (const auto& l : grade) t += l.tipo + ";" + l.arquivo + ";" + l.status + ";\r\n";
}

// Lines of the text, each without CR LF; `resto` is where the next line starts.
class Cursor {
 public:
  explicit Cursor(std::string_view t) : t_(t) {}
  // False only at the text's end; a last line without CR LF is still returned, and pos_ moves past
  // the CR LF when there is one.
  bool Proxima(std::string_view& linha) {
    if (pos_ >= t_.size()) return false;
    const size_t fim = t_.find("\r\n", pos_);
    const size_t n = fim == std::string_view::npos ? t_.size() - pos_ : fim - pos_;
    linha = t_.substr(pos_, n);
    pos_ += n + (fim == std::string_view::npos ? 0 : 2);
    return true;
  }
  std::string_view resto() const { return pos_ < t_.size() ? t_.substr(pos_) : std::string_view(); }

 private:
  std::string_view t_;
  size_t pos_ = 0;
};

// Without leading and trailing blanks and control characters.
std::string Apara(std::string_view s) {
  // Any byte up to 0x20 counts as blank, so tabs, CR and LF go; the unsigned cast keeps
  // Windows-1252 letters above 0x7F.
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return std::string(s.substr(a, b - a));
}

// Stops at the first non-digit, and once n passes 100000000 stops adding digits: "99999999999"
// gives 999999999.
size_t Numero(const std::string& s) {
  size_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9' || n > 100000000) return n;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

// A row is split from its end: its last three semicolons end columns 2, 1 and 0.
void LeGrade(Cursor& c, std::vector<LinhaGrade>& grade) {
  std::string_view linha;
  if (!c.Proxima(linha)) return;
  const size_t n = Numero(Apara(linha));
  // Each counted row uses up a line even when it is skipped, and the loop also ends when the lines
  // run out, so a count larger than the data reads only what is there.
  for (size_t i = 0; i < n && c.Proxima(linha); ++i) {
    const std::string l = Apara(linha.substr(0, kLinhaGrade));
    const size_t p3 = l.rfind(';');
    // A position of 0 means an empty first column, which skips the row; the check also keeps p3 -
    // 1 from wrapping. "a;b;c;d;" gives p3 7, p2 5 and p1 3, so the row is {"a;b", "c", "d"}.
    if (p3 == std::string::npos || p3 == 0) continue;
    const size_t p2 = l.rfind(';', p3 - 1);
    if (p2 == std::string::npos || p2 == 0) continue;
    const size_t p1 = l.rfind(';', p2 - 1);
    if (p1 == std::string::npos || p1 == 0) continue;
    grade.push_back({l.substr(0, p1), l.substr(p1 + 1, p2 - p1 - 1), l.substr(p2 + 1, p3 - p2 - 1)});
  }
}

// A decompressed record's fields; its folder is the record's.
ResultadoRun DoTexto(std::string t, const std::string& registro) {
  // Undoes the delta coding in place before parsing; pasta keeps its trailing separator and is
  // empty when registro has none.
  DecodificaDelta(reinterpret_cast<uint8_t*>(t.data()), t.size());
  ResultadoRun r = LeTextoResultado(t);
  const size_t barra = registro.find_last_of("\\/");
  r.pasta = barra == std::string::npos ? std::string() : registro.substr(0, barra + 1);
  return r;
}

}  // namespace

// The header fields in the order LeTextoResultado reads them back.
std::string TextoResultado(const ResultadoRun& r) {
  std::string t;
  for (const std::string* s : {&r.legenda, &r.entrada, &r.serie, &r.tipoEntrada, &r.data, &r.tipoSaida, &r.nf,
                               &r.assinatura})
    t += *s + "\r\n";
  Linhas(t, r.gerados);
  Linhas(t, r.notas);
  return t + r.log + "\r\n";
}

ResultadoRun LeTextoResultado(std::string_view texto) {
  ResultadoRun r;
  Cursor c(texto);
  std::string_view linha;
  for (std::string* s : {&r.legenda, &r.entrada, &r.serie, &r.tipoEntrada, &r.data, &r.tipoSaida, &r.nf,
                         &r.assinatura}) {
    // A short text stops here: the remaining fields, grids and log stay empty.
    if (!c.Proxima(linha)) return r;
    *s = Apara(linha);
  }
  LeGrade(c, r.gerados);
  LeGrade(c, r.notas);
  std::string_view log = c.resto();
  // Drops the CR LF that TextoResultado adds after the log, so the log reads back unchanged.
  if (log.size() >= 2 && log.substr(log.size() - 2) == "\r\n") log.remove_suffix(2);
  r.log = std::string(log);
  return r;
}

bool GravaResultado(const ResultadoRun& r, const std::string& registro) {
  std::string t = TextoResultado(r);
  CodificaDelta(reinterpret_cast<uint8_t*>(t.data()), t.size());
  // Compressed in memory (a record is the size of a log) and written whole: the history
  // never lists a record that was cut short.
  platform::WholeFile arquivo;
  // The chain stops at the first failing step, and errno is then taken from that step's error.
  const bool ok = arquivo.Open(registro) && arquivo.Write(fzip::Compacta(t)) && arquivo.Commit();
  if (!ok) errno = arquivo.lastError();
  return ok;
}

std::optional<ResultadoRun> AbreResultado(const std::string& registro) {
  // Only a result of 1 counts as success.
  if (FzipArquivo(registro, kTrabalho, 'd') != 1) return std::nullopt;
  std::ifstream f(platform::ResolvePath(kTrabalho), std::ios::binary);
  if (!f) return std::nullopt;
  std::string t((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Reading to the end sets eof and fail, so only bad() is treated as an error.
  if (f.bad()) return std::nullopt;
  return DoTexto(std::move(t), registro);
}

std::optional<ResultadoRun> LeResultado(const std::string& registro) {
  std::ifstream f(platform::ResolvePath(registro), std::ios::binary);
  std::string dados((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Hitting eof is expected when the whole file is read; a failure without eof, as when the file
  // did not open, gives nullopt.
  if (!f && !f.eof()) return std::nullopt;
  auto texto = fzip::Descompacta(dados);
  if (!texto) return std::nullopt;
  return DoTexto(std::move(*texto), registro);
}

}  // namespace kestro::ordalix
