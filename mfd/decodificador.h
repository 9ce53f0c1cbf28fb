// What every record reader of the newer detail-tape decoder works with: the folders and
// stream names of the running decode, field readers that keep both streams in step, the
// item hand-over, and what tells a stream that ran out from a value without a place.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "link/driver_log.h"
#include "mfd/estado_decodificador.h"
#include "mfd/fluxo_mfd.h"
#include "mfd/saida_decodificador.h"

namespace kestro::mfd {

// Whether the decode's lines go to the driver's log: not from a first pass, which only checks.
inline bool LogDoDecoder() { return Passagem() != 1 && kestro::LogAtivo(); }

class Decodificador {
 public:
  // Made once the decode's sink is installed.
  Decodificador(std::string pastaSaida, std::string nomeFluxo1, std::string nomeFluxo2);

  // n digits of stream 1 (n below 700); empty at the end of the input.
  std::string Digitos(int n);
  int32_t Numero(int n);  // value of n digits of stream 1 (0 when empty)
  // A time stamp: 10 digits of seconds since 01/01/2000. One past 2031, which no printer
  // writes (nor a day file's name holds), is damage. Without marks a record's own time more
  // than a day before that of a record kept before it is damage too: a printer's clock does
  // not go back (summer time takes it back an hour).
  std::string Carimbo();
  void Pula(std::initializer_list<int> larguras);  // stream-1 fields read and dropped
  // The same for fields no output and no check reads: with marks, a byte out of form there is
  // told and costs nothing, as a digit changed there would.
  void PulaSemUso(std::initializer_list<int> larguras);
  // One stream-2 text up to its 0xFF (at most 699 bytes kept; the rest is consumed).
  std::string Texto();
  void Texto(std::string& destino);  // the same into a kept buffer
  // The same, NUL bytes inside the text read as blanks.
  std::string TextoSemNulos();
  void PulaTextos(int n);
  // n bytes of stream 2 read raw and dropped (graphic blocks).
  void PulaBytes(int32_t n);
  // Stream-2 bytes [de, ate) that stand for texts lost with a damaged block of the scan: a
  // record that takes a text starting there is withdrawn, the streams read on in step.
  void TextosPerdidosEntre(uint64_t de, uint64_t ate) {
    perdidosDe_ = de;
    perdidosAte_ = ate;
  }
  // The text starting at `inicio` ended at `byte`, a text end turned into another byte and put
  // back: the record that takes it is withdrawn, in step; in the header it is told.
  void FimDeTextoReparado(uint64_t inicio, uint64_t byte) {
    TextosPerdidosEntre(inicio, inicio + 1);
    fimReparado_ = byte;
  }
  // A text a record takes from a store (by its place) after a lost text was read: the store
  // may hold it out of place. The open record is withdrawn, in step.
  void ConfereGuardaAposTextoPerdido();

  // Hands one item: each field followed by 0xFF.
  void Item(int32_t codigo, std::initializer_list<std::string_view> campos);
  // The same, and the decode goes on only once the consumer is done with it: an item on which
  // the consumer reads the decoder's state or after which it hands something back.
  void ItemEmPasso(int32_t codigo, std::initializer_list<std::string_view> campos);

  // True once a read of this decode found a stream ended: every later field reads empty.
  bool EntradaEsgotada() const { return esgotada_; }

  // What stands where a record's three-digit type is due.
  enum class Tipo {
    Lido,     // the type, in texto
    Fim,      // stream 1 ended right there: the input's end
    Cortado,  // stream 1 ended inside the type
    Vazio,    // bytes that read as no text (a zero first): damage, not the end
  };
  Tipo LeTipo(std::string& texto);
  // Where the type LeTipo gives next starts in stream 1.
  uint64_t InicioTipo() const { return temAdiantado_ ? inicioAdiantado_ : PosicaoFluxo(1); }

  // Without sync marks (the Z-report layout, the old detail-tape layout) nothing shows where a
  // record's texts end, nor whether a record was read with the fields it had: the records are
  // held until their texts are shown in place (stream 2 read to its last byte where the input
  // ends) and withdrawn when stream 2 is shown to have slipped (it ends on a text's end while
  // a record wants one, holds texts past the last record, or gives another field's text where
  // a number is due). Where a type that is none is found, the record that ended there is
  // withdrawn. Held records grown past what memory is given to them go on unchecked. The
  // decoder names its types.
  void DefineTipoValido(bool (*valido)(const std::string& tipo)) { tipoValido_ = valido; }
  // The header's CNPJ: a text of another field there shows the header's texts out of place.
  void ConfereCNPJCabecalho(const std::string& cnpj, uint64_t byte);
  // Damage in the header's texts mended or costing a field (what, at stream-2 offset byte, and
  // what it cost): told, the decode goes on.
  void DanoTextosCabecalho(const std::string& oque, uint64_t byte, const std::string& custo = {});
  // The version mark before the header's fields damaged (bytes 0 to bytes - 1).
  void MarcaVersaoDanificada(int bytes);
  // Bytes lost or inserted among the header's stream-1 fields (texto says where and which
  // fields stay in doubt): told; a CCF or GRG in doubt holds back the documents it numbers
  // until printer data restates it.
  void DanoCamposCabecalho(const std::string& texto, bool ccf, bool grg);
  // Header fields the documents are read or taxed by, in doubt: the version (how a coupon's
  // cancellation steps the CCF, how a ticket reads) and the rate slots (bit i - 1 for slot i)
  // that nothing settled. Each costs only the records that depend on it, until a record
  // restates it (printer data; a version or rate change).
  void LeituraEmDuvida(bool versao, uint16_t aliquotas) {
    versaoEmDuvida_ = versao;
    aliquotasEmDuvida_ = aliquotas;
  }
  bool VersaoEmDuvida() const { return versaoEmDuvida_; }
  bool AliquotaEmDuvida(uint64_t slot) const {
    return slot >= 1 && slot <= 16 && (aliquotasEmDuvida_ & (1u << (slot - 1))) != 0;
  }
  // The warning just given withdrew a record read in step for a header field in doubt: the
  // record counted, so it leaves the first stated counts clean (they may prove the header).
  // (avisos: the warnings there were before it.)
  void RetiradoPelaDuvidaDoCabecalho(size_t avisos) {
    if (declaracoes_ != nullptr) avisosDeclarados_ += estado_.Danos.Avisos.size() - avisos;
  }
  void AliquotaRestituida(uint64_t slot) {
    if (slot >= 1 && slot <= 16) aliquotasEmDuvida_ &= static_cast<uint16_t>(~(1u << (slot - 1)));
  }
  void VersaoRestituida() { versaoEmDuvida_ = false; }
  // A record read by the version in doubt (type at stream-1 offset inicio): withdrawn; a
  // cancellation leaves the CCF unknown, and the coupons it numbers are held as after damage.
  void RetiraPelaVersao(uint64_t inicio);
  // The Z report's header: its serial and CNPJ read in their forms show its texts in place up
  // to the CNPJ's end (fim, a stream-2 offset); texts found slipped later cost only the records
  // read since.
  void TextosCabecalhoEmLugar(uint64_t fim);
  uint64_t TextosConferidosAte() const { return textosConferidosAte_; }
  // The detail tape's header without marks, its texts of set form read in place: a slip found
  // later lies past its end (fim).
  void TextosCabecalhoNaFormaAte(uint64_t fim) {
    if (!marcado_ && !cabecalhoDanificado_ && !textosConferidos_) textosConferidosAte_ = fim;
  }
  // The same for the old layout's header, whose texts of set form also show it: the GT coding
  // table (ten letters), the CNPJ, the state code (two letters). Out of place, the header is
  // damaged, and its texts from the first that may have slipped are blanked: none of them
  // may stand in the printer's data as another field's.
  void ConfereTextosCabecalho();
  // The header's texts of set form (GT table, CNPJ, state code) in it.
  bool TextosCabecalhoNaForma() const;
  // The header's CNPJ a byte off its form (a byte damaged, lost or made in it) after a serial in
  // its form, the texts in place: that field is blanked, with a warning, and costs nothing else.
  void ConfereCNPJNoLugar();
  // The header's serial, which every document carries, against what states it beside the tape:
  // the image's fabrication number puts a serial that differs right (with a warning); with
  // none, a serial out of its form (a control byte, a blank, none) or not ending with the
  // eight characters the capture's name gives damages the header, and no document is read.
  // texto: the serial's place among the header's texts, counted from 1.
  void ConfereSerieCabecalho(size_t texto = 65);
  // The header's names (totalizers, reports, payment means, the currency) and numbers (the
  // MFD's serial, IE, IM): a control byte in one is a damaged byte; nothing else states them,
  // and the text is blanked rather than written so, with a warning. The owner's texts hold
  // the printer's print controls and are not looked at.
  // rz: the Z report's header, whose tables hold other entries.
  void ConfereControlesCabecalho(bool rz = false);
  // A coupon's consumer CPF or CNPJ: another field's text there shows the texts slipped (the
  // record is withdrawn with those held).
  void ConfereCPFConsumidor(const std::string& cpf);
  // Without marks, a consumer's CPF or CNPJ of digits and its punctuation only, read ending at
  // stream 2's end, whose digits are neither a CPF's 11 nor a CNPJ's 14: a digit lost or added
  // inside the text, read in step. The record is withdrawn and the decode reads on.
  // With marks, which prove the text in its place, so is a foreign byte in it. On every road a
  // number whose check digits fail, standing once where the capture repeats a right one a
  // digit away, is that one damaged.
  void ConfereDigitosCPF(std::string_view texto, const char* campo);
  // A sold item's product code (its text starting at stream 2's inicio) and unit, just read,
  // beside a unit of its form: a code that stands once with a letter where a code of a bar
  // code's length the capture repeats has a digit is that code damaged; so is one of digits
  // that fails its check where the capture repeats a code one digit away that passes it, with
  // no other code near, and one that is a code the capture repeats with one digit lost. Without
  // marks, digits of a bar code's length, or one off it, whose check digit fails where the
  // capture's codes check are damaged too. The record is withdrawn and the decode reads on.
  void ConfereCodigoItem(const std::string& codigo, const std::string& unidade, uint64_t inicio);
  // The same for any text that must be a number (a CNPJ the printer data restates).
  void ConfereTextoNumerico(const std::string& texto, const char* campo);
  // A printer-data record whose texts do not restate the serials and CNPJ in force took them out
  // of place (or damaged) in stream 2's bytes desde to ate: they are not taken, the ones in force
  // stay.
  void TextosDadosImpressoraFora(uint64_t desde, uint64_t ate, bool realinhados = false);
  // Without marks: the printer data's texts read from `inicio`, whose restated texts stand at
  // `onde` of `total`, found a few texts off; stream 2 put after its last text. False where
  // nothing shows it.
  bool RealinhaTextosDados(uint64_t inicio, const std::vector<std::string>& repetidos, size_t onde, size_t total);
  // A name of a printer-data record (`qual`: its table and slot) that the statements before it
  // (`votos` of them) contradict at stream 2's byte: damage, told. Against one it ties (`empate`)
  // and is left blank; against more the name in force stays.
  void NomeDadosImpressoraContradito(const std::string& qual, const std::string& lido, const std::string& emVigor,
                                     int votos, uint64_t byte, bool empate, uint64_t byteAnterior = 0);
  // A text a record file's field takes (an item's code, unit or description, the consumer's
  // number or name), read ending at stream 2's fim: a control byte there (a line feed only
  // ends a description's first line) is a damaged byte, and the record is withdrawn. A line
  // feed standing once where the capture repeats the text with a printed character is one too.
  // fimAoFim: nothing after it looks at the text again, so a text end read as 0x7F (without
  // marks) may put stream 2 back right after it.
  void ConfereTextoImprimivel(std::string_view texto, const char* campo, bool comLinhas = false,
                              bool fimAoFim = false);
  // A sold item's product code and unit: a bar code whose check digit is right beside a short
  // unit of letters is read only where the texts are in place. soDoisTextos: the item has no
  // description after them (the Z report), and a code of digits beside a unit of two letters
  // shows it: one text more or less before either puts letters in the code or digits (or
  // nothing) in the unit.
  void ConfereTextosItem(const std::string& codigo, const std::string& unidade, bool soDoisTextos = false) {
    if (!marcado_) ConfereTextosItemSemMarcas(codigo, unidade, soDoisTextos);
  }
  // A sold item's unit, just read: the printer writes two characters. With marks a longer text
  // there is another field's, the texts slipped though the marks agree.
  // A unit in form shows the texts before it in place: the last document kept that read
  // texts ended them where its mark says.
  // Without marks, a longer text there shows the texts slipped since they were last shown in
  // place.
  // soDoisTextos (the Z report): a unit of digits alone is a code's, one text off.
  void ConfereUnidadeItem(const std::string& unidade, bool soDoisTextos = false) {
    if (!marcado_) {
      if (unidade.size() > 3 ||
          (soDoisTextos && !unidade.empty() && unidade.find_first_not_of("0123456789") == std::string::npos))
        UnidadeForaDeFormaSemMarcas(unidade);
      return;
    }
    if (unidade.size() > 3) {
      UnidadeForaDeForma(unidade);
    } else {
      cooTextosSemProva_ = -1;
      inicioUnidade_ = PosicaoFluxo(2) + 1;  // past the description's start: it does not count
    }
  }
  // The input ended where a record ends: the held records go on when stream 2 was read to
  // its end, and are withdrawn when texts are left. fimDoRelatorio: the last record ends the
  // report (its reduction), so stream 1 is whole and texts left are stream 2's own damage.
  // semFimDoRelatorio: the layout ends every capture with its reduction and none came, so
  // stream 1 stopped short and texts left are those of the records cut off with it.
  void FimSemMarcas(bool fimDoRelatorio = false, bool semFimDoRelatorio = false);
  bool TextosAlemDoFim() const { return textosAlemDoFim_; }
  // Without marks, a register just withdrawn as damaged may have been read from the tail of a
  // document misread: the registers held before it go, and the document they follow (not one
  // that changes another, nor one whose stated count agreed). Types of zeros before a record
  // withdrawn may be where the record before them ended early: it goes, and what it changes.
  void RetiraAntesDoDano();
  // A type of zeros was read where a record was due (the old layout reads on past it).
  void ZerosEmVezDeTipo() { zerosLidos_ = true; }
  // The held records go on: what follows cannot show them out of place (stream 1 cut).
  void LiberaSemMarcas();
  // Held records wait for the consumer, and so would the consumer's answers (a report's
  // totals): a decode without marks reads the streams twice. The first pass only checks,
  // noting in liberados the stream-1 offsets of the records it let go, in order; the second
  // lets those go as soon as they are read whole, before their consumer is waited for, and
  // holds the others as the first did.
  void AnotaLiberados(std::vector<uint64_t>* liberados) { anotados_ = liberados; }
  void SegueLiberados(const std::vector<uint64_t>* liberados) { liberados_ = liberados; }

