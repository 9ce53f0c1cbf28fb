// XML coupon files: the coupon text as the driver keeps it, the tag scanner that reads it
// (also from files that are not well-formed XML, as callers' may be), the FI operations it
// finds, made only once the whole coupon was read and every step's arguments were taken,
// and only up to the first one refused, and the answer file with one entry per operation
// made.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/fi/fi_comum.h"
#include "commands/fi/fi_exports.h"
#include "commands/retorno_ecf.h"
#include "commands/xml/xml_argumentos.h"
#include "commands/xml/xml_exports.h"
#include "link/formatters.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace {

// The coupon's body as kept: the 16 384 bytes of the serial queues through which its
// commands go to the printer (and its answers come back). What stands before "<ECF>"
// (prologue, comments) is not part of it.
constexpr size_t kTextoMaximo = 16384;
constexpr size_t kValorMaximo = 99;    // one value or attribute
constexpr int kMalformado = -40;
constexpr int kSemRetorno = -8;
constexpr int kRecusado = -27;
constexpr size_t npos = std::string_view::npos;

// A required tag missing or malformed: the operations read before it are done, then -40.
struct TagInvalida {};
// A value longer than a coupon holds: nothing is done.
struct ValorLongo {};

bool Branco(char c) { return c == ' ' || c == '\t'; }

using Arquivo = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The coupon text: what follows the last "<ECF>" (the whole file when there is none). After
// "<ECF>", CR and LF are dropped (a blank inside a tag), and blanks outside tags are kept
// only between two characters of a value, so that values keep their inner blanks and lose
// those at their ends. Nothing when the file cannot be read or the text passes its limit;
// before "<ECF>" only its last characters are kept, so a long prologue costs nothing.
std::optional<std::string> LeArquivo(const char* caminho) {
  if (caminho == nullptr || caminho[0] == '\0') return std::nullopt;
  Arquivo f(std::fopen(platform::ResolvePath(caminho).c_str(), "rb"), &std::fclose);
  if (!f) return std::nullopt;
  std::string texto, brancos;
  bool corpo = false, dentroTag = false, cdata = false, prologoLongo = false;
  for (int c; (c = std::getc(f.get())) != EOF;) {
    char b = static_cast<char>(c);
    if (corpo && (b == '\r' || b == '\n')) {
      if (!dentroTag) continue;
      b = ' ';
    }
    // A CDATA section is a value's text as it stands, its blanks included.
    const bool foraTag = corpo && !dentroTag && !cdata;
    if (foraTag && Branco(b)) {
      if (brancos.size() <= kTextoMaximo) brancos += b;  // more could never be kept
      continue;
    }
    if (foraTag && b != '<' && !texto.empty() && texto.back() != '>') texto += brancos;
    brancos.clear();
    texto += b;
    if (cdata) {
      cdata = !texto.ends_with("]]>");
    } else if (texto.ends_with("<![CDATA[")) {
      cdata = true;
      dentroTag = false;
    } else if (b == '<') {
      dentroTag = true;
    } else if (b == '>') {
      dentroTag = false;
    }
    if (!cdata && texto.ends_with("<ECF>")) {
      texto.clear();
      corpo = true;
      prologoLongo = false;
    }
    if (texto.size() > kTextoMaximo) {
      if (corpo) return std::nullopt;
      // Enough to find "<ECF>"; without one the whole file was the text, and too long.
      prologoLongo = true;
      texto.erase(0, texto.size() - 4);
    }
  }
  if (std::ferror(f.get()) || prologoLongo) return std::nullopt;
  return texto;
}

struct Regiao {
  size_t inicio = 0;
  size_t fim = 0;  // one past the end
};

// The first opening of the tag `nome` in the region: "<" and the whole name, then '>', '/'
// or a blank ("<FORMA" is not found in "<FORMAS", nor "<CONSUMIDOR" in "<CONSUMIDORID").
size_t Abertura(std::string_view t, std::string_view nome, Regiao r) {
  for (size_t p = t.find('<', r.inicio); p != npos && p < r.fim; p = t.find('<', p + 1)) {
    const size_t depois = p + 1 + nome.size();
    if (depois < t.size() && t.compare(p + 1, nome.size(), nome) == 0 &&
        (t[depois] == '>' || t[depois] == '/' || Branco(t[depois])))
      return p;
  }
  return npos;
}

std::string Fecho(std::string_view nome) { return "</" + std::string(nome) + ">"; }

