// The newer detail-tape decoder's one static record: counters, printer data, listing flags,
// interval and split state, the two text stores and the sink it writes through. The decoder
// fills it; the listing, header and report writers and the printer-data exports read it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mfd/guarda_textos.h"

namespace kestro {

class SaidaDecodificador;

// Document counters, in the decoder's order; the counters reset (type 20) clears them all.
struct ContadoresDocumento {
  int32_t COO = 0;
  int32_t GNF = 0;
  int32_t GRG = 0;
  int32_t CCF = 0;
  int32_t CDC = 0;
  int32_t CRO = 0;
  int32_t CFD = 0;
  int32_t CRZ = 0;
  int32_t CER = 0;
  int32_t CFC = 0;              // cancelled fiscal coupons
  int32_t CanceladosNaoFiscais = 0;
  int32_t NumeroItem = 0;       // item number of the open fiscal coupon
  std::string Trabalho;         // 8-character work text used while parsing counters
};

// Six-character zero-filled texts that Kestro_MFD_IncrementaContador and the GNF title rewrite.
struct TextosContadores {
  std::string COO = "000000";
  std::string GNF = "000000";
  std::string CCF = "000000";
  std::string GRG = "000000";
  std::string CRZ = "000000";
  std::string CFC = "000000";
  std::string CERCancelados = "000000";  // shared by CER and the cancelled non-fiscal counter
};

// A name of the three name tables and the statements that back it: the header, a name's record
// and each printer data that restated it. Two statements that differ, one each, tie: the name
// in force stays blank until a further one decides.
struct NomeTestemunhado {
  std::string nome, rival;
  int32_t votos = 0, votosRival = 0;
  // Where the last statement of each starts in stream 2 (0: not known), to name both in a tie.
  uint64_t inicio = 0, inicioRival = 0;
};

// Printer data of the stream header and of the printer-data records. Texts are kept within
// their room (terminator included) by the decoder with Atribui.
struct DadosImpressoraMFD {
  static constexpr size_t kSalaOperador = 21, kSalaLoja = 5, kSalaTextoDono = 256,
                          kSalaTabelaGT = 11, kSalaMoeda = 3, kSalaNomeTotalizador = 16,
                          kSalaNomeRelatorio = 17, kSalaNomeForma = 17, kSalaSerieMFD = 22,
                          kSalaNumeroSerie = 30, kSalaInscricao = 21, kSalaPromocional = 85,
                          kSalaCodigoImpressora = 12;

  std::string Operador, Loja, RazaoSocial, NomeFantasia, Endereco, TabelaGT, Moeda;
  std::array<std::string, 21> NomesTotalizadores;    // slots 0 to 20
  std::array<std::string, 21> NomesRelatorios;       // slot 1 "Gerencial X"
  std::array<std::string, 22> NomesFormasPagamento;  // slot 1 "Dinheiro", slot 21 "TROCO"
  std::string NumeroSerieMFD, NumeroSerie, CNPJ, IE, IM;
  std::string TextoPromocional;  // two halves of 42 characters
  std::string UFBilhete;         // state code shown by the passenger ticket
  std::string CodigoImpressora;  // model name
  std::array<char, 7> Flags{'0', '0', '0', '0', '0', '0', '0'};  // HorarioVerao first
  std::string NumeroECF;         // 3 digits
  std::string Versao;            // 6 digits
  std::array<char, 2> CasasDecimais{'0', '0'};  // quantity, unit price
  std::array<std::string, 17> TabelaAliquotas;  // entries 1 to 16: kind digit and 4-digit rate
  std::string GTInicioDia;       // grand total in hundredths, at most 18 digits
  std::string GTTrabalho;        // working copy used by the document footers
  char Logomarca = '0';          // header digit after GTInicioDia, read by the owner header
  std::string NumeroUsuario = "00";
  std::string Marca = std::string(20, ' ');
  std::string DataSb = "00000000", DataUsr = "00000000";  // yyyymmdd
  std::string HoraSb = "000000", HoraUsr = "000000";
  std::string CROUsr = "000";
  std::string LeituraIni, LeituraFim;  // 8 characters: '0' COO, '2' date, other CRZ
  std::string LimiteFormasPagamento = "21";  // payment means above it are marked "v "
  std::string Tempo;             // opening time stamp of the last fiscal coupon
  int32_t GrupoModelo = 1;       // 1 for the model codes 10052 to 10054
  // The statements behind the names in force, kept with them so a withdrawn record's go too;
  // taken from the names in force at the first printer data or name record (the header's,
  // once its damaged texts are blanked: a blank states nothing).
  bool TestemunhasIniciadas = false;
  std::array<NomeTestemunhado, 21> TestemunhasTotalizadores, TestemunhasRelatorios;
  std::array<NomeTestemunhado, 22> TestemunhasFormas;
  // Fields only the Z-report layout carries (and outputs no record fills).
  std::string TextoReservado1, TextoReservado2, TextoReservado3;
  std::string CampoImpressoraZ, DigitoZ1, DigitoZ2, AberturaZ;