  // The stream header is read between these two. A header cut short or holding a damaged
  // field is part of every document: the decode then hands none.
  void AbreCabecalho();
  void FechaCabecalho();
  bool CabecalhoDanificado() const { return cabecalhoDanificado_; }
  // Where the header's i-th text (from 0) started in stream 2, 0 if not read.
  uint64_t InicioTextoCabecalho(size_t i) const { return i < textosCabecalho_.size() ? textosCabecalho_[i] : 0; }
  bool CorteNoCabecalho() const { return corteNoCabecalho_; }

  // A record opens after its type and closes at the join. Its items reach the consumer only
  // when it was read whole and, in the marked layout, the mark after it shows it was read in
  // step. One opened `retirado` is read only to stay in step; none of it is handed.
  void AbreRegistro(bool retirado = false);
  void FechaRegistro();
  // After a record that a stream's end cut: its mark, when one follows (see the definition).
  void MarcaAposCorte();
  bool RegistroRetirado() const { return registroCortado_; }
  bool RegistroDanificado() const { return registroDanificado_; }
  // The open (or last) record's damage was only digits that are none or an index outside its
  // table, in fields of set widths: its fields were read whole, and stream 1 stays in step
  // unless the damage was bytes lost or added.
  bool DanoSoDeCampos() const { return registroDanificado_ && danos_ > 0 && danos_ == danosDeCampo_; }
  // The open (or last) record had a field's digits or index damaged (whatever came after).
  bool DanoDeCampo() const { return danosDeCampo_ > 0; }
  // The Z report: once its texts are found out of place after a point where they were shown
  // in place, stream 1 is still read in step; the records that take no text go on, every one
  // that takes texts is withdrawn.
  void SegueSemTextos() { segueSemTextos_ = true; }
  // Stream 2 ending on a text's end while a record wants one: one text end lost earlier
  // leaves exactly one text wanted, so more texts wanted past it (FimEmFimDeTexto,
  // TextosPedidosAlemDoFim) show it cut there. A later pass is told so (CorteEmFimDeTexto),
  // and reads it as a cut inside a text: the texts before it in place.
  uint64_t FimEmFimDeTexto() const { return fimEmFimDeTexto_; }
  uint64_t TextosPedidosAlemDoFim() const { return textosPedidosAlemDoFim_; }
  void CorteEmFimDeTexto(uint64_t byte) { corteEmFimDeTexto_ = byte; }
  // The Z report is read twice. The first pass notes every record it reads (where it starts,
  // its type, whether it read texts, whether it was withdrawn) and, where texts are shown out
  // of place, withdraws only those that read texts since the last point that showed them in
  // place (a consumer's number read right): the records that read none are kept. The decoder
  // then judges which records go on; the second pass hands those and withdraws the others.
  struct RegistroLido {
    uint64_t inicio;
    int tipo;  // -1: a type that is none, the record there lost
    bool textos;
    bool retirado;
  };
  struct Julgamento {
    std::vector<RegistroLido> registros;
    bool cabecalhoDuvidoso = false;  // texts out of place before any point showed them in place
    uint64_t retiradosPorTextos = 0;   // withdrawn where the texts were found out of place
    uint64_t desalinhadosDe = 0, desalinhadosAte = 0;  // stream 2 where the damage may be, when so
    std::vector<uint64_t> mantidos;    // the decoder's judgement: the records that go on
    std::vector<uint64_t> alterados;   // ... and those withdrawn with a record that changes them
    std::vector<uint64_t> antesDoDano;  // ... or followed by registers only up to a damaged type
  };
  void AnotaJulgamento(Julgamento* j) { julgamento_ = j; }
  void SegueJulgamento(const Julgamento* j) { julgado_ = j; }
  // Second pass: the record just closed was read whole and withdrawn by the judgement only.
  bool RetiradoPeloJulgamento() const { return julgado_ != nullptr && ultimoJulgadoRetirado_; }
  bool RetiradoSoPelosTextos() const { return registroCortado_ && retiradoPorTextos_ && textosPerdidos_; }
  bool TextosPerdidos() const { return textosPerdidos_; }