// The Windows-1252 byte of a character reference's code point: printable characters only
// (a control would end a printer's field), and only those the code page has.
char CaractereReferencia(uint32_t ponto) {
  if (ponto < 0x20 || (ponto >= 0x7F && ponto <= 0x9F)) throw TagInvalida{};
  const char byte = platform::Cp1252Of(ponto, '\0');
  if (byte == '\0') throw TagInvalida{};
  return byte;
}

// Text as the application means it: the five predefined entities and the character
// references ("&#233;", "&#xE9;") decoded; any other '&' stays as it stands. A reference
// that is not one, or names a character the printer cannot print, makes the file malformed.
std::string Decodifica(std::string_view valor) {
  static constexpr std::pair<std::string_view, char> kEntidades[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string texto;
  for (size_t i = 0; i < valor.size();) {
    if (valor.substr(i).starts_with("&#")) {
      const bool hexa = i + 2 < valor.size() && (valor[i + 2] == 'x' || valor[i + 2] == 'X');
      const size_t inicio = i + (hexa ? 3 : 2);
      const size_t fim = valor.find(';', inicio);
      const std::string_view digitos =
          fim == npos ? std::string_view{} : valor.substr(inicio, fim - inicio);
      if (digitos.empty() || digitos.size() > 8 ||
          digitos.find_first_not_of(hexa ? "0123456789abcdefABCDEF" : "0123456789") != npos)
        throw TagInvalida{};
      texto += CaractereReferencia(
          static_cast<uint32_t>(std::stoul(std::string(digitos), nullptr, hexa ? 16 : 10)));
      i = fim + 1;
      continue;
    }
    const auto entidade = std::find_if(std::begin(kEntidades), std::end(kEntidades),
                                       [&](const auto& e) { return valor.substr(i).starts_with(e.first); });
    if (valor[i] == '&' && entidade != std::end(kEntidades)) {
      texto += entidade->second;
      i += entidade->first.size();
    } else {
      texto += valor[i++];
    }
  }
  return texto;
}

// A value or an attribute: at most 99 characters, and neither ESC nor 0xFF, which inside a
// command's field the printer would take for another command's start or this one's end.
std::string Limitado(std::string texto) {
  if (texto.size() > kValorMaximo) throw ValorLongo{};
  if (texto.find_first_of("\x1B\xFF") != npos) throw TagInvalida{};
  return texto;
}

struct Elemento {
  std::string valor;
  std::vector<std::pair<std::string, std::string>> atributos;
  size_t fim = 0;  // after its closing tag

  const std::string* Atributo(std::string_view nome) const {
    for (const auto& [n, v] : atributos)
      if (n == nome) return &v;
    return nullptr;
  }
};

// The first element `nome` of the region: its attributes (whole names, whole quoted values),
// its text up to the next '<' without the blanks at its ends, and its closing tag after it.
// Nothing when the region has none; TagInvalida when it is malformed.
std::optional<Elemento> LeElemento(std::string_view t, std::string_view nome, Regiao r) {
  const size_t a = Abertura(t, nome, r);
  if (a == npos) return std::nullopt;
  Elemento e;
  size_t p = a + 1 + nome.size();
  const auto pulaBrancos = [&] {
    while (p < r.fim && Branco(t[p])) ++p;
  };
  for (;;) {
    pulaBrancos();
    if (p >= r.fim) throw TagInvalida{};
    if (t[p] == '>') break;
    if (t.compare(p, 2, "/>") == 0 && p + 2 <= r.fim) {  // an element without text
      e.fim = p + 2;
      return e;
    }
    const size_t inicioNome = p;
    while (p < r.fim && t[p] != '=' && t[p] != '>' && t[p] != '/' && !Branco(t[p])) ++p;
    const std::string_view atributo = t.substr(inicioNome, p - inicioNome);
    pulaBrancos();
    if (atributo.empty() || p >= r.fim || t[p] != '=') throw TagInvalida{};
    ++p;
    pulaBrancos();
    if (p >= r.fim || (t[p] != '"' && t[p] != '\'')) throw TagInvalida{};
    const size_t fimValor = t.find(t[p], p + 1);
    if (fimValor == npos || fimValor >= r.fim) throw TagInvalida{};
    e.atributos.emplace_back(atributo, Limitado(Decodifica(t.substr(p + 1, fimValor - p - 1))));
    p = fimValor + 1;
  }
  ++p;
  // The text up to the next tag; a CDATA section in it is taken as it stands.
  std::string valor;
  size_t menor = t.find('<', p);
  constexpr std::string_view kCdata = "<![CDATA[";
  while (menor != npos && menor < r.fim && t.compare(menor, kCdata.size(), kCdata) == 0) {
    valor += Decodifica(t.substr(p, menor - p));
    const size_t fimCdata = t.find("]]>", menor + kCdata.size());
    if (fimCdata == npos || fimCdata + 3 > r.fim) throw TagInvalida{};
    valor += t.substr(menor + kCdata.size(), fimCdata - menor - kCdata.size());
    p = fimCdata + 3;
    menor = t.find('<', p);
  }
  if (menor == npos || menor >= r.fim) throw TagInvalida{};
  e.valor = Limitado(valor + Decodifica(t.substr(p, menor - p)));
  const std::string fecho = Fecho(nome);
  const size_t f = t.find(fecho, menor);
  if (f == npos || f + fecho.size() > r.fim) throw TagInvalida{};
  e.fim = f + fecho.size();
  return e;
}

// The content of the section opened at `a`, up to its closing tag within the enclosing
// region (empty for a tag closed in itself); a section without its closing tag is malformed:
// a file cut inside it is not a coupon.
Regiao Secao(std::string_view t, std::string_view nome, size_t a, Regiao dentro) {
  const size_t gt = t.find('>', a);
  if (gt == npos || gt >= dentro.fim) throw TagInvalida{};
  if (t[gt - 1] == '/') return {gt + 1, gt + 1};
  const size_t fecho = t.find(Fecho(nome), gt + 1);
  if (fecho == npos || fecho + Fecho(nome).size() > dentro.fim) throw TagInvalida{};
  const Regiao r{gt + 1, fecho};
  // The same tag opened again before this one closed: a section left open.
  if (Abertura(t, nome, r) != npos) throw TagInvalida{};
  return r;
}

// The operations of a coupon, with the tag of each one's answer entry.
enum class Operacao : uint8_t { AbreCupom, VendeItem, IniciaFechamento, EfetuaForma, Consumidor, MsgPromo };
constexpr const char* kEntradas[] = {"ABRECUPOM",   "VENDEITEM",  "INICIAFECHAMENTO",
                                     "EFETUAFORMA", "CONSUMIDOR", "MSGPROMO"};

struct Passo {
  Operacao operacao;
  std::vector<std::string> textos;  // the export's texts in their order
  int casas = 0;                    // an item's decimals
};

// A discount or surcharge's type: 'V' a value ("$"), 'P' a percentage ("%"); any other is
// passed on as it stands, for the sale or the closing to refuse.
std::string TipoValor(const Elemento& e) {
  const std::string* tipo = e.Atributo("tipoad");
  if (tipo == nullptr) return "";
  return *tipo == "V" ? "$" : *tipo == "P" ? "%" : *tipo;
}

// An item's decimals: 2 or 3; any other text is none, which the sale refuses.
int Casas(const std::string& texto) { return texto == "2" ? 2 : texto == "3" ? 3 : 0; }

Elemento Exige(std::string_view t, std::string_view nome, Regiao r) {
  auto e = LeElemento(t, nome, r);
  if (!e) throw TagInvalida{};
  return std::move(*e);
}

// One item, read inside its own VENDEITEM. Without QUANTIDADE it is one unit of type I (the
// type also when the tag has no type); without CUPOMVALORAD it has no discount.
Passo LeItem(std::string_view t, Regiao r) {
  const Elemento codigo = Exige(t, "CODIGO", r);
  const Elemento descricao = Exige(t, "DESCRICAO", r);
  const Elemento aliquota = Exige(t, "ALIQUOTA", r);
  const Elemento unitario = Exige(t, "VALORUNITARIO", r);
  const std::string* casas = unitario.Atributo("casasdecimais");
  if (casas == nullptr) throw TagInvalida{};
  std::string tipoQuantidade = "I", quantidade = "1";
  if (const auto q = LeElemento(t, "QUANTIDADE", r)) {
    if (const std::string* tipo = q->Atributo("tipoquantidade")) tipoQuantidade = *tipo;
    quantidade = q->valor;
  }
  std::string tipoDesconto = "$", desconto = "0";
  if (const auto d = LeElemento(t, "CUPOMVALORAD", r)) {
    tipoDesconto = TipoValor(*d);
    desconto = d->valor;
  }
  return {Operacao::VendeItem,
          {codigo.valor, descricao.valor, aliquota.valor, tipoQuantidade, quantidade,
           unitario.valor, tipoDesconto, desconto},
          Casas(*casas)};
}

// The closing section: the start of closing and the payments. Moves the scanning position.
void LeFechamento(std::string_view t, Regiao r, size_t& cursor, std::vector<Passo>& plano) {
  cursor = r.inicio;
  if (const size_t i = Abertura(t, "INICIAFECHAMENTO", {cursor, r.fim}); i != npos) {
    const Regiao ri = Secao(t, "INICIAFECHAMENTO", i, r);
    cursor = ri.inicio;
    // Without its amount and kind the start of closing is left out.
    const auto valor = LeElemento(t, "FECHAVALORAD", ri);
    if (const std::string* ad = valor ? valor->Atributo("ad") : nullptr) {
      plano.push_back(
          {Operacao::IniciaFechamento, {*ad, TipoValor(*valor), valor->valor}});
      cursor = valor->fim;
    }
  }
  const size_t e = Abertura(t, "EFETUAFORMA", {cursor, r.fim});
  if (e == npos) return;
  const Regiao re = Secao(t, "EFETUAFORMA", e, r);
  // Each payment is a FORMA and its VALORFORMA, up to the next FORMA.
  for (size_t p = Abertura(t, "FORMA", re); p != npos;) {
    const size_t proxima = Abertura(t, "FORMA", {p + 1, re.fim});
    const Regiao rp{p, std::min(proxima, re.fim)};
    const Elemento forma = Exige(t, "FORMA", rp);
    const Elemento valor = Exige(t, "VALORFORMA", rp);
    const std::string* descricao = forma.Atributo("descricao");
    if (descricao == nullptr) throw TagInvalida{};
    plano.push_back({Operacao::EfetuaForma, {forma.valor, valor.valor, *descricao}});
    cursor = std::max(forma.fim, valor.fim);
    p = proxima;
  }
}

// The operations in the order they are made, read from the whole coupon before any is
// made. TagInvalida (a required tag missing or malformed, a section not closed, the coupon
// cut before its end) and ValorLongo leave at once: nothing is made.
std::vector<Passo> LePlano(std::string_view t) {
  std::vector<Passo> plano;
  const Regiao tudo = Secao(t, "CUPOMFISCAL", Abertura(t, "CUPOMFISCAL", {0, t.size()}),
                            {0, t.size()});
  size_t cursor = tudo.inicio;
  const auto adiante = [&] { return Regiao{cursor, tudo.fim}; };
  if (const size_t a = Abertura(t, "ABRECUPOM", tudo); a != npos) {
    const Regiao r = Secao(t, "ABRECUPOM", a, tudo);
    const auto cpf = LeElemento(t, "ABRECUPOMID", r);
    plano.push_back({Operacao::AbreCupom, {cpf ? cpf->valor : ""}});
    cursor = cpf ? cpf->fim : r.inicio;
  }
  for (size_t v; (v = Abertura(t, "VENDEITEM", adiante())) != npos;) {
    const Regiao r = Secao(t, "VENDEITEM", v, tudo);
    plano.push_back(LeItem(t, r));
    cursor = r.fim;
  }
  if (const size_t f = Abertura(t, "FECHACUPOM", adiante()); f != npos)
    LeFechamento(t, Secao(t, "FECHACUPOM", f, tudo), cursor, plano);
  if (const size_t c = Abertura(t, "CONSUMIDOR", adiante()); c != npos) {
    const Regiao r = Secao(t, "CONSUMIDOR", c, tudo);
    std::vector<std::string> consumidor(3, "-");  // name, address, document
    cursor = r.inicio;
    for (size_t n = 0; const auto id = LeElemento(t, "CONSUMIDORID", {cursor, r.fim}); ++n) {
      if (n < consumidor.size()) consumidor[n] = id->valor;
      cursor = id->fim;
    }
    plano.push_back({Operacao::Consumidor, std::move(consumidor)});
  }
  // The end of closing is always made, with an empty message when there is none.
  const auto mensagem = LeElemento(t, "MSGPROMO", adiante());
  plano.push_back({Operacao::MsgPromo, {mensagem ? mensagem->valor : ""}});
  return plano;
}

// A payment that names a description of more than one character takes the form's
// description variant.
bool ComDescricao(const Passo& p) { return p.textos[2].size() > 1; }

int Executa(const Passo& p) {
  const auto a = [&](size_t i) { return p.textos[i].c_str(); };
  switch (p.operacao) {
    case Operacao::AbreCupom:
      return Kestro_FI_AbreCupom(a(0));
    case Operacao::VendeItem:
      return Kestro_FI_VendeItem(a(0), a(1), a(2), a(3), a(4), p.casas, a(5), a(6), a(7));
    case Operacao::IniciaFechamento:
      return Kestro_FI_IniciaFechamentoCupom(a(0), a(1), a(2));
    case Operacao::EfetuaForma:
      if (ComDescricao(p)) return Kestro_FI_EfetuaFormaPagamentoDescricaoForma(a(0), a(1), a(2));
      return Kestro_FI_EfetuaFormaPagamento(a(0), a(1));
    case Operacao::Consumidor:
      return Kestro_FI_IdentificaConsumidor(a(0), a(1), a(2));
    case Operacao::MsgPromo:
      return Kestro_FI_TerminaFechamentoCupom(a(0));
  }
  return 0;
}

// The arguments of every step, through the readers of the export each step calls, before
// the first one is made: a coupon is not opened to be refused at its third item.
std::optional<int> ConferePlano(const std::vector<Passo>& plano) {
  for (const Passo& p : plano) {
    std::vector<std::string> textos = p.textos;
    const char* exportacao = nullptr;
    switch (p.operacao) {
      case Operacao::VendeItem:
        exportacao = "Kestro_FI_VendeItem";
        textos.insert(textos.begin() + 5, std::to_string(p.casas));
        break;
      case Operacao::IniciaFechamento:
        exportacao = "Kestro_FI_IniciaFechamentoCupom";
        break;
      case Operacao::EfetuaForma:
        exportacao = ComDescricao(p) ? "Kestro_FI_EfetuaFormaPagamentoDescricaoForma"
                                     : "Kestro_FI_EfetuaFormaPagamento";
        break;
      default:
        continue;
    }
    if (auto r = kestro::xml::ConfereArgumentosPasso(exportacao, textos)) return r;
  }
  return std::nullopt;
}

// One answer entry: the result, and ACK 6, ST1 0, ST2 0 for a success, else the printer's.
void AnexaEntrada(std::string& resposta, Operacao operacao, int resultado) {
  const kestro::RetornoECF e = resultado == 1 ? kestro::RetornoECF{} : kestro::RetornoAtual();
  const std::string tag = kEntradas[static_cast<size_t>(operacao)];
  const auto campo = [&](const char* nome, int valor) {
    resposta += std::string("<") + nome + ">" + std::to_string(valor) + "</" + nome + ">\r\n";
  };
  resposta += "<" + tag + ">\r\n";
  campo("RET", resultado);
  campo("ACK", e.ack);
  campo("ST1", e.st1);
  campo("ST2", e.st2);
  resposta += "</" + tag + ">\r\n";
}

// The answer file: "Ret" and the input's name, in the input's folder.
std::string NomeRetorno(std::string_view entrada) {
  const size_t barra = entrada.find_last_of("\\/");
  const size_t nome = barra == npos ? 0 : barra + 1;
  return std::string(entrada.substr(0, nome)) + "Ret" + std::string(entrada.substr(nome));
}

// Written under a temporary name and put in place only once whole.
bool GravaRetorno(const std::string& caminho, const std::string& resposta) {
  platform::SweepBeside(caminho);  // what a writer killed here left
  platform::WholeFile f;
  return f.Open(caminho) && f.Write(resposta) && f.Commit();
}

}  // namespace