  char HorarioVerao() const { return Flags[0]; }
  bool EmHorarioVerao() const { return Flags[0] == '1'; }

  // Copies text into a field of the given room (terminator included), cut to fit.
  static void Atribui(std::string& campo, std::string_view texto, size_t sala);
};

// State of the open fiscal coupon that the grand-total step puts back.
struct EstadoCupom {
  std::string TotalTexto;       // decimal digits of the coupon's total
  double Total = 0.0;
  uint32_t SomaPagamentos = 0;  // cents
  int32_t QuantidadePagamentos = 0;
  int32_t PagamentosComNota = 0;
  bool LinhaTotalEscrita = false;
  char TipoImpostoItem = 0;     // '1' ICMS, '2' ISSQN, 0 for a totalizer code
};

// What a decode met in its input that cost data: a stream that ended inside a record (the
// record was dropped), bytes of stream 1 skipped to find the next sync mark (the records in
// them were lost), and values with no place in their table. Set at each decode's set-up and
// read after its end (the end item and the front ends' report).
struct DanosEntrada {
  int32_t FluxoCortado = 0;     // 1 or 2: the stream whose read ran past its end; 0 none
  uint64_t ByteCorte = 0;       // offset at which that stream ended
  uint64_t BytesIgnorados = 0;  // bytes of stream 1 skipped, all together
  uint64_t PrimeiroIgnorado = 0;  // offset of the first of them
  // Other warnings, one line each ("COO 000123: ..."). A byte 0x01 or 0x02 in a line stands
  // for the name of the member stream 1 or stream 2 came from, which the decoder does not know.
  std::vector<std::string> Avisos;
  uint32_t AvisosOmitidos = 0;      // warnings beyond those kept