  // Sync marks before the records (the marked layout). A record withdrawn for a value that
  // is not one, whose marks agree on both sides, costs that record only. After bytes skipped
  // or a type read as none, documents may have been lost unseen and the numbers counted since
  // are in doubt: the records read in step are held until one that states its own number (a
  // Z reduction its COO and CRZ, a printer-data record every counter) shows whether the count
  // is the printer's. Agreeing, they go on; disagreeing, they are withdrawn and counting goes
  // on from the numbers stated. Once a record was lost or misread, the counters CCF, GNF, GRG
  // and CDC are unknown, and each document numbered with one of them is withdrawn until that
  // counter is shown again: a reduction read in step states the GNF and ends with the CDC at
  // zero; every document steps the COO and at most one of CCF and GNF (GRG only with GNF), so
  // when what the COO lost equals what the GNF lost no CCF was lost, and when the GNF lost
  // none no GRG was (unless a record misread may have counted its step as another kind's).
  // A printer-data record (type 1) or a counters reset (type 20), read whole, shows them all.
  void DefineMarcado(bool marcado) { marcado_ = marcado; }
  bool Marcado() const { return marcado_; }
  // Whether a record of this type is withdrawn from its start: one numbered with a counter
  // that is unknown, or one that changes the document before it (a cancellation, a copy, an
  // additional coupon) when that document was withdrawn: it would change another.
  bool RetiraAoAbrir(int tipo) const {
    // In doubt, one numbered only by counters the next reduction can show again is held with
    // the others until it does; one numbered by a counter no stated count shows goes.
    return RetiraPorContador(tipo) || (anteriorPerdido_ && AlteraAnterior(tipo));
  }
  bool RetiraPorContador(int tipo) const {
    const uint8_t incertos = duvida_ == Duvida::Contagem ? static_cast<uint8_t>(incertos_ & firmes_) : incertos_;
    return incertos != 0 && (incertos & ContadoresDoTipo(tipo)) != 0;
  }
  // The GNF the open reduction states in its field at `campo`; 0 states none.
  void DeclaraGNF(int32_t declarado, uint64_t campo);
  // A number the open record states (the reduction's COO or CRZ, the printer data's COO),
  // compared with the count it steps to. A reduction that disagrees is damage and withdrawn;
  // a printer-data record restates the counters anyway.
  // False when the stated number is shown to be the damaged one: the count stays.
  bool ConfereContagem(int32_t declarado, int32_t contado, const char* contador = "COO");
  // A digit of the header's COO damaged into another reads as any. A first pass over a
  // marked capture notes the COO the first records that state one give, against the count,
  // and whether every record before them was read whole and in step; the decode then
  // corrects the header's COO when two reductions agree with each other and not with it, or
  // withdraws the records up to the first one when nothing shows which of the two is right.
  // When the second agrees with the count from the header, the first's own COO is the damage:
  // that reduction alone is withdrawn (reducaoDanificada, its offset).
  struct Declaracao {
    uint64_t inicio;   // stream-1 offset of the record's type
    int32_t declarado, contado;
    bool limpa;        // nothing damaged nor skipped before it
    bool dados = false;  // a printer-data record's, first after the header
  };
  // The same for the GNF the first reductions state: the header's is corrected when both show
  // it wrong by as much, the first reduction withdrawn when the second shows its own GNF is
  // the damaged one, and otherwise the documents numbered by it up to the first reduction are
  // withdrawn, that reduction with them.
  // The counters the first two printer-data records restate (CCF, GRG, GNF) against the count,
  // noted the same way: the first disagreeing with the header's and the second agreeing with
  // the count on from the first's prove the header's field damaged, and the decode corrects it.
  struct DeclaracaoDados {
    uint64_t inicio;
    std::array<int32_t, 3> declarado, contado;  // CCF, GRG, GNF
    bool limpa;
    std::array<bool, 3> emDuvida{};  // the second's: still in the doubt the first left (not restated since)
    std::string versao, versaoContada;  // its version, and the one in force before it
    // Its COO as stated and as counted, and whether it was read whole with nothing told before
    // it, its COO agreeing with the count or not (the first's).
    int32_t cooDeclarado = 0, cooContado = 0;
    bool lida = false;
  };
  void AnotaDeclaracoes(std::vector<Declaracao>* declaracoes, std::vector<Declaracao>* gnf,
                        std::vector<DeclaracaoDados>* dados = nullptr) {
    declaracoes_ = declaracoes;
    declaracoesGNF_ = gnf;
    declaracoesDados_ = dados;
  }
  struct DecisaoCabecalho {
    int32_t correcao = 0;            // to add to the header's COO
    uint64_t retiraAte = 0;          // or the records before this offset withdrawn
    uint64_t reducaoDanificada = 0;  // or this first reduction's own COO is the damaged one
    int32_t correcaoGNF = 0;         // the same for the GNF
    uint64_t gnfIncertoAte = 0;
    uint64_t reducaoGNFDanificada = 0;
    uint64_t dadosDanificados = 0;   // a printer-data record whose own COO is the damaged one
    std::array<int32_t, 3> correcaoDados{};  // to add to the header's CCF, GRG, GNF
    std::array<bool, 3> dadosProprios{};     // or the first printer data's own field is the damaged one
    uint64_t dadosPropriosInicio = 0;        // (that record's offset)
    int32_t correcaoCRZ = 0;         // to add to the header's CRZ
    uint64_t versaoDanificada = 0;   // the first printer data, whose own version is the damaged one
  };
  // The first pass must read on to the second reduction's CRZ.
  static bool CRZPorConferir();
  // Without marks, a first pass: the first reduction's CRZ against the count, and the next
  // one's; true when the first is read on as if the header's CRZ were the damaged field.
  bool NotaCRZSemMarcas(int32_t declarado, int32_t contado);
  // Without marks, a first pass over a header whose COO or GNF a slip left in doubt: the first
  // reduction's statement of the counter against the count (noted once, read whole); true when
  // noted, the count then going on from the statement.
  bool NotaContadorCabecalhoSemMarcas(bool coo, int32_t declarado, int32_t contado);
  // Without marks, a first pass over a header whose COO or GNF was read whole: the first
  // reduction read whole stating one a digit of the header's off the count, and the next one;
  // true when the first is read on as if that digit of the header were damaged.
  bool NotaDigitoCabecalhoSemMarcas(bool coo, int32_t declarado, int32_t contado);
  void CorrigeCabecalho(const DecisaoCabecalho& decisao, uint64_t byteCOO);
  // The counters a printer-data record restates against those counted since the header, the
  // COO aside (ConfereContagem): nothing else states the CCF or the GRG (nor the GNF before
  // the day's reduction), so one that disagrees leaves that counter in doubt, and the documents
  // it numbers are withdrawn up to the next printer data or counters reset.
  // An ECF number other than the one held (changed by its own record) or a CRZ other than the
  // count is told, and the held one is put back in lidos.
  // Without marks (coo and campos given), a counter stated otherwise than the count is put
  // back to the count, with a warning naming its byte, when the count stands proven: an
  // earlier printer-data record agreed with it and no damage was met since (danosAntes: the
  // damage noted as the record opened, DanosAteAqui). Otherwise, as after a reset, the printer
  // data states them.
  struct Restituidos {
    int32_t ccf, grg, gnf;
    std::string numeroEcf;
    int32_t crz = 0;
    int32_t coo = 0;
    uint64_t campos = 0;  // where the record's flags begin: the counters follow
    std::string versao;   // without marks: only its own record changes it
  };
  void ConfereContadoresRestituidos(Restituidos& lidos, const Restituidos& contados, uint64_t danosAntes = 0);
  // A printer-data record's COO read as zero (its field at campo) where the count went on: zero
  // is none the printer reached, as only a counters reset (a record of its own) starts it
  // again. Told naming its byte; true when so, the count then staying.
  bool COOZeroNosDados(int32_t contado, uint64_t campo);
  // Its COO read otherwise in one digit, where the records after it, read ahead to the day's
  // reduction, step the count to the COO that reduction states: the field's damage, told naming
  // its byte; true when so, the count then staying.
  bool COODosDadosPelaReducao(int32_t lido, int32_t contado, uint64_t campo);
  uint64_t DanosAteAqui() const;
  void AplicaContadoresRestituidos();
  // The COO of an earlier document the open record changes (a payment reversal): when that
  // document was withdrawn, the change would land on another, and the record is withdrawn.
  void ConfereDocumentoAlterado(const std::string& coo);
  // Tells the open record withdrawn for changing document `coo`, withdrawn before it.
  void AlteraRetirado(int32_t coo);
  // What a payment reversal states besides the COO it names (its own COO, the amount in
  // cents, the means reversed): when that name is misread, the document it changed is the one
  // they fit.
  void EstornoDeclarado(int32_t proprio, const std::string& valor, const std::string& meio);
  // The same COO against the open record's own (proprio): an earlier document is one the
  // printer issued before it, so one at or above its own (within the counter's cycle) is
  // damage and the record is withdrawn. With comAnterior (a cancellation, which cancels the
  // last document of its kind), the document handed before it goes too: after the record an
  // item tells the consumer, which withdraws it when it is of that kind. A payment reversal
  // (marked layout) reaches the day's last fiscal coupon kept: naming a COO further back, or
  // one between them while nothing was lost since that coupon (so none between was a coupon),
  // its COO was misread (campo: where it was read).
  void ConfereReferencia(int32_t proprio, const std::string& coo, bool comAnterior, uint64_t campo = UINT64_MAX);
  // A power-return moment (a time stamp read at inicio) earlier than the last record kept is
  // damage: the open record is withdrawn for it.
  void ConfereRetornoEnergia(const std::string& retorno, uint64_t inicio);
  // A record's duration (7 digits) from its opening or power return `inicio`: the closing it
  // gives is weighed against the next record's stamp at the fields' end (marked layout).
  std::string Duracao(std::string_view inicio);
  // The same for a duration read inside a wider field, which ended at byte fim.
  void AnotaFechamento(std::string_view inicio, std::string_view duracao, uint64_t fim);
  // The open reduction's day lost a document withdrawn for a value it held.
  bool DiaIncompleto() const { return diaIncompleto_; }
  // A day's supplies and withdrawals against the total of non-fiscal operations its reduction
  // states in the fiscal-memory image beside the tape (either layout). A day starts after the
  // COO of the reduction before it (or the header's); each voucher's amount is noted as read
  // (its type, its 12 digits at stream-1 offset onde); another non-fiscal document of the day
  // (a voucher of items, a cancellation, a payment reversal) or damage leaves the day unweighed.
  void IniciaDiaNaoFiscal(int32_t coo);
  void AnotaNaoFiscal(int tipo, const std::string& digitos, uint64_t onde);
  // Every record's type as it opens: a cancellation reaches the record right before it.
  void DocumentoDoDia(int tipo);
  // The reduction about to be handed, read whole and in step (its CRZ and COO): where the image
  // states that reduction and the one before it at the COO the day started after, amounts
  // that sum otherwise were misread. The voucher one digit of which accounts for the
  // difference is withdrawn; when none or several do, every voucher of the day is. Told with
  // the byte; the consumer withdraws what it wrote of them.
  void ConfereNaoFiscais(int32_t crz, int32_t coo);
  // The day's fiscal coupons against the partial totals the same reduction states: a coupon
  // closed uncancelled notes each item it kept (its index, read at stream-1 offset onde, and
  // its net amount); a cancellation takes the items of the coupon it names out. An item in a
  // totalizer the reduction holds nothing in had its index misread: its coupon is withdrawn,
  // told with the byte, before the consumer sums the day.
  void AnotaItemDoDia(int indice, int64_t liquido, int32_t coo, uint64_t onde);
  void CupomCanceladoNoDia(int32_t coo);
  void ConfereParciais(int32_t crz, int32_t coo);
  // Without marks, the open reduction's COO or CRZ (contador), read as declarado from stream-1
  // offset onde, one digit off the count where the image states the reduction at the counted
  // CRZ and COO: the count and the image agree, so the field is the misread one. Put right to
  // the count (declarado changed), told with the digit's byte; true then.
  bool ContadorPelaImagem(const char* contador, int32_t& declarado, int32_t crzContado, int32_t cooContado,
                          uint64_t onde);
  // At a cut, with the count in step: the image's reduction after the last one counted takes the
  // COO right after the records read (the one cut, of a type read, counted; one whose type was
  // not read, none), so nothing the cut lost came between them.
  bool ReducaoSegueOCorte() const;
  // The day's totals, handed back by the consumer, lack a document withdrawn (by the decoder
  // or by the consumer since the last reduction). Asked once the totals were handed back.
  bool TotaisSemRetirados();
  // The same for a reading within the day (an X reading): the reduction's count goes on.
  bool TotaisDoDiaSemRetirados() const;
  // Records of unknown type were lost: a reduction may have been among them.
  void ReducaoTalvezPerdida();
  // Every field of the open record read. In the marked layout the mark due next is read now
  // and the records waiting on it are settled: a record that must wait on its consumer calls
  // it before its first wait, and is withdrawn when what follows shows it out of step.
  // Without marks the next record's type is read ahead instead: the open record is withdrawn
  // when it is none, and stays held with the others when it is one.
  void FimDeCampos();
  // The mark due before the next record, read and settled here unless the last record did it.
  const MarcaLida& MarcaSeguinte();
  // The mark after the open record; a record read twice, its mark included, is dropped there.
  MarcaLida LeMarcaAposRegistro();
  void SaltaRegistroRepetido() {
    if (marcado_ && carimboLido_) ProcuraRegistroRepetido();
  }
  void ProcuraRegistroRepetido();
  std::array<uint64_t, 2> repetidoConferido_{UINT64_MAX, UINT64_MAX};  // where, for which mark, it last looked
  // The type of the next record, read whole (marked layout): a document held for the
  // cancellation that may follow it goes on unless this is one.
  void ConfereSeguinte(int tipo);
  // Records still held at the decode's end were never confirmed: they are dropped (without
  // marks, those not shown out of place go on).
  void DescartaPendentes();

