// The decoder's listing output: "MFD.txt" or the numbered parts "MFDsplit\MFD_nnn.txt"
// with their index "MFD_000.txt", the 48-column line writer and its modes, and the trims.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestro::mfd {

inline constexpr int kColunas = 48;
inline constexpr uint64_t kLimiteParte = 31457280;  // a part is closed once it passes 30 MiB

// Decode set-up: divide 0 writes "MFD.txt" only; otherwise parts only, from part 1.
void IniciaSaida(uint8_t divide);
// Split bookkeeping before every record (divide on): opens the index, notes the part's
// first COO (when the decoder says it lies in the asked interval) and last COO, and
// closes the part at the next write once it passed the limit.
void ControlePartes(const char* pasta, int32_t coo, bool cooNoIntervalo);
// End of a decode (also after an abort): the index's last line, then every file closed. Each
// file takes its name only when whole: the decode `concluida` (its input read to the end)
// and no listing failure; else the names stay as they were (parts named earlier stay).
// False when a listing file could not be created, written or closed in this decode.
bool FechaSaida(bool concluida);
// While set, no listing file is made nor written (a decode's first pass, which only checks).
void SuspendeListagem(bool suspensa);
// Lines of records the decoder still holds wait with them: from RetemListagem on, what is
// written (line ends as they were then, part bookkeeping included) is kept until
// LiberaListagem writes it, or DescartaListagem / DescartaListagemDesde drops it.
// FechaSaida writes what is still held.
struct PosicaoListagem {
  size_t bytes = 0;
  size_t eventos = 0;
  size_t registros = 0;
};
void RetemListagem();
// A record opens: its lines are held (RetemListagem), and where they start is returned
// (PosicaoRetida); its items start at this queue index. Its lines, once let go, wait until
// the consumer is done with its items, and are dropped when the consumer withdraws its
// document. One call per record.
PosicaoListagem RegistroNaListagem(uint32_t primeiroItem);
PosicaoListagem PosicaoRetida();
void DescartaListagemDesde(PosicaoListagem desde);
void LiberaListagem();
void DescartaListagem();
// The first listing failure of this decode as the text of item 888; empty while none.
const std::string& ErroSaida();

// Listing lines are written only while GravacaoAtiva is 1.
int32_t GravacaoAtiva();
void DefineGravacaoAtiva(int32_t valor);
// 1: a line ends with "}\r\n"; otherwise "\r\n".
int32_t ModoTerminador();
void DefineModoTerminador(int32_t valor);
int32_t NumeroParte();
// Size past which a part is closed (kLimiteParte); tests lower it.
void DefineLimiteParte(uint64_t bytes);

// "pasta" is the decoder's output folder text, ending with its separator.
int Kestro_MFD_GravaTexto(const char* pasta, const void* dados, int count);
int Kestro_MFD_GravaLinhas(const char* pasta, const char* texto, int modo);
// The same for a text of known length (no NUL inside).
int GravaLinhasTexto(const char* pasta, std::string_view texto, int modo);
int Kestro_MFD_GravaLinha(const char* pasta, const char* texto);
void Kestro_MFD_LinhaEmBranco(const char* pasta);

// Blanks, tabs and CR off both ends / off the end (the first character always stays).
void Kestro_Util_RetiraEspacos(char* texto);
void Kestro_Util_RetiraEspacosDireita(char* texto);
int Kestro_MFD_CopiaSemBrancosEsquerda(char* saida, const char* texto);

}  // namespace kestro::mfd
