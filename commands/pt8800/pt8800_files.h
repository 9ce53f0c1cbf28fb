// The PT8800 data files: where each one lies, the .plu kinds (record length, header line,
// key field) and the line reader, shared by the file exports and the transfers.
#pragma once
#include <cstddef>
#include <istream>
#include <optional>
#include <string>

namespace kestro::pt8800 {

enum class Arquivo { Produtos, Usuarios, Convenios, ProdutosVendidos, R60MA, R60D, R60R };

// The folder value followed by the file name; nullopt when together they pass 99 characters.
std::optional<std::string> NomeArquivo(Arquivo arquivo);

// A .plu kind: a header line, then records, every line of the record length with CR LF.
struct TipoPlu {
  Arquivo arquivo;
  const char* nome;         // "PRODUTO", "USUARIO", "CONVENIO", "PRODUTOSVENDIDOS"
  std::size_t registro;     // record length with CR LF
  const char* cabecalho;    // header name text, 25 characters
  const char* complemento;  // the header's filler text; blanks fill it to the record length
  std::size_t chave;        // key field: offset and width
  std::size_t larguraChave;
  const char* semChave;      // trace of a change without a key
  const char* alterado;      // trace of a change made
  const char* naoEncontrado; // trace of a key not found
};
const TipoPlu& Plu(Arquivo arquivo);

// The header line without its CR LF: name text, the count, "00001", the count, the filler.
std::string MontaHeaderArquivo(const TipoPlu& tipo, int quantidade);

// Closes the files the list cursors hold (library unload); the next listing starts anew.
void FechaCursores();

// The next line through its CR LF, at most max bytes; empty at the end of the file.
std::string LeLinha(std::istream& arquivo, std::size_t max);

}  // namespace kestro::pt8800