  // Damage met by the frame: stream 1 ended inside a record (or a sync mark), and bytes of
  // stream 1 skipped from an offset on.
  void RegistraCorte(int fluxo);
  void RegistraIgnorados(uint64_t inicio, uint64_t n);
  // Without sync marks nothing after damage can be read in step: stream 1 is read to its end
  // and skipped from inicio on.
  void IgnoraResto(uint64_t inicio);
  // Without sync marks, after damage in the record at dano: reading picks up at the next
  // printer-data record found whole in stream 1 from desde on, with its texts in stream 2 from
  // textos on (the header's serial where the record holds it). False when none is found: the
  // rest is ignored as before. retiraAntes: once it is found, the records that may be the
  // damaged one's misread tail go too (see RetiraAntesDoDano).
  bool RessincronizaSemMarcas(uint64_t dano, uint64_t desde, uint64_t textos, bool retiraAntes = false);
  // Without printer data after the damage (captures with none per day): reading picks up at a
  // document's opening found whole inside the day, dated inside it, whose day ends with a
  // reduction found whole of the next CRZ. The records after it stand only once that reduction
  // states the COO, CRZ and GNF the count reaches (the record lost counted as a coupon), the
  // texts proved in place by their own form and ending with the records. q: where; perda: where
  // the records lost start; contaCupom: the record lost had no type read, and counts as a coupon;
  // contaVoucher: the same, of a voucher's form up to q, and counts as a voucher; passos: the
  // COO, GNF and CCF the records lost stepped as counted.
  size_t ReducaoInteira(const std::string& r1, size_t desde) const;
  bool PontoNoDia(uint64_t dano, uint64_t desde, uint64_t& q, uint64_t& perda, bool& contaCupom, bool& contaVoucher,
                  std::array<int32_t, 3>& passos);
  // The same when the records lost are the day's reduction: reading picks up at the first
  // opening dated inside the next day, whose reduction, found whole, states the CRZ after the
  // lost one. inicio: the count before the lost reduction (COO, GNF, CCF, CRZ).
  bool PontoNoDiaSeguinte(uint64_t dano, uint64_t desde, uint64_t& q, uint64_t& perda,
                          std::array<int32_t, 4>& inicio);
  // Where the texts of the records the last unknown type withdrew started in stream 2.
  uint64_t TextosDoDano() const { return textosDoDano_; }
  uint64_t InicioRegistro() const { return inicioRegistro_; }
  // Stream 1 ended inside a reduction that lost a byte: told at its bytes, not as a cut.
  void DizReducaoSemUmByte();
  // A pick-up at printer data whose next reduction is damaged: the count shown by the image.
  void RetomadaProvadaPelaImagem();
  uint64_t InicioTextos() const { return inicioTextos_; }
  // The open record ran on to the end after it was shown misread.
  bool CorteAposDano() const { return corteAposDano_; }
  // The records read since that pick-up stand only once a reduction's stated count agreed and
  // the texts ended with the records; otherwise they are withdrawn here.
  void EncerraRessincronia();
  // Whether stream 1 was skipped to its end: texts left in stream 2 are no cut then.
  bool IgnorouResto() const { return ignorouResto_; }
  // With marks, stream 2 ended where a record wanted a text and stream 1 read on: the records
  // withdrawn for texts past that end. The end is told as the input's cut of stream 2.
  uint64_t RetiradosSemTextos() const { return retiradosSemTextos_; }
  void DizFimDosTextos();
  // Stream 2 holds restoFluxo2 bytes past the last record, which is the fiscal memory's last
  // reduction: nothing of stream 1 was cut after it, the last texts read slipped. Their
  // document goes, told at that byte; true when so.
  bool TextosSobramAposAUltimaReducao(uint64_t restoFluxo2);
  // A record type that is none of the table's (or holds other than digits), read at inicio:
  // damage. The record is opened withdrawn; with marks the next one is looked for, without
  // them the record that ended there is withdrawn too.
  // nomeiaCOO: the count numbers the documents as the detail tape does (not on the Z road).
  void TipoDanificado(uint64_t inicio, std::string_view tipo, bool nomeiaCOO = false);

  // A value from the stream that has no place in its table: damage, as a field that is not
  // digits. The caller stores nothing and reads the record on to stay in step; the record is
  // withdrawn and the decode ends with a warning naming the COO and, where it is known, the
  // field's stream-1 byte `byte` (without marks nothing else finds the field again); the driver
  // log gets the line. An empty field of a stream that ran out is the input's end, not a bad value.
  void IndiceInvalido(int tipo, const char* oque, std::string_view lido, uint64_t byte = UINT64_MAX);
  // The same for an index of stream 1 read at `inicio`, whose table runs from `menor` to
  // `maior`: the warning names the digit that no other could have made one of the table, or the
  // field's bytes where either could.
  void IndiceInvalido(int tipo, const char* oque, std::string_view lido, uint64_t inicio, int menor, int maior);
  // A header value that no table of the layout holds (the model code), read at inicio: damage
  // told with its place; the decode goes on, the value left unset.
  void ValorDesconhecido(const char* oque, std::string_view lido, uint64_t inicio);
  // A header field another source contradicts (texto says both), at its stream-1 offset.
  void CampoContraditado(const std::string& texto, uint64_t inicio);
  // Without marks, a rate entry (slot 1 to 16, read at inicio) of the header or of a printer-data
  // record after the last record that may change the table, which the fiscal-memory image
  // beside the capture contradicts (where it names none: the entry most statements of the
  // table give, by two or more): the printer never reprograms a slot, so it was misread and
  // the right one is put in its place, told with its byte.
  // Noted as read, and put right (told) by AplicaAliquotasPelaImagem once the header or
  // record is known read in step (emPasso), when it is the only one.
  void ConfereAliquotaPelaImagem(size_t slot, const std::string& entrada, uint64_t inicio);
  void AplicaAliquotasPelaImagem(bool emPasso);
  // Without marks: how many of the counters and ECF number the last printer-data record
  // stated otherwise than the count (ConfereContadoresRestituidos).
  int RestituidosDiscordantes() const { return restituidosDiscordantes_; }
  // The one slot of a table that the open record (types 11 to 14) is about to change, kept as
  // it is for a withdrawal to put back: the rest of the table stays untouched, and uncopied.
  void GuardaSlot(std::string& slot) {
    slotMudado_ = &slot;
    slotAntes_ = slot;
  }
  // A value the printer cannot have written (what it is, read at stream-1 offset inicio): the
  // open record is withdrawn as damaged, with the warning.
  void ValorImpossivel(const std::string& oque, uint64_t inicio);
  // A sub-code the document's type has not (just read): another field read in its place.
  void SubcodigoDesconhecido(int tipo, std::string_view lido);
  // With marks, right after a report's first sub-code: whether the bytes ahead are its
  // opening's (stamp, name index) and lines up to its closing at the next mark.
  bool AberturaDeRelatorioAdiante() const;
  // The same for values whose fields were read whole and in step (digits of set widths that
  // disagree with each other): the record goes alone and the decode reads on.
  void ValoresDiscordantes(const std::string& oque, uint64_t inicio) {
    ValorImpossivel(oque, inicio);
    if (registroDanificado_) retiradoEmPasso_ = true;
  }
  bool RetiradoEmPasso() const { return registroCortado_ && retiradoEmPasso_; }
  bool CupomAntesDoDano() const { return tipo_ == 26 && tipoAntesDoDano_; }
  // The damaged record was a coupon, no cancellation: its type read whole where damage in place
  // followed, or its opening read whole in step (without marks).
  bool CupomNoDano() const { return CupomAntesDoDano() || (tipo_ == 26 && cupomEmPasso_ && !marcado_); }
  // Where the rest goes unread after the open record: from the byte its damage was told at, the
  // one place of that damage, else from where stream 1 stands.
  uint64_t RestoAposDano() const { return byteDoDano_ != 0 ? byteDoDano_ : PosicaoFluxo(1); }
  // Without marks: the open coupon's opening was read whole right after a record read whole, so
  // it is a coupon whatever damage follows, and the day's last one (a reversal after it reaches it).
  void CupomAbertoEmPasso() { cupomEmPasso_ = registroAberto_ && !registroDanificado_ && !aposZeros_; }
  // Without marks: the open record's values were checked against each other and agree (a
  // coupon whose items, total and payments add up): it was read in step to its end, and damage
  // found right after it is no sign that it was misread.
  void ValoresConferidos() { valoresConferidos_ = registroAberto_ && !registroCortado_; }
  // The open record's own time stamp (seconds since 2000), 0 when it read none.
  uint64_t CarimboDoRegistro() const { return carimboLido_ ? carimboRegistro_ : 0; }
  // Marked layout: the time stamp of the first record kept since the last reduction, and the
  // moment of the last reduction kept (0: none, or the clock was set since).
  uint64_t PrimeiroCarimboDoDia() const { return primeiroCarimboDia_; }
  uint64_t ReducaoAnterior() const { return reducaoAnterior_; }
  // Marked layout: the time stamp of the last record kept (0: none, or the clock was set since).
  uint64_t CarimboAnterior() const { return carimboAnterior_; }
  // A reduction ends its day; kept, its moment bounds the next day's movement.
  void FechaDia(uint64_t reducao) {
    primeiroCarimboDia_ = 0;
    reducaoAnterior_ = reducao;
  }

  const std::string pasta;
  const std::string fluxo1;
  const std::string fluxo2;

