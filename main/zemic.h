// The exchange containers of the companion program Zemic: chunks of a 32-bit
// little-endian length and that many bytes (BlocoArquivo); ".MF" (identification, kind
// header, image), ".MFD" (the two streams and the status member) and ".RZ" (a plain copy of
// the frames). The export of one stored set and the import of one container into ".\mfd\",
// each giving the status its row shows.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "main/componentes.h"

namespace kestro::ordalix {

using Identificacao = std::array<char, 60>;

// Appends a chunk to the file (created when missing); only the bytes when `semTamanho`.
bool GravaBloco(const std::string& arquivo, const void* dados, uint32_t tamanho, bool semTamanho);
// Chunk n (from 1), at most `maximo` bytes of it. nullopt when the file does not open, a
// length is cut, a chunk reaches past the end of the file, or its bytes are not all there.
std::optional<std::string> LeBloco(const std::string& arquivo, int n, size_t maximo);
// The whole file appended as a chunk (or bare); false when it does not open or read, is
// empty, or does not fit a chunk.
bool AnexaArquivo(const std::string& container, const std::string& arquivo, bool semTamanho);
// Chunk n written whole as the file `destino` (created or overwritten).
bool ExtraiBloco(const std::string& destino, const std::string& container, int n);
// Puts a 60-byte chunk in front of the container (through ".\temp\tmp.bin").
bool InsereCabecalho(const Identificacao& id, const std::string& container);
// Bytes 20 to 39 and 144 to 163 of ".\mfd\" + base + ".4" as identification bytes 0 to 19
// and 30 to 49; false when the image has fewer than 256 bytes.
bool LeIdentificacaoMF(Identificacao& id, const std::string& base);

// The replace question: the text, answered with platform::kIdYes, kIdNo or kIdCancel.
using Pergunta = std::function<int(const std::string& texto)>;

// A container's name: the folder text joined as typed, the last six characters of the set's
// name, "_20" and the list's date ("dd/MM/yy hh:mm:ss") as yyMMdd "_" hhmmss, the extension.
std::string NomeContainer(const std::string& pasta, const std::string& base, const std::string& data,
                          const std::string& extensao);

struct ResultadoLinha {
  std::string status;
  bool interrompe = false;  // Cancel at the question: the run ends here
  bool importado = false;
  std::string armazenado;  // import: the stored set's name shown in its row
};

// Exports the stored set `base` of kind `tipo` ("MF", "MFD", "TDM", "RZ") with the list's
// date into the folder text: "Exportado", "Arquivo já exportado", "Interrompido" or "Erro n - "
// with the file it could not read or write and the cause; "Falha: " and the refusal when
// ".\mfd\" is a folder others may change. Each container is written whole before it takes its
// name: a failed export leaves the earlier one as it was.
ResultadoLinha ExportaConjunto(const std::string& pasta, const std::string& base, const std::string& tipo,
                               const std::string& data, const Pergunta& pergunta);

// Imports the container `caminho` of type "MF", "MFD" or "RZ" into ".\mfd\", asking before
// replacing a stored file (`nomeLinha` is the row's container name, shown in the question).
// The names it makes are checked: an accepted model and a serial of letters and digits. The
// work folder and ".\mfd\" are checked as a run checks them: "Falha: " and the refusal.
ResultadoLinha ImportaContainer(Driver& driver, const std::string& caminho, const std::string& tipo,
                                const std::string& nomeLinha, const Pergunta& pergunta);

}  // namespace kestro::ordalix
