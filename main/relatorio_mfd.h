// The damage and loss report of a capture set, from its 52-byte status member ".3"
// (StatusLeituraMFD: thirteen little-endian 32-bit words), and the warnings of a decode
// that met a capture cut or damaged.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// The texts of the report (each front end has its own spelling).
struct TextosRelatorio {
  const char* danificada;  // flag 0x100
  const char* perda;       // flag 0x400 without 0x100
  const char* troca;       // flag 0x800; null: not reported
};
extern const TextosRelatorio kTextosOrdalix;

// nullopt when there is no report (not 52 bytes, flags below 0x8100); else its text, which
// may be empty.
std::optional<std::string> RelatorioStatusMFD(std::string_view conteudo, const TextosRelatorio& textos);
// The report of the member ".3" of a set in a folder.
std::optional<std::string> RelatorioConjunto(const std::string& pasta, const std::string& base,
                                             const TextosRelatorio& textos);

// KestroDec's Kestro_MFD_DanosDecodificacao: what the last decode met in its input.
using DanosDecodificacao = std::function<int(int32_t* fluxoCortado, int64_t* byteCorte, int64_t* bytesIgnorados,
                                             int64_t* primeiroIgnorado, char* avisos, int32_t tamanho)>;
// Its report as warning lines ("ATENCAO: ..."), one each, naming the members the two streams
// came from rather than the work copies the decoder read: the stream cut and its offset,
// the bytes of stream 1 skipped, the decoder's other warnings (damaged fields, marks and record
// types, records withdrawn). Empty when there was none.
std::vector<std::string> AvisosDanosCaptura(const DanosDecodificacao& danos, const std::string& membro1,
                                            const std::string& membro2);

// A Z reduction of the fiscal-memory image, as its E12 record gives it.
struct ReducaoImagem {
  std::string crz, coo, data;  // six digits, six digits, yyyymmdd (of the movement)
  // The decode's count reached its COO: the tape held it, and the decode's damage withdrew it
  // (told so only after damage the decode reported).
  bool lidaNaFita = false;
};
// The field that asks the image's record run for every reduction: its E12.txt lists them all.
std::array<char, 20> CampoTodasReducoes();
// The image's reductions (E12 records of a run over every reduction) inside the detail tape's
// reading interval (the field LeDatasMFD fills from the tape's header: COO, movement date or
// CRZ) later than the last the tape's records hold (E16 "RZ" of "Ato.txt"): the tape was cut
// before them, though no record of it was cut.
std::vector<ReducaoImagem> ReducoesAlemDaFita(std::istream& registrosImagem, std::istream& registrosFita,
                                              const std::array<char, 20>& intervalo);
// The same from E12.txt of the image's record folder and "Ato.txt" of a work folder.
std::vector<ReducaoImagem> ReducoesAlemDaFitaNaPasta(const std::string& pasta, const std::string& pastaImagem,
                                                     const std::array<char, 20>& intervalo);
// The warning for the first of them, naming the tape's first member (the file at caminho1) and
// where it ends; after damage the decode reported, which tells where it was lost, no cut is
// named.
std::string AvisoReducaoAusente(const ReducaoImagem& r, const std::string& membro1, const std::string& caminho1,
                                bool danificada);
// The same naming every one of them.
std::string AvisoReducaoAusente(const std::vector<ReducaoImagem>& reducoes, const std::string& membro1,
                                const std::string& caminho1, bool danificada);

// The COOs a reading by COO asks for after the tape's last document (ultimoCoo: the decoder's
// COO counter at the decode's end) that the image shows the printer issued (a reduction after
// the tape's last one with a later COO): the tape was cut before its reading's end, between two
// records and before any reduction the interval holds. None for a reading by date or CRZ.
struct CoosAusentes {
  std::string primeiro, ultimo;  // six digits each
  ReducaoImagem prova;           // the image's reduction that shows them issued
};
std::optional<CoosAusentes> CoosAlemDaFita(std::istream& registrosImagem, std::istream& registrosFita,
                                           const std::array<char, 20>& intervalo, int64_t ultimoCoo);
// What the tape lacks beside the image, from E12.txt of the image's record folder and
// "Ato.txt" of a work folder: the reductions of ReducoesAlemDaFita, else the COOs of
// CoosAlemDaFita (ultimoCoo below 0: unknown, none).
struct FaltasDaFita {
  std::vector<ReducaoImagem> reducoes;
  std::optional<CoosAusentes> coos;
};
FaltasDaFita FaltasDaFitaNaPasta(const std::string& pasta, const std::string& pastaImagem,
                                 const std::array<char, 20>& intervalo, int64_t ultimoCoo);
// The warning for them (empty when there are none), as AvisoReducaoAusente.
std::string AvisoFaltasDaFita(const FaltasDaFita& faltas, const std::string& membro1, const std::string& caminho1,
                              bool danificada);

// The tape's tax rates against the image's: a rate the tape's records (the items' E15 and the
// reductions' E13 of "Ato.txt" in a work folder) take at a position of the rate table where the
// image's reductions (E13.txt of its record folder) name another one. The printer never
// reprograms a position, so the tape read its table wrong: one warning per rate, naming the
// tape's first member (the file at caminho1) and the byte of the header's entry where the
// header holds the rate the tape used. A position the image does not name is not judged (it
// may have been programmed after the image's last reduction).
// A position in mantidas ("01" to "16") is one where the tape's rate was kept against the
// image's, already told.
std::vector<std::string> AvisosAliquotasNaPasta(const std::string& pasta, const std::string& pastaImagem,
                                                const std::string& membro1, const std::string& caminho1,
                                                const std::set<std::string>& mantidas = {});

}  // namespace kestro
