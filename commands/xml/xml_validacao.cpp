// The well-formedness check of a coupon file, on libxml2. The file is read here and handed
// to the parser in pieces; the parser loads no DTD, substitutes no entity and has no
// network, so nothing outside the file is fetched or opened.
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "commands/xml/xml_exports.h"
#include "platform/paths.h"

namespace {

using Arquivo = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

struct LiberaContexto {
  void operator()(xmlParserCtxtPtr c) const {
    if (c->myDoc != nullptr) xmlFreeDoc(c->myDoc);
    xmlFreeParserCtxt(c);
  }
};
using Contexto = std::unique_ptr<xmlParserCtxt, LiberaContexto>;

// Line `numero` (from 1) of the file, without its end; at most a screen line of it.
std::string Linha(const std::string& caminho, int numero) {
  constexpr size_t kMaximo = 256;
  Arquivo f(std::fopen(caminho.c_str(), "rb"), &std::fclose);
  std::string linha;
  if (!f) return linha;
  int atual = 1;
  for (int c; (c = std::getc(f.get())) != EOF && atual <= numero;) {
    if (c == '\n') {
      ++atual;
    } else if (atual == numero && c != '\r' && linha.size() < kMaximo) {
      linha += static_cast<char>(c);
    }
  }
  return linha;
}

void Falha(const char* texto) { std::fprintf(stderr, "%s, last error %d\n", texto, errno); }

}  // namespace

KESTRO_EXPORT int Kestro_XML_Validate() {
  const std::string caminho = platform::ResolvePath(kestro::kArquivoValidado);
  Arquivo f(std::fopen(caminho.c_str(), "rb"), &std::fclose);
  if (!f) {
    Falha("Couldn't open stream on URL");
    return 0;
  }
  xmlInitParser();
  Contexto ctxt(xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, caminho.c_str()));
  if (!ctxt) {
    Falha("CoCreateInstance Failed");
    return 0;
  }
  // No XML_PARSE_DTDLOAD, XML_PARSE_NOENT, XML_PARSE_DTDVALID or XML_PARSE_XINCLUDE: the
  // external subset and external entities stay unread. Errors are taken, not printed.
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  char bloco[4096];
  size_t n = 0;
  while (ctxt->wellFormed && (n = std::fread(bloco, 1, sizeof bloco, f.get())) > 0)
    xmlParseChunk(ctxt.get(), bloco, static_cast<int>(n), 0);
  const bool lido = !std::ferror(f.get());
  if (ctxt->wellFormed) xmlParseChunk(ctxt.get(), nullptr, 0, 1);
  if (!lido) {
    Falha("Couldn't open stream on URL");
  } else if (ctxt->wellFormed) {
    std::printf("%s : XML File is well formed \r\n", kestro::kArquivoValidado);
  } else {
    const xmlError* erro = xmlCtxtGetLastError(ctxt.get());
    std::string mensagem = erro != nullptr && erro->message != nullptr ? erro->message : "";
    while (!mensagem.empty() && (mensagem.back() == '\n' || mensagem.back() == '\r'))
      mensagem.pop_back();
    const int numero = erro != nullptr ? erro->line : 0;
    std::printf("%s : Error on line %d. %s %s\r\n", kestro::kArquivoValidado, numero,
                mensagem.c_str(), Linha(caminho, numero).c_str());
  }
  std::fflush(stdout);
  return 0;
}