KESTRO_EXPORT int Kestro_XML_Send(const char* caminho) {
  if (caminho == nullptr || caminho[0] == '\0') return kMalformado;
  // An earlier coupon's answer would be read as this one's: it goes before anything else,
  // so that a coupon refused, or one whose answer cannot be written, leaves none.
  const std::string retorno = NomeRetorno(caminho);
  if (!platform::RemoveFile(retorno) &&
      (platform::FileExists(retorno) || platform::FolderExists(retorno)))
    return kSemRetorno;
  const auto texto = LeArquivo(caminho);
  if (!texto) return kMalformado;
  // A file without a whole coupon (empty, cut before its end, another root) is not one.
  std::vector<Passo> plano;
  try {
    plano = LePlano(*texto);
  } catch (const TagInvalida&) {
    return kMalformado;
  } catch (const ValorLongo&) {
    return kMalformado;
  }
  if (auto r = ConferePlano(plano)) return *r;
  // The operations in order, up to the first the printer or the driver did not take: a
  // coupon whose item or payment was refused is not closed over it.
  std::string resposta = "<CUPOMFISCAL>\r\n";
  std::optional<int> recusa;
  for (const Passo& p : plano) {
    int r = Executa(p);
    // A step the printer refused is no success, whatever StatusFuncao makes the export
    // return: the coupon ends there with -27, and its entry carries the printer's status.
    if (r == 1 && !kestro::fi::Aceito(r)) r = kRecusado;
    AnexaEntrada(resposta, p.operacao, r);
    if (!kestro::fi::Aceito(r)) {
      recusa = r;
      break;
    }
  }
  resposta += "</CUPOMFISCAL>\r\n";
  const bool gravado = GravaRetorno(retorno, resposta);
  if (recusa) return *recusa;
  return gravado ? 1 : kSemRetorno;
}