 private:
  // A read of stream 1 or 2 found the input ended.
  void Esgota(int fluxo);
  // The same for a stream-2 text; antes: where stream 2 stood before it.
  void EsgotaTexto(uint64_t antes);
  // With marks, stream 2 ended under the open record: it is withdrawn and stream 1 read on.
  bool SemTextoAlemDoFim();
  bool SemTextoAlemDoFimSemMarcas();
  // Where the next record's texts stand: past the end of stream 2, where the marks put them.
  uint32_t PosicaoTextos() const;
  // The mark just read, past the end of stream 2: the texts the record wanted end on it.
  void MarcaAlemDoFim();
  // The texts held records took were shown out of place: they are withdrawn.
  void TextosDesalinhados(const char* como);
  // The open record read a text that is not its own: withdrawn with those held.
  void TextoForaDeLugar(const std::string& como);
  // A reduction withdrawn for a number it states: its marks agreed, so it costs itself alone.
  void RetiraReducaoPeloQueDeclara();
  // The first reduction's CRZ, shown misread by the next one, told at its digit.
  void AvisaCRZMalLido(int32_t declarado, int32_t contado);
  void UnidadeForaDeFormaSemMarcas(const std::string& unidade);
  void ConfereTextosItemSemMarcas(const std::string& codigo, const std::string& unidade, bool soDoisTextos);
  void VaziosAposConferencia();
  bool CodigosDeBarrasNaCaptura(size_t tamanho);
  int VizinhoDeCodigoRepetido(const std::string& codigo);  // the damaged character's place, or -1
  void UnidadeForaDeForma(const std::string& unidade);
  // Its warning waits for the record's mark: a record that does not end there was misread in
  // stream 1, which that damage's own warning names; its texts were taken out of place by it.
  std::string avisoUnidade_;
  void DizUnidadeForaDeForma(bool malLidoNoFluxo1);
  // The texts found slipped at stream-2 byte: the last document whose texts nothing proved
  // in place since (cooTextosSemProva_) goes too, told to the consumer once nothing is held.
  void RetiraTextosSemProva(uint64_t byte);
  // Whether texts shifted by desvio bytes, its next mark at valor, end where the record's
  // texts read ended.
  bool DesvioExplicaOFim(int64_t desvio, uint32_t valor) const;
  void RealinhaDeslizados();
  bool PodeSeguirSemTextos() const;
  // Stream 1 ended short of the fiscal memory's last reduction inside the reading's range.
  bool CortadoAntesDaImagem() const;
  // Reads the next record's type ahead: whether it is one (or the input's end).
  bool TipoSeguinteValido();
  // The input ends here, in that stream; the open record is left as it is.
  void AnotaCorte(int fluxo);
  bool ReducaoSemUmByte(uint64_t corte) const;
  // A stream-1 field of n bytes that are not all digits, read up to the stream offset fim.
  void DigitoDanificado(const char* campo, int n, uint64_t fim);
  // The open record (or the header) is damaged: withdrawn, and the state after it in doubt.
  void Danifica();
  // Settles the records held against the mark just read; emPasso: the open record must be
  // decided now (it is about to wait on its consumer).
  void Assenta(bool emPasso);
  // Back to the first mark after a record read past its own (see the definition).
  void Ressincroniza();
  void Confirma();
  void Retira(bool registroAberto);
  // A reduction read in doubt and misread after the counts it states, those agreeing with the
  // count and with the image's reduction of that CRZ: it proves the count as if read whole.
  bool ReducaoProvadaPelaImagem() const;
  bool reducaoPelaImagem_ = false;
  // The record (or header) held on a mark that disagreed with the texts it read, told once
  // the next mark shows which was damaged: verificada, that mark stood where due and could
  // check; marcaDanificada, it agreed with the decoder, so the first mark was the damage.
  struct Divergencia {
    bool avisar = false;
    bool cabecalho = false;
    int tipo = 0;
    uint64_t inicio = 0;  // stream-1 offset of the record's type
    uint64_t marca = 0;   // ... of the mark that disagreed
    uint32_t textos = 0;  // stream-2 offset where the record's texts start
    uint32_t posicao = 0; // ... where they ended as read
    uint32_t valor = 0;   // ... and where the mark says
  };
  void DizDivergencia(bool verificada, bool marcaDanificada);
  // Bytes lost or made in stream 2 inside the texts the mark disagreed with: the one shift of
  // the texts that puts every mark ahead in place where none does as they stand (0: none, or
  // more than one). Then the record that read them is withdrawn, named by the bytes of stream 2
  // its texts span (from inicio up to the mark's fim, desvio bytes more in the file), and the
  // texts are read on in step.
  // deslizados: the texts are known out of place though they end at the mark (a text end lost
  // or made beside an empty text): the one shift other than none that the marks ahead show.
  int64_t DesvioDosTextos(bool deslizados = false, uint32_t desde = UINT32_MAX) const;
  // The header's texts read to posicao where the first mark says valor, and the serial read as
  // many bytes shorter or longer than the image's: that shift (0: none, or not so shown).
  int64_t DesvioPelaSerie(uint32_t posicao, uint32_t valor) const;
  // The same shown by the CNPJ, of set length, read that many bytes off it while the serial
  // before it is in its form (0: none, or not so shown).
  int64_t DesvioPeloCNPJ(uint32_t posicao, uint32_t valor) const;
 public:
  // The header's texts were read back to an end `desvio` bytes off its mark: the first mark is
  // in step with them there.
  void EsperaDesvioCabecalho(int64_t desvio) { desvioCabecalho_ = desvio; }
 private:
  int64_t desvioCabecalho_ = 0;
  void DizTextosDeslocados(int tipo, uint32_t inicio, uint32_t fim, int64_t desvio);
  // The same seen at a record's close, from the mark after it: withdrawn as for a value, and
  // the shift taken up at that mark.
  void ConfereTextosNaMarca();
  // The mark ahead (stream-1 offset marca) disagrees with where the open record's texts end,
  // and the first pass found the next record's texts, read from the mark's offset, ending on
  // their own mark, or the record's own texts were shown out of place and the marks from this
  // one on land on text starts: the mark is right, the damage in these texts. The record is
  // withdrawn as for a value and the texts after it are read from the mark. False when not so
  // shown.
  bool TextosDanificadosAntesDaMarca(uint64_t marca, uint32_t valor);
  int64_t desvioNaMarca_ = 0;
  // Many bytes lost where a record's texts went out of step: texts after its mark that start
  // before this (as the marks count) may have lost bytes too.
  uint32_t textosEmDuvidaAte_ = 0;
  void AnotaPerdaLonga(int tipo, uint32_t marca, uint32_t lido, int64_t desvio);
  void ConfereTextosAposPerda();
  // A text of set form read as another field's while the marks agree: the texts slipped by
  // whole empty texts. Taken up at the next mark whose neighbours show the shift; until then
  // every record that reads texts is withdrawn.
  bool textosDeslizados_ = false;
  uint64_t deslizadosNoRegistro_ = 0;  // the record (its type's offset) whose own texts slipped so
  uint64_t retiradosDeslizados_ = 0;
  // The printer data just read had texts out of place from the byte before this one in stream 2
  // (0: none).
  uint64_t textosDadosForaDesde_ = 0;
  Divergencia divergencia_;
  // The items held grew past any document's (the sink dropped them): the mark after them is
  // taken as lost, and the records they belong to are withdrawn as damage.
  void VerificaExcesso();
  void Aviso(std::string texto);

  // The reading's first and last CRZ and dates back to what the open (or last) record found.
  void RestauraPeriodo();
  // The printer data back to what the last record found when it changed them, and the
  // counters when it restated them.
  void DesfazDadosImpressora();

  kestro::EstadoDecodificador& estado_;
  SaidaDecodificador& saida_;
  bool esgotada_ = false;
  bool lendoSemUso_ = false;  // reading fields nothing reads (PulaSemUso)
  bool ignorouResto_ = false;
  bool registroAberto_ = false;
  bool registroCortado_ = false;   // the open record is withdrawn
  bool registroDanificado_ = false;  // ... for a damaged field (told once)
  bool carimboAlem2031_ = false;  // its own stamp read past 2031
  bool carimboAtrasado_ = false;  // ... or before the latest read (without marks)
  int danos_ = 0, danosDeCampo_ = 0;  // ... how many times, and how many of them a field's digits or index
  bool leuTextos_ = false;         // the open record (or the header) read stream 2
  bool segueSemTextos_ = false;    // see SegueSemTextos
  bool textosConferidos_ = false;  // a text of set form read right since the header
  bool textosPerdidos_ = false;    // ... and stream 2 out of place after it
  bool corteNoTexto_ = false;      // ... because it was cut inside a text: the cut's warning tells it
  bool textosAlemDoFim_ = false;   // stream 2 held texts past a whole stream 1's last record
  uint64_t fimEmFimDeTexto_ = UINT64_MAX, textosPedidosAlemDoFim_ = 0, corteEmFimDeTexto_ = UINT64_MAX;
  uint64_t textosConferidosAte_ = 0;  // stream-2 offset up to which they were shown in place
  bool retiradoPorTextos_ = false;  // the open record withdrawn for its texts only
  uint64_t retiradosPorTextos_ = 0;  // records withdrawn for their texts after that
  // With marks: stream 2's byte where it ended under a record, stream 1 read on (UINT64_MAX
  // none); the mark offset there and the last mark's since; whether the open record wanted a
  // text past it; how many records went for that.
  uint64_t fimDosTextos_ = UINT64_MAX;
  uint32_t posicaoNoFim_ = 0, posicaoAlemDoFim_ = 0;
  bool pediuTextoAlemDoFim_ = false;
  bool textoEsgotadoNoRegistro_ = false;  // stream 2 ran out under the open record
  uint64_t retiradosSemTextos_ = 0;
  int tipo_ = 0;                   // type of the open record
  uint64_t reducaoSemUmByte_ = 0;  // where stream 1 ended inside a reduction short of a byte
  uint64_t inicioRegistro_ = 0;    // stream-1 offset of its type
  uint64_t inicioAnterior_ = 0;    // the same of the record opened before it
  uint32_t inicioTextos_ = 0;      // stream-2 offset where its texts start
  // A stream ran out inside the open record: a misread's, when a mark within what it read shows
  // where the records go on. The cut noted before it, to be put back.
  bool corteNoRegistro_ = false;
  bool ressincronizavel_ = false;  // the record opened last may still go back to a mark within it
  bool colunaLargaAntes_ = false;  // the coupon's tax column width before the open record
  int fluxoCortadoAntes_ = 0;
  uint64_t byteCorteAntes_ = 0;
  bool semTipo_ = false;           // it is a type that is none, told where it stands
  bool lendoCabecalho_ = false;
  bool corteNoCabecalho_ = false;  // the input ended inside the header
  struct AliquotaLida {
    size_t slot;
    std::string lida;
    uint64_t byte;  // of its first character the right one differs at
    std::string certa;
    bool daImagem;  // else the other statements of the table
  };
  std::vector<AliquotaLida> aliquotasImagem_;  // the open header's or record's
  int restituidosDiscordantes_ = 0;
  // The counters a printer-data record proved (agreeing with the count), and
  // the damage noted then; any met since leaves them unproved.
  uint8_t contadoresProvados_ = 0;
  uint64_t danosNaProva_ = 0;
  void ConfereRestituidosSemMarcas(Restituidos& lidos, const Restituidos& contados, uint64_t danosAntes);
  bool cabecalhoDanificado_ = false;
  std::vector<uint64_t> textosCabecalho_;  // where each header text starts in stream 2
  std::string serieLida_;                  // the header's serial as read