  static constexpr size_t kMaximoAvisos = 6;
  bool Algum() const { return FluxoCortado != 0 || BytesIgnorados != 0 || !Avisos.empty(); }
};

// A warning line with the members' names in place of their marks 0x01 and 0x02.
std::string NomeiaMembros(std::string_view aviso, std::string_view membro1, std::string_view membro2);

// The names of the capture members the user gave, for the next decode's warnings (empty: the
// work files' own). A decode takes them at its set-up, leaving none for the one after it.
// Given the stream-1 file it reads: when the user named the members and the streams were
// decompressed from a frames file, the warnings name that file's bytes instead.
void DefineNomesMembros(std::string membro1, std::string membro2);
void TomaNomesMembros(std::string_view fluxo1 = {});
// A warning line whose places are bytes of streams decompressed from frames: the byte named
// after each member mark (0x01, 0x02) becomes the frames file's bytes of the blocks that hold
// it ("\x01, byte N" reads "\x01, bytes A a B"); the marks stay. Unchanged for other decodes.
std::string NomeiaNosQuadros(std::string_view aviso);
// The cut line of the running (or last) decode in the frames file's bytes, with its member's
// mark ("captura cortada em \x01, bytes A a B"); empty when the frames' own note names that
// place (the stream ends where they were cut); none when its streams came from no frames.
std::optional<std::string> CorteNosQuadros(int fluxo, uint64_t byte);
// The line of stream-1 bytes skipped, from primeiro on, in the frames file's bytes with its
// member's mark; none when the streams came from no frames.
std::optional<std::string> IgnoradosNosQuadros(uint64_t primeiro, uint64_t quantos);
// The printer's serial as a source beside the tape states it (the fiscal-memory image's
// fabrication number), for the next decode only, taken with the members' names; empty: none.
void DefineSerieDeclarada(std::string serie);
std::string SerieDeclarada();
// The fiscal-memory image's member beside the next decode's capture, as the user has it (a
// set's ".4"), taken with the members' names: a warning whose cross-check is the image names
// it. Empty: none named.
void DefineNomeImagem(std::string membro);
std::string NomeDaImagem();
// The rate table of the fiscal-memory image beside the next decode's capture: per slot its
// kind digit and four digits, empty where the image names none. For that decode only, taken
// at its set-up as the members' names are.
void DefineAliquotasImagem(const std::array<std::string, 16>& tabela);
// The same image's last reduction, its CRZ and COO, where the image shows the COO never
// wrapped up to it (0, 0: none). Taken with the rate table.
void DefineContagemImagem(int32_t crz, int32_t coo);
// The decimals (quantity, unit price) every decimals event of the same image states, as the
// header writes them ("32"); empty where it states none or its events disagree. Taken with
// the rate table.
void DefineCasasImagem(std::string casas);
const std::string& CasasImagemAtuais();
void TomaAliquotasImagem();
std::pair<int32_t, int32_t> ContagemImagemAtual();
// The same image's reductions with the day's total of non-fiscal operations each states (in
// cents; -1 where it holds none), in its order, and its partial totals by the index an item
// names them with, from 01 (-1 where it holds none). Taken with the rate table.
inline constexpr size_t kParciaisImagem = 28;
struct NaoFiscalDaImagem {
  int32_t crz = 0, coo = 0;
  int64_t total = -1;
  std::array<int64_t, kParciaisImagem> parciais = Desconhecidos();
  static std::array<int64_t, kParciaisImagem> Desconhecidos() {
    std::array<int64_t, kParciaisImagem> a;
    a.fill(-1);
    return a;
  }
};
void DefineNaoFiscaisImagem(std::vector<NaoFiscalDaImagem> reducoes);
// Their partial totals, kParciaisImagem for each of the reductions given, in their order;
// false (none taken) when they are not as many.
bool DefineParciaisImagem(const int64_t* parciais, size_t reducoes);
const std::vector<NaoFiscalDaImagem>& NaoFiscaisImagemAtuais();
// The running decode's (all empty when none was given).
const std::array<std::string, 16>& AliquotasImagemAtuais();
// The member stream 1 or 2 of the running (or last) decode came from, or the work file's name.
std::string NomeDoMembro(int fluxo, std::string_view arquivo);

struct EstadoDecodificador {
  std::array<char, 700> BufferLeitura{};
  std::string BufferItem;
  std::array<char, 2000> LinhaSaida{};

  // Stream positions, progress and FimDaEntrada live with the stream readers (fluxo_mfd.h);
  // the part files and their index with the line writer (saida_mfd.h).

  // Listing output.
  int32_t GravacaoAtiva = 0;
  int32_t ModoTerminador = 0;  // 1: "}\r\n", otherwise "\r\n"
  SaidaDecodificador* Saida = nullptr;  // not owned; the decoder installs it at set-up

