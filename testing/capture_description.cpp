/*
 * Turns a text description, one record per line, into a capture. EscreveDescricao reads the lines,
 * expands repete ... fim blocks and hands each line to Interprete. Interprete owns one
 * CaptureWriter, created on the first line that needs it, and sends each command to one writer
 * call. Header fields collect in a CabecalhoCaptura from h lines and reach the writer only when a
 * cabecalho line comes. Text arguments are cut from the raw line, so inner spaces survive. Any
 * parse failure throws, and EscreveDescricao turns it into false with the line number.
 */
#include "testing/capture_description.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "testing/capture_writer.h"

namespace testkit {
namespace {

// Turns each backslash, x and two hex digits into the one byte they name and copies everything
// else as it is. A backslash not followed by x and two hex digits stays literal. The i + 3 < size
// guard keeps the lookahead in range, so a trailing "\x4" stays as three characters.
std::string Escapes(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
      // stoi on exactly two hex digits gives 0 to 255, which fits the char; i then skips the x and
      // both digits.
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The rest of the line after the first `n` words.
std::string Resto(const std::string& linha, int n) {
  // Each pass skips spaces and then moves p to the space that ends the word. With n = 2 on "h loja
  // MINHA  LOJA", p stops at index 6, the space after loja, and "MINHA  LOJA" is returned with its
  // double space kept.
  size_t p = 0;
  for (int i = 0; i < n; ++i) {
    p = linha.find_first_not_of(' ', p);
    // If only spaces remain, p becomes the size and stays there. If the n-th word runs to the end
    // of the line, find gives npos and the result is empty.
    p = p == std::string::npos ? linha.size() : linha.find(' ', p);
    if (p == std::string::npos) return {};
  }
  // Only the one space after the n-th word is dropped; any further leading spaces become part of
  // the text.
  return p < linha.size() ? Escapes(linha.substr(p + 1)) : std::string();
}

// stoul throws on text that does not start with a number, and the caller reports that as an error
// on the current line.
uint32_t U32(const std::string& s) { return static_cast<uint32_t>(std::stoul(s)); }

// Routes a header field by its exact name. Text fields take the raw value, numeric fields go
// through stoi, and aliquotaN sets slot N-1. For example, aliquota3 writes aliquotas.at(2).
// aliquota0 gives -1, which as size_t is out of range, so at throws. The maps are rebuilt on every
// call and hold pointers into this c only.
void CampoCabecalho(CabecalhoCaptura& c, const std::string& nome, const std::string& valor) {
  const std::map<std::string, std::string*> textos{
      {"operador", &c.operador}, {"loja", &c.loja}, {"razao", &c.razaoSocial}, {"fantasia", &c.nomeFantasia},
      {"endereco", &c.endereco}, {"tabelaGT", &c.tabelaGT}, {"moeda", &c.moeda}, {"serieMFD", &c.numeroSerieMFD},
      {"serie", &c.numeroSerie}, {"cnpj", &c.cnpj}, {"ie", &c.ie}, {"im", &c.im},
      {"mensagem", &c.textoPromocional}, {"uf", &c.uf}, {"marca", &c.marca}, {"flags", &c.flags},
      {"versao", &c.versao}, {"casas", &c.casasDecimais}, {"gt", &c.gtInicioDia}, {"dataSb", &c.dataSb},
      {"horaSb", &c.horaSb}, {"usuario", &c.numeroUsuario}, {"dataUsr", &c.dataUsr}, {"horaUsr", &c.horaUsr},
      {"croUsr", &c.croUsr}, {"leituraIni", &c.leituraIni}, {"leituraFim", &c.leituraFim}};
  const std::map<std::string, int*> numeros{
      {"modelo", &c.codigoModelo}, {"ecf", &c.numeroECF}, {"coo", &c.coo}, {"gnf", &c.gnf}, {"grg", &c.grg},
      {"ccf", &c.ccf}, {"cfd", &c.cfd}, {"cro", &c.cro}, {"crz", &c.crz}};
  if (auto t = textos.find(nome); t != textos.end()) {
    *t->second = valor;
  } else if (auto n = numeros.find(nome); n != numeros.end()) {
    *n->second = std::stoi(valor);
  } else if (nome.rfind("aliquota", 0) == 0) {
    c.aliquotas.at(static_cast<size_t>(std::stoi(nome.substr(8)) - 1)) = valor;
  } else {
    // Any other name ends the whole description with this error.
    throw std::invalid_argument("unknown header field " + nome);
  }
}

// Holds the state shared across lines: the folder, the header being built and the writer. The
// writer lives from the first line that needs it until Fim closes it.
class Interprete {
 public:
  Interprete(const std::string& pasta) : pasta_(pasta) {}

  // passo is added to every time-stamp argument through seg; outside a repeat block it is 0.
  void Linha(const std::string& linha, uint32_t passo) {
    std::istringstream in(linha);
    std::string cmd;
    in >> cmd;
    // Blank lines and lines whose first word starts with # are skipped before any writer is
    // created.
    if (cmd.empty() || cmd[0] == '#') return;
    if (cmd == "layout") {
      std::string l;
      in >> l;
      // Once a record line has created the writer, the layout is fixed, so a later layout line is
      // an error.
      if (w_) throw std::invalid_argument("layout must come first");
      // Any word but antigo, including none, selects the marked layout.
      Escritor(l != "antigo");
      return;
    }
    // A record line with no layout line before it creates the writer in the marked layout.
    CaptureWriter& w = Escritor(true);
    std::vector<std::string> a;
    for (std::string p; in >> p;) a.push_back(p);
    // Arguments are whitespace-split words. Asking past the end throws, so a short line is
    // reported with its line number.
    auto arg = [&a](size_t i) -> const std::string& {
      if (i >= a.size()) throw std::invalid_argument("missing argument");
      return a[i];
    };
    // For example, carimbo 100 in the third pass of a repeat (passo 120) writes 220.
    auto seg = [&](size_t i) { return U32(arg(i)) + passo; };
    // h only updates cab_, so h lines must come before the cabecalho line that writes the header.
    if (cmd == "h") CampoCabecalho(cab_, arg(0), Resto(linha, 2));
    else if (cmd == "cabecalho") w.Cabecalho(cab_);
    else if (cmd == "operador") w.Operador(Resto(linha, 1));
    else if (cmd == "loja") w.Loja(Resto(linha, 1));
    else if (cmd == "mensagem") w.Mensagem(Resto(linha, 1));
    else if (cmd == "uf") w.Uf(Resto(linha, 1));
    else if (cmd == "aliquota") w.Aliquota(arg(0), arg(1));
    else if (cmd == "totalizador") w.NomeTotalizador(arg(0), Resto(linha, 2));
    else if (cmd == "relatorio") w.NomeRelatorio(arg(0), Resto(linha, 2));
    else if (cmd == "forma") w.NomeFormaPagamento(arg(0), Resto(linha, 2));
    else if (cmd == "verao") w.HorarioVerao(std::stoi(arg(0)));
    else if (cmd == "ecf") w.NumeroEcf(arg(0));
    else if (cmd == "limite") w.LimiteFormas(arg(0));
    else if (cmd == "zera") w.ZeraContadores();
    else if (cmd == "tabelas") w.ZeraTabelas(arg(0));
    else if (cmd == "geracao") w.Geracao(arg(0).at(0));
    else if (cmd == "carimbo") w.Carimbo(seg(0));
    else if (cmd == "carimbodono") w.CarimboComDono(seg(0));
    else if (cmd == "fiscal") w.DocumentoFiscalSemCorpo(seg(0));
    else if (cmd == "naofiscal") w.DocumentoNaoFiscalSemCorpo(seg(0));
    else if (cmd == "bloco") w.BlocoMemoria(std::stoi(arg(0)));
    else if (cmd == "suprimento") w.Suprimento(seg(0), U32(arg(1)), std::stoull(arg(2)));
    else if (cmd == "registro") w.Registro(std::stoi(arg(0)));
    else if (cmd == "num") w.Numero(std::stoi(arg(0)), std::stoull(arg(1)));
    else if (cmd == "dig") w.Digitos(arg(0));
    else if (cmd == "txt") w.Texto(Resto(linha, 1));
    else if (cmd == "lixo1") w.Bytes1(Resto(linha, 1));
    else throw std::invalid_argument("unknown command " + cmd);
  }

  // Creates the writer first if the description had no record lines, so an empty description still
  // gets closed output.
  void Fim() { Escritor(true).Fecha(); }

 private:
  // The first call fixes the layout and starts writing into pasta_. Later calls ignore marcado and
  // return the same writer.
  CaptureWriter& Escritor(bool marcado) {
    if (!w_) {
      w_ = std::make_unique<CaptureWriter>(marcado);
      w_->GravaDireto(pasta_);
    }
    return *w_;
  }

  std::string pasta_;
  CabecalhoCaptura cab_;
  std::unique_ptr<CaptureWriter> w_;
};

}  // namespace

// Reads line by line and counts lines for error messages. A repete N line collects the following
// lines up to fim. It then replays them N times and restores each line's own number, so an error
// points at the right line in the block.
bool EscreveDescricao(std::istream& descricao, const std::string& pasta, std::string& erro) {
  Interprete interprete(pasta);
  int numero = 0;
  std::string linha;
  try {
    while (std::getline(descricao, linha)) {
      ++numero;
      // Strips a trailing CR so files with CRLF endings parse the same way.
      if (!linha.empty() && linha.back() == '\r') linha.pop_back();
      std::istringstream in(linha);
      std::string cmd;
      in >> cmd;
      // repete is only seen at top level. Inside a block it reaches Linha and fails as an unknown
      // command, and so does a stray fim.
      if (cmd != "repete") {
        interprete.Linha(linha, 0);
        continue;
      }
      // A missing, non-numeric or negative count plays the block zero times, though its lines are
      // still read.
      int vezes = 0;
      in >> vezes;
      std::vector<std::pair<int, std::string>> bloco;
      while (std::getline(descricao, linha)) {
        ++numero;
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        // fim ends the block only when it is the whole line after leading spaces; trailing spaces
        // keep it as a block line. If the stream ends first, the block runs with what was read.
        if (linha.find_first_not_of(' ') != std::string::npos && linha.substr(linha.find_first_not_of(' ')) == "fim") break;
        bloco.emplace_back(numero, linha);
      }
      for (int v = 0; v < vezes; ++v) {
        for (const auto& [n, l] : bloco) {
          numero = n;
          // Each pass moves time stamps by 60 s: v = 2 adds 120.
          interprete.Linha(l, static_cast<uint32_t>(v) * 60);
        }
      }
    }
    // Fim runs inside the try, so a failure while closing is also reported, tagged with the last
    // line number.
    interprete.Fim();
  } catch (const std::exception& e) {
    erro = "line " + std::to_string(numero) + ": " + e.what();
    return false;
  }
  return true;
}

}  // namespace testkit