  // The marked layout.
  bool marcado_ = false;
  bool marcaLida_ = false;   // the mark after the open record has been read and settled
  MarcaLida marca_;
  bool emCabecalho_ = false;  // the header is what the next mark settles
  int pendentes_ = 0;         // records held until a later mark confirms them
  bool cabecalhoPendente_ = false;  // the header's texts wait on the next mark too
  bool desacordo_ = false;    // the mark before the open record disagreed: its offset not taken
  kestro::EstadoDecodificador::PeriodoLeitura periodoPendente_;  // at the first held record's start
  enum class Duvida {
    Nenhuma,
    Contagem,    // documents may have been lost: records held until the count is stated
  };
  enum class Conferencia { Nenhuma, Concorda, Discorda };
  // Enters doubt (a skip, a type read as none, a record withdrawn out of step).
  void Duvidosa();
  // The records held since the damage withdrawn: the count that numbered them was wrong.
  void RetiraDuvidosos();
  // The count stated agrees (or a printer-data record restated it): those held go on.
  void FimDaDuvida(const char* onde);
  Duvida duvida_ = Duvida::Nenhuma;
  Conferencia conferencia_ = Conferencia::Nenhuma;  // of the open record
  // A record was lost or misread: the counters no reduction states in full are unknown.
  enum : uint8_t { kCCF = 1, kGNF = 2, kGRG = 4, kCDC = 8, kTodos = 15 };
  uint8_t incertos_ = 0;
  bool versaoEmDuvida_ = false;
  uint16_t aliquotasEmDuvida_ = 0;
  // The counters a record of the type numbers its document with (or shows).
  static uint8_t ContadoresDoTipo(int tipo) {
    switch (tipo) {
      case 1: case 2: case 3: case 800: case 801: return 0;
      case 26: case 29: case 30: case 40: case 62: return kCCF;
      case 44: return kCCF | kGNF;
      case 4: case 5: case 6: case 7: case 48: case 49:
      case 27: case 28: case 38: case 39: case 41: case 42: case 43: case 57: case 58:
      case 420: case 570: case 1058: return kGNF;
      case 45: return kGNF | kGRG;
      case 31: case 32: case 33: case 35: case 37: return kGNF | kCDC;
      default: return tipo >= 8 && tipo <= 25 ? 0 : kTodos;
    }
  }
  // Those counters unknown from here on; firmes: those no stated COO alone shows again (a
  // record misread stepped them as its type read, or a count disagreed).
  // julgado: a record lost whose bytes are weighed below (or at its mark), not one unseen.
  void ContadoresIncertos(uint8_t firmes, bool julgado = false);
  // Whether stream 1 from a lost record's type up to the mark after it, damaged by one byte
  // flipped, added or removed, can have been a management report (type 45, the one record
  // that steps the GRG): a report opens with its sub-code 01 right after its type and ends
  // with its sub-code 13 and seven digits at its mark, and one byte damaged moves at most one
  // of the two, by one place. Without the bytes, or with more than one record in them, it can.
  bool PodeSerRelatorio(uint64_t inicio, uint64_t fim) const;
  // ... its bytes, all digits past the type, holding a report's opening or closing there.
  static bool AberturaOuFechoDeRelatorio(const char* bytes, size_t n);
  // Whether that stretch, up to the mark m, is a report whole but for its type or its opening
  // sub-code: every line of a known sub-code, the closing ending at the mark, the opening's
  // time stamp beside the record before, and one text per text line between the marks' offsets.
  // Its type may also hold one byte lost or added, the opening a place nearer or farther; or,
  // its type read whole, one byte past it may be damaged (RelatorioComUmDano).
  bool RelatorioNoTrecho(uint64_t inicio, const MarcaLida& m) const;
  // Stream 1's bytes of such a stretch, as far as a record can run.
  struct Trecho {
    char bytes[4096];
    size_t n = 0;
    uint64_t Valor(size_t de, size_t k) const;  // the digits from `de`, `k` of them
  };
  // The stretch from `inicio` to the sound mark m, when it may hold one record of at least
  // `menor` bytes.
  bool TrechoAteMarca(uint64_t inicio, const MarcaLida& m, uint64_t menor, Trecho& t) const;
  // Whether the opening's time stamp, from `de` in the stretch, fits beside the record before.
  bool CarimboNoTrecho(const Trecho& t, size_t de) const;
  // The same for a fiscal coupon (type 26): every line of a known sub-code up to its closing,
  // which ends at the mark, the opening's time stamp beside the record before, and the texts
  // its lines take (an item's unit of at most three characters) between the marks' offsets.
  // Its type and opening sub-code may hold one byte changed, lost or added.
  // cancelado: it holds the line that cancels it.
  bool CupomNoTrecho(uint64_t inicio, const MarcaLida& m, bool& cancelado) const;
  // The same for a reduction (type 2): no texts, its sub-record 01 whole, stating the time
  // stamp beside the record before and the COO, CRZ and GNF the count reached, then its power
  // returns and its closing at the mark. Its type and opening sub-code may hold one byte
  // changed, lost or added.
  bool ReducaoNoTrecho(uint64_t inicio, const MarcaLida& m) const;
  // The same for a non-fiscal voucher (type 38): every line of a known sub-code up to its
  // closing at the mark, the opening's time stamp beside the record before, and the texts its
  // lines take between the marks' offsets. One byte may be changed: in its type or opening
  // sub-code (or one lost or added there), or, its opening whole, in any line past it.
  bool ComprovanteNoTrecho(uint64_t inicio, const MarcaLida& m) const;
  // That coupon's lines read with its opening sub-code at `abertura` in the stretch.
  bool CupomComAbertura(const Trecho& t, size_t abertura, const MarcaLida& m, bool& cancelado) const;
  // That report's lines read with its opening sub-code at `abertura` in the stretch.
  bool RelatorioComAbertura(const Trecho& t, size_t abertura, const MarcaLida& m) const;
  // A report read with its type whole, one byte past it changed, lost or added: put right at
  // one place, the stretch is such a report, its opening sub-code 01 in place and its closing
  // at the mark. A record of another kind whose type alone was damaged into a report's is
  // none: its own bytes are no report's.
  bool RelatorioComUmDano(const Trecho& t, const MarcaLida& m) const;
  // Its text lines read from the opening at `abertura`, every line of a known sub-code and the
  // last one ending the stretch; -1 when they are not. fechado: the last is its closing.
  static int64_t LinhasDeRelatorio(const Trecho& t, size_t abertura, bool& fechado);
  // The texts between the offset the open record's texts start at and the mark m's; -1
  // without their bytes.
  int64_t TextosAteMarca(const MarcaLida& m) const;
  bool cdcDoDiaIncerto_ = false;    // the open reduction's day lost what may have stepped the CDC
  uint32_t trechosJulgados_ = 0;    // records lost since the counters were unknown, weighed so
  bool relatorioPossivel_ = false;  // ... one of them, or a loss unseen, may have been a report
  bool trechoPorJulgar_ = false;    // a type read as none, weighed at the mark after it
  uint8_t firmes_ = 0;
  // The counters the records held in doubt are numbered by: the reduction that ends the doubt
  // lets them go only once it showed each of those again.
  uint8_t contadoresRetidos_ = 0;
  // At a reduction read in step: the counters it shows again, from what the COO and the GNF
  // it states show was lost; those it cannot show stay unknown. Returns those by which the
  // records held in doubt may be numbered wrong.
  uint8_t ProvaContadores();
  int32_t difCOO_ = 0;           // the open reduction's stated COO less the count
  int32_t gnfDeclarado_ = 0;     // ... the GNF it states (0: none)
  int32_t difGNF_ = 0;
  int32_t gnfAbertura_ = 0;      // the GNF as the open record found it
  int32_t ccfAbertura_ = 0;      // ... and the CCF (the CRZ: crzAbertura_)
  int32_t grgAbertura_ = 0;      // ... and the GRG
  // A record misread in the doubt stepped the COO and the CCF, not the GNF, and its bytes are
  // no document that steps the COO alone: the reduction's GNF, agreeing with what its COO
  // lost, shows it stepped the right ones.
  bool tipoPeloGNF_ = false;
  // ... or it was read as a reduction, which steps the COO and the CRZ only: the next
  // reduction's CRZ, agreeing, shows it was one (with its COO and GNF).
  bool tipoPeloCRZ_ = false;
  bool crzConferido_ = false;  // the open reduction states the CRZ the count reached
  bool GNFMostraTipo() const {
    return (!tipoPeloGNF_ && !tipoPeloCRZ_) ||
           (gnfDeclarado_ != 0 && difGNF_ == difCOO_ && (!tipoPeloCRZ_ || crzConferido_));
  }
  // Whether stream 1 from a misread record's type up to the mark after it can have been a
  // document that steps the COO alone: a fiscal-memory reading (46, 47) or the memory's
  // block header (800, 801), at most 31 digits and no texts, a reduction (no texts: Reducao,
  // shown by the next reduction's CRZ), or, from version 01.05.00, a coupon's cancellation
  // (three texts, 60 or 63 bytes). Without the bytes, or with more than one record in them,
  // it can.
  enum class SoCOO { Nao, Reducao, Sim };
  // Whether that stretch holds one record only (no mark among its bytes).
  bool UmRegistroNoTrecho(uint64_t inicio, const MarcaLida& m) const;
  // Whether that stretch, whatever its type was read as, is of a supply's or withdrawal's
  // form (its length and one text between the two marks' offsets: 570) or an X reading's (its
  // length and no text: 48), a payment reversal's (43), a voucher's cancellation (39) or a
  // coupon's (29), by their lengths and texts; 0 if none. relatorio: its bytes may also be a
  // report's (a report's opening or closing sub-code where one byte damaged leaves it).
  int FormaNoTrecho(uint64_t inicio, const MarcaLida& m, bool& relatorio) const;
  // The counters a misread record stepped more than once put back to one step.
  void UmPassoPorRegistro();
  // Whether that stretch, read on past the misread record's own end, holds after it the whole
  // mark and digits of one record of a kind whose steps are known: its type (0: none such),
  // and in ate the mark it stands after.
  int PerdidoNoTrecho(uint64_t inicio, const MarcaLida& m, MarcaLida& ate) const;
  // The same for bytes skipped where a mark that held two of its sync bytes was due.
  int PerdidoNosSaltados(uint64_t inicio, uint64_t n) const;
  // One record damaged in its type alone (none, or read as one that ran past its mark), the
  // first damage since the count was shown, its marks on both sides sound and its fields digits
  // up to `fim`: the records after it up to the day's reduction, read ahead, each whole between
  // sound marks and of a kind whose steps are known, and the COO and GNF the reduction states
  // show what it stepped. The count takes that (true): one document withdrawn, or none, and
  // those after it numbered as the printer did. Anything else there keeps the doubt.
  bool PassoPelaReducao(uint64_t fim);
  // That record lost whole: the counters it stepped.
  void ContaPerdido(int tipo);
  // The record misread over that stretch was a report: the counters as a report steps them.
  void ContaComoRelatorio();
  // ... or a fiscal coupon: COO and CCF stepped once.
  void ContaComoCupom(bool cancelado);
  // ... or a reduction (ReducaoNoTrecho): COO and CRZ stepped once, the day's counters
  // started again; the next reduction's CRZ shows it.
  void ContaComoReducao();
  // ... or a stretch of a voucher's form (FormaNoTrecho 570, ComprovanteNoTrecho 38): COO and
  // GNF stepped once; of an X reading's (48): the COO alone; of the others, what each steps.
  // The next reduction shows it. relatorio: its bytes may be a report's.
  void ContaComoForma(int tipo, bool relatorio);
  SoCOO PodeSerSoCOO(uint64_t inicio, const MarcaLida& m) const;
  uint8_t avisados_ = 0;         // the counters told as not shown again
  // The last record (marked layout) was withdrawn or lost.
  bool anteriorPerdido_ = false;
  // The COOs of the last documents withdrawn, and the count as the open record found it.
  std::vector<std::pair<int32_t, bool>> coosRetirados_;  // ... and whether only for a value it held
  bool estornoLido_ = false;    // the open record reverses a payment of cooEstornado_
  std::string cooEstornado_;
  std::string estornoDeclarado_;  // own COO (6), amount (12), means (2) of the open reversal
  std::vector<std::string> estornosEmDuvida_;   // COOs reversed by records held in doubt
  std::vector<std::string> estornosPendentes_;  // or held on a mark that disagreed
  // And by records withdrawn, still to be told (with whether a reduction ended their day since).
  std::vector<std::pair<std::string, bool>> estornosRetirados_;
  void DizEstornosRetirados();
  // The last document kept that read texts (a coupon, a voucher), let go before any text after
  // its own was seen in form: a text end made inside its last texts leaves it in step with its
  // mark, and only the next record's texts show the slip. Its COO (-1: none, or proved), its
  // type, and whether a reduction ended its day since.
  int32_t cooTextosSemProva_ = -1;
  // Where a consumer's number of a wrong length started in stream 2 (0: none) in this record.
  uint64_t numeroForaDoTamanho_ = 0;
  // Where the last text that was not empty started in stream 2 (plus one), and past the start
  // of the description after the last unit in form: from there on (or from the record's texts
  // when it read no unit) a text counts.
  uint64_t ultimoTextoCheio_ = 0, inicioUnidade_ = 0;
  int tipoTextosSemProva_ = 0;
  bool diaTextosSemProva_ = false;
  // Such documents withdrawn, still to be told (as estornosRetirados_).
  struct DeslizadoRetirado {
    std::string coo;
    bool diaEncerrado;
    int tipo;
  };
  std::vector<DeslizadoRetirado> deslizadosRetirados_;
  // The day's vouchers read, for the image's non-fiscal total.
  struct NaoFiscalLido {
    int tipo;
    int32_t coo;
    std::string digitos;
    uint64_t onde;
  };
  std::vector<NaoFiscalLido> naoFiscaisDia_;
  struct ItemDoDia {
    int indice;
    int32_t coo;
    uint64_t onde;
  };
  std::vector<ItemDoDia> itensDia_;
  // The image's reduction at this CRZ and COO, where the day was read whole up to it and the
  // image's reduction before it closed the day this one started after; null otherwise.
  const kestro::NaoFiscalDaImagem* ReducaoDoDiaNaImagem(int32_t crz, int32_t coo) const;
  int32_t cooInicioDiaNaoFiscal_ = -1;
  uint64_t danosInicioDiaNaoFiscal_ = 0;
  bool diaNaoFiscalIncerto_ = true;
  int tipoAnteriorNaoFiscal_ = 0;  // the type of the record read before the open one
  bool estornoFechado_ = false;  // the record just closed, kept, was a reversal
  // A payment reversal reaches the day's last fiscal coupon: one kept since the last reduction,
  // and whether there was one when the count fell in doubt.
  bool cupomNoDia_ = false, cupomAntesDaDuvida_ = false;
  bool cupomAntesDoRegistro_ = false;  // as the last record closed found it
  int32_t cooAntesDoRegistro_ = 0;
  bool cupomLiberado_ = false;  // without marks, as it stood when the records held were let go
  int32_t cooCupomLiberado_ = 0;
  uint64_t inicioDuvida_ = 0;  // the record the count fell in doubt on
  bool estornoNaDuvida_ = false;  // a stretch lost since the damage can hold a reversal
  bool cortada_ = false;  // the input was cut: records lost after the last one read
  int32_t cooCupomNoDia_ = 0;  // the COO of the day's last fiscal coupon kept
  uint64_t danosCupomNoDia_ = 0;  // ... and the damage noted when it was kept (DanosAteAqui)
  int32_t cooCupomAntesDaDuvida_ = 0;  // ... as the count fell in doubt
  uint64_t inicioResto_ = 0;  // where the rest of stream 1 was ignored from
  // A pick-up after damage without marks: where, whether a reduction's count agreed since, and
  // whether the printer data it picked up at is still to be read.
  bool ressincronia_ = false, ressincroniaConferida_ = false, dadosRessincronia_ = false, corteAposDano_ = false;
  bool provadaPelaImagem_ = false;  // that count shown by the image, its reduction damaged
  uint64_t inicioRessincronia_ = 0, textosRessincronia_ = 0, textosDoDano_ = 0, danoRessincronia_ = 0;
  int32_t reducaoRessincronia_ = 0;  // the CRZ of the reduction lost before it, if one was
  // Pick-ups past a damaged reduction read on within an earlier one (which goes on to be proved
  // with them): where each loss started, where reading picked up in each stream, the CRZ lost.
  struct RetomadaEncadeada {
    uint64_t dano, inicio, textos;
    int32_t crz;
  };
  std::vector<RetomadaEncadeada> encadeadas_;
  // A pick-up inside a day (PontoNoDia): whether its reduction was read and disagreed, whether
  // texts were read since and one was proved in place by its form. The first pass reads the
  // texts from the earliest place they can stand (no check of their form), to pair them from
  // the end.
  bool retomadaNoDia_ = false, retomadaFalhou_ = false, textosLidosNaRetomada_ = false;
  bool textosProvadosNaRetomada_ = false, medindoTextos_ = false;
  // Its day's reduction misread (not stating another count); its count then shown by a later one.
  bool reducaoDoDiaDanificada_ = false, retomadaAlemDoDia_ = false;
  uint64_t registroDoDano_ = 0;  // the record dropped where no type stood after it (0: none)
  // The COO, GNF, CCF and CRZ as that record found them (or as the type found them, none dropped).
  std::array<int32_t, 4> contagemDoDano_{};
  int32_t crzAbertura_ = 0, crzAnterior_ = 0;  // the CRZ as the last two records opened found it
  int ressincronias_ = 0;
  void DizReducaoEmDuvida();
  void EstornoPossivelPerdido(uint64_t onde);
  bool estornoDeNenhum_ = false;  // the open reversal names COO 0: it changed no coupon
  bool estornoRetiradoNoFecho_ = false;  // withdrawn, it was told last among estornosRetirados_
  uint32_t retiradosConsumidor_ = 0;  // the consumer's count at the last reduction
  void RetemEstorno();
  std::string EstornoAlterou() const;  // the document a reversal read changed, for the consumer
  bool retiraAlterado_ = false;  // the open record, withdrawn, takes the document before it along
  int32_t cooAbertura_ = 0;
  void AnotaCOORetirado(bool porValor);
  void AnotaCarimbo();  // a record kept: its time stamp bounds the next ones
  bool UltimoCarimboEmDuvida() const;
  // The open (or last) record withdrawn only for a value it held, its marks in step.
  bool porValor_ = false;
  bool anteriorPorValor_ = false;
  bool diaIncompleto_ = false;  // a record of the day withdrawn so
  uint64_t semDocumento_ = 0;    // a record withdrawn that the day's reduction showed stepped no count
  std::vector<Declaracao>* declaracoes_ = nullptr;  // first pass
  size_t avisosDeclarados_ = 0;  // warnings up to the last record that stated the count
  uint64_t retiraAte_ = 0;       // the records before this offset withdrawn (the header's COO)
  uint64_t reducaoDanificada_ = 0;  // the first reduction, whose own COO is damaged
  uint64_t dadosDanificados_ = 0;   // the first printer data, whose own COO is damaged
  // The first printer data, whose own CCF, GRG or GNF (these bits) are damaged.
  uint64_t dadosPropriosInicio_ = 0;
  uint8_t dadosProprios_ = 0;
  uint64_t versaoDanificada_ = 0;  // the first printer data, whose own version is damaged
  bool versaoProvada_ = false;     // a printer data stated the version in force ...
  uint64_t danosNaVersao_ = 0;     // ... with this damage noted (DanosAteAqui)
  bool cooDeclarado_ = false;       // a record stated the COO since the header
  bool crzJaDeclarado_ = false, gnfJaDeclarado_ = false;  // ... a reduction the CRZ, the GNF
  int32_t desvioCRZ_ = 0;  // the first reduction's CRZ, withdrawn and counted from, less the count
  uint64_t dadosForaDePasso_ = 0;  // the printer data withdrawn as read out of step, by its start
  uint8_t restituidosIncertos_ = 0;  // counters the open printer data left in doubt
  std::vector<Declaracao>* declaracoesGNF_ = nullptr;  // first pass
  std::vector<DeclaracaoDados>* declaracoesDados_ = nullptr;  // first pass
  void AnotaDadosImpressora(const Restituidos& lidos, const Restituidos& contados);
  // A printer data's version other than the one in force, which only its own record changes:
  // where the next printer data restates the one in force (the first pass), or an earlier one
  // stated it with no damage met since (danosAntes as in ConfereContadoresRestituidos), its
  // own field is the damage, and the one in force stays.
  void ConfereVersaoDosDados(Restituidos& lidos, const Restituidos& contados, uint64_t danosAntes);
  void DeclaracoesMalLidas();  // the open record's, read before its mark showed it misread
  uint64_t gnfIncertoAte_ = 0;           // the header's GNF unknown up to this reduction
  uint64_t reducaoGNFDanificada_ = 0;    // the first reduction, whose own GNF is damaged
  bool duvidaNoFecho_ = false;   // the count in doubt once the open record is settled
  // A document a cancellation of its own may follow (a fiscal coupon, a non-fiscal voucher)
  // waits for the next record's type: a cancellation lost or withdrawn withdraws it too, as
  // it would otherwise be written as not cancelled.
  static bool Cancelavel(int tipo) { return tipo == 26 || tipo == 38 || tipo == 62; }
  static bool Cancela(int tipo) { return tipo == 29 || tipo == 30 || tipo == 39; }
  bool anteriorRetido_ = false;
  // The cancellation type the open record could have been, read as another (0: none): the
  // document before it let go on its type.
  int cancelamentoPossivel_ = 0;
  bool dependente_ = false;  // the open record withdrawn only for changing the withdrawn one before it
  void AlteraAnteriorRetirado();
  int cancelavelNoDano_ = 0;  // the type of the document held for its cancellation where no type stood
  int cancelamentoNoFecho_ = 0;  // told to the consumer as the open record ends
  void DizCancelamentoPossivel(int cancelamento);
  // Without marks the record after a cancellable document kept (registers aside) may be its
  // cancellation misread: withdrawn, or lost with the rest, it takes the document along.
  int cancelamentoSemMarcas_ = 0;  // the cancellation that document could have (0: none)
  bool cancelavelRetido_ = false;  // that document is still held
  bool seguidorLido_ = false;      // the record after it was read and kept, and is held
  bool seguidorUltimo_ = false;    // ... and is the last record closed
  bool cancelavelUltimo_ = false;  // the document itself is the last record closed
  bool alteradoDito_ = false;      // the record closed withdrawn told the consumer its document goes
  bool alteraRetiradoDito_ = false;  // the open record withdrawn, told, for changing one withdrawn by value
  void SegueCancelavel();
  void SeguidorPerdido();
  int32_t cooRetido_ = 0;
  int tipoRetido_ = 0;
  bool retiraProximo_ = false;  // the next record opened withdrawn
  // A document dated outside the days of the records around it was misread (a date digit
  // turned into another): one held is weighed against the next record's own date, looked at
  // before that record is read.
  void ConfereDia(uint32_t dia, uint64_t onde);
  bool ForaDosDias(int tipo);
  bool CarimboAposTipo(int tipo, uint64_t& carimbo) const;  // the next record's, its type read
  // A voucher is held for no cancellation: its day is weighed as its fields end, with the next
  // record's ahead (both layouts); without marks, every document's.
  void ConfereDiaEntreVizinhos();
  uint32_t diaUltimo_ = 0;        // the own day of the last record kept (0: the clock was set)
  uint32_t diaRegistro_ = 0, diaAntesRegistro_ = 0;  // the open record's, and the one before it
  uint32_t diaRetido_ = 0, diaAntesRetido_ = 0;      // the same for the document held
  uint64_t ondeCarimbo_ = 0, carimboRetido_ = 0;  // where their time stamps stand
  void LiberaOuRetemCancelavel();
  // The document held is withdrawn: its cancellation was (or was misread), at onde.
  void RetiraCancelado(uint64_t onde, const char* porque = "o seu cancelamento foi retirado");
  static bool AlteraAnterior(int tipo) {
    switch (tipo) {
      case 27: case 28: case 29: case 30: case 32: case 33: case 35: case 39: return true;
      default: return false;
    }
  }
  bool retemNoFecho_ = false;     // confirmed while open: held once its items are all handed
  bool periodoDuvidaTomado_ = false;
  kestro::EstadoDecodificador::PeriodoLeitura periodoDuvida_;  // as the first record held found it
  // Without marks.
  bool (*tipoValido_)(const std::string&) = nullptr;
  bool temAdiantado_ = false;     // the next type was read ahead
  Tipo tipoAdiantado_ = Tipo::Fim;
  std::string adiantado_;
  uint64_t inicioAdiantado_ = 0;
  bool anteriorRetirado_ = false;  // the record before the type read ahead was withdrawn for it
  bool ultimoRetido_ = false;      // the last record closed is held whole
  std::vector<uint64_t>* anotados_ = nullptr;  // first pass: the records let go
  std::vector<uint64_t> retidosAnotados_;      // ... and those held now
  // What each of those is: a register (no document), a document, one that stays where the
  // record after it is withdrawn as damaged (its stated count agreed), or one that changes the
  // document before it (a cancellation, an additional coupon, a reversal), which stays there
  // too unless that document goes with it.
  enum class Classe : uint8_t { Registro, Documento, Fica, Alteracao };
  std::vector<Classe> retidosClasse_;
  bool fechadoSemDocumento_ = false;  // the last record closed stepped no COO (a register)
  bool zerosLidos_ = false;  // types of zeros read since the last record opened
  bool aposZeros_ = false;   // ... before the open record
  // First pass: the registers held last and the document before them withdrawn; how many.
  uint64_t RetiraSeguidosDeRegistros();
  // First pass: the record held last withdrawn (with the document it changes); how many.
  uint64_t RetiraUltimoRetido();
  const std::vector<uint64_t>* liberados_ = nullptr;  // second pass: what the first let go
  size_t proximoLiberado_ = 0;
  // Second pass: whether the first let the open (or last) record go.
  bool LiberadoNaConferencia();
  Julgamento* julgamento_ = nullptr;        // the Z report's first pass
  const Julgamento* julgado_ = nullptr;     // ... and its second
  size_t conferidoAte_ = 0;  // first pass: the records before it took their texts in place
  bool cheioAposConferencia_ = false;  // a text not empty read since the texts were last shown in place
  bool ultimoJulgadoRetirado_ = false;  // second pass: the last record closed was withdrawn by it
  // Second pass: withdraws the record closing when the judgement does not keep it.
  void AplicaJulgamento();
  // The count a record states (reduction, printer data) agreed: stream 1 was read in step up
  // to it. Those held up to there, and the reading's period then.
  bool contagemConferida_ = false;
  uint64_t retidosConferidos_ = 0;
  size_t anotadosConferidos_ = 0;
  kestro::EstadoDecodificador::PeriodoLeitura periodoConferido_;
  bool retiraDesdeConferida_ = false;  // the open record's count disagreed
  // The open reduction's COO read the count a byte off: its time stamp is in doubt too.
  bool reducaoDeslocada_ = false;
  // First pass without marks: those held before the open record when a text of set form last
  // read right; texts found out of place later slipped after them, and they stay.
  bool retiradoEmPasso_ = false;  // the open record withdrawn for values read in step
  uint64_t perdidosDe_ = 0, perdidosAte_ = 0;  // see TextosPerdidosEntre
  uint64_t fimReparado_ = UINT64_MAX;           // see FimDeTextoReparado
  bool leuTextoPerdido_ = false;
  void TextoPerdido();
  bool cupomEmPasso_ = false;     // the open coupon's opening read whole, in step (CupomAbertoEmPasso)
  // Without marks: the open record's first damage is a byte no field holds (a non-digit other
  // than a time stamp's colon) past its type. One bad byte is that one, so the type was read as
  // written: a coupon so read is no cancellation misread.
  bool tipoAntesDoDano_ = false;
  // ... and the type read there, when its one damaged byte is no digit (else empty).
  std::string tipoNoLugar_;
  uint64_t byteDoDano_ = 0;  // the byte the open record's first damage was told at (0: none told)
  // Whether the record whose type was not read may have been a cancellation.
  bool TipoPodeCancelar() const;
  bool consumidorDuvidoso_ = false;  // its consumer's number is a number of no such form
  // Digit-only texts of stream 2 by length: those whose bar-code check holds, and the others
  // (counted once, on the first item code read).
  std::array<uint32_t, 15> codigosValidos_{}, codigosInvalidos_{};
  bool codigosContados_ = false;
  // Stream 2's texts of a code's length with at most one non-digit, by how often they stand
  // there (counted once, on the first code that fails its check), and the verdicts given.
  std::unordered_map<std::string, uint32_t> textosDeCodigo_;
  std::unordered_map<std::string, int> vizinhosJulgados_;
  bool textosDeCodigoContados_ = false;
  // How often a text stands in stream 2 (its texts counted once, on the first question).
  uint32_t VezesNoFluxo2(const std::string& texto);
  std::unordered_map<std::string, uint32_t> vezesNoFluxo2_;
  bool fluxo2Contado_ = false;
  // A text of a field the printer writes in one form, standing once: the place (from de to
  // ate) of its byte that, made one of `trocas`, gives a text standing at least `vezes` times
  // that `certo` accepts, or -1.
  int TrocaDeTextoRepetido(const std::string& texto, size_t de, size_t ate, std::string_view trocas, uint32_t vezes,
                           bool (*certo)(const std::string&));
  std::string cnpjCabecalho_;  // the header's, as a record that restates it must read it
  uint64_t retidosTextos_ = 0;
  size_t anotadosTextos_ = 0;
  void MarcaTextosConferidos();
  bool ultimoConferido_ = false;  // the last record held stated a count that agreed
  bool valoresConferidos_ = false;  // ... or the open record's values agree (ValoresConferidos)
  void ConfereContagemSemMarcas(int32_t declarado, int32_t contado, const char* contador);
  void MarcaContagemConferida();
  void RetiraDesdeConferida();
  // The open record's own time stamp (its first), and the latest of the records kept.
  bool carimboLido_ = false;
  uint64_t carimboRegistro_ = 0;
  uint64_t ultimoCarimbo_ = 0;
  uint64_t carimboAntesDoUltimo_ = 0;  // the latest of those kept before the one that set it
  // Marked layout: the time stamps of the last two records kept, in order (0: the clock was
  // set since), and where the last one stands. A record dated before the one kept before it,
  // or after the one that follows it, had a date digit misread.
  uint64_t carimboAnterior_ = 0, carimboAntesDoAnterior_ = 0, ondeCarimboAnterior_ = 0;
  uint64_t carimboRetirado_ = UINT64_MAX;  // where the stamp of the last record withdrawn after its close stands
  uint64_t primeiroCarimboDia_ = 0, reducaoAnterior_ = 0;
  // ... as they were before the last record that set the clock, should it prove misread.
  std::array<uint64_t, 4> relogioAntesDoAcerto_{};
  uint64_t acertoNoRegistro_ = UINT64_MAX;  // that record's type offset
  int tipoAnterior_ = 0;
  bool ordemConferida_ = false;  // the open record's stamp was weighed (at its fields' end)
  bool carimboForaDeOrdem_ = false;  // ... and is out of order (kept for a record that drops it)
  // A record opened after the next one while both follow the one before: either stamp may be
  // the misread one, so the next goes too.
  bool seguinteEmDuvida_ = false, carimboEmDuvida_ = false;
  void ConfereOrdemCarimbo();
  void ConfereOrdemForaDaFolga();
  bool CarimboSeguinte(uint64_t& carimbo, size_t marca = 0) const;
  // The stamp of the record after the next (marked layout only).
  bool CarimboDepoisDoSeguinte(uint64_t& carimbo) const;
  // The open record's closing (0: none read), where it opened, and its duration's byte.
  uint64_t fechamentoRegistro_ = 0, inicioFechamento_ = 0, ondeDuracao_ = 0;
  bool fechoLido_ = false;  // the record's closing duration read (its stamp may be the damage)
  void ConfereFechamento();
  bool FormaEmPassoSemMarcas();
  bool FechoEmPassoSemMarcas();
  bool SeguinteNaOrdem();
  void RetiraPorCarimbo(const char* motivo, uint64_t byte);