  // Interval.
  int32_t TipoIntervaloMFD = 0;  // 0 none, 1 COO, 2 date, 3 CRZ
  uint8_t FoiForaDoIntervalo = 1;
  std::string PrimeiroCRZ = "000000", UltimoCRZ = "000000";
  std::string PrimeiraData = "00000000", UltimaData = "00000000";  // dd/mm/yyyy once set
  // Those four, and whether the last record was outside the interval, as they stood when the
  // record being read started, kept once it changes them, so a record the decoder withdraws
  // can put them back: a withdrawn record's misread date does not restart the reading.
  struct PeriodoLeitura {
    std::string PrimeiroCRZ, UltimoCRZ, PrimeiraData, UltimaData;
    uint8_t ForaDoIntervalo = 1;
  };
  PeriodoLeitura PeriodoAntes;
  bool PeriodoMudou = false;
  PeriodoLeitura PeriodoAtual() const {
    return {PrimeiroCRZ, UltimoCRZ, PrimeiraData, UltimaData, FoiForaDoIntervalo};
  }
  // Before any of them changes.
  void GuardaPeriodo() {
    if (PeriodoMudou) return;
    PeriodoAntes = PeriodoAtual();
    PeriodoMudou = true;
  }
  // Them as the record being read found them.
  PeriodoLeitura PeriodoNoInicio() const { return PeriodoMudou ? PeriodoAntes : PeriodoAtual(); }
  // Them put back to p, as a record that starts there finds them.
  void VoltaPeriodo(const PeriodoLeitura& p) {
    PrimeiroCRZ = p.PrimeiroCRZ;
    UltimoCRZ = p.UltimoCRZ;
    PrimeiraData = p.PrimeiraData;
    UltimaData = p.UltimaData;
    FoiForaDoIntervalo = p.ForaDoIntervalo;
    PeriodoMudou = false;
  }

  // Per-record flags.
  int32_t TipoRegistro = 0;  // type of the record being decoded
  uint8_t TresLinhasBrancas = 0;
  uint8_t Intervencao = 0;
  int32_t Bilhete = 0;
  int32_t MarcaSangria = 0;
  int32_t MarcaSuprimento = 0;
  uint8_t ModeloAntigo = 0;  // older-model generation (type 70), read by the fiscal coupon

  ContadoresDocumento Contadores;
  TextosContadores TextosCont;
  int32_t VoltasCOO = 0;
  std::array<int32_t, 21> ContadoresCER{};  // per management-report name slot; -1 unknown
  // Counters a lost record left unknown as the open record ends (1 CCF, 2 GNF, 4 GRG, 8 CDC):
  // a report lists them without a number.
  uint8_t ContadoresIncertos = 0;

  DadosImpressoraMFD Dados;
  EstadoCupom Cupom;

  // Headers and footers.
  std::string LinhaSeparadora;   // 48 '-'
  std::string LinhaSubtotal;     // 21 blanks and 27 '-'
  std::string UltimoGT;          // last grand-total text of the older footer (20 characters)
  // A coupon was lost since the last record that states the grand total: the running one is
  // not the printer's, and is printed as unknown.
  bool GTIncerto = false;
  std::string GTExibicao;        // display form of the grand total after a coupon closing
  std::string DataHoraMovimentoZ;  // movement date-time text of the last Z reduction
  std::string LinhaFaltaEnergia;   // pending power-failure line
  bool FaltaEnergiaPendente = false;

  // Free text and stores.
  int32_t LinhasTextoLivre = 0;  // lines since the last marker line
  GuardaTextos Guarda8K{8192};
  GuardaTextos Guarda64K{65534};
  uint8_t Guarda8KIlegivel = 0;  // set by the memory-header records 800 and 801
  std::string TrabalhoGuarda8K;  // offset text in, fetched text out
  std::string TrabalhoGuarda64K;

  DanosEntrada Danos;

  // Back to the values of library load (tests and a fresh process).
  void Reinicia();
};

// The process-wide decoder state: one decode per process at a time. Looked up for nearly
// every field the decoder reads: an object of the library, not a function's static.
extern EstadoDecodificador EstadoMFDGlobal;
inline EstadoDecodificador& EstadoMFD() { return EstadoMFDGlobal; }

}  // namespace kestro
