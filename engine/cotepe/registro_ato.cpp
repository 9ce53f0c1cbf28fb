// Record lines and record files.
#include "engine/cotepe/registro_ato.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <map>
#include <tuple>
#include <utility>

#include "engine/database/documento_coo.h"
#include "engine/database/money_texts.h"
#include "engine/erro.h"
#include "engine/field_format.h"
#include "engine/variaveis.h"
#include "platform/dao.h"
#include "platform/paths.h"

namespace AtoCotepe {

// The span only views the layout, so the layout must outlive the record; the Layout tables are
// inline constexpr arrays. Each field starts as an empty value.
Registro::Registro(std::span<const Campo> layout) : layout_(layout), valores_(layout.size()) {}

// Fields are numbered from 1 in layout order, so r[1] is the record type and r[6] is the first
// field after the prefix. Any number outside 1..size goes to FalhaIndice.
std::string& Registro::operator[](size_t numero) {
  if (numero < 1 || numero > valores_.size()) FalhaIndice();
  return valores_[numero - 1];
}

// Fields 2 to 5 are the slots that KESTRO_PREFIXO places after the three-letter type.
void Registro::Prefixo(const PrefixoAto& prefixo) {
  (*this)[2] = prefixo.NumeroSerie;
  (*this)[3] = prefixo.MFAdicional;
  (*this)[4] = prefixo.Modelo;
  (*this)[5] = prefixo.NumeroUsuario;
}

// Each field formatted straight into the line, as Alfa and Numero format them; a value as
// stored is held to its width. The line is built over the last one's buffer.
const std::string& Registro::Linha() {
  std::string& linha = linha_;
  linha.clear();
  size_t total = 0;
  // A Literal is counted by its text's size. For the tables checked by Largura that size equals
  // its width, so the total is the record length and the buffer never regrows while the line is
  // built.
  for (const Campo& campo : layout_) total += campo.forma == Forma::Literal ? campo.literal.size() : campo.largura;
  linha.reserve(total);
  for (size_t i = 0; i < layout_.size(); ++i) {
    const Campo& campo = layout_[i];
    const std::string& valor = valores_[i];
    // inicio marks where this field begins, so AlfaSemControle cleans only its own characters.
    const size_t inicio = linha.size();
    switch (campo.forma) {
      case Forma::Literal: linha += campo.literal; break;
      case Forma::Alfa:
      case Forma::AlfaSemControle: {
        // Blanks trimmed at both ends, then cut or blank-filled on the right.
        const size_t a = valor.find_first_not_of(' ');
        std::string_view texto;
        // For example, "  AB " gives a=2 and a last non-blank of 3, so the text is "AB". An empty
        // or all-blank value leaves texto empty and the field all blanks.
        if (a != std::string::npos) texto = std::string_view(valor).substr(a, valor.find_last_not_of(' ') - a + 1);
        linha.append(texto.substr(0, campo.largura));
        // With width 5, "AB" gets three blanks. A text longer than the width is cut and gets none.
        linha.append(campo.largura - std::min<size_t>(texto.size(), campo.largura), ' ');
        // Only bytes below 32 are replaced. Bytes of 128 and up pass unchanged because of the
        // unsigned cast.
        if (campo.forma == Forma::AlfaSemControle)
          for (size_t k = inicio; k < linha.size(); ++k)
            if (static_cast<unsigned char>(linha[k]) < 32) linha[k] = ' ';
        break;
      }
      case Forma::Numero: {
        // The digits alone, zero-filled on the left or cut on the right.
        size_t digitos = 0;
        // The digits are counted first, so the zero fill is known before any digit is copied. With
        // width 6, "12,5" has 3 digits and gives "000125", while "1234567" gives "123456". Signs
        // and decimal marks are dropped.
        for (char c : valor) digitos += c >= '0' && c <= '9';
        if (digitos < campo.largura) linha.append(campo.largura - digitos, '0');
        size_t postos = 0;
        for (char c : valor)
          if (c >= '0' && c <= '9' && postos < campo.largura) linha.push_back(c), ++postos;
        break;
      }
      // Values as stored are held to their width, so a line never changes its length.
      case Forma::Pronto:
        // A Pronto value is neither trimmed nor cleaned. It is only cut to its width or
        // blank-filled on the right.
        linha.append(std::string_view(valor).substr(0, campo.largura));
        linha.append(campo.largura - std::min<size_t>(valor.size(), campo.largura), ' ');
        break;
    }
  }
  return linha;
}

std::string CaminhoRegistro(const std::string& nome) { return Estado().PastaRegistros + "\\" + nome; }

namespace {
// Lines gather in memory until 256 KiB before each write.
constexpr size_t kBloco = 256 * 1024;
}

ArquivoRegistro::ArquivoRegistro(const std::string& nome) {
  // The extra 1024 bytes let a line of up to about a thousand characters push the buffer past
  // kBloco without a reallocation. The longest layout here is 272.
  bloco_.reserve(kBloco + 1024);
  // A work file of the run: whole or not at all, its sync left to the outputs made of it.
  if (!arquivo_.OpenWorkFile(CaminhoRegistro(nome))) FalhaCaminho(arquivo_.lastError());
}

// Neither Descarrega nor CommitWorkFile runs here. Without Fecha, buffered lines are only freed.
ArquivoRegistro::~ArquivoRegistro() = default;

// Each line ends in CRLF. The buffer is written out once it reaches kBloco.
void ArquivoRegistro::Escreve(const std::string& linha) {
  bloco_ += linha;
  bloco_ += "\r\n";
  if (bloco_.size() >= kBloco) Descarrega();
}

// The buffer is cleared before a failure is reported, so a later call does not write the same
// bytes a second time.
void ArquivoRegistro::Descarrega() {
  const bool escrito = arquivo_.Write(bloco_.data(), bloco_.size());
  bloco_.clear();
  if (!escrito) FalhaEscrita(arquivo_.lastError());
}

// Fecha must follow the last Escreve. It writes the tail, possibly empty, and then commits the
// work file.
void ArquivoRegistro::Fecha() {
  Descarrega();
  if (!arquivo_.CommitWorkFile()) FalhaEscrita(arquivo_.lastError());
}

std::string Numero(std::string valor, int16_t largura) {
  return MFuncoes::FormataCampo(valor, "NUMERO", "ESQUERDA", largura);
}

std::string Alfa(std::string valor, int16_t largura) { return MFuncoes::FormataCampo(valor, "ALFA", "DIREITA", largura); }

// Any hour that formats to six zeros is replaced by 080000.
std::string HoraOuOito(const std::string& hora) {
  const std::string formatada = Numero(hora, 6);
  return formatada == "000000" ? "080000" : formatada;
}

// Only an empty text becomes "0,00". A text of blanks is returned as given.
std::string ValorOuZero(const std::string& valor) { return valor.empty() ? std::string("0,00") : valor; }

// An empty text has no non-zero character, so it reads as false.
bool NaoZero(const std::string& digitos) { return digitos.find_first_not_of('0') != std::string::npos; }

// "True", "true", "TRUE" and "tRUE" are true. Any other text goes by its leading number: "2.5" is
// true, while "0" and "abc" are false.
bool Verdadeiro(const dao::Value& valor) {
  switch (valor.kind()) {
    case dao::Value::Kind::Null: return false;
    case dao::Value::Kind::Integer:
    case dao::Value::Kind::Boolean: return valor.integer() != 0;
    case dao::Value::Kind::Real: return valor.real() != 0;
    case dao::Value::Kind::Text: {
      const std::string& t = valor.text();
      if (t.size() == 4 && (t[0] == 'T' || t[0] == 't') && (t.substr(1) == "rue" || t.substr(1) == "RUE")) return true;
      return ValInicial(t) != 0;
    }
  }
  return false;
}

namespace {
// Thirteen zeros, the width of the cancelled-surcharge field.
const std::string kSemAcrescimoCancelado = "0000000000000";

// Only spaces are trimmed; tabs stay.
std::string SemBrancos(const std::string& texto) {
  const size_t a = texto.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : texto.substr(a, texto.find_last_not_of(' ') - a + 1);
}

}  // namespace

// Only ASCII capitals are lowered, so "A12" becomes "a12". Other bytes are unchanged, which keeps
// the comparison a plain byte compare.
std::string CooComparado(std::string coo) {
  for (char& c : coo)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return coo;
}

// A COO is compared only when its value is text, its SQLite typeof is "text", and it has no NUL or
// byte of 0x80 and up. Otherwise the result is false and comparado is left as it was;
// MesclaGravada takes that as doubt and leaves the part to the join.
bool CooClaro(const dao::Value& coo, const dao::Value& tipo, std::string& comparado) {
  if (coo.kind() != dao::Value::Kind::Text || tipo.kind() != dao::Value::Kind::Text || tipo.text() != "text")
    return false;
  for (const char ch : coo.text())
    if (ch == '\0' || static_cast<unsigned char>(ch) >= 0x80) return false;
  comparado = CooComparado(coo.text());
  return true;
}

// These are fields 10 to 13 of E14/E19: discount, its kind, surcharge, its kind. A value is
// switched to its percentage with 'P' only when its 13-digit form is not all zeros and the type
// text matches. A null type reads as empty, so it keeps 'V'.
void AjustesSubtotal(const CampoPorNome& documento, const std::string& desconto, const std::string& acrescimo,
                     Registro& r) {
  auto textoOuVazio = [&documento](const char* nome) {
    const dao::Value v = documento(nome);
    return v.IsNull() ? std::string() : v.AsText();
  };
  r[10] = desconto;
  r[11] = 'V';
  r[12] = acrescimo;
  r[13] = 'V';
  if (NaoZero(Numero(desconto, 13)) && textoOuVazio("TipoDesconto") == "0") {
    r[10] = documento("DescontoPC").AsText();
    r[11] = 'P';
  }
  if (NaoZero(Numero(acrescimo, 13)) && textoOuVazio("TipoAcrescimo") == "2") {
    r[12] = documento("AcrescimoPC").AsText();
    r[13] = 'P';
  }
}

void AjustesSubtotal(const dao::Recordset& documento, const std::string& desconto, const std::string& acrescimo,
                     Registro& r) {
  AjustesSubtotal([&documento](const char* nome) { return documento.Get(nome); }, desconto, acrescimo, r);
}

// Type "1" cancels surcharge: the value leaves the surcharge and is added to the cancelled total.
// Any other type reduces the discount.
void AplicaCancelamentoSubtotal(const std::string& tipo, const std::string& valor, std::string& desconto,
                                std::string& acrescimo, std::string& acrescimoCancelado) {
  if (tipo == "1") {
    acrescimo = MBancoMFD::DiferencaValores(acrescimo, valor);
    acrescimoCancelado = MBancoMFD::SomaValores(acrescimoCancelado, valor);
  } else {
    desconto = MBancoMFD::DiferencaValores(desconto, valor);
  }
}

// Only the first row for the item is looked at. It yields a value only when its TipoDesconto is
// "1".
std::string AcrescimoCancelado(const std::string& item, const MBancoMFD::DocumentoCOO& documento) {
  auto cancelamento = MBancoMFD::AbreLinhasItem("CupomItemDescontoCancelamento", item, documento);
  if (!cancelamento.Eof() && cancelamento.Text("TipoDesconto") == "1") return cancelamento.Text("ValorDesconto");
  return kSemAcrescimoCancelado;
}

// Keyed by the COO as compared, the COO row's Id and the item number without its blanks
// (compared exactly, as Trim's result is); the first row of a key only.
struct AcrescimosCancelados::Linhas {
  std::map<std::tuple<std::string, int64_t, std::string>, std::pair<dao::Value, dao::Value>> PorItem;
};

// The whole table is read once, so each Do is a map lookup instead of a query per item.
AcrescimosCancelados::AcrescimosCancelados() : linhas_(std::make_unique<Linhas>()) {
  auto r = Estado().BancoDados.OpenRecordset("Select * From CupomItemDescontoCancelamento");
  const int coo = r.FieldIndex("COO"), id = r.FieldIndex("IdCOO"), item = r.FieldIndex("Item"),
            tipo = r.FieldIndex("TipoDesconto"), valor = r.FieldIndex("ValorDesconto");
  for (; !r.Eof(); r.MoveNext()) {
    const dao::Value c = r.Get(coo), i = r.Get(id), n = r.Get(item);
    // A row without its COO, tie or number matches no item.
    if (c.IsNull() || i.kind() != dao::Value::Kind::Integer || n.IsNull()) continue;
    // try_emplace keeps the first row of a repeated key, as AcrescimoCancelado reads only the
    // first.
    linhas_->PorItem.try_emplace({CooComparado(c.AsText()), i.integer(), SemBrancos(n.AsText())}, r.Get(tipo),
                                 r.Get(valor));
  }
}

AcrescimosCancelados::~AcrescimosCancelados() = default;

// The item is trimmed and the COO lowered as at load time, so both sides of the key match.
std::string AcrescimosCancelados::Do(const std::string& item, const MBancoMFD::DocumentoCOO& documento) const {
  const auto achado = linhas_->PorItem.find({CooComparado(documento.Coo), documento.Id, SemBrancos(item)});
  if (achado != linhas_->PorItem.end() && achado->second.first.AsText() == "1") return achado->second.second.AsText();
  return kSemAcrescimoCancelado;
}

// The leading number is taken after spaces or tabs: an optional sign, digits and one dot, with
// blanks inside skipped. Reading stops at any other character. For example, " 12 34x" gives 1234,
// "1,5" gives 1, and an empty text gives 0.
double ValInicial(const std::string& texto) {
  size_t i = texto.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  std::string numero;
  if (texto[i] == '-' || texto[i] == '+') numero += texto[i++];
  bool ponto = false;
  // Whole numbers of up to 15 digits (counters, dates, indexes) are exact in a double:
  // counted as read, without the conversion.
  uint64_t inteiro = 0;
  size_t digitos = 0;
  for (; i < texto.size(); ++i) {
    const char c = texto[i];
    if (c >= '0' && c <= '9') {
      numero += c;
      inteiro = inteiro * 10 + static_cast<uint64_t>(c - '0');
      ++digitos;
    } else if (c == '.' && !ponto) {
      ponto = true;
      numero += c;
    } else if (c != ' ') {
      break;
    }
  }
  // "-007" takes this path: inteiro is 7 and the result is -7. Sixteen or more digits, or a dot,
  // go to strtod. A lone sign has no digits and gives 0.
  if (!ponto && digitos > 0 && digitos <= 15) {
    const double valor = static_cast<double>(inteiro);
    return numero[0] == '-' ? -valor : valor;
  }
  return std::strtod(numero.c_str(), nullptr);
}

}  // namespace AtoCotepe