  kestro::DadosImpressoraMFD dadosAntes_;  // the fields the last record changes, as it found them
  // Without marks: the printer data as the first held record that changes it found it, put
  // back when every held record is withdrawn.
  kestro::DadosImpressoraMFD dadosAntesDosRetidos_;
  bool dadosRetidosTomados_ = false;
  bool mudaDados_ = false;                 // ... when it changes any
  std::string* slotMudado_ = nullptr;      // or the table slot it changes (GuardaSlot) ...
  std::string slotAntes_;                  // ... as it found it
  kestro::ContadoresDocumento contadoresAntes_;
  decltype(kestro::EstadoDecodificador::ContadoresCER) cerAntes_{};  // ... and a reduction's report counters
  // A reduction's count as its own step left it, before the numbers it states were weighed:
  // one misread after them leaves the count there when nothing had put it in doubt.
  kestro::ContadoresDocumento contadosReducao_;
  std::string primeiroCRZReducao_;
  bool reducaoContada_ = false, reducaoFirme_ = false;
  // Its count disagreed with one in doubt: told once it shows whether it was read in step (and
  // settles the doubt) or misread (and leaves it for the next stated count).
  std::string avisoReducaoEmDuvida_;
  bool cooReducaoConcorda_ = false;  // the open reduction's COO agreed with the count
  bool diaComRetirada_ = false;  // a record of the day (since the last reduction) withdrawn
  bool diaAntesDoRegistro_ = false;  // ... as the open record found it
  int tipoAntesDoRegistro_ = 0;  // the type of the record closed before the open one
  void DiaComRetirada() {
    if (inicioRegistro_ != malLido_) malLido_ = 0;
    diaComRetirada_ = true;
  }
  // ... and, when that was only one misread whose kind the reduction's count shows (held
  // with tipoPeloGNF_), that record's offset.
  uint64_t malLido_ = 0;
  // A cancellation of another kind than the document before it was met in the day: one of
  // the two types was misread, and the GNF it stepped may be the CCF's step.
  bool cancelamentoTrocado_ = false;
  // Whether the reduction about to be read states the COO, CRZ and GNF the count steps to.
  bool ReducaoConfereMalLido() const;
  // The open reduction's COO and CRZ, read one byte on or back (one lost or made in its time
  // stamp), agree with the count.
  bool ReducaoUmByteFora() const;
  bool reducaoEmPasso_ = false;  // the open record, a reduction, ended where its mark was due
  bool reducaoSemDia_ = false;   // ... withdrawn for the records its day lost
  uint64_t retidos_ = 0;      // records held in doubt, or (without marks) for their texts
  uint64_t retirados_ = 0;    // records withdrawn for the damage
};

// How a decode stands after a record, and how it ends.
enum class FimDecodificacao {
  Continua,
  Entrada,       // the input ended: 999
  Interrompida,  // abort, finalise or totals out of step: 888 with the reason
  FalhaSaida,    // a listing file could not be created or written: 888 with the file
};

// At the join after a record: a listing failure, else the input's end, else go on.
FimDecodificacao FimAposRegistro(const Decodificador& d);
// Closes the streams and the listing and hands the decode's last item: 999 with the given
// fields, or 888 with the reason (or the listing failure). A listing that fails when closed
// turns 999 into 888. Before 999, the damage the input showed (a record cut, bytes skipped,
// fields damaged, records withdrawn) goes as one warning item 889, so the consumer keeps
// every whole record and knows what was lost. Records still held are dropped. 1.
int EncerraDecodificacao(Decodificador& d, FimDecodificacao fim, const char* motivo,
                         std::initializer_list<std::string_view> campos999);
// The two streams and the listing closed (also at set-up, for handles of an earlier decode).
// The listing's files take their names only when the decode is `concluida`.
bool FechaArquivosDecodificacao(const Decodificador& d, bool concluida);

// A record reader: called right after the record's three-digit type.
using LeitorRegistro = void (*)(Decodificador&);

// Printer-data records (types 1, 8 to 20) and the short records of types 40 to 71.
void Registro01(Decodificador& d);
void Registro08(Decodificador& d);
void Registro09(Decodificador& d);
void Registro10(Decodificador& d);
void Registro11(Decodificador& d);
void Registro12(Decodificador& d);
void Registro13(Decodificador& d);
void Registro14(Decodificador& d);
void Registro15(Decodificador& d);
void Registro16(Decodificador& d);
void Registro17(Decodificador& d);
void Registro18(Decodificador& d);
void Registro19(Decodificador& d);
void Registro20(Decodificador& d);
void Registro40(Decodificador& d);
void Registro44(Decodificador& d);
void Registro50(Decodificador& d);
void Registro51(Decodificador& d);
void Registro52(Decodificador& d);
void Registro53(Decodificador& d);
void Registro54(Decodificador& d);
void Registro55(Decodificador& d);
void Registro56(Decodificador& d);
void Registro59(Decodificador& d);
void Registro60(Decodificador& d);
void Registro61(Decodificador& d);
void Registro63(Decodificador& d);
void Registro64(Decodificador& d);
void Registro65(Decodificador& d);
void Registro66(Decodificador& d);
void Registro67(Decodificador& d);
void Registro69(Decodificador& d);
void Registro70(Decodificador& d);
void Registro71(Decodificador& d);

// The header fields shared by the stream header and the type-1 record.
void LeTextosDono(Decodificador& d);                  // operator .. currency, 7 texts
void LeNomesTabelas(Decodificador& d);                // 18 + 19 + 19 names with the fixed slots
void LeContadoresCabecalho(Decodificador& d);         // flags .. GT (stream 1)

}  // namespace kestro::mfd
