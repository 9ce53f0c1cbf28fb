// The frame of the newer detail-tape decoder: set-up, the version mark, the stream header,
// the loop over records with its abort test, resynchronisation on the sync marks and the
// split of the listing, the dispatch on the record type, the records outside the table,
// and the three ends (999, 888, 997).
#include "mfd/decoder_mfd.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "link/config.h"
#include "link/driver_log.h"
#include "link/formatters.h"
#include "mfd/cabecalhos_documento.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/limite_coo_leitura.h"
#include "mfd/decoder_thread.h"
#include "mfd/decodificador.h"
#include "mfd/documento_alterado.h"
#include "mfd/documentos_mfd.h"
#include "mfd/estado_decodificador.h"
#include "mfd/fluxo_mfd.h"
#include "mfd/guarda_textos.h"
#include "mfd/intervalo_leitura.h"
#include "mfd/linhas_listagem.h"
#include "mfd/reducao_retirada.h"
#include "mfd/saida_decodificador.h"
#include "mfd/saida_instalada.h"
#include "mfd/saida_mfd.h"
#include "mfd/slip_cabecalho.h"
#include "mfd/valores_texto.h"
#include "mfd/usuarios_imagem.h"
#include "platform/paths.h"
#include "platform/votos.h"
#include "platform/work_folder.h"

namespace kestro::mfd {

namespace {

constexpr char kMembro1[] = "\x01";  // the member stream 1 came from, named by whoever shows the line
constexpr char kMembro2[] = "\x02";

// How far the clock may be set back between two records.
constexpr uint64_t kRecuoRelogio = 86400;
// Marked layout: how far the clock may be set back after a reduction.
constexpr uint64_t kFolgaReducao = 3600;
// ... and how far it may be put right between two records of a day.
constexpr uint64_t kAjusteRelogio = 300;
// Records that may set the clock: under intervention, and after a counters reset.
constexpr bool AcertaRelogio(int tipo) { return (tipo >= 4 && tipo <= 7) || tipo == 20; }
// A payment reversal's type and fields, up to the next mark (its texts are in stream 2).
constexpr uint64_t kTrechoEstorno = 42;

// Without marks, stream 2 ending while a record still wants a text: a slip of one text ends it
// one text early, a cut leaves whole records' worth of stream 1 asking for texts. A pass noted
// the end (at its byte); a pass reading on past it counts the records that asked; when more
// than the one cut did, both passes read stream 1 on past the end.
enum class CorteTextosSemMarcas { Nenhum, Notado, LeAlem };
CorteTextosSemMarcas corteTextosSemMarcas = CorteTextosSemMarcas::Nenhum;
uint64_t registrosAlemDoFimSemMarcas = 0;
uint64_t ultimoAlemDoFimSemMarcas = UINT64_MAX;
// A cancellation or payment reversal among them would change a document before it, kept.
bool alteraAnteriorAlemDoFim = false;
// A Z reduction's type and fields up to the next mark, the fewest it has: its main data (stamp,
// COO, movement, CRZ, GNF, counters, grand total, totalizers, times, reductions left) and its
// closing, a byte lost among them.
constexpr uint64_t kMenorReducao = 3 + 2 + (10 + 6 + 10 + 4 + 4 + 6 + 30 + 18 + 9 * 14 + 486 + 16 + 4) + 2 + 7 - 1;
// Bytes lost or made in stream 2 that the marks are searched for, either way.
constexpr int64_t kDesvioTextos = 8;
// ... and further off, found by the marks ahead alone.
constexpr int64_t kDesvioLongo = 1 << 20;
// One record's stretch that a reversal may have been, a byte inserted or lost in it.
constexpr bool TrechoDeEstorno(uint64_t trecho) { return trecho + 1 >= kTrechoEstorno && trecho <= kTrechoEstorno + 1; }
// ... and that a cancellation may have been: 60 bytes from its type to its mark, 63 for type 30.
constexpr bool TrechoDeCancelamento(uint64_t trecho) { return trecho + 1 >= 60 && trecho <= 63 + 1; }

std::string NoFluxo1(uint64_t byte) { return std::string(" em ") + kMembro1 + ", byte " + std::to_string(byte); }

// Without marks: where the last record that may change the rate table began, as the first
// pass found it; the printer-data records before it may state another user's table.
uint64_t ultimaMudancaTabela = 0;
// ... and each rate entry of the header (registro 0) and of the printer data the first pass
// read, by its byte.
struct DeclaracaoAliquota {
  uint64_t registro;
  size_t slot;
  std::string entrada;
};
std::map<uint64_t, DeclaracaoAliquota> declaracoesAliquotas;
std::map<uint64_t, std::string> versoesDeclaradas;  // each printer data's version, by record
bool MudaTabela(int tipo) {
  return tipo == 53 || tipo == 11 || tipo == 20 || tipo == 4 || tipo == 5 || tipo == 65;
}

// Without marks: a printer-data record's counter stated otherwise than a count no earlier
// printer data proved. The first pass keeps the statement, and the counter's next statement
// (a reduction's, the next printer data's) decides: one that agrees with the count as it
// would have gone on shows the count right, and the decode then keeps it.
struct ContagemEmDuvida {
  uint64_t registro;
  uint8_t contador;
  int32_t desvio;  // stated less counted
};
std::vector<ContagemEmDuvida> contagensEmDuvida;
// Without marks: where the first pass found the texts out of place, from the last point that
// showed them in place (ate 0: nowhere); and a text end of stream 2 the trials put back.
struct Desalinhados {
  uint64_t de = 0, ate = 0;
};
Desalinhados desalinhadosSemMarcas;
struct FimReparadoSemMarcas {
  uint64_t inicio = 0, byte = UINT64_MAX;
};
FimReparadoSemMarcas fimReparadoSemMarcas;
std::map<uint64_t, uint8_t> contagensProvadas;  // by record: the counters whose count was shown right
constexpr uint8_t kContadorCOO = 0x10, kContadorCRZ = 0x20;
void DecideContagemEmDuvida(uint8_t contador, int32_t declarado, int32_t contado, int32_t modulo) {
  for (auto d = contagensEmDuvida.begin(); d != contagensEmDuvida.end();) {
    if (d->contador != contador) {
      ++d;
      continue;
    }
    if (declarado % modulo == ((contado - d->desvio) % modulo + modulo) % modulo)
      contagensProvadas[d->registro] |= contador;
    d = contagensEmDuvida.erase(d);
  }
}

// Pick-ups inside a day: where the first pass found the texts stand, paired from the end (the
// stream-1 offset of the pick-up to its stream-2 offset).
std::map<uint64_t, uint64_t> textosDaRetomada;

}  // namespace

// ---- field readers ----

std::string Decodificador::Digitos(int n) {
  // The field is read into this frame's own buffer: no shared state is looked up per field.
  char buffer[kTamanhoBufferLeitura];
  if (n <= 0 || n >= kTamanhoBufferLeitura) return {};
  if (Kestro_MFD_LeFluxoNumerico(n, buffer, fluxo1.c_str()) != 1) {
    Esgota(1);
    return {};
  }
  // Fields are a few bytes long: a plain scan beats the library's vector length call. Every
  // byte of a stream-1 field is a digit; anything else is damage.
  const char* inicio = buffer;
  const char* fim = inicio;
  while (fim != inicio + n && static_cast<unsigned char>(*fim - '0') <= 9) ++fim;
  if (fim != inicio + n) DigitoDanificado(inicio, n, PosicaoFluxo(1));
  return std::string(inicio, fim);
}

int32_t Decodificador::Numero(int n) {
  const std::string campo = Digitos(n);
  return Kestro_Util_CampoParaInteiro(campo.c_str(), n);
}

std::string Decodificador::Carimbo() {
  // 01/01/2032 00:00:00.
  constexpr uint64_t kAlem2031 = 1009843200;
  std::string carimbo = Digitos(10);
  if (carimbo.size() == 10 && std::strtoull(carimbo.c_str(), nullptr, 10) >= kAlem2031 && !esgotada_) {
    if (!registroDanificado_ && !cabecalhoDanificado_) {
      char onde[32];
      std::snprintf(onde, sizeof onde, lendoCabecalho_ ? " (cabecalho)" : " (registro %03d)",
                    kestro::EstadoMFD().TipoRegistro % 1000);
      Aviso("data alem de 2031" + NoFluxo1(PosicaoFluxo(1) - 10) + onde);
    }
    // Read whole at its width: the fields after it stay in step.
    if (registroAberto_) ++danosDeCampo_;
    carimboAlem2031_ = registroAberto_;
    Danifica();
  } else if (registroAberto_ && !carimboLido_ && carimbo.size() == 10 && tipo_ != 65) {
    // Type 65 states the software's and user's registration dates, not its own.
    carimboLido_ = true;
    carimboRegistro_ = std::strtoull(carimbo.c_str(), nullptr, 10);
    if (marcado_ && !esgotada_) ConfereDia(static_cast<uint32_t>(carimboRegistro_ / 86400), PosicaoFluxo(1) - 10);
    if (!marcado_) ondeCarimbo_ = PosicaoFluxo(1) - 10;
    if (!marcado_ && carimboRegistro_ + kRecuoRelogio < ultimoCarimbo_ && !esgotada_ && !UltimoCarimboEmDuvida()) {
      if (!registroDanificado_) {
        char onde[32];
        std::snprintf(onde, sizeof onde, " (registro %03d)", tipo_ % 1000);
        Aviso("data anterior a do registro anterior" + NoFluxo1(PosicaoFluxo(1) - 10) + onde);
      }
      // Read whole at its width: should the next record show it in step, it costs this one on
      // the detail tape (the Z report weighs its stamps in its first pass).
      if (julgamento_ == nullptr && julgado_ == nullptr) {
        ++danosDeCampo_;
        carimboAtrasado_ = true;
      }
      Danifica();
    }
  }
  return carimbo;
}

bool Decodificador::UltimoCarimboEmDuvida() const {
  // The Z report's first pass weighs each stamp against the records on both sides of it (and
  // the second tells the one it found misread, in step): one in order with those kept before
  // the latest, or with none before it, leaves the latest as the one that may be misread.
  return segueSemTextos_ && (carimboAntesDoUltimo_ == 0 || carimboRegistro_ + kRecuoRelogio >= carimboAntesDoUltimo_);
}

void Decodificador::Pula(std::initializer_list<int> larguras) {
  for (int n : larguras) Digitos(n);
}

void Decodificador::PulaSemUso(std::initializer_list<int> larguras) {
  // Without marks a byte out of form may be one made, the rest read shifted: it stays damage.
  lendoSemUso_ = marcado_;
  Pula(larguras);
  lendoSemUso_ = false;
}

std::string Decodificador::Texto() {
  std::string texto;
  Texto(texto);
  return texto;
}

void Decodificador::Texto(std::string& destino) {
  char buffer[kTamanhoBufferLeitura];
  const bool primeiro = !leuTextos_;
  leuTextos_ = true;
  if (textosPerdidos_) {
    if (fimEmFimDeTexto_ != UINT64_MAX) ++textosPedidosAlemDoFim_;
    destino.clear();
    return;
  }
  const uint64_t antes = PosicaoFluxo(2);
  if (lendoCabecalho_) textosCabecalho_.push_back(antes);
  if (antes - perdidosDe_ < perdidosAte_ - perdidosDe_) [[unlikely]] TextoPerdido();
  const int n = Kestro_MFD_LeFluxoAlfanumerico(1, buffer, fluxo2.c_str(), 1);
  if (n < 0) EsgotaTexto(antes);
  if (n > 0) {
    ultimoTextoCheio_ = antes + 1;
    cheioAposConferencia_ = true;
  } else if (primeiro && segueSemTextos_) [[unlikely]] {
    VaziosAposConferencia();
  }
  destino.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

void Decodificador::VaziosAposConferencia() {
  // The records since the last point that showed the texts in place read only empty texts after
  // it, and this one's first is empty too: one text end more or less among them changes none of
  // their values, so a slip found later costs none of them.
  if (julgamento_ != nullptr && textosConferidos_ && !cheioAposConferencia_ && !textosPerdidos_)
    conferidoAte_ = julgamento_->registros.size();
}

std::string Decodificador::TextoSemNulos() {
  auto& buffer = kestro::EstadoMFD().BufferLeitura;
  leuTextos_ = true;
  if (textosPerdidos_) {
    if (fimEmFimDeTexto_ != UINT64_MAX) ++textosPedidosAlemDoFim_;
    return {};
  }
  const uint64_t antes = PosicaoFluxo(2);
  if (antes - perdidosDe_ < perdidosAte_ - perdidosDe_) [[unlikely]] TextoPerdido();
  if (Kestro_MFD_LeFluxoAlfanumericoTexto(1, buffer.data(), fluxo2.c_str(), 1) != 1) {
    EsgotaTexto(antes);
    return {};
  }
  if (buffer[0] != '\0') cheioAposConferencia_ = true;
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

void Decodificador::TextoPerdido() {
  const bool reparado = fimReparado_ != UINT64_MAX;
  const std::string como = reparado ? std::string("fim de texto danificado em ") + kMembro2 + ", byte " +
                                          std::to_string(fimReparado_) + ": textos realinhados ate o fim dos dois fluxos"
                                    : std::string("um texto dele estava no bloco de textos perdido");
  if (reparado && lendoCabecalho_) {
    // The header's text as read up to its end, proved by every text after it in place.
    Aviso("cabecalho com " + como);
    return;
  }
  // A text end put back leaves the text whole: a store holds it as the printer did.
  leuTextoPerdido_ = !reparado;
  if (lendoCabecalho_ || !registroAberto_ || registroCortado_) {
    Danifica();
    return;
  }
  char tipo[16];
  std::snprintf(tipo, sizeof tipo, "%03d", tipo_ % 1000);
  Aviso(std::string("registro ") + tipo + " retirado: " + como);
  Danifica();
  retiradoEmPasso_ = true;
}

void Decodificador::ConfereGuardaAposTextoPerdido() {
  if (!leuTextoPerdido_ || !registroAberto_ || registroCortado_) return;
  char tipo[16];
  std::snprintf(tipo, sizeof tipo, "%03d", tipo_ % 1000);
  Aviso(std::string("registro ") + tipo + " retirado: um texto guardado dele pode ser do bloco de textos perdido");
  Danifica();
  retiradoEmPasso_ = true;
}

void Decodificador::PulaTextos(int n) {
  for (int i = 0; i < n; ++i) Texto();
}

void Decodificador::PulaBytes(int32_t n) {
  auto& buffer = kestro::EstadoMFD().BufferLeitura;
  const int32_t pedaco = static_cast<int32_t>(buffer.size()) - 1;
  if (n > 0) leuTextos_ = cheioAposConferencia_ = true;
  if (textosPerdidos_) return;
  while (n > 0) {
    const int32_t k = n < pedaco ? n : pedaco;
    if (Kestro_MFD_LeFluxoAlfanumerico(k, buffer.data(), fluxo2.c_str(), 2) < 0) {
      if (!SemTextoAlemDoFim()) Esgota(2);
      return;
    }
    n -= k;
  }
}

void Decodificador::Item(int32_t codigo, std::initializer_list<std::string_view> campos) {
  saida_.DisponibilizaCampos(codigo, campos);
}

void Decodificador::ItemEmPasso(int32_t codigo, std::initializer_list<std::string_view> campos) {
  Item(codigo, campos);
  saida_.AguardaConsumidor();
}

namespace {

// The three bytes where a type is due, and what they are; nothing else is touched.
Decodificador::Tipo LeBytesTipo(const std::string& fluxo1, std::string& texto) {
  char buffer[8];
  const uint64_t antes = PosicaoFluxo(1);
  if (Kestro_MFD_LeFluxoNumerico(3, buffer, fluxo1.c_str()) != 1) {
    texto.clear();
    return PosicaoFluxo(1) == antes ? Decodificador::Tipo::Fim : Decodificador::Tipo::Cortado;
  }
  const char* fim = buffer;
  while (fim != buffer + 3 && *fim != '\0') ++fim;
  texto.assign(buffer, static_cast<size_t>(fim - buffer));
  return texto.empty() ? Decodificador::Tipo::Vazio : Decodificador::Tipo::Lido;
}

}  // namespace

Decodificador::Tipo Decodificador::LeTipo(std::string& texto) {
  Tipo lido;
  if (temAdiantado_) {
    temAdiantado_ = false;
    texto = adiantado_;
    lido = tipoAdiantado_;
  } else {
    lido = LeBytesTipo(fluxo1, texto);
  }
  if (lido == Tipo::Fim || lido == Tipo::Cortado) esgotada_ = true;
  if (lido == Tipo::Cortado) RegistraCorte(1);
  return lido;
}

bool Decodificador::TipoSeguinteValido() {
  if (!temAdiantado_) {
    inicioAdiantado_ = PosicaoFluxo(1);
    tipoAdiantado_ = LeBytesTipo(fluxo1, adiantado_);
    temAdiantado_ = true;
  }
  return tipoAdiantado_ == Tipo::Fim || tipoAdiantado_ == Tipo::Cortado ||
         (tipoAdiantado_ == Tipo::Lido && tipoValido_ != nullptr && tipoValido_(adiantado_));
}


void Decodificador::Aviso(std::string texto) {
  auto& danos = estado_.Danos;
  if (danos.Avisos.size() < kestro::DanosEntrada::kMaximoAvisos) danos.Avisos.push_back(std::move(texto));
  else ++danos.AvisosOmitidos;
}

Decodificador::Decodificador(std::string pastaSaida, std::string nomeFluxo1, std::string nomeFluxo2)
    : pasta(std::move(pastaSaida)),
      fluxo1(std::move(nomeFluxo1)),
      fluxo2(std::move(nomeFluxo2)),
      estado_(kestro::EstadoMFD()),
      saida_(SaidaAtual()),
      retiradosConsumidor_(DocumentosRetiradosPeloConsumidor()) {}

void Decodificador::RestauraPeriodo() {
  if (estado_.PeriodoMudou) estado_.VoltaPeriodo(estado_.PeriodoAntes);
}

namespace {

// The fields of the printer data a record of the type changes, copied from one to the other
// (a printer-data record all of them); false for a type that changes none. Only those: most
// records change a field or two, and the whole is copied for none of them. A table's record
// (types 11 to 14) changes one slot, which it keeps itself (GuardaSlot).
bool CopiaDadosDoTipo(int tipo, const kestro::DadosImpressoraMFD& de, kestro::DadosImpressoraMFD& para) {
  switch (tipo) {
    case 1: para = de; return true;
    case 8: para.Flags = de.Flags; return true;
    case 9: para.Operador = de.Operador; return true;
    case 10: para.Loja = de.Loja; return true;
    case 15: para.Versao = de.Versao; return true;
    case 16: para.Moeda = de.Moeda; return true;
    case 17: para.CasasDecimais = de.CasasDecimais; return true;
    case 18: para.TabelaGT = de.TabelaGT; return true;
    case 19: para.NumeroSerieMFD = de.NumeroSerieMFD; return true;
    case 53:
      para.NumeroECF = de.NumeroECF;
      para.TabelaAliquotas = de.TabelaAliquotas;
      para.NomesTotalizadores = de.NomesTotalizadores;
      para.NomesRelatorios = de.NomesRelatorios;
      para.NomesFormasPagamento = de.NomesFormasPagamento;
      return true;
    case 54:
      para.RazaoSocial = de.RazaoSocial;
      para.NomeFantasia = de.NomeFantasia;
      para.Endereco = de.Endereco;
      return true;
    case 55: para.NumeroECF = de.NumeroECF; return true;
    case 56: para.TextoPromocional = de.TextoPromocional; return true;
    case 62:
    case 66: para.UFBilhete = de.UFBilhete; return true;
    case 63:
      para.CNPJ = de.CNPJ;
      para.IE = de.IE;
      para.IM = de.IM;
      return true;
    case 64: para.LimiteFormasPagamento = de.LimiteFormasPagamento; return true;
    case 65:
      para.DataSb = de.DataSb;
      para.HoraSb = de.HoraSb;
      para.NumeroUsuario = de.NumeroUsuario;
      para.DataUsr = de.DataUsr;
      para.HoraUsr = de.HoraUsr;
      para.CROUsr = de.CROUsr;
      para.Marca = de.Marca;
      return true;
    default: return false;
  }
}

}  // namespace

void Decodificador::DesfazDadosImpressora() {
  if (mudaDados_) CopiaDadosDoTipo(tipo_, dadosAntes_, estado_.Dados);
  if (slotMudado_ != nullptr) *slotMudado_ = slotAntes_;
  // A counters reset misread from another record's bytes must not become the count.
  if (tipo_ == 1 || tipo_ == 20) estado_.Contadores = contadoresAntes_;
  // The tax column's width is kept from coupon to coupon: a withdrawn coupon leaves it as it was.
  if (tipo_ == 26) Cupons().cupom.colunaLarga = colunaLargaAntes_;
}

void Decodificador::AbreCabecalho() {
  lendoCabecalho_ = true;
  leuTextos_ = false;
}

void Decodificador::FechaCabecalho() {
  lendoCabecalho_ = false;
  cnpjCabecalho_ = estado_.Dados.CNPJ;
  if (esgotada_) cabecalhoDanificado_ = true;
  // In the marked layout the first record's mark tells whether the header's texts ended there.
  emCabecalho_ = marcado_ && !cabecalhoDanificado_;
}

void Decodificador::AbreRegistro(bool retirado) {
  diaAntesDoRegistro_ = diaComRetirada_;
  numeroForaDoTamanho_ = 0;
  textosDadosForaDesde_ = 0;
  estado_.PeriodoMudou = false;
  // Withdrawn only for a counter in doubt, read in step with its COO proven: see porValor_.
  bool porContador = retirado && marcado_ && duvida_ == Duvida::Nenhuma && incertos_ != 0;
  // Withdrawn only for changing the document before it, which was withdrawn: it depends on
  // that one, and is told so.
  dependente_ = retirado && marcado_ && anteriorPerdido_ && AlteraAnterior(estado_.TipoRegistro) &&
                !RetiraPorContador(estado_.TipoRegistro);
  // Counted from a header whose COO the first reduction showed wrong.
  if (retiraAte_ != 0 && PosicaoFluxo(1) - 3 < retiraAte_) {
    dependente_ = false;
    retirado = true;
    porContador = false;
  }
  if (std::exchange(retiraProximo_, false)) {
    dependente_ = false;
    retirado = true;
    porContador = false;
  }
  if ((duvida_ != Duvida::Nenhuma || !marcado_) && !periodoDuvidaTomado_) {
    // As the first record after the damage finds them: a withdrawal puts them back here.
    periodoDuvida_ = estado_.PeriodoNoInicio();
    periodoDuvidaTomado_ = true;
  }
  if ((!estornosRetirados_.empty() || !deslizadosRetirados_.empty()) && retidos_ == 0 && pendentes_ == 0 &&
      !anteriorRetido_ && duvida_ == Duvida::Nenhuma)
    DizEstornosRetirados();
  registroAberto_ = true;
  aposZeros_ = std::exchange(zerosLidos_, false);
  registroCortado_ = false;
  registroDanificado_ = false;
  danos_ = danosDeCampo_ = 0;
  carimboAlem2031_ = carimboAtrasado_ = false;
  ultimoJulgadoRetirado_ = false;
  carimboLido_ = false;
  ordemConferida_ = carimboForaDeOrdem_ = false;
  carimboEmDuvida_ = std::exchange(seguinteEmDuvida_, false);
  fechamentoRegistro_ = 0;
  fechoLido_ = false;
  retiraDesdeConferida_ = false;
  reducaoDeslocada_ = false;
  if (!avisoReducaoEmDuvida_.empty()) [[unlikely]] DizReducaoEmDuvida();
  conferencia_ = Conferencia::Nenhuma;
  valoresConferidos_ = false;
  leuTextos_ = false;
  retiradoPorTextos_ = false;
  retiradoEmPasso_ = false;
  cupomEmPasso_ = false;
  tipoAntesDoDano_ = false;
  byteDoDano_ = 0;
  tipoNoLugar_.clear();
  consumidorDuvidoso_ = false;
  tipoAntesDoRegistro_ = tipo_;
  tipo_ = estado_.TipoRegistro;
  // A change to a document withdrawn for a value it held costs no more than that document.
  porValor_ = retirado && marcado_ && anteriorPerdido_ && anteriorPorValor_ && AlteraAnterior(tipo_) &&
              (incertos_ & ContadoresDoTipo(tipo_)) == 0;
  // A document numbered by a counter nothing has shown again since a record was lost: its
  // number is unknown, not its amounts. It goes alone, like one withdrawn for a value; the
  // day's reduction and the documents of other kinds stay.
  if (porContador && (incertos_ & ContadoresDoTipo(tipo_)) != 0 &&
      !(anteriorPerdido_ && !anteriorPorValor_ && AlteraAnterior(tipo_)))
    porValor_ = true;
  inicioAnterior_ = inicioRegistro_;
  inicioRegistro_ = PosicaoFluxo(1) - 3;  // its type's offset
  // The count stands, so no later count tells of it: it is told here, with what it changed.
  alteraRetiradoDito_ = retirado && porValor_ && anteriorPerdido_ && anteriorPorValor_ && AlteraAnterior(tipo_) &&
                        !coosRetirados_.empty() && coosRetirados_.back().first == estado_.Contadores.COO % 1000000;
  inicioTextos_ = PosicaoTextos();
  semTipo_ = false;
  corteNoRegistro_ = false;
  corteAposDano_ = false;
  ressincronizavel_ = true;
  saida_.IniciaRegistro();
  reducaoEmPasso_ = false;
  retiraAlterado_ = false;
  estornoLido_ = estornoFechado_ = estornoRetiradoNoFecho_ = estornoDeNenhum_ = false;
  estornoDeclarado_.clear();
  cooAbertura_ = estado_.Contadores.COO;
  crzAnterior_ = std::exchange(crzAbertura_, estado_.Contadores.CRZ);
  gnfAbertura_ = estado_.Contadores.GNF;
  ccfAbertura_ = estado_.Contadores.CCF;
  grgAbertura_ = estado_.Contadores.GRG;
  if (tipo_ == 2) {
    gnfDeclarado_ = difCOO_ = 0;
    crzConferido_ = false;
  }
  reducaoContada_ = cooReducaoConcorda_ = false;
  cdcDoDiaIncerto_ = false;
  // A record that changes the printer data (a printer-data record all of it and the counters):
  // one withdrawn must leave it as it was, as the consumer, never handed it, has it.
  if (!marcado_ && !dadosRetidosTomados_ && CopiaDadosDoTipo(tipo_, estado_.Dados, dadosAntes_)) {
    dadosAntesDosRetidos_ = estado_.Dados;
    dadosRetidosTomados_ = true;
  }
  mudaDados_ = CopiaDadosDoTipo(tipo_, estado_.Dados, dadosAntes_);
  slotMudado_ = nullptr;
  if (tipo_ == 1 || tipo_ == 2 || tipo_ == 20) contadoresAntes_ = estado_.Contadores;
  if (tipo_ == 2) cerAntes_ = estado_.ContadoresCER;
  if (tipo_ == 26) colunaLargaAntes_ = Cupons().cupom.colunaLarga;
  // The Z report's reductions carry no totals (and its type 3 is one as well): they stay.
  // A reduction that states the COO, CRZ and GNF the count steps to shows that its day lost no
  // document unseen: those withdrawn are all it lost, as if withdrawn for a value. It is the
  // printer's, and stays with its day; only the totals summed from the documents are not.
  if (tipo_ == 2 && diaComRetirada_ && !retirado && ReducaoConfereMalLido()) {
    diaComRetirada_ = false;
    diaIncompleto_ = true;
  }
  malLido_ = tipo_ == 2 ? 0 : malLido_;
  if (tipo_ == 2) cancelamentoTrocado_ = false;
  reducaoSemDia_ = tipo_ == 2 && diaComRetirada_ && !retirado && !segueSemTextos_;
  if (reducaoSemDia_) {
    // The day's totals are counted from its documents: without those withdrawn they are not
    // the printer's. Its COO still settles a doubt. It is read in step all the same: the next
    // day is read on.
    retirado = true;
    registroDanificado_ = true;
    retiradoEmPasso_ = true;
  }
  // Without marks, one withdrawn for a counter in doubt that numbers it is still read whole
  // and in step: it goes alone, and the next record is read on.
  if (retirado && !marcado_ && (incertos_ & ContadoresDoTipo(tipo_)) != 0) retiradoEmPasso_ = true;
  if (retirado) {
    registroCortado_ = true;
    saida_.CortaRegistro();
  }
  if (textosEmDuvidaAte_ != 0) [[unlikely]] ConfereTextosAposPerda();
}

// Most records follow the last one within the clock's play: only the others are weighed.
inline void Decodificador::ConfereOrdemCarimbo() {
  if (std::exchange(ordemConferida_, true) || !carimboLido_) return;
  // A reduction's date is weighed on its own, against its day's records and the image.
  if (carimboEmDuvida_ && tipo_ != 2 && registroAberto_ && !registroCortado_ && !esgotada_)
    RetiraPorCarimbo("data antes do fechamento do registro anterior, retirado com ele", ondeCarimbo_);
  if (carimboRegistro_ + kRecuoRelogio < carimboAnterior_ || carimboRegistro_ > carimboAnterior_ + kRecuoRelogio ||
      carimboRegistro_ + kFolgaReducao < reducaoAnterior_)
    ConfereOrdemForaDaFolga();
  if (fechamentoRegistro_ != 0) ConfereFechamento();
}

void Decodificador::FechaRegistro() {
  fechadoSemDocumento_ = estado_.Contadores.COO == cooAbertura_;
  if (!marcado_ && (DanoSoDeCampos() || carimboAlem2031_) && registroCortado_ && !retiradoEmPasso_ &&
      (FormaEmPassoSemMarcas() || FechoEmPassoSemMarcas() || (carimboAtrasado_ && SeguinteNaOrdem())))
    retiradoEmPasso_ = porValor_ = true;
  VerificaExcesso();
  if (marcado_ && !marcaLida_) SaltaRegistroRepetido();
  if (marcado_ && leuTextos_ && registroAberto_ && !marcaLida_ && !textosPerdidos_ && fimDosTextos_ == UINT64_MAX)
    ConfereTextosNaMarca();
  else if (textosDeslizados_ && registroAberto_ && !marcaLida_) RealinhaDeslizados();
  if (textosPerdidos_ && leuTextos_ && registroAberto_ && !registroCortado_) {
    // Its texts would be taken out of place.
    registroCortado_ = true;
    registroDanificado_ = true;
    retiradoPorTextos_ = true;
    ++retiradosPorTextos_;
    saida_.CortaRegistro();
  }
  if (marcado_) ConfereOrdemCarimbo();
  else ConfereDiaEntreVizinhos();
  registroAberto_ = false;
  if (julgado_ != nullptr && !registroCortado_) AplicaJulgamento();
  saida_.EncerraRegistro();
  // Its items dropped, the consumer is told the document before it goes too.
  // Without marks only one withdrawn for its values read in step was surely a reversal.
  const bool estorno = std::exchange(estornoLido_, false) && (marcado_ || (tipo_ == 43 && retiradoEmPasso_));
  alteradoDito_ = std::exchange(retiraAlterado_, false) && registroCortado_ && !esgotada_;
  if (alteradoDito_)
    Item(kestro::kItemAlteradoRetirado, {std::to_string(tipo_ % 1000)});
  else if (estorno && registroCortado_ && !esgotada_)
    estornosRetirados_.push_back({EstornoAlterou(), false});
  estornoRetiradoNoFecho_ = estorno && registroCortado_ && !esgotada_;
  estornoFechado_ = estorno && !registroCortado_;
  if (const int cancelamento = std::exchange(cancelamentoNoFecho_, 0); cancelamento != 0 && !esgotada_)
    DizCancelamentoPossivel(cancelamento);
  if (std::exchange(retemNoFecho_, false) && !registroCortado_) {
    ++retidos_;
    RetemEstorno();
    saida_.RetemConfirmados();
  }
  if (declaracoes_ != nullptr && (tipo_ == 2 || tipo_ == 1)) avisosDeclarados_ = estado_.Danos.Avisos.size();
  if (std::exchange(duvidaNoFecho_, false)) Duvidosa();
  cupomAntesDoRegistro_ = cupomNoDia_;
  cooAntesDoRegistro_ = cooCupomNoDia_;
  if (tipo_ == 26 && !registroCortado_) {
    cupomNoDia_ = true;
    cooCupomNoDia_ = estado_.Contadores.COO % 1000000;
    danosCupomNoDia_ = DanosAteAqui();
  } else if (tipo_ == 2 || (tipo_ == 26 && (porValor_ || (cupomEmPasso_ && !marcado_) || CupomAntesDoDano()))) {
    // Withdrawn in step for a value, or opened in step: still the day's last coupon, which a
    // reversal after it reaches.
    cupomNoDia_ = false;
  }
  SegueCancelavel();
  if (tipo_ == 2 && marcado_) {
    // Read in step, or out of step with the count it states agreeing: a reduction the printer
    // made, whose day ended there all the same.
    const bool reducaoLida = reducaoEmPasso_ || conferencia_ == Conferencia::Concorda;
    if (reducaoSemDia_ && conferencia_ != Conferencia::Discorda && !esgotada_)
      Aviso("reducao Z retirada" + NoFluxo1(inicioRegistro_) + ": registros do seu dia foram retirados");
    else if (registroCortado_ && reducaoLida && conferencia_ == Conferencia::Concorda && !esgotada_) {
      char qual[64];
      std::snprintf(qual, sizeof qual, " (CRZ %06d, COO %06d)", estado_.Contadores.CRZ % 1000000,
                    estado_.Contadores.COO % 1000000);
      // One read with a field out of its form was cut for that, its marks unweighed.
      Aviso("reducao Z retirada" + NoFluxo1(inicioRegistro_) +
            (registroDanificado_ ? ": lida com dano" : ": suas marcas de sincronismo divergem") + qual);
    }
    diaComRetirada_ = diaIncompleto_ = false;
    malLido_ = 0;
    cancelamentoTrocado_ = false;
    // The next day's totals start from zero, not from this day's.
    if (registroCortado_ && reducaoLida && !esgotada_) {
      Item(kestro::kItemReducaoRetirada, {});
      // The documents the consumer withdraws up to it were that day's: the next day's report
      // counts from there. Waited for only when nothing is held, which the wait would release.
      if (retidos_ == 0 && pendentes_ == 0 && !anteriorRetido_ && duvida_ == Duvida::Nenhuma) {
        saida_.AguardaConsumidor();
        retiradosConsumidor_ = DocumentosRetiradosPeloConsumidor();
      }
    }
  } else if (tipo_ == 2 && !segueSemTextos_ && (!registroCortado_ || retiradoEmPasso_)) {
    // Without marks, read in step: its day ends here, the next one starts whole. Withdrawn,
    // the consumer's count of the day's documents ends with it too.
    diaComRetirada_ = diaIncompleto_ = false;
    malLido_ = 0;
    cancelamentoTrocado_ = false;
    if (registroCortado_ && !esgotada_) Item(kestro::kItemReducaoRetirada, {});
  } else if (tipo_ == 1 && (marcado_ || dadosRessincronia_) && !registroCortado_) {
    // The consumer starts the day's totals again from printer data read whole: what was
    // withdrawn before it is no longer missing from the next reduction's.
    diaComRetirada_ = diaIncompleto_ = false;
    malLido_ = 0;
    cancelamentoTrocado_ = false;
  } else if (registroCortado_ && tipo_ == 1 && dadosForaDePasso_ == inicioRegistro_) {
    // Printer data shown misread by a byte among its fields is no document: the day lacks none.
  } else if (registroCortado_ && semDocumento_ == inicioRegistro_) {
    // Shown by the day's reduction to have stepped no count: no document, the day lacks none.
  } else if (registroCortado_ && !porValor_) {
    DiaComRetirada();
  } else if (registroCortado_) {
    // One withdrawn for a value it held, in step, costs that record only: the reduction is the
    // printer's own and stays.
    diaIncompleto_ = true;
  }
  if (registroCortado_) {
    RestauraPeriodo();
    DesfazDadosImpressora();
    // One withdrawn for what it holds is told by its own warning.
    const bool alteraRetirado = std::exchange(alteraRetiradoDito_, false) && !semTipo_;
    if (alteraRetirado && !esgotada_ && !registroDanificado_) AlteraRetirado(coosRetirados_.back().first);
    else if (!esgotada_ && !registroDanificado_) ++retirados_;
    if (dependente_ && !alteraRetirado && !esgotada_ && !registroDanificado_) AlteraAnteriorRetirado();
    if (retiraDesdeConferida_) RetiraDesdeConferida();
  } else if (!marcado_) {
    ++retidos_;
    ultimoRetido_ = true;
    ultimoConferido_ = conferencia_ == Conferencia::Concorda || valoresConferidos_;
    if (anotados_ != nullptr) {
      retidosClasse_.resize(retidosAnotados_.size());
      retidosAnotados_.push_back(inicioRegistro_);
      retidosClasse_.push_back(ultimoConferido_                           ? Classe::Fica
                               : AlteraAnterior(tipo_) || tipo_ == 43 ? Classe::Alteracao
                               : !fechadoSemDocumento_                 ? Classe::Documento
                                                                       : Classe::Registro);
    }
    AnotaCarimbo();
    if (conferencia_ == Conferencia::Concorda) MarcaContagemConferida();
    if (LiberadoNaConferencia() || saida_.RetencaoGrande()) LiberaSemMarcas();
  }
  if (registroCortado_) ultimoRetido_ = false;
  if (tipo_ == 1) dadosRessincronia_ = false;
  if (ressincronia_ && retomadaNoDia_) {
    if (leuTextos_) textosLidosNaRetomada_ = true;
    // The day's reduction alone shows what the records lost stepped: it agrees, or nothing
    // read since stands (withdrawn for its day's losses, it still states the count).
    if (tipo_ == 2 && !ressincroniaConferida_ && !retomadaFalhou_) {
      if (conferencia_ == Conferencia::Concorda && (!registroCortado_ || reducaoSemDia_)) ressincroniaConferida_ = true;
      else retomadaFalhou_ = true;
      // Misread rather than stating another count: it shows nothing either way.
      reducaoDoDiaDanificada_ = retomadaFalhou_ && registroCortado_ &&
                                (conferencia_ != Conferencia::Discorda || reducaoDeslocada_);
    }
  } else if (ressincronia_ && conferencia_ == Conferencia::Concorda && !registroCortado_) {
    ressincroniaConferida_ = true;
  }
  if (marcado_) {
    if (!registroCortado_) AnotaCarimbo();
    // A cancellation cut, even by the input's end: the document it reaches goes too, or its
    // release on the next mark would write it uncancelled.
    if (registroCortado_ && Cancela(tipo_)) RetiraCancelado(inicioRegistro_);

    anteriorPerdido_ = registroCortado_;
    anteriorPorValor_ = registroCortado_ && porValor_;
    if (registroCortado_) AnotaCOORetirado(porValor_);
  }
  // A reduction read since ended their day: its totals are no longer the consumer's to drop.
  if (tipo_ == 2) {
    for (auto& e : estornosRetirados_) e.second = true;
    for (auto& e : deslizadosRetirados_) e.diaEncerrado = true;
    diaTextosSemProva_ = true;
  }
  if (marcado_ && leuTextos_ && !registroCortado_ && !fechadoSemDocumento_ && !esgotada_ &&
      ultimoTextoCheio_ > std::max<uint64_t>(inicioUnidade_, inicioTextos_ + DesvioFluxoAlfanumerico())) {
    // Its last texts are in place only once a later one is seen in form. A text end made
    // inside its last item's description (or code) puts the rest in the next text, which the
    // coupon's closing fields leave empty unless they hold one: only then can it be wrong.
    // One that read empty texts only shows nothing either way.
    cooTextosSemProva_ = (tipo_ == 26 || tipo_ == 38) ? estado_.Contadores.COO % 1000000 : -1;
    tipoTextosSemProva_ = tipo_;
    diaTextosSemProva_ = false;
  }
  if (julgamento_ != nullptr) julgamento_->registros.push_back({inicioRegistro_, tipo_, leuTextos_, registroCortado_});
  if (julgado_ != nullptr && !registroCortado_) {
    // Kept by the judgement: it goes on now, nothing is held past it.
    LiberaSemMarcas();
    ultimoRetido_ = true;
  }
}

bool Decodificador::DesvioExplicaOFim(int64_t desvio, uint32_t valor) const {
  // Bytes made end the record's texts early by no more text ends than bytes made; bytes lost
  // take it on into the next texts by no more ends than were lost. Anything else is no shift.
  const int64_t aqui = PosicaoFluxoAlfanumerico(), fim = static_cast<int64_t>(valor) + desvio;
  if (desvio > 0 ? aqui > fim : aqui < fim) return false;
  const int64_t de = std::min(aqui, fim), n = std::abs(fim - aqui);
  std::string entre;
  if (n == 0 || !CopiaRestoArquivo(2, static_cast<uint64_t>(de + DesvioFluxoAlfanumerico()), static_cast<size_t>(n), entre))
    return true;
  return std::count(entre.begin(), entre.end(), '\xff') <= std::abs(desvio);
}

void Decodificador::AnotaPerdaLonga(int tipo, uint32_t marca, uint32_t lido, int64_t desvio) {
  // The bytes were lost before where the record's texts were read to, and before its mark
  // (else it read them in step): from there on they may reach as far as were lost. Printer
  // data may have been read back to another place: its mark alone bounds them.
  if (desvio >= -kDesvioTextos || marca == 0) return;
  textosEmDuvidaAte_ = static_cast<uint32_t>((tipo == 1 ? marca : std::min(marca, lido)) - 1 - desvio);
}

void Decodificador::ConfereTextosAposPerda() {
  if (inicioTextos_ >= textosEmDuvidaAte_) {
    textosEmDuvidaAte_ = 0;
    return;
  }
  // Withdrawn from its start, before anything of it is handed on, when its mark has texts
  // before it (or no mark is found).
  if (!marcado_ || registroCortado_ || lendoCabecalho_) return;
  if (uint32_t fim = 0; PrimeiraMarcaAdiante(fluxo1.c_str(), fim) && fim <= inicioTextos_) return;
  char tipo[16];
  std::snprintf(tipo, sizeof tipo, "%03d", tipo_ % 1000);
  Aviso(std::string("registro ") + tipo + " retirado: seus textos podem estar entre os bytes perdidos em " + kMembro2 +
        " antes do byte " +
        std::to_string(textosEmDuvidaAte_ + DesvioFluxoAlfanumerico()));
  Danifica();
}

void Decodificador::ConfereTextosNaMarca() {
  // The mark after the record, where its fields ended, before it is read.
  uint32_t valor = 0;
  if (textosDeslizados_) {
    RealinhaDeslizados();
    return;
  }
  if (!MarcaAdianteFora(valor)) {
    // Its mark agrees all the same: the texts slipped by whole empty texts, which every mark
    // ahead may stand after. They are out of place until the marks show where they stand, as
    // for an item's unit out of form.
    if (const uint64_t byte = std::exchange(numeroForaDoTamanho_, 0); byte != 0) {
      textosDeslizados_ = true;
      deslizadosNoRegistro_ = inicioRegistro_;
      RetiraTextosSemProva(byte);
      RealinhaDeslizados();
    }
    return;
  }
  int64_t desvio = DesvioDosTextos();
  if (const int64_t alem = static_cast<int64_t>(PosicaoFluxoAlfanumerico()) - valor;
      desvio == 0 && alem > 0 && alem <= kDesvioTextos && RestoFluxoAlfanumerico() == 0) {
    // Its texts ran a few bytes past the mark to the end of stream 2, and no later record takes
    // a text: bytes were made in them (a damaged offset is seldom that near).
    const TextosNasMarcas r = ConfereTextosNasMarcas(fluxo1.c_str(), alem, 16);
    if (!r.falhou && r.noFim) desvio = alem;
  }
  if (desvio == 0) {
    TextosDanificadosAntesDaMarca(PosicaoFluxo(1), valor);
    return;
  }
  // The marks after it land on text starts as the texts stand: its own offset is the damage,
  // not a shift. The record is held on it until the next mark shows the texts read in step.
  // Where the shifted texts fit the marks ahead as well (empty texts before them), nothing shows
  // the mark alone off: the record that read them goes, as for any shift.
  if (const TextosNasMarcas r = ConfereTextosNasMarcas(fluxo1.c_str(), 0, 16, valor);
      !r.falhou && (r.conferidas >= 3 || (r.conferidas == 2 && r.noFim))) {
    const TextosNasMarcas s = ConfereTextosNasMarcas(fluxo1.c_str(), desvio, 16);
    if (s.falhou || s.conferidas < r.conferidas || !DesvioExplicaOFim(desvio, valor)) return;
  }
  // Read in step but for its texts: withdrawn for what it holds, as for a value; the texts after
  // it are read from where the mark puts them.
  DizTextosDeslocados(tipo_, inicioTextos_, valor, desvio);
  Danifica();
  desvioNaMarca_ = desvio;
  AnotaPerdaLonga(tipo_, valor, PosicaoFluxoAlfanumerico(), desvio);
  // Bytes made before its texts may be in the last document's, which ended on its mark.
  if (desvio > 0) RetiraTextosSemProva(inicioTextos_ + DesvioFluxoAlfanumerico());
}

namespace {
std::string Legivel(std::string_view texto);
}  // namespace

void Decodificador::UnidadeForaDeForma(const std::string& unidade) {
  if (!registroAberto_ || registroCortado_ || textosPerdidos_ || esgotada_) return;
  const uint64_t byte = PosicaoFluxo(2) - 1 - unidade.size();
  char texto[48];
  std::snprintf(texto, sizeof texto, "registro %03d retirado: unidade do item '", tipo_ % 1000);
  avisoUnidade_ =
      texto + Legivel(unidade) + "' em " + kMembro2 + ", byte " + std::to_string(byte) + ": textos fora de lugar";
  Danifica();
  textosDeslizados_ = true;
  deslizadosNoRegistro_ = inicioRegistro_;
  // The first unit since the last document that read texts: the slip may be in that one's
  // last texts, which ended on its mark all the same. It goes too.
  RetiraTextosSemProva(byte);
}

void Decodificador::DizUnidadeForaDeForma(bool malLidoNoFluxo1) {
  if (avisoUnidade_.empty()) return;
  if (!malLidoNoFluxo1) Aviso(avisoUnidade_);
  avisoUnidade_.clear();
}

void Decodificador::UnidadeForaDeFormaSemMarcas(const std::string& unidade) {
  if (!registroAberto_ || registroCortado_ || textosPerdidos_ || esgotada_ || medindoTextos_) return;
  const uint64_t byte = PosicaoFluxo(2) - 1 - unidade.size();
  TextoForaDeLugar("unidade do item le '" + Legivel(unidade) + "' no byte " + std::to_string(byte));
}

void Decodificador::RetiraTextosSemProva(uint64_t byte) {
  const int32_t coo = std::exchange(cooTextosSemProva_, -1);
  if (coo < 0) return;
  char anterior[96];
  std::snprintf(anterior, sizeof anterior, "documento COO %06d retirado: o registro seguinte leu textos fora de lugar",
                coo % 1000000);
  Aviso(anterior + std::string(" em ") + kMembro2 + ", byte " + std::to_string(byte));
  char numero[12];
  std::snprintf(numero, sizeof numero, "%06d", coo % 1000000);
  deslizadosRetirados_.push_back({numero, diaTextosSemProva_, tipoTextosSemProva_});
  if (!diaTextosSemProva_) diaIncompleto_ = true;
}

namespace {
bool TextosNoLugarPelasMarcas(const char* nomeFluxo1) {
  // Shown as for a shift: by more than one offset ahead, or by the texts ending right at the
  // end of stream 2.
  const TextosNasMarcas r = ConfereTextosNasMarcas(nomeFluxo1, 0, 16);
  return !r.falhou && (r.conferidas >= 2 || r.noFim);
}
}  // namespace

void Decodificador::RealinhaDeslizados() {
  // Every record that read texts since they slipped took them out of place. The mark after
  // it, in place, puts the texts after it where the marks ahead show them.
  if (registroAberto_ && !registroCortado_ && leuTextos_) {
    Danifica();
    ++retiradosDeslizados_;
  }
  uint32_t valor = 0;
  if (MarcaAdianteFora(valor)) {
    // A mark that disagrees shows the shift as any other.
    textosDeslizados_ = false;
    TextosDanificadosAntesDaMarca(PosicaoFluxo(1), valor);
    return;
  }
  if (!MarcaAdiante(valor)) return;
  const int64_t desvio = DesvioDosTextos(true);
  if (desvio == 0) return;
  textosDeslizados_ = false;
  desvioNaMarca_ = desvio;
  AnotaPerdaLonga(tipo_, valor, PosicaoFluxoAlfanumerico(), desvio);
  const int64_t n = std::abs(desvio);
  char texto[96];
  std::snprintf(texto, sizeof texto, "%lld %s ", static_cast<long long>(n),
                desvio < 0 ? (n == 1 ? "byte perdido em" : "bytes perdidos em")
                           : (n == 1 ? "byte a mais em" : "bytes a mais em"));
  Aviso(texto + std::string(kMembro2) + " antes do byte " + std::to_string(valor + DesvioFluxoAlfanumerico() + desvio) +
        "; os textos seguintes foram realinhados pelas marcas");
}

void Decodificador::AplicaJulgamento() {
  const std::vector<uint64_t>& m = julgado_->mantidos;
  ultimoJulgadoRetirado_ = !std::binary_search(m.begin(), m.end(), inicioRegistro_);
  if (!ultimoJulgadoRetirado_) return;
  // Withdrawn by the first pass: for texts it took out of place (told where they were found
  // so), or with a record that changes it or that it changes.
  const std::vector<uint64_t>& a = julgado_->alterados;
  const std::vector<uint64_t>& d = julgado_->antesDoDano;
  if (std::binary_search(a.begin(), a.end(), inicioRegistro_)) {
    Aviso(std::string(tipo_ == 29 ? "cancelamento de cupom retirado: o cupom que cancela foi retirado"
                                  : "documento retirado: o registro seguinte, que pode altera-lo, foi retirado") +
          NoFluxo1(inicioRegistro_));
  } else if (std::binary_search(d.begin(), d.end(), inicioRegistro_)) {
    Aviso("documento retirado: so registros de programacao o separam do dano" + NoFluxo1(inicioRegistro_));
  }
  registroCortado_ = true;
  saida_.CortaRegistro();
}

void Decodificador::AnotaCarimbo() {
  if (carimboLido_ && carimboRegistro_ > ultimoCarimbo_)
    carimboAntesDoUltimo_ = std::exchange(ultimoCarimbo_, carimboRegistro_);
  // The clock may be set while the printer is under intervention, and after a counters reset.
  if (tipo_ == 4 || tipo_ == 5 || tipo_ == 20) ultimoCarimbo_ = carimboAntesDoUltimo_ = 0;
  if (!marcado_) return;
  if (AcertaRelogio(tipo_)) {
    relogioAntesDoAcerto_ = {carimboAnterior_, carimboAntesDoAnterior_, primeiroCarimboDia_, reducaoAnterior_};
    acertoNoRegistro_ = inicioRegistro_;
    carimboAnterior_ = carimboAntesDoAnterior_ = 0;
    primeiroCarimboDia_ = reducaoAnterior_ = 0;
  } else if (carimboLido_ && tipo_ != 65 && !carimboForaDeOrdem_) {
    if (primeiroCarimboDia_ == 0 && tipo_ != 2) primeiroCarimboDia_ = carimboRegistro_;
    carimboAntesDoAnterior_ = carimboAnterior_;
    carimboAnterior_ = carimboRegistro_;
    ondeCarimboAnterior_ = ondeCarimbo_;
    tipoAnterior_ = tipo_;
  }
}

namespace {
int ValorTipo(const std::string& texto);

// The digits after the type of a record of fixed form (0: of none): stamp, duration and its
// fields, with its texts in stream 2.
size_t DigitosDaForma(int tipo) {
  switch (tipo) {
    case 29: case 39: return 57;
    case 41: case 57: case 570: return 29;
    case 42: case 58: case 43: case 1058: return 39;
    default: return 0;
  }
}

// Whether a report's lines, from `i` bytes ahead in stream 1, read one by one to its closing
// with the next mark right after it (`semBloco` when its bytes lie past the block read already).
bool LinhasAteAMarca(size_t i, bool semBloco) {
  for (char sub[2];;) {
    if (!EspiaFluxoNumerico(i, 2, sub)) return semBloco;
    if (static_cast<unsigned char>(sub[0] - '0') > 9 || static_cast<unsigned char>(sub[1] - '0') > 9) return false;
    i += 2;
    switch ((sub[0] - '0') * 10 + (sub[1] - '0')) {
      case 2: case 99: break;
      case 3: i += 6; break;
      case 12: i += 10; break;
      case 13: {
        char fim[3];
        return !EspiaFluxoNumerico(i + 7, 3, fim) ? semBloco : std::memcmp(fim, "\x16\x16\x16", 3) == 0;
      }
      default: return false;
    }
  }
}

// Whether a report whose opening sub-code stands `abertura` bytes ahead in stream 1 reads
// line by line to its closing with the next mark right after it (true when its bytes lie past
// the block read already: nothing tells then).
bool RelatorioAteAMarca(size_t abertura) { return LinhasAteAMarca(abertura + 14, true); }
}  // namespace

bool Decodificador::AberturaDeRelatorioAdiante() const {
  // Its time stamp beside the record before's, then its name index and its lines up to its
  // closing at the next mark: bytes of another record read as a report do not read so.
  if (!marcado_ || carimboAnterior_ == 0) return false;
  char lidos[10];
  if (!EspiaFluxoNumerico(0, sizeof lidos, lidos)) return false;
  uint64_t carimbo = 0;
  for (const char c : lidos) {
    if (static_cast<unsigned char>(c - '0') > 9) return false;
    carimbo = carimbo * 10 + static_cast<uint64_t>(c - '0');
  }
  return carimbo + kRecuoRelogio >= carimboAnterior_ && carimbo <= carimboAnterior_ + kRecuoRelogio &&
         LinhasAteAMarca(12, false);
}

bool Decodificador::CarimboSeguinte(uint64_t& carimbo, size_t marca) const {
  // The next record's mark (or the one `marca` bytes ahead), its type and its own time stamp:
  // first, or after its opening sub-code. Types whose stamp stands elsewhere, or that set the
  // clock, tell nothing. Without marks, the type read ahead: its stamp follows it.
  if (!marcado_)
    return marca == 0 && temAdiantado_ && tipoAdiantado_ == Tipo::Lido &&
           CarimboAposTipo(ValorTipo(adiantado_), carimbo);
  constexpr size_t kTipo = kTamanhoMarca, kCampos = kTipo + 3 + 2 + 10;
  char lidos[kCampos];
  if (!EspiaFluxoNumerico(marca, kCampos, lidos) || std::memcmp(lidos, "\x16\x16\x16", 3) != 0) return false;
  // A type past 999 writes its first digit as ':'.
  int tipo = 0;
  for (size_t i = kTipo; i < kTipo + 3; ++i) {
    if (static_cast<unsigned char>(lidos[i] - '0') > (i == kTipo ? 10 : 9)) return false;
    tipo = tipo * 10 + (lidos[i] - '0');
  }
  size_t desvio = kTipo + 3;
  switch (tipo) {
    case 1: case 29: case 39: case 41: case 42: case 43: case 48: case 49: case 57: case 58:
    case 420: case 570: case 1058: break;
    case 2: case 26: case 38: case 45: case 62:
      if (lidos[desvio] != '0' || lidos[desvio + 1] != '1') return false;
      desvio += 2;
      break;
    default: return false;
  }
  // One of a fixed form whose next mark does not stand where its fields end was misread: its
  // stamp may be the damage.
  if (const size_t forma = DigitosDaForma(tipo); forma != 0) {
    char fim[3];
    if (EspiaFluxoNumerico(marca + kTipo + 3 + forma, 3, fim) && std::memcmp(fim, "\x16\x16\x16", 3) != 0)
      return false;
  }
  // So with a report: a byte lost or added in it moves its fields, its stamp among them.
  if (tipo == 45 && !RelatorioAteAMarca(marca + kTipo + 3)) return false;
  carimbo = 0;
  for (size_t i = desvio; i < desvio + 10; ++i) {
    if (static_cast<unsigned char>(lidos[i] - '0') > 9) return false;
    carimbo = carimbo * 10 + static_cast<uint64_t>(lidos[i] - '0');
  }
  return true;
}

bool Decodificador::CarimboDepoisDoSeguinte(uint64_t& carimbo) const {
  // The mark after the next one, within the few hundred bytes a record of one stamp takes.
  constexpr size_t kAlcance = 512;
  char trecho[kAlcance];
  size_t n = kAlcance;
  while (n > kTamanhoMarca && !EspiaFluxoNumerico(0, n, trecho)) n /= 2;
  if (n <= kTamanhoMarca) return false;
  const std::string_view visto(trecho, n);
  const size_t marca = visto.find("\x16\x16\x16", kTamanhoMarca);
  return marca != std::string_view::npos && CarimboSeguinte(carimbo, marca);
}

bool Decodificador::SeguinteNaOrdem() {
  // Its stamp earlier than the latest read, the next record's type where its fields end and
  // that record's stamp in order with the latest: this one was read in step, its stamp misread.
  uint64_t seguinte = 0;
  return registroAberto_ && !esgotada_ && danos_ == 1 && TipoSeguinteValido() && CarimboSeguinte(seguinte) &&
         seguinte + kRecuoRelogio >= ultimoCarimbo_;
}

bool Decodificador::FechoEmPassoSemMarcas() {
  // A report read to its closing, the next type where it ends, and that record's stamp in order
  // with the latest: it was read in step, and a value damaged in it costs it alone. (A reduction
  // weighs its own counters.)
  uint64_t seguinte = 0;
  return fechoLido_ && tipo_ == 45 && registroAberto_ && !esgotada_ && TipoSeguinteValido() &&
         CarimboSeguinte(seguinte) && ultimoCarimbo_ != 0 && seguinte + kRecuoRelogio >= ultimoCarimbo_ &&
         seguinte <= ultimoCarimbo_ + 31 * 86400;
}

bool Decodificador::FormaEmPassoSemMarcas() {
  // Its fields end where the next type stands, and that record opens in form: it was read in
  // step, and a value damaged in it costs it alone.
  const size_t forma = DigitosDaForma(tipo_);
  uint64_t seguinte = 0;
  return forma != 0 && registroAberto_ && !esgotada_ && InicioTipo() == inicioRegistro_ + 3 + forma &&
         TipoSeguinteValido() && CarimboSeguinte(seguinte);
}

void Decodificador::RetiraPorCarimbo(const char* motivo, uint64_t byte) {
  char texto[96];
  if (estado_.Contadores.COO != cooAbertura_)
    std::snprintf(texto, sizeof texto, "documento COO %06d retirado: ", estado_.Contadores.COO % 1000000);
  else
    std::snprintf(texto, sizeof texto, "registro %03d retirado: ", tipo_ % 1000);
  Aviso(texto + std::string(motivo) + NoFluxo1(byte));
  Danifica();
  // Without marks it was read whole up to the next type: it costs that record only.
  if (!marcado_) retiradoEmPasso_ = porValor_ = true;
}

std::string Decodificador::Duracao(std::string_view inicio) {
  std::string duracao = Digitos(7);
  fechoLido_ = registroAberto_ && !esgotada_;
  AnotaFechamento(inicio, duracao, PosicaoFluxo(1));
  return duracao;
}

void Decodificador::AnotaFechamento(std::string_view inicio, std::string_view duracao, uint64_t fim) {
  if (!registroAberto_ || inicio.size() != 10 || duracao.size() != 7) return;
  uint64_t de = 0, segundos = 0;
  for (char c : inicio) de = de * 10 + static_cast<uint64_t>(c - '0');
  for (char c : duracao) segundos = segundos * 10 + static_cast<uint64_t>(c - '0');
  inicioFechamento_ = de;
  fechamentoRegistro_ = de + segundos;
  ondeDuracao_ = fim - 7;
}

void Decodificador::ConfereFechamento() {
  const uint64_t fechamento = std::exchange(fechamentoRegistro_, 0);
  if (!registroAberto_ || registroCortado_ || esgotada_ || AcertaRelogio(tipo_)) return;
  // The printer closes a record before it opens the next; its clock may be put right by a few
  // minutes between two (by an hour after a reduction).
  const uint64_t folga = tipo_ == 2 ? kFolgaReducao : kAjusteRelogio;
  uint64_t seguinte = 0;
  if (!CarimboSeguinte(seguinte)) return;
  if (seguinte + folga < carimboRegistro_) {
    // Opened after the next one: of the two, the one out of step with the record kept before
    // (without marks, the latest read) is misread.
    const uint64_t anterior = marcado_ ? carimboAnterior_ : ultimoCarimbo_;
    if (anterior == 0 || seguinte < anterior || tipo_ == 1) return;
    RetiraPorCarimbo("data depois da do registro seguinte", ondeCarimbo_);
    // Both sit after the one before: unless the record after the next comes before this one
    // too, either stamp may be the misread one, and the next goes as well.
    uint64_t depois = 0;
    if (marcado_ && !(CarimboDepoisDoSeguinte(depois) && depois + folga < carimboRegistro_ && depois >= seguinte))
      seguinteEmDuvida_ = true;
    return;
  }
  if (seguinte < inicioFechamento_ || fechamento <= seguinte + folga) return;
  RetiraPorCarimbo("fechamento depois da abertura do registro seguinte", ondeDuracao_);
}

void Decodificador::ConfereOrdemForaDaFolga() {
  if (!registroAberto_ || registroCortado_ || esgotada_ || tipo_ == 65 || AcertaRelogio(tipo_)) return;
  // The printer writes its records in time order; the clock may be set back a little between
  // two of them.
  const uint64_t carimbo = carimboRegistro_;
  const auto retira = [this] {
    // The printer data's time is written nowhere: it only stops being the order's reference.
    if (tipo_ == 1) {
      carimboForaDeOrdem_ = true;
      return;
    }
    RetiraPorCarimbo("data fora dos dias dos registros que o cercam", ondeCarimbo_);
  };
  uint64_t seguinte = 0;
  // Nothing is dated before the day's opening reduction (the clock's hour of play aside),
  // unless the record after it is too: then that reduction's moment was the misread one.
  if (reducaoAnterior_ != 0 && carimbo + kFolgaReducao < reducaoAnterior_ &&
      !(CarimboSeguinte(seguinte) && seguinte + kFolgaReducao < reducaoAnterior_))
    return retira();
  if (carimboAnterior_ != 0 && carimbo + kRecuoRelogio < carimboAnterior_) {
    // In order with the one before the last, or (that one unknown) with the next while the
    // next comes before the last too: the last was misread, where the record after it could
    // not be looked at. It was handed on already, and is told. A last in order with the next
    // as well sits in order between its own neighbours: this one is the misread.
    const bool seguinteLido = CarimboSeguinte(seguinte);
    const bool anteriorLido = carimboAntesDoAnterior_ != 0
                                  ? carimbo + kRecuoRelogio >= carimboAntesDoAnterior_ &&
                                        !(seguinteLido && seguinte + kRecuoRelogio >= carimboAnterior_)
                                  : seguinteLido && seguinte + kRecuoRelogio >= carimbo &&
                                        seguinte + kRecuoRelogio < carimboAnterior_;
    if (!anteriorLido) return retira();
    // One withdrawn since, told so already, is not said to be written.
    if (tipoAnterior_ != 1 && ondeCarimboAnterior_ != carimboRetirado_) {
      char anterior[64];
      std::snprintf(anterior, sizeof anterior, " (registro %03d): gravado com ela", tipoAnterior_ % 1000);
      Aviso("data fora dos dias dos registros que o cercam" + NoFluxo1(ondeCarimboAnterior_) + anterior);
    }
    carimboAnterior_ = carimboAntesDoAnterior_;
    return;
  }
  // A step forward past the clock's play: the record after it must not come before it, when
  // it comes after the one before (with none before, the next record is weighed instead).
  if (carimboAnterior_ == 0 || carimbo <= carimboAnterior_ + kRecuoRelogio) return;
  if (CarimboSeguinte(seguinte) && seguinte + kRecuoRelogio < carimbo && seguinte + kRecuoRelogio >= carimboAnterior_)
    retira();
}

void Decodificador::ConfereRetornoEnergia(const std::string& retorno, uint64_t inicio) {
  if (!registroAberto_ || registroCortado_ || esgotada_ || retorno.size() != 10 || ultimoCarimbo_ == 0) return;
  // Power came back after the printer last wrote a record: an earlier moment is another field
  // read in its place (a record misread as this type with its marks agreeing).
  if (std::strtoull(retorno.c_str(), nullptr, 10) + kRecuoRelogio >= ultimoCarimbo_) return;
  char texto[96];
  std::snprintf(texto, sizeof texto, "retorno de energia anterior ao registro anterior (registro %03d)", tipo_ % 1000);
  Aviso(texto + NoFluxo1(inicio));
  Danifica();
  // Most likely a payment reversal: its named COO stands where the moment was read.
  estornoLido_ = true;
  cooEstornado_ = retorno.substr(0, 6);
}

void Decodificador::AnotaCOORetirado(bool porValor) {
  const int32_t coo = estado_.Contadores.COO;
  if (coo == cooAbertura_) return;
  // A reversal names a document of the day: the last few withdrawn are enough.
  constexpr size_t kGuardados = 64;
  if (coosRetirados_.size() == kGuardados) coosRetirados_.erase(coosRetirados_.begin());
  coosRetirados_.push_back({coo % 1000000, porValor});
}

void Decodificador::EstornoDeclarado(int32_t proprio, const std::string& valor, const std::string& meio) {
  estornoDeclarado_.clear();
  if (!registroAberto_ || valor.size() != 12 || meio.size() != 2) return;
  char texto[8];
  std::snprintf(texto, sizeof texto, "%06d", proprio % 1000000);
  estornoDeclarado_ = texto + valor + meio;
}

void Decodificador::ConfereDocumentoAlterado(const std::string& coo) {
  // Withdrawn, it takes along the document it changed, written before it (named by six
  // digits; a name misread leaves the consumer to take its usual one).
  estornoLido_ = registroAberto_;
  cooEstornado_ = coo.size() == 6 ? coo : std::string();
  if (!marcado_ && registroAberto_ && !registroCortado_ && coo.size() == 6) {
    // Without marks a record misread as a reversal names a document the count never reached.
    const auto alvo = static_cast<int32_t>(std::strtol(coo.c_str(), nullptr, 10));
    if (alvo == 0 || (alvo >= estado_.Contadores.COO && estado_.VoltasCOO == 0)) {
      char texto[160];
      std::snprintf(texto, sizeof texto, "registro %03d altera o documento COO %06d, que nao foi emitido antes",
                    tipo_ % 1000, alvo);
      Aviso(texto + NoFluxo1(inicioRegistro_));
      Danifica();
    }
    return;
  }
  if (!marcado_ || !registroAberto_ || registroCortado_ || coo.size() != 6) return;
  const auto alvo = static_cast<int32_t>(std::strtol(coo.c_str(), nullptr, 10));
  const auto retirado = std::find_if(coosRetirados_.begin(), coosRetirados_.end(),
                                     [alvo](const std::pair<int32_t, bool>& c) { return c.first == alvo; });
  if (retirado == coosRetirados_.end()) return;
  porValor_ = retirado->second;
  estornoLido_ = false;  // that document is gone already
  AlteraRetirado(alvo);
  registroDanificado_ = true;
  registroCortado_ = true;
  saida_.CortaRegistro();
}

void Decodificador::AlteraAnteriorRetirado() {
  char texto[96];
  std::snprintf(texto, sizeof texto, "registro %03d retirado: altera o documento antes dele, que foi retirado", tipo_ % 1000);
  Aviso(texto + NoFluxo1(inicioRegistro_));
}

void Decodificador::AlteraRetirado(int32_t coo) {
  char texto[160];
  std::snprintf(texto, sizeof texto, "registro %03d retirado: altera o documento COO %06d, que foi retirado", tipo_ % 1000,
                coo);
  Aviso(texto + NoFluxo1(inicioRegistro_));
}

void Decodificador::ConfereReferencia(int32_t proprio, const std::string& coo, bool comAnterior, uint64_t campo) {
  if (!registroAberto_ || registroCortado_ || coo.size() != 6 || esgotada_) return;
  // Its own number is counted: while the count is in doubt the stated count decides instead.
  if (duvida_ != Duvida::Nenhuma) return;
  constexpr int32_t kCiclo = 1000000;
  const auto alvo = static_cast<int32_t>(std::strtol(coo.c_str(), nullptr, 10));
  // How far back it lies: past half the counter's cycle it lies ahead.
  const int32_t atras = ((proprio % kCiclo) - alvo + kCiclo) % kCiclo;
  // Without marks a cancellation is the record right after the document it cancels: naming
  // another, it was misread.
  const bool outro = !marcado_ && !segueSemTextos_ && comAnterior && Cancela(tipo_) && atras != 1;
  const int32_t atrasCupom = ((proprio % kCiclo) - cooCupomNoDia_ + kCiclo) % kCiclo;
  const bool naoEOCupom = marcado_ && !comAnterior && tipo_ == 43 && cupomNoDia_ && atras != 0 &&
                          atras < kCiclo / 2 && atras != atrasCupom &&
                          (atras > atrasCupom || DanosAteAqui() == danosCupomNoDia_);
  // COO 0 is no document's, and one damaged digit or byte leaves a coupon number of two
  // digits other than 0 something else: what named it is no reversal of that coupon.
  const auto digitosDoCupom = std::to_string(cooCupomNoDia_ % kCiclo);
  estornoDeNenhum_ = naoEOCupom && alvo == 0 &&
                     std::count(digitosDoCupom.begin(), digitosDoCupom.end(), '0') + 2 <=
                         static_cast<std::ptrdiff_t>(digitosDoCupom.size());
  if (naoEOCupom) {
    char texto[200];
    std::snprintf(texto, sizeof texto,
                  estornoDeNenhum_
                      ? "registro %03d retirado: COO %06d nomeia o COO %06d, que nenhum documento tem: nao alterou o ultimo cupom fiscal do dia (COO %06d)"
                      : "registro %03d retirado: COO %06d nomeia o COO %06d, que nao e o do ultimo cupom fiscal do dia (COO %06d)",
                  tipo_ % 1000, proprio % kCiclo, alvo, cooCupomNoDia_);
    Aviso(texto + NoFluxo1(campo != UINT64_MAX ? campo : inicioRegistro_));
  }
  if (!naoEOCupom && !outro && atras != 0 && atras < kCiclo / 2) return;
  char texto[160];
  std::snprintf(texto, sizeof texto, "registro %03d retirado: COO %06d nomeia o COO %06d, que nao lhe e anterior",
                tipo_ % 1000, proprio % kCiclo, alvo);
  if (outro && atras != 0 && atras < kCiclo / 2)
    std::snprintf(texto, sizeof texto, "registro %03d retirado: COO %06d nomeia o COO %06d, que nao e o documento antes dele",
                  tipo_ % 1000, proprio % kCiclo, alvo);
  if (!naoEOCupom)
    Aviso(texto + NoFluxo1(inicioRegistro_) + (comAnterior ? "; o documento anterior do seu tipo sai com ele" : ""));
  // A document held for its cancellation goes with it here; the consumer is told only of one
  // already handed.
  retiraAlterado_ = comAnterior && !anteriorRetido_;
  // Its marks agree: withdrawn for a value it held, its day's reduction stays.
  porValor_ = marcado_;
  // The document it names is not the one it changed. A reversal reaches the day's last fiscal
  // coupon, known here as it is read (the consumer may be handed later ones before it hears
  // of this one); not known, what else the reversal states finds it (EstornoDeclarado).
  cooEstornado_.clear();
  if (!comAnterior && tipo_ == 43 && cupomNoDia_ && !estornoDeNenhum_) {
    char texto[8];
    std::snprintf(texto, sizeof texto, "%06d", cooCupomNoDia_ % kCiclo);
    cooEstornado_ = texto;
  }
  // What would change the document before it later changes one withdrawn.
  if (comAnterior && marcado_) {
    if (coosRetirados_.size() == 64) coosRetirados_.erase(coosRetirados_.begin());
    coosRetirados_.push_back({cooAbertura_ % kCiclo, false});
  }
  registroDanificado_ = true;
  // Its fields read whole, of set widths: the number alone disagrees, and the decode reads on.
  if (outro) retiradoEmPasso_ = true;
  registroCortado_ = true;
  saida_.CortaRegistro();
}

inline uint32_t Decodificador::PosicaoTextos() const {
  return fimDosTextos_ == UINT64_MAX ? PosicaoFluxoAlfanumerico() : posicaoAlemDoFim_;
}

bool Decodificador::SemTextoAlemDoFim() {
  if (!marcado_) return SemTextoAlemDoFimSemMarcas();
  if (!registroAberto_ || lendoCabecalho_ || emCabecalho_ || esgotada_) return false;
  if (fimDosTextos_ == UINT64_MAX) {
    // The first end met in the record: the mark after it tells whether it was the input's.
    textoEsgotadoNoRegistro_ = true;
    return false;
  }
  // Past the end of stream 2, stream 1 read on: each record that wants a text goes, read
  // through in step so that counting goes on; those that take none (a reduction) stay.
  pediuTextoAlemDoFim_ = true;
  // The end met is stream 2's alone: stream 1's own end is met as it is read.
  DefineFimDaEntrada(false);
  if (!registroCortado_) {
    ++retiradosSemTextos_;
    Danifica();
  }
  return true;
}

void Decodificador::MarcaAlemDoFim() {
  const MarcaLida& m = marca_;
  const bool emLugar = m.resultado == MarcaLida::Resultado::Marca && m.saltados == 0 && !m.danificada;
  if (fimDosTextos_ == UINT64_MAX) {
    // Stream 2 ran out under the record just read, and the mark after it stands in place with
    // its texts past that end: stream 2 was cut there, stream 1 is whole and is read on. The
    // record goes for its texts alone.
    if (!std::exchange(textoEsgotadoNoRegistro_, false) || !corteNoRegistro_ || !emLugar ||
        m.valor < PosicaoFluxoAlfanumerico())
      return;
    auto& danos = estado_.Danos;
    if (m.valor == PosicaoFluxoAlfanumerico() && RestoFluxoAlfanumerico() == 0) {
      // The mark puts the next texts at stream 2's own end: stream 2 is whole, and a text end
      // lost among the record's texts made it read on to that end. It goes alone.
      danos.FluxoCortado = fluxoCortadoAntes_;
      danos.ByteCorte = byteCorteAntes_;
      esgotada_ = corteNoRegistro_ = false;
      DefineFimDaEntrada(false);
      if (!registroDanificado_) {
        const int64_t emArquivo = DesvioFluxoAlfanumerico();
        char texto[64];
        std::snprintf(texto, sizeof texto, "registro %03d retirado: dano em ", tipo_ % 1000);
        Aviso(texto + std::string(kMembro2) + ", bytes " + std::to_string(inicioTextos_ + emArquivo) + " a " +
              std::to_string(m.valor + emArquivo - 1) + ": falta o fim de um texto");
      }
      Danifica();
      porValor_ = true;
      if (!registroAberto_ && tipo_ == 43) estornosRetirados_.push_back({EstornoAlterou(), false});
      return;
    }
    fimDosTextos_ = danos.ByteCorte;
    danos.FluxoCortado = fluxoCortadoAntes_;
    danos.ByteCorte = byteCorteAntes_;
    esgotada_ = corteNoRegistro_ = false;
    DefineFimDaEntrada(false);
    posicaoNoFim_ = PosicaoFluxoAlfanumerico();
    posicaoAlemDoFim_ = m.valor;
    ++retiradosSemTextos_;
    Danifica();
    porValor_ = true;
    // Closed as cut already: a reversal withdrawn takes the coupon it changed, as at its close.
    if (!registroAberto_ && tipo_ == 43) estornosRetirados_.push_back({EstornoAlterou(), false});
    return;
  }
  const bool pediu = std::exchange(pediuTextoAlemDoFim_, false);
  if (!emLugar) return;
  if (m.valor < posicaoNoFim_) {
    // A mark in place puts the texts back inside stream 2: the end met was a misread
    // record's, which its own damage tells.
    fimDosTextos_ = UINT64_MAX;
    retiradosSemTextos_ = 0;
    return;
  }
  // The texts the record wanted end on its mark; one that took none leaves them where they were.
  if (pediu && m.valor >= posicaoAlemDoFim_) posicaoAlemDoFim_ = m.valor;
}

void Decodificador::DizFimDosTextos() {
  if (fimDosTextos_ == UINT64_MAX) return;
  auto& danos = estado_.Danos;
  if (danos.FluxoCortado == 0) {
    danos.FluxoCortado = 2;
    danos.ByteCorte = fimDosTextos_;
  } else {
    Aviso(std::string("captura cortada em ") + kMembro2 + ", byte " + std::to_string(fimDosTextos_) + ": " +
          std::to_string(retiradosSemTextos_) + " registros que levam textos alem dele foram retirados");
  }
}

bool Decodificador::TextosSobramAposAUltimaReducao(uint64_t restoFluxo2) {
  if (!marcado_ || cooTextosSemProva_ < 0 || tipo_ != 2 || registroCortado_ || esgotada_) return false;
  const auto [crz, coo] = kestro::ContagemImagemAtual();
  if (crz <= 0 || coo != estado_.Contadores.COO) return false;
  const int32_t cupom = std::exchange(cooTextosSemProva_, -1);
  char texto[64];
  std::snprintf(texto, sizeof texto, "documento COO %06d retirado: ", cupom % 1000000);
  Aviso(texto + std::string(kMembro2) + " tem " + std::to_string(restoFluxo2) +
        " bytes alem do ultimo registro, a partir do byte " + std::to_string(PosicaoFluxo(2)) +
        ": seus ultimos textos deslizaram");
  char numero[12];
  std::snprintf(numero, sizeof numero, "%06d", cupom % 1000000);
  deslizadosRetirados_.push_back({numero, diaTextosSemProva_, tipoTextosSemProva_});
  if (!diaTextosSemProva_) diaIncompleto_ = true;
  return true;
}

bool Decodificador::SemTextoAlemDoFimSemMarcas() {
  if (corteTextosSemMarcas != CorteTextosSemMarcas::LeAlem || segueSemTextos_ || !registroAberto_ ||
      lendoCabecalho_ || emCabecalho_ || esgotada_ || textosPerdidos_)
    return false;
  if (fimDosTextos_ == UINT64_MAX) {
    // The first record stream 2 ran out under: what it read so far goes with it.
    fimDosTextos_ = PosicaoFluxo(2);
    posicaoNoFim_ = posicaoAlemDoFim_ = static_cast<uint32_t>(fimDosTextos_);
  }
  // The end met is stream 2's alone: stream 1's own end is met as it is read.
  DefineFimDaEntrada(false);
  if (const uint64_t ultimo = std::exchange(ultimoAlemDoFimSemMarcas, inicioRegistro_); ultimo != inicioRegistro_) {
    ++registrosAlemDoFimSemMarcas;
    // A cancellation of the record right before it, itself past the end, changes nothing kept.
    // (A reversal withdrawn here takes the coupon it changed at its close.)
    if (Cancela(tipo_) && ultimo != inicioAnterior_) alteraAnteriorAlemDoFim = true;
  }
  if (!registroCortado_) {
    ++retiradosSemTextos_;
    Danifica();
    // Its fields are stream 1's, read whole: it goes for its texts alone, and counting goes on.
    retiradoEmPasso_ = true;
  }
  return true;
}

void Decodificador::EsgotaTexto(uint64_t antes) {
  medindoTextos_ = false;
  if (SemTextoAlemDoFim()) return;
  const bool seguia = !esgotada_ && !lendoCabecalho_;
  if (seguia && PodeSeguirSemTextos()) {
    // Stream 2 ended on a text's end while a record still wants one: its texts slipped; or
    // inside a text: cut there, the texts before it in place. Stream 1 is whole and read on
    // past them either way (a longer stream 2 never keeps less): the end stream 2 met is not
    // the input's.
    // Shown cut on a text's end only where no text of substance was taken since the texts were
    // last shown in place: text ends lost among them would have handed it another field's.
    corteNoTexto_ = PosicaoFluxo(2) != antes || (antes == corteEmFimDeTexto_ && !cheioAposConferencia_);
    if (!corteNoTexto_ && segueSemTextos_ && fimEmFimDeTexto_ == UINT64_MAX) {
      fimEmFimDeTexto_ = antes;
      textosPedidosAlemDoFim_ = 1;
    }
    if (corteNoTexto_) {
      MarcaTextosConferidos();
      textosConferidosAte_ = antes;
      auto& danos = kestro::EstadoMFD().Danos;
      if (danos.FluxoCortado == 0) {
        danos.FluxoCortado = 2;
        danos.ByteCorte = PosicaoFluxo(2);
      }
    }
    TextoForaDeLugar("o fluxo termina antes dos registros");
    if (textosPerdidos_) DefineFimDaEntrada(false);
    return;
  }
  if (!marcado_ && seguia && corteTextosSemMarcas == CorteTextosSemMarcas::Nenhum && anotados_ != nullptr)
    corteTextosSemMarcas = CorteTextosSemMarcas::Notado;
  Esgota(2);
  if (marcado_ || !seguia) return;
  // Stream 2 ended on a text's end while a record still wants one: its texts slipped. Ended
  // inside a text, it was cut there.
  if (PosicaoFluxo(2) == antes) {
    TextosDesalinhados("o fluxo termina antes dos registros");
  } else {
    // Those held before it go on; what the cut record wrote so far goes with it.
    if (registroAberto_) saida_.DescartaUltimoRegistro();
    LiberaSemMarcas();
  }
}

void Decodificador::TextosDesalinhados(const char* como) {
  if (textosPerdidos_) return;
  const bool segue = PodeSeguirSemTextos();
  const bool parcial = anotados_ != nullptr && retidosTextos_ > 0;
  uint64_t retirados = parcial ? retidos_ - retidosTextos_ : retidos_;
  if (julgamento_ != nullptr) {
    // The records since the last point that showed the texts in place took them as they
    // stood: those that read texts go, the others read stream 1 only and stay. With no such
    // point the header's texts are in doubt too, and with them every record.
    auto& registros = julgamento_->registros;
    const size_t desde = textosConferidos_ ? conferidoAte_ : 0;
    if (!textosConferidos_) julgamento_->cabecalhoDuvidoso = true;
    retirados = registroAberto_ ? 1 : 0;
    for (size_t i = desde; i < registros.size(); ++i) {
      if ((registros[i].textos || !textosConferidos_) && !registros[i].retirado) {
        registros[i].retirado = true;
        ++retirados;
      }
    }
    julgamento_->retiradosPorTextos = retirados;
  } else if (julgado_ != nullptr) {
    retirados = julgado_->retiradosPorTextos;
  }
  // The text end lost lies between the last point that showed the texts in place and here.
  // Met at that very point (the stream ends there): the byte where it ends.
  const uint64_t ate = PosicaoFluxo(2);
  if (corteNoTexto_) {
    textosPerdidos_ = segue;
    RetiraDuvidosos();
    return;
  }
  if (!marcado_ && julgamento_ == nullptr && Passagem() == 1 && desalinhadosSemMarcas.ate == 0)
    desalinhadosSemMarcas = {textosConferidosAte_, ate};
  const std::string onde = textosConferidosAte_ < ate ? "entre os bytes " + std::to_string(textosConferidosAte_) +
                                                             " e " + std::to_string(ate - 1)
                                                       : "no byte " + std::to_string(ate);
  Aviso(std::string("textos de ") + kMembro2 + " nao puderam ser alinhados, dano " + onde + ": " +
        std::to_string(retirados) + " registros retirados (" + como + ")");
  if (julgamento_ != nullptr && julgamento_->desalinhadosAte == 0)
    julgamento_->desalinhadosDe = textosConferidosAte_, julgamento_->desalinhadosAte = ate;
  // The Z report: with no point after the header that showed them in place, the header's own
  // texts are in doubt, and it is part of every document. Stream 1 is not damaged: the decode
  // ends there.
  if (segueSemTextos_ && !textosConferidos_ && !lendoCabecalho_) cabecalhoDanificado_ = true;
  if (parcial) {
    // The first pass over the old layout: those held before the last point that showed the
    // texts in place read them there and stay; the second lets them go as it reads them, and
    // holds only those after it.
    retirados_ += retidos_ - retidosTextos_;
    retidos_ = retidosTextos_;
    if (retidosAnotados_.size() > anotadosTextos_) retidosAnotados_.resize(anotadosTextos_);
    DiaComRetirada();
    ultimoRetido_ = false;
  } else {
    RetiraDuvidosos();
  }
  textosPerdidos_ = segue;
}

bool Decodificador::CortadoAntesDaImagem() const {
  // The fiscal memory's last reduction lies inside the reading's COO range, past the count
  // reached: stream 1 stops short of documents the printer made.
  const auto [crz, coo] = kestro::ContagemImagemAtual();
  const auto& d = estado_.Dados;
  if (crz <= 0 || d.LeituraIni.size() != 8 || d.LeituraIni[0] != '0' || d.LeituraFim.size() != 8) return false;
  return estado_.Contadores.COO < coo && coo <= Kestro_Util_CampoParaInteiro(d.LeituraFim.c_str(), 8);
}

bool Decodificador::PodeSeguirSemTextos() const {
  return segueSemTextos_ && !marcado_ && textosConferidos_ && !textosPerdidos_ && registroAberto_ && !esgotada_;
}

bool Decodificador::LiberadoNaConferencia() {
  if (liberados_ == nullptr) return false;
  const std::vector<uint64_t>& l = *liberados_;
  while (proximoLiberado_ < l.size() && l[proximoLiberado_] < inicioRegistro_) ++proximoLiberado_;
  return proximoLiberado_ < l.size() && l[proximoLiberado_] == inicioRegistro_;
}

void Decodificador::LiberaSemMarcas() {
  if (marcado_) return;
  if (anotados_ != nullptr) {
    anotados_->insert(anotados_->end(), retidosAnotados_.begin(), retidosAnotados_.end());
    retidosAnotados_.clear();
    retidosClasse_.clear();
  }
  saida_.LiberaRegistros();
  retidos_ = 0;
  ultimoRetido_ = false;
  periodoDuvidaTomado_ = false;
  dadosRetidosTomados_ = false;
  // Both let go: the record after the document was read in step, and is not its cancellation.
  cancelavelRetido_ = false;
  cupomLiberado_ = cupomNoDia_;
  cooCupomLiberado_ = cooCupomNoDia_;
  if (std::exchange(seguidorLido_, false)) cancelamentoSemMarcas_ = 0;
  contagemConferida_ = false;
  retidosTextos_ = 0;
  anotadosTextos_ = 0;
}

namespace {

// The stated number (of n digits) is the count read with one byte lost or added before or
// inside it: its digits from that place on stand one place off, two or more of them changed.
bool LidoUmByteFora(int32_t declarado, int32_t contado, size_t n) {
  const int32_t modulo = n == 6 ? 1000000 : 10000;
  char d[16], c[16];
  std::snprintf(d, sizeof d, "%0*d", static_cast<int>(n), declarado % modulo);
  std::snprintf(c, sizeof c, "%0*d", static_cast<int>(n), contado % modulo);
  const auto mudados = [&](size_t k) {
    int m = 0;
    for (size_t i = k; i < n; ++i) m += d[i] != c[i] ? 1 : 0;
    return m >= 2;
  };
  for (size_t k = 0; k + 1 < n; ++k) {
    if (std::memcmp(d, c, k) != 0) break;
    if (std::memcmp(d + k, c + k + 1, n - 1 - k) == 0 && mudados(k)) return true;  // lost
    if (std::memcmp(d + k + 1, c + k, n - 1 - k) == 0 && mudados(k)) return true;  // added
  }
  return false;
}

}  // namespace

void Decodificador::ConfereContagemSemMarcas(int32_t declarado, int32_t contado, const char* contador) {
  // Restated counters are the printer's. A reduction withdrawn for its day's withdrawals
  // still states them.
  if (!registroAberto_ || (registroCortado_ && !reducaoSemDia_) || tipo_ == 1) return;
  if (std::strcmp(contador, "COO") == 0 && (NotaContadorCabecalhoSemMarcas(true, declarado, contado) ||
                                             NotaDigitoCabecalhoSemMarcas(true, declarado, contado))) {
    if (conferencia_ == Conferencia::Nenhuma) conferencia_ = Conferencia::Concorda;
    return;
  }
  {
    // A reduction withdrawn for its day's withdrawals still states them.
    const bool crz = std::strcmp(contador, "CRZ") == 0;
    const uint8_t qual = crz ? kContadorCRZ : std::strcmp(contador, "GNF") == 0 ? uint8_t{kGNF} : kContadorCOO;
    DecideContagemEmDuvida(qual, declarado, contado, crz ? 10000 : 1000000);
  }
  if (tipo_ == 2 && std::strcmp(contador, "CRZ") == 0 && NotaCRZSemMarcas(declarado, contado)) {
    if (conferencia_ == Conferencia::Nenhuma) conferencia_ = Conferencia::Concorda;
    return;
  }
  if (declarado % 1000000 == contado % 1000000) {
    if (conferencia_ == Conferencia::Nenhuma) conferencia_ = Conferencia::Concorda;
    return;
  }
  const bool coo = std::strcmp(contador, "COO") == 0;
  if (tipo_ == 2 && (coo || std::strcmp(contador, "CRZ") == 0) && LidoUmByteFora(declarado, contado, coo ? 6 : 4)) {
    // Its COO (or its CRZ, the COO agreeing) is the count read with a byte lost or added before
    // or inside it: the damage is inside this reduction, the records before it were read in
    // step. It alone goes, and the reading picks up at the next day, which the next
    // reduction's count confirms.
    conferencia_ = Conferencia::Discorda;
    reducaoDeslocada_ = true;
    retiradoEmPasso_ = false;
    char texto[160];
    std::snprintf(texto, sizeof texto, "reducao Z com %s %06d onde a contagem chegou a %06d, lido um byte fora",
                  contador, declarado % 1000000, contado % 1000000);
    Aviso(texto + NoFluxo1(inicioRegistro_) + ": reducao retirada");
    registroDanificado_ = true;
    registroCortado_ = true;
    saida_.CortaRegistro();
    return;
  }
  // Without marks nothing is skipped unseen: this reduction, or one of the documents counted
  // since the last count that agreed, was read with fields it did not have.
  conferencia_ = Conferencia::Discorda;
  retiraDesdeConferida_ = true;
  retiradoEmPasso_ = false;  // where the count went wrong is not known
  char texto[160];
  std::snprintf(texto, sizeof texto, "reducao Z com %s %06d onde a contagem chegou a %06d", contador,
                declarado % 1000000, contado % 1000000);
  Aviso(texto + NoFluxo1(inicioRegistro_) + ": retirados os registros desde a ultima contagem conferida");
  registroDanificado_ = true;
  registroCortado_ = true;
  saida_.CortaRegistro();
}

void Decodificador::MarcaContagemConferida() {
  contagemConferida_ = true;
  retidosConferidos_ = retidos_;
  anotadosConferidos_ = retidosAnotados_.size();
  periodoConferido_ = estado_.PeriodoAtual();
  saida_.RetemConfirmados();
}

void Decodificador::RetiraDesdeConferida() {
  if (!contagemConferida_) {
    RetiraDuvidosos();
    return;
  }
  retirados_ += retidos_ - retidosConferidos_;
  retidos_ = retidosConferidos_;
  if (retidosAnotados_.size() > anotadosConferidos_) retidosAnotados_.resize(anotadosConferidos_);
  retidosTextos_ = std::min(retidosTextos_, retidos_);
  anotadosTextos_ = std::min(anotadosTextos_, retidosAnotados_.size());
  saida_.DescartaRegistros();
  estado_.VoltaPeriodo(periodoConferido_);
  ultimoRetido_ = false;
  // Held, it came after the count that agreed: it went too.
  if (std::exchange(cancelavelRetido_, false)) {
    cancelamentoSemMarcas_ = 0;
    seguidorLido_ = false;
  }
}

void Decodificador::FimSemMarcas(bool fimDoRelatorio, bool semFimDoRelatorio) {
  if (marcado_) return;
  if (medindoTextos_ && ressincronia_ && estado_.Danos.FluxoCortado == 0) {
    // First pass, read on from the earliest place the texts could stand: the records from the
    // pick-up on took as many texts as stream 2 holds from there less those left now. Stream 2
    // ends where the damage did not reach: theirs start that many texts later.
    std::string resto, desde;
    if (CopiaRestoArquivo(2, PosicaoFluxo(2), 16u << 20, resto) && (resto.empty() || resto.back() == '\xff') &&
        CopiaRestoArquivo(2, textosRessincronia_, 16u << 20, desde) && desde.size() < (16u << 20)) {
      const auto sobram = std::count(resto.begin(), resto.end(), '\xff');
      size_t k = 0;
      for (std::ptrdiff_t n = 0; n < sobram && k != std::string::npos; ++n) {
        k = desde.find('\xff', k);
        if (k != std::string::npos) ++k;
      }
      if (k != std::string::npos) textosDaRetomada[inicioRessincronia_] = textosRessincronia_ + k;
    }
  }
  medindoTextos_ = false;
  EncerraRessincronia();
  if (textosPerdidos_) {
    LiberaSemMarcas();
    return;
  }
  // Stream 1 whole: the second pass, which holds nothing, names the damage the first judged.
  textosAlemDoFim_ = fimDoRelatorio && RestoFluxoAlfanumerico() != 0;
  // Stream 1 cut between two records, and nothing else damaged: the texts left are those of
  // the records cut off with it, not a sign that those held took theirs out of place.
  const bool cortado = RestoFluxoAlfanumerico() != 0 && !estado_.Danos.Algum() &&
                       (semFimDoRelatorio || (!segueSemTextos_ && CortadoAntesDaImagem()));
  if (RestoFluxoAlfanumerico() != 0 && ((retidos_ > 0 && !cortado) || textosAlemDoFim_))
    TextosDesalinhados("textos alem do ultimo registro");
  else LiberaSemMarcas();
  // The record after the last cancellable document was cut off with the rest.
  if (cortado && cancelamentoSemMarcas_ != 0 && !seguidorLido_) SeguidorPerdido();
}

namespace {

// A CNPJ as printers keep it: digits, perhaps with its points, bar and dash.
bool PareceCNPJ(const std::string& cnpj) {
  for (char c : cnpj)
    if (static_cast<unsigned char>(c - '0') > 9 && c != '.' && c != '/' && c != '-' && c != ' ') return false;
  return true;
}

// A printer's serial as the header holds it: 20 characters, two capital letters first, then
// capitals or digits.
bool SerieNaForma(const std::string& t) {
  const auto letra = [](char c) { return static_cast<unsigned char>(c - 'A') < 26; };
  const auto digito = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  return t.size() == 20 && letra(t[0]) && letra(t[1]) &&
         std::all_of(t.begin() + 2, t.end(), [&](char c) { return letra(c) || digito(c); });
}

// Whether a serial in its form names the model: the model's two letters, then its number in
// four digits (QM0510... for QM510, and for QM510 USB).
bool SerieDoModelo(const std::string& serie, const std::string& modelo) {
  if (!SerieNaForma(serie)) return false;
  const std::string nome = modelo.substr(0, modelo.find(' '));
  if (nome.size() < 3 || nome.size() > 6) return false;
  const std::string numero = nome.substr(2);
  if (!std::all_of(numero.begin(), numero.end(), [](char c) { return static_cast<unsigned char>(c - '0') < 10; }))
    return false;
  return serie.compare(0, 2, nome, 0, 2) == 0 && serie.compare(2, 4, std::string(4 - numero.size(), '0') + numero) == 0;
}

// A CNPJ out of its form that is one with `bytes` lost (negative) or made (positive): as long
// as a plain (14) or punctuated (18) one with them, no more foreign bytes than were made.
bool CNPJComBytes(const std::string& t, int64_t bytes) {
  const int64_t tamanho = static_cast<int64_t>(t.size()) - bytes;
  if (bytes == 0 || (tamanho != 14 && tamanho != 18)) return false;
  const auto estranhos = std::count_if(t.begin(), t.end(), [](char c) {
    return static_cast<unsigned char>(c - '0') > 9 && c != '.' && c != '/' && c != '-';
  });
  const auto digitos = std::count_if(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c - '0') < 10; });
  return estranhos <= std::max<int64_t>(0, bytes) && digitos != 14;
}

// A CNPJ damaged where it stands: as long as one give or take a byte, its digits one off
// fourteen or one byte foreign to it.
bool CNPJDanificadoNoLugar(const std::string& t) {
  if (t.size() < 13 || t.size() > 19) return false;
  size_t digitos = 0, outros = 0;
  for (char c : t) {
    if (static_cast<unsigned char>(c - '0') < 10) ++digitos;
    else if (c != '.' && c != '/' && c != '-') ++outros;
  }
  return outros <= 1 && digitos >= 13 && digitos <= 15 && (outros != 0 || digitos != 14);
}

// A CPF (11 digits) or CNPJ (14) whose two check digits are right, punctuation aside: a text
// read out of place is almost never one.
bool DocumentoValido(const std::string& texto) {
  std::string d;
  for (char c : texto)
    if (static_cast<unsigned char>(c - '0') <= 9) d += c;
  if (d.size() != 11 && d.size() != 14) return false;
  if (d.find_first_not_of(d[0]) == std::string::npos) return false;
  const auto verificador = [&d](size_t n) {
    int soma = 0;
    for (size_t i = 0; i < n; ++i) {
      const int peso = d.size() == 11 ? static_cast<int>(n + 1 - i) : static_cast<int>((n - 1 - i) % 8 + 2);
      soma += (d[i] - '0') * peso;
    }
    const int resto = soma % 11;
    return (resto < 2 ? 0 : 11 - resto) == d[n] - '0';
  };
  return verificador(d.size() - 2) && verificador(d.size() - 1);
}

// A bar code of 8, 12, 13 or 14 digits whose last digit checks the others.
bool CodigoBarrasValido(const std::string& codigo) {
  const size_t n = codigo.size();
  if (n != 8 && n != 12 && n != 13 && n != 14) return false;
  int soma = 0;
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<unsigned char>(codigo[i] - '0') > 9) return false;
    if (i + 1 < n) soma += (codigo[i] - '0') * ((n - 1 - i) % 2 == 1 ? 3 : 1);
  }
  return (10 - soma % 10) % 10 == codigo[n - 1] - '0';
}

bool TamanhoDeCodigoDeBarras(size_t n) { return n == 8 || n == 12 || n == 13 || n == 14; }

// VizinhoDeCodigoRepetido's answer for a digit lost before that place.
constexpr int kPerdidoNoCodigo = 1000;

// How an item code is damaged, by VizinhoDeCodigoRepetido's answer and its non-digits.
std::string ComoDanificado(int onde, bool letra) {
  if (onde >= kPerdidoNoCodigo) return "' com um digito perdido de um codigo de barras";
  return letra ? "' com um caractere fora de um codigo de barras" : "' com digito verificador que nao confere";
}

// A text shown in a warning: printable characters, at most 20.
std::string Legivel(std::string_view texto) {
  std::string legivel;
  for (char c : texto.substr(0, 20)) legivel += static_cast<unsigned char>(c - ' ') < 95 ? c : '?';
  return legivel;
}

}  // namespace

void Decodificador::DanoTextosCabecalho(const std::string& oque, uint64_t byte, const std::string& custo) {
  Aviso(oque + " em " + kMembro2 + ", byte " + std::to_string(byte) + custo);
}

void Decodificador::MarcaVersaoDanificada(int bytes) {
  Aviso("marca de versao danificada em " + std::string(kMembro1) + ", bytes 0 a " + std::to_string(bytes - 1));
}

void Decodificador::DanoCamposCabecalho(const std::string& texto, bool ccf, bool grg) {
  Aviso(texto);
  const uint8_t quais = static_cast<uint8_t>((ccf ? kCCF : 0) | (grg ? kGRG : 0));
  incertos_ |= quais;
  firmes_ |= quais;
  avisados_ |= quais;
}

void Decodificador::RetiraPelaVersao(uint64_t inicio) {
  if (registroDanificado_ || esgotada_) return;
  const bool cancelamento = tipo_ == 29 || tipo_ == 30;
  char texto[160];
  std::snprintf(texto, sizeof texto, "registro %03d retirado: lido pela versao do cabecalho, em duvida%s", tipo_ % 1000,
                cancelamento && (incertos_ & kCCF) == 0
                    ? "; CCF em duvida, documentos numerados por ele retirados ate dados da impressora"
                    : "");
  ValoresDiscordantes(texto, inicio);
  // Whether it stepped the CCF is what the version decides.
  if (!cancelamento) return;
  incertos_ |= kCCF;
  firmes_ |= kCCF;
  avisados_ |= kCCF;
}

void Decodificador::TextosCabecalhoEmLugar(uint64_t fim) {
  if (marcado_ || cabecalhoDanificado_ || textosPerdidos_ || textosConferidos_) return;
  MarcaTextosConferidos();
  textosConferidosAte_ = fim;
}

void Decodificador::ConfereCNPJCabecalho(const std::string& cnpj, uint64_t byte) {
  if (marcado_ || cabecalhoDanificado_ || PareceCNPJ(cnpj)) return;
  Aviso("textos do cabecalho nao puderam ser alinhados (o CNPJ le '" + Legivel(cnpj) + "') em " + kMembro2 +
        ", byte " + std::to_string(byte));
  cabecalhoDanificado_ = true;
}

void Decodificador::ConfereCNPJNoLugar() {
  auto& dd = estado_.Dados;
  if (cabecalhoDanificado_ || !SerieNaForma(dd.NumeroSerie) || !CNPJDanificadoNoLugar(dd.CNPJ)) return;
  const uint64_t byte = textosCabecalho_.size() >= 66 ? textosCabecalho_[65] : PosicaoFluxo(2);
  DanoTextosCabecalho("CNPJ do cabecalho danificado ('" + Legivel(dd.CNPJ) + "')", byte, ": campo apagado");
  dd.CNPJ.clear();
}

void Decodificador::ConfereTextosCabecalho() {
  if (marcado_ || cabecalhoDanificado_) return;
  auto& dd = estado_.Dados;
  const auto letras = [](const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; });
  };
  // Texts 6 (GT table), 66 (CNPJ) and 70 (state code), counted from 1.
  const bool gt = dd.TabelaGT.size() == 10 && letras(dd.TabelaGT);
  const bool cnpj = PareceCNPJ(dd.CNPJ);
  const bool uf = dd.UFBilhete.empty() || (dd.UFBilhete.size() == 2 && letras(dd.UFBilhete));
  if (gt && cnpj && uf) return;
  if (cnpj && uf && SerieNaForma(dd.NumeroSerie) && dd.TabelaGT.size() == 10 && textosCabecalho_.size() >= 6) {
    // Its ten characters, the texts after it in their forms: damaged in its place, not slipped.
    const auto fora = std::find_if(dd.TabelaGT.begin(), dd.TabelaGT.end(),
                                   [](char c) { return static_cast<unsigned char>((c | 0x20) - 'a') >= 26; });
    DanoTextosCabecalho("tabela GT do cabecalho danificada ('" + Legivel(dd.TabelaGT) + "')",
                        textosCabecalho_[5] + static_cast<uint64_t>(fora - dd.TabelaGT.begin()), ": campo apagado");
    dd.TabelaGT.clear();
    return;
  }
  size_t texto = 70;
  std::string como = "o codigo da UF le '" + Legivel(dd.UFBilhete) + "'";
  if (!gt) {
    texto = 6;
    como = "a tabela GT le '" + Legivel(dd.TabelaGT) + "'";
  } else if (!cnpj) {
    texto = 66;
    como = "o CNPJ le '" + Legivel(dd.CNPJ) + "'";
  }
  const uint64_t byte = texto <= textosCabecalho_.size() ? textosCabecalho_[texto - 1] : PosicaoFluxo(2);
  Aviso(std::string("textos do cabecalho nao puderam ser alinhados (") + como + ") em " + kMembro2 + ", byte " +
        std::to_string(byte));
  cabecalhoDanificado_ = true;
  // A text slipped before the first that shows it: the owner's texts are in place only when
  // the GT table after them is.
  if (!gt) dd.Operador.clear(), dd.Loja.clear(), dd.RazaoSocial.clear(), dd.NomeFantasia.clear(), dd.Endereco.clear();
  dd.TabelaGT.clear();
  dd.Moeda.clear();
  for (size_t i = 3; i <= 20; ++i) dd.NomesTotalizadores[i].clear();
  for (size_t i = 2; i <= 20; ++i) dd.NomesRelatorios[i].clear(), dd.NomesFormasPagamento[i].clear();
  dd.NumeroSerieMFD.clear();
  dd.NumeroSerie.clear();
  dd.CNPJ.clear();
  dd.IE.clear();
  dd.IM.clear();
  dd.TextoPromocional.clear();
  dd.UFBilhete.clear();
  dd.Marca = std::string(20, ' ');
}

void Decodificador::ConfereSerieCabecalho(size_t texto) {
  if (cabecalhoDanificado_) return;
  auto& dd = estado_.Dados;
  const std::string& lida = serieLida_ = dd.NumeroSerie;
  const uint64_t byte = textosCabecalho_.size() >= texto ? textosCabecalho_[texto - 1] : PosicaoFluxo(2);
  const std::string onde = " em " + std::string(kMembro2) + ", byte " + std::to_string(byte);
  const std::string declarada = kestro::SerieDeclarada();
  if (!declarada.empty()) {
    // Blanks may fill either on the right.
    const size_t n = lida.find_last_not_of(' ');
    if (lida.compare(0, n == std::string::npos ? 0 : n + 1, declarada) == 0) return;
    Aviso("numero de serie '" + Legivel(lida) + "'" + onde + " onde a memoria fiscal traz " + declarada +
          ": vale a memoria fiscal");
    dd.NumeroSerie = declarada;
    return;
  }
  // Printable characters, no blank among them; blanks may fill it on the right.
  const size_t fim = lida.find_last_not_of(' ');
  const bool naForma = fim != std::string::npos && std::all_of(lida.begin(), lida.begin() + static_cast<long>(fim) + 1, [](char c) {
    return static_cast<unsigned char>(c - '!') < 94;
  });
  // The capture is named after the model and the serial's last eight characters (QM510_12345678.2);
  // a name of another form (a memory not the printer's own) states nothing.
  std::string nome = NomeDoMembro(2, "");
  nome = nome.substr(nome.find_last_of("/\\") + 1);
  nome = nome.substr(0, nome.find('.'));
  const size_t traco = nome.rfind('_');
  std::string doNome;
  if (traco != std::string::npos && nome.size() - traco - 1 == 8 && nome.compare(0, 3, "MFD") != 0)
    doNome = nome.substr(traco + 1);
  const std::string certo = naForma ? lida.substr(0, fim + 1) : std::string();
  if (naForma && (doNome.empty() || (certo.size() >= 8 && certo.compare(certo.size() - 8, 8, doNome) == 0))) return;
  Aviso("numero de serie '" + Legivel(lida) + "'" + onde +
        (naForma ? " onde o nome da captura diz " + doNome : std::string(" fora da forma")) +
        ": nenhum documento pode ser gravado com ele");
  cabecalhoDanificado_ = true;
}

namespace {
// The owner's texts hold the printer's print controls (a line widened or condensed, a line
// ended). Any other control byte is damage, and so is one where the printer puts none, a
// letter that lost a bit: a CR inside a word or before the text's first letter, a
// mode switched on right after a letter, one switched back that nothing switched on, first
// or inside a word. The position, or npos.
size_t ControleEstranhoTextoDono(std::string_view t) {
  const auto letra = [&](size_t i) { return i < t.size() && std::isalnum(static_cast<unsigned char>(t[i])); };
  bool modo = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    const bool depoisDeLetra = i > 0 && letra(i - 1);
    switch (c) {
      case 10: break;
      // The printer ends the owner's lines with a line feed: a CR right before a letter stands
      // where a letter was.
      case 13:
        if (letra(i + 1) && (i == 0 || depoisDeLetra)) return i;
        break;
      case 14: case 15:
        if (depoisDeLetra) return i;
        modo = true;
        break;
      case 18: case 20: case 24:
        if (!modo && letra(i + 1) && (i == 0 || depoisDeLetra)) return i;
        break;
      case 27:
        // ESC and its command, and the parameter some commands take.
        modo = true;
        if (i + 1 < t.size()) i += std::strchr("-EGW", t[i + 1]) != nullptr && t[i + 1] != '\0' ? 2 : 1;
        break;
      default:
        if (c < 0x20 || c == 0x7F) return i;
    }
  }
  return std::string_view::npos;
}
}  // namespace

void Decodificador::ConfereControlesCabecalho(bool rz) {
  if (cabecalhoDanificado_) return;
  auto& dd = estado_.Dados;
  struct Campo {
    std::string* texto;
    size_t numero;  // counted from 1 among the header's texts
  };
  // The owner's texts come last: the printer keeps its print controls there (as the byte that
  // widens a line).
  std::vector<Campo> campos = {{&dd.Moeda, 7}};
  if (rz) {
    // The Z report's: 18 totalizer names from the first, 19 report names from the first.
    for (size_t i = 0; i <= 17; ++i) campos.push_back({&dd.NomesTotalizadores[i], 8 + i});
    for (size_t i = 0; i <= 18; ++i) campos.push_back({&dd.NomesRelatorios[i], 26 + i});
    campos.push_back({&dd.IE, 66});
    campos.push_back({&dd.IM, 67});
  } else {
    for (size_t i = 3; i <= 20; ++i) campos.push_back({&dd.NomesTotalizadores[i], 5 + i});
    for (size_t i = 2; i <= 20; ++i) campos.push_back({&dd.NomesRelatorios[i], 24 + i});
    campos.push_back({&dd.NumeroSerieMFD, 64});
    campos.push_back({&dd.IE, 67});
    campos.push_back({&dd.IM, 68});
  }
  for (size_t i = 2; i <= 20; ++i) campos.push_back({&dd.NomesFormasPagamento[i], 43 + i});
  const size_t dono = campos.size();
  campos.push_back({&dd.RazaoSocial, 3});
  campos.push_back({&dd.NomeFantasia, 4});
  campos.push_back({&dd.Endereco, 5});
  for (size_t n = 0; n < campos.size(); ++n) {
    const Campo& c = campos[n];
    const auto controle = [](char x) { return static_cast<unsigned char>(x) < 0x20 || x == 0x7F; };
    const size_t k = n >= dono ? ControleEstranhoTextoDono(*c.texto)
                               : static_cast<size_t>(std::find_if(c.texto->begin(), c.texto->end(), controle) -
                                                     c.texto->begin());
    if (k >= c.texto->size()) continue;
    char codigo[8];
    std::snprintf(codigo, sizeof codigo, "0x%02X", static_cast<unsigned char>((*c.texto)[k]));
    const uint64_t byte = c.numero <= textosCabecalho_.size() ? textosCabecalho_[c.numero - 1] + k : PosicaoFluxo(2);
    Aviso("texto do cabecalho '" + Legivel(*c.texto) + "' com o byte de controle " + codigo + " em " + kMembro2 +
          ", byte " + std::to_string(byte) + ": apagado");
    c.texto->clear();
  }
}

bool Decodificador::TextosCabecalhoNaForma() const {
  const auto& dd = estado_.Dados;
  const auto letras = [](const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; });
  };
  // A CNPJ damaged in its place is no text out of place.
  const bool cnpj = PareceCNPJ(dd.CNPJ) || (SerieNaForma(dd.NumeroSerie) && CNPJDanificadoNoLugar(dd.CNPJ));
  return dd.TabelaGT.size() == 10 && letras(dd.TabelaGT) && cnpj &&
         (dd.UFBilhete.empty() || (dd.UFBilhete.size() == 2 && letras(dd.UFBilhete)));
}

void Decodificador::ConfereCPFConsumidor(const std::string& cpf) { ConfereTextoNumerico(cpf, "o CPF/CNPJ do consumidor"); }

uint32_t Decodificador::VezesNoFluxo2(const std::string& texto) {
  if (!std::exchange(fluxo2Contado_, true)) {
    std::string r2;
    CopiaRestoArquivo(2, 0, 4u << 20, r2);
    size_t inicio = 0;
    for (size_t fim = r2.find('\xff'); fim != std::string::npos; inicio = fim + 1, fim = r2.find('\xff', inicio))
      if (fim - inicio <= 254) ++vezesNoFluxo2_[r2.substr(inicio, fim - inicio)];
  }
  const auto k = vezesNoFluxo2_.find(texto);
  return k == vezesNoFluxo2_.end() ? 0 : k->second;
}

int Decodificador::TrocaDeTextoRepetido(const std::string& texto, size_t de, size_t ate, std::string_view trocas,
                                        uint32_t vezes, bool (*certo)(const std::string&)) {
  if (VezesNoFluxo2(texto) > 1) return -1;
  std::string outro = texto;
  for (size_t i = de; i < ate && i < texto.size(); ++i) {
    for (char c : trocas) {
      if (c == texto[i]) continue;
      outro[i] = c;
      if (VezesNoFluxo2(outro) >= vezes && (certo == nullptr || certo(outro))) return static_cast<int>(i);
    }
    outro[i] = texto[i];
  }
  return -1;
}

void Decodificador::ConfereDigitosCPF(std::string_view texto, const char* campo) {
  if (!registroAberto_ || registroCortado_ || medindoTextos_) return;
  const uint64_t inicio = PosicaoFluxo(2) - 1 - texto.size();
  size_t digitos = 0;
  size_t estranho = std::string_view::npos;
  for (size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (static_cast<unsigned char>(c - '0') <= 9) ++digitos;
    // With marks blanks may fill it; without, a blank tells nothing of what text stands there.
    else if (c != '.' && c != '/' && c != '-' && (c != ' ' || !marcado_) && estranho == std::string_view::npos)
      estranho = i;
  }
  char tipo[16];
  std::snprintf(tipo, sizeof tipo, "%03d", tipo_ % 1000);
  const std::string retirado = std::string("registro ") + tipo + " retirado: " + campo + " '" + Legivel(texto) + "'";
  if (estranho != std::string_view::npos) {
    // Without marks another field's text may stand there: that is the texts' own check.
    if (!marcado_ || digitos == 0) return;
    // A byte of a number in its place made another.
    Aviso(retirado + " com um caractere fora do numero em " + kMembro2 + ", byte " + std::to_string(inicio + estranho));
  } else if (digitos != 0 && digitos != 11 && digitos != 14) {
    Aviso(retirado + " com " + std::to_string(digitos) + " digitos em " + kMembro2 + ", byte " +
          std::to_string(inicio));
    // Only bytes lost or made change a number's length: weighed at its mark.
    if (marcado_ && !textosPerdidos_ && !esgotada_) numeroForaDoTamanho_ = inicio;
  } else {
    if (digitos == 0 || DocumentoValido(std::string(texto))) return;
    // The printer may take a number whose check digits fail: only one a digit off a right one
    // the capture holds elsewhere (a consumer stands in few coupons) is told damaged.
    const int onde = TrocaDeTextoRepetido(std::string(texto), 0, texto.size(), "0123456789", 1, DocumentoValido);
    if (onde < 0) return;
    Aviso(retirado + " com digito verificador errado em " + kMembro2 + ", byte " +
          std::to_string(inicio + static_cast<uint64_t>(onde)));
  }
  Danifica();
  retiradoEmPasso_ = true;
}

void Decodificador::ConfereTextoImprimivel(std::string_view texto, const char* campo, bool comLinhas,
                                           bool fimAoFim) {
  const auto controle = [comLinhas](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && !(comLinhas && b == '\n')) || b == 0x7F;
  };
  auto i = std::find_if(texto.begin(), texto.end(), controle);
  if (i == texto.end() && comLinhas && registroAberto_ && !registroCortado_ && !medindoTextos_) {
    // A line feed where the capture repeats the text with a printed character: that one
    // damaged, not a line ended.
    for (size_t lf = texto.find('\n'); lf != std::string_view::npos && i == texto.end(); lf = texto.find('\n', lf + 1)) {
      static const std::string impressos = [] {
        std::string t;
        for (int c = 0x21; c <= 0xFE; ++c)
          if (c != 0x7F) t += static_cast<char>(c);
        return t;
      }();
      if (TrocaDeTextoRepetido(std::string(texto), lf, lf + 1, impressos, 2, nullptr) >= 0)
        i = texto.begin() + static_cast<long>(lf);
    }
  }
  if (i == texto.end() || !registroAberto_ || registroCortado_) return;
  // Its byte: the text ended right before the text end just read.
  const uint64_t byte = PosicaoFluxo(2) - 1 - texto.size() + static_cast<uint64_t>(i - texto.begin());
  // A check before this one may have moved stream 2 already (texts found out of place).
  const bool primeiroDano = !registroDanificado_;
  if (!registroDanificado_) {
    char tipo[16];
    std::snprintf(tipo, sizeof tipo, "%03d", tipo_ % 1000);
    char codigo[8];
    std::snprintf(codigo, sizeof codigo, "0x%02X", static_cast<unsigned char>(*i));
    Aviso(std::string("registro ") + tipo + " retirado: " + campo + " '" + Legivel(texto) + "' com o byte de controle " +
          codigo + " em " + kMembro2 + ", byte " + std::to_string(byte));
  }
  Danifica();
  // A byte changed (or one more) within a text read whole: both streams are still in step, and
  // its count and its texts' ends stand: it costs that record only, the day's reduction stays.
  if (!marcado_) retiradoEmPasso_ = porValor_ = true;
  // Without marks a text end that lost its top bit reads 0x7F and runs the text into the next:
  // the text ends there, and those after it are read in step. (A text of small letters may
  // have held an 'o' or a 'w' there instead.)
  const auto minuscula = [](char c) { return static_cast<unsigned char>(c - 'a') < 26; };
  if (fimAoFim && !marcado_ && !segueSemTextos_ && primeiroDano && static_cast<unsigned char>(*i) == 0x7F &&
      std::none_of(texto.begin(), i, minuscula))
    PosicionaFluxoAlfanumerico(static_cast<uint32_t>(byte + 1));
}

void Decodificador::ConfereTextoNumerico(const std::string& cpf, const char* campo) {
  if (marcado_ || !registroAberto_ || registroCortado_ || medindoTextos_) return;
  if (PareceCNPJ(cpf)) {
    // A number where the consumer's stands: the texts were in place up to it (one slipped
    // before would put the consumer's name here).
    // Only a number of the right form proves it: another number (an item's bar code) read out
    // of place looks like one too.
    if (!textosPerdidos_ && (DocumentoValido(cpf) || (!cnpjCabecalho_.empty() && cpf == cnpjCabecalho_)))
      MarcaTextosConferidos();
    // A number of no such form (an item's bar code read three texts early): the texts after it
    // may be in step by three and prove nothing.
    else if (cpf.find_first_not_of(' ') != std::string::npos)
      consumidorDuvidoso_ = true;
    return;
  }
  // Another field's text where the consumer's number stands: this record and those held took
  // texts out of place, and so would every one after them.
  TextoForaDeLugar(std::string(campo) + " le '" + Legivel(cpf) + "'");
}

void Decodificador::TextosDadosImpressoraFora(uint64_t desde, uint64_t ate, bool realinhados) {
  if (!registroAberto_ || registroCortado_ || esgotada_) return;
  const std::string onde = desde == ate ? "byte " + std::to_string(ate)
                                        : "dano entre os bytes " + std::to_string(desde) + " e " + std::to_string(ate);
  Aviso(std::string("registro 001 com textos danificados ou fora de lugar em ") + kMembro2 + ", " + onde +
        ": seus textos nao foram tomados, ficam os nomes e dados de antes" +
        (realinhados ? "; os textos seguintes foram realinhados pelos numeros de serie e inscricoes que ele repete"
                     : ""));
  textosDadosForaDesde_ = desde + 1;
}

bool Decodificador::RealinhaTextosDados(uint64_t inicio, const std::vector<std::string>& repetidos, size_t onde,
                                        size_t total) {
  if (marcado_ || !registroAberto_ || registroCortado_ || esgotada_ || textosPerdidos_ || medindoTextos_ ||
      segueSemTextos_)
    return false;
  // The serials and numbers it restates, found whole a few texts off where they stand: text ends
  // lost or made among its texts before them. Its texts end that far off too.
  const auto semBrancos = [](std::string_view t) { return t.substr(0, t.find_last_not_of(' ') + 1); };
  if (std::all_of(repetidos.begin(), repetidos.end(), [&](const std::string& r) { return semBrancos(r).empty(); }))
    return false;
  constexpr size_t kFolga = 3;
  std::string r2;
  if (!CopiaRestoArquivo(2, inicio, 64u << 10, r2)) return false;
  std::vector<size_t> fins;  // the end of each text from `inicio`
  for (size_t f = r2.find('\xff'); f != std::string::npos && fins.size() < total + kFolga;
       f = r2.find('\xff', f + 1))
    fins.push_back(f);
  const auto texto = [&](size_t i) {
    const size_t de = i == 0 ? 0 : fins[i - 1] + 1;
    return std::string_view(r2).substr(de, fins[i] - de);
  };
  const auto emLugar = [&](size_t primeiro) {
    for (size_t k = 0; k < repetidos.size(); ++k)
      if (semBrancos(texto(primeiro + k)) != semBrancos(repetidos[k])) return false;
    return true;
  };
  int64_t desvio = 0;
  int achados = 0;
  for (size_t p = onde - kFolga; p <= onde + kFolga; ++p) {
    if (p + total - onde > fins.size() || !emLugar(p)) continue;
    desvio = static_cast<int64_t>(p) - static_cast<int64_t>(onde);
    ++achados;
  }
  // In place, or found in two places: nothing shows where its texts end.
  if (achados != 1 || desvio == 0) return false;
  const size_t ultimo = static_cast<size_t>(static_cast<int64_t>(total) - 1 + desvio);
  PosicionaFluxoAlfanumerico(static_cast<uint32_t>(inicio + fins[ultimo] + 1));
  return true;
}

void Decodificador::NomeDadosImpressoraContradito(const std::string& qual, const std::string& lido,
                                                  const std::string& emVigor, int votos, uint64_t byte, bool empate,
                                                  uint64_t byteAnterior) {
  if (!registroAberto_ || registroCortado_ || esgotada_) return;
  const std::string onde = std::string(" em ") + kMembro2 + ", byte ";
  if (byteAnterior != 0) {
    Aviso("registro 001 com " + qual + " '" + Legivel(lido) + "'" + onde + std::to_string(byte) +
          ", onde a declaracao anterior diz '" + Legivel(emVigor) + "'" + onde + std::to_string(byteAnterior) +
          ": nada mostra qual das duas esta danificada, nome deixado em branco");
    return;
  }
  Aviso("registro 001 com " + qual + " '" + Legivel(lido) + "' onde " +
        (votos == 1 ? std::string("a declaracao anterior diz '") : std::to_string(votos) + " declaracoes anteriores dizem '") +
        Legivel(emVigor) + "' em " + kMembro2 + ", byte " + std::to_string(byte) +
        (empate ? ": nome deixado em branco" : ": fica o nome de antes"));
}

void Decodificador::MarcaTextosConferidos() {
  if (ressincronia_ && retomadaNoDia_) textosProvadosNaRetomada_ = true;
  textosConferidos_ = true;
  textosConferidosAte_ = PosicaoFluxo(2);
  cheioAposConferencia_ = false;
  if (julgamento_ != nullptr) conferidoAte_ = julgamento_->registros.size();
  retidosTextos_ = retidos_;
  anotadosTextos_ = retidosAnotados_.size();
}

namespace {

bool SoDeDigitos(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c - '0') <= 9; });
}

}  // namespace

void Decodificador::ConfereTextosItemSemMarcas(const std::string& codigo, const std::string& unidade,
                                               bool soDoisTextos) {
  if (!registroAberto_ || registroCortado_ || textosPerdidos_ || consumidorDuvidoso_ || medindoTextos_) return;
  const auto letra = [](char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; };
  const size_t fim = unidade.find_last_not_of(' ');
  if (fim == std::string::npos || fim > 2 || !std::all_of(unidade.begin(), unidade.begin() + fim + 1, letra)) return;
  // A unit of one letter may be the first of two split by a text end made between them.
  if (soDoisTextos ? codigo.empty() || !SoDeDigitos(codigo) || unidade.size() != 2 : !CodigoBarrasValido(codigo))
    return;
  MarcaTextosConferidos();
}

bool Decodificador::CodigosDeBarrasNaCaptura(size_t tamanho) {
  if (!std::exchange(codigosContados_, true)) {
    std::string r2;
    CopiaRestoArquivo(2, 0, 4u << 20, r2);
    size_t inicio = 0;
    for (size_t fim = r2.find('\xff'); fim != std::string::npos; inicio = fim + 1, fim = r2.find('\xff', inicio)) {
      const size_t n = fim - inicio;
      if (n < 7 || n >= codigosValidos_.size() || !SoDeDigitos(std::string_view(r2).substr(inicio, n))) continue;
      ++(CodigoBarrasValido(r2.substr(inicio, n)) ? codigosValidos_ : codigosInvalidos_)[n];
    }
  }
  // The printer's items carry bar codes of a length next to this one, and codes of this length
  // that fail the check are rare among them.
  uint32_t validos = 0;
  for (size_t n = tamanho - 1; n <= tamanho + 1 && n < codigosValidos_.size(); ++n) validos += codigosValidos_[n];
  return validos >= 3 && codigosInvalidos_[tamanho] * 10 <= validos;
}

void Decodificador::ConfereCodigoItem(const std::string& codigo, const std::string& unidade, uint64_t inicio) {
  if (!registroAberto_ || registroCortado_ || registroDanificado_ || medindoTextos_) return;
  const size_t n = codigo.size();
  if (n < 7 || n > 14 || CodigoBarrasValido(codigo)) return;
  const auto naoDigito = [](char c) { return static_cast<unsigned char>(c - '0') > 9; };
  const auto naoDigitos = std::count_if(codigo.begin(), codigo.end(), naoDigito);
  if (naoDigitos > 1) return;
  // A unit out of its form (a code's tail) shows the texts slipped, not one text damaged.
  const auto letra = [](char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; };
  const size_t fim = unidade.find_last_not_of(' ');
  if (fim == std::string::npos || fim > 2 || !std::all_of(unidade.begin(), unidade.begin() + fim + 1, letra)) return;
  // Without marks, where the capture's codes check, failing is enough; elsewhere a code the
  // capture repeats, a character changed or a digit lost, is that code damaged in its text.
  const bool codigosDeBarras = !marcado_ && naoDigitos == 0 && CodigosDeBarrasNaCaptura(n);
  const int onde = codigosDeBarras ? -1 : VizinhoDeCodigoRepetido(codigo);
  if (!codigosDeBarras && onde < 0) return;
  char tipo[16];
  std::snprintf(tipo, sizeof tipo, "%03d", tipo_ % 1000);
  Aviso(std::string("registro ") + tipo + " retirado: codigo do item '" + Legivel(codigo) +
        ComoDanificado(onde, naoDigitos != 0) + " em " + kMembro2 + ", byte " +
        std::to_string(inicio + static_cast<uint64_t>(std::max(onde, 0) % kPerdidoNoCodigo)));
  Danifica();
  if (!marcado_) retiradoEmPasso_ = true;
  // Its count and its texts' ends stand: it costs that coupon only, the day's reduction stays.
  porValor_ = true;
}

int Decodificador::VizinhoDeCodigoRepetido(const std::string& codigo) {
  const auto naoDigito = [](char c) { return static_cast<unsigned char>(c - '0') > 9; };
  if (!std::exchange(textosDeCodigoContados_, true)) {
    std::string r2;
    CopiaRestoArquivo(2, 0, 4u << 20, r2);
    size_t inicio = 0;
    for (size_t fim = r2.find('\xff'); fim != std::string::npos; inicio = fim + 1, fim = r2.find('\xff', inicio)) {
      const std::string_view t = std::string_view(r2).substr(inicio, fim - inicio);
      if (t.size() >= 7 && t.size() <= 14 && std::count_if(t.begin(), t.end(), naoDigito) <= 1)
        ++textosDeCodigo_[std::string(t)];
    }
  }
  if (const auto j = vizinhosJulgados_.find(codigo); j != vizinhosJulgados_.end()) return j->second;
  // A letter in a text that stands once, where the capture repeats a code of a bar code's
  // length in digits alone, is that code damaged there. A digit read as another is not told:
  // shops number their own codes in runs, one digit apart.
  int vizinho = -1;
  const auto proprio = textosDeCodigo_.find(codigo);
  const size_t letra = static_cast<size_t>(std::find_if(codigo.begin(), codigo.end(), naoDigito) - codigo.begin());
  if (letra < codigo.size() && (proprio == textosDeCodigo_.end() || proprio->second <= 1) &&
      TamanhoDeCodigoDeBarras(codigo.size())) {
    std::string outro = codigo;
    for (char d = '0'; d <= '9' && vizinho < 0; ++d) {
      outro[letra] = d;
      const auto k = textosDeCodigo_.find(outro);
      if (k != textosDeCodigo_.end() && k->second >= 2) vizinho = static_cast<int>(letra);
    }
  } else if (letra == codigo.size() && (proprio == textosDeCodigo_.end() || proprio->second <= 1) &&
             TamanhoDeCodigoDeBarras(codigo.size())) {
    // Digits alone, failing the check: a digit read as another where the capture repeats the
    // code that passes it. A shop's own codes run in sequence, one digit apart: one with any
    // other code a digit away is no proof.
    std::string outro = codigo;
    int perto = 0, certo = -1;
    for (size_t i = 0; i < codigo.size() && perto <= 1; ++i) {
      for (char d = '0'; d <= '9'; ++d) {
        if (d == codigo[i]) continue;
        outro[i] = d;
        const auto k = textosDeCodigo_.find(outro);
        if (k == textosDeCodigo_.end()) continue;
        ++perto;
        if (k->second >= 2 && CodigoBarrasValido(outro)) certo = static_cast<int>(i);
      }
      outro[i] = codigo[i];
    }
    if (perto == 1) vizinho = certo;
  }
  if (vizinho < 0 && letra == codigo.size() && (proprio == textosDeCodigo_.end() || proprio->second <= 1) &&
      codigo.size() < 14 && TamanhoDeCodigoDeBarras(codigo.size() + 1)) {
    // A digit lost from a code of a bar code's length that the capture repeats, with no other
    // code one digit longer that holds it.
    int perto = 0, onde = -1;
    std::string outro;
    for (size_t i = 0; i <= codigo.size() && perto <= 1; ++i) {
      for (char d = '0'; d <= '9'; ++d) {
        // The same code again from the next place on: counted once.
        if (i > 0 && codigo[i - 1] == d) continue;
        outro = codigo;
        outro.insert(i, 1, d);
        const auto k = textosDeCodigo_.find(outro);
        if (k == textosDeCodigo_.end()) continue;
        ++perto;
        if (k->second >= 2) onde = static_cast<int>(i);
      }
    }
    if (perto == 1 && onde >= 0) vizinho = kPerdidoNoCodigo + onde;
  }
  if (vizinhosJulgados_.size() >= 4096) vizinhosJulgados_.clear();
  vizinhosJulgados_.emplace(codigo, vizinho);
  return vizinho;
}

void Decodificador::TextoForaDeLugar(const std::string& como) {
  // Read from where they may not stand, only to count them.
  if (medindoTextos_) return;
  retiradoPorTextos_ = !registroCortado_;
  registroCortado_ = true;
  registroDanificado_ = true;
  saida_.CortaRegistro();
  TextosDesalinhados(como.c_str());
}

void Decodificador::Esgota(int fluxo) {
  if (!esgotada_) {
    RegistraCorte(fluxo);
  } else if (registroAberto_ && !registroCortado_) {
    registroCortado_ = true;
    saida_.CortaRegistro();
  }
}

void Decodificador::AnotaCorte(int fluxo) {
  auto& danos = kestro::EstadoMFD().Danos;
  if (marcado_ && registroAberto_ && !lendoCabecalho_ && !emCabecalho_ && !esgotada_ && !corteNoRegistro_) {
    // Inside a record: it may be a misread one's, read past its end; its mark tells.
    corteNoRegistro_ = true;
    fluxoCortadoAntes_ = danos.FluxoCortado;
    byteCorteAntes_ = danos.ByteCorte;
  } else if (!marcado_ && !segueSemTextos_ && registroAberto_ && registroDanificado_ && !esgotada_) {
    // Without marks, a record already shown misread that runs on to the end: that end may be
    // the misread's, which a pick-up after it shows.
    corteAposDano_ = true;
    fluxoCortadoAntes_ = danos.FluxoCortado;
    byteCorteAntes_ = danos.ByteCorte;
  }
  esgotada_ = true;
  if (danos.FluxoCortado == 0) {
    corteNoCabecalho_ = lendoCabecalho_;
    danos.FluxoCortado = fluxo;
    danos.ByteCorte = PosicaoFluxo(fluxo);
    if (fluxo == 1 && !marcado_ && registroAberto_ && tipo_ == 2 && ReducaoSemUmByte(danos.ByteCorte))
      reducaoSemUmByte_ = danos.ByteCorte;
  }
}

void Decodificador::DizReducaoSemUmByte() {
  auto& danos = estado_.Danos;
  if (reducaoSemUmByte_ == 0 || danos.FluxoCortado != 1 || danos.ByteCorte != reducaoSemUmByte_) return;
  // Not a cut: the damage is told at the reduction's bytes.
  danos.FluxoCortado = 0;
  danos.ByteCorte = 0;
  Aviso("reducao Z retirada: um byte perdido em " + std::string(kMembro1) + " entre os bytes " +
        std::to_string(inicioRegistro_) + " e " + std::to_string(reducaoSemUmByte_));
  // A reduction takes no texts: a pick-up before it is proved by the texts to the end as
  // without it.
  RetomadaProvadaPelaImagem();
  if (ressincronia_) FimSemMarcas();
}

void Decodificador::RetomadaProvadaPelaImagem() {
  // A pick-up at printer data counts from the counters those restate, and this damaged
  // reduction was to show that count: the image, apart from the tape, shows the printer made a
  // reduction at the CRZ and COO counted.
  if (!ressincronia_ || retomadaNoDia_ || ressincroniaConferida_ || marcado_ || tipo_ != 2 || semTipo_) return;
  const int32_t crz = estado_.Contadores.CRZ % 10000, coo = estado_.Contadores.COO % 1000000;
  const auto& reducoes = kestro::NaoFiscaisImagemAtuais();
  ressincroniaConferida_ = provadaPelaImagem_ =
      std::any_of(reducoes.begin(), reducoes.end(), [&](const kestro::NaoFiscalDaImagem& z) {
        return z.crz % 10000 == crz && z.coo % 1000000 == coo;
      });
}

// Without marks, stream 1 ending inside a reduction with its closing whole at the end and its
// fields a byte short: a byte was lost inside it, not cut off (a cut leaves the closing's '1'
// where its '3' would stand).
bool Decodificador::ReducaoSemUmByte(uint64_t corte) const {
  std::string r;
  if (inicioRegistro_ >= corte || !CopiaRestoArquivo(1, inicioRegistro_, 1u << 16, r) ||
      inicioRegistro_ + r.size() != corte)
    return false;
  const auto digitos = [&r](size_t de, size_t n) {
    if (de + n > r.size()) return false;
    for (size_t i = de; i < de + n; ++i)
      if (static_cast<unsigned char>(r[i] - '0') > 9) return false;
    return true;
  };
  constexpr size_t kCamposMenosUm = 719;
  if (r.compare(0, 3, "002") != 0 || !digitos(3, 2 + kCamposMenosUm)) return false;
  size_t k = 5 + kCamposMenosUm;
  while (r.compare(k, 2, "12") == 0 && digitos(k + 2, 10)) k += 12;
  return r.compare(k, 2, "13") == 0 && digitos(k + 2, 7) && k + 9 == r.size();
}

void Decodificador::RegistraCorte(int fluxo) {
  AnotaCorte(fluxo);
  if (!registroAberto_) return;
  registroCortado_ = true;
  saida_.CortaRegistro();
}

void Decodificador::RegistraIgnorados(uint64_t inicio, uint64_t n) {
  auto& danos = kestro::EstadoMFD().Danos;
  if (danos.BytesIgnorados == 0) danos.PrimeiroIgnorado = inicio;
  danos.BytesIgnorados += n;
}

void Decodificador::IgnoraResto(uint64_t inicio) {
  EncerraRessincronia();
  // What was held before the damage goes on: nothing after it can show it out of place.
  LiberaSemMarcas();
  DescartaRestoFluxoNumerico(fluxo1.c_str());
  RegistraIgnorados(inicio, PosicaoFluxo(1) - inicio);
  ignorouResto_ = true;
  inicioResto_ = inicio;
  // The record after the last cancellable document was not read in step: it is in the rest.
  if (cancelamentoSemMarcas_ != 0 && !seguidorLido_) SeguidorPerdido();
}

namespace {

// A printer-data record without marks: its type, then its stream-1 fields, all digits.
constexpr size_t kCamposDadosImpressora = 185;
constexpr size_t kRegistroDadosImpressora = 3 + kCamposDadosImpressora;
// Its texts before the serial number (owner, table names, the MFD serial), and all of them.
constexpr int kTextosAntesDaSerie = 7 + 18 + 19 + 19 + 1;
constexpr int kTextosDadosImpressora = kTextosAntesDaSerie + 9;
// What a pick-up reads aside of each stream, at most.
constexpr size_t kLimiteRessincronia = 16u << 20;
constexpr int kMaxRessincronias = 16;

uint32_t CampoNumerico(const std::string& r, size_t inicio, size_t n) {
  return static_cast<uint32_t>(std::strtoul(r.substr(inicio, n).c_str(), nullptr, 10));
}

}  // namespace

bool Decodificador::RessincronizaSemMarcas(uint64_t dano, uint64_t desde, uint64_t textos, bool retiraAntes) {
  // A reduction damaged after a pick-up inside a day that its day's reduction showed: a reduction
  // takes no texts, so they stay in step across it, and that pick-up's proof by the texts to the
  // end goes on, with the next reduction's count for the records lost here. The day's reduction
  // itself misread, that pick-up's count goes on to the next one with them.
  bool encadeia = ressincronia_ && retomadaNoDia_ &&
                  (ressincroniaConferida_ ? !retomadaFalhou_ : retomadaFalhou_ && reducaoDoDiaDanificada_) &&
                  !marcado_ && tipo_ == 2 && !semTipo_ && inicioRegistro_ == dano;
  if (inicioRegistro_ == dano) RetomadaProvadaPelaImagem();
  if (!encadeia) EncerraRessincronia();
  const auto recusa = [&] {
    if (encadeia) EncerraRessincronia();
    return false;
  };
  if (marcado_ || segueSemTextos_ || textosPerdidos_ || (esgotada_ && !corteAposDano_) ||
      ressincronias_ >= kMaxRessincronias)
    return recusa();
  const auto& dados = estado_.Dados;
  const std::string& serie = dados.NumeroSerie;
  if (serie.empty() || serie.find('\xff') != std::string::npos) return recusa();
  // The texts the withdrawn records took were not theirs: they are looked through again.
  const uint64_t aquiTextos = PosicaoFluxo(2);
  if (textos > aquiTextos) textos = aquiTextos;
  std::string r1, r2;
  if (!CopiaRestoArquivo(1, desde, kLimiteRessincronia, r1) || r1.size() >= kLimiteRessincronia ||
      !CopiaRestoArquivo(2, textos, kLimiteRessincronia, r2) || r2.size() >= kLimiteRessincronia)
    return recusa();
  // The printer restates every counter there: whole, of its ECF.
  constexpr uint64_t kAlem2031 = 1009843200;
  const auto dadosInteiros = [&](size_t i) {
    if (i + kRegistroDadosImpressora > r1.size() || r1.compare(i, 3, "001") != 0) return false;
    for (size_t k = i + 3; k < i + kRegistroDadosImpressora; ++k)
      if (static_cast<unsigned char>(r1[k] - '0') > 9) return false;
    const uint64_t carimbo = std::strtoull(r1.substr(i + 3, 10).c_str(), nullptr, 10);
    // (Not weighed against the last time read: a record misread before the damage set it.)
    if (carimbo >= kAlem2031) return false;
    // (Nor the counters: the misread records set them.)
    if (dados.NumeroECF.size() == 3 && r1.compare(i + 3 + 17, 3, dados.NumeroECF) != 0) return false;
    // Followed by a record of a known type, or by the end.
    const size_t seguinte = i + kRegistroDadosImpressora;
    return seguinte == r1.size() ||
           (seguinte + 3 <= r1.size() && tipoValido_ != nullptr && tipoValido_(r1.substr(seguinte, 3)));
  };
  std::vector<size_t> registros;
  for (size_t i = r1.find("001"); i != std::string::npos; i = r1.find("001", i + 1))
    if (dadosInteiros(i)) registros.push_back(i);
  // Where each printer-data record's texts start in stream 2: the serial at its place among them.
  const std::string chave = '\xff' + serie + '\xff';
  std::vector<size_t> inicios;
  for (size_t s = r2.find(chave); s != std::string::npos; s = r2.find(chave, s + 1)) {
    size_t k = s + 1;  // the serial's first byte
    int fins = 0;
    while (k > 0 && fins <= kTextosAntesDaSerie) {
      --k;
      if (r2[k] == '\xff' && ++fins == kTextosAntesDaSerie + 1) {
        ++k;
        break;
      }
    }
    if (fins < kTextosAntesDaSerie) continue;
    if (!inicios.empty() && k <= inicios.back()) continue;
    if (std::count(r2.begin() + static_cast<std::ptrdiff_t>(k), r2.end(), '\xff') < kTextosDadosImpressora) continue;
    inicios.push_back(k);
  }
  // Paired from the end, which the damage did not reach: the first record found takes the texts
  // of as many printer-data records before the end as there are records from it on.
  const bool porDados = !registros.empty() && inicios.size() >= registros.size();
  uint64_t q = 0, t = 0, perda = dano;
  bool contaCupom = false, contaVoucher = false;
  // What the records lost stepped (COO, GNF, CCF): inside a day, as counted, which the day's
  // reduction shows; at printer data, unknown.
  std::array<int32_t, 3> passos{1, 1, 1};
  // Or the records lost were the day's reduction alone: counted from before it.
  bool reducaoNoDiaPerdida = false;
  std::array<int32_t, 4> inicioPerdida{};
  if (porDados) {
    q = desde + registros.front();
    t = textos + inicios[inicios.size() - registros.size()];
    // Texts paired anew: the earlier pick-up's are not carried across.
    if (std::exchange(encadeia, false)) EncerraRessincronia();
  } else {
    if (!PontoNoDia(dano, desde, q, perda, contaCupom, contaVoucher, passos)) {
      contaCupom = contaVoucher = false;
      if (!PontoNoDiaSeguinte(dano, desde, q, perda, inicioPerdida)) return recusa();
      reducaoNoDiaPerdida = true;
      passos = {0, 0, 0};
    }
    if (encadeia && !reducaoNoDiaPerdida) {
      EncerraRessincronia();
      encadeia = false;
    }
    const auto achado = textosDaRetomada.find(q);
    if (encadeia) {
      t = textos;
    } else if (achado != textosDaRetomada.end()) {
      t = achado->second;
    } else if (anotados_ != nullptr) {
      // A first pass reads them from the earliest place they can stand and counts them; the
      // first pass is then read again with them where the count puts them.
      t = textos;
    } else {
      return recusa();
    }
  }
  const uint64_t aqui = PosicaoFluxo(1);
  if (!PosicionaFluxoNumerico(q) || !PosicionaFluxoAlfanumerico(static_cast<uint32_t>(t))) {
    PosicionaFluxoNumerico(aqui);
    PosicionaFluxoAlfanumerico(static_cast<uint32_t>(aquiTextos));
    return recusa();
  }
  temAdiantado_ = false;
  if (esgotada_) {
    // The end met was the misread record's, not the input's.
    esgotada_ = false;
    DefineFimDaEntrada(false);
    auto& danos = estado_.Danos;
    danos.FluxoCortado = fluxoCortadoAntes_;
    danos.ByteCorte = byteCorteAntes_;
  }
  if (retiraAntes) RetiraAntesDoDano();
  // What was held before the damage goes on, as when the rest is ignored (held on across a
  // damaged reduction: the earlier pick-up is not proved yet).
  if (!encadeia) LiberaSemMarcas();
  if (q > aqui) RegistraIgnorados(aqui, q - aqui);
  // Inside a day, what the count shows the records lost were (or nothing read since stands):
  // none that steps the COO holds a cancellation; none that steps the GNF, a reversal or a
  // non-fiscal totalizer's use; and without a coupon the grand total is known.
  const bool perdeuDocumento = passos[0] > 0, perdeuNaoFiscal = passos[1] > 0;
  // The one lost being the damaged coupon, read as one, the document before it was not cancelled.
  // Or the one lost is the damaged record, its type read whole in place: it changed what its
  // type changes, and no other document.
  const bool soODanificado = !porDados && passos[0] == 1 && perda == inicioRegistro_ && tipoAntesDoDano_ && !semTipo_;
  if (cancelamentoSemMarcas_ != 0 && !seguidorLido_ && perdeuDocumento &&
      !(passos[0] == 1 && perda == inicioRegistro_ &&
        (CupomNoDano() || (semTipo_ && !TipoPodeCancelar()) || (soODanificado && !Cancela(tipo_)))))
    SeguidorPerdido();
  if (!porDados && passos[2] > 0) estado_.GTIncerto = true;
  // Nothing numbered lost: the day's reduction, which sums its documents, stays if its count
  // agrees.
  if (!porDados && !perdeuDocumento) diaComRetirada_ = diaAntesDoRegistro_;
  // The record lost, whose type could not be read, is counted as a coupon: the day's
  // reduction shows whether it was one.
  if (contaCupom) {
    Kestro_MFD_IncrementaContador(1);
    Kestro_MFD_IncrementaContador(3);
  }
  if (contaVoucher) ContaPerdido(570);
  // One voucher's form fills the bytes lost: no payment reversal is among them.
  if (cupomNoDia_ && perdeuNaoFiscal && !contaVoucher && !(soODanificado && tipo_ != 43)) {
    // The skipped records may hold a payment reversal of the day's last coupon.
    Aviso("registros perdidos" + NoFluxo1(aqui) +
          " e seguintes podem conter um estorno de pagamento: o ultimo cupom fiscal antes deles e retirado");
    char coo[8];
    std::snprintf(coo, sizeof coo, "%06d", cooCupomNoDia_);
    Item(kestro::kItemAlteradoRetirado, {kestro::kAlteradoPorEstornoPerdido, coo, ""});
    diaIncompleto_ = true;
    cupomNoDia_ = false;
  }
  if (!encadeia) MarcaTextosConferidos();
  // The skipped records may have used any non-fiscal totalizer: their counts are unknown now.
  if (perdeuNaoFiscal) DocumentosMFD().usoTotalizador.fill(-1);
  // A later CRZ restated: the day's reduction was among the records skipped, and its day ended
  // there. What that day lacked is not the next one's, and the counters a reduction sets back
  // start from zero (the printer data opens the day, before any document).
  const int32_t crz = std::min(crzAbertura_, crzAnterior_);
  const bool reducaoPerdida =
      reducaoNoDiaPerdida ||
      (porDados && CampoNumerico(r1, registros.front() + 3 + 54, 4) != static_cast<uint32_t>(crz % 10000));
  if (reducaoNoDiaPerdida) {
    // The lost reduction stepped the COO and the CRZ, nothing else; the next reduction's
    // stated counts show it.
    auto& contados = estado_.Contadores;
    contados.COO = inicioPerdida[0] + 1;
    contados.GNF = inicioPerdida[1];
    contados.CCF = inicioPerdida[2];
    contados.CRZ = inicioPerdida[3] + 1;
    diaComRetirada_ = diaIncompleto_ = false;
    malLido_ = 0;
    cancelamentoTrocado_ = false;
    cupomNoDia_ = false;
  }
  if (!reducaoPerdida) {
    if (perdeuDocumento) ReducaoTalvezPerdida();
  } else {
    estado_.ContadoresCER.fill(0);
    estado_.Contadores.CDC = estado_.Contadores.CFC = estado_.Contadores.CanceladosNaoFiscais = 0;
    Item(kestro::kItemReducaoRetirada, {});
    saida_.AguardaConsumidor();
    retiradosConsumidor_ = DocumentosRetiradosPeloConsumidor();
  }
  if (encadeia) {
    // The next reduction must show the count from here too.
    if (retomadaFalhou_) retomadaAlemDoDia_ = true;
    ressincroniaConferida_ = retomadaFalhou_ = reducaoDoDiaDanificada_ = false;
    encadeadas_.push_back({perda, q, t, inicioPerdida[3] + 1});
    ++ressincronias_;
    return true;
  }
  ressincronia_ = true;
  encadeadas_.clear();
  dadosRessincronia_ = reducaoPerdida && !reducaoNoDiaPerdida;
  ressincroniaConferida_ = false;
  retomadaNoDia_ = !porDados;
  retomadaFalhou_ = textosLidosNaRetomada_ = textosProvadosNaRetomada_ = false;
  reducaoDoDiaDanificada_ = retomadaAlemDoDia_ = false;
  medindoTextos_ = !porDados && anotados_ != nullptr && textosDaRetomada.count(q) == 0;
  inicioRessincronia_ = q;
  textosRessincronia_ = t;
  danoRessincronia_ = perda;
  reducaoRessincronia_ = reducaoNoDiaPerdida ? inicioPerdida[3] + 1
                         : reducaoPerdida     ? static_cast<int32_t>(CampoNumerico(r1, registros.front() + 3 + 54, 4))
                                              : 0;
  ++ressincronias_;
  return true;
}

namespace {

bool SoDigitos(const std::string& r, size_t i, size_t n) {
  if (i + n > r.size()) return false;
  for (size_t k = i; k < i + n; ++k)
    if (static_cast<unsigned char>(r[k] - '0') > 9) return false;
  return true;
}

// A reduction's sub-record 01: its fields' widths, and where its time stamp, COO, movement
// time stamp, CRZ and GNF stand after the sub-code.
constexpr size_t kCamposReducao = 720;
constexpr size_t kCarimboReducao = 0, kCOOReducao = 10, kMovimentoReducao = 16, kCRZReducao = 26, kGNFReducao = 34;

// Documents whose type (with its sub-code) is followed at once by the time stamp, then by at
// least 13 digits: the openings a pick-up inside a day may take.
struct Abertura {
  const char* inicio;
  size_t carimbo;
};
constexpr Abertura kAberturas[] = {{"02601", 5}, {"04501", 5}, {"00201", 5}, {"570", 3}, {":58", 3}, {"041", 3}, {"039", 3}};

}  // namespace

// The first reduction found whole in r1 from `desde`: its type and sub-code, its fields all
// digits, its rate blocks, its closing, and a known type after it (or r1's end).
size_t Decodificador::ReducaoInteira(const std::string& r1, size_t desde) const {
  for (size_t i = r1.find("00201", desde); i != std::string::npos; i = r1.find("00201", i + 1)) {
    if (!SoDigitos(r1, i + 5, kCamposReducao)) continue;
    size_t k = i + 5 + kCamposReducao;
    while (r1.compare(k, 2, "12") == 0 && SoDigitos(r1, k + 2, 10)) k += 12;
    if (r1.compare(k, 2, "13") != 0 || !SoDigitos(r1, k + 2, 7)) continue;
    k += 9;
    if (k != r1.size() && (k + 3 > r1.size() || tipoValido_ == nullptr || !tipoValido_(r1.substr(k, 3)))) continue;
    return i;
  }
  return std::string::npos;
}

namespace {

// Where a record whose type was not read ends, at r1's offset p, when its bytes up to an
// opening (before z) are a supply's or a withdrawal's: time stamp of the day, duration and
// amount; 0 when they are not.
template <typename DoDia, typename Abertura>
size_t FimDeVoucherPerdido(const std::string& r1, size_t p, size_t z, const DoDia& doDia, const Abertura& abertura) {
  constexpr size_t kVoucher = 3 + 10 + 7 + 12;
  if (p + kVoucher > z || !SoDigitos(r1, p + 3, kVoucher - 3) || !doDia(CampoNumerico(r1, p + 3, 10)) ||
      !abertura(p + kVoucher))
    return 0;
  return p + kVoucher;
}

}  // namespace

bool Decodificador::PontoNoDia(uint64_t dano, uint64_t desde, uint64_t& q, uint64_t& perda, bool& contaCupom,
                               bool& contaVoucher, std::array<int32_t, 3>& passos) {
  // The count shows a lost coupon as one only where a coupon's cancellation steps the CCF too.
  const std::string& versao = estado_.Dados.Versao;
  if (versao.size() != 6 || versao.find_first_not_of("0123456789") != std::string::npos || ValorDigitos(versao) >= 10500)
    return false;
  // The records lost start at the damaged one, or at the one that ended where no type stood
  // (counted as read).
  const bool semTipo = semTipo_ && inicioRegistro_ == dano;
  perda = semTipo && registroDoDano_ != 0 ? registroDoDano_ : dano;
  // A record read in step up to the damaged one, which it is let go before: one of fields of
  // set widths, all digits (printer data, a register, a supply, a time stamp), could have run
  // a byte short or long unseen. A document's sub-codes and closing show it ended in step, and
  // so does the damaged record opening whole where it ended (below).
  bool anteriorEmPasso = semTipo;
  switch (tipoAntesDoRegistro_) {
    case 2: case 26: case 38: case 45: case 62: anteriorEmPasso = true; break;
    default: break;
  }
  const std::array<int32_t, 4> inicio =
      semTipo ? contagemDoDano_ : std::array<int32_t, 4>{cooAbertura_, gnfAbertura_, ccfAbertura_, crzAbertura_};
  const uint64_t busca = std::min(desde, perda);
  std::string r1;
  if (!CopiaRestoArquivo(1, busca, kLimiteRessincronia, r1) || r1.size() >= kLimiteRessincronia) return false;
  constexpr uint64_t kAlem2031 = 1009843200;
  // The day's reduction: the first found whole, whose CRZ is the next one.
  const size_t z = ReducaoInteira(r1, 0);
  if (z == std::string::npos) return false;
  const uint64_t carimboZ = CampoNumerico(r1, z + 5 + kCarimboReducao, 10);
  const uint64_t movimento = CampoNumerico(r1, z + 5 + kMovimentoReducao, 10);
  if (carimboZ >= kAlem2031 || movimento > carimboZ ||
      CampoNumerico(r1, z + 5 + kCRZReducao, 4) != static_cast<uint32_t>((inicio[3] + 1) % 10000) ||
      CampoNumerico(r1, z + 5 + kGNFReducao, 6) == 0)
    return false;
  const auto doDia = [&](uint64_t carimbo) { return carimbo + kRecuoRelogio >= movimento && carimbo <= carimboZ; };
  // A document's opening found whole at p (of r1), dated inside the day.
  const auto abertura = [&](size_t p) {
    for (const Abertura& a : kAberturas) {
      const size_t n = std::strlen(a.inicio);
      if (r1.compare(p, n, a.inicio) == 0 && SoDigitos(r1, p + a.carimbo, 10 + 13) &&
          doDia(CampoNumerico(r1, p + a.carimbo, 10)))
        return true;
    }
    return false;
  };
  // A coupon whose opening sub-code is damaged: its type whole where the record before ended,
  // its time stamp of the day where a sub-code one byte short, whole or long leaves it. The
  // record before ended in step, and the damaged one is counted as the coupon its type says.
  const auto cupomComAberturaDanificada = [&](size_t p) {
    if (r1.compare(p, 3, "026") != 0) return false;
    for (size_t carimbo = 4; carimbo <= 6; ++carimbo)
      if (SoDigitos(r1, p + carimbo, 10) && doDia(CampoNumerico(r1, p + carimbo, 10))) return true;
    return false;
  };
  // Damaged in place past its type, a coupon's: it started where the record before it ended,
  // and is counted as the coupon it opened.
  bool aberturaDanificada = !semTipo && perda == inicioRegistro_ && CupomAntesDoDano();
  // Damaged in place past its time stamp: its opening whole up to the damaged byte, dated inside
  // the day, shows the record before it ended in step.
  const auto aberturaAteODano = [&](size_t p) {
    if (semTipo || !tipoAntesDoDano_ || busca + p != inicioRegistro_ || byteDoDano_ <= busca + p) return false;
    const size_t d = static_cast<size_t>(byteDoDano_ - busca);
    for (const Abertura& a : kAberturas) {
      const size_t n = std::strlen(a.inicio);
      if (r1.compare(p, n, a.inicio) == 0 && d >= p + a.carimbo + 10 && SoDigitos(r1, p + n, d - p - n) &&
          doDia(CampoNumerico(r1, p + a.carimbo, 10)))
        return true;
    }
    return false;
  };
  if (!anteriorEmPasso && !aberturaDanificada && !abertura(perda - busca) && !aberturaAteODano(perda - busca)) {
    if (semTipo || !cupomComAberturaDanificada(perda - busca)) return false;
    aberturaDanificada = true;
  }
  // A record opened as a coupon, at the stream-1 offset of its type: its sub-code and a time
  // stamp of the day (an X reading, which steps the COO alone, opens with its time stamp).
  const auto abreCupom = [&](uint64_t tipo) {
    const size_t a = tipo + 3 - busca;
    return r1.compare(a, 2, "01") == 0 && SoDigitos(r1, a + 2, 10) && doDia(CampoNumerico(r1, a + 2, 10));
  };
  // A record whose type was not read is counted as a voucher when its bytes up to an opening
  // are a voucher's, as a coupon when it opens as one, otherwise as one that steps nothing; the
  // day's reduction shows whether it was so.
  const auto& c = estado_.Contadores;
  const size_t fimVoucher = semTipo ? FimDeVoucherPerdido(r1, dano - busca, z, doDia, abertura) : 0;
  // A type one bit from a voucher's, opened as one (its sub-code and a time stamp of the day):
  // counted as the voucher, not as the coupon its opening also reads as.
  const auto umBitDe = [&](const char* tipo) {
    int bits = 0;
    for (size_t i = 0; i < 3; ++i) bits += __builtin_popcount(static_cast<unsigned char>(r1[dano - busca + i] ^ tipo[i]));
    return bits == 1;
  };
  const bool voucherNoTipo = semTipo && fimVoucher == 0 && dano - busca + 3 <= r1.size() && umBitDe("038") && abreCupom(dano);
  contaVoucher = fimVoucher != 0 || voucherNoTipo;
  contaCupom = (semTipo && !contaVoucher && abreCupom(dano)) ||
               (aberturaDanificada && c.COO == inicio[0] && c.CCF == inicio[2] && c.GNF == inicio[1]);
  // What the records lost were counted as: documents that step the COO with the GNF or the CCF,
  // no reduction, each counted as a coupon opened as one. One counted as a document that steps
  // the COO alone (an X or fiscal-memory reading) may have been a coupon, which the count would
  // not show.
  const int32_t coos = c.COO - inicio[0] + (contaCupom || contaVoucher ? 1 : 0),
                gnfs = c.GNF - inicio[1] + (contaVoucher ? 1 : 0);
  const int32_t lidos = c.CCF - inicio[2];
  if (coos < 0 || gnfs < 0 || lidos < 0 || lidos > 1 || coos != gnfs + lidos + (contaCupom ? 1 : 0) ||
      c.CRZ != inicio[3] || (lidos == 1 && !abreCupom(perda) && !aberturaDanificada))
    return false;
  passos = {coos, gnfs, lidos + (contaCupom ? 1 : 0)};
  // The first opening after the records lost, dated inside the day. One counted as a coupon
  // is longer than any document that steps the COO alone and has no time stamp of its own (a
  // fiscal-memory reading, a block header).
  constexpr uint64_t kMaiorSoCOO = 3 + 31 + 1;
  const uint64_t depois = voucherNoTipo ? dano + 3 + 2 + 10
                         : contaVoucher ? busca + fimVoucher - 1
                         : passos[2] > 0 ? std::max(perda + kMaiorSoCOO, dano + 3)
                                         : perda + 3;
  for (size_t p = 0; p <= z; ++p) {
    if (busca + p > depois && abertura(p)) {
      q = busca + p;
      return true;
    }
  }
  return false;
}

bool Decodificador::PontoNoDiaSeguinte(uint64_t dano, uint64_t desde, uint64_t& q, uint64_t& perda,
                                       std::array<int32_t, 4>& inicio) {
  const bool semTipo = semTipo_ && inicioRegistro_ == dano;
  perda = semTipo && registroDoDano_ != 0 ? registroDoDano_ : dano;
  inicio = semTipo ? contagemDoDano_ : std::array<int32_t, 4>{cooAbertura_, gnfAbertura_, ccfAbertura_, crzAbertura_};
  const uint64_t busca = std::min(desde, perda);
  std::string r1;
  if (!CopiaRestoArquivo(1, busca, kLimiteRessincronia, r1) || r1.size() >= kLimiteRessincronia) return false;
  constexpr uint64_t kAlem2031 = 1009843200;
  // The lost reduction's type and sub-code stand where the record before it ended: that one
  // ended in step. Its time stamp, when damaged, is taken as the last one read in step.
  const size_t p0 = perda - busca;
  if (r1.compare(p0, 5, "00201") != 0) {
    // Its sub-code alone damaged: the rest of it whole, to its closing and a known type after it.
    if (r1.compare(p0, 3, "002") != 0 || !SoDigitos(r1, p0 + 3, 2)) return false;
    std::string reparado = r1;
    reparado.replace(p0 + 3, 2, "01");
    if (ReducaoInteira(reparado, p0) != p0) return false;
  }
  uint64_t carimboPerdida = SoDigitos(r1, p0 + 5, 10) ? CampoNumerico(r1, p0 + 5 + kCarimboReducao, 10) : kAlem2031;
  if (carimboPerdida >= kAlem2031 || carimboPerdida + kRecuoRelogio < ultimoCarimbo_ || reducaoDeslocada_)
    carimboPerdida = ultimoCarimbo_;
  if (carimboPerdida == 0) return false;
  // The next reduction found whole: the CRZ after the lost one's, of a later day.
  const size_t z = ReducaoInteira(r1, p0 + 3);
  if (z == std::string::npos) return false;
  const uint64_t carimboZ = CampoNumerico(r1, z + 5 + kCarimboReducao, 10);
  const uint64_t movimento = CampoNumerico(r1, z + 5 + kMovimentoReducao, 10);
  // Reductions between not whole (misread too): each stepped the CRZ, and the reading picks up
  // in the day before the first of them; that whole one's count shows the count through them.
  int32_t entre = 0;
  size_t ate = z;
  for (size_t i = r1.find("00201", p0 + 3); i != std::string::npos && i < z; i = r1.find("00201", i + 1)) {
    // Its time stamp of those days and the CRZ due next, read in place.
    if (!SoDigitos(r1, i + 5, kCRZReducao + 4) ||
        CampoNumerico(r1, i + 5 + kCRZReducao, 4) != static_cast<uint32_t>((inicio[3] + 2 + entre) % 10000))
      continue;
    const uint64_t carimbo = CampoNumerico(r1, i + 5 + kCarimboReducao, 10);
    if (carimbo / 86400 <= carimboPerdida / 86400 || carimbo > carimboZ) continue;
    if (entre++ == 0) ate = i;
    i += 5 + kCamposReducao - 1;
  }
  if (carimboZ >= kAlem2031 || movimento > carimboZ || movimento / 86400 <= carimboPerdida / 86400 ||
      CampoNumerico(r1, z + 5 + kCRZReducao, 4) != static_cast<uint32_t>((inicio[3] + 2 + entre) % 10000) ||
      CampoNumerico(r1, z + 5 + kGNFReducao, 6) == 0)
    return false;
  // The first opening dated inside that day: what stands between it and the lost reduction's
  // opening is that reduction alone, which its count shows.
  for (size_t p = p0 + 3; p < ate; ++p) {
    for (const Abertura& a : kAberturas) {
      const size_t n = std::strlen(a.inicio);
      if (r1.compare(p, n, a.inicio) != 0 || !SoDigitos(r1, p + a.carimbo, 10 + 13)) continue;
      const uint64_t carimbo = CampoNumerico(r1, p + a.carimbo, 10);
      if ((entre > 0 || carimbo + kRecuoRelogio >= movimento) && carimbo <= carimboZ &&
          carimbo / 86400 > carimboPerdida / 86400) {
        q = busca + p;
        return true;
      }
    }
  }
  return false;
}

void Decodificador::EncerraRessincronia() {
  medindoTextos_ = false;
  if (!std::exchange(ressincronia_, false)) return;
  dadosRessincronia_ = false;
  const bool noDia = std::exchange(retomadaNoDia_, false), imagem = std::exchange(provadaPelaImagem_, false);
  const bool alemDoDia = std::exchange(retomadaAlemDoDia_, false);
  // Inside a day the texts are paired from the end only: one read since must show by its own
  // form that it stands in place.
  if (ressincroniaConferida_ && !textosPerdidos_ && RestoFluxoAlfanumerico() == 0 &&
      estado_.Danos.FluxoCortado == 0 && (!noDia || !textosLidosNaRetomada_ || textosProvadosNaRetomada_)) {
    char reducao[48] = "";
    if (reducaoRessincronia_ != 0) std::snprintf(reducao, sizeof reducao, ", a reducao Z CRZ %04d entre eles", reducaoRessincronia_);
    Aviso("registros perdidos" + NoFluxo1(danoRessincronia_) + " ate o byte " + std::to_string(inicioRessincronia_ - 1) +
          reducao + ": leitura retomada " + (noDia ? "no documento" : "nos dados da impressora") + " em " + kMembro1 +
          ", byte " + std::to_string(inicioRessincronia_) + " e em " + kMembro2 + ", byte " +
          std::to_string(textosRessincronia_) + ", confirmada pela contagem " +
          (noDia && !alemDoDia ? "da reducao Z do dia"
           : imagem            ? "da reducao Z seguinte na memoria fiscal"
                               : "da reducao Z seguinte") +
          " e pelos textos ate o fim");
    for (const RetomadaEncadeada& r : std::exchange(encadeadas_, {})) {
      std::snprintf(reducao, sizeof reducao, ", a reducao Z CRZ %04d entre eles", r.crz);
      Aviso("registros perdidos" + NoFluxo1(r.dano) + " ate o byte " + std::to_string(r.inicio - 1) + reducao +
            ": leitura retomada no documento em " + kMembro1 +
            ", byte " + std::to_string(r.inicio) + " e em " + kMembro2 + ", byte " + std::to_string(r.textos) +
            ", confirmada pela contagem da reducao Z seguinte e pelos textos ate o fim");
    }
    return;
  }
  encadeadas_.clear();
  // Not shown in step by a stated count and texts that end with the records: they go, as
  // bytes that could not be read in step. The coupon before the pick-up went with its damage.
  RetiraDuvidosos();
  cupomNoDia_ = false;
  const uint64_t ate = PosicaoFluxo(1);
  if (ate > inicioRessincronia_) RegistraIgnorados(inicioRessincronia_, ate - inicioRessincronia_);
}

void Decodificador::Danifica() {
  if (lendoCabecalho_) {
    cabecalhoDanificado_ = true;
    return;
  }
  if (!registroAberto_) return;
  registroDanificado_ = true;
  ++danos_;
  // A record of a known type steps its counters as it is read: withdrawing it for a value
  // leaves the count right, unless the record states the counters themselves.
  if (marcado_ && tipo_ == 1) Duvidosa();
  if (registroCortado_) return;
  porValor_ = marcado_;
  registroCortado_ = true;
  saida_.CortaRegistro();
}

void Decodificador::DigitoDanificado(const char* campo, int n, uint64_t fim) {
  // A field that ran past the input is the input's end, told as a cut.
  if (esgotada_) return;
  if (!registroDanificado_ && !cabecalhoDanificado_) {
    int i = 0;
    while (i < n && static_cast<unsigned char>(campo[i] - '0') <= 9) ++i;
    char onde[32];
    std::snprintf(onde, sizeof onde, lendoCabecalho_ ? " (cabecalho)" : " (registro %03d)",
                  kestro::EstadoMFD().TipoRegistro % 1000);
    const uint64_t byte = fim - static_cast<uint64_t>(n - i);
    if (lendoSemUso_ && registroAberto_) {
      // Read in step all the same (the mark after it shows a byte lost or made): the record is
      // as the printer wrote it in every field that is used.
      Aviso("dado nao numerico em campo sem uso" + NoFluxo1(byte) + onde + ": o registro fica");
      return;
    }
    Aviso("dado nao numerico" + NoFluxo1(byte) + onde);
    if (registroAberto_ && !lendoCabecalho_) byteDoDano_ = byte;
    // A ':' may be where a time-stamp record opens, a record read out of step running into it;
    // one not followed by that record's "58" is a damaged digit in place.
    char seguinte[2] = {};
    const bool abreCarimbo = i < n && campo[i] == ':' &&
                             (!CopiaFluxoNumerico(byte + 1, 2, seguinte) || (seguinte[0] == '5' && seguinte[1] == '8'));
    tipoAntesDoDano_ = !marcado_ && registroAberto_ && !lendoCabecalho_ && i < n && !abreCarimbo &&
                       byte >= inicioRegistro_ + 3;
  }
  if (registroAberto_) ++danosDeCampo_;
  Danifica();
}

void Decodificador::IndiceInvalido(int tipo, const char* oque, std::string_view lido, uint64_t byte) {
  IndiceInvalido(tipo, oque, lido, byte, 0, -1);
}

void Decodificador::IndiceInvalido(int tipo, const char* oque, std::string_view lido, uint64_t inicio, int menor,
                                   int maior) {
  if (esgotada_ || FimDaEntrada()) return;
  const auto& e = kestro::EstadoMFD();
  char texto[192];
  std::snprintf(texto, sizeof texto, "COO %06d: Registro %03d com indice de %s fora da tabela: %.*s",
                e.Contadores.COO % 1000000, tipo, oque, static_cast<int>(lido.size() > 20 ? 20 : lido.size()),
                lido.data());
  std::string onde;
  if (maior >= menor && !lido.empty() && lido.size() <= 9 &&
      lido.find_first_not_of("0123456789") == std::string_view::npos) {
    // The digits one other digit in their place would have put in the table: one was misread.
    std::vector<size_t> podem;
    for (size_t k = 0; k < lido.size(); ++k) {
      std::string outro(lido);
      for (char c = '0'; c <= '9'; ++c) {
        if (c == lido[k]) continue;
        outro[k] = c;
        if (const int v = std::stoi(outro); v >= menor && v <= maior) {
          podem.push_back(k);
          break;
        }
      }
    }
    onde = podem.size() == 1 ? NoFluxo1(inicio + podem[0])
                             : " em " + std::string(kMembro1) + ", bytes " + std::to_string(inicio) + " a " +
                                   std::to_string(inicio + lido.size() - 1);
  } else if (!marcado_ && inicio != UINT64_MAX) {
    // Without marks nothing but the byte finds the field again.
    onde = NoFluxo1(inicio);
  }
  if (!registroDanificado_) Aviso(texto + onde);
  if (registroAberto_) ++danosDeCampo_;
  Danifica();
}

void Decodificador::ValorDesconhecido(const char* oque, std::string_view lido, uint64_t inicio) {
  if (esgotada_ || lido.empty()) return;
  Aviso(std::string(oque) + " desconhecido '" + Legivel(lido) + "'" + NoFluxo1(inicio));
}

void Decodificador::ConfereAliquotaPelaImagem(size_t slot, const std::string& entrada, uint64_t inicio) {
  if (marcado_ || esgotada_ || registroDanificado_ || slot < 1 || slot > 16) return;
  if (!lendoCabecalho_ && tipo_ != 1) return;
  const uint64_t registro = lendoCabecalho_ ? 0 : inicioRegistro_;
  const auto digitos = [](const std::string& e) {
    return e.size() == 5 && e.find_first_not_of("0123456789") == std::string::npos;
  };
  if (anotados_ != nullptr && digitos(entrada)) declaracoesAliquotas[inicio] = {registro, slot, entrada};
  if (registro != 0 && registro < ultimaMudancaTabela) return;
  std::string certa = kestro::AliquotasImagemAtuais()[slot - 1];
  const bool daImagem = !certa.empty();
  if (!daImagem) {
    // The image names none: the entry most statements of the table since its last change give
    // (the header's among them), by two or more and no other as many, as the first pass read them.
    std::map<std::string, int> votos;
    for (const auto& [byte, d] : declaracoesAliquotas)
      if (d.slot == slot && (d.registro == 0 || d.registro >= ultimaMudancaTabela)) ++votos[d.entrada];
    certa = platform::MaisVotado(votos, 2);
    if (certa.empty() || (certa[0] != '1' && certa[0] != '2')) return;
  }
  // An entry of no kind or not digits is damage told elsewhere; a free slot may be one
  // programmed after the image's last reduction.
  if (!digitos(entrada) || (entrada[0] != '1' && entrada[0] != '2') || entrada == certa) return;
  size_t k = 0;
  while (entrada[k] == certa[k]) ++k;
  aliquotasImagem_.push_back({slot, entrada, inicio + k, certa, daImagem});
}

void Decodificador::AplicaAliquotasPelaImagem(bool emPasso) {
  const auto legivel = [](const std::string& e) {
    return std::string(e[0] == '1' ? "T" : "S") + e.substr(1, 2) + "," + e.substr(3, 2) + "%";
  };
  // More than one slot read otherwise, or fields around them that disagree: the stretch was
  // read out of step, a damage the other checks tell, and no value of it is put right.
  if (emPasso && aliquotasImagem_.size() == 1 && !cabecalhoDanificado_ && !registroDanificado_ && !esgotada_) {
    const AliquotaLida& a = aliquotasImagem_.front();
    char posicao[4];
    std::snprintf(posicao, sizeof posicao, "%02zu", a.slot);
    Aviso("aliquota " + std::string(posicao) + " lida como " + legivel(a.lida) + NoFluxo1(a.byte) +
          (a.daImagem ? ", onde a memoria fiscal traz " : ", onde o resto da tabela traz ") +
          legivel(a.certa) + ", que vale");
    estado_.Dados.TabelaAliquotas[a.slot] = a.certa;
  }
  aliquotasImagem_.clear();
  restituidosDiscordantes_ = 0;
}

void Decodificador::CampoContraditado(const std::string& texto, uint64_t inicio) {
  if (esgotada_ || cabecalhoDanificado_) return;
  Aviso(texto + NoFluxo1(inicio));
}

void Decodificador::ValorImpossivel(const std::string& oque, uint64_t inicio) {
  if (esgotada_ || FimDaEntrada()) return;
  if (!registroDanificado_) Aviso(oque + NoFluxo1(inicio));
  Danifica();
}

void Decodificador::SubcodigoDesconhecido(int tipo, std::string_view lido) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "subcodigo %.*s desconhecido no registro %03d", static_cast<int>(lido.size()),
                lido.data(), tipo % 1000);
  const uint64_t onde = PosicaoFluxo(1) - lido.size();
  // With marks the record started in step: a byte lost or made in its fixed fields shows only
  // where a sub-code is due, so the damage lies anywhere from its start to there.
  if (marcado_ && registroAberto_ && !registroDanificado_ && onde > inicioRegistro_ && !esgotada_ && !FimDaEntrada()) {
    Aviso(texto + NoFluxo1(onde) + ": dano entre os bytes " + std::to_string(inicioRegistro_) + " e " +
          std::to_string(onde));
    Danifica();
    return;
  }
  ValorImpossivel(texto, onde);
}

uint64_t Decodificador::RetiraSeguidosDeRegistros() {
  uint64_t n = 0;
  retidosClasse_.resize(retidosAnotados_.size());
  // Only registers that follow a document held: those that follow none were read in step.
  size_t k = retidosClasse_.size();
  while (k > 0 && retidosClasse_[k - 1] == Classe::Registro) --k;
  if (k == 0 || retidosClasse_[k - 1] != Classe::Documento || retidosClasse_.size() - k + 1 > retidos_) return 0;
  while (!retidosAnotados_.empty() && retidos_ > 0 && retidosClasse_.back() != Classe::Fica) {
    const bool documento = retidosClasse_.back() == Classe::Documento;
    retidosAnotados_.pop_back();
    retidosClasse_.pop_back();
    --retidos_;
    ++retirados_;
    ++n;
    if (documento) break;
  }
  retidosTextos_ = std::min(retidosTextos_, retidos_);
  anotadosTextos_ = std::min(anotadosTextos_, retidosAnotados_.size());
  return n;
}

uint64_t Decodificador::RetiraUltimoRetido() {
  retidosClasse_.resize(retidosAnotados_.size());
  uint64_t n = 0;
  // A change misread may have been another (a cancellation read as an additional coupon): the
  // document it changes goes with it.
  for (bool segue = true; segue && !retidosAnotados_.empty() && retidos_ > 0;) {
    const Classe c = retidosClasse_.back();
    if (c == Classe::Fica || (n > 0 && c != Classe::Documento)) break;
    segue = c == Classe::Alteracao;
    retidosAnotados_.pop_back();
    retidosClasse_.pop_back();
    --retidos_;
    ++retirados_;
    ++n;
  }
  retidosTextos_ = std::min(retidosTextos_, retidos_);
  anotadosTextos_ = std::min(anotadosTextos_, retidosAnotados_.size());
  return n;
}

void Decodificador::RetiraAntesDoDano() {
  // Registers may be a document's misread tail: they go, and the document they follow. Zeros
  // read as types may be where the record before them ended early, inside another record's
  // zero fields: that record goes, and the document it changes.
  if (marcado_ || julgamento_ != nullptr || julgado_ != nullptr || !(fechadoSemDocumento_ || aposZeros_)) return;
  // Damaged past its type, in place: it started where the record before it ended.
  if (tipoAntesDoDano_) return;
  uint64_t n = 0;
  if (anotados_ != nullptr) {
    n = fechadoSemDocumento_ ? RetiraSeguidosDeRegistros() : RetiraUltimoRetido();
  } else if (liberados_ != nullptr && retidos_ > 0) {
    n = retidos_;
    RetiraDuvidosos();
  }
  if (n > 0)
    Aviso(std::to_string(n) + " registros anteriores retirados: so registros de programacao" +
          (aposZeros_ ? " ou zeros" : "") + " os separam do dano" + NoFluxo1(inicioRegistro_));
}

void Decodificador::TipoDanificado(uint64_t inicio, std::string_view tipo, bool nomeiaCOO) {
  const std::string legivel = Legivel(tipo);
  // Without marks the record that ended where no type stands was not read as it was written.
  // One that stated a count that agreed was read in step to its end, and so was one followed
  // by a type whose one damaged byte is no digit: that byte is the damage, in place.
  const auto foraDosDigitos = [](char c) { return static_cast<unsigned char>(c - '0') > 9; };
  const bool noLugar = !marcado_ && tipo.size() == 3 && std::count_if(tipo.begin(), tipo.end(), foraDosDigitos) == 1 &&
                       tipo.find(':') == std::string_view::npos;
  const bool retido = ultimoRetido_ && !ultimoConferido_ && !noLugar;
  const bool anterior = !marcado_ && (anteriorRetirado_ || retido || (julgado_ != nullptr && ultimoJulgadoRetirado_));
  if (julgamento_ != nullptr && anterior && !julgamento_->registros.empty()) julgamento_->registros.back().retirado = true;
  uint64_t anteriores = anterior ? 1 : 0;
  if (!marcado_ && !anteriorRetirado_ && retido && julgado_ == nullptr) {
    saida_.DescartaUltimoRegistro();
    --retidos_;
    ultimoRetido_ = false;
    // Dropped: the document's follower (it waits again for one), or the document itself.
    if (std::exchange(seguidorUltimo_, false)) seguidorLido_ = false;
    if (std::exchange(cancelavelUltimo_, false)) cancelamentoSemMarcas_ = 0;
    if (tipo_ == 26) {
      cupomNoDia_ = cupomAntesDoRegistro_;
      cooCupomNoDia_ = cooAntesDoRegistro_;
    }
    RestauraPeriodo();
    DesfazDadosImpressora();
    if (anotados_ != nullptr) {
      // First pass: a register that ended there may have been read where a document's end was
      // misread (its tail read as registers): the registers before it go, and the document they
      // follow. The second pass holds just those (the first let the others go) and drops them.
      retidosClasse_.resize(retidosAnotados_.size());
      const bool registro = !retidosClasse_.empty() && retidosClasse_.back() == Classe::Registro;
      if (!retidosAnotados_.empty()) {
        retidosAnotados_.pop_back();
        retidosClasse_.pop_back();
      }
      if (registro) anteriores += RetiraSeguidosDeRegistros();
    } else if (liberados_ != nullptr && retidos_ > 0) {
      anteriores += retidos_;
      RetiraDuvidosos();
      // Those were read out of step: the day's last coupon is the last one let go.
      cupomNoDia_ = cupomLiberado_;
      cooCupomNoDia_ = cooCupomLiberado_;
    }
    retidosTextos_ = std::min(retidosTextos_, retidos_);
    anotadosTextos_ = std::min(anotadosTextos_, retidosAnotados_.size());
  }
  anteriorRetirado_ = false;
  textosDoDano_ = anterior ? inicioTextos_ : PosicaoFluxo(2);
  registroDoDano_ = anterior ? inicioRegistro_ : 0;
  const auto& contados = estado_.Contadores;
  contagemDoDano_ = anterior ? std::array<int32_t, 4>{cooAbertura_, gnfAbertura_, ccfAbertura_, crzAbertura_}
                             : std::array<int32_t, 4>{contados.COO, contados.GNF, contados.CCF, contados.CRZ};
  // The document withdrawn is named by the count it was opened at: read in step up to it.
  char cooAnterior[24] = "";
  if (nomeiaCOO && anteriores == 1 && !fechadoSemDocumento_)
    std::snprintf(cooAnterior, sizeof cooAnterior, " (COO %06d)", (cooAbertura_ + 1) % 1000000);
  Aviso("tipo de registro desconhecido '" + legivel + "'" + NoFluxo1(inicio) +
        (anteriores > 1 ? ": os " + std::to_string(anteriores) +
                              " registros anteriores foram retirados (so registros de programacao os separam do dano)"
         : anterior    ? std::string(": o registro anterior foi retirado") + cooAnterior
                       : ""));
  RegistraIgnorados(inicio, PosicaoFluxo(1) - inicio);
  const bool diaComRetirada = diaComRetirada_;
  cancelavelNoDano_ = anteriorRetido_ ? tipoRetido_ : 0;
  AbreRegistro(true);
  porValor_ = false;  // lost, not read
  semTipo_ = true;
  if (noLugar) tipoNoLugar_ = std::string(tipo);
  FechaRegistro();
  if (julgamento_ != nullptr) julgamento_->registros.back().tipo = -1;
  if (marcado_) {
    // A record was there and what it numbered is unknown. Every document steps the COO: the
    // day's reduction, which states it, shows whether the day lost one.
    diaComRetirada_ = diaComRetirada;
    ContadoresIncertos(0, true);
    trechoPorJulgar_ = true;
    Duvidosa();
    ReducaoTalvezPerdida();
  }
}

void Decodificador::ReducaoTalvezPerdida() {
  // The reports' per-name counters start again at each reduction: one lost leaves those counted
  // since the last unknown until the next (-1), and a report then lists none. One at zero is
  // zero either way.
  for (int32_t& cer : estado_.ContadoresCER)
    if (cer > 0) cer = -1;
  // So do the day's cancelled-document counters, which a reduction sets back to zero.
  for (int32_t* dia : {&estado_.Contadores.CFC, &estado_.Contadores.CanceladosNaoFiscais})
    if (*dia > 0) *dia = -1;
}

void Decodificador::Duvidosa() {
  // Bytes skipped cost the day nothing unless the count shows a record was lost in them.
  if (duvida_ != Duvida::Nenhuma) return;
  duvida_ = Duvida::Contagem;
  periodoDuvidaTomado_ = false;
  cupomAntesDaDuvida_ = cupomNoDia_;
  cooCupomAntesDaDuvida_ = cooCupomNoDia_;
  inicioDuvida_ = inicioRegistro_;
  // A document held for its cancellation is held with them: the count shows whether the
  // record lost was that cancellation.
  if (std::exchange(anteriorRetido_, false)) ++retidos_;
}

void Decodificador::ContadoresIncertos(uint8_t firmes, bool julgado) {
  if (incertos_ == 0) {
    trechosJulgados_ = 0;
    relatorioPossivel_ = trechoPorJulgar_ = false;
  }
  incertos_ = kTodos;
  firmes_ |= firmes;
  if (!julgado) relatorioPossivel_ = true;
}

bool Decodificador::PodeSerRelatorio(uint64_t inicio, uint64_t fim) const {
  // Type, opening (sub-code, time stamp, name index) and closing (sub-code, duration), less a
  // byte removed.
  constexpr uint64_t kMenor = 3 + 14 + 9 - 1;
  constexpr uint64_t kMaior = 4096;
  if (fim < inicio + kMenor) return false;
  if (fim - inicio > kMaior) return true;
  char bytes[kMaior];
  const auto n = static_cast<size_t>(fim - inicio);
  if (!CopiaFluxoNumerico(inicio, n, bytes)) return true;
  // Past the type every byte is a digit: a mark among them would hold another record.
  for (size_t i = 3; i < n; ++i)
    if (static_cast<unsigned char>(bytes[i] - '0') > 9) return true;
  // Read at its mark, the type is a report's or one damaged byte from it: a voucher's 038 is
  // two digits away, and no report.
  const std::string_view tipo(bytes, 3);
  const int trocados = (tipo[0] != '0') + (tipo[1] != '4') + (tipo[2] != '5');
  const bool perdeu = tipo.substr(0, 2) == "45" || tipo.substr(0, 2) == "05" || tipo.substr(0, 2) == "04";
  const bool ganhou = tipo.substr(1, 2) == "04" || (tipo[0] == '0' && tipo[2] == '4');
  if (trocados > 1 && !perdeu && !ganhou) return false;
  return AberturaOuFechoDeRelatorio(bytes, n);
}

bool Decodificador::AberturaOuFechoDeRelatorio(const char* bytes, size_t n) {
  for (size_t i = 2; i <= 4; ++i)
    if (bytes[i] == '0' && bytes[i + 1] == '1') return true;
  for (size_t i = n - 10; i <= n - 8; ++i)
    if (bytes[i] == '1' && bytes[i + 1] == '3') return true;
  return false;
}

namespace {
// A stretch read on past the block's refill is no longer in it: the file's bytes.
bool CopiaTrechoFluxo1(uint64_t inicio, size_t n, char* destino) {
  if (CopiaFluxoNumerico(inicio, n, destino)) return true;
  std::string doArquivo;
  if (!CopiaRestoArquivo(1, inicio, n, doArquivo) || doArquivo.size() != n) return false;
  doArquivo.copy(destino, n);
  return true;
}
}  // namespace

bool Decodificador::TrechoAteMarca(uint64_t inicio, const MarcaLida& m, uint64_t menor, Trecho& t) const {
  const uint64_t fim = m.inicio + m.saltados;
  if (m.resultado != MarcaLida::Resultado::Marca || m.valor < inicioTextos_ || carimboAnterior_ == 0 ||
      fim < inicio + menor || fim - inicio > sizeof t.bytes)
    return false;
  t.n = static_cast<size_t>(fim - inicio);
  return CopiaTrechoFluxo1(inicio, t.n, t.bytes);
}

bool Decodificador::CarimboNoTrecho(const Trecho& t, size_t de) const {
  // Its digits are the caller's to check.
  if (de + 10 > t.n) return false;
  const uint64_t carimbo = t.Valor(de, 10);
  return carimbo + kRecuoRelogio >= carimboAnterior_ && carimbo <= carimboAnterior_ + kRecuoRelogio;
}

uint64_t Decodificador::Trecho::Valor(size_t de, size_t k) const {
  uint64_t v = 0;
  for (size_t i = de; i < de + k; ++i) v = v * 10 + static_cast<uint64_t>(bytes[i] - '0');
  return v;
}

bool Decodificador::RelatorioNoTrecho(uint64_t inicio, const MarcaLida& m) const {
  // Type, opening, one line and the closing at least.
  constexpr uint64_t kMenor = 3 + 14 + 2 + 9;
  Trecho t;
  if (!TrechoAteMarca(inicio, m, kMenor - 1, t)) return false;
  const char* const bytes = t.bytes;
  // One byte damaged: the type or the opening sub-code, not both; or a byte of the type lost
  // or added, the opening a place nearer or farther.
  const auto semUm = [](std::string_view longo, std::string_view curto) {
    size_t i = 0;
    while (i < curto.size() && longo[i] == curto[i]) ++i;
    return longo.substr(i + 1) == curto.substr(i);
  };
  constexpr std::string_view kTipo = "045";
  const std::string_view lido(bytes, std::min<size_t>(t.n, 4));
  size_t abertura = 3;
  if (std::memcmp(bytes, "045", 3) != 0 && std::memcmp(bytes + 3, "01", 2) != 0) {
    if (std::memcmp(bytes + 2, "01", 2) == 0 && semUm(kTipo, lido.substr(0, 2))) abertura = 2;
    else if (t.n >= 6 && std::memcmp(bytes + 4, "01", 2) == 0 && semUm(lido, kTipo)) abertura = 4;
    else return false;
  }
  if (RelatorioComAbertura(t, abertura, m)) return true;
  // Its type read whole, the damage lies past it.
  return std::memcmp(bytes, "045", 3) == 0 && RelatorioComUmDano(t, m);
}

int64_t Decodificador::LinhasDeRelatorio(const Trecho& t, size_t abertura, bool& fechado) {
  // Past the opening's time stamp and name index, each line by its sub-code.
  size_t i = abertura + 14;
  int64_t linhas = 0;
  fechado = false;
  while (i + 2 <= t.n) {
    const uint64_t sub = t.Valor(i, 2);
    i += 2;
    if (sub == 2) ++linhas;
    else if (sub == 3) i += 6;
    else if (sub == 12) i += 10;
    else if (sub == 13) i += 7;
    else if (sub != 99) return -1;
    if (sub == 13) {
      fechado = true;
      break;
    }
  }
  return i == t.n ? linhas : -1;
}

int64_t Decodificador::TextosAteMarca(const MarcaLida& m) const {
  std::string textos;
  const int64_t desvio = DesvioFluxoAlfanumerico();
  const size_t tamanho = m.valor - inicioTextos_;
  if (tamanho > 0 &&
      (!CopiaRestoArquivo(2, static_cast<uint64_t>(inicioTextos_ + desvio), tamanho, textos) || textos.size() != tamanho))
    return -1;
  return std::count(textos.begin(), textos.end(), '\xff');
}

bool Decodificador::RelatorioComAbertura(const Trecho& t, size_t abertura, const MarcaLida& m) const {
  if (!CarimboNoTrecho(t, abertura + 2)) return false;
  for (size_t i = abertura; i < t.n; ++i)
    if (static_cast<unsigned char>(t.bytes[i] - '0') > 9) return false;
  bool fechado = false;
  const int64_t linhas = LinhasDeRelatorio(t, abertura, fechado);
  return linhas >= 0 && TextosAteMarca(m) == linhas;
}

bool Decodificador::RelatorioComUmDano(const Trecho& t, const MarcaLida& m) const {
  // Type, opening and the closing at least, less a byte lost.
  constexpr size_t kMenor = 3 + 14 + 9 - 1;
  if (t.n < kMenor || t.n >= sizeof t.bytes) return false;
  // Every byte of the record is a digit: one that is not is the damaged one, changed or added.
  size_t outro = t.n, outros = 0;
  for (size_t i = 3; i < t.n; ++i)
    if (static_cast<unsigned char>(t.bytes[i] - '0') > 9) {
      outro = i;
      ++outros;
    }
  if (outros > 1) return false;
  const int64_t textos = TextosAteMarca(m);
  if (textos < 0) return false;
  // The stretch put right at one place: its opening in place, its time stamp beside the record
  // before, every line known up to its closing at the mark, one text per text line.
  Trecho r;
  const auto confere = [&] {
    bool fechado = false;
    return std::memcmp(r.bytes + 3, "01", 2) == 0 && CarimboNoTrecho(r, 5) &&
           LinhasDeRelatorio(r, 3, fechado) == textos && fechado;
  };
  const auto sem = [&](size_t k) {
    std::memcpy(r.bytes, t.bytes, k);
    std::memcpy(r.bytes + k, t.bytes + k + 1, t.n - k - 1);
    r.n = t.n - 1;
    return confere();
  };
  const auto com = [&](size_t k, char c, bool trocado) {
    std::memcpy(r.bytes, t.bytes, k);
    r.bytes[k] = c;
    const size_t resto = trocado ? k + 1 : k;
    std::memcpy(r.bytes + k + 1, t.bytes + resto, t.n - resto);
    r.n = trocado ? t.n : t.n + 1;
    return confere();
  };
  const auto digitos = [&](size_t k, bool trocado) {
    for (char c = '0'; c <= '9'; ++c)
      if ((!trocado || c != t.bytes[k]) && com(k, c, trocado)) return true;
    return false;
  };
  if (outros == 1) return sem(outro) || digitos(outro, true);
  for (size_t k = 3; k <= t.n; ++k)
    if ((k < t.n && (sem(k) || digitos(k, true))) || digitos(k, false)) return true;
  return false;
}

namespace {
// `curto` is `longo` with one byte left out.
bool SemUmByte(std::string_view longo, std::string_view curto) {
  if (longo.size() != curto.size() + 1) return false;
  size_t i = 0;
  while (i < curto.size() && longo[i] == curto[i]) ++i;
  return longo.substr(i + 1) == curto.substr(i);
}

// Whether a stretch opening with `lido` (the type and opening sub-code, and a byte more) holds
// the record that opens with `inicio` read with one byte changed among those (its opening in
// place), lost (a place nearer) or added (a place farther), its lines read by `com` from there.
template <typename Com>
bool AberturaComUmDano(std::string_view inicio, std::string_view lido, Com com) {
  if (lido.size() < inicio.size()) return false;
  int outros = 0;
  for (size_t i = 0; i < inicio.size(); ++i) outros += lido[i] != inicio[i];
  if (outros == 1 && com(inicio.size() - 2)) return true;
  if (SemUmByte(inicio, lido.substr(0, inicio.size() - 1)) && com(inicio.size() - 3)) return true;
  return lido.size() > inicio.size() && SemUmByte(lido, inicio) && com(inicio.size() - 1);
}
}  // namespace

bool Decodificador::CupomNoTrecho(uint64_t inicio, const MarcaLida& m, bool& cancelado) const {
  // Type, opening, one item and the closing at least, less a byte lost.
  constexpr uint64_t kMenor = 3 + 12 + 42 + 21 - 1;
  Trecho t;
  if (!TrechoAteMarca(inicio, m, kMenor, t)) return false;
  constexpr std::string_view kInicio = "02601";
  const std::string_view lido(t.bytes, std::min<size_t>(t.n, kInicio.size() + 1));
  return AberturaComUmDano(kInicio, lido, [&](size_t abertura) { return CupomComAbertura(t, abertura, m, cancelado); });
}

bool Decodificador::ComprovanteNoTrecho(uint64_t inicio, const MarcaLida& m) const {
  // Type, opening, one item and the closing at least, less a byte lost.
  constexpr uint64_t kMenor = 3 + 12 + 27 + 9 - 1;
  Trecho t;
  if (!TrechoAteMarca(inicio, m, kMenor, t)) return false;
  const int64_t textos = TextosAteMarca(m);
  if (textos < 0) return false;
  // The texts its lines take, read from the opening sub-code at `abertura` (its own bytes are
  // the caller's to check): each line by its sub-code, at least one item, up to its closing at
  // the mark (-1: no voucher so).
  const auto linhas = [this](const Trecho& r, size_t abertura) -> int64_t {
    for (size_t i = abertura + 2; i < r.n; ++i)
      if (static_cast<unsigned char>(r.bytes[i] - '0') > 9) return -1;
    if (abertura + 12 > r.n || !CarimboNoTrecho(r, abertura + 2)) return -1;
    int64_t lidos = 3;
    size_t i = abertura + 12, itens = 0;
    for (bool fechado = false; !fechado;) {
      if (i + 2 > r.n) return -1;
      const uint64_t sub = r.Valor(i, 2);
      i += 2;
      switch (sub) {
        case 2: i += 25; ++itens; break;
        case 3: case 4: case 7: case 11: break;
        case 5: case 6: case 10: i += 14; lidos += sub == 10; break;
        case 8: i += 37; break;
        case 9: i += 25; break;
        case 12: i += 10; break;
        case 13: i += 7; ++lidos; fechado = true; break;
        case 14: i += 16; break;
        case 15: i += 13; fechado = true; break;
        default: return -1;
      }
    }
    return i == r.n && itens > 0 ? lidos : -1;
  };
  constexpr std::string_view kInicio = "03801";
  const std::string_view lido(t.bytes, std::min<size_t>(t.n, kInicio.size() + 1));
  if (AberturaComUmDano(kInicio, lido, [&](size_t abertura) { return linhas(t, abertura) == textos; })) return true;
  if (lido.substr(0, kInicio.size()) != kInicio) return false;
  // Its opening whole: one byte past it changed, put right at one place (a byte of no digit is
  // that one).
  size_t outro = t.n, outros = 0;
  for (size_t i = kInicio.size(); i < t.n; ++i)
    if (static_cast<unsigned char>(t.bytes[i] - '0') > 9) {
      outro = i;
      ++outros;
    }
  if (outros > 1) return false;
  Trecho r = t;
  const auto trocado = [&](size_t k) {
    for (char c = '0'; c <= '9'; ++c) {
      if (c == t.bytes[k]) continue;
      r.bytes[k] = c;
      if (linhas(r, 3) == textos) return true;
    }
    r.bytes[k] = t.bytes[k];
    return false;
  };
  if (outros == 1) return trocado(outro);
  for (size_t k = kInicio.size(); k < t.n; ++k)
    if (trocado(k)) return true;
  return false;
}

bool Decodificador::ReducaoNoTrecho(uint64_t inicio, const MarcaLida& m) const {
  // A reduction reads no text: the stretch's texts are none.
  Trecho t;
  if (m.valor != inicioTextos_ || !TrechoAteMarca(inicio, m, kMenorReducao, t)) return false;
  constexpr std::string_view kInicio = "00201";
  const std::string_view lido(t.bytes, kInicio.size() + 1);
  return AberturaComUmDano(kInicio, lido, [&](size_t abertura) {
    const size_t campos = abertura + 2;
    if (campos + kCamposReducao > t.n) return false;
    for (size_t i = campos; i < t.n; ++i)
      if (static_cast<unsigned char>(t.bytes[i] - '0') > 9) return false;
    // It states the count the record before it left, stepped by its own COO and CRZ.
    if (!CarimboNoTrecho(t, campos + kCarimboReducao) ||
        t.Valor(campos + kCOOReducao, 6) != static_cast<uint64_t>((cooAbertura_ + 1) % 1000000) ||
        t.Valor(campos + kCRZReducao, 4) != static_cast<uint64_t>((crzAbertura_ + 1) % 10000) ||
        t.Valor(campos + kGNFReducao, 6) != static_cast<uint64_t>(gnfAbertura_ % 1000000))
      return false;
    // Its power returns, then its closing at the mark.
    size_t k = campos + kCamposReducao;
    while (k + 12 <= t.n && t.Valor(k, 2) == 12) k += 12;
    return k + 9 == t.n && t.Valor(k, 2) == 13;
  });
}

bool Decodificador::CupomComAbertura(const Trecho& t, size_t abertura, const MarcaLida& m, bool& cancelado) const {
  const char* const bytes = t.bytes;
  const size_t n = t.n;
  const auto valor = [&t](size_t de, size_t k) { return t.Valor(de, k); };
  for (size_t i = abertura + 2; i < n; ++i)
    if (static_cast<unsigned char>(bytes[i] - '0') > 9) return false;
  if (!CarimboNoTrecho(t, abertura + 2)) return false;
  // Each line's digits and texts, by its sub-code; an item's unit is its second text.
  std::vector<bool> unidades(3, false);
  size_t i = abertura + 12, itens = 0;
  bool fechado = false;
  cancelado = false;
  while (!fechado && i + 2 <= n) {
    const uint64_t sub = valor(i, 2);
    i += 2;
    size_t digitos = 0, textos = 0;
    switch (sub) {
      case 2: case 3: textos = 3; digitos = 40; ++itens; break;
      case 4: case 6: digitos = 26; break;
      case 5: digitos = 15; break;
      case 7: digitos = 21; break;
      case 8: digitos = 37; break;
      case 9: digitos = 25; break;
      case 10: digitos = 14; textos = 1; break;
      case 11: cancelado = true; break;
      case 12: digitos = 10; break;
      case 14: digitos = 16; break;
      case 17: break;
      case 18: case 21: digitos = 1; break;
      case 13: digitos = 19; textos = 4; fechado = true; break;
      case 15: digitos = 25; textos = 3; fechado = true; break;
      default: return false;
    }
    for (size_t k = 0; k < textos; ++k) unidades.push_back(textos == 3 && !fechado && k == 1);
    i += digitos;
  }
  if (!fechado || i != n || itens == 0) return false;
  // Its texts fill the stretch between the two marks' offsets, in their forms.
  std::string textos;
  const size_t tamanho = m.valor - inicioTextos_;
  if (tamanho == 0 || !CopiaRestoArquivo(2, static_cast<uint64_t>(inicioTextos_ + DesvioFluxoAlfanumerico()), tamanho,
                                         textos) ||
      textos.size() != tamanho || textos.back() != '\xff' ||
      static_cast<size_t>(std::count(textos.begin(), textos.end(), '\xff')) != unidades.size())
    return false;
  size_t de = 0;
  for (const bool unidade : unidades) {
    const size_t ate = textos.find('\xff', de);
    if (unidade && ate - de > 3) return false;
    de = ate + 1;
  }
  return true;
}

bool Decodificador::ReducaoConfereMalLido() const {
  // Sub-record 01 first: time stamp, COO, movement, CRZ, a field, GNF.
  char campos[42];
  if (!EspiaFluxoNumerico(0, sizeof campos, campos) || campos[0] != '0' || campos[1] != '1') return false;
  for (char c : campos)
    if (static_cast<unsigned char>(c - '0') > 9) return false;
  const auto valor = [&](size_t de, size_t n) {
    int32_t v = 0;
    for (size_t i = de; i < de + n; ++i) v = v * 10 + (campos[i] - '0');
    return v;
  };
  const auto& c = estado_.Contadores;
  const int32_t gnf = valor(36, 6);
  // After a cancellation and the document before it of differing kinds, one of the two
  // stepped the GNF where the other kind steps the CCF: the stated GNF may differ by that one.
  const int32_t contado = c.GNF % 1000000;
  const bool gnfConfere = gnf == contado || (cancelamentoTrocado_ && (gnf + 1 == contado || gnf == contado + 1));
  return valor(12, 6) == (c.COO + 1) % 1000000 && valor(28, 4) == (c.CRZ + 1) % 10000 && gnf != 0 && gnfConfere;
}

bool Decodificador::ReducaoUmByteFora() const {
  // Type, sub-code, then its fields from the time stamp on.
  constexpr size_t kCampos = 3 + 2;
  char b[kCampos + kCRZReducao + 4 + 1];
  if (tipo_ != 2) return false;
  // Read on to the end of stream 1, its bytes are no longer in the block: the file's.
  if (!CopiaFluxoNumerico(inicioRegistro_, sizeof b, b)) {
    std::string doArquivo;
    if (!CopiaRestoArquivo(1, inicioRegistro_, sizeof b, doArquivo) || doArquivo.size() != sizeof b) return false;
    doArquivo.copy(b, sizeof b);
  }
  const auto valor = [&b](size_t de, size_t n) {
    int64_t v = 0;
    for (size_t i = de; i < de + n; ++i) {
      if (static_cast<unsigned char>(b[i] - '0') > 9) return int64_t{-1};
      v = v * 10 + (b[i] - '0');
    }
    return v;
  };
  for (const size_t campos : {kCampos - 1, kCampos + 1})
    if (valor(campos + kCOOReducao, 6) == (cooAbertura_ + 1) % 1000000 &&
        valor(campos + kCRZReducao, 4) == (crzAbertura_ + 1) % 10000)
      return true;
  return false;
}

bool Decodificador::UmRegistroNoTrecho(uint64_t inicio, const MarcaLida& m) const {
  // Past the type every byte is a digit but the one damaged: a mark among them (two of its
  // three sync bytes at least) would hold another record.
  constexpr uint64_t kBytes = 4096;
  const uint64_t fim = m.inicio + m.saltados;
  if (m.resultado != MarcaLida::Resultado::Marca || fim < inicio + 3 || fim - inicio > kBytes) return false;
  char bytes[kBytes];
  const auto n = static_cast<size_t>(fim - inicio);
  if (!CopiaTrechoFluxo1(inicio, n, bytes)) return false;
  int outros = 0;
  for (size_t i = 3; i < n; ++i) outros += static_cast<unsigned char>(bytes[i] - '0') > 9;
  return outros <= 1;
}

int Decodificador::FormaNoTrecho(uint64_t inicio, const MarcaLida& m, bool& relatorio) const {
  // A voucher: type, time stamp, duration and amount, 32 digits (one lost or added), and its
  // one text. An X reading: 38 digits, or 48 with its power return, and no text; every record
  // that steps the CCF reads texts.
  constexpr uint64_t kVoucher = 3 + 10 + 7 + 12, kLeituraX = 38, kLeituraXEnergia = 48;
  // A payment reversal: its COO named, amount and two means, 42 digits and one text. A voucher's
  // cancellation: GNF and COO named, amount, discount and count, 60 digits and no text; a
  // coupon's the same with three texts.
  constexpr uint64_t kEstorno = 3 + 10 + 7 + 6 + 12 + 2 + 2, kCancelamento = 3 + 10 + 7 + 6 + 6 + 12 + 12 + 4;
  const uint64_t fim = m.inicio + m.saltados;
  const auto perto = [&](uint64_t bytes) { return fim + 1 >= inicio + bytes && fim <= inicio + bytes + 1; };
  if (m.resultado != MarcaLida::Resultado::Marca || m.valor < inicioTextos_) return 0;
  const int tipo = m.valor > inicioTextos_
                       ? (perto(kVoucher) ? 570 : perto(kEstorno) ? 43 : perto(kCancelamento) ? 29 : 0)
                       : (perto(kLeituraX) || perto(kLeituraXEnergia) ? 48 : perto(kCancelamento) ? 39 : 0);
  if (tipo == 0) return 0;
  constexpr uint64_t kBytes = kCancelamento + 1;
  // Past the type every byte is a digit but the one damaged. Read on to the end of stream 1
  // (a misread that ran past the last mark), the bytes are no longer in the block: the file's.
  const auto n = static_cast<size_t>(fim - inicio);
  char bytes[kBytes + 1];
  std::string doArquivo;
  if (!CopiaFluxoNumerico(inicio, n, bytes)) {
    if (!CopiaRestoArquivo(1, inicio, n, doArquivo) || doArquivo.size() != n) return 0;
    doArquivo.copy(bytes, n);
  }
  int outros = 0;
  for (size_t i = 3; i < n; ++i) outros += static_cast<unsigned char>(bytes[i] - '0') > 9;
  if (outros > 1) return 0;
  // A report reads a text per line.
  relatorio = tipo == 570 && (outros != 0 || AberturaOuFechoDeRelatorio(bytes, n));
  if (tipo == 43 || tipo == 39 || tipo == 29) {
    // Its type, as those are proved by nothing else, read with one byte changed, lost or made.
    const char t[3] = {'0', static_cast<char>('0' + tipo / 10), static_cast<char>('0' + tipo % 10)};
    const uint64_t forma = tipo == 43 ? kEstorno : kCancelamento;
    bool umDano = false;
    if (n == forma) umDano = (bytes[0] != t[0]) + (bytes[1] != t[1]) + (bytes[2] != t[2]) == 1;
    else if (n + 1 == forma) umDano = SemUmByte({t, 3}, {bytes, 2});
    else umDano = SemUmByte({bytes, 4}, {t, 3});
    if (!umDano) return 0;
  }
  if (tipo == 48 || tipo == 39) return tipo;
  constexpr size_t kTexto = 700;
  const size_t tamanho = m.valor - inicioTextos_;
  const auto textos = static_cast<std::ptrdiff_t>(tipo == 29 ? 3 : 1);
  std::string texto;
  return tamanho <= kTexto &&
                 CopiaRestoArquivo(2, static_cast<uint64_t>(inicioTextos_ + DesvioFluxoAlfanumerico()), tamanho,
                                   texto) &&
                 texto.size() == tamanho && texto.back() == '\xff' &&
                 std::count(texto.begin(), texto.end(), '\xff') == textos
             ? tipo
             : 0;
}

namespace {
bool TemLeitor(int tipo);

// The counters a document lost whole steps, by its type: those of the kinds a sample day holds.
uint8_t PassosDoPerdido(int tipo) {
  enum : uint8_t { kCOO = 16, kCCF = 1, kGNF = 2, kGRG = 4 };
  switch (tipo) {
    case 26: return kCOO | kCCF;
    case 38: case 41: case 57: case 570: return kCOO | kGNF;
    case 45: return kCOO | kGNF | kGRG;
    default: return 0;
  }
}
}  // namespace

int Decodificador::PerdidoNoTrecho(uint64_t inicio, const MarcaLida& m, MarcaLida& ate) const {
  // Its own fields are digits but the one damaged; the lost record's are digits after its
  // three sync bytes and its four-byte stream-2 offset, and it ends at the mark found.
  constexpr uint64_t kBytes = 4096;
  const uint64_t fim = m.inicio + m.saltados;
  if (m.resultado != MarcaLida::Resultado::Marca || fim < inicio + 3 + kTamanhoMarca + 3 || fim - inicio > kBytes)
    return 0;
  char bytes[kBytes];
  const auto n = static_cast<size_t>(fim - inicio);
  if (!CopiaFluxoNumerico(inicio, n, bytes)) return 0;
  const auto digito = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i] - '0') <= 9; };
  size_t marca = 0, outros = 0;
  for (size_t i = 3; i < n; ++i) {
    if (bytes[i] != '\x16' || i + 2 >= n || bytes[i + 1] != '\x16' || bytes[i + 2] != '\x16') continue;
    if (marca != 0) return 0;  // more than one record lost
    marca = i;
    i += 2;
  }
  if (marca == 0 || marca + kTamanhoMarca + 3 > n) return 0;
  for (size_t i = 3; i < marca; ++i) outros += !digito(i);
  for (size_t i = marca + kTamanhoMarca; i < n; ++i)
    if (!digito(i)) return 0;
  if (outros > 1) return 0;
  const int tipo = (bytes[marca + 7] - '0') * 100 + (bytes[marca + 8] - '0') * 10 + (bytes[marca + 9] - '0');
  if (PassosDoPerdido(tipo) == 0) return 0;
  ate.inicio = inicio + marca;
  ate.saltados = 0;
  ate.saltouDigito = false;
  uint32_t valor = 0;
  for (size_t i = 0; i < 4; ++i) valor |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[marca + 3 + i])) << (8 * i);
  ate.valor = valor;
  return tipo;
}

int Decodificador::PerdidoNosSaltados(uint64_t inicio, uint64_t n) const {
  // Skipped where a mark was due that held two of its three sync bytes: the mark's rest, then
  // one record's type and digits up to the mark found. Its type stands after the mark's seven
  // bytes, or six where the first sync byte was read as the last digit of the record before.
  constexpr uint64_t kBytes = 4096;
  if (n < kTamanhoMarca + 3 || n > kBytes) return 0;
  char bytes[kBytes];
  const bool copiou = CopiaFluxoNumerico(inicio, static_cast<size_t>(n), bytes);
  if (!copiou || bytes[0] != '\x16' || bytes[1] != '\x16') return 0;
  const auto digito = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i] - '0') <= 9; };
  int achado = 0;
  for (size_t tipo : {kTamanhoMarca - 1, kTamanhoMarca}) {
    bool digitos = true;
    for (size_t i = tipo; i < n && digitos; ++i) digitos = digito(i);
    if (!digitos) continue;
    // Digits that are no type read from one place too far are no record.
    const int t = (bytes[tipo] - '0') * 100 + (bytes[tipo + 1] - '0') * 10 + (bytes[tipo + 2] - '0');
    if (!TemLeitor(t)) continue;
    if (PassosDoPerdido(t) == 0 || (achado != 0 && PassosDoPerdido(achado) != PassosDoPerdido(t))) return 0;
    achado = t;
  }
  return achado;
}

namespace {
// The COO (1) and GNF (2) a record read whole steps, by its type: those of the kinds a sample
// day holds; -1 for the others.
int PassosAdiante(int tipo) {
  switch (tipo) {
    case 26: case 29: case 48: return 1;
    case 38: case 39: case 41: case 43: case 45: case 57: return 3;
    default: return -1;
  }
}
// The types whose reading steps the COO, and the GNF, and no other count: a record misread as
// one of them is weighed by the count alone.
bool SoCOOEGNF(int tipo) {
  switch (tipo) {
    case 4: case 5: case 6: case 7: case 48: case 49: case 800: case 801:
    case 41: case 42: case 57: case 58: return true;
    default: return false;
  }
}
// Stream-1 bytes read ahead at most, up to the day's reduction.
constexpr size_t kJanelaAteReducao = 1u << 20;
// The stream-1 records read ahead from the mark at m, each whole between sound marks and digits
// only, of kinds whose steps are known, up to the day's reduction: the COO and GNF they stepped
// are added, and where the reduction's type begins is returned (npos where anything else lies).
size_t AteAReducao(const std::string& r, size_t m, int32_t& coo, int32_t& gnf) {
  for (;;) {
    if (r.compare(m, 3, "\x16\x16\x16") != 0) return std::string::npos;
    const size_t tipo = m + kTamanhoMarca;
    // The last record of the file ends at its end.
    size_t seguinte = r.find("\x16\x16\x16", tipo);
    if (seguinte == std::string::npos && r.size() < kJanelaAteReducao) seguinte = r.size();
    if (seguinte == std::string::npos || seguinte < tipo + 3 || !SoDigitos(r, tipo, seguinte - tipo)) return std::string::npos;
    m = seguinte;
    const int t = static_cast<int32_t>(CampoNumerico(r, tipo, 3));
    if (t == 2)
      // Its sub-code, stamp, COO, movement, CRZ and restarts, then the GNF.
      return seguinte < tipo + 45 || r.compare(tipo + 3, 2, "01") != 0 ? std::string::npos : tipo;
    const int passos = PassosAdiante(t);
    if (passos < 0) return std::string::npos;
    coo += passos & 1;
    gnf += (passos & 2) >> 1;
  }
}
}  // namespace

bool Decodificador::PassoPelaReducao(uint64_t fim) {
  if (!marcado_ || inicioRegistro_ < kTamanhoMarca) return false;
  const uint64_t desde = inicioRegistro_ - kTamanhoMarca;
  std::string r;
  if (!CopiaRestoArquivo(1, desde, kJanelaAteReducao, r)) return false;
  // The damaged record's type aside, every byte up to the next mark is a digit.
  if (r.compare(0, 3, "\x16\x16\x16") != 0) return false;
  size_t seguinte = r.find("\x16\x16\x16", kTamanhoMarca);
  if (seguinte == std::string::npos && r.size() < kJanelaAteReducao) seguinte = r.size();
  if (seguinte == std::string::npos || seguinte < kTamanhoMarca + 3 || !SoDigitos(r, kTamanhoMarca + 3, seguinte - kTamanhoMarca - 3) ||
      desde + seguinte != fim)
    return false;
  constexpr int32_t kCiclo = 1000000;
  int32_t coo = 0, gnf = 0;
  const size_t tipo = AteAReducao(r, seguinte, coo, gnf);
  if (tipo == std::string::npos) return false;
  {
    // The reduction steps the COO.
    const int32_t declaradoGNF = static_cast<int32_t>(CampoNumerico(r, tipo + 39, 6));
    const int32_t passoCOO = ((static_cast<int32_t>(CampoNumerico(r, tipo + 15, 6)) - cooAbertura_ - coo - 1) % kCiclo + kCiclo) % kCiclo;
    const int32_t passoGNF = ((declaradoGNF - gnfAbertura_ - gnf) % kCiclo + kCiclo) % kCiclo;
    if (declaradoGNF == 0 || passoCOO > 1 || passoGNF > passoCOO) return false;
    const uint64_t bytes = fim - inicioRegistro_;
    // Of a length a cancellation or a reversal may have: the document it changed is not known.
    if ((semTipo_ && cancelavelNoDano_ != 0 && TrechoDeCancelamento(bytes)) || (passoGNF == 1 && TrechoDeEstorno(bytes)))
      return false;
    // Counted as it was read, the count agrees: nothing to take.
    auto& c = estado_.Contadores;
    if (c.COO == (cooAbertura_ + passoCOO) % kCiclo && c.GNF == (gnfAbertura_ + passoGNF) % kCiclo) return false;
    c.COO = cooAbertura_;
    c.GNF = gnfAbertura_;
    c.CCF = ccfAbertura_;
    c.GRG = grgAbertura_;
    if (passoCOO == 1) Kestro_MFD_IncrementaContador(1);
    if (passoGNF == 1) Kestro_MFD_IncrementaContador(2);
    // Stepping the COO alone it may have been a coupon: the CCF, and the grand total, are not
    // known. Stepping the GNF it was no report: one whole but for its type was counted as one
    // (RelatorioNoTrecho) before. Stepping neither, it was no document.
    if (passoCOO == 1 && passoGNF == 0) estado_.GTIncerto = true;
    if (passoCOO == 1) diaIncompleto_ = true;
    else semDocumento_ = inicioRegistro_;
    firmes_ = passoCOO == 0 ? 0 : passoGNF == 0 ? kCCF | kCDC : kCDC;
    return true;
  }
}

void Decodificador::ContaComoRelatorio() {
  auto& c = estado_.Contadores;
  const auto um = [](int32_t& contador, int32_t abertura, int qual) {
    contador = abertura;
    Kestro_MFD_IncrementaContador(qual);
  };
  um(c.COO, cooAbertura_, 1);
  um(c.GNF, gnfAbertura_, 2);
  um(c.GRG, grgAbertura_, 4);
  // Read as a coupon, it summed what no coupon had.
  if (c.CCF != ccfAbertura_) estado_.GTIncerto = true;
  c.CCF = ccfAbertura_;
  // Under which name the index read does not prove.
  for (int32_t& cer : estado_.ContadoresCER)
    if (cer > 0) cer = -1;
  ContadoresIncertos(0, true);
  trechoPorJulgar_ = false;
  ++trechosJulgados_;
  // A report, it cancelled nothing before it.
  cancelamentoPossivel_ = 0;
}

void Decodificador::ContaComoCupom(bool cancelado) {
  auto& c = estado_.Contadores;
  c.COO = cooAbertura_;
  Kestro_MFD_IncrementaContador(1);
  c.CCF = ccfAbertura_;
  Kestro_MFD_IncrementaContador(3);
  c.GNF = gnfAbertura_;
  c.GRG = grgAbertura_;
  if (cancelado) Kestro_MFD_IncrementaContador(6);
  // Its total is not summed: the grand total and the day's totals lack it.
  estado_.GTIncerto = true;
  diaIncompleto_ = true;
  // A coupon, it cancelled nothing before it.
  cancelamentoPossivel_ = 0;
  ContadoresIncertos(0, true);
  trechoPorJulgar_ = false;
  ++trechosJulgados_;
}

void Decodificador::ContaComoReducao() {
  auto& c = estado_.Contadores;
  c.COO = cooAbertura_;
  c.GNF = gnfAbertura_;
  c.CCF = ccfAbertura_;
  c.GRG = grgAbertura_;
  c.CRZ = crzAbertura_;
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(5);
  // It started the day's counters again; the grand total it stated is lost with it.
  estado_.ContadoresCER.fill(0);
  c.CDC = c.CFC = c.CanceladosNaoFiscais = 0;
  estado_.GTIncerto = true;
  // The next reduction's COO, CRZ and GNF show it was one.
  tipoPeloCRZ_ = true;
  ContadoresIncertos(0, true);
  trechoPorJulgar_ = false;
  ++trechosJulgados_;
  // Nor did it cancel the document before it.
  cancelamentoPossivel_ = 0;
}

void Decodificador::ContaComoForma(int tipo, bool relatorio) {
  auto& c = estado_.Contadores;
  // Read as a coupon, it summed what no coupon had; as a report, under a name it may not have.
  if (c.CCF != ccfAbertura_) estado_.GTIncerto = true;
  if (c.GRG != grgAbertura_)
    for (int32_t& cer : estado_.ContadoresCER)
      if (cer > 0) cer = -1;
  c.COO = cooAbertura_;
  c.GNF = gnfAbertura_;
  c.CCF = ccfAbertura_;
  c.GRG = grgAbertura_;
  if (tipo == 570) {
    ContaPerdido(570);
  } else {
    diaIncompleto_ = true;
    Kestro_MFD_IncrementaContador(1);
    // A non-fiscal voucher, a reversal or a voucher's cancellation is a non-fiscal document; a
    // coupon's cancellation steps the CCF only before version 01.05.00, and takes its total off
    // the day's.
    if (tipo == 43 || tipo == 39 || tipo == 38) Kestro_MFD_IncrementaContador(2);
    if (tipo == 39) Kestro_MFD_IncrementaContador(7);
    if (tipo == 29) {
      const std::string& versao = estado_.Dados.Versao;
      if (versao.size() == 6 && versao.find_first_not_of("0123456789") == std::string::npos &&
          ValorDigitos(versao) < 10500)
        Kestro_MFD_IncrementaContador(3);
      Kestro_MFD_IncrementaContador(6);
      estado_.GTIncerto = true;
    }
  }
  // Counted as one, the next reduction's COO and GNF show whether it was: a document of
  // another kind steps another set of them. A credit voucher's CDC, and a report's GRG when
  // its bytes may be one, stay unknown.
  tipoPeloGNF_ = true;
  ContadoresIncertos(relatorio ? kCDC | kGRG : kCDC, true);
  trechoPorJulgar_ = false;
  ++trechosJulgados_;
  if (relatorio) relatorioPossivel_ = true;
  // Nor is it a cancellation, unless of that form: the document before it, which it may have
  // cancelled, goes; otherwise that one is held with the others.
  if (tipo != cancelamentoPossivel_) cancelamentoPossivel_ = 0;
  // Where no type stood, the document held for its cancellation was held with the doubt.
  if (semTipo_ && (tipo == 29 || tipo == 39) && cancelavelNoDano_ == (tipo == 29 ? 26 : 38))
    cancelamentoPossivel_ = tipo;
}

void Decodificador::ContaPerdido(int tipo) {
  // Counted as the printer did: what follows is numbered right, and the day's reduction shows
  // it. The day's totals summed from its documents lack this one.
  const uint8_t passos = PassosDoPerdido(tipo);
  diaIncompleto_ = true;
  Kestro_MFD_IncrementaContador(1);
  if ((passos & kGNF) != 0) Kestro_MFD_IncrementaContador(2);
  if ((passos & kCCF) != 0) {
    Kestro_MFD_IncrementaContador(3);
    estado_.GTIncerto = true;
  }
  if ((passos & kGRG) != 0) {
    Kestro_MFD_IncrementaContador(4);
    // Under which report name is not known: the names' counters are not either, up to the day's end.
    for (int32_t& cer : estado_.ContadoresCER)
      if (cer > 0) cer = -1;
  }
}

void Decodificador::UmPassoPorRegistro() {
  // One record is one document: misread as two (a coupon's opening read again inside it), it
  // still stepped each of its counters once.
  auto& c = estado_.Contadores;
  const auto um = [](int32_t& contador, int32_t abertura, int qual) {
    if (abertura < 0 || contador < abertura || contador - abertura <= 1) return;
    contador = abertura;
    Kestro_MFD_IncrementaContador(qual);
  };
  const int32_t coo = c.COO;
  um(c.COO, cooAbertura_, 1);
  // Noted withdrawn at its close under the number it went on to: it is the one document.
  if (c.COO != coo && !coosRetirados_.empty() && coosRetirados_.back().first == coo % 1000000)
    coosRetirados_.back().first = c.COO % 1000000;
  um(c.GNF, gnfAbertura_, 2);
  um(c.CCF, ccfAbertura_, 3);
}

Decodificador::SoCOO Decodificador::PodeSerSoCOO(uint64_t inicio, const MarcaLida& m) const {
  const std::string& versao = estado_.Dados.Versao;
  if (m.resultado != MarcaLida::Resultado::Marca || m.valor == 0 || versao.size() != 6 ||
      versao.find_first_not_of("0123456789") != std::string::npos)
    return SoCOO::Sim;
  const uint64_t n = m.inicio + m.saltados - inicio;
  if (!UmRegistroNoTrecho(inicio, m)) return SoCOO::Sim;
  // No texts: a reading or block header is at most 31 digits (and one byte inserted); an X
  // reading is 38 digits, or 48 with its power return; longer, only a reduction, which the
  // next reduction's CRZ shows.
  constexpr uint64_t kMaior = 31 + 1;
  const auto leituraX = [n](uint64_t bytes) { return n + 1 >= bytes && n <= bytes + 1; };
  if (m.valor <= inicioTextos_) return n <= kMaior || leituraX(38) || leituraX(48) ? SoCOO::Sim : SoCOO::Reducao;
  // From 01.05.00 a coupon's cancellation steps the COO alone: three texts, 60 bytes from its
  // type to its mark (63 for type 30), one more or less for a byte added or lost.
  if (ValorDigitos(versao) >= 10500 && TrechoDeCancelamento(n)) return SoCOO::Sim;
  return SoCOO::Nao;
}

namespace {
// The byte of a counter's field (its digits from `campo`) where the value read first parts from
// the counted one.
uint64_t DigitoDivergente(uint64_t campo, int32_t lido, int32_t contado, int largura) {
  char a[12], b[12];
  std::snprintf(a, sizeof a, "%0*d", largura, lido);
  std::snprintf(b, sizeof b, "%0*d", largura, contado);
  int k = 0;
  while (k < largura && a[k] == b[k]) ++k;
  return campo + static_cast<uint64_t>(std::min(k, largura - 1));
}
}  // namespace

void Decodificador::DeclaraGNF(int32_t declarado, uint64_t campo) {
  // Zero states none.
  if (!registroAberto_ || declarado % 1000000 == 0) return;
  if (!marcado_) {
    NotaContadorCabecalhoSemMarcas(false, declarado, estado_.Contadores.GNF);
    NotaDigitoCabecalhoSemMarcas(false, declarado, estado_.Contadores.GNF);
    if (!registroCortado_) DecideContagemEmDuvida(kGNF, declarado, estado_.Contadores.GNF, 1000000);
    // The day's reduction after a pick-up inside it: what the records lost stepped.
    if (ressincronia_ && retomadaNoDia_ && !ressincroniaConferida_)
      ConfereContagemSemMarcas(declarado, estado_.Contadores.GNF, "GNF");
    return;
  }
  gnfDeclarado_ = declarado % 1000000;
  const int32_t contado = estado_.Contadores.GNF % 1000000;
  difGNF_ = (gnfDeclarado_ - contado + 1000000) % 1000000;
  if (declaracoesGNF_ != nullptr && declaracoesGNF_->size() < 2) {
    const auto& danos = estado_.Danos;
    const bool limpa = danos.BytesIgnorados == 0 && danos.FluxoCortado == 0 && duvida_ == Duvida::Nenhuma &&
                       incertos_ == 0 && danos.Avisos.size() == avisosDeclarados_ && !registroDanificado_;
    declaracoesGNF_->push_back({inicioRegistro_, gnfDeclarado_, contado, limpa});
    return;
  }
  const bool suspeita = inicioRegistro_ == gnfIncertoAte_;
  // Before any reduction stated it, a printer-data record that restated the count, with no
  // damage met since, proved it as well.
  const bool gnfDeclarado = std::exchange(gnfJaDeclarado_, true) ||
                            ((contadoresProvados_ & kGNF) != 0 && DanosAteAqui() == danosNaProva_);
  if (!suspeita && gnfDeclarado && inicioRegistro_ != reducaoGNFDanificada_ &&
      inicioRegistro_ != 0 && difGNF_ != 0 && difCOO_ == 0 && duvida_ == Duvida::Nenhuma && (incertos_ & kGNF) == 0 && !registroDanificado_ && !cabecalhoDanificado_) {
    // Read in step, its COO agreeing with a count nothing put in doubt, counted from a GNF a
    // reduction stated: every document that steps the GNF steps the COO, so none was lost and
    // its own GNF is the misread field.
    char texto[160];
    std::snprintf(texto, sizeof texto, "reducao Z com GNF %06d onde a contagem chegou a %06d", gnfDeclarado_, contado);
    Aviso(texto + NoFluxo1(DigitoDivergente(campo, gnfDeclarado_, contado, 6)) +
          ": reducao retirada, os documentos do seu dia ficam");
    RetiraReducaoPeloQueDeclara();
    return;
  }
  if ((!suspeita && inicioRegistro_ != reducaoGNFDanificada_) || inicioRegistro_ == 0) return;
  gnfIncertoAte_ = reducaoGNFDanificada_ = 0;
  char texto[200];
  std::snprintf(texto, sizeof texto, "reducao Z com GNF %06d onde a contagem chegou a %06d", gnfDeclarado_, contado);
  if (suspeita) {
    // Which of the two is the damaged one nothing shows: both the header's count and this
    // reduction go. Counting goes on from the GNF it states.
    Aviso(texto + NoFluxo1(inicioRegistro_) +
          ": retirados a reducao e os documentos numerados pelo GNF desde o cabecalho");
  } else {
    // The next reduction agrees with the count from the header: this one's own GNF is the damage.
    Aviso(texto + std::string(", confirmada pela reducao Z seguinte") +
          NoFluxo1(DigitoDivergente(campo, gnfDeclarado_, contado, 6)) +
          ": reducao retirada, os documentos do seu dia ficam");
  }
  RetiraReducaoPeloQueDeclara();
}

void Decodificador::DeclaracoesMalLidas() {
  // Its mark shows the record misread after it stated its counts: they prove nothing of the
  // header's.
  for (auto* declaracoes : {declaracoes_, declaracoesGNF_})
    if (declaracoes != nullptr && !declaracoes->empty() && declaracoes->back().inicio == inicioRegistro_)
      declaracoes->back().limpa = false;
}

void Decodificador::RetiraReducaoPeloQueDeclara() {
  registroDanificado_ = true;
  porValor_ = true;
  conferencia_ = Conferencia::Discorda;
  if (!registroCortado_) {
    registroCortado_ = true;
    saida_.CortaRegistro();
  }
}

uint8_t Decodificador::ProvaContadores() {
  // The reduction ends with the CDC at zero.
  uint8_t provados = kCDC;
  // Nothing was lost, and what was misread stepped only what its type steps.
  if (firmes_ == 0 && difCOO_ == 0 && GNFMostraTipo()) provados = kTodos;
  // Ending at zero, it shows the CDC from here on, not the day's count it lists.
  cdcDoDiaIncerto_ = (incertos_ & kCDC) != 0 && provados != kTodos;
  if (gnfDeclarado_ != 0) {
    provados |= kGNF;
    if ((firmes_ & kCCF) == 0 && difCOO_ == difGNF_) provados |= kCCF;
    // What the GNF lost was lost in the records weighed, none of which was a report.
    const bool semRelatorio = !relatorioPossivel_ && !trechoPorJulgar_ &&
                              static_cast<uint32_t>(difCOO_) <= trechosJulgados_ &&
                              static_cast<uint32_t>(difGNF_) <= trechosJulgados_;
    if ((firmes_ & kGRG) == 0 && (difGNF_ == 0 || semRelatorio)) provados |= kGRG;
    if ((incertos_ & kGNF) != 0) estado_.Contadores.GNF = gnfDeclarado_;
  }
  const uint8_t antes = incertos_;
  // Those held since the damage are numbered right by a counter only when nothing it counts was
  // lost: the GNF stated anew shows the count from here on, the held ones' only when it agrees.
  uint8_t certos = provados == kTodos ? static_cast<uint8_t>(kTodos) : static_cast<uint8_t>(provados & (kCCF | kGRG));
  if (gnfDeclarado_ != 0 && difGNF_ == 0) certos |= kGNF;
  const uint8_t naoMostrados = static_cast<uint8_t>(antes & ~certos);
  incertos_ &= static_cast<uint8_t>(~provados);
  // What was lost before this reduction no later count shows.
  firmes_ = incertos_;
  tipoPeloGNF_ = tipoPeloCRZ_ = false;
  trechosJulgados_ = 0;
  relatorioPossivel_ = trechoPorJulgar_ = false;
  // The records withdrawn for the counters end here, not at the capture's end.
  if (incertos_ == 0 && duvida_ == Duvida::Nenhuma && retirados_ > 0 && !esgotada_) {
    Aviso(std::to_string(retirados_) + " registros retirados apos o dano; contadores conferidos na reducao Z" +
          NoFluxo1(inicioRegistro_));
    retirados_ = 0;
  }
  if (incertos_ == 0 || (antes & ~avisados_ & incertos_) == 0) return naoMostrados;
  avisados_ |= incertos_;
  std::string quais;
  for (const auto& [bit, nome] : {std::pair<uint8_t, const char*>{kCCF, "CCF"}, {kGNF, "GNF"}, {kGRG, "GRG"}, {kCDC, "CDC"}})
    if ((incertos_ & bit) != 0) quais += (quais.empty() ? "" : ", ") + std::string(nome);
  const bool um = (incertos_ & (incertos_ - 1)) == 0;
  Aviso(quais + (um ? " nao conferido" : " nao conferidos") + " pela reducao Z" + NoFluxo1(inicioRegistro_) +
        (um ? ": documentos numerados por ele" : ": documentos numerados por eles") +
        " retirados ate dados da impressora ou reinicio dos contadores");
  return naoMostrados;
}

uint64_t Decodificador::DanosAteAqui() const {
  const auto& danos = estado_.Danos;
  return danos.Avisos.size() + danos.AvisosOmitidos + danos.BytesIgnorados + (danos.FluxoCortado != 0 ? 1 : 0) +
         (ressincronia_ ? 1 : 0);
}

void Decodificador::ConfereRestituidosSemMarcas(Restituidos& lidos, const Restituidos& contados, uint64_t danosAntes) {
  restituidosDiscordantes_ = 0;
  if (anotados_ != nullptr && registroAberto_ && !registroDanificado_) versoesDeclaradas[inicioRegistro_] = lidos.versao;
  if (!registroAberto_ || registroCortado_ || registroDanificado_ || esgotada_ || cabecalhoDanificado_) {
    contadoresProvados_ = 0;
    return;
  }
  if (danosAntes != danosNaProva_) contadoresProvados_ = 0;
  // The counters by their offset after the flags (7) and the ECF number (3).
  struct Contador {
    int32_t* lido;
    int32_t contado;
    uint8_t bit;
    const char* nome;
    int largura;
    uint64_t desvio;
    bool zeroNenhum;  // zero states none, as in a reduction
  };
  constexpr uint8_t kCOO = kContadorCOO, kCRZ = kContadorCRZ, kECF = 0x40, kVersao = 0x80;
  const Contador contadores[] = {{&lidos.coo, contados.coo, kCOO, "COO", 6, 10, false},
                                 {&lidos.gnf, contados.gnf, kGNF, "GNF", 6, 16, true},
                                 {&lidos.grg, contados.grg, kGRG, "GRG", 6, 22, true},
                                 {&lidos.ccf, contados.ccf, kCCF, "CCF", 6, 28, true},
                                 {&lidos.crz, contados.crz, kCRZ, "CRZ", 4, 44, false}};
  const auto byteDoCampo = [&](const std::string& lido, const std::string& contado, uint64_t desvio) {
    size_t k = 0;
    while (k < lido.size() && k < contado.size() && lido[k] == contado[k]) ++k;
    return lidos.campos + desvio + k;
  };
  const auto concorda = [](const Contador& c) {
    const int32_t modulo = c.largura == 6 ? 1000000 : 10000;
    return *c.lido % modulo == c.contado % modulo || (c.zeroNenhum && *c.lido % modulo == 0);
  };
  const bool ecfConcorda = lidos.numeroEcf == contados.numeroEcf || contados.numeroEcf.empty();
  const bool versaoConcorda = lidos.versao == contados.versao || contados.versao.empty();
  restituidosDiscordantes_ = static_cast<int>(std::count_if(std::begin(contadores), std::end(contadores),
                                                            [&](const Contador& c) { return !concorda(c); })) +
                             (ecfConcorda ? 0 : 1) + (versaoConcorda ? 0 : 1);
  // More than one field read otherwise: the record was read out of step, a damage the other
  // checks tell; none of its values is put right, and the count is proved no more.
  if (restituidosDiscordantes_ > 1) {
    contadoresProvados_ = 0;
    return;
  }
  for (const Contador& c : contadores) {
    const int32_t modulo = c.largura == 6 ? 1000000 : 10000;
    if (!c.zeroNenhum || *c.lido % modulo != 0) DecideContagemEmDuvida(c.bit, *c.lido, c.contado, modulo);
    if (concorda(c)) {
      // A zero that states none proves nothing.
      if (*c.lido % modulo == c.contado % modulo) contadoresProvados_ |= c.bit;
      else contadoresProvados_ &= static_cast<uint8_t>(~c.bit);
      continue;
    }
    const auto provada = contagensProvadas.find(inicioRegistro_);
    if ((contadoresProvados_ & c.bit) == 0 && (provada == contagensProvadas.end() || (provada->second & c.bit) == 0)) {
      if (anotados_ != nullptr)
        contagensEmDuvida.push_back({inicioRegistro_, c.bit, ((*c.lido - c.contado) % modulo + modulo) % modulo});
      continue;
    }
    char lido[8], contado[8], texto[120];
    std::snprintf(lido, sizeof lido, "%0*d", c.largura, *c.lido % modulo);
    std::snprintf(contado, sizeof contado, "%0*d", c.largura, c.contado % modulo);
    std::snprintf(texto, sizeof texto, "dados da impressora com %s %s onde a contagem chegou a %s", c.nome, lido,
                  contado);
    Aviso(texto + NoFluxo1(byteDoCampo(lido, contado, c.desvio)) + ": vale a contagem");
    *c.lido = c.contado;
  }
  // Only its own record changes the ECF number.
  if (ecfConcorda) {
    contadoresProvados_ |= kECF;
  } else if ((contadoresProvados_ & kECF) != 0 && lidos.numeroEcf.size() == contados.numeroEcf.size()) {
    Aviso("dados da impressora com ECF " + Legivel(lidos.numeroEcf) + " onde os anteriores dizem " +
          Legivel(contados.numeroEcf) + NoFluxo1(byteDoCampo(lidos.numeroEcf, contados.numeroEcf, 7)) +
          ": vale o anterior");
    lidos.numeroEcf = contados.numeroEcf;
  }
  // The same for the version (after the counters, a counter of 4): it sets how the records
  // are read.
  // Unproved, the next printer data's (as the first pass read it) stating the held one shows it.
  const auto seguinte = versoesDeclaradas.upper_bound(inicioRegistro_);
  const bool versaoProvada = (contadoresProvados_ & kVersao) != 0 ||
                             (seguinte != versoesDeclaradas.end() && seguinte->second == contados.versao);
  if (versaoConcorda) {
    contadoresProvados_ |= kVersao;
  } else if (versaoProvada && lidos.versao.size() == contados.versao.size()) {
    Aviso("dados da impressora com versao " + Legivel(lidos.versao) + " onde os anteriores dizem " +
          Legivel(contados.versao) + NoFluxo1(byteDoCampo(lidos.versao, contados.versao, 52)) + ": vale a anterior");
    lidos.versao = contados.versao;
  }
  danosNaProva_ = DanosAteAqui();
}

namespace {
// A printer-data record's CRZ disagreed with the count (the first pass): it reads on to the
// reductions.
bool crzDadosDiscorda = false;
// The first reduction's CRZ disagreed with the count from the header's, and the next one agreed
// with that count (the first pass): the first one's is the misread field.
bool crzPrimeiraMalLido = false;
}  // namespace

void Decodificador::ConfereContadoresRestituidos(Restituidos& lidos, const Restituidos& contados,
                                                 uint64_t danosAntes) {
  restituidosIncertos_ = 0;
  if (!marcado_ && lidos.campos != 0) {
    ConfereRestituidosSemMarcas(lidos, contados, danosAntes);
    return;
  }
  if (marcado_) AnotaDadosImpressora(lidos, contados);
  if (marcado_) ConfereVersaoDosDados(lidos, contados, danosAntes);
  // In doubt, or after a reset, the printer data is what states them.
  if (!marcado_ || !registroAberto_ || registroCortado_ || duvida_ != Duvida::Nenhuma || incertos_ != 0 ||
      emCabecalho_ || cabecalhoDanificado_)
    return;
  {
    // A counter holds one value only where the record was read in step: more than one field
    // read otherwise (a byte lost or made among them) is the record damaged, not the count.
    struct Campo {
      std::string lido, contado;
      uint64_t desvio;
    };
    const auto seis = [](int32_t v, int largura) {
      char t[8];
      std::snprintf(t, sizeof t, "%0*d", largura, v % (largura == 6 ? 1000000 : 10000));
      return std::string(t);
    };
    std::vector<Campo> outros;
    const auto confere = [&](int32_t lido, int32_t contado, int largura, uint64_t desvio) {
      const int32_t modulo = largura == 6 ? 1000000 : 10000;
      if (lido % modulo != 0 && contado % modulo != 0 && lido % modulo != contado % modulo)
        outros.push_back({seis(lido, largura), seis(contado, largura), desvio});
    };
    if (!contados.numeroEcf.empty() && lidos.numeroEcf != contados.numeroEcf)
      outros.push_back({lidos.numeroEcf, contados.numeroEcf, 7});
    confere(lidos.coo, contados.coo, 6, 10);
    confere(lidos.gnf, contados.gnf, 6, 16);
    confere(lidos.grg, contados.grg, 6, 22);
    confere(lidos.ccf, contados.ccf, 6, 28);
    confere(lidos.crz, contados.crz, 4, 44);
    if (!contados.versao.empty() && lidos.versao != contados.versao)
      outros.push_back({lidos.versao, contados.versao, 52});
    // Its COO or CRZ a byte or two off its place restating the count shows it printer data
    // indeed, a byte lost or made among its fields: no document went with it. Without that,
    // the fields read otherwise may be a count that lost documents, weighed as before.
    bool deslocado = false;
    for (const auto& [desvio, largura, contado] :
         {std::tuple{uint64_t{10}, 6, contados.coo}, std::tuple{uint64_t{44}, 4, contados.crz}})
      for (int passo = -2; passo <= 2 && !deslocado && contado != 0 && outros.size() > 1 && lidos.campos != 0;
           ++passo) {
        char bytes[8];
        deslocado = passo != 0 && CopiaFluxoNumerico(lidos.campos + desvio + passo, largura, bytes) &&
                    std::string(bytes, largura) == seis(contado, largura);
      }
    if (deslocado) {
      // The first of them shows how far the damage may lie.
      const Campo& primeiro = *std::min_element(
          outros.begin(), outros.end(), [](const Campo& a, const Campo& b) { return a.desvio < b.desvio; });
      size_t k = 0;
      while (k < primeiro.lido.size() && k < primeiro.contado.size() && primeiro.lido[k] == primeiro.contado[k]) ++k;
      restituidosDiscordantes_ = static_cast<int>(outros.size());
      Aviso(std::string("dados da impressora lidos fora de passo em ") + kMembro1 + ", dano entre os bytes " +
            std::to_string(inicioRegistro_) + " e " + std::to_string(lidos.campos + primeiro.desvio + k) +
            ": registro retirado, seus contadores e tabelas nao foram tomados, vale a contagem");
      lidos = contados;
      dadosForaDePasso_ = inicioRegistro_;
      Danifica();
      return;
    }
  }
  // A counter an earlier printer data stated as counted, with no damage met since, stands
  // proven: one field read otherwise is that field's damage, and the count stays.
  if (danosAntes != danosNaProva_) contadoresProvados_ = 0;
  // The first one's field the count from the header and the next record that restates it
  // agree on: that field alone is damaged.
  if (dadosProprios_ != 0 && inicioRegistro_ == dadosPropriosInicio_) contadoresProvados_ |= dadosProprios_;
  const auto provado = [&](int32_t& lido, int32_t contado, uint8_t bit, const char* nome, uint64_t desvio) {
    if (lido % 1000000 == 0) return;
    if (lido % 1000000 == contado % 1000000) {
      contadoresProvados_ |= bit;
      return;
    }
    if ((contadoresProvados_ & bit) == 0 || lidos.campos == 0) return;
    char l[8], c[8], texto[120];
    std::snprintf(l, sizeof l, "%06d", lido % 1000000);
    std::snprintf(c, sizeof c, "%06d", contado % 1000000);
    size_t k = 0;
    while (l[k] == c[k]) ++k;
    std::snprintf(texto, sizeof texto, "dados da impressora com %s %s onde a contagem chegou a %s", nome, l, c);
    Aviso(texto + NoFluxo1(lidos.campos + desvio + k) + ": vale a contagem");
    lido = contado;
  };
  provado(lidos.gnf, contados.gnf, kGNF, "GNF", 16);
  provado(lidos.grg, contados.grg, kGRG, "GRG", 22);
  provado(lidos.ccf, contados.ccf, kCCF, "CCF", 28);
  std::string quais;
  const auto confere = [&](int32_t lido, int32_t contado, uint8_t bit, const char* nome) {
    // Zero states none, as in a reduction.
    if (lido % 1000000 == 0 || lido % 1000000 == contado % 1000000) return;
    contadoresProvados_ &= static_cast<uint8_t>(~bit);
    restituidosIncertos_ |= bit;
    char texto[64];
    std::snprintf(texto, sizeof texto, "%s %06d onde a contagem chegou a %06d", nome, lido % 1000000,
                  contado % 1000000);
    quais += (quais.empty() ? "" : " e ") + std::string(texto);
  };
  confere(lidos.ccf, contados.ccf, kCCF, "CCF");
  confere(lidos.gnf, contados.gnf, kGNF, "GNF");
  confere(lidos.grg, contados.grg, kGRG, "GRG");
  // Only its own record changes the ECF number, and every reduction states the CRZ: one that
  // disagrees is the damage, and the held one stays.
  if (lidos.numeroEcf != contados.numeroEcf && !contados.numeroEcf.empty()) {
    Aviso("dados da impressora com ECF " + Legivel(lidos.numeroEcf) + " onde os registros anteriores dizem ECF " +
          Legivel(contados.numeroEcf) + NoFluxo1(inicioRegistro_) + ": vale o anterior");
    lidos.numeroEcf = contados.numeroEcf;
  }
  // Zero is no CRZ either once the count went on: only a counters reset starts it again.
  if ((lidos.crz % 10000 != 0 || contados.crz % 10000 != 0) && lidos.crz != contados.crz) {
    // Before the first reduction, the header's CRZ may be the damaged one: the reductions show.
    if (declaracoes_ != nullptr) crzDadosDiscorda = true;
    char texto[80];
    std::snprintf(texto, sizeof texto, "dados da impressora com CRZ %04d onde a contagem chegou a %04d", lidos.crz,
                  contados.crz);
    Aviso(texto + NoFluxo1(inicioRegistro_) + ": vale a contagem");
    lidos.crz = contados.crz;
  }
  danosNaProva_ = DanosAteAqui();
  if (restituidosIncertos_ == 0) return;
  const bool um = (restituidosIncertos_ & (restituidosIncertos_ - 1)) == 0;
  Aviso("dados da impressora com " + quais + NoFluxo1(inicioRegistro_) +
        (um ? ": documentos numerados por ele retirados" : ": documentos numerados por eles retirados") +
        " ate dados da impressora ou reinicio dos contadores");
}

bool Decodificador::COOZeroNosDados(int32_t contado, uint64_t campo) {
  char bytes[6];
  if (!marcado_ || !registroAberto_ || registroCortado_ || emCabecalho_ || contado % 1000000 == 0 ||
      !CopiaFluxoNumerico(campo, sizeof bytes, bytes) || std::string(bytes, sizeof bytes) != "000000")
    return false;
  char c[8];
  std::snprintf(c, sizeof c, "%06d", contado % 1000000);
  size_t k = 0;
  while (c[k] == '0') ++k;
  Aviso("dados da impressora com COO 000000 onde a contagem chegou a " + std::string(c) + NoFluxo1(campo + k) +
        ": vale a contagem");
  return true;
}

bool Decodificador::COODosDadosPelaReducao(int32_t lido, int32_t contado, uint64_t campo) {
  constexpr int32_t kCiclo = 1000000;
  if (!marcado_ || !registroAberto_ || registroCortado_ || emCabecalho_ || inicioRegistro_ < kTamanhoMarca ||
      contado % kCiclo == 0 || lido % kCiclo == contado % kCiclo)
    return false;
  char lidoTexto[8], contadoTexto[8];
  std::snprintf(lidoTexto, sizeof lidoTexto, "%06d", lido % kCiclo);
  std::snprintf(contadoTexto, sizeof contadoTexto, "%06d", contado % kCiclo);
  // One digit read otherwise: a byte lost or gained would move the others too.
  size_t k = 0, diferentes = 0;
  for (size_t i = 0; i < 6; ++i)
    if (lidoTexto[i] != contadoTexto[i]) k = diferentes++ == 0 ? i : k;
  if (diferentes != 1) return false;
  std::string r;
  if (!CopiaRestoArquivo(1, inicioRegistro_ - kTamanhoMarca, kJanelaAteReducao, r) ||
      r.compare(0, 3, "\x16\x16\x16") != 0)
    return false;
  // Its own record whole, digits up to the next mark; then the records to the day's reduction.
  const size_t seguinte = r.find("\x16\x16\x16", kTamanhoMarca);
  if (seguinte == std::string::npos || campo + 6 > inicioRegistro_ - kTamanhoMarca + seguinte ||
      !SoDigitos(r, kTamanhoMarca, seguinte - kTamanhoMarca))
    return false;
  int32_t coo = 0, gnf = 0;
  const size_t tipo = AteAReducao(r, seguinte, coo, gnf);
  if (tipo == std::string::npos || static_cast<int32_t>(CampoNumerico(r, tipo + 15, 6)) != (contado + coo + 1) % kCiclo) return false;
  Aviso("dados da impressora com COO " + std::string(lidoTexto) + " onde a contagem chegou a " + contadoTexto +
        ", confirmada pela reducao Z seguinte" + NoFluxo1(campo + k) + ": vale a contagem");
  return true;
}

void Decodificador::AnotaDadosImpressora(const Restituidos& lidos, const Restituidos& contados) {
  if (declaracoesDados_ == nullptr || declaracoesDados_->size() >= 2) return;
  const auto& danos = estado_.Danos;
  // Read whole and in step, its COO and CRZ those counted: the first with nothing damaged
  // before it, the second with nothing but the counters the first left in doubt.
  const bool primeiro = declaracoesDados_->empty();
  const bool limpa = registroAberto_ && !registroCortado_ && !registroDanificado_ && !emCabecalho_ &&
                     !cabecalhoDanificado_ && danos.BytesIgnorados == 0 && danos.FluxoCortado == 0 &&
                     !ressincronia_ && duvida_ == Duvida::Nenhuma && lidos.coo % 1000000 == contados.coo % 1000000 &&
                     lidos.crz % 10000 == contados.crz % 10000 &&
                     (primeiro ? incertos_ == 0 && danos.Avisos.size() == avisosDeclarados_
                               : (incertos_ & ~(kCCF | kGRG | kGNF)) == 0);
  declaracoesDados_->push_back({inicioRegistro_,
                                {lidos.ccf, lidos.grg, lidos.gnf},
                                {contados.ccf, contados.grg, contados.gnf},
                                limpa,
                                {(incertos_ & kCCF) != 0, (incertos_ & kGRG) != 0, (incertos_ & kGNF) != 0},
                                lidos.versao,
                                contados.versao});
  auto& anotada = declaracoesDados_->back();
  anotada.cooDeclarado = lidos.coo % 1000000;
  anotada.cooContado = contados.coo % 1000000;
  anotada.lida = primeiro && registroAberto_ && !registroCortado_ && !registroDanificado_ && !emCabecalho_ &&
                 !cabecalhoDanificado_ && danos.BytesIgnorados == 0 && danos.FluxoCortado == 0 && !ressincronia_ &&
                 duvida_ == Duvida::Nenhuma && lidos.crz % 10000 == contados.crz % 10000 && incertos_ == 0 &&
                 danos.Avisos.size() == avisosDeclarados_;
}

void Decodificador::ConfereVersaoDosDados(Restituidos& lidos, const Restituidos& contados, uint64_t danosAntes) {
  const bool provada = versaoProvada_ && danosAntes == danosNaVersao_;
  versaoProvada_ = false;
  // Read whole and in step: its COO and CRZ those counted, the ECF number the one held.
  if (!registroAberto_ || registroCortado_ || registroDanificado_ || emCabecalho_ || cabecalhoDanificado_ ||
      lidos.campos == 0 || lidos.versao.size() != 6 || lidos.coo % 1000000 != contados.coo % 1000000 ||
      lidos.crz % 10000 != contados.crz % 10000 || lidos.numeroEcf != contados.numeroEcf)
    return;
  const bool seguinte = versaoDanificada_ != 0 && inicioRegistro_ == versaoDanificada_;
  if (lidos.versao != contados.versao) {
    if ((!seguinte && !provada) || contados.versao.size() != 6) return;
    size_t k = 0;
    while (lidos.versao[k] == contados.versao[k]) ++k;
    // The version follows the counters, 52 digits after the flags.
    Aviso("dados da impressora com versao " + Legivel(lidos.versao) + " onde os anteriores dizem " +
          Legivel(contados.versao) + (seguinte ? ", confirmada pelos dados da impressora seguintes" : "") +
          NoFluxo1(lidos.campos + 52 + k) + ": vale a anterior");
    lidos.versao = contados.versao;
  }
  if (seguinte) versaoDanificada_ = 0;
  versaoProvada_ = true;
  danosNaVersao_ = DanosAteAqui();
}

void Decodificador::AplicaContadoresRestituidos() {
  // After the record is settled: settling it ends any doubt the printer data ends.
  if (restituidosIncertos_ == 0) return;
  incertos_ |= restituidosIncertos_;
  firmes_ |= restituidosIncertos_;
  avisados_ |= restituidosIncertos_;
  restituidosIncertos_ = 0;
}

void Decodificador::CorrigeCabecalho(const DecisaoCabecalho& decisao, uint64_t byteCOO) {
  retiraAte_ = decisao.retiraAte;
  dadosDanificados_ = decisao.dadosDanificados;
  dadosPropriosInicio_ = decisao.dadosPropriosInicio;
  versaoDanificada_ = decisao.versaoDanificada;
  dadosProprios_ = static_cast<uint8_t>((decisao.dadosProprios[0] ? kCCF : 0) | (decisao.dadosProprios[1] ? kGRG : 0) |
                                        (decisao.dadosProprios[2] ? kGNF : 0));
  reducaoDanificada_ = decisao.reducaoDanificada;
  reducaoGNFDanificada_ = decisao.reducaoGNFDanificada;
  gnfIncertoAte_ = decisao.gnfIncertoAte;
  auto& c = estado_.Contadores;
  if (gnfIncertoAte_ != 0) {
    // What the header's GNF numbered is withdrawn up to the first reduction, which states one.
    incertos_ |= kGNF;
    firmes_ |= kGNF;
  }
  if (decisao.correcaoGNF != 0) {
    const int32_t lido = c.GNF;
    c.GNF = ((c.GNF + decisao.correcaoGNF) % 1000000 + 1000000) % 1000000;
    char texto[120];
    std::snprintf(texto, sizeof texto, "GNF %06d do cabecalho corrigido para %06d pelas duas primeiras reducoes Z",
                  lido % 1000000, c.GNF);
    Aviso(texto + NoFluxo1(byteCOO + 6));
  }
  // The printer data proved them: the documents they number stand.
  struct Campo {
    int32_t* valor;
    const char* nome;
    uint64_t desvio;  // from the COO's first byte
  };
  const Campo campos[] = {{&c.CCF, "CCF", 18}, {&c.GRG, "GRG", 12}, {&c.GNF, "GNF", 6}};
  for (size_t k = 0; k < std::size(campos); ++k) {
    if (decisao.correcaoDados[k] == 0) continue;
    const Campo& campo = campos[k];
    char lido[8], certo[8], texto[120];
    std::snprintf(lido, sizeof lido, "%06d", *campo.valor % 1000000);
    *campo.valor = ((*campo.valor + decisao.correcaoDados[k]) % 1000000 + 1000000) % 1000000;
    std::snprintf(certo, sizeof certo, "%06d", *campo.valor);
    uint64_t digito = 0;
    while (digito < 6 && lido[digito] == certo[digito]) ++digito;
    std::snprintf(texto, sizeof texto, "%s %s do cabecalho corrigido para %s pelos dados da impressora", campo.nome,
                  lido, certo);
    Aviso(texto + NoFluxo1(byteCOO + campo.desvio + digito));
  }
  if (decisao.correcaoCRZ != 0) {
    // The first reduction, its COO the count, and the next one counted on from it agree: the
    // header's CRZ is the damaged field.
    char lido[8], certo[8], texto[120];
    std::snprintf(lido, sizeof lido, "%04d", c.CRZ % 10000);
    c.CRZ = ((c.CRZ + decisao.correcaoCRZ) % 10000 + 10000) % 10000;
    std::snprintf(certo, sizeof certo, "%04d", c.CRZ);
    uint64_t digito = 0;
    while (digito < 4 && lido[digito] == certo[digito]) ++digito;
    std::snprintf(texto, sizeof texto, "CRZ %s do cabecalho corrigido para %s pelas duas primeiras reducoes Z", lido,
                  certo);
    Aviso(texto + NoFluxo1(byteCOO + 34 + digito));
  }
  const int32_t correcao = decisao.correcao;
  if (correcao == 0) return;
  const int32_t lido = c.COO;
  c.COO = ((c.COO + correcao) % 1000000 + 1000000) % 1000000;
  char texto[120];
  std::snprintf(texto, sizeof texto, "COO %06d do cabecalho corrigido para %06d pelas duas primeiras reducoes Z",
                lido % 1000000, c.COO);
  Aviso(texto + NoFluxo1(byteCOO));
}

namespace {
// The first reduction's CRZ against the count, noted by a first pass when read whole and in
// step: a slip among the header's fields is weighed by it.
std::optional<std::pair<int32_t, int32_t>> primeiroCRZ;
bool crzNotado = false;
// The next reduction's, when the first's CRZ disagreed and its COO agreed: counted on from the
// first's, it shows which of the first and the header's is the damaged field.
std::optional<std::pair<int32_t, int32_t>> segundoCRZ;
bool primeiroCRZComCOO = false;
// The warnings before the first reduction's CRZ was weighed: its own is the only one up to the
// next reduction, or nothing shows the first read whole.
size_t avisosPrimeiroCRZ = 0;
// Without marks: the first pass read the first reduction on as if the header's CRZ were the
// damaged field, and the next one did not show it; passes read again do not.
bool crzRecusado = false;
}  // namespace

namespace {
// Without marks: a first pass read a header whose COO or GNF a slip (or a byte of no digit) left
// in doubt, as one place of it reads them; the first reduction's statement of each, and the
// count it met, noted when read whole. The header's counter is then the one read plus the
// difference, and a place of the slip that reads it so is the slip's.
bool cooCabecalhoEmDuvida = false, gnfCabecalhoEmDuvida = false;
std::optional<std::pair<int32_t, int32_t>> primeiroCOOSemMarcas, primeiroGNFSemMarcas;
bool cooSemMarcasNotado = false, gnfSemMarcasNotado = false;
}  // namespace

bool Decodificador::NotaContadorCabecalhoSemMarcas(bool coo, int32_t declarado, int32_t contado) {
  if (anotados_ == nullptr || !(coo ? cooCabecalhoEmDuvida : gnfCabecalhoEmDuvida) || tipo_ != 2) return false;
  if (std::exchange(coo ? cooSemMarcasNotado : gnfSemMarcasNotado, true)) return false;
  const auto& danos = estado_.Danos;
  const bool limpa = danos.BytesIgnorados == 0 && danos.FluxoCortado == 0 && !registroDanificado_ &&
                     !registroCortado_ && !ressincronia_ && !cabecalhoDanificado_ && duvida_ == Duvida::Nenhuma &&
                     danos.Avisos.empty();
  if (!limpa) return false;
  (coo ? primeiroCOOSemMarcas : primeiroGNFSemMarcas) = std::pair{declarado, contado};
  return true;
}

namespace {
// Without marks, a header's COO or GNF read whole and one digit off: the first reduction read
// whole states it off the count by as much, and the next one read whole, counted on (the COO
// from the first's statement, the GNF from the header's), shows which of the two is damaged.
struct DigitoCabecalhoSemMarcas {
  std::optional<std::pair<int32_t, int32_t>> primeira, segunda;
  size_t avisos = 0;  // the warnings up to the first: none between it and the second
  bool notado = false;
  bool recusado = false;  // the next one did not show the header's digit damaged
  int32_t correcao = 0;   // shown: to add to the header's counter
  bool confirmado = false;  // the first states what the count reached: the header's stands
};
DigitoCabecalhoSemMarcas cooDigitoCabecalho, gnfDigitoCabecalho;
// The warnings the header's reading gave: none after them up to the first reduction.
size_t avisosAposCabecalho = 0;
extern int32_t cooLidoCabecalho, gnfLidoCabecalho;

// Two six-digit counters one digit apart.
bool UmDigitoFora(int32_t a, int32_t b) {
  int diferentes = 0;
  for (int32_t peso = 1; peso < 1000000; peso *= 10) diferentes += a / peso % 10 != b / peso % 10;
  return diferentes == 1;
}
}  // namespace

bool Decodificador::NotaDigitoCabecalhoSemMarcas(bool coo, int32_t declarado, int32_t contado) {
  DigitoCabecalhoSemMarcas& x = coo ? cooDigitoCabecalho : gnfDigitoCabecalho;
  if (anotados_ == nullptr || tipo_ != 2 || x.recusado || x.correcao != 0 ||
      (coo ? cooCabecalhoEmDuvida : gnfCabecalhoEmDuvida))
    return false;
  const auto& danos = estado_.Danos;
  const bool limpa = danos.BytesIgnorados == 0 && danos.FluxoCortado == 0 && !registroDanificado_ &&
                     !registroCortado_ && !ressincronia_ && !cabecalhoDanificado_ && duvida_ == Duvida::Nenhuma;
  if (!std::exchange(x.notado, true)) {
    const int32_t lido = (coo ? cooLidoCabecalho : gnfLidoCabecalho) % 1000000;
    const int32_t certo = ((lido + declarado - contado) % 1000000 + 1000000) % 1000000;
    const bool inteira = limpa && danos.Avisos.size() == avisosAposCabecalho;
    x.confirmado = inteira && declarado % 1000000 == contado % 1000000;
    if (!inteira || x.confirmado || !UmDigitoFora(lido, certo)) return false;
    x.primeira = std::pair{declarado % 1000000, contado % 1000000};
    x.avisos = danos.Avisos.size();
    return true;
  }
  if (x.primeira && !x.segunda && limpa && danos.Avisos.size() == x.avisos)
    x.segunda = std::pair{declarado % 1000000, contado % 1000000};
  return false;
}

bool Decodificador::NotaCRZSemMarcas(int32_t declarado, int32_t contado) {
  if (anotados_ == nullptr || crzRecusado) return false;
  const auto& danos = estado_.Danos;
  const bool limpa = danos.BytesIgnorados == 0 && danos.FluxoCortado == 0 && !registroDanificado_ &&
                     !registroCortado_ && !ressincronia_ && !cabecalhoDanificado_ && duvida_ == Duvida::Nenhuma;
  if (!std::exchange(crzNotado, true)) {
    // Read whole, its COO the count: its own CRZ or the header's is the damaged field, and the
    // next reduction, counted on from this one's, shows which.
    if (!limpa || danos.Avisos.size() != 0 || declarado % 10000 == contado % 10000) return false;
    primeiroCRZ = std::pair{declarado, contado};
    primeiroCRZComCOO = true;
    avisosPrimeiroCRZ = danos.Avisos.size();
    return true;
  }
  if (limpa && danos.Avisos.size() == avisosPrimeiroCRZ && CRZPorConferir()) segundoCRZ = std::pair{declarado, contado};
  return false;
}

void Decodificador::AvisaCRZMalLido(int32_t declarado, int32_t contado) {
  // Its CRZ's field ends where the reading stands; the byte told is its first digit that
  // differs from the count.
  char lido[8], certo[8], texto[200];
  std::snprintf(lido, sizeof lido, "%04d", declarado % 10000);
  std::snprintf(certo, sizeof certo, "%04d", contado % 10000);
  uint64_t digito = 0;
  while (digito < 3 && lido[digito] == certo[digito]) ++digito;
  std::snprintf(texto, sizeof texto,
                "reducao Z com CRZ %06d onde a contagem chegou a %06d, confirmada pela reducao Z seguinte",
                declarado % 1000000, contado % 1000000);
  Aviso(texto + NoFluxo1(PosicaoFluxo(1) - 4 + digito) + ": reducao retirada, os documentos do seu dia ficam");
}

bool Decodificador::CRZPorConferir() {
  if (crzDadosDiscorda && !crzNotado) return true;
  return primeiroCRZComCOO && primeiroCRZ && primeiroCRZ->first % 10000 != primeiroCRZ->second % 10000 &&
         !segundoCRZ;
}

bool Decodificador::ConfereContagem(int32_t declarado, int32_t contado, const char* contador) {
  if (!marcado_) {
    ConfereContagemSemMarcas(declarado, contado, contador);
    return true;
  }
  if (!registroAberto_) return true;
  if (tipo_ == 2 && !std::exchange(reducaoContada_, true)) {
    contadosReducao_ = estado_.Contadores;
    primeiroCRZReducao_ = estado_.PrimeiroCRZ;
    reducaoFirme_ = duvida_ == Duvida::Nenhuma;
  }
  const bool coo = std::strcmp(contador, "COO") == 0;
  const bool primeiraDeclarada = coo && !std::exchange(cooDeclarado_, true);
  const bool crzDeclarado = crzJaDeclarado_;
  if (!coo && tipo_ == 2) {
    crzJaDeclarado_ = true;
    // The next reduction agrees with the count the first one's CRZ replaced: that CRZ was the
    // misread field, and the count is the one before it.
    if (const int32_t desvio = std::exchange(desvioCRZ_, 0);
        desvio != 0 && ((contado - desvio) % 10000 + 10000) % 10000 == declarado % 10000) {
      crzConferido_ = true;
      // (The first pass: the header's CRZ stands, and that one proves nothing of it.)
      if (declaracoes_ != nullptr) {
        primeiroCRZ.reset();
        crzPrimeiraMalLido = true;
      }
      return true;
    }
  }
  if (coo && tipo_ == 2) difCOO_ = ((declarado - contado) % 1000000 + 1000000) % 1000000;
  if (declaracoes_ != nullptr && !coo && tipo_ == 2) {
    const auto& danos = estado_.Danos;
    const bool limpa = danos.BytesIgnorados == 0 && danos.FluxoCortado == 0 && duvida_ == Duvida::Nenhuma &&
                       danos.Avisos.size() == avisosDeclarados_ && !registroDanificado_;
    if (!std::exchange(crzNotado, true)) {
      if (limpa) primeiroCRZ = std::pair{declarado, contado};
      primeiroCRZComCOO = limpa && difCOO_ == 0;
      avisosPrimeiroCRZ = danos.Avisos.size();
    } else if (limpa && difCOO_ == 0 && danos.Avisos.size() == avisosPrimeiroCRZ + 1 && CRZPorConferir()) {
      segundoCRZ = std::pair{declarado, contado};
    }
  }
  if (coo && reducaoDanificada_ != 0 && inicioRegistro_ == reducaoDanificada_) {
    // The header's count is shown right by the next reduction: this one's own COO is the
    // damage. The reduction goes, its day's documents stay, and counting goes on.
    reducaoDanificada_ = 0;
    difCOO_ = 0;
    char texto[200];
    std::snprintf(texto, sizeof texto,
                  "reducao Z com COO %06d onde a contagem chegou a %06d, confirmada pela reducao Z seguinte",
                  declarado % 1000000, contado % 1000000);
    Aviso(texto + NoFluxo1(inicioRegistro_) + ": reducao retirada, os documentos do seu dia ficam");
    RetiraReducaoPeloQueDeclara();
    return false;
  }
  if (declaracoes_ != nullptr && coo && declaracoes_->size() < 2) {
    const auto& danos = estado_.Danos;
    const bool limpa = danos.BytesIgnorados == 0 && danos.FluxoCortado == 0 && duvida_ == Duvida::Nenhuma &&
                       danos.Avisos.size() == avisosDeclarados_;
    // Printer data first restates the count itself: the header's is not used.
    // A printer-data record right after the header that agrees with it proves nothing the
    // header did not; one that disagrees is weighed against the next reduction.
    const bool dados = tipo_ == 1 && declaracoes_->empty();
    declaracoes_->push_back({inicioRegistro_, declarado % 1000000, contado % 1000000,
                             limpa && !(dados && declarado % 1000000 == contado % 1000000), dados});
    // Read on as if the header's COO was the damaged one: the next reduction shows it.
    if (declarado % 1000000 != contado % 1000000 && limpa && declaracoes_->size() == 1) {
      conferencia_ = Conferencia::Discorda;
      return true;
    }
  }
  if (coo && retiraAte_ != 0 && inicioRegistro_ == retiraAte_) {
    retiraAte_ = 0;
    retirados_ = 0;
    if (declarado % 1000000 != contado % 1000000) {
      char texto[160];
      std::snprintf(texto, sizeof texto, "reducao Z com COO %06d onde a contagem chegou a %06d", declarado % 1000000,
                    contado % 1000000);
      Aviso(texto + NoFluxo1(inicioRegistro_) + ": retirados os registros desde o cabecalho");
      conferencia_ = Conferencia::Discorda;
      // Nothing shows whether its own number is the damaged one: what it numbers waits for the
      // next stated count.
      duvidaNoFecho_ = true;
      registroDanificado_ = true;
      if (!registroCortado_) {
        registroCortado_ = true;
        saida_.CortaRegistro();
      }
      return true;
    }
  }
  if (declarado % 1000000 == contado % 1000000) {
    if (!coo && tipo_ == 2) crzConferido_ = true;
    if (coo && tipo_ == 2) cooReducaoConcorda_ = true;
    if (conferencia_ == Conferencia::Nenhuma) conferencia_ = Conferencia::Concorda;
    return true;
  }
  if (!coo && tipo_ == 2 && duvida_ == Duvida::Contagem && cooReducaoConcorda_) {
    // Its COO agrees with the count in doubt: nothing was lost since the damage, a reduction
    // least of all. The CRZ is its own misread field: the reduction goes, the count stays.
    char texto[160];
    std::snprintf(texto, sizeof texto, "reducao Z com CRZ %06d onde a contagem chegou a %06d", declarado % 1000000,
                  contado % 1000000);
    Aviso(texto + NoFluxo1(inicioRegistro_) + ": reducao retirada");
    registroDanificado_ = true;
    if (!registroCortado_) {
      registroCortado_ = true;
      saida_.CortaRegistro();
    }
    return false;
  }
  // Restated counters are the printer's; only a doubt is settled by them.
  if (tipo_ == 1 && coo && dadosDanificados_ != 0 && inicioRegistro_ == dadosDanificados_) {
    // The next reduction agrees with the count from the header: the record's own COO is the
    // damage, and counting goes on from the header's.
    dadosDanificados_ = 0;
    char texto[200];
    std::snprintf(texto, sizeof texto,
                  "dados da impressora com COO %06d onde a contagem chegou a %06d, confirmada pela reducao Z seguinte",
                  declarado % 1000000, contado % 1000000);
    Aviso(texto + NoFluxo1(inicioRegistro_) + ": vale a contagem");
    return false;
  }
  if (tipo_ == 1) {
    if (duvida_ == Duvida::Contagem) conferencia_ = Conferencia::Discorda;
    // The first stated count is weighed before the decode (CorrigeCabecalho).
    if (duvida_ == Duvida::Contagem || primeiraDeclarada || emCabecalho_ || cabecalhoDanificado_ ||
        contado % 1000000 == 0)
      return true;
    // Read in step, it disagrees with a count nothing put in doubt: either its own COO is the
    // damage or documents were lost unseen. Counting goes on, and what it numbers waits for
    // the next reduction's COO: agreeing, those records stand; else they go.
    char texto[200];
    std::snprintf(texto, sizeof texto, "dados da impressora com COO %06d onde a contagem chegou a %06d",
                  declarado % 1000000, contado % 1000000);
    Aviso(texto + NoFluxo1(inicioRegistro_) + ": vale a contagem ate a reducao Z seguinte");
    duvidaNoFecho_ = true;
    return false;
  }
  const bool jaDiscordava = conferencia_ == Conferencia::Discorda;
  conferencia_ = Conferencia::Discorda;
  // Documents were lost or misread unseen, and the counters it does not state with them.
  // With damage seen before it, what was lost there is weighed at the reduction; with none, a
  // record was misread unseen and may have counted as another kind.
  // In doubt, what the count lost is weighed against the records lost since the damage.
  // A reduction withdrawn for a number that disagrees with a count nothing put in doubt: the
  // number it was read with never becomes the count, nor shows a document lost; the next stated
  // count shows which was right.
  const bool contagemFirme = tipo_ == 2 && duvida_ == Duvida::Nenhuma && (coo || crzDeclarado);
  if (coo && !contagemFirme) ContadoresIncertos(duvida_ == Duvida::Contagem ? 0 : kCCF | kGRG, duvida_ == Duvida::Contagem);
  if (jaDiscordava) return !contagemFirme;
  char texto[160];
  std::snprintf(texto, sizeof texto, "reducao Z com %s %06d onde a contagem chegou a %06d", contador,
                declarado % 1000000, contado % 1000000);
  const bool crzDaPrimeira = !coo && tipo_ == 2 && duvida_ == Duvida::Nenhuma && difCOO_ == 0 && !crzDeclarado;
  // The first pass showed its CRZ misread: the count stays.
  const bool crzProvadoMalLido = crzDaPrimeira && declaracoes_ == nullptr && crzPrimeiraMalLido;
  if (crzProvadoMalLido) AvisaCRZMalLido(declarado, contado);
  else if (duvida_ == Duvida::Contagem && tipo_ == 2)
    avisoReducaoEmDuvida_ = texto + NoFluxo1(inicioRegistro_);
  else
    Aviso(texto + NoFluxo1(inicioRegistro_) +
          (duvida_ == Duvida::Contagem ? ": retirados os registros desde o dano" : ": reducao retirada"));
  // Nothing shows whether its own number or the count is the damaged one: counting goes on
  // from it, and what it numbers waits for the next stated count.
  if (coo && tipo_ == 2 && duvida_ == Duvida::Nenhuma) duvidaNoFecho_ = true;
  // Its COO agreed with a count nothing put in doubt, counted from a CRZ a reduction stated (not
  // the header's): no reduction was lost, its CRZ is the misread field and the count stands.
  const bool crzMalLido = !coo && tipo_ == 2 && duvida_ == Duvida::Nenhuma && difCOO_ == 0 && crzDeclarado;
  // Counted from the header's CRZ, which nothing proved: the next reduction shows which was right.
  if (crzDaPrimeira && !crzProvadoMalLido) desvioCRZ_ = declarado - contado;
  registroDanificado_ = true;
  if (!registroCortado_) {
    registroCortado_ = true;
    saida_.CortaRegistro();
  }
  return !crzMalLido && !contagemFirme && !crzProvadoMalLido;
}

void Decodificador::DizEstornosRetirados() {
  if (estornosRetirados_.empty() && deslizadosRetirados_.empty()) return;
  // Told once nothing is held: held items may still be dropped, these may not. One lost
  // unseen was warned of already: its coupon goes however the capture ends.
  for (const auto& [coo, diaEncerrado] : estornosRetirados_) {
    if (esgotada_ && !cortada_ && (coo.empty() || coo[0] != '!')) continue;
    if (coo.size() == 21 && coo[0] == '?') {
      Item(kestro::kItemAlteradoRetirado, {"43", "", diaEncerrado ? "Z" : "", std::string_view(coo).substr(1, 6),
                                           std::string_view(coo).substr(7, 12), std::string_view(coo).substr(19, 2)});
      if (!diaEncerrado) diaIncompleto_ = true;
      continue;
    }
    // One lost unseen ('!'): not a reversal read, only one that may have been.
    if (!coo.empty() && coo[0] == '!') {
      Item(kestro::kItemAlteradoRetirado,
           {kestro::kAlteradoPorEstornoPerdido, std::string_view(coo).substr(1), diaEncerrado ? "Z" : ""});
      if (!diaEncerrado) diaIncompleto_ = true;
      continue;
    }
    // Naming none, with no fiscal coupon of its day kept before it: it changed no document
    // written here.
    if (coo.empty() && marcado_) continue;
    Item(kestro::kItemAlteradoRetirado, {"43", coo, diaEncerrado ? "Z" : ""});
    if (!diaEncerrado) diaIncompleto_ = true;
  }
  estornosRetirados_.clear();
  if (!esgotada_ || cortada_)
    for (const auto& d : deslizadosRetirados_)
      Item(kestro::kItemAlteradoRetirado,
           {kestro::kAlteradoPorTextos, d.coo, d.diaEncerrado ? "Z" : "", std::to_string(d.tipo)});
  deslizadosRetirados_.clear();
}

bool Decodificador::TotaisDoDiaSemRetirados() const {
  return diaIncompleto_ || DocumentosRetiradosPeloConsumidor() != retiradosConsumidor_;
}

bool Decodificador::TotaisSemRetirados() {
  const uint32_t agora = DocumentosRetiradosPeloConsumidor();
  const bool peloConsumidor = std::exchange(retiradosConsumidor_, agora) != agora;
  return diaIncompleto_ || peloConsumidor;
}

void Decodificador::RetiraDuvidosos() {
  for (const std::string& coo : estornosEmDuvida_) estornosRetirados_.push_back({coo, false});
  estornosEmDuvida_.clear();
  retidosAnotados_.clear();
  retidosClasse_.clear();
  retidosTextos_ = anotadosTextos_ = 0;
  if (retidos_ > 0) DiaComRetirada();
  saida_.DescartaRetidos();
  retirados_ += retidos_;
  retidos_ = 0;
  contadoresRetidos_ = 0;
  if (periodoDuvidaTomado_) estado_.VoltaPeriodo(periodoDuvida_);
  periodoDuvidaTomado_ = false;
  if (marcado_) return;
  // What they changed of the printer data goes with them.
  if (std::exchange(dadosRetidosTomados_, false)) estado_.Dados = dadosAntesDosRetidos_;
  // The document held went with them; one let go stays, and the record after it went.
  if (std::exchange(cancelavelRetido_, false)) cancelamentoSemMarcas_ = 0;
  else if (seguidorLido_) SeguidorPerdido();
}

// ---- settling records on the mark after them ----

void Decodificador::VerificaExcesso() {
  if (!saida_.TomaExcesso()) return;
  if (retidos_ > 0) {
    // Held in doubt past what memory is given to them: they go, as unconfirmed.
    Aviso(std::to_string(retidos_) + " registros retidos apos o dano alem do limite" + NoFluxo1(inicioRegistro_) +
          ": retirados");
    RetiraDuvidosos();
  } else {
    Aviso("registro maior que qualquer documento" + NoFluxo1(inicioRegistro_) + ": retirado");
  }
  registroDanificado_ = true;
  Retira(registroAberto_);
}

void Decodificador::FimDeCampos() {
  VerificaExcesso();
  if (!marcado_) {
    // What follows shows whether it ended where it was due; it stays held with the others
    // until their texts are shown in place (its consumer waits for what it has been shown).
    if (!registroAberto_ || registroCortado_) return;
    // One that stated a count that agreed was read in step to its end: the damage is after it.
    if (!TipoSeguinteValido() && conferencia_ != Conferencia::Concorda) {
      registroCortado_ = true;
      saida_.CortaRegistro();
      anteriorRetirado_ = true;
      return;
    }
    ConfereDiaEntreVizinhos();
    if (carimboLido_ && fechamentoRegistro_ != 0) ConfereFechamento();
    if (!registroCortado_ && LiberadoNaConferencia()) LiberaSemMarcas();
    return;
  }
  // Before the consumer is handed the record, and while the next record's stamp is ahead.
  if (!marcaLida_) SaltaRegistroRepetido();
  ConfereOrdemCarimbo();
  ConfereDiaEntreVizinhos();
  if (textosDeslizados_ && leuTextos_ && !marcaLida_) RealinhaDeslizados();
  if (!marcaLida_) {
    marca_ = LeMarcaAposRegistro();
    marcaLida_ = true;
    MarcaAlemDoFim();
    Assenta(registroAberto_);
  }
  // Held in doubt, a record is kept only once the count shows nothing was lost.
  const bool incertos = incertos_ != 0 && (firmes_ != 0 || duvida_ != Duvida::Contagem);
  estado_.ContadoresIncertos = static_cast<uint8_t>((incertos ? incertos_ : 0) | (cdcDoDiaIncerto_ ? kCDC : 0));
}

void Decodificador::MarcaAposCorte() {
  // A stream ran out inside the record just closed: the mark after it, read now, shows
  // whether that end was a misread's (and reading goes on) or the input's.
  if (!marcado_ || !corteNoRegistro_ || marcaLida_) return;
  marca_ = LeMarcaAposRegistro();
  marcaLida_ = true;
  MarcaAlemDoFim();
  Assenta(false);
}

MarcaLida Decodificador::LeMarcaAposRegistro() {
  SaltaRegistroRepetido();
  return LeMarcaSeguinte(fluxo1.c_str(), PosicaoTextos());
}

void Decodificador::ProcuraRegistroRepetido() {
  // A record read twice, its mark included: the copy stands where the next mark is due, of the
  // same type, and repeats the offset of the record's own mark (in a sound capture only a record
  // without texts is followed by that offset, and one with a time stamp of its own still differs
  // in stamp or number; a memory block may follow one like it).
  const MarcaLida& a = marca_;
  if (!marcado_ || !carimboLido_ || a.resultado != MarcaLida::Resultado::Marca || a.saltados != 0 || a.danificada ||
      tipo_ <= 0 || tipo_ > 999)
    return;
  for (;;) {
    const uint64_t onde = PosicaoFluxo(1);
    // Asked again at one place for one record: the answer stands.
    if (onde == repetidoConferido_[0] && a.inicio == repetidoConferido_[1]) return;
    repetidoConferido_ = {onde, a.inicio};
    unsigned char p[kTamanhoMarca + 3];
    if (onde <= a.inicio || onde - a.inicio > 64 * 1024 || !EspiaFluxoNumerico(0, sizeof p, reinterpret_cast<char*>(p)) ||
        std::memcmp(p, "\x16\x16\x16", 3) != 0)
      return;
    const uint32_t valor = static_cast<uint32_t>(p[3]) | static_cast<uint32_t>(p[4]) << 8 |
                           static_cast<uint32_t>(p[5]) << 16 | static_cast<uint32_t>(p[6]) << 24;
    char tipo[4];
    if (valor != a.valor || std::snprintf(tipo, sizeof tipo, "%03d", tipo_) != 3 ||
        std::memcmp(p + kTamanhoMarca, tipo, 3) != 0)
      return;
    const size_t tamanho = static_cast<size_t>(onde - a.inicio);
    std::string lidos;
    if (!CopiaRestoArquivo(1, a.inicio, 2 * tamanho + 3, lidos) || lidos.size() < 2 * tamanho ||
        lidos.compare(0, tamanho, lidos, tamanho, tamanho) != 0 ||
        (lidos.size() > 2 * tamanho && lidos.compare(2 * tamanho, 3, "\x16\x16\x16") != 0) ||
        !PosicionaFluxoNumerico(onde + tamanho))
      return;
    Aviso(std::string("registro ") + tipo + " lido duas vezes" + NoFluxo1(onde) + ": a copia foi descartada");
    // Its texts read twice too: repeated right after them, and the marks ahead land on text
    // starts past the copy. Empty texts alone (their ends) may as well be the next record's
    // first: then the marks ahead must show it, in step only past the copy or up to the end of
    // stream 2 only with it.
    const uint32_t posicao = PosicaoTextos();
    if (fimDosTextos_ != UINT64_MAX || posicao <= a.valor || posicao - a.valor > 64 * 1024) continue;
    const size_t textos = posicao - a.valor;
    const int64_t fisico = static_cast<int64_t>(posicao) + DesvioFluxoAlfanumerico();
    std::string dois;
    if (fisico < static_cast<int64_t>(textos) || !CopiaRestoArquivo(2, fisico - textos, 2 * textos, dois) ||
        dois.size() != 2 * textos || dois.compare(0, textos, dois, textos, textos) != 0)
      continue;
    const TextosNasMarcas copiados = ConfereTextosNasMarcas(fluxo1.c_str(), static_cast<int64_t>(textos), 16);
    const TextosNasMarcas emPasso = ConfereTextosNasMarcas(fluxo1.c_str(), 0, 16);
    const bool vazios = dois.find_first_not_of('\xff', textos) == std::string::npos;
    if (copiados.falhou || (copiados.conferidas < 2 && !copiados.noFim) ||
        (vazios && !emPasso.falhou && !(copiados.noFim && !emPasso.noFim)))
      continue;
    DesviaFluxoAlfanumerico(static_cast<int64_t>(textos));
    if (!PosicionaFluxoAlfanumerico(posicao)) {
      DesviaFluxoAlfanumerico(-static_cast<int64_t>(textos));
      continue;
    }
    Aviso(std::string("textos do registro ") + tipo + " lidos duas vezes em " + kMembro2 + ", byte " +
          std::to_string(fisico) + ": a copia foi descartada");
  }
}

const MarcaLida& Decodificador::MarcaSeguinte() {
  if (!marcaLida_) {
    marca_ = LeMarcaAposRegistro();
    MarcaAlemDoFim();
    const uint32_t posicao = PosicaoTextos();
    // The mark stands where it was due and points where the texts read end: nothing to
    // settle but the record, which goes on to the consumer.
    if (marca_.resultado == MarcaLida::Resultado::Marca && marca_.saltados == 0 && !marca_.danificada &&
        (marca_.valor == posicao || marca_.valor == 0) && desvioNaMarca_ == 0 && !desacordo_ && !emCabecalho_ &&
        pendentes_ == 0 && !cabecalhoPendente_ && duvida_ == Duvida::Nenhuma && incertos_ == 0) {
      LiberaOuRetemCancelavel();
    } else {
      Assenta(false);
    }
  }
  marcaLida_ = false;
  return marca_;
}

void Decodificador::Confirma() {
  if (!avisoReducaoEmDuvida_.empty()) [[unlikely]] DizReducaoEmDuvida();
  bool tipoMostrado = true;
  uint8_t naoMostrados = 0;
  if ((registroAberto_ || reducaoPelaImagem_) && tipo_ == 2) {
    reducaoEmPasso_ = true;
    tipoMostrado = GNFMostraTipo();
    if (incertos_ != 0 && marcado_) naoMostrados = ProvaContadores();
  }
  if (duvida_ != Duvida::Nenhuma) {
    // Those held on a mark that disagreed: of a type not known here.
    if (pendentes_ > 0) contadoresRetidos_ = kTodos;
    retidos_ += static_cast<uint64_t>(pendentes_);
    estornosEmDuvida_.insert(estornosEmDuvida_.end(), estornosPendentes_.begin(), estornosPendentes_.end());
  }
  estornosPendentes_.clear();
  pendentes_ = 0;
  cabecalhoPendente_ = false;
  if (emCabecalho_ || duvida_ == Duvida::Nenhuma) {
    // A reduction whose count disagreed with no damage seen before it is withdrawn alone;
    // counting goes on from the numbers it states.
    if (!emCabecalho_ && incertos_ != 0 && !registroCortado_ && (tipo_ == 1 || tipo_ == 20)) {
      FimDaDuvida("leitura retomada nos dados da impressora");
      return;
    }
    if (emCabecalho_) saida_.LiberaRegistros();
    else LiberaOuRetemCancelavel();
    return;
  }
  if (tipo_ == 1 && !registroCortado_) {
    // A printer-data record read whole: the counters and the day start again from it.
    // In doubt it is not weighed against the counters it restates: those held numbered by
    // one still unknown go.
    if (duvida_ == Duvida::Contagem && conferencia_ != Conferencia::Discorda && (contadoresRetidos_ & incertos_) != 0) {
      EstornoPossivelPerdido(inicioDuvida_);
      RetiraDuvidosos();
    }
    if (duvida_ == Duvida::Contagem && conferencia_ == Conferencia::Discorda) {
      Aviso("dados da impressora com COO diferente da contagem" + NoFluxo1(inicioRegistro_) +
            ": retirados os registros desde o dano");
      EstornoPossivelPerdido(inicioDuvida_);
      RetiraDuvidosos();
    }
    FimDaDuvida("leitura retomada nos dados da impressora");
    return;
  }
  if (duvida_ == Duvida::Contagem && conferencia_ == Conferencia::Concorda && !tipoMostrado) {
    // The COO agrees, the GNF (or the CRZ) does not show the misread record was of the kind
    // its type says: those numbered since the damage may be numbered wrong.
    char texto[160];
    if (gnfDeclarado_ == 0)
      std::snprintf(texto, sizeof texto, "reducao Z sem GNF");
    else if (difGNF_ != difCOO_)
      std::snprintf(texto, sizeof texto, "reducao Z com GNF %06d onde a contagem chegou a %06d", gnfDeclarado_,
                    (gnfDeclarado_ - difGNF_ + 1000000) % 1000000);
    else
      std::snprintf(texto, sizeof texto, "reducao Z sem CRZ");
    Aviso(texto + NoFluxo1(inicioRegistro_) + ": retirados os registros desde o dano");
    EstornoPossivelPerdido(inicioDuvida_);
    RetiraDuvidosos();
    FimDaDuvida("contagem retomada na reducao Z");
    return;
  }
  if (duvida_ == Duvida::Contagem && conferencia_ == Conferencia::Concorda && (contadoresRetidos_ & naoMostrados) != 0) {
    // The COO agrees, but a counter those held are numbered by may have lost a step before them.
    EstornoPossivelPerdido(inicioDuvida_);
    RetiraDuvidosos();
    FimDaDuvida("contagem conferida na reducao Z");
    return;
  }
  if (duvida_ == Duvida::Contagem && conferencia_ == Conferencia::Concorda) {
    // The count stated agrees: no document was lost unseen, those held were numbered right.
    // Every record that steps CCF, GNF, GRG or CDC steps the COO: when what was lost stepped
    // nothing as it was read, none of them was lost either.
    FimDaDuvida(reducaoPelaImagem_ ? "contagem conferida na reducao Z danificada e na memoria fiscal"
                                   : "contagem conferida na reducao Z");
    return;
  }
  if (duvida_ == Duvida::Contagem && conferencia_ == Conferencia::Discorda) {
    // Documents were lost unseen: those numbered since the damage are withdrawn, and counting
    // goes on from the numbers the reduction states.
    EstornoPossivelPerdido(inicioDuvida_);
    RetiraDuvidosos();
    FimDaDuvida("contagem retomada na reducao Z");
    return;
  }
  // Read in step, numbered by a count still in doubt: held until the count is stated.
  if (!registroCortado_) contadoresRetidos_ |= ContadoresDoTipo(tipo_);
  if (registroAberto_) {
    retemNoFecho_ = true;
  } else if (!registroCortado_) {
    ++retidos_;
    RetemEstorno();
    saida_.RetemConfirmados();
  }
}

bool Decodificador::ReducaoProvadaPelaImagem() const {
  if (!marcado_ || tipo_ != 2 || semTipo_ || duvida_ != Duvida::Contagem || conferencia_ != Conferencia::Concorda ||
      !crzConferido_ || !cooReducaoConcorda_ || gnfDeclarado_ == 0 || difGNF_ != 0)
    return false;
  // The damaged record's own COO, CRZ and GNF agree with the count in doubt (a byte lost among
  // them shifts the ones after it); the image, apart from the tape, shows the printer made that
  // reduction at that COO.
  const int32_t crz = estado_.Contadores.CRZ % 10000, coo = estado_.Contadores.COO % 1000000;
  const auto& reducoes = kestro::NaoFiscaisImagemAtuais();
  return std::any_of(reducoes.begin(), reducoes.end(), [&](const kestro::NaoFiscalDaImagem& z) {
    return z.crz % 10000 == crz && z.coo % 1000000 == coo;
  });
}

void Decodificador::DizReducaoEmDuvida() {
  if (!avisoReducaoEmDuvida_.empty())
    Aviso(std::exchange(avisoReducaoEmDuvida_, {}) + ": retirados os registros desde o dano");
}

void Decodificador::EstornoPossivelPerdido(uint64_t onde) {
  // What was lost unseen may have reversed a payment of the day's last coupon: written as
  // read, that coupon would not be the one the printer recorded.
  const bool estorno = std::exchange(estornoNaDuvida_, false);
  if (!std::exchange(cupomAntesDaDuvida_, false) || !estorno || (esgotada_ && !cortada_)) return;
  Aviso("registros perdidos" + NoFluxo1(onde) +
        " e seguintes podem conter um estorno de pagamento: o ultimo cupom fiscal antes deles e retirado");
  // Named: the consumer may have the coupons read in step since by the time it is told, and
  // one withdrawn already (with its lost cancellation) takes no earlier one along.
  char coo[8];
  std::snprintf(coo, sizeof coo, "%06d", cooCupomAntesDaDuvida_ % 1000000);
  estornosRetirados_.push_back({std::string("!") + coo, false});
}

void Decodificador::RetemEstorno() {
  // Held in doubt, it may be withdrawn with the others: the document it changed then goes too.
  if (estornoFechado_) estornosEmDuvida_.push_back(EstornoAlterou());
}

std::string Decodificador::EstornoAlterou() const {
  // The day's last fiscal coupon before it, known as it is read: the consumer hears of its
  // withdrawal later, after other coupons, and the name it read may be the damage. With no
  // such coupon, what else it states finds the document it changed ('?' marks them).
  if (estornoDeNenhum_) return {};
  if (cupomNoDia_) {
    char texto[8];
    std::snprintf(texto, sizeof texto, "%06d", cooCupomNoDia_ % 1000000);
    return texto;
  }
  if (cooEstornado_.empty() && estornoDeclarado_.size() == 20) return "?" + estornoDeclarado_;
  return cooEstornado_;
}

void Decodificador::FimDaDuvida(const char* onde) {
  if (retirados_ > 0)
    Aviso(std::to_string(retirados_) + " registros retirados apos o dano; " + onde + NoFluxo1(inicioRegistro_));
  retirados_ = 0;
  estornosEmDuvida_.clear();
  estornoNaDuvida_ = false;
  duvida_ = Duvida::Nenhuma;
  contadoresRetidos_ = 0;
  tipoPeloGNF_ = tipoPeloCRZ_ = false;
  if (tipo_ == 1 || tipo_ == 20) incertos_ = firmes_ = avisados_ = 0;
  retidos_ = 0;
  periodoDuvidaTomado_ = false;
  anteriorRetido_ = false;
  saida_.LiberaRegistros();
}

void Decodificador::LiberaOuRetemCancelavel() {
  if (!registroAberto_ && !registroCortado_ && Cancelavel(tipo_)) {
    // Its cancellation, when it has one, is the next record: it waits for that one's type.
    saida_.RetemConfirmados();
    anteriorRetido_ = true;
    cooRetido_ = estado_.Contadores.COO;
    tipoRetido_ = tipo_;
    diaRetido_ = carimboLido_ ? diaRegistro_ : 0;
    diaAntesRetido_ = diaAntesRegistro_;
    carimboRetido_ = ondeCarimbo_;
    return;
  }
  anteriorRetido_ = false;
  saida_.LiberaRegistros();
}

void Decodificador::ConfereDia(uint32_t dia, uint64_t onde) {
  // The clock may be set under intervention and after a counters reset.
  const bool acerto = AcertaRelogio(tipo_);
  diaRegistro_ = dia;
  ondeCarimbo_ = onde;
  diaAntesRegistro_ = acerto ? 0 : diaUltimo_;
  if (!registroCortado_) diaUltimo_ = acerto ? 0 : dia;
}

namespace {
// A document is dated within the days of the records around it when they agree.
bool DiaForaDosVizinhos(uint32_t antes, uint32_t dia, uint32_t seguinte) {
  return antes <= seguinte && (dia > seguinte || dia < antes);
}
}  // namespace

bool Decodificador::CarimboAposTipo(int tipo, uint64_t& carimbo) const {
  // Where the next record's own time stamp stands: first, or after its opening sub-code.
  size_t desvio = 0;
  switch (tipo) {
    case 29: case 39: case 41: case 42: case 43: case 48: case 49: case 57: case 58: case 420: case 570: case 1058: break;
    case 2: case 26: case 38: case 45: case 62: desvio = 2; break;
    default: return false;
  }
  char campo[12];
  if (!EspiaFluxoNumerico(0, desvio + 10, campo) || (desvio != 0 && (campo[0] != '0' || campo[1] != '1')))
    return false;
  carimbo = 0;
  for (size_t i = desvio; i < desvio + 10; ++i) {
    if (static_cast<unsigned char>(campo[i] - '0') > 9) return false;
    carimbo = carimbo * 10 + static_cast<uint64_t>(campo[i] - '0');
  }
  return true;
}

bool Decodificador::ForaDosDias(int tipo) {
  if (diaRetido_ == 0 || diaAntesRetido_ == 0) return false;
  uint64_t carimbo = 0;
  if (!CarimboAposTipo(tipo, carimbo)) return false;
  return DiaForaDosVizinhos(diaAntesRetido_, diaRetido_, static_cast<uint32_t>(carimbo / 86400));
}

void Decodificador::ConfereDiaEntreVizinhos() {
  switch (tipo_) {
    case 41: case 42: case 57: case 58: case 570: break;
    // Without marks nothing else weighs a document's date against the record after it on the
    // detail tape (the Z report weighs its stamps in its first pass). The printer data's time
    // and the reduction's date are weighed on their own; the clock may be set under
    // intervention.
    case 1: case 2: case 65: return;
    default:
      if (marcado_ || AcertaRelogio(tipo_) || julgamento_ != nullptr || julgado_ != nullptr) return;
  }
  if (!registroAberto_ || registroCortado_ || esgotada_ || !carimboLido_) return;
  // The record kept before it (without marks, the latest read) and the next one, its mark or
  // its type read ahead.
  const uint64_t anterior = marcado_ ? carimboAnterior_ : ultimoCarimbo_;
  uint64_t seguinte = 0;
  if (anterior == 0 || (!marcado_ && !TipoSeguinteValido()) || !CarimboSeguinte(seguinte)) return;
  const uint64_t carimbo = carimboRegistro_;
  const auto dia = [](uint64_t c) { return static_cast<uint32_t>(c / 86400); };
  if (!DiaForaDosVizinhos(dia(anterior), dia(carimbo), dia(seguinte))) return;
  // Within the minutes the clock may be put right by, across midnight, it is the clock's.
  if (dia(carimbo) < dia(anterior) ? carimbo + kAjusteRelogio >= anterior : carimbo <= seguinte + kAjusteRelogio)
    return;
  RetiraPorCarimbo("data fora dos dias dos registros que o cercam", ondeCarimbo_);
  if (marcado_) diaUltimo_ = dia(anterior);
}

void Decodificador::ConfereSeguinte(int tipo) {
  cancelamentoPossivel_ = 0;
  if (!anteriorRetido_) return;
  if (Cancela(tipo)) {
    // A fiscal coupon's cancellation after a non-fiscal voucher, or the other way round: one
    // of the two types was misread, and what the cancellation counted with it.
    if ((tipo == 39) != (tipoRetido_ == 38)) {
      porValor_ = false;
      RetiraCancelado(InicioTipo() - 3, "o cancelamento seguinte e de outro tipo de documento");
      retiraProximo_ = true;
      cancelamentoTrocado_ = true;
      ContadoresIncertos(kCCF | kGRG);
      Duvidosa();
    } else if (ForaDosDias(tipo)) {
      // Its cancellation, read whole, is the printer's: it stays, cancelling a document gone.
      const bool porValor = std::exchange(porValor_, true);
      RetiraCancelado(carimboRetido_, "data fora dos dias dos registros que o cercam");
      porValor_ = porValor;
      diaUltimo_ = diaAntesRetido_;
      carimboAnterior_ = carimboAntesDoAnterior_;
    }
    return;
  }
  if (ForaDosDias(tipo)) {
    const bool porValor = std::exchange(porValor_, true);
    RetiraCancelado(carimboRetido_, "data fora dos dias dos registros que o cercam");
    porValor_ = porValor;
    diaUltimo_ = diaAntesRetido_;
    carimboAnterior_ = carimboAntesDoAnterior_;
    return;
  }
  // Let go on this record's type: should the record prove misread, it may have been the
  // cancellation, and the document goes after all.
  cancelamentoPossivel_ = tipoRetido_ == 26 ? 29 : 39;
  anteriorRetido_ = false;
  saida_.LiberaRegistros();
}

void Decodificador::DizCancelamentoPossivel(int cancelamento) {
  Item(kestro::kItemAlteradoRetirado, {std::to_string(cancelamento)});
  // The document it names was let go: the item goes after it even when the records read from
  // here on are held in doubt and withdrawn later.
  if (retidos_ == 0 && !anteriorRetido_) saida_.LiberaRegistros();
}

void Decodificador::SegueCancelavel() {
  if (marcado_ || segueSemTextos_) return;
  const bool cancelavelUltimo = std::exchange(cancelavelUltimo_, false);
  seguidorUltimo_ = false;
  if (registroCortado_) {
    // Withdrawn right after the document: a cancellation, or a record misread in stream 1 (its
    // type with it), may have cancelled it. One withdrawn in step for its values, for its
    // texts or for its day is of the type it reads.
    if (cancelamentoSemMarcas_ == 0 || seguidorLido_) return;
    if (alteradoDito_) cancelamentoSemMarcas_ = 0;  // the consumer was told already
    else if (Cancela(tipo_) || (semTipo_ && TipoPodeCancelar()) ||
             (registroDanificado_ && !RetiradoEmPasso() && !reducaoSemDia_ && !CupomNoDano() && !tipoAntesDoDano_))
      SeguidorPerdido();
    else cancelamentoSemMarcas_ = 0;
    return;
  }
  // A register steps no COO: the document still waits for the record after it.
  if (fechadoSemDocumento_ && !Cancela(tipo_)) {
    cancelavelUltimo_ = cancelavelUltimo;
    return;
  }
  if (tipo_ == 26 || tipo_ == 38 || tipo_ == 41 || tipo_ == 57) {
    cancelamentoSemMarcas_ = tipo_ == 26 ? 29 : 39;
    cancelavelRetido_ = cancelavelUltimo_ = true;
    seguidorLido_ = false;
    return;
  }
  if (cancelamentoSemMarcas_ != 0 && !seguidorLido_) seguidorLido_ = seguidorUltimo_ = true;
}

bool Decodificador::TipoPodeCancelar() const {
  if (!semTipo_ || tipoNoLugar_.size() != 3) return true;
  // Its other characters stand as written: one cancelling type must read them.
  for (const char* c : {"029", "030", "039"}) {
    bool le = true;
    for (size_t i = 0; i < 3 && le; ++i)
      le = static_cast<unsigned char>(tipoNoLugar_[i] - '0') > 9 || tipoNoLugar_[i] == c[i];
    if (le) return true;
  }
  return false;
}

void Decodificador::SeguidorPerdido() {
  const int cancelamento = std::exchange(cancelamentoSemMarcas_, 0);
  seguidorLido_ = seguidorUltimo_ = cancelavelUltimo_ = cancelavelRetido_ = false;
  if (cancelamento == 0) return;
  // Told after the open record ends, which could take the item along.
  if (registroAberto_) cancelamentoNoFecho_ = cancelamento;
  else DizCancelamentoPossivel(cancelamento);
}

void Decodificador::RetiraCancelado(uint64_t onde, const char* porque) {
  if (!anteriorRetido_) return;
  anteriorRetido_ = false;
  char texto[160];
  std::snprintf(texto, sizeof texto, "documento COO %06d retirado: %s", cooRetido_ % 1000000, porque);
  Aviso(texto + NoFluxo1(onde));
  saida_.DescartaRetidos();
  if (coosRetirados_.size() == 64) coosRetirados_.erase(coosRetirados_.begin());
  coosRetirados_.push_back({cooRetido_ % 1000000, porValor_});
  if (porValor_) diaIncompleto_ = true;
  else DiaComRetirada();
}

void Decodificador::Retira(bool registroAberto) {
  // Held on a mark that disagreed, and nothing showed which was damaged.
  if (pendentes_ > 0 || cabecalhoPendente_) DizDivergencia(false, false);
  if (emCabecalho_ || cabecalhoPendente_) cabecalhoDanificado_ = true;
  // Read as no document, it took none from the day unless the count shows one was lost.
  if (pendentes_ > 0 || estado_.Contadores.COO != cooAbertura_) DiaComRetirada();
  for (const std::string& coo : estornosPendentes_) estornosRetirados_.push_back({coo, false});
  estornosPendentes_.clear();
  if (pendentes_ > 0) {
    // Back to before the first record held; one still open restores from there at its close.
    estado_.VoltaPeriodo(periodoPendente_);
    retirados_ += static_cast<uint64_t>(pendentes_);
  }
  if (!emCabecalho_ && !registroCortado_) {
    if (registroAberto) {
      registroCortado_ = true;  // counted at its close
      saida_.CortaRegistro();
    } else {
      RestauraPeriodo();
      DesfazDadosImpressora();
      ++retirados_;
      registroCortado_ = true;
      cupomNoDia_ = cupomAntesDoRegistro_;
    }
  }
  saida_.DescartaRegistros();
  if (Cancela(tipo_)) {
    porValor_ = false;
    RetiraCancelado(inicioRegistro_);
  }
  // Read out of step, the COO it names is no more than its other fields: it changed the day's
  // last fiscal coupon before it, or, with none known, the consumer takes the usual document.
  if (registroAberto) cooEstornado_.clear();
  else if (std::exchange(estornoRetiradoNoFecho_, false) && !estornosRetirados_.empty())
    estornosRetirados_.back().first = cupomNoDia_ ? EstornoAlterou() : std::string();
  // Misread right after a document that let go on its type: the consumer withdraws that one.
  // One read as a reduction whose CRZ and COO both agree with the count was that reduction,
  // not a cancellation misread.
  const bool reducaoProvada = tipo_ == 2 && ((crzConferido_ && cooReducaoConcorda_) || ReducaoUmByteFora());
  if (const int cancelamento = std::exchange(cancelamentoPossivel_, 0);
      cancelamento != 0 && pendentes_ == 0 && !emCabecalho_ && !esgotada_ && !reducaoProvada) {
    char texto[128];
    std::snprintf(texto, sizeof texto, "documento COO %06d retirado: o registro seguinte, mal lido, pode ser o seu cancelamento",
                  cooRetido_ % 1000000);
    Aviso(texto + NoFluxo1(inicioRegistro_));
    DiaComRetirada();
    if (registroAberto) cancelamentoNoFecho_ = cancelamento;
    else DizCancelamentoPossivel(cancelamento);
  }
  pendentes_ = 0;
  cabecalhoPendente_ = false;
  anteriorPerdido_ = true;
  if (!registroAberto) carimboRetirado_ = ondeCarimbo_;
  // Out of step: not withdrawn for a value alone.
  porValor_ = anteriorPorValor_ = false;
  if (!registroAberto && !emCabecalho_) AnotaCOORetirado(false);
  Duvidosa();
}

namespace {
// Where the first pass found the first mark right about the end of the header's texts, which
// were read to another end (0: not found so).
uint32_t fimTextosCabecalhoProvado = 0;
// Bytes the first pass found lost or made in the header's texts: the marks ahead stand that far
// off in stream 2 (0: none).
int64_t desvioTextosCabecalho = 0;
// Marks that disagreed with the texts read before them which the first pass found right: the
// record after each, read from its offset, has its texts end on its own mark (stream-1 offset
// of the mark, its value).
std::vector<std::pair<uint64_t, uint32_t>> marcasProvadas;

// Whether as many texts as stream 2 holds from `de` up to `ate` (offsets as the marks count
// them), read from `desde`, end right at `fim`.
bool MesmosTextosAte(uint32_t de, uint32_t ate, uint32_t desde, uint32_t fim) {
  constexpr uint32_t kMaximo = 1 << 20;
  if (ate < de || fim < desde || ate - de > kMaximo || fim - desde > kMaximo) return false;
  const int64_t emArquivo = DesvioFluxoAlfanumerico();
  std::string lidos, outros;
  if (!CopiaRestoArquivo(2, de + emArquivo, ate - de, lidos) || lidos.size() != ate - de ||
      !CopiaRestoArquivo(2, desde + emArquivo, fim - desde, outros) || outros.size() != fim - desde)
    return false;
  const auto fins = [](const std::string& s) { return std::count(s.begin(), s.end(), '\xFF'); };
  return fins(lidos) == fins(outros) && (outros.empty() || outros.back() == '\xFF');
}

// Whether texts read from `inicio` up to `posicao` ran past the next record's offset `valor`
// by one text end lost among them: a byte that is an end but for one bit, right before the
// offset (naMarca, then) or the only one among the texts before it, and the text read across
// the offset ends where the reading stopped. (A mark's offset damaged to fall on or inside the
// record's last text would rarely find such a byte there.)
bool FimPerdidoAntesDaMarca(uint32_t inicio, uint32_t posicao, uint32_t valor, bool& naMarca) {
  constexpr uint32_t kMaximo = 1 << 20;
  if (valor <= inicio || posicao <= valor || posicao - inicio > kMaximo) return false;
  const int64_t emArquivo = DesvioFluxoAlfanumerico();
  std::string lidos;
  if (!CopiaRestoArquivo(2, inicio + emArquivo, posicao - inicio, lidos) || lidos.size() != posicao - inicio)
    return false;
  const size_t marca = valor - inicio;
  if (lidos.find('\xFF', marca) != lidos.size() - 1) return false;
  const auto quaseFim = [](char c) { return std::popcount(static_cast<unsigned char>(c)) == 7; };
  naMarca = quaseFim(lidos[marca - 1]);
  return naMarca || (lidos[marca - 1] == '\xFF' &&
                   std::count_if(lidos.begin(), lidos.begin() + static_cast<int64_t>(marca), quaseFim) == 1);
}
}  // namespace

bool Decodificador::TextosDanificadosAntesDaMarca(uint64_t marca, uint32_t valor) {
  if (Passagem() == 1 || lendoCabecalho_ || !registroAberto_) return false;
  // Its own texts out of place show the damage in them, not in the mark: the mark stands, a
  // few bytes off, where the marks from it on land on text starts. (With a record held on the
  // last mark, they may have been read from the wrong place.)
  const auto desdeAMarca = [&] {
    return deslizadosNoRegistro_ == inicioRegistro_ && !desacordo_ &&
           std::abs(static_cast<int64_t>(valor) - PosicaoFluxoAlfanumerico()) <= kDesvioTextos &&
           TextosNoLugarPelasMarcas(fluxo1.c_str());
  };
  // A text end lost among its texts made it read the next record's first: the marks from
  // this one on, in place, show the mark sound.
  const auto fimNaMarca = [&] {
    bool naMarca = false;
    if (desacordo_ || !FimPerdidoAntesDaMarca(inicioTextos_, PosicaoFluxoAlfanumerico(), valor, naMarca)) return false;
    const TextosNasMarcas r = ConfereTextosNasMarcas(fluxo1.c_str(), 0, 16, naMarca ? valor : 0);
    return !r.falhou && (r.conferidas >= 3 || r.noFim);
  };
  if (std::find(marcasProvadas.begin(), marcasProvadas.end(), std::pair{marca, valor}) == marcasProvadas.end() &&
      !desdeAMarca() && !fimNaMarca())
    return false;
  if (!registroCortado_) {
    const uint32_t fim = std::max(PosicaoFluxoAlfanumerico(), valor);
    const int64_t emArquivo = DesvioFluxoAlfanumerico();
    char texto[64];
    std::snprintf(texto, sizeof texto, "registro %03d retirado: dano em ", tipo_ % 1000);
    Aviso(texto + std::string(kMembro2) + ", bytes " + std::to_string(inicioTextos_ + emArquivo) + " a " +
          std::to_string(fim + emArquivo - 1) + "; os textos seguintes foram realinhados pela marca");
  }
  Danifica();
  textosDeslizados_ = false;
  PosicionaFluxoAlfanumerico(valor);
  return true;
}

void Decodificador::Ressincroniza() {
  using R = MarcaLida::Resultado;
  MarcaLida& m = marca_;
  const bool cortado = std::exchange(corteNoRegistro_, false);
  // A record read as another, longer one ran on past its own mark (to a later one, or to the
  // input's end): reading picks up again at the first mark after its type, and only it is lost.
  const bool alem = m.saltados > 0 && !m.pareciaMarca && (m.saltouDigito || m.resultado == R::SemMarca) &&
                    m.resultado != R::Fim;
  // Once for the record opened last: a mark read where no record was opened (a type 0) has
  // nothing of its own to go back to.
  if (!std::exchange(ressincronizavel_, false) || semTipo_ || !(alem || cortado)) return;
  const uint64_t desde = inicioRegistro_ + 3;
  MarcaLida achada;
  if (MarcaAntes(fluxo1.c_str(), desde, m.inicio, inicioTextos_, achada)) {
    achada.saltados = std::max<uint64_t>(achada.inicio - desde, 1);
    achada.inicio -= achada.saltados;
    achada.saltouDigito = true;
    m = achada;
  } else if (!alem || m.resultado != R::Marca || m.valor < inicioTextos_) {
    // Stream 2 ran out inside a record whose stream-1 bytes go on past its fields to the end,
    // with no mark: the record was misread, and that end of stream 2 was the misread's.
    auto& danos = kestro::EstadoMFD().Danos;
    if (cortado && alem && m.resultado == R::SemMarca && danos.FluxoCortado == 2 && fluxoCortadoAntes_ == 0) {
      danos.FluxoCortado = 0;
      danos.ByteCorte = byteCorteAntes_;
    }
    return;
  }
  if (cortado) {
    // The end it met was the misread's, not the input's.
    esgotada_ = false;
    DefineFimDaEntrada(false);
    auto& danos = kestro::EstadoMFD().Danos;
    danos.FluxoCortado = fluxoCortadoAntes_;
    danos.ByteCorte = byteCorteAntes_;
  }
}

void Decodificador::Assenta(bool emPasso) {
  using R = MarcaLida::Resultado;
  const MarcaLida& m = marca_;
  if (!emCabecalho_) Ressincroniza();
  if (const int64_t desvio = std::exchange(desvioNaMarca_, 0); desvio != 0 && m.resultado == R::Marca) {
    // The record before it was withdrawn for bytes lost or made in its texts: the texts after
    // them stand that far off in the file, from where this mark says.
    DesviaFluxoAlfanumerico(desvio);
    PosicionaFluxoAlfanumerico(m.valor);
  }
  if (emPasso && leuTextos_ && !emCabecalho_ && !desacordo_ && m.resultado == R::Marca && m.saltados == 0 &&
      m.valor != 0 && m.valor != PosicaoTextos())
    TextosDanificadosAntesDaMarca(m.inicio, m.valor);
  const uint32_t posicao = PosicaoTextos();
  if (m.resultado == R::Corte && m.saltados > 0) {
    // A piece of a mark at the end: the input was cut after the record, which is whole. A
    // digit there may be the record's own: it is withdrawn below.
    if (m.saltouDigito && !emCabecalho_ && !semTipo_) esgotada_ = true;
    else AnotaCorte(1);
  }
  if (m.curta || m.longa) {
    // A byte is lost or made: told even in doubt.
    Aviso(std::string("marca de sincronismo com 1 byte a ") + (m.curta ? "menos" : "mais") + " em " + kMembro1 +
          ", bytes " + std::to_string(m.inicio) + " a " + std::to_string(m.inicio + (m.curta ? 5 : 7)) +
          ": lida no lugar");
  } else if (m.danificada && duvida_ == Duvida::Nenhuma) {
    Aviso("marca de sincronismo danificada" + NoFluxo1(m.inicio));
  }

  // Whether the record (or the header) ended where the mark was due, whether the mark's offset
  // can check where its texts ended, and whether it agrees.
  bool emOrdem = true, verificado = false, concorda = true, fimDeslocado = false;
  switch (m.resultado) {
    case R::Marca:
      emOrdem = m.saltados == 0 || m.pareciaMarca;
      verificado = m.saltados == 0;
      concorda = m.valor == 0 || m.valor == posicao;
      break;
    case R::Fim:
      // Texts left after the last record are told at the end; they settle a doubt only. Texts
      // that ran to the end of stream 2 a few bytes off the mark held: bytes were lost or made
      // in them (a damaged offset is seldom that near).
      verificado = true;
      fimDeslocado = desacordo_ && !divergencia_.cabecalho && RestoFluxoAlfanumerico() == 0 &&
                     std::abs(static_cast<int64_t>(divergencia_.valor) - divergencia_.posicao) <= kDesvioTextos;
      concorda = !desacordo_ || (RestoFluxoAlfanumerico() == 0 && !fimDeslocado);
      break;
    case R::SemMarca:
      emOrdem = m.pareciaMarca;
      ignorouResto_ = true;
      break;
    case R::Corte:
      emOrdem = m.saltados == 0 || !m.saltouDigito;
      break;
  }
  if (!emOrdem) DeclaracoesMalLidas();
  // Realigned on the mark's offset unless the decoder's own position is the one kept.
  bool segueMarca = true;
  // The bytes skipped were a reduction's, proved by what it states: no reversal among them.
  bool reducaoNoTrecho = false;
  const bool desacordoAntes = std::exchange(desacordo_, false);
  // The record held on the last mark is settled now: this mark stands where it was due and
  // agrees with the decoder's position (that mark was the damaged one), or disagrees (the
  // held record, or its texts, were misread).
  // The record held and the one after it both read their texts off the marks: bytes lost or
  // made in the held one's texts shift every text after them, when the marks ahead show it.
  int64_t desvioTextos = 0;
  if (desacordoAntes && !divergencia_.cabecalho && emOrdem && verificado && !concorda && m.resultado == R::Marca)
    desvioTextos = DesvioDosTextos(false, divergencia_.textos);
  // The record read after the held one, out of step with its own mark, has as many texts from
  // where the last mark said as end on this one: that mark was right, the held record's texts
  // were damaged. The decode proper withdraws that record alone and reads on from its mark.
  if (Passagem() == 1 && desvioTextos == 0 && desacordoAntes && !divergencia_.cabecalho && emOrdem && verificado &&
      !concorda && m.resultado == R::Marca && MesmosTextosAte(divergencia_.posicao, posicao, divergencia_.valor, m.valor))
    marcasProvadas.push_back({divergencia_.marca, divergencia_.valor});
  if (desvioTextos != 0 || fimDeslocado) {
    divergencia_.avisar = false;
    DizTextosDeslocados(divergencia_.tipo, divergencia_.textos, divergencia_.valor,
                        fimDeslocado ? static_cast<int64_t>(divergencia_.posicao) - divergencia_.valor : desvioTextos);
    AnotaPerdaLonga(divergencia_.tipo, divergencia_.valor, divergencia_.posicao, desvioTextos);
  } else if (desacordoAntes) {
    DizDivergencia(emOrdem && verificado, concorda);
  }
  // Bytes skipped after a record: where they are is shown only when none of them is a digit.
  // Digits may be the record's own, shifted on by bytes inserted inside it: the record is
  // withdrawn, the damage named from its type to the mark.
  const bool skip = m.saltados > 0 && (m.resultado == R::Marca || m.resultado == R::SemMarca);
  const bool dentro = m.saltados > 0 && !emOrdem && !emCabecalho_ && !semTipo_ && m.saltouDigito &&
                      (m.resultado == R::Marca || m.resultado == R::Corte);
  DizUnidadeForaDeForma(dentro);
  // The same before the first record's own mark (its offset is where the header's texts end):
  // they may be the header's, its fields shifted on. It is part of every document.
  const bool cabecalhoDeslocado =
      emCabecalho_ && !emOrdem && m.resultado == R::Marca && m.saltouDigito && m.valor == posicao;
  if (dentro) {
    char texto[96];
    std::snprintf(texto, sizeof texto, "registro %03d retirado: nao termina na marca seguinte; dano em ", tipo_ % 1000);
    Aviso(texto + std::string(kMembro1) + " entre os bytes " + std::to_string(inicioRegistro_) + " e " +
          std::to_string(m.inicio + m.saltados - 1));
  } else if (cabecalhoDeslocado) {
    Aviso("cabecalho nao termina na marca seguinte; dano em " + std::string(kMembro1) + " entre os bytes " +
          std::to_string(kTamanhoMarca) + " e " + std::to_string(m.inicio + m.saltados - 1));
  } else if (skip && !emOrdem && !emCabecalho_ && !semTipo_ && m.resultado == R::SemMarca) {
    // No mark up to the end: the record is withdrawn with the bytes after it.
    RegistraIgnorados(inicioRegistro_, m.inicio + m.saltados - inicioRegistro_);
  } else if (skip) {
    RegistraIgnorados(m.inicio, m.saltados);
  }
  if (cabecalhoDeslocado) {
    Retira(emPasso);
  } else if (emCabecalho_ && !emOrdem) {
    // Bytes skipped right after the header, which was read whole: records lost after it.
    Confirma();
  } else if (!emOrdem && m.resultado == R::Marca && !m.saltouDigito && m.valor == posicao && !desacordoAntes) {
    // Bytes stand between the record and its mark, none a digit, so none of any record's
    // fields: it was read as written, and the texts it read end where the mark says the next
    // record's start. Held with what follows until a stated count shows whether records were
    // lost there.
    Duvidosa();
    if (!periodoDuvidaTomado_) {
      periodoDuvida_ = estado_.PeriodoNoInicio();
      periodoDuvidaTomado_ = true;
    }
    Confirma();
  } else if (!emOrdem && ReducaoProvadaPelaImagem()) {
    // Its COO, CRZ and GNF were read in step before the damage: it goes, and what it states
    // settles the doubt as a sound reduction's would.
    Retira(emPasso);
    reducaoPelaImagem_ = true;
    Confirma();
    reducaoPelaImagem_ = false;
  } else if (!emOrdem || (!verificado && desacordoAntes) || (!concorda && desacordoAntes)) {
    // A record that did not end where its mark stands was misread: what it counted is unknown.
    // One misread that stepped no counter is as one lost unread.
    bool estornoPossivel = false, reducaoMalLida = false;
    if (!emOrdem) {
      // Read on over the mark of a record after it, which was lost whole: that one is known by
      // its type, and the misread record is weighed on its own bytes, up to that mark.
      MarcaLida trecho = m;
      int perdido = semTipo_ ? 0 : PerdidoNoTrecho(inicioRegistro_, m, trecho);
      const MarcaLida& mt = trecho;
      if (UmRegistroNoTrecho(inicioRegistro_, mt)) UmPassoPorRegistro();
      // A report whole but for its type or its opening: it stepped what a report steps, whatever
      // it was read as, and the next stated count shows whether it was all.
      bool cancelado = false, relatorioNoTrecho = false;
      // Read as a counters reset or a reduction, its bytes are weighed against the count before it.
      const auto lidos = estado_.Contadores;
      const bool reinicio = perdido == 0 && (tipo_ == 1 || tipo_ == 2 || tipo_ == 20);
      if (reinicio) estado_.Contadores = contadoresAntes_;
      // ... and one that set the clock, against the stamp before it.
      const bool acerto = perdido == 0 && AcertaRelogio(tipo_) && acertoNoRegistro_ == inicioRegistro_;
      const std::array<uint64_t, 4> relogio{carimboAnterior_, carimboAntesDoAnterior_, primeiroCarimboDia_, reducaoAnterior_};
      const auto poeRelogio = [this](const std::array<uint64_t, 4>& r) {
        carimboAnterior_ = r[0];
        carimboAntesDoAnterior_ = r[1];
        primeiroCarimboDia_ = r[2];
        reducaoAnterior_ = r[3];
      };
      if (acerto) poeRelogio(relogioAntesDoAcerto_);
      // A reduction read where a document was: the reports' counters go on from before it.
      const auto documento = [this] {
        if (tipo_ == 2) estado_.ContadoresCER = cerAntes_;
      };
      if (perdido == 0 && tipo_ != 2 && ReducaoNoTrecho(inicioRegistro_, mt)) {
        // A reduction whole but for its type, stating the count it stepped: it ended its day.
        ContaComoReducao();
        if (reinicio) contadoresAntes_ = estado_.Contadores;
        reducaoMalLida = reducaoNoTrecho = true;
      } else if (perdido == 0 && estado_.Contadores.CRZ == crzAbertura_ && RelatorioNoTrecho(inicioRegistro_, mt)) {
        documento();
        ContaComoRelatorio();
        if (reinicio) contadoresAntes_ = estado_.Contadores;
      } else if (perdido == 0 && estado_.Contadores.CRZ == crzAbertura_ && CupomNoTrecho(inicioRegistro_, mt, cancelado)) {
        documento();
        ContaComoCupom(cancelado);
        if (reinicio) contadoresAntes_ = estado_.Contadores;
      } else if (perdido == 0 && estado_.Contadores.CRZ == crzAbertura_ && ComprovanteNoTrecho(inicioRegistro_, mt)) {
        documento();
        ContaComoForma(38, false);
        if (reinicio) contadoresAntes_ = estado_.Contadores;
      } else if (const int forma = perdido == 0 && estado_.Contadores.CRZ == crzAbertura_
                                       ? FormaNoTrecho(inicioRegistro_, mt, relatorioNoTrecho)
                                       : 0;
                 forma != 0) {
        ContaComoForma(forma, relatorioNoTrecho);
        if (reinicio) contadoresAntes_ = estado_.Contadores;
        // A reversal's form: the coupon it may have changed goes.
        estornoPossivel = forma == 43;
      } else {
        if (reinicio) estado_.Contadores = lidos;
        if (acerto) poeRelogio(relogio);
        if (tipo_ == 2 && !semTipo_ && perdido == 0 && mt.valor > inicioTextos_ &&
            mt.inicio + mt.saltados < inicioRegistro_ + kMenorReducao) {
          // Read as a reduction over texts and fewer bytes than a reduction's fields: it was
          // none. It stepped no CRZ, and no number it read counts; as one record, it stepped the
          // COO, and the CCF when its bytes are no document that steps the COO alone (weighed
          // below: the next reduction's GNF shows whether it stepped the GNF instead).
          estado_.Contadores = contadoresAntes_;
          Kestro_MFD_IncrementaContador(1);
          if (PodeSerSoCOO(inicioRegistro_, mt) == SoCOO::Nao) Kestro_MFD_IncrementaContador(3);
          documento();
          if (reducaoContada_) estado_.PrimeiroCRZ = primeiroCRZReducao_;
          // What it read as the day's grand total was not.
          estado_.GTIncerto = true;
        }
        // It counted as the type read: a document of another kind would have stepped the other.
        const bool coo = estado_.Contadores.COO != cooAbertura_, gnf = estado_.Contadores.GNF != gnfAbertura_;
        // One that stepped nothing as it was read is weighed by its bytes; so is one that
        // stepped the GNF but not the GRG: unless its bytes can be a report's, the GRG is right.
        const uint64_t fim = mt.inicio + mt.saltados;
        const bool julgado = !coo || (gnf && (ContadoresDoTipo(tipo_) & kGRG) == 0);
        const bool relatorio = julgado && PodeSerRelatorio(inicioRegistro_, fim);
        // (Its CDC, which every reduction shows again, held: a COO that agrees then shows no more
        // than what the GNF does, as the record may have been a coupon.)
        // One that stepped the CCF as its type read, whose bytes are no document that steps the
        // COO alone, stepped it unless it was of a kind that steps the GNF: the reduction's GNF
        // shows that, its records held till then.
        const bool ccf = estado_.Contadores.CCF != ccfAbertura_;
        const bool crz = estado_.Contadores.CRZ != crzAbertura_;
        const SoCOO soCOO = coo && !gnf && ccf ? PodeSerSoCOO(inicioRegistro_, mt) : SoCOO::Sim;
        const bool peloGNF = soCOO != SoCOO::Sim;
        // Read as a coupon, its total is not known, nor the grand total up to the next record
        // that states it; read as a reduction, the grand total it stated was misread too.
        if (ccf || crz) estado_.GTIncerto = true;
        const bool peloCRZ = coo && !gnf && !ccf && crz && !semTipo_;
        if (peloCRZ) tipoPeloCRZ_ = reducaoMalLida = true;
        // Read as a reduction up to past its mark: the COO and CRZ it stated were read with the
        // rest of it, and never become a count nothing had put in doubt.
        // Nor one in doubt: the next stated count settles it, counted on past this one.
        const bool emDuvida = duvida_ == Duvida::Contagem && !avisoReducaoEmDuvida_.empty();
        if (emDuvida && peloCRZ && tipo_ == 2 && reducaoContada_)
          Aviso(std::exchange(avisoReducaoEmDuvida_, {}) +
                ": reducao retirada, lida com dano; os registros desde o dano aguardam a contagem seguinte");
        if (peloCRZ && tipo_ == 2 && reducaoContada_ && (reducaoFirme_ || emDuvida)) {
          estado_.Contadores.COO = contadosReducao_.COO;
          estado_.Contadores.CRZ = contadosReducao_.CRZ;
          estado_.PrimeiroCRZ = primeiroCRZReducao_;
          desvioCRZ_ = 0;
        }
        if (peloGNF) {
          tipoPeloGNF_ = true;
          // Taking no texts, it may have been a reduction: the next one's CRZ shows it was not.
          if (soCOO == SoCOO::Reducao) tipoPeloCRZ_ = true;
          if (!diaComRetirada_) malLido_ = inicioRegistro_;
        }
        // The first damage since the count was shown, in a record's type alone: the day's
        // reduction, read ahead, may show what it stepped.
        const bool soOTipo = perdido == 0 && !crz && mt.resultado == MarcaLida::Resultado::Marca && !mt.danificada &&
                             !mt.curta && !mt.longa &&
                             (semTipo_ ? !coo && inicioDuvida_ == inicioRegistro_ && firmes_ == 0 && trechosJulgados_ == 0
                                       : duvida_ == Duvida::Nenhuma && incertos_ == 0 && SoCOOEGNF(tipo_));
        ContadoresIncertos(!coo ? 0 : !gnf ? (peloGNF || peloCRZ ? 0 : kCCF) : julgado && !relatorio ? kCDC : kGRG, julgado);
        if (julgado) {
          trechoPorJulgar_ = false;
          ++trechosJulgados_;
          if (relatorio) relatorioPossivel_ = true;
        }
        if (soOTipo) PassoPelaReducao(fim);
        // A document as long as a payment reversal up to its mark: a count that agrees later
        // cannot tell it was not one. (One of no type read has weighed its stretch.) One read as
        // a reversal and kept at its close is no more than its other fields: the usual document.
        const uint64_t bytes = fim - inicioRegistro_;
        estornoPossivel = !semTipo_ && coo && (tipo_ == 43 ? estornoFechado_ : TrechoDeEstorno(bytes));
        // Read past its own end, it may have taken a reversal along: a lost count shows it.
        if (!semTipo_ && bytes + 1 >= kTrechoEstorno && !ReducaoUmByteFora()) estornoNaDuvida_ = true;
        // A reduction one byte off in its stamp stated the count: no reversal was lost in it.
        if (ReducaoUmByteFora()) reducaoNoTrecho = true;
      }
      if (perdido != 0) ContaPerdido(perdido);
      // One record up to the mark, of no cancellation's length: it cancelled nothing.
      if (UmRegistroNoTrecho(inicioRegistro_, mt) && !TrechoDeCancelamento(mt.inicio + mt.saltados - inicioRegistro_))
        cancelamentoPossivel_ = 0;
    }
    Retira(emPasso);
    // Read as a reduction, it ended its day (the next one's CRZ shows whether it was one): what
    // it lost was that day's.
    if (reducaoMalLida) {
      diaComRetirada_ = diaIncompleto_ = false;
      malLido_ = 0;
      cancelamentoTrocado_ = false;
      // Closed already, its word to the consumer went with it: the next day's totals start
      // from zero all the same.
      if (!emPasso && !esgotada_) Item(kestro::kItemReducaoRetirada, {});
    }
    if (estornoPossivel) {
      cupomAntesDaDuvida_ = cupomNoDia_;
      cooCupomAntesDaDuvida_ = cooCupomNoDia_;
      estornoNaDuvida_ = true;
      EstornoPossivelPerdido(inicioRegistro_);
    }
  } else if (emCabecalho_ && concorda && verificado && Passagem() == 1 && m.valor > 0 && !TextosCabecalhoNaForma()) {
    // The header's texts end at the mark, yet one of set form is out of it: a text end lost
    // among them, the one taken last being the first record's (empty). The second pass reads
    // them back to the byte before the mark, where they then end, and reads on from there.
    // More than one end lost, the texts after them stand further back: the marks ahead show
    // how far.
    const int64_t perdidos = std::min<int64_t>(DesvioDosTextos(true), -1);
    fimTextosCabecalhoProvado = static_cast<uint32_t>(static_cast<int64_t>(m.valor) + perdidos);
    desvioTextosCabecalho = perdidos;
    Confirma();
  } else if (concorda && verificado && emOrdem && m.resultado == R::Marca && !emCabecalho_ && tipo_ == 1 &&
             textosDadosForaDesde_ != 0 && (desvioTextos = DesvioDosTextos()) < 0) {
    // Printer data whose texts were out of place ended on its mark all the same: text ends lost
    // among them made it take the next record's first (empty) texts. Its texts are not taken;
    // the marks ahead show where the next record's texts start, and it is read from there.
    const int64_t n = -desvioTextos;
    Aviso("registro 001: " + std::to_string(n) + (n == 1 ? " byte perdido em " : " bytes perdidos em ") + kMembro2 +
          " entre os bytes " + std::to_string(textosDadosForaDesde_ - 1) + " e " +
          std::to_string(static_cast<int64_t>(m.valor) + DesvioFluxoAlfanumerico() + desvioTextos - 1) +
          "; os textos seguintes foram realinhados pelas marcas");
    Confirma();
  } else if (concorda || !verificado) {
    Confirma();
  } else if (emCabecalho_ && desvioCabecalho_ != 0 && static_cast<int64_t>(posicao) - m.valor == desvioCabecalho_) {
    // The header's texts, read back to where the marks ahead put their end, end there: the
    // texts after them stand that far off.
    desvioTextos = desvioCabecalho_;
    Confirma();
  } else if (emCabecalho_ && Passagem() == 1 && (desvioTextos = DesvioPelaSerie(posicao, m.valor)) != 0) {
    // The serial read that many bytes shorter or longer than the image's: the bytes were lost
    // or made there. The second pass reads the header's texts back to their end in the file.
    fimTextosCabecalhoProvado = static_cast<uint32_t>(static_cast<int64_t>(m.valor) + desvioTextos);
    desvioTextosCabecalho = desvioTextos;
    Confirma();
  } else if (emCabecalho_ && Passagem() == 1 && (desvioTextos = DesvioPeloCNPJ(posicao, m.valor)) != 0) {
    // The same shown by the CNPJ: the bytes were lost or made in it.
    fimTextosCabecalhoProvado = static_cast<uint32_t>(static_cast<int64_t>(m.valor) + desvioTextos);
    desvioTextosCabecalho = desvioTextos;
    Confirma();
  } else if (emCabecalho_ && Passagem() == 1 && (desvioTextos = DesvioDosTextos()) != 0) {
    // Bytes lost or made in the header's texts: the second pass reads them back to the end the
    // marks ahead show, and reads on in step from there.
    fimTextosCabecalhoProvado = static_cast<uint32_t>(static_cast<int64_t>(m.valor) + desvioTextos);
    desvioTextosCabecalho = desvioTextos;
    Confirma();
  } else if (leuTextos_ && !emCabecalho_ && (desvioTextos = DesvioDosTextos()) != 0) {
    // The mark's offset is not where the texts read end, and the marks ahead find their texts
    // only shifted: bytes were lost or made in this record's texts. It goes; the texts after
    // it are read in step.
    DizTextosDeslocados(tipo_, inicioTextos_, m.valor, desvioTextos);
    AnotaPerdaLonga(tipo_, m.valor, posicao, desvioTextos);
    if (emPasso) {
      // Still open, read in step but for its texts: withdrawn for what it holds.
      Danifica();
      Confirma();
    } else {
      // A reversal kept at its close: the coupon it changed goes with it.
      const bool estorno = tipo_ == 43 && estornoFechado_;
      const std::string alterou = estorno ? EstornoAlterou() : std::string();
      Retira(false);
      if (estorno) estornosRetirados_.push_back({alterou, false});
    }
  } else if (!emCabecalho_ && !leuTextos_ && registroCortado_ && porValor_ && !desacordoAntes && m.saltados == 0 &&
             m.resultado == R::Marca && !m.danificada && m.valor > posicao && duvida_ == Duvida::Nenhuma) {
    // Withdrawn already for a sub-code or value misread in stream 1, it read no text, yet it
    // ended on its mark and the mark has texts in it: the misread skipped them. The next
    // record reads from the mark.
    Confirma();
  } else {
    // The mark's offset is not where the texts read so far end.
    divergencia_ = {duvida_ == Duvida::Nenhuma && !esgotada_, emCabecalho_, tipo_, inicioRegistro_, m.inicio,
                    emCabecalho_ ? 0 : inicioTextos_, posicao, m.valor};
    if (!leuTextos_ && emPasso) {
      // A reading or reduction, which reads no text, cannot wait for the next mark: nothing of
      // stream 2 was read since the last mark that agreed, so this mark is taken for the
      // damaged one.
      DizDivergencia(true, true);
      Confirma();
      segueMarca = false;
    } else {
      // Either these texts or the mark's offset are damaged: the next mark tells which. Until
      // then this record (or the header) is held, one that would wait on its consumer waits
      // for nothing, and the decoder keeps its own position.
      if (pendentes_ == 0 && !cabecalhoPendente_) periodoPendente_ = estado_.PeriodoNoInicio();
      if (emCabecalho_) {
        cabecalhoPendente_ = true;
      } else {
        ++pendentes_;
        if (registroAberto_ ? estornoLido_ : estornoFechado_) estornosPendentes_.push_back(EstornoAlterou());
      }
      desacordo_ = true;
      segueMarca = false;
    }
  }
  emCabecalho_ = false;
  // Records were lost in the bytes skipped. One known whole by its type is counted as the
  // printer counted it; the count stays in doubt up to the next one stated all the same.
  if (skip) {
    Duvidosa();
    ReducaoTalvezPerdida();
    if (m.resultado == R::Marca && m.pareciaMarca && !semTipo_)
      if (const int perdido = PerdidoNosSaltados(m.inicio, m.saltados); perdido != 0) ContaPerdido(perdido);
  }
  // One of no type read lies between two marks: one record, a reversal only if as long as one.
  if (skip && !reducaoNoTrecho && (semTipo_ ? TrechoDeEstorno(m.inicio + m.saltados - inicioRegistro_) : m.saltados + 1 >= kTrechoEstorno))
    estornoNaDuvida_ = true;
  if (desvioTextos != 0) {
    // Every offset from here on stands that far off in the file: the next texts start there.
    DesviaFluxoAlfanumerico(desvioTextos);
    PosicionaFluxoAlfanumerico(m.valor);
    return;
  }
  if (segueMarca && m.resultado == R::Marca && m.valor != 0 && m.valor != posicao) PosicionaFluxoAlfanumerico(m.valor);
  // A record misread in stream 1 (not ending on its mark) may have taken texts out of place;
  // the next one reads them from this mark, in place when the offsets ahead land on text starts.
  if (textosDeslizados_ && dentro && segueMarca && m.resultado == R::Marca && m.valor != 0 &&
      TextosNoLugarPelasMarcas(fluxo1.c_str()))
    textosDeslizados_ = false;
}

int64_t Decodificador::DesvioPelaSerie(uint32_t posicao, uint32_t valor) const {
  const std::string declarada = kestro::SerieDeclarada();
  const std::string& lida = serieLida_;
  const int64_t desvio = static_cast<int64_t>(posicao) - static_cast<int64_t>(valor);
  if (declarada.empty() || desvio == 0 || std::abs(desvio) > 2 ||
      static_cast<int64_t>(lida.size()) - static_cast<int64_t>(declarada.size()) != desvio)
    return 0;
  return desvio;
}

int64_t Decodificador::DesvioPeloCNPJ(uint32_t posicao, uint32_t valor) const {
  const int64_t desvio = static_cast<int64_t>(posicao) - static_cast<int64_t>(valor);
  if (desvio == 0 || std::abs(desvio) > 2 || !SerieNaForma(serieLida_)) return 0;
  return CNPJComBytes(estado_.Dados.CNPJ, desvio) ? desvio : 0;
}

int64_t Decodificador::DesvioDosTextos(bool deslizados, uint32_t desde) const {
  // Shown by every offset looked at ahead, and by more than one, or by the texts ending right
  // at the end of stream 2.
  constexpr int kMarcas = 16;
  const TextosNasMarcas comoEstao = ConfereTextosNasMarcas(fluxo1.c_str(), 0, kMarcas);
  if (!comoEstao.falhou && !deslizados) return 0;
  int64_t achado = 0;
  for (int64_t d = -kDesvioTextos; d <= kDesvioTextos; ++d) {
    if (d == 0) continue;
    const TextosNasMarcas r = ConfereTextosNasMarcas(fluxo1.c_str(), d, kMarcas);
    if (r.falhou || (r.conferidas < 2 && !r.noFim) || r.conferidas < comoEstao.conferidas) continue;
    if (achado != 0) return 0;
    achado = d;
  }
  if (achado != 0 || emCabecalho_ || lendoCabecalho_) return achado;
  // Further off: the one shift that puts the marks ahead in place, none of them before the
  // damaged texts (bytes lost), none past the end of stream 2 (bytes made). Two, or the texts
  // in place as they stand, show nothing.
  const std::vector<int64_t> d = DesviosNasMarcas(fluxo1.c_str(), -kDesvioLongo, kDesvioLongo, kMarcas,
                                                  desde == UINT32_MAX ? inicioTextos_ : desde);
  return d.size() == 1 ? d.front() : 0;
}

void Decodificador::DizTextosDeslocados(int tipo, uint32_t inicio, uint32_t fim, int64_t desvio) {
  // The texts ran from inicio up to the mark's offset fim: in the file, desvio bytes more.
  const int64_t emArquivo = DesvioFluxoAlfanumerico();
  const int64_t n = std::abs(desvio);
  char texto[64];
  std::snprintf(texto, sizeof texto, "registro %03d retirado: %lld %s ", tipo % 1000, static_cast<long long>(n),
                desvio < 0 ? (n == 1 ? "byte perdido em" : "bytes perdidos em") : (n == 1 ? "byte a mais em" : "bytes a mais em"));
  Aviso(texto + std::string(kMembro2) + " entre os bytes " + std::to_string(inicio + emArquivo) + " e " +
        std::to_string(std::max<int64_t>(fim + desvio + emArquivo, inicio + emArquivo + 1) - 1) +
        "; os textos seguintes foram realinhados pelas marcas");
}


void Decodificador::DizDivergencia(bool verificada, bool marcaDanificada) {
  Divergencia& d = divergencia_;
  if (!std::exchange(d.avisar, false)) return;
  const uint32_t fimTextos = std::max(d.posicao, d.valor);
  if (!verificada || marcaDanificada || (!d.cabecalho && fimTextos <= d.textos)) {
    // The mark it stands against (or nothing showed which was damaged).
    Aviso("marca de sincronismo com deslocamento divergente" + NoFluxo1(d.marca) + ": " + kMembro2 + " no byte " +
          std::to_string(d.posicao) + ", a marca indica " + std::to_string(d.valor));
    return;
  }
  // The mark was right: the record read before it, or its texts, were not as written.
  if (d.cabecalho) {
    if (Passagem() == 1) fimTextosCabecalhoProvado = d.valor;
    Aviso("textos do cabecalho nao puderam ser alinhados: dano em " + std::string(kMembro2) + " entre os bytes " +
          std::to_string(d.textos) + " e " + std::to_string(fimTextos - 1));
    return;
  }
  char texto[64];
  std::snprintf(texto, sizeof texto, "registro %03d retirado: dano em ", d.tipo % 1000);
  // The mark, in place, has the record's texts end right before it: a byte there that ends no
  // text shows the damage in stream 2, whatever stream 1 read.
  std::string ultimo;
  if (d.valor > d.textos && CopiaRestoArquivo(2, d.valor - 1 + DesvioFluxoAlfanumerico(), 1, ultimo) &&
      ultimo.size() == 1 && static_cast<unsigned char>(ultimo[0]) != 0xFF) {
    Aviso(texto + std::string(kMembro2) + ", bytes " + std::to_string(d.textos) + " a " + std::to_string(fimTextos - 1));
    return;
  }
  // Two stretches: short enough to be told whole.
  Aviso(texto + std::string(kMembro1) + ", bytes " + std::to_string(d.inicio) + " a " + std::to_string(d.marca - 1) +
        ", ou em " + kMembro2 + ", bytes " + std::to_string(d.textos) + " a " + std::to_string(fimTextos - 1));
}

void Decodificador::DescartaPendentes() {
  DizUnidadeForaDeForma(false);
  // Without marks what is still held was read before a cut (or the texts were found out of
  // place already, and dropped).
  if (!marcado_) {
    if (retiradosPorTextos_ > 0)
      Aviso(std::to_string(retiradosPorTextos_) + " registros que levam textos retirados apos o desalinhamento");
    retiradosPorTextos_ = 0;
    LiberaSemMarcas();
    // The rest ignored or cut: a payment reversal of the day's last coupon may be in it. A
    // coupon cut with its type read stands between: a reversal after it changed that one.
    const bool cupomCortado = !ignorouResto_ && registroCortado_ && tipo_ == 26;
    if (cupomNoDia_ && !segueSemTextos_ && !cupomCortado &&
        (ignorouResto_ || kestro::EstadoMFD().Danos.FluxoCortado != 0)) {
      Aviso("registros perdidos" + NoFluxo1(ignorouResto_ ? inicioResto_ : PosicaoFluxo(1)) +
            " e seguintes podem conter um estorno de pagamento: o ultimo cupom fiscal antes deles e retirado");
      // Named: one the records held were withdrawn with is not written, and no earlier one goes.
      char coo[8];
      std::snprintf(coo, sizeof coo, "%06d", cooCupomNoDia_);
      Item(kestro::kItemAlteradoRetirado, {kestro::kAlteradoPorEstornoPerdido, coo, ""});
      diaIncompleto_ = true;
    }
    return;
  }
  if (pendentes_ > 0 || cabecalhoPendente_) Retira(false);
  // A stream cut (inside a record, or between two with texts left) lost records after the
  // last one read: they may have cancelled the document before them or reversed a payment of
  // the day's last coupon.
  cortada_ = kestro::EstadoMFD().Danos.FluxoCortado != 0;
  // The last record, whole: no cancellation followed it. Cut after it, one might have, unless
  // the image's next reduction takes the next COO.
  const bool reducaoSegue = cortada_ && duvida_ == Duvida::Nenhuma && ReducaoSegueOCorte();
  if (anteriorRetido_ && ((!esgotada_ && !cortada_) || reducaoSegue)) {
    anteriorRetido_ = false;
    saida_.LiberaRegistros();
  } else if (anteriorRetido_) {
    porValor_ = false;
    RetiraCancelado(PosicaoFluxo(1), "a captura foi cortada depois dele");
  }
  // A reversal reaches no coupon before a coupon or a reduction, even one cut.
  if (cortada_ && duvida_ == Duvida::Nenhuma && !(registroCortado_ && tipo_ == 26) && !reducaoSegue) {
    cupomAntesDaDuvida_ = cupomNoDia_;
    cooCupomAntesDaDuvida_ = cooCupomNoDia_;
    estornoNaDuvida_ = true;
    EstornoPossivelPerdido(registroCortado_ ? inicioRegistro_ : PosicaoFluxo(1));
  }
  // Held in doubt and never shown right by a stated count.
  if (duvida_ != Duvida::Nenhuma) {
    if (cortada_) estornoNaDuvida_ = true;
    EstornoPossivelPerdido(inicioDuvida_);
  }
  RetiraDuvidosos();
  DizEstornosRetirados();
  if (retiradosDeslizados_ > 0)
    Aviso(std::to_string(retiradosDeslizados_) + " registros que levam textos retirados apos o desalinhamento");
  retiradosDeslizados_ = 0;
  if (retirados_ > 0 && marcado_) Aviso(std::to_string(retirados_) + " registros retirados apos o dano, ate o fim da captura");
  retirados_ = 0;
}

FimDecodificacao FimAposRegistro(const Decodificador& d) {
  if (!ErroSaida().empty()) return FimDecodificacao::FalhaSaida;
  if (d.EntradaEsgotada() || FimDaEntrada() || d.CabecalhoDanificado()) return FimDecodificacao::Entrada;
  return FimDecodificacao::Continua;
}

bool FechaArquivosDecodificacao(const Decodificador& d, bool concluida) {
  auto& buffer = kestro::EstadoMFD().BufferLeitura;
  Kestro_MFD_LeFluxoNumerico(0, buffer.data(), d.fluxo1.c_str());
  Kestro_MFD_LeFluxoAlfanumerico(0, buffer.data(), d.fluxo2.c_str(), 1);
  return FechaSaida(concluida);
}

namespace {

// The name of a stream file as the decoder was given it, without its folder.
std::string_view NomeArquivo(std::string_view caminho) {
  const size_t barra = caminho.find_last_of("\\/");
  return barra == std::string_view::npos ? caminho : caminho.substr(barra + 1);
}

// The warning of a decode that met damage, one line each, kept within an item's text.
std::string TextoDanos(const Decodificador& d, uint64_t restoFluxo2) {
  const kestro::DanosEntrada& danos = kestro::EstadoMFD().Danos;
  // The members the user has, when the front end named them.
  const std::string nome1 = NomeDoMembro(1, NomeArquivo(d.fluxo1)), nome2 = NomeDoMembro(2, NomeArquivo(d.fluxo2));
  std::string texto;
  // Streams decompressed from frames: the frames file's bytes, or the frames' own note.
  const auto quadros = danos.FluxoCortado != 0 ? CorteNosQuadros(danos.FluxoCortado, danos.ByteCorte) : std::nullopt;
  if (danos.FluxoCortado != 0 && (!quadros || !quadros->empty())) {
    const std::string corte = quadros ? NomeiaMembros(*quadros, nome1, nome2)
                                      : "captura cortada em " + (danos.FluxoCortado == 1 ? nome1 : nome2) + ", byte " +
                                            std::to_string(danos.ByteCorte);
    const uint64_t semTextos = danos.FluxoCortado == 2 ? d.RetiradosSemTextos() : 0;
    texto += "\r\nATENCAO: " + corte +
             (restoFluxo2 != 0 ? quadros ? std::string(": ha textos alem do ultimo registro.")
                                         : ": " + nome2 + " tem " + std::to_string(restoFluxo2) + " bytes alem do ultimo registro."
              : semTextos > 1  ? ": " + std::to_string(semTextos) + " registros que levam textos alem dele foram retirados."
              // Every document carries the header's data (the serial among them).
              : d.CorteNoCabecalho() ? std::string(": cabecalho incompleto, nenhum documento pode ser gravado.")
                               : std::string(": o registro incompleto foi descartado."));
  }
  if (const auto ignorados = IgnoradosNosQuadros(danos.PrimeiroIgnorado, danos.BytesIgnorados)) {
    texto += "\r\nATENCAO: " + NomeiaMembros(*ignorados, nome1, nome2) + ".";
  } else if (danos.BytesIgnorados != 0) {
    texto += "\r\nATENCAO: registros ignorados em " + nome1 + ": " + std::to_string(danos.BytesIgnorados) +
             " bytes danificados a partir do byte " + std::to_string(danos.PrimeiroIgnorado) + ".";
  }
  // The kept warnings fit beside those lines in the 1000 characters of an item.
  for (const std::string& aviso : danos.Avisos) texto += "\r\nATENCAO: " + NomeiaMembros(NomeiaNosQuadros(aviso), nome1, nome2).substr(0, 120);
  if (danos.AvisosOmitidos != 0) texto += "\r\nATENCAO: e mais " + std::to_string(danos.AvisosOmitidos) + " avisos.";
  return texto.substr(0, kTamanhoTextoItem - 1);
}

}  // namespace

int EncerraDecodificacao(Decodificador& d, FimDecodificacao fim, const char* motivo,
                         std::initializer_list<std::string_view> campos999) {
  auto& danos = kestro::EstadoMFD().Danos;
  uint64_t restoFluxo2 = 0;
  if (fim == FimDecodificacao::Entrada) {
    d.DizReducaoSemUmByte();
    if (TotalBytes() == 0) {
      // Both streams empty: a capture that holds nothing, not one cut.
      danos.FluxoCortado = 0;
      danos.ByteCorte = 0;
    } else if (danos.FluxoCortado == 0 && !d.CabecalhoDanificado() && !d.IgnorouResto() && !d.TextosPerdidos() &&
               !d.TextosAlemDoFim() && (restoFluxo2 = RestoFluxoAlfanumerico()) != 0) {
      if (d.TextosSobramAposAUltimaReducao(restoFluxo2)) {
        restoFluxo2 = 0;
      } else {
        // Stream 1 ended between two records while stream 2 still holds texts: records lost.
        danos.FluxoCortado = 1;
        danos.ByteCorte = PosicaoFluxo(1);
      }
    }
  }
  // What is still held was never confirmed by what follows it.
  d.DescartaPendentes();
  // Told after them: stream 1 was read to its end, so nothing a cut loses unseen was lost.
  d.DizFimDosTextos();
  if (!FechaArquivosDecodificacao(d, fim == FimDecodificacao::Entrada) && fim == FimDecodificacao::Entrada)
    fim = FimDecodificacao::FalhaSaida;
  switch (fim) {
    case FimDecodificacao::FalhaSaida:
      if (LogDoDecoder()) Kestro_Util_Log(ErroSaida().c_str() + 2);
      d.Item(kItemAbortado, {ErroSaida()});
      return 1;
    case FimDecodificacao::Interrompida:
      d.Item(kItemAbortado, {motivo == nullptr ? TextoInterrupcao(Interrupcao::Usuario) : motivo});
      return 1;
    default:
      if (danos.Algum()) {
        const std::string texto = TextoDanos(d, restoFluxo2);
        if (LogDoDecoder()) Kestro_Util_Log(texto.c_str() + 2);
        d.Item(kItemAviso, {texto});
      }
      d.Item(kItemFim, campos999);
      return 1;
  }
}

namespace {

// ---- header ----

struct ModeloECF {
  int32_t codigo;
  const char* nome;
  int32_t grupo;
};

constexpr std::array<ModeloECF, 10> kModelos{{
    {10052, "QM3310", 1},
    {10053, "QM510", 1},
    {10054, "QM3310T", 1},
    {10058, "QM510 USB", 0},
    {10059, "QM720 L", 0},
    {10060, "QM720 H", 0},
    {10061, "QM720 M", 0},
    {10062, "BRIV 3", 0},
    {10063, "BRIV 1", 0},
    {10064, "BRIV 2", 0},
}};

std::string Invertida(const std::string& ddmmyyyy) {
  char out[9];
  Kestro_Util_InverteData(out, ddmmyyyy.c_str());
  return out;
}

uint64_t byteCOOCabecalho = 0;
std::string codigoModeloCabecalho;  // the model's code, as the header gave it
std::string modeloContraditado;     // the known model it names, where the capture's name gives another
std::string modeloPeloNomeLido;     // the capture's name's model, where the code read names none
size_t digitoModeloPeloNome = 0;    // and the code's digit that differs from it
// The header's rates read of no kind ('1' ICMS, '2' ISSQN; five zeros when not programmed), as
// read: the image's entry stands for each, or none (shown as not programmed, its items withdrawn).
std::vector<std::pair<size_t, std::string>> aliquotasSemTipo;
uint64_t byteModeloCabecalho = 0;

void ConfereContadoresPelaImagem(Decodificador& d);

// The header's fields against what else states them, once the header is known read in step
// (a header out of step reads every field shifted, and that damage is told alone).
void ConfereCamposCabecalho(Decodificador& d) {
  if (d.CabecalhoDanificado()) return;
  auto& dd = kestro::EstadoMFD().Dados;
  d.AplicaAliquotasPelaImagem(true);
  ConfereContadoresPelaImagem(d);
  // A model the capture's name contradicts was put right as the header was read.
  if (!modeloContraditado.empty())
    d.CampoContraditado("codigo de modelo '" + codigoModeloCabecalho + "' (" + modeloContraditado +
                            ") onde o nome da captura diz " + dd.CodigoImpressora + ": vale o nome",
                        byteModeloCabecalho);
  if (!modeloPeloNomeLido.empty())
    d.DanoCamposCabecalho("codigo de modelo desconhecido '" + codigoModeloCabecalho + "'" +
                              NoFluxo1(byteModeloCabecalho + digitoModeloPeloNome) +
                              ", onde o nome da captura e o numero de serie dizem " + modeloPeloNomeLido + ": vale o nome",
                          false, false);
  // Each rate is a kind ('1' ICMS, '2' ISSQN) and four digits, or five zeros when not programmed.
  // A rate of no kind: put right from the image as the header was read, or what it taxes goes.
  const uint64_t inicioAliquotas = byteCOOCabecalho + 6 * 5 + 4 * 3 + 6 + 2;
  uint16_t emDuvida = 0;
  for (const auto& [slot, lida] : aliquotasSemTipo) {
    const std::string& certa = dd.TabelaAliquotas[slot];
    if (certa == "00000") {
      d.ValorDesconhecido("tipo de aliquota", lida, inicioAliquotas + 5 * (slot - 1));
      emDuvida = static_cast<uint16_t>(emDuvida | (1u << (slot - 1)));
      continue;
    }
    char texto[96];
    std::snprintf(texto, sizeof texto, ", onde a memoria fiscal traz %c%.2s,%.2s%% na aliquota %02zu, que vale",
                  certa[0] == '1' ? 'T' : 'S', certa.c_str() + 1, certa.c_str() + 3, slot);
    d.DanoCamposCabecalho("tipo de aliquota desconhecido '" + lida + "'" + NoFluxo1(inicioAliquotas + 5 * (slot - 1)) + texto,
                          false, false);
  }
  if (emDuvida != 0) {
    for (uint64_t slot = 1; slot <= 16; ++slot)
      if (d.AliquotaEmDuvida(slot)) emDuvida = static_cast<uint16_t>(emDuvida | (1u << (slot - 1)));
    d.LeituraEmDuvida(d.VersaoEmDuvida(), emDuvida);
  }
}

// The header's stream-1 fields, in order: a fixed block of 213 digits up to the first mark.
struct CampoCabecalho {
  const char* nome;
  int largura;
  char forma;  // 'm' model, 'c' decimals, 'a' tax rate, 'D' date, 'H' time, 'd' any digits
};
constexpr CampoCabecalho kCamposCabecalho[] = {
    {"codigo de modelo", 5, 'm'}, {"indicadores", 7, 'd'}, {"numero do ECF", 3, 'd'}, {"COO", 6, 'd'},
    {"GNF", 6, 'd'}, {"GRG", 6, 'd'}, {"CCF", 6, 'd'}, {"CFD", 6, 'd'}, {"CRO", 4, 'd'}, {"CRZ", 4, 'd'},
    {"contador", 4, 'd'}, {"versao", 6, 'd'}, {"casas decimais", 2, 'c'},
    {"aliquota 1", 5, 'a'}, {"aliquota 2", 5, 'a'}, {"aliquota 3", 5, 'a'}, {"aliquota 4", 5, 'a'},
    {"aliquota 5", 5, 'a'}, {"aliquota 6", 5, 'a'}, {"aliquota 7", 5, 'a'}, {"aliquota 8", 5, 'a'},
    {"aliquota 9", 5, 'a'}, {"aliquota 10", 5, 'a'}, {"aliquota 11", 5, 'a'}, {"aliquota 12", 5, 'a'},
    {"aliquota 13", 5, 'a'}, {"aliquota 14", 5, 'a'}, {"aliquota 15", 5, 'a'}, {"aliquota 16", 5, 'a'},
    {"GT", 18, 'd'}, {"logotipo", 1, 'd'}, {"data do software basico", 8, 'D'}, {"hora do software basico", 6, 'H'},
    {"numero do usuario", 2, 'd'}, {"data do usuario", 8, 'D'}, {"hora do usuario", 6, 'H'},
    {"CRO do usuario", 3, 'd'}, {"inicio da leitura", 8, 'd'}, {"fim da leitura", 8, 'd'}};
constexpr size_t kNumCamposCabecalho = std::size(kCamposCabecalho);
constexpr int kTamanhoCamposCabecalho = [] {
  int n = 0;
  for (const CampoCabecalho& c : kCamposCabecalho) n += c.largura;
  return n;
}();
static_assert(kTamanhoCamposCabecalho == 213);
// The decimals' place in the block (field 12).
constexpr size_t kOffsetCasas = [] {
  size_t o = 0;
  for (size_t i = 0; i < 12; ++i) o += static_cast<size_t>(kCamposCabecalho[i].largura);
  return o;
}();

bool CampoCabecalhoNaForma(const CampoCabecalho& c, std::string_view v) {
  if (!std::all_of(v.begin(), v.end(), [](char x) { return static_cast<unsigned char>(x - '0') < 10; })) return false;
  const auto n = [&](size_t i, size_t k) { return std::stoi(std::string(v.substr(i, k))); };
  switch (c.forma) {
    case 'm':
      return std::any_of(kModelos.begin(), kModelos.end(), [&](const ModeloECF& m) { return m.codigo == n(0, 5); });
    case 'c': return v[0] <= '3' && v[1] <= '3';
    case 'a': return v[0] == '1' || v[0] == '2' || v == "00000";
    case 'D': return v == "00000000" || (n(0, 2) >= 1 && n(0, 2) <= 31 && n(2, 2) >= 1 && n(2, 2) <= 12 && n(4, 4) >= 2000 && n(4, 4) <= 2031);
    case 'H': return n(0, 2) < 24 && n(2, 2) < 60 && n(4, 2) < 60;
    default: return true;
  }
}

// Header fields in doubt after a slip of its stream-1 block, and where the block stood.
struct SlipCabecalho {
  int desvio = 0;  // bytes more (or less) than the block's length up to the first mark
  int naoNumerico = -1;  // in step, the first byte of the block that is no digit (-1: none)
  unsigned char lidoNaoNumerico = 0;  // that byte as read
  uint64_t inicio = 0;
  std::array<bool, kNumCamposCabecalho> duvida{};
  bool decimaisPerdidos = false;  // a place of the slip has the lost byte among the decimals
  std::array<bool, kNumCamposCabecalho> pelaImagem{};  // rates put right by the image's table
  std::array<bool, kNumCamposCabecalho> pelosDados{};  // counters the printer data after it restated
  std::vector<std::string> leiturasModelo;  // the model's code as each place reads it ('?' a byte unknown)
  std::vector<std::string> leiturasCasas;   // the decimals as each place left reads them
  std::vector<std::string> casasPorLugar;   // and as the slip at each byte of the block would
  bool modeloPeloNome = false;  // the code in doubt, the model the name and the serial restate taken
};
SlipCabecalho slipCabecalho;
// The header's COO and GNF as read, and as the first records proved them over the first pass
// (the second weighs the places of a slip by them); whether the slip's block took them.
int32_t cooLidoCabecalho = 0, gnfLidoCabecalho = 0, crzLidoCabecalho = 0;
std::optional<int32_t> cooProvadoCabecalho, gnfProvadoCabecalho, crzProvadoCabecalho;
// The header's COO and GNF as the first printer data restated them, over the first pass.
std::optional<int32_t> cooPelosDados, gnfPelosDados;
bool cooPeloSlip = false, gnfPeloSlip = false;
// The header's CCF or GRG past the bound its GNF as read would set, were it proved.
bool alemDoGNFLido = false;

namespace {
// A CCF or GRG the image bounds: under the COO `limite`, and with the GNF proved (where it is),
// the CCF with the GNF under the COO, the GRG under the GNF.
bool CabeCCF(int32_t v, int32_t limite, std::optional<int32_t> gnf) { return v <= limite && (!gnf || v + *gnf <= limite); }
bool CabeGRG(int32_t v, int32_t limite, std::optional<int32_t> gnf) { return v <= limite && (!gnf || v <= *gnf); }
// The header's COO and CRZ both those of one of the image's reductions: the capture starts
// right after it, and the image states that COO (without marks nothing else proves it).
bool CooNaReducaoDaImagem(int32_t coo, int32_t crz) {
  const auto& reducoes = kestro::NaoFiscaisImagemAtuais();
  return coo > 0 && std::any_of(reducoes.begin(), reducoes.end(), [&](const kestro::NaoFiscalDaImagem& z) {
           return z.coo % 1000000 == coo % 1000000 && z.crz % 10000 == crz % 10000;
         });
}

// The image's users as the header states its own at byte 178: the number (two digits), then
// the moment of its registration.
constexpr size_t kUsuarioNoCabecalho = 178;
std::vector<std::string> UsuariosComoNoCabecalho(const std::string& momentos) {
  std::vector<std::string> usuarios;
  for (size_t u = 0; u < momentos.size() / 14 && u < 99; ++u) {
    char numero[3];
    std::snprintf(numero, sizeof numero, "%02zu", u + 1);
    usuarios.push_back(numero + momentos.substr(14 * u, 14));
  }
  return usuarios;
}
}  // namespace

// The image's reductions, their COO never wrapped, bound the counters at the capture's start:
// every document stepped the COO once, a coupon the CCF and any other the GNF (a management
// report the GRG as well). A header counter past that is damaged, and what it numbers waits
// for the printer data. (A COO that wrapped bounds nothing: a high CCF is no damage then.)
void ConfereContadoresPelaImagem(Decodificador& d) {
  alemDoGNFLido = false;
  const auto [crzImagem, cooImagem] = kestro::ContagemImagemAtual();
  // (The first pass over marks weighs the counts the first records state, undisturbed; without
  // marks it judges which records go on, and must hold back what the decode will.)
  if (crzImagem <= 0 || (d.Marcado() && Passagem() == 1)) return;
  const auto& c = kestro::EstadoMFD().Contadores;
  const int32_t coo = c.COO % 1000000, gnf = c.GNF % 1000000, grg = c.GRG % 1000000, ccf = c.CCF % 1000000;
  // The capture starts before the image's last reduction, as both its CRZ and its COO say.
  if (c.CRZ % 10000 >= crzImagem || coo >= cooImagem) return;
  // The header's COO the first reductions proved bounds them closer; the GNF they proved bounds
  // the GRG, and the CCF with it (one unproved may be the damaged one).
  const int32_t limite =
      (cooProvadoCabecalho && *cooProvadoCabecalho % 1000000 == coo) || CooNaReducaoDaImagem(coo, c.CRZ) ? coo : cooImagem;
  const bool gnfCabe = gnfProvadoCabecalho && *gnfProvadoCabecalho % 1000000 == gnf && gnf <= limite;
  alemDoGNFLido = gnf <= limite && (!CabeCCF(ccf, limite, gnf) || !CabeGRG(grg, limite, gnf));
  const auto dano = [&](const char* nome, int32_t valor, uint64_t desvio, const std::string& como, bool ccf) {
    char lido[8];
    std::snprintf(lido, sizeof lido, "%06d", valor);
    // The first digit that is not zero is the one read too high.
    const uint64_t digito = std::string_view(lido).find_first_not_of('0');
    d.DanoCamposCabecalho(std::string(nome) + " " + lido + " do cabecalho " + como +
                              ", onde a memoria fiscal mostra o COO sem volta" +
                              NoFluxo1(byteCOOCabecalho + desvio + digito) +
                              ": documentos numerados por ele retirados ate dados da impressora",
                          ccf, !ccf);
  };
  const std::optional<int32_t> gnfProvado = gnfCabe ? std::optional<int32_t>(gnf) : std::nullopt;
  const auto cabeCCF = [&](int32_t v) { return CabeCCF(v, limite, gnfProvado); };
  const auto cabeGRG = [&](int32_t v) { return CabeGRG(v, limite, gnfProvado); };
  const bool ccfAlem = !cabeCCF(ccf), grgAlem = !cabeGRG(grg);
  // One damaged digit: where a single reading one digit off fits the bound, that is the value
  // the printer wrote (two fields past it are more than one damage).
  const auto unica = [](int32_t valor, const auto& cabe) -> std::optional<int32_t> {
    std::optional<int32_t> achada;
    for (int32_t peso = 1; peso < 1000000; peso *= 10) {
      const int32_t digito = valor / peso % 10;
      for (int32_t outro = 0; outro < 10; ++outro) {
        const int32_t v = valor + (outro - digito) * peso;
        if (outro == digito || !cabe(v)) continue;
        if (achada) return std::nullopt;
        achada = v;
      }
    }
    return achada;
  };
  const auto corrige = [&](const char* nome, int32_t& campo, int32_t certo, uint64_t desvio, const char* como) {
    char lido[8], novo[8];
    std::snprintf(lido, sizeof lido, "%06d", campo % 1000000);
    std::snprintf(novo, sizeof novo, "%06d", certo);
    uint64_t digito = 0;
    while (digito < 6 && lido[digito] == novo[digito]) ++digito;
    d.DanoCamposCabecalho(std::string(nome) + " " + lido + " do cabecalho" + NoFluxo1(byteCOOCabecalho + desvio + digito) +
                              ", " + como + ", onde a memoria fiscal mostra o COO sem volta: vale " + novo +
                              ", o unico a um digito dele que cabe",
                          false, false);
    campo = certo;
  };
  auto& contadores = kestro::EstadoMFD().Contadores;
  char texto[64];
  if (ccfAlem) {
    if (ccf > limite) std::snprintf(texto, sizeof texto, "passa do COO %06d", limite);
    else std::snprintf(texto, sizeof texto, "e GNF %06d passam do COO %06d", gnf, limite);
    // Past the COO alone, the CCF is the damaged field: the GNF read beside it stands (one
    // damage), and bounds it with the COO.
    const std::optional<int32_t> gnfAoLado = gnfProvado || ccf <= limite || gnf > limite ? gnfProvado : gnf;
    const auto certo =
        grgAlem ? std::nullopt : unica(ccf, [&](int32_t v) { return CabeCCF(v, limite, gnfAoLado); });
    if (certo) corrige("CCF", contadores.CCF, *certo, 18, texto);
    else dano("CCF", ccf, 18, texto, true);
  }
  if (grgAlem) {
    if (grg > limite) std::snprintf(texto, sizeof texto, "passa do COO %06d", limite);
    else std::snprintf(texto, sizeof texto, "passa do GNF %06d", gnf);
    const auto certo = ccfAlem ? std::nullopt : unica(grg, cabeGRG);
    if (certo) corrige("GRG", contadores.GRG, *certo, 12, texto);
    else dano("GRG", grg, 12, texto, false);
  }
}

// Marked layout, the header's block in step with its mark: a byte of no digit there is a
// damaged digit. It is read as a zero, and the field holding it is in doubt as after a slip
// (DizSlipCabecalho): a counter is settled by the first records that state it, as a slip's.
void NaoNumericosCabecalho(const char* lidos) {
  std::string bloco(lidos, kTamanhoCamposCabecalho);
  for (size_t i = 0, o = 0; i < kNumCamposCabecalho; o += kCamposCabecalho[i].largura, ++i) {
    for (size_t k = o; k < o + static_cast<size_t>(kCamposCabecalho[i].largura); ++k) {
      if (static_cast<unsigned char>(bloco[k] - '0') < 10) continue;
      bloco[k] = '0';
      slipCabecalho.duvida[i] = true;
      if (slipCabecalho.naoNumerico < 0) {
        slipCabecalho.naoNumerico = static_cast<int>(k);
        slipCabecalho.lidoNaoNumerico = static_cast<unsigned char>(lidos[k]);
      }
    }
  }
  if (slipCabecalho.naoNumerico < 0) return;
  if (slipCabecalho.duvida[0]) {
    std::string codigo(lidos, 5);
    for (char& c : codigo)
      if (static_cast<unsigned char>(c - '0') >= 10) c = '?';
    slipCabecalho.leiturasModelo.push_back(codigo);
  }
  // A counter the first records proved (the first pass) and that reads so at its digits read
  // stands: its field is not in doubt.
  const auto provado = [&](size_t campo, size_t o, int largura, const std::optional<int32_t>& v) {
    if (!slipCabecalho.duvida[campo] || !v) return false;
    char texto[8];
    std::snprintf(texto, sizeof texto, "%0*d", largura, *v % (largura == 6 ? 1000000 : 10000));
    for (int k = 0; k < largura; ++k)
      if (lidos[o + k] != texto[k] && static_cast<unsigned char>(lidos[o + k] - '0') < 10) return false;
    bloco.replace(o, static_cast<size_t>(largura), texto);
    slipCabecalho.duvida[campo] = false;
    return true;
  };
  // Read right already: the correction the first reductions weighed is not made again.
  cooPeloSlip = provado(3, 15, 6, cooProvadoCabecalho);
  gnfPeloSlip = provado(4, 21, 6, gnfProvadoCabecalho);
  provado(9, 49, 4, crzProvadoCabecalho);
  // No reduction proved it: the printer data that restates it (read whole, first after the
  // header) does, as long as the field reads so at its digits read.
  if (!cooPeloSlip && provado(3, 15, 6, cooPelosDados)) cooPeloSlip = slipCabecalho.pelosDados[3] = true;
  if (!gnfPeloSlip && provado(4, 21, 6, gnfPelosDados)) gnfPeloSlip = slipCabecalho.pelosDados[4] = true;
  // A rate the image states is the rate, whatever the damaged digit read.
  const auto& aliquotas = kestro::AliquotasImagemAtuais();
  for (size_t i = 0, o = 65; i < 16 && i < aliquotas.size(); ++i, o += 5) {
    if (!slipCabecalho.duvida[13 + i] || aliquotas[i].size() != 5) continue;
    bloco.replace(o, 5, aliquotas[i]);
    slipCabecalho.duvida[13 + i] = false;
    slipCabecalho.pelaImagem[13 + i] = true;
  }
  // So are the decimals the image's events state, where they read so at the digit read (the
  // items' totals still weigh them).
  const std::string& casas = kestro::CasasImagemAtuais();
  if (slipCabecalho.duvida[12] && casas.size() == 2 &&
      (lidos[kOffsetCasas] == casas[0] || lidos[kOffsetCasas + 1] == casas[1])) {
    bloco.replace(kOffsetCasas, 2, casas);
    slipCabecalho.duvida[12] = false;
    slipCabecalho.pelaImagem[12] = true;
  }
  // The image's reductions bound the CCF and the GRG under the COO (and the GNF) the first
  // records proved: where one digit alone fits at the byte of no digit, it is the field's.
  const auto [crzImagem, cooImagem] = kestro::ContagemImagemAtual();
  const auto comoNumero = [&](size_t o) { return std::stoi(bloco.substr(o, 6)); };
  const bool cooProvado = (cooProvadoCabecalho && comoNumero(15) == *cooProvadoCabecalho % 1000000) ||
                          (!slipCabecalho.duvida[3] && !slipCabecalho.duvida[9] &&
                           CooNaReducaoDaImagem(comoNumero(15), std::stoi(bloco.substr(49, 4))));
  if (crzImagem > 0 && cooProvado && comoNumero(15) < cooImagem) {
    const int32_t limite = comoNumero(15);
    const std::optional<int32_t> gnf =
        gnfProvadoCabecalho && !slipCabecalho.duvida[4] && comoNumero(21) == *gnfProvadoCabecalho % 1000000
            ? std::optional<int32_t>(comoNumero(21))
            : std::nullopt;
    const auto fixa = [&](size_t campo, size_t o, const auto& cabe) {
      if (!slipCabecalho.duvida[campo]) return;
      size_t falta = std::string::npos;
      for (size_t k = o; k < o + 6; ++k) {
        if (static_cast<unsigned char>(lidos[k] - '0') < 10) continue;
        if (falta != std::string::npos) return;
        falta = k;
      }
      if (falta == std::string::npos) return;
      std::optional<std::string> certo;
      for (char x = '0'; x <= '9'; ++x) {
        std::string v = bloco.substr(o, 6);
        v[falta - o] = x;
        if (!cabe(std::stoi(v))) continue;
        if (certo) return;
        certo = v;
      }
      if (!certo) return;
      bloco.replace(o, 6, *certo);
      slipCabecalho.duvida[campo] = false;
      slipCabecalho.pelaImagem[campo] = true;
    };
    fixa(6, 33, [&](int32_t v) { return CabeCCF(v, limite, gnf); });
    fixa(5, 27, [&](int32_t v) { return CabeGRG(v, limite, gnf); });
  }
  // A user the image holds at the moment the header states, and whose number reads so at the
  // number's digits read, is the header's user.
  const std::string& usuarios = kestro::UsuariosImagemAtuais();
  if ((slipCabecalho.duvida[33] || slipCabecalho.duvida[34] || slipCabecalho.duvida[35]) && !usuarios.empty()) {
    constexpr size_t o = kUsuarioNoCabecalho;
    std::optional<std::string> achado;
    for (const std::string& certo : UsuariosComoNoCabecalho(usuarios)) {
      bool le = true;
      for (size_t k = 0; k < certo.size() && le; ++k)
        le = lidos[o + k] == certo[k] || static_cast<unsigned char>(lidos[o + k] - '0') >= 10;
      if (!le) continue;
      if (achado) {
        achado.reset();
        break;
      }
      achado = certo;
    }
    if (achado) {
      bloco.replace(o, achado->size(), *achado);
      for (size_t campo = 33; campo <= 35; ++campo) {
        slipCabecalho.pelaImagem[campo] = slipCabecalho.duvida[campo];
        slipCabecalho.duvida[campo] = false;
      }
    }
  }
  // The COO and the GNF number every document: not proved by the first pass (no reduction
  // states them), a guessed one would number them all, and the header stays damaged. The
  // fields amounts are read or taxed by cost only the records that depend on them
  // (DizSlipCabecalho).
  if (Passagem() != 1 && (slipCabecalho.duvida[3] || slipCabecalho.duvida[4])) {
    cooPeloSlip = gnfPeloSlip = false;
    slipCabecalho = SlipCabecalho{};
    return;
  }
  slipCabecalho.inicio = PosicaoFluxo(1);
  if (!TrocaFluxoNumerico(bloco.size(), bloco.data(), bloco.size())) slipCabecalho = SlipCabecalho{};
}

int ValorTipo(const std::string& texto);
bool TipoValido(const std::string& texto);
void SlipCamposCabecalho(const char* lidos, int fim, bool semMarcas = false);

// Without marks: one byte that is no digit among the header's digits, a record's type where
// they end and none a byte later, is a byte damaged in place, not one lost or added: the
// header was read in step, and only the fields that byte falls in are in doubt.
void NaoNumericoCabecalhoSemMarcas(Decodificador& d) {
  slipCabecalho = SlipCabecalho{};
  constexpr int kN = kTamanhoCamposCabecalho;
  char lidos[kN + 4];
  if (!EspiaFluxoNumerico(0, sizeof lidos, lidos)) {
    // Nothing read yet: one byte read and put back brings the block in.
    char primeiro[2];
    if (Kestro_MFD_LeFluxoNumerico(1, primeiro, d.fluxo1.c_str()) != 1 || !TrocaFluxoNumerico(0, primeiro, 1) ||
        !EspiaFluxoNumerico(0, sizeof lidos, lidos))
      return;
  }
  // A ':' counts as one too: with a record's type where the digits end it is a digit's bit
  // turned, not a time stamp come early.
  int outros = 0;
  for (int k = 0; k < kN; ++k) outros += static_cast<unsigned char>(lidos[k] - '0') > 9;
  const auto tipo = [&](int p) {
    const std::string t(lidos + p, 3);
    return TipoValido(t) && TemLeitor(ValorTipo(t));
  };
  if (outros == 1 && tipo(kN) && !tipo(kN + 1)) {
    NaoNumericosCabecalho(lidos);
    // A counter in doubt on a first pass: weighed by the first reduction, as a slip's.
    if (Passagem() == 1 && slipCabecalho.naoNumerico >= 0) {
      cooCabecalhoEmDuvida = slipCabecalho.duvida[3];
      gnfCabecalhoEmDuvida = slipCabecalho.duvida[4];
    }
  }
  // No record where the digits end, a time stamp's a byte earlier or later, and all digits
  // before it: a byte lost or added among them. Weighed as the marked layout's slip, the first
  // record standing where the mark would. (A record of digits alone a byte off may be the
  // first record's type damaged in place: not weighed.) A byte added may be one of no digit:
  // the places of the slip that keep it go.
  if (tipo(kN)) return;
  for (const int fim : {kN - 1, kN + 1}) {
    if (lidos[fim] != ':' || !tipo(fim)) continue;
    int estranhos = 0;
    for (int k = 0; k < fim; ++k) estranhos += static_cast<unsigned char>(lidos[k] - '0') > 9;
    if (estranhos <= (fim > kN ? 1 : 0)) SlipCamposCabecalho(lidos, fim, true);
    return;
  }
}

// Marked layout: the header's digits end at the first mark, a fixed length after its start.
// A mark a few bytes early or late shows bytes lost or inserted among them: read from the
// start the fields are right before the slip, read back from the mark after it. Every place
// the slip may be where both readings keep each field in its form is weighed; a field all of
// them read alike is proven, the others stay in doubt. The block proven (the doubtful fields
// as one of those places reads them) is put back in the stream in step with the mark.
void RealinhaCamposCabecalho() {
  slipCabecalho = SlipCabecalho{};
  constexpr int kN = kTamanhoCamposCabecalho, kMaisMax = 16, kMenosMax = static_cast<int>(kTamanhoMarca);
  char lidos[kN + kMaisMax + 3];
  if (!EspiaFluxoNumerico(0, sizeof lidos, lidos)) return;
  int fim = -1;
  for (int k = kN - kMenosMax; k <= kN + kMaisMax; ++k) {
    if (lidos[k] == 0x16 && lidos[k + 1] == 0x16 && lidos[k + 2] == 0x16) {
      fim = k;
      break;
    }
  }
  if (fim == kN) {
    NaoNumericosCabecalho(lidos);
    return;
  }
  if (fim < 0) return;
  SlipCamposCabecalho(lidos, fim);
}

// The header's block read from its start up to `fim`, where the first record stands, a few
// bytes off its length: the slip weighed as above.
void SlipCamposCabecalho(const char* lidos, int fim, bool semMarcas) {
  constexpr int kN = kTamanhoCamposCabecalho;
  const int desvio = fim - kN;
  // Bytes unknown (lost) read as '?', out of every form.
  const auto candidato = [&](int p) { return BlocoComSlip(std::string_view(lidos, static_cast<size_t>(fim)), kN, desvio, p); };
  std::vector<std::string> plausiveis, todos;
  for (int p = 0; p <= kN; ++p) {
    std::string h = candidato(p);
    bool forma = true;
    for (size_t i = 0, o = 0; i < kNumCamposCabecalho && forma; o += kCamposCabecalho[i].largura, ++i) {
      const std::string_view v(h.data() + o, kCamposCabecalho[i].largura);
      if (v.find('?') == std::string_view::npos) forma = CampoCabecalhoNaForma(kCamposCabecalho[i], v);
    }
    if (forma) plausiveis.push_back(h);
    slipCabecalho.casasPorLugar.push_back(h.substr(kOffsetCasas, 2));
    todos.push_back(std::move(h));
  }
  // The counters the first records proved leave only the places that read them so; a place
  // whose lost byte falls in one reads it so when that byte can be the proved digit.
  cooPeloSlip = gnfPeloSlip = false;
  // A counter proved stands as proved even where no place reads it so: the count from the
  // header's reading was shown right, not that reading.
  struct Provado {
    size_t campo, o;
    std::string texto;
  };
  std::vector<Provado> postos;
  const auto provados = [&](const std::optional<int32_t>& v, size_t campo, size_t o, int largura = 6) {
    char texto[8];
    std::snprintf(texto, sizeof texto, "%0*d", largura, v.value_or(0) % (largura == 6 ? 1000000 : 10000));
    std::vector<std::string> ficam;
    for (const std::string& h : plausiveis) {
      bool le = true;
      for (int k = 0; k < largura && le; ++k) le = h[o + k] == texto[k] || h[o + k] == '?';
      if (!le) continue;
      ficam.push_back(h);
      ficam.back().replace(o, static_cast<size_t>(largura), texto);
    }
    // Without marks the first reduction proves a counter only as a place of the slip reads it.
    if (!v || (semMarcas && ficam.empty())) return false;
    postos.push_back({campo, o, texto});
    if (!ficam.empty()) plausiveis = std::move(ficam);
    return true;
  };
  cooPeloSlip = provados(cooProvadoCabecalho, 3, 15);
  gnfPeloSlip = provados(gnfProvadoCabecalho, 4, 21);
  provados(crzProvadoCabecalho, 9, 49, 4);
  // So does the image's rate table, where it names a slot: of the places left, those that read
  // it so (a rate the image states reads nothing into the header it does not hold).
  const auto& aliquotas = kestro::AliquotasImagemAtuais();
  for (size_t i = 0; i < 16 && i < aliquotas.size(); ++i) {
    const std::string& a = aliquotas[i];
    if (a.size() != 5) continue;
    const size_t o = 65 + 5 * i;
    std::vector<std::string> ficam;
    for (const std::string& h : plausiveis) {
      bool le = true;
      for (size_t k = 0; k < 5 && le; ++k) le = h[o + k] == a[k] || h[o + k] == '?';
      if (!le) continue;
      ficam.push_back(h);
      ficam.back().replace(o, 5, a);
    }
    if (!ficam.empty()) plausiveis = std::move(ficam);
  }
  // So do the image's users: the header states its user's number and registration moment, and
  // a place that reads them as one user of the image reads them right.
  const std::string& usuarios = kestro::UsuariosImagemAtuais();
  if (!usuarios.empty()) {
    constexpr size_t o = kUsuarioNoCabecalho;
    const std::vector<std::string> daImagem = UsuariosComoNoCabecalho(usuarios);
    std::vector<std::string> ficam;
    for (const std::string& h : plausiveis) {
      for (const std::string& certo : daImagem) {
        bool le = true;
        for (size_t k = 0; k < certo.size() && le; ++k) le = h[o + k] == certo[k] || h[o + k] == '?';
        if (!le) continue;
        ficam.push_back(h);
        ficam.back().replace(o, certo.size(), certo);
        break;
      }
    }
    if (!ficam.empty()) {
      const auto duvida = [](const std::vector<std::string>& lugares) {
        return std::any_of(lugares.begin(), lugares.end(), [&](const std::string& h) {
          return h.compare(o, 16, lugares.front(), o, 16) != 0 || h.find('?', o) < o + 16;
        });
      };
      slipCabecalho.pelaImagem[33] = duvida(plausiveis) && !duvida(ficam);
      plausiveis = std::move(ficam);
    }
  }
  // And the image's reductions bound the CCF and the GRG under the COO (and the GNF) proved: a
  // place reading either past them reads it wrong, and of a digit the slip lost, the one value
  // that fits is the field's.
  const auto [crzImagem, cooImagem] = kestro::ContagemImagemAtual();
  if (crzImagem > 0 && cooPeloSlip && *cooProvadoCabecalho % 1000000 < cooImagem && !plausiveis.empty()) {
    const int32_t limite = *cooProvadoCabecalho % 1000000;
    const std::optional<int32_t> gnf =
        gnfPeloSlip ? std::optional<int32_t>(*gnfProvadoCabecalho % 1000000) : std::nullopt;
    struct Limitado {
      size_t campo, o;
      bool (*cabe)(int32_t v, int32_t limite, std::optional<int32_t> gnf);
    };
    const Limitado limitados[] = {
        {6, 33, CabeCCF}, {5, 27, CabeGRG}};
    for (const Limitado& c : limitados) {
      std::vector<std::string> ficam;
      for (const std::string& h : plausiveis) {
        const std::string lido = h.substr(c.o, 6);
        const size_t falta = lido.find('?');
        if (lido.find('?', falta == std::string::npos ? 6 : falta + 1) != std::string::npos) {
          ficam.push_back(h);
          continue;
        }
        std::vector<std::string> cabem;
        for (char x = '0'; x <= '9'; ++x) {
          std::string v = lido;
          if (falta != std::string::npos) v[falta] = x;
          if (c.cabe(std::stoi(v), limite, gnf)) cabem.push_back(v);
          if (falta == std::string::npos) break;
        }
        if (cabem.empty()) continue;
        ficam.push_back(h);
        if (cabem.size() == 1) ficam.back().replace(c.o, 6, cabem.front());
      }
      if (ficam.empty()) continue;
      const auto duvida = [&](const std::vector<std::string>& lugares) {
        return std::any_of(lugares.begin(), lugares.end(), [&](const std::string& h) {
          return h.compare(c.o, 6, lugares.front(), c.o, 6) != 0 || h.find('?', c.o) < c.o + 6;
        });
      };
      slipCabecalho.pelaImagem[c.campo] = duvida(plausiveis) && !duvida(ficam);
      plausiveis = std::move(ficam);
    }
  }
  const std::vector<std::string>& lugares = plausiveis.empty() ? todos : plausiveis;
  std::string bloco(kN, '0');
  for (size_t i = 0, o = 0; i < kNumCamposCabecalho; o += kCamposCabecalho[i].largura, ++i) {
    const size_t w = static_cast<size_t>(kCamposCabecalho[i].largura);
    bool igual = true, posto = false;
    for (const std::string& h : lugares) {
      const std::string_view v(h.data() + o, w);
      if (i == 0) slipCabecalho.leiturasModelo.emplace_back(v);
      if (i == 12) slipCabecalho.leiturasCasas.emplace_back(v);
      if (v.find('?') != std::string_view::npos) {
        igual = false;
        if (i == 12) slipCabecalho.decimaisPerdidos = true;
        continue;
      }
      if (!posto) {
        bloco.replace(o, w, v);
        posto = true;
      } else if (bloco.compare(o, w, v) != 0) {
        igual = false;
      }
    }
    slipCabecalho.duvida[i] = !igual;
  }
  for (const Provado& p : postos) {
    bloco.replace(p.o, p.texto.size(), p.texto);
    slipCabecalho.duvida[p.campo] = false;
  }
  // Without marks only the first reduction proves the COO or the GNF, which number every
  // document: a first pass reads on with them as one place reads them, to weigh them by it
  // (NotaContadorCabecalhoSemMarcas). Unproved, one in doubt would number them all as
  // guessed, and the header stays damaged.
  if (semMarcas && (slipCabecalho.duvida[3] || slipCabecalho.duvida[4])) {
    if (Passagem() != 1) {
      slipCabecalho = SlipCabecalho{};
      return;
    }
    cooCabecalhoEmDuvida = slipCabecalho.duvida[3];
    gnfCabecalhoEmDuvida = slipCabecalho.duvida[4];
  }
  slipCabecalho.desvio = desvio;
  slipCabecalho.inicio = PosicaoFluxo(1);
  if (!TrocaFluxoNumerico(static_cast<size_t>(fim), bloco.data(), bloco.size())) slipCabecalho = SlipCabecalho{};
}

// The header's fields in doubt, told with the slip: those shown on every document are blanked,
// those the decode counts or reads by are kept as one place of the slip reads them, and the
// counters that only the printer data restates hold their documents back until it does.
void DizSlipCabecalho(Decodificador& d) {
  const SlipCabecalho& s = slipCabecalho;
  if (s.desvio == 0 && s.naoNumerico < 0) return;
  auto& dd = kestro::EstadoMFD().Dados;
  std::string quais, pelaImagem;
  bool versao = false;
  uint16_t aliquotas = 0;
  std::string pelosDados;
  for (size_t i = 0; i < kNumCamposCabecalho; ++i) {
    if (s.pelaImagem[i]) pelaImagem += (pelaImagem.empty() ? "" : ", ") + std::string(kCamposCabecalho[i].nome);
    if (s.pelosDados[i]) pelosDados += (pelosDados.empty() ? "" : " e ") + std::string(kCamposCabecalho[i].nome);
    if (!s.duvida[i]) continue;
    quais += (quais.empty() ? "" : ", ") + std::string(kCamposCabecalho[i].nome);
    switch (i) {
      case 11:
        // Shown blank; the records it decides how to read go while it is in doubt.
        dd.Versao.clear();
        versao = true;
        break;
      case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20:
      case 21: case 22: case 23: case 24: case 25: case 26: case 27: case 28:
        // The image named no rate for it: shown as not programmed (no guessed rate on a
        // reduction), and the items taxed by it go until a record restates it.
        dd.TabelaAliquotas[i - 12] = "00000";
        aliquotas = static_cast<uint16_t>(aliquotas | (1u << (i - 13)));
        break;
      // The day's grand total is stated again by the day's reduction.
      case 29: kestro::EstadoMFD().GTIncerto = true; break;
      case 2: dd.NumeroECF.clear(); break;
      case 31: dd.DataSb.clear(); break;
      case 32: dd.HoraSb.clear(); break;
      case 33: dd.NumeroUsuario.clear(); break;
      case 34: dd.DataUsr.clear(); break;
      case 35: dd.HoraUsr.clear(); break;
      case 36: dd.CROUsr.clear(); break;
      // The interval the capture was read for: weighed by ConfereIntervaloLeitura, never widened.
      case 37: case 38: break;
      default: break;
    }
  }
  const uint64_t fimBloco = s.inicio + kTamanhoCamposCabecalho + s.desvio;
  const int n = std::abs(s.desvio);
  std::string texto = s.desvio == 0 ? "dado nao numerico em " + std::string(kMembro1) + ", byte " +
                                          std::to_string(s.inicio + static_cast<uint64_t>(s.naoNumerico)) + " (cabecalho)"
                                    : "cabecalho com " + std::to_string(n) + (n == 1 ? " byte" : " bytes") +
                                          (s.desvio > 0 ? " a mais" : " a menos") + " em " + kMembro1 +
                                          " entre os bytes " + std::to_string(s.inicio) + " e " +
                                          std::to_string(fimBloco - 1);
  d.LeituraEmDuvida(versao, aliquotas);
  if (!pelaImagem.empty()) pelaImagem += " pela memoria fiscal";
  if (!pelosDados.empty())
    pelaImagem += (pelaImagem.empty() ? "" : "; ") + pelosDados + " pelos dados da impressora";
  if (s.modeloPeloNome)
    pelaImagem += (pelaImagem.empty() ? "" : "; ") + std::string("codigo de modelo pelo nome da captura e pelo numero de serie");
  // The first pass only weighs the counters the reductions state.
  // A decimals digit lost or no digit (an item's quantity and unit price are read by it) holds
  // back the coupons as the CCF does.
  if (Passagem() != 1)
    d.DanoCamposCabecalho(texto + (!quais.empty()       ? ": em duvida " + quais + (pelaImagem.empty() ? "" : "; " + pelaImagem)
                                   : pelaImagem.empty() ? std::string(": campos conferidos")
                                                        : ": " + pelaImagem),
                          s.duvida[6] || s.decimaisPerdidos || (s.desvio == 0 && s.duvida[12]), s.duvida[5]);
}

// A bound of the reading interval as the printer writes it: a COO ("00" and its six digits), a
// date (yyyymmdd, 2000-2031) or a CRZ ("3000" and its four digits).
// The place of its first part out of that form; -1: none.
int LimiteLeituraForaDaForma(std::string_view v) {
  if (v.size() != 8) return 0;
  for (size_t i = 0; i < 8; ++i)
    if (static_cast<unsigned char>(v[i] - '0') >= 10) return static_cast<int>(i);
  if (v[0] == '0') return v[1] == '0' ? -1 : 1;
  if (v[0] == '3') {
    // A date's year read as 3xxx: its first digit is off.
    if (LimiteLeituraForaDaForma("2" + std::string(v.substr(1))) < 0) return v.substr(1, 3) == "000" ? -1 : 0;
    for (size_t i = 1; i < 4; ++i)
      if (v[i] != '0') return static_cast<int>(i);
    return -1;
  }
  if (v[0] != '2') return 0;
  const int ano = std::stoi(std::string(v.substr(0, 4))), mes = std::stoi(std::string(v.substr(4, 2))),
            dia = std::stoi(std::string(v.substr(6, 2)));
  return ano > 2031 ? 0 : mes < 1 || mes > 12 ? 4 : dia < 1 || dia > 31 ? 6 : -1;
}
bool LimiteLeituraNaForma(std::string_view v) { return LimiteLeituraForaDaForma(v) < 0; }

// Both bounds of one kind, a date's or a CRZ's end not before its start (a COO's may run past
// the counter's wrap).
bool IntervaloLeituraNaForma(const std::string& ini, const std::string& fim) {
  return LimiteLeituraNaForma(ini) && LimiteLeituraNaForma(fim) && ini[0] == fim[0] && (ini[0] == '0' || ini <= fim);
}

// "o dia 11/12/2010", "o COO 000108", "a CRZ 000041"; de: "do dia ...", "da CRZ ...".
std::string DescreveLimite(const std::string& v, bool de = false) {
  const std::string artigo = std::string(de ? "d" : "") + (v[0] == '3' ? "a " : "o ");
  if (v[0] == '2') return artigo + "dia " + v.substr(6, 2) + "/" + v.substr(4, 2) + "/" + v.substr(0, 4);
  return artigo + (v[0] == '0' ? "COO " : "CRZ ") + v.substr(2);
}

// A COO bound damaged in its two leading zeros alone (one of them another digit): its six
// digits stand. Empty: none such.
std::string COOPelosSeisDigitos(const std::string& v) {
  if (v.size() != 8 || (v[0] != '0') == (v[1] != '0')) return {};
  for (size_t i = 2; i < 8; ++i)
    if (static_cast<unsigned char>(v[i] - '0') >= 10) return {};
  return "00" + v.substr(2);
}

// The reading interval the header asks, one that no printer writes being damage in the header:
// a bound of no form, of another kind than the other, or an end before the start.
// A reading by COO (a COO beside a bound of no kind) is read as the tape runs: the printer
// writes the documents asked alone, so the tape's first and last documents are the bounds a
// damaged one leaves; a bound whose six digits stand, or whose byte of no digit is one bit
// off a single digit there, is that COO. Otherwise only what the request surely holds is
// written, never more: the sound bound alone (a date's day, a CRZ); with a non-digit in the
// other, the nearest bound its digits read allow. Two bounds of form that contradict each
// other show neither as the damaged one: nothing is written.
// duvida: a bound the header's slip or a non-digit left in doubt; naoNumerico: the place of the
// non-digit in the 16 bytes (-1: none), read as '0', lidoNaoNumerico that byte as read.
void ConfereIntervaloLeitura(Decodificador& d, uint64_t inicio, std::array<bool, 2> duvida, int naoNumerico,
                             unsigned char lidoNaoNumerico) {
  auto& dd = kestro::EstadoMFD().Dados;
  // (A header cut short is told by its cut.)
  if (d.EntradaEsgotada() || (!duvida[0] && !duvida[1] && IntervaloLeituraNaForma(dd.LeituraIni, dd.LeituraFim))) return;
  const std::string lidos[2] = {dd.LeituraIni, dd.LeituraFim};
  const char* const nomes[2] = {"inicio da leitura", "fim da leitura"};
  const bool naForma[2] = {!duvida[0] && LimiteLeituraNaForma(lidos[0]), !duvida[1] && LimiteLeituraNaForma(lidos[1])};
  std::string texto;
  std::string ini, fim;  // what is written; both empty: nothing
  const auto porCOO = [&](int i) { return lidos[i].empty() || lidos[i][0] == '0'; };
  const auto cooNaForma = [&](int i) { return naForma[i] && lidos[i][0] == '0'; };
  // The byte where a bound leaves its form.
  const auto byteFora = [&](int i, bool comoCOO) {
    const int k = comoCOO && !COOPelosSeisDigitos(lidos[i]).empty() ? (lidos[i][0] != '0' ? 0 : 1)
                                                                    : std::max(LimiteLeituraForaDaForma(lidos[i]), 0);
    return inicio + 8 * static_cast<uint64_t>(i) + static_cast<uint64_t>(k);
  };
  // Beside a sound COO, a bound of no kind, or a date whose six last digits are a COO and whose
  // reading as dates ends before the user's registration (no document of the capture there).
  int mauCOO = -1;
  for (const int i : {0, 1}) {
    const int j = 1 - i;
    if (!cooNaForma(j) || cooNaForma(i) || duvida[j]) continue;
    if (duvida[i] || !naForma[i]) {
      mauCOO = i;
    } else if (lidos[i][0] == '2' && !COOPelosSeisDigitos(lidos[i]).empty()) {
      if (DatasAntesDoUsuario(i == 1 ? lidos[1] : "2" + lidos[1].substr(1), dd.DataUsr)) mauCOO = i;
    }
  }
  if (mauCOO >= 0 || (!(naForma[0] && naForma[1]) && ((porCOO(0) && porCOO(1)) || (duvida[0] && duvida[1])))) {
    // A reading by COO: the printer writes the documents asked alone, from its start on, so the
    // tape shows a bound in doubt: the start is the document after the header's COO, the end the
    // tape's last, within what the bound's other digits allow around a byte of no digit. Both
    // bounds in doubt after a slip show no kind: read as the tape runs, the same.
    // A date beside the COO is the damaged bound, read by its six last digits.
    const bool sao[2] = {naForma[0] && mauCOO != 0, naForma[1] && mauCOO != 1};
    char primeiro[16];
    std::snprintf(primeiro, sizeof primeiro, "%08d", kestro::EstadoMFD().Contadores.COO % 999999 + 1);
    std::string limites[2] = {sao[0] ? lidos[0] : primeiro, sao[1] ? lidos[1] : "00999999"};
    bool certo[2] = {sao[0], sao[1]};
    for (const int i : {0, 1}) {
      if (sao[i]) continue;
      const int k = naoNumerico - 8 * i;
      const bool noLimite = duvida[i] && k >= 0 && k < 8;
      if (sao[1 - i] && (!duvida[i] || noLimite)) {
        std::string lido = lidos[i];
        if (noLimite) lido[static_cast<size_t>(k)] = static_cast<char>(lidoNaoNumerico);
        if (const std::string coo = COODoLimiteDanificado(lido, lidos[1 - i], i == 1); !coo.empty()) {
          limites[i] = coo;
          certo[i] = true;
          continue;
        }
      }
      if (!noLimite) continue;
      // Read as the tape runs: the farthest bound the other digits allow.
      std::string candidato = lidos[i];
      bool achado = false;
      for (char c = '0'; c <= '9'; ++c) {
        candidato[static_cast<size_t>(k)] = c;
        if (!LimiteLeituraNaForma(candidato) || candidato[0] != '0') continue;
        if (i == 1 ? candidato < limites[0] : sao[1] && candidato > limites[1]) continue;
        // Ascending: the start takes the first, the end the last.
        if (i == 1 || !achado) limites[i] = candidato;
        achado = true;
      }
    }
    ini = limites[0];
    fim = limites[1];
    const int mau = sao[0] ? 1 : 0;
    if (!sao[0] && !sao[1])
      texto = "intervalo de leitura em duvida";
    else if (duvida[mau])
      texto = std::string(nomes[mau]) + " em duvida";
    else
      texto = std::string(nomes[mau]) + " '" + Legivel(lidos[mau]) + "' fora da forma" +
              (naForma[mau] ? " de um COO" : "") + NoFluxo1(byteFora(mau, true));
    if (certo[0] && certo[1] && (sao[0] || sao[1]))
      texto += ": lido como " + DescreveLimite(limites[mau]);
    else
      texto += ": gravado " + DescreveLimite(ini, true) + " a" + DescreveLimite(fim);
    dd.LeituraIni = ini;
    dd.LeituraFim = fim;
    if (Passagem() != 1) d.DanoCamposCabecalho(texto, false, false);
    return;
  }
  if (naForma[0] && naForma[1]) {
    texto = "intervalo de leitura de '" + lidos[0] + "' a '" + lidos[1] + "' com " +
            (lidos[0][0] != lidos[1][0] ? "limites de tipos diferentes" : "o fim antes do inicio") + " em " + kMembro1 +
            ", bytes " + std::to_string(inicio) + " e " + std::to_string(inicio + 8) + ": nada mostra qual limite esta danificado";
  } else if (naForma[0] || naForma[1]) {
    const int bom = naForma[0] ? 0 : 1, mau = 1 - bom;
    texto = duvida[mau] ? std::string(nomes[mau]) + " em duvida"
                        : std::string(nomes[mau]) + " '" + Legivel(lidos[mau]) + "' fora da forma" + NoFluxo1(byteFora(mau, false));
    ini = fim = lidos[bom];
    // A non-digit read as '0' in it: the other digits stand, the nearest bound they allow does.
    const int k = naoNumerico - 8 * mau;
    if (duvida[mau] && k >= 0 && k < 8) {
      std::string candidato = lidos[mau];
      std::optional<std::string> perto;
      for (char c = '0'; c <= '9'; ++c) {
        candidato[static_cast<size_t>(k)] = c;
        const std::string& a = mau == 0 ? candidato : lidos[bom];
        const std::string& b = mau == 0 ? lidos[bom] : candidato;
        if (!IntervaloLeituraNaForma(a, b) || (a[0] == '0' && a > b)) continue;
        if (!perto || (mau == 0 ? candidato > *perto : candidato < *perto)) perto = candidato;
      }
      if (perto) (mau == 0 ? ini : fim) = *perto;
    }
  } else {
    texto = std::string("intervalo de leitura '") + Legivel(lidos[0] + lidos[1]) + "' fora da forma" + NoFluxo1(inicio);
  }
  if (ini.empty()) {
    texto += ", nenhum documento gravado";
    // No date is day 00: every document falls outside.
    dd.LeituraIni = dd.LeituraFim = "20000000";
  } else {
    texto += ": gravado so " + (ini == fim ? DescreveLimite(ini) : DescreveLimite(ini, true) +
                                                (ini[0] == '3' ? " a " + DescreveLimite(fim).substr(2) : " a" + DescreveLimite(fim))) +
             ", que o pedido certamente inclui";
    dd.LeituraIni = ini;
    dd.LeituraFim = fim;
  }
  if (Passagem() != 1) d.DanoCamposCabecalho(texto, false, false);
}

void LeCabecalho(Decodificador& d) {
  using Dados = kestro::DadosImpressoraMFD;
  auto& e = kestro::EstadoMFD();
  Dados& dd = e.Dados;
  LeTextosDono(d);
  LeNomesTabelas(d);
  Dados::Atribui(dd.NumeroSerieMFD, d.Texto(), Dados::kSalaSerieMFD);
  Dados::Atribui(dd.NumeroSerie, d.Texto(), Dados::kSalaNumeroSerie);
  Dados::Atribui(dd.CNPJ, d.Texto(), Dados::kSalaInscricao);
  Dados::Atribui(dd.IE, d.Texto(), Dados::kSalaInscricao);
  Dados::Atribui(dd.IM, d.Texto(), Dados::kSalaInscricao);
  Dados::Atribui(dd.TextoPromocional, d.Texto(), Dados::kSalaPromocional);
  dd.UFBilhete = d.Texto();
  Dados::Atribui(dd.Marca, d.Texto(), 21);

  slipCabecalho = SlipCabecalho{};
  cooPeloSlip = gnfPeloSlip = false;
  if (d.Marcado()) RealinhaCamposCabecalho();
  else NaoNumericoCabecalhoSemMarcas(d);
  const uint64_t inicioModelo = PosicaoFluxo(1);
  const std::string codigo = d.Digitos(5);
  const int32_t modelo = Kestro_Util_CampoParaInteiro(codigo.c_str(), 5);
  bool conhecido = false;
  for (const ModeloECF& m : kModelos) {
    if (m.codigo == modelo) {
      dd.CodigoImpressora = m.nome;
      dd.GrupoModelo = m.grupo;
      conhecido = true;
    }
  }
  std::string membro = NomeDoMembro(1, "");
  membro = membro.substr(membro.find_last_of("/\\") + 1);
  const size_t fimModelo = membro.rfind('_');
  const std::string modeloDoNome = fimModelo == std::string::npos ? std::string() : membro.substr(0, fimModelo);
  // The models the capture's name and the printer's serial both state, each with its code's five
  // digits, until `toma` takes one.
  const auto modelosDoNome = [&](const auto& toma) {
    const std::string declarada = kestro::SerieDeclarada();
    const std::string& serie = declarada.empty() ? dd.NumeroSerie : declarada;
    for (const ModeloECF& m : kModelos) {
      if (modeloDoNome != m.nome || !SerieDoModelo(serie, m.nome)) continue;
      char certo[8];
      std::snprintf(certo, sizeof certo, "%05d", static_cast<int>(m.codigo % 100000));
      if (!toma(std::string_view(certo, 5))) continue;
      dd.CodigoImpressora = m.nome;
      dd.GrupoModelo = m.grupo;
      conhecido = true;
      return;
    }
  };
  // A code the header's slip (or a byte of no digit) left in doubt: the model the capture's name
  // and the printer's serial both state, where a reading of the slip is that model's code at
  // every digit it holds (a code of no model with all its digits read stays unknown).
  if (!conhecido && slipCabecalho.duvida[0]) {
    modelosDoNome([&](std::string_view certo) {
      const auto& leituras = slipCabecalho.leiturasModelo;
      return std::any_of(leituras.begin(), leituras.end(), [&](const std::string& l) {
        if (l.size() != 5) return false;
        for (size_t k = 0; k < 5; ++k)
          if (l[k] != '?' && l[k] != certo[k]) return false;
        return true;
      });
    });
    if (conhecido) {
      slipCabecalho.modeloPeloNome = true;
      slipCabecalho.duvida[0] = false;
    }
  }
  // A code of no model read whole, one digit off the code of the model the capture's name and
  // the printer's serial both state: that digit is damaged, and the name's model stands (told
  // once the header is known read in step).
  modeloPeloNomeLido.clear();
  if (!conhecido && !slipCabecalho.duvida[0] && codigo.size() == 5 &&
      std::all_of(codigo.begin(), codigo.end(), [](char c) { return static_cast<unsigned char>(c - '0') < 10; })) {
    modelosDoNome([&](std::string_view certo) {
      size_t diferentes = 0;
      for (size_t k = 0; k < 5; ++k)
        if (codigo[k] != certo[k]) {
          ++diferentes;
          digitoModeloPeloNome = k;
        }
      return diferentes == 1;
    });
    if (conhecido) modeloPeloNomeLido = dd.CodigoImpressora;
  }
  // Without marks, a code whose damaged digit was told in place is no model's: the name's is.
  const bool modeloEmDuvida = !d.Marcado() && slipCabecalho.duvida[0];
  // The records then carry no model name: none is shown rather than a guessed one.
  if (!conhecido && !d.CabecalhoDanificado() && !modeloEmDuvida)
    d.ValorDesconhecido("codigo de modelo", codigo, inicioModelo);
  // The capture is named after the printer's model (as QM510_12345678.1): the code of another
  // known model is a damaged digit, and the name's model stands (told once the header is known
  // read in step).
  codigoModeloCabecalho = codigo;
  byteModeloCabecalho = inicioModelo;
  modeloContraditado.clear();
  for (const ModeloECF& m : kModelos) {
    if (modeloEmDuvida && !conhecido && modeloDoNome == m.nome) {
      dd.CodigoImpressora = m.nome;
      dd.GrupoModelo = m.grupo;
      break;
    }
    if (!conhecido || modeloDoNome != m.nome || dd.CodigoImpressora == m.nome) continue;
    modeloContraditado = dd.CodigoImpressora;
    dd.CodigoImpressora = m.nome;
    dd.GrupoModelo = m.grupo;
    break;
  }
  // The COO follows the seven flags and the ECF number.
  byteCOOCabecalho = PosicaoFluxo(1) + 10;
  LeContadoresCabecalho(d);
  aliquotasSemTipo.clear();
  for (size_t i = 1; i <= 16; ++i) {
    std::string& a = dd.TabelaAliquotas[i];
    if (a.size() != 5 || a[0] == '1' || a[0] == '2' || a == "00000") continue;
    aliquotasSemTipo.emplace_back(i, a);
    const std::string& certa = kestro::AliquotasImagemAtuais()[i - 1];
    a = certa.size() == 5 && (certa[0] == '1' || certa[0] == '2') ? certa : "00000";
  }
  if (slipCabecalho.duvida[12])
    LeiturasCasasDoCabecalho(slipCabecalho.leiturasCasas, slipCabecalho.casasPorLugar, slipCabecalho.inicio);
  cooLidoCabecalho = e.Contadores.COO;
  gnfLidoCabecalho = e.Contadores.GNF;
  crzLidoCabecalho = e.Contadores.CRZ;
  dd.GTTrabalho = dd.GTInicioDia;
  const std::string logomarca = d.Digitos(1);
  dd.Logomarca = logomarca.empty() ? '0' : logomarca[0];
  dd.DataSb = Invertida(d.Digitos(8));
  dd.HoraSb = d.Digitos(6);
  dd.NumeroUsuario = d.Digitos(2);
  dd.DataUsr = Invertida(d.Digitos(8));
  dd.HoraUsr = d.Digitos(6);
  dd.CROUsr = d.Digitos(3);
  const uint64_t inicioLeitura = PosicaoFluxo(1);
  dd.LeituraIni = d.Digitos(8);
  dd.LeituraFim = d.Digitos(8);
  if (!d.CabecalhoDanificado()) {
    DizSlipCabecalho(d);
    const int naoNumerico = slipCabecalho.desvio == 0 && slipCabecalho.naoNumerico >= kTamanhoCamposCabecalho - 16
                                ? slipCabecalho.naoNumerico - (kTamanhoCamposCabecalho - 16)
                                : -1;
    ConfereIntervaloLeitura(d, inicioLeitura, {slipCabecalho.duvida[37], slipCabecalho.duvida[38]}, naoNumerico,
                            slipCabecalho.lidoNaoNumerico);
  }
}

// The first mark stands right where the header's texts end (fim), and they were read to
// another end: a text end was lost or made among them. Read from the start they are in place
// up to the damage, read back from fim after it. A field keeps the text both readings give it,
// or the one a text of set form (GT table, serial, CNPJ, state code) shows in place; the
// others are blanked, none of them to stand as another field's. Stream 2 goes on from fim.
// comLugar: fim is not proved by a mark, only taken where a place of the slip keeps every
// text of set form in it.
bool RealinhaTextosCabecalho(Decodificador& d, uint32_t fim, int64_t bytes, bool comLugar = false) {
  using Dados = kestro::DadosImpressoraMFD;
  Dados& dd = kestro::EstadoMFD().Dados;
  struct Campo {
    std::string* texto;
    size_t sala;
  };
  std::vector<Campo> campos = {{&dd.Operador, Dados::kSalaOperador}, {&dd.Loja, Dados::kSalaLoja},
                               {&dd.RazaoSocial, Dados::kSalaTextoDono}, {&dd.NomeFantasia, Dados::kSalaTextoDono},
                               {&dd.Endereco, Dados::kSalaTextoDono}, {&dd.TabelaGT, Dados::kSalaTabelaGT},
                               {&dd.Moeda, Dados::kSalaMoeda}};
  for (size_t i = 3; i <= 20; ++i) campos.push_back({&dd.NomesTotalizadores[i], Dados::kSalaNomeTotalizador});
  for (size_t i = 2; i <= 20; ++i) campos.push_back({&dd.NomesRelatorios[i], Dados::kSalaNomeRelatorio});
  for (size_t i = 2; i <= 20; ++i) campos.push_back({&dd.NomesFormasPagamento[i], Dados::kSalaNomeForma});
  const size_t serie = campos.size() + 1;
  for (const Campo c : {Campo{&dd.NumeroSerieMFD, Dados::kSalaSerieMFD}, Campo{&dd.NumeroSerie, Dados::kSalaNumeroSerie},
                        Campo{&dd.CNPJ, Dados::kSalaInscricao}, Campo{&dd.IE, Dados::kSalaInscricao},
                        Campo{&dd.IM, Dados::kSalaInscricao}, Campo{&dd.TextoPromocional, Dados::kSalaPromocional},
                        Campo{&dd.UFBilhete, 0}, Campo{&dd.Marca, 21}})
    campos.push_back(c);
  const size_t gt = 5, cnpj = serie + 1, uf = serie + 5;

  // Not mended, the header stays where it was read to, and is withdrawn as before.
  const uint32_t lidoAte = PosicaoFluxoAlfanumerico();
  const auto naoAlinha = [&] {
    PosicionaFluxoAlfanumerico(lidoAte);
    return false;
  };
  std::vector<std::string> lidos;
  std::vector<uint32_t> inicios;
  if (!PosicionaFluxoAlfanumerico(0)) return naoAlinha();
  // The header's last text ends right before fim: a text read on past it lost that end.
  bool perdidoNoFim = false;
  while (PosicaoFluxoAlfanumerico() < fim && lidos.size() < campos.size() + 3 && !d.EntradaEsgotada()) {
    inicios.push_back(PosicaoFluxoAlfanumerico());
    lidos.push_back(d.Texto());
    if (PosicaoFluxoAlfanumerico() > fim && !d.EntradaEsgotada()) {
      lidos.back().resize(std::min<size_t>(lidos.back().size(), fim - 1 - inicios.back()));
      perdidoNoFim = PosicionaFluxoAlfanumerico(fim);
    }
  }
  const long desvio = static_cast<long>(campos.size()) - static_cast<long>(lidos.size());
  // Read back to where the marks put their end, the texts end right there.
  if (PosicaoFluxoAlfanumerico() != fim || d.EntradaEsgotada() || (desvio == 0 && !perdidoNoFim && bytes == 0) ||
      (bytes != 0 && perdidoNoFim) || std::abs(desvio) > std::max<int64_t>(2, std::abs(bytes)) ||
      (bytes != 0 && desvio != 0 && (desvio > 0) != (bytes < 0)))
    return naoAlinha();

  const auto frente = [&](size_t i) -> const std::string* { return i < lidos.size() ? &lidos[i] : nullptr; };
  const auto tras = [&](size_t i) -> const std::string* {
    const long j = static_cast<long>(i) - desvio;
    return j >= 0 && j < static_cast<long>(lidos.size()) ? &lidos[static_cast<size_t>(j)] : nullptr;
  };
  const auto letras = [](const std::string& t, size_t n) {
    return t.size() == n &&
           std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; });
  };
  const auto serial = [](const std::string& t) {
    const auto letra = [](char c) { return static_cast<unsigned char>(c - 'A') < 26; };
    const auto digito = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    return t.size() == 20 && letra(t[0]) && letra(t[1]) &&
           std::all_of(t.begin() + 2, t.end(), [&](char c) { return letra(c) || digito(c); });
  };
  const auto naForma = [&](size_t i, const std::string* t) {
    if (t == nullptr) return false;
    if (i == gt) return letras(*t, 10);
    if (i == serie) return serial(*t);
    if (i == cnpj) {
      const auto digitos = std::count_if(t->begin(), t->end(), [](char c) { return static_cast<unsigned char>(c - '0') < 10; });
      return PareceCNPJ(*t) && (digitos == 14 || digitos == 11);
    }
    return letras(*t, 2);
  };
  if (desvio == 0 && !perdidoNoFim) {
    // Every text in its place, one of them bytes shorter or longer: a text of set form out of
    // it is that one; else every text that can be it is blanked. The serial and the CNPJ, in
    // every line written, are not guessed.
    const size_t n = static_cast<size_t>(std::abs(bytes));
    std::vector<size_t> foraDaForma, livres;
    for (size_t i = 0; i < campos.size(); ++i) {
      if (bytes < 0 ? lidos[i].empty() : lidos[i].size() < n) continue;
      if (i == gt || i == serie || i == cnpj || i == uf) {
        if (!naForma(i, &lidos[i])) foraDaForma.push_back(i);
      } else {
        livres.push_back(i);
      }
    }
    // The serial the image states, as long as the one read with those bytes, puts it right.
    const std::string declarada = kestro::SerieDeclarada();
    const bool seriePosta = foraDaForma.size() == 1 && foraDaForma[0] == serie && !declarada.empty() &&
                            static_cast<long>(declarada.size()) == static_cast<long>(lidos[serie].size()) - bytes;
    // The CNPJ those bytes off its length, after a serial in place: it costs that field alone.
    const bool cnpjApagado = foraDaForma.size() == 1 && foraDaForma[0] == cnpj && SerieNaForma(lidos[serie]) &&
                             CNPJComBytes(lidos[cnpj], bytes);
    if (foraDaForma.size() > 1 ||
        (foraDaForma.size() == 1 && !seriePosta && !cnpjApagado && (foraDaForma[0] == serie || foraDaForma[0] == cnpj)))
      return naoAlinha();
    if (cnpjApagado) {
      d.DanoTextosCabecalho("CNPJ do cabecalho danificado ('" + Legivel(lidos[cnpj]) + "')", inicios[cnpj],
                            ": campo apagado");
      dd.CNPJ.clear();
      return true;
    }
    uint32_t dano = fim;
    for (const size_t i : foraDaForma.empty() ? livres : foraDaForma) {
      if (campos[i].texto == &dd.Marca) *campos[i].texto = std::string(20, ' ');
      else if (i == serie && seriePosta) *campos[i].texto = lidos[i];  // told and put right with the header
      else campos[i].texto->clear();
      dano = std::min(dano, inicios[i]);
    }
    d.DanoTextosCabecalho(std::string(n == 1 ? "byte" : "bytes") + (bytes < 0 ? (n == 1 ? " perdido" : " perdidos") : " a mais") +
                              " nos textos do cabecalho",
                          dano,
                          seriePosta ? std::string(": no numero de serie")
                                     : ": " + std::to_string(foraDaForma.empty() ? livres.size() : 1) + " campos apagados");
    return true;
  }
  // Fields before ateFrente are in place read from the start, those from desdeTras read back.
  size_t ateFrente = 0, desdeTras = campos.size();
  for (const size_t i : {gt, serie, cnpj, uf}) {
    const bool f = naForma(i, frente(i)), t = naForma(i, tras(i));
    if (f && !t) ateFrente = std::max(ateFrente, i + 1);
    if (t && !f) desdeTras = std::min(desdeTras, i);
  }
  // The serial in neither reading's place: the one in its form that ends in the number the
  // capture is named by (as QM510_12345678) is the printer's.
  std::string membro = NomeDoMembro(1, "");
  membro = membro.substr(membro.find_last_of("/\\") + 1);
  membro = membro.substr(0, membro.find('.'));
  const std::string numeroDoNome = membro.find('_') == std::string::npos ? std::string() : membro.substr(membro.rfind('_') + 1);
  const auto doNome = [&](const std::string* t) {
    return t != nullptr && serial(*t) && numeroDoNome.size() >= 6 && t->size() >= numeroDoNome.size() &&
           t->compare(t->size() - numeroDoNome.size(), numeroDoNome.size(), numeroDoNome) == 0;
  };
  bool serieDoNome = false;
  // One end lost or made: each place it may be at gives one reading of every field, the two
  // merged there split by the set length of either where one has it (else unknown), the one
  // split there unknown. The places where every field known fits its room and the set forms
  // hold are weighed: a field they all read alike is proven, the others are blanked.
  std::vector<std::optional<std::string>> porLugar;
  std::vector<bool> incertos, desconhecidos(campos.size(), false);
  size_t lugares = 0;
  uint32_t byteDanificado = fim;  // the one place weighed split two texts there
  bool serieJunta = false;
  uint32_t primeiroLugar = fim;  // where the first place weighed starts
  std::vector<uint64_t> bytesDoDano, umBitDoFim;  // where the damage may stand, by place
  if (desvio == 1 || desvio == -1) {
    const size_t n = campos.size();
    // A CPF's length also starts a CNPJ: a piece of it stands only with its check digits right.
    const auto pedaco = [&](size_t i, const std::string& t) {
      return naForma(i, &t) && (i != cnpj || t.size() != 11 || DocumentoValido(t));
    };
    // The lengths a field of set form has (none: any).
    const auto formasFixas = [&](size_t i) -> std::vector<size_t> {
      if (i == serie) return {20};
      if (i == gt) return {10};
      if (i == uf) return {2};
      if (i == cnpj) return {14, 18, 11};  // plain, punctuated, a CPF
      return {};
    };
    for (size_t k = 0; k + (desvio == 1 ? 1 : 0) < n; ++k) {
      std::vector<std::optional<std::string>> r(n);
      for (size_t i = 0; i < n; ++i) {
        if (i < k) r[i] = lidos[i];
        else if (desvio == 1 && i > k + 1) r[i] = lidos[i - 1];
        else if (desvio == -1 && i > k) r[i] = lidos[i + 1];
      }
      // The damaged byte stands between the two: what the pair can hold bounds where it is.
      const auto sala = [&](size_t i) { return campos[i].sala == 0 ? size_t{700} : campos[i].sala - 1; };
      bool vale = true;
      uint32_t byteDoLugar = fim;  // the damaged byte, where this place splits two texts
      if (desvio == 1) {
        const std::string& junto = lidos[k];
        // The end byte changed into another stands between the two; lost, nothing does.
        const size_t entre = bytes < 0 ? 0 : 1;
        bool partido = false;
        size_t corte = 0;
        for (const size_t w : formasFixas(k)) {
          if (partido || junto.size() <= w || !pedaco(k, (r[k] = junto.substr(0, w)).value())) continue;
          r[k + 1] = junto.substr(w + entre);
          corte = w;
          partido = true;
        }
        for (const size_t w : formasFixas(k + 1)) {
          if (partido || junto.size() <= w || !pedaco(k + 1, (r[k + 1] = junto.substr(junto.size() - w)).value()))
            continue;
          r[k] = junto.substr(0, junto.size() - w - entre);
          corte = junto.size() - w - entre;
          partido = true;
        }
        byteDoLugar = partido ? inicios[k] + static_cast<uint32_t>(corte) : fim;
        if (!partido) {
          r[k].reset();
          r[k + 1].reset();
          vale = formasFixas(k).empty() && formasFixas(k + 1).empty() && !junto.empty() &&
                 junto.size() <= sala(k) + 1 + sala(k + 1);
        }
      } else {
        const size_t junto = lidos[k].size() + 1 + lidos[k + 1].size();
        const std::vector<size_t> w = formasFixas(k);
        vale = junto <= sala(k) && (w.empty() || std::find(w.begin(), w.end(), junto) != w.end());
        // The serial's byte lost among the digits of the capture's name is the name's.
        const size_t semNome = 20 - std::min<size_t>(20, numeroDoNome.size());
        if (vale && k == serie && !numeroDoNome.empty() && lidos[k].size() >= semNome) {
          std::string inteira = lidos[k] + numeroDoNome[lidos[k].size() - semNome] + lidos[k + 1];
          if (doNome(&inteira)) {
            r[k] = std::move(inteira);
            serieJunta = true;
          }
        }
      }
      for (size_t i = 0; i < n && vale; ++i) {
        if (!r[i]) continue;
        if (campos[i].sala != 0 && r[i]->size() >= campos[i].sala) vale = false;
        else if ((i == gt || i == serie || i == cnpj || i == uf) && !naForma(i, &*r[i])) vale = false;
      }
      if (!vale) continue;
      primeiroLugar = std::min(primeiroLugar, inicios[std::min(k, inicios.size() - 1)]);
      // The damaged byte: the end made stands right before the second text; an end changed
      // into another byte is within the first, the one byte there a bit off an end.
      if (desvio == -1 && k + 1 < inicios.size()) {
        bytesDoDano.push_back(inicios[k + 1] - 1);
      } else if (desvio == 1 && bytes >= 0) {
        for (size_t j = 0; j < lidos[k].size(); ++j)
          if (std::has_single_bit(static_cast<unsigned char>(~static_cast<unsigned char>(lidos[k][j]))))
            umBitDoFim.push_back(inicios[k] + j);
      }
      // Two places weighed: the byte is not known.
      byteDanificado = lugares == 0 ? byteDoLugar : fim;
      if (lugares++ == 0) {
        porLugar = r;
        incertos.assign(n, false);
      }
      for (size_t i = 0; i < n; ++i) {
        if (!r[i]) continue;
        if (!porLugar[i]) porLugar[i] = r[i];
        else if (*porLugar[i] != *r[i]) incertos[i] = true;
      }
      for (size_t i = 0; i < n; ++i)
        if (!r[i]) desconhecidos[i] = true;
    }
    // Unknown where the slip itself stands: the field stands only where both readings give it
    // alike (then the slip is not in it).
    for (size_t i = 0; i < n && lugares != 0; ++i) {
      const std::string* f = frente(i);
      const std::string* t = tras(i);
      if (incertos[i] || (desconhecidos[i] && !(f != nullptr && t != nullptr && *f == *t && porLugar[i] && *porLugar[i] == *f)))
        porLugar[i].reset();
    }
    serieDoNome = serieJunta && lugares != 0 && porLugar[serie].has_value();
  }
  if (lugares == 0 && (comLugar || ateFrente > desdeTras)) return naoAlinha();  // more than one slip

  size_t apagados = 0;
  uint64_t dano = perdidoNoFim ? fim - 1 : primeiroLugar;
  // The damaged byte itself, where the places weighed show it.
  std::optional<uint64_t> danoDoLugar;
  if (!perdidoNoFim && umBitDoFim.size() == 1) danoDoLugar = umBitDoFim[0];
  if (!perdidoNoFim && bytesDoDano.size() == 1) danoDoLugar = bytesDoDano[0];
  for (size_t i = 0; i < campos.size(); ++i) {
    const std::string* f = frente(i);
    const std::string* t = tras(i);
    const std::string* texto = i < ateFrente ? f : i >= desdeTras ? t : (f != nullptr && t != nullptr && *f == *t ? f : nullptr);
    if (lugares != 0) texto = porLugar[i] ? &*porLugar[i] : nullptr;
    if (texto == nullptr && i == serie && (doNome(f) != doNome(t))) {
      texto = doNome(f) ? f : t;
      serieDoNome = true;
    }
    if (texto == nullptr) {
      if (campos[i].texto == &dd.Marca) *campos[i].texto = std::string(20, ' ');
      else campos[i].texto->clear();
      ++apagados;
      if (i < inicios.size()) dano = std::min<uint64_t>(dano, inicios[i]);
    } else if (campos[i].sala == 0) {
      *campos[i].texto = *texto;
    } else {
      Dados::Atribui(*campos[i].texto, *texto, campos[i].sala);
    }
  }
  // The one place that holds split the two texts read as one at the damaged byte; else the
  // one byte the places weighed show.
  if (byteDanificado != fim) danoDoLugar = byteDanificado;
  d.DanoTextosCabecalho(std::string(desvio > 0 || perdidoNoFim ? "fim de texto perdido" : "fim de texto a mais") +
                            " nos textos do cabecalho",
                        danoDoLugar.value_or(dano),
                        ": " + std::to_string(apagados) + " campos apagados" +
                            (serieDoNome ? "; numero de serie tomado pelo nome da captura" : ""));
  return true;
}

// Without marks: the serial (text 65) read where the MFD's serial or the CNPJ stands shows a
// text end lost or made before it, and where the header's texts end.
bool RealinhaPelaSerie(Decodificador& d) {
  const auto& dd = kestro::EstadoMFD().Dados;
  const auto serial = [](const std::string& t) {
    const auto letra = [](char c) { return static_cast<unsigned char>(c - 'A') < 26; };
    const auto digito = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    return t.size() == 20 && letra(t[0]) && letra(t[1]) &&
           std::all_of(t.begin() + 2, t.end(), [&](char c) { return letra(c) || digito(c); });
  };
  if (d.EntradaEsgotada()) return false;
  const auto cnpj = [](const std::string& t) {
    const auto digitos = std::count_if(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c - '0') < 10; });
    return PareceCNPJ(t) && (digitos == 14 || digitos == 11);
  };
  const uint32_t lidoAte = PosicaoFluxoAlfanumerico();
  // A header text whole (the field keeps only its room).
  const auto inteiro = [&](size_t i) {
    std::string t;
    const uint64_t inicio = d.InicioTextoCabecalho(i);
    if (inicio != 0 && PosicionaFluxoAlfanumerico(static_cast<uint32_t>(inicio))) t = d.Texto();
    PosicionaFluxoAlfanumerico(lidoAte);
    return t;
  };
  uint32_t fim = 0;
  if (serial(dd.NumeroSerie)) {
    // The serial in place, the CNPJ in its form runs on past a byte into the next text: its
    // text end was damaged, and the header's last text read is the next one's.
    const std::string lido = cnpj(dd.CNPJ) ? std::string() : inteiro(65);
    if (!cnpj(lido) && lido.size() >= 16 && (cnpj(lido.substr(0, 14)) || cnpj(lido.substr(0, 18))))
      fim = static_cast<uint32_t>(d.InicioTextoCabecalho(70));
  } else {
    const std::string lida = inteiro(64);
    // A text early, the CNPJ stands where the serial was read, or right after the serial's 20
    // characters and the byte that ended it, damaged.
    const bool serieEmendada = lida.size() > 21 && serial(lida.substr(0, 20)) && cnpj(lida.substr(21));
    if ((serial(dd.NumeroSerieMFD) && cnpj(dd.NumeroSerie)) || serieEmendada) {
      fim = static_cast<uint32_t>(d.InicioTextoCabecalho(70));  // the last text read was the next one's
    } else if (serial(dd.CNPJ)) {
      d.Texto();  // one text more is the header's
      fim = PosicaoFluxoAlfanumerico();
    }
  }
  if (fim != 0 && !d.EntradaEsgotada() && RealinhaTextosCabecalho(d, fim, 0)) return true;
  PosicionaFluxoAlfanumerico(lidoAte);
  // The texts of set form still out of it: a text end lost among the header's texts puts its
  // end where the last text read began (the first document's). Taken only where a place of
  // the loss reads every text of set form in it, or the header stays damaged as before.
  const uint64_t ultimo = d.InicioTextoCabecalho(70);
  if (fim == 0 && ultimo != 0 && !d.EntradaEsgotada() && !d.TextosCabecalhoNaForma() &&
      RealinhaTextosCabecalho(d, static_cast<uint32_t>(ultimo), 0, true))
    return true;
  PosicionaFluxoAlfanumerico(lidoAte);
  return false;
}

// Without marks: the serial the image states read some texts before the serial's place shows
// that many text ends lost among the texts before it, at a place not known. A name stands only
// where the text read at it is the one read that many texts before (the same either side of
// the loss); the texts after the serial stand where the serial was found; every other field
// the loss may have moved is blanked, none of them to stand as another field's.
bool ApagaCamposDeslocados(Decodificador& d) {
  using Dados = kestro::DadosImpressoraMFD;
  Dados& dd = kestro::EstadoMFD().Dados;
  const std::string declarada = kestro::SerieDeclarada();
  if (declarada.empty() || d.EntradaEsgotada()) return false;
  const auto mesma = [&](const std::string& t) {
    const size_t n = t.find_last_not_of(' ');
    return n != std::string::npos && t.compare(0, n + 1, declarada) == 0;
  };
  if (mesma(dd.NumeroSerie)) return false;
  std::vector<std::string*> campos = {&dd.Operador, &dd.Loja, &dd.RazaoSocial, &dd.NomeFantasia,
                                      &dd.Endereco, &dd.TabelaGT, &dd.Moeda};
  for (size_t i = 3; i <= 20; ++i) campos.push_back(&dd.NomesTotalizadores[i]);
  for (size_t i = 2; i <= 20; ++i) campos.push_back(&dd.NomesRelatorios[i]);
  for (size_t i = 2; i <= 20; ++i) campos.push_back(&dd.NomesFormasPagamento[i]);
  const size_t serieMFD = campos.size(), serie = serieMFD + 1, gt = 5;
  for (std::string* c : {&dd.NumeroSerieMFD, &dd.NumeroSerie, &dd.CNPJ, &dd.IE, &dd.IM, &dd.TextoPromocional,
                         &dd.UFBilhete, &dd.Marca})
    campos.push_back(c);
  const uint32_t lidoAte = PosicaoFluxoAlfanumerico();
  std::vector<std::string> lidos;
  std::vector<uint32_t> inicios;
  uint32_t fimLido = 0;
  if (PosicionaFluxoAlfanumerico(0)) {
    while (lidos.size() < campos.size() && !d.EntradaEsgotada()) {
      inicios.push_back(PosicaoFluxoAlfanumerico());
      lidos.push_back(d.Texto());
      fimLido = PosicaoFluxoAlfanumerico();
    }
  }
  PosicionaFluxoAlfanumerico(lidoAte);
  if (lidos.size() < campos.size()) return false;
  size_t desvio = 0;
  for (size_t s = 1; s <= 8 && desvio == 0; ++s)
    if (mesma(lidos[serie - s])) desvio = s;
  if (desvio == 0) return false;
  // The GT table read in its form in its place: the loss is after it.
  const bool gtNoLugar = lidos[gt].size() == 10 && std::all_of(lidos[gt].begin(), lidos[gt].end(), [](char c) {
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
  });
  size_t apagados = 0;
  uint32_t dano = inicios[serie - desvio];
  for (size_t i = 0; i < campos.size(); ++i) {
    if (i == serie) continue;  // the image's, told with the header
    if (i > serie) {
      const size_t j = i - serie - 1;  // the CNPJ first
      const size_t salas[] = {Dados::kSalaInscricao, Dados::kSalaInscricao, Dados::kSalaInscricao,
                              Dados::kSalaPromocional, 0, 21};
      if (campos[i] == &dd.Marca) *campos[i] = (lidos[i - desvio] + std::string(20, ' ')).substr(0, 20);
      else if (salas[j] == 0) *campos[i] = lidos[i - desvio];
      else Dados::Atribui(*campos[i], lidos[i - desvio], salas[j]);
      continue;
    }
    if ((i <= gt && gtNoLugar) || (i > gt && i != serieMFD && i >= desvio && lidos[i] == lidos[i - desvio])) continue;
    campos[i]->clear();
    ++apagados;
    dano = std::min(dano, inicios[i]);
  }
  // The text read right before the serial found, out of a serial's form, is where the loss stands.
  const std::string& antes = lidos[serie - desvio - 1];
  const bool serieMFDNaForma = antes.size() == 20 && std::all_of(antes.begin(), antes.end(), [](char c) {
    return static_cast<unsigned char>(c - '0') < 10 || static_cast<unsigned char>(c - 'A') < 26;
  });
  if (!serieMFDNaForma) dano = inicios[serie - desvio - 1];
  // The header read on past its end by the texts whose ends were lost: the documents' texts
  // start where the texts after the serial found end.
  if (lidoAte == fimLido) PosicionaFluxoAlfanumerico(inicios[campos.size() - desvio]);
  d.DanoTextosCabecalho("fim de texto perdido nos textos do cabecalho", dano,
                        ": " + std::to_string(apagados) + " campos apagados");
  return true;
}

// ---- records outside the table ----

std::string DataHoraTexto(std::string carimbo) {
  Kestro_MFD_SegundosParaDataHora(carimbo);
  return carimbo;
}

// The stored message after a title line: its halves from columns 3 and 5, then a separator.
void BlocoMensagem(const std::string& pasta) {
  const auto& e = kestro::EstadoMFD();
  const std::string& promo = e.Dados.TextoPromocional;
  if (promo.empty()) return;
  std::string linha(kColunasListagem, ' ');
  linha.replace(3, 42, promo.substr(0, 42));
  EscreveLinha(pasta, linha);
  const std::string segunda = promo.size() > 42 ? promo.substr(42, 42) : std::string();
  if (!Kestro_Util_CampoVazio(segunda.c_str(), static_cast<int>(segunda.size()))) {
    linha.assign(kColunasListagem, ' ');
    linha.replace(5, segunda.size(), segunda);
    EscreveLinha(pasta, linha.substr(0, kColunasListagem));
  }
  EscreveLinha(pasta, e.LinhaSeparadora);
}

// 420 and 1058: a time stamp with the title line; 1058 adds the owner header and the message.
void RegistroCarimbo(Decodificador& d, bool comDono) {
  auto& e = kestro::EstadoMFD();
  const std::string carimbo = d.Carimbo();
  e.GravacaoAtiva = Kestro_MFD_ForaDoIntervalo(carimbo) ? 0 : 1;
  if (comDono) Kestro_MFD_CabecalhoProprietario(d.pasta);
  Kestro_MFD_CabecalhoGNF(DataHoraTexto(carimbo), d.pasta);
  if (comDono) BlocoMensagem(d.pasta);
  d.Pula({7, 10, 12});
  d.PulaTextos(1);
}

// Document types that a memory header block of type 801 opens.
constexpr bool AbreBlocoCabecalho(int t) {
  switch (t) {
    case 2: case 4: case 5: case 6: case 7: case 26: case 29: case 30: case 31: case 32:
    case 33: case 34: case 37: case 38: case 39: case 40: case 41: case 42: case 43: case 44:
    case 45: case 46: case 47: case 48: case 49: case 57: case 58: case 62:
      return true;
    default:
      return false;
  }
}

// 800 and 801: the detail-tape memory header block.
void RegistroBlocoMemoria(Decodificador& d, int tipo) {
  auto& e = kestro::EstadoMFD();
  e.Guarda8KIlegivel = 1;
  bool bloco = tipo == 800;
  if (tipo == 801) bloco = AbreBlocoCabecalho(d.Numero(3));
  if (!bloco) return;
  const auto& dd = e.Dados;
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_CabecalhoProprietario(d.pasta);
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  std::string linha(kColunasListagem, ' ');
  char coo[24];
  std::snprintf(coo, sizeof coo, " COO:%06d", e.Contadores.COO % 1000000);
  Poe(linha, 37, coo);
  EscreveLinha(d.pasta, linha);
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  linha.assign(kColunasListagem, ' ');
  Poe(linha, 0, "KESTRO VUZIDOVUR     ");
  Poe(linha, 21, dd.CodigoImpressora);
  EscreveLinha(d.pasta, linha);
  linha.assign(Linha48("ECF-IF                        ECF:000    Lj:    "));
  Poe(linha, 10, "VERSÃO:");
  char seis[7] = "000000";
  std::memcpy(seis, dd.Versao.data(), dd.Versao.size() < 6 ? dd.Versao.size() : 6);
  const std::string versao = std::string(seis, 2) + "." + std::string(seis + 2, 2) + "." + std::string(seis + 4, 2);
  Poe(linha, 17, versao);
  Poe(linha, 34, std::string_view(dd.NumeroECF).substr(0, 3));
  Poe(linha, 44, dd.Loja);
  EscreveLinha(d.pasta, linha);
  linha.assign(kColunasListagem, ' ');
  Poe(linha, 0, "FAB:");
  Poe(linha, 4, dd.NumeroSerie);
  Poe(linha, 45, "B_R");
  EscreveLinha(d.pasta, linha);
  EscreveLinhaEmBranco(d.pasta);
}

// 570: a non-fiscal supply voucher, with the counter the consumer hands back after item 57.
void RegistroSuprimento(Decodificador& d) {
  auto& e = kestro::EstadoMFD();
  const std::string carimbo = d.Carimbo();
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(2);
  e.GravacaoAtiva = Kestro_MFD_ForaDoIntervalo(carimbo) ? 0 : 1;
  Kestro_MFD_CabecalhoProprietario(d.pasta);
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  EscreveLinha(d.pasta, "     COMPROVANTE NÃO FISCAL - SUPRIMENTO");
  e.Dados.Tempo = carimbo;
  const std::string dataHora = DataHoraTexto(carimbo);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  d.Item(57, {dataHora, e.TextosCont.GNF, e.TextosCont.COO});

  const std::string duracao = d.Duracao(carimbo);
  const uint64_t fim = std::strtoull(carimbo.c_str(), nullptr, 10) + std::strtoull(duracao.c_str(), nullptr, 10);

  // An amount below 1,00 keeps its value, as the other supplies hand it: the engine books it.
  const uint64_t ondeValor = PosicaoFluxo(1);
  const std::string digitos = d.Digitos(12);
  std::string valor = ValorBrancos(digitos);
  d.AnotaNaoFiscal(570, digitos, ondeValor);
  d.PulaTextos(1);
  d.FimDeCampos();  // whole and in step before the consumer books it
  d.ItemEmPasso(57, {valor});  // the counter comes back after it

  EscreveLinha(d.pasta, "--------------------------------------------------");
  EscreveLinha(d.pasta, "               NÃO É DOCUMENTO FISCAL             ");
  EscreveLinha(d.pasta, "               COMPROVANTE NÃO FISCAL             ");
  EscreveLinhaEmBranco(d.pasta);

  ParTotalizador par;
  const bool recebido = SaidaAtual().TomaTotalizador(par);
  char contador[kTamanhoTotalizador + 8];
  std::snprintf(contador, sizeof contador, "%.48s", par.Valor.c_str());
  Kestro_Util_PreencheTexto(contador, 4, '0', "E");
  // Not counted (0) or held in doubt: no counter the printer printed.
  const bool semContador = recebido ? std::string_view(contador).find_first_not_of('0') == std::string_view::npos
                                    : SaidaAtual().TotalizadorAdiado();
  const std::string con = semContador ? std::string(8, ' ') : std::string("CON:") + contador;
  Kestro_MFD_LinhaDoisValores(d.pasta, "001 Suprimento", con, valor);
  EscreveLinha(d.pasta, "                  -------------------");
  Kestro_MFD_LinhaDoisValores(d.pasta, "TOTAL", "R$", valor);
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  BlocoMensagem(d.pasta);

  Kestro_MFD_RodapeDocumento(d.pasta, valor, DataHoraTexto(std::to_string(fim)));
}

// ---- dispatch ----

void Nada(Decodificador&) {}
void Pula10_7_10(Decodificador& d) { d.Pula({10, 7, 10}); }

// Record types 1 to 71. An empty entry is a document whose reader is not in this build: the
// decode ends as for an unsupported type, with a log line saying so, rather than lose step.
constexpr std::array<LeitorRegistro, 72> TabelaRegistros() {
  std::array<LeitorRegistro, 72> t{};
  t[1] = Registro01;
  t[2] = Registro02;
  t[3] = Nada;
  for (int i : {4, 5, 6, 7, 48, 49}) t[static_cast<size_t>(i)] = RegistroLeituraX;
  t[26] = Registro26;
  t[27] = Registro27;
  t[28] = Registro28;
  t[29] = RegistroCancelamentoCupom;
  t[30] = RegistroCancelamentoCupom;
  t[8] = Registro08;
  t[9] = Registro09;
  t[10] = Registro10;
  t[11] = Registro11;
  t[12] = Registro12;
  t[13] = Registro13;
  t[14] = Registro14;
  t[15] = Registro15;
  t[16] = Registro16;
  t[17] = Registro17;
  t[18] = Registro18;
  t[19] = Registro19;
  t[20] = Registro20;
  for (int i = 21; i <= 25; ++i) t[static_cast<size_t>(i)] = Nada;
  t[31] = Registro31;
  t[32] = Registro32;
  t[33] = Registro32;
  t[34] = Pula10_7_10;
  t[35] = Registro35;
  t[36] = Pula10_7_10;
  t[37] = Registro37;
  t[38] = Registro38;
  t[39] = Registro39;
  t[40] = Registro40;
  t[41] = Registro41;
  t[42] = Registro42;
  t[43] = Registro43;
  t[44] = Registro44;
  t[45] = Registro45;
  t[46] = Registro46;
  t[47] = Registro47;
  t[50] = Registro50;
  t[51] = Registro51;
  t[52] = Registro52;
  t[53] = Registro53;
  t[54] = Registro54;
  t[55] = Registro55;
  t[56] = Registro56;
  t[57] = Registro57;
  t[58] = Registro58;
  t[59] = Registro59;
  t[60] = Registro60;
  t[61] = Registro61;
  t[62] = Registro62;
  t[63] = Registro63;
  t[64] = Registro64;
  t[65] = Registro65;
  t[66] = Registro66;
  t[67] = Registro67;
  t[69] = Registro69;
  t[70] = Registro70;
  t[71] = Registro71;
  return t;
}

constexpr std::array<LeitorRegistro, 72> kRegistros = TabelaRegistros();

// Whether the decoder knows the type (68 and the gaps of the table it does not).
bool TemLeitor(int tipo) {
  switch (tipo) {
    case 420: case 1058: case 800: case 801: case 570: return true;
    default: return tipo >= 1 && tipo <= 71 && kRegistros[static_cast<size_t>(tipo)] != nullptr;
  }
}

void Despacha(Decodificador& d, int tipo) {
  switch (tipo) {
    case 420: RegistroCarimbo(d, false); break;
    case 1058: RegistroCarimbo(d, true); break;
    case 800:
    case 801: RegistroBlocoMemoria(d, tipo); break;
    case 570: RegistroSuprimento(d); break;
    default: kRegistros[static_cast<size_t>(tipo)](d); break;
  }
}

// ---- set-up and ends ----

void IniciaEstado() {
  auto& e = kestro::EstadoMFD();
  // The listing starts on only when the previous decode of the process read by COO.
  e.GravacaoAtiva = e.TipoIntervaloMFD == 1 ? 1 : 0;
  // Lines end in "}" only around the lines that ask for it; a mode left by an earlier run
  // would end every line of this listing so.
  e.ModoTerminador = 0;
  Kestro_MFD_IniciaTitulos();
  IniciaProgresso();
  e.TextosCont = kestro::TextosContadores{};
  e.GTIncerto = false;
  e.PrimeiroCRZ = e.UltimoCRZ = "000000";
  e.PrimeiraData = e.UltimaData = "00000000";
  e.FoiForaDoIntervalo = 1;
  e.Dados = kestro::DadosImpressoraMFD{};
  e.Contadores = kestro::ContadoresDocumento{};
  e.VoltasCOO = 0;
  e.ContadoresCER.fill(0);
  e.ContadoresIncertos = 0;
  e.Cupom = kestro::EstadoCupom{};
  IniciaCuponsMFD();
  e.Intervencao = 0;
  e.Bilhete = 0;
  e.MarcaSangria = e.MarcaSuprimento = 0;
  e.ModeloAntigo = 0;
  e.TresLinhasBrancas = 0;
  e.FaltaEnergiaPendente = false;
  e.LinhaFaltaEnergia.clear();
  e.UltimoGT.clear();
  e.GTExibicao.clear();
  e.DataHoraMovimentoZ.clear();
  e.LinhasTextoLivre = 0;
  e.Danos = kestro::DanosEntrada{};
  IniciaDocumentos();
}

// Version mark: a MarcaSincronismo of value 0 at the start of stream 1. Without it the
// input is the old layout: warn with 889 and read stream 1 again from its first byte.
bool LeMarcaVersao(Decodificador& d) {
  auto& buffer = kestro::EstadoMFD().BufferLeitura;
  bool marcado = false;
  if (Kestro_MFD_LeFluxoNumerico(3, buffer.data(), d.fluxo1.c_str()) == 1 &&
      std::memcmp(buffer.data(), "\x16\x16\x16", 3) == 0 &&
      Kestro_MFD_LeFluxoNumerico(4, buffer.data(), d.fluxo1.c_str()) == 1) {
    marcado = buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 0 && buffer[3] == 0;
  }
  if (!marcado) {
    // The first record's mark right after the header's fields: the version mark was damaged
    // (or bytes lost or inserted in it), and the header starts that far before the mark.
    const long lidos = static_cast<long>(PosicaoFluxo(1));
    char resto[240];
    long cabecalho = -1;
    if (EspiaFluxoNumerico(0, sizeof resto, resto)) {
      const char* marca = static_cast<const char*>(memmem(resto, sizeof resto, "\x16\x16\x16", 3));
      const long antes = marca == nullptr ? -1 : lidos + (marca - resto) - 213;
      if (antes >= 1 && antes <= 16 &&
          std::all_of(static_cast<const char*>(resto) + std::max(0L, antes - lidos), marca,
                      [](char c) { return c >= '0' && c <= '9'; }))
        cabecalho = antes;
    }
    RebobinaFluxoNumerico();
    if (cabecalho > 0 && Kestro_MFD_LeFluxoNumerico(static_cast<int>(cabecalho), buffer.data(), d.fluxo1.c_str()) == 1) {
      d.MarcaVersaoDanificada(static_cast<int>(cabecalho));
      return true;
    }
    d.Item(kItemAviso,
           {"\r\nATENCAO:\r\nArquivos de entrada gerados em versao antiga.\r\nRefaca a leitura com a versao atual."});
    RebobinaFluxoNumerico();
  }
  return marcado;
}

std::string DataInvertida(const std::string& data) {
  char digitos[32];
  Kestro_Util_ExtraiDigitos(digitos, data.substr(0, 20).c_str());
  char out[9];
  Kestro_Util_InverteData(out, digitos);
  return out;
}

// The type's three characters taken by position, each as its distance from '0': "068" is 68,
// and the types above 999 carry a hundreds character past '9' (":58" is 1058).
int ValorTipo(const std::string& texto) {
  int valor = 0;
  for (char c : texto) valor = valor * 10 + (static_cast<unsigned char>(c) - '0');
  return valor;
}

// Whether the COO may open a part's range in the index. A reading by date or CRZ has no COO
// bounds: there the part's first record gives it, so every index line shows a COO.
bool NoIntervaloCOO(int32_t coo) {
  const auto& d = kestro::EstadoMFD().Dados;
  if (d.LeituraIni.empty() || d.LeituraIni[0] != '0') return true;
  const int32_t ini = Kestro_Util_CampoParaInteiro(d.LeituraIni.c_str(), 8);
  const int32_t fim = Kestro_Util_CampoParaInteiro(d.LeituraFim.c_str(), 8);
  return coo >= ini && coo <= fim;
}

// A record type's characters: the hundreds one runs past '9' for the types above 999.
bool TipoValido(const std::string& texto) {
  if (texto.size() != 3 || static_cast<unsigned char>(texto[0] - '0') > 10) return false;
  return static_cast<unsigned char>(texto[1] - '0') <= 9 && static_cast<unsigned char>(texto[2] - '0') <= 9;
}

// What the first pass over a marked capture found of the header's COO and GNF, for the decode.
struct ConferenciaCabecalho {
  std::vector<Decodificador::Declaracao> declaracoes, gnf;
  std::vector<Decodificador::DeclaracaoDados> dados;
  Decodificador::DecisaoCabecalho decisao;
  void Decide() {
    DecideCOO();
    DecideGNF();
    DecideDados();
  }
  // The header's COO and GNF as the printer data restated them, read whole first after it
  // (nothing told before it): what it states less what was counted since the header.
  void PelosDados(int32_t coo, int32_t gnfLido, std::optional<int32_t>& cooDados, std::optional<int32_t>& gnfDados) const {
    cooDados.reset();
    gnfDados.reset();
    if (dados.empty() || !dados[0].lida) return;
    const auto prova = [](int32_t lido, int32_t declarado, int32_t contado) {
      return ((lido + declarado - contado) % 1000000 + 1000000) % 1000000;
    };
    // (Zero states none.)
    if (dados[0].cooDeclarado != 0) cooDados = prova(coo, dados[0].cooDeclarado, dados[0].cooContado);
    if (dados[0].declarado[2] % 1000000 != 0)
      gnfDados = prova(gnfLido, dados[0].declarado[2] % 1000000, dados[0].contado[2] % 1000000);
  }
  // The header's COO and GNF (as read: lidos) that the first records proved, if they did.
  void Provados(int32_t coo, int32_t gnfLido, std::optional<int32_t>& cooProvado, std::optional<int32_t>& gnfProvado) const {
    cooProvado.reset();
    gnfProvado.reset();
    const auto prova = [](const Decodificador::Declaracao& z, int32_t lido, int32_t correcao) -> std::optional<int32_t> {
      if (z.declarado == z.contado) return lido;
      if (correcao != 0) return ((lido + correcao) % 1000000 + 1000000) % 1000000;
      return std::nullopt;
    };
    if (!declaracoes.empty() && declaracoes[0].limpa && !declaracoes[0].dados && decisao.retiraAte == 0 &&
        decisao.reducaoDanificada == 0)
      cooProvado = prova(declaracoes[0], coo, decisao.correcao);
    if (!gnf.empty() && gnf[0].limpa && decisao.gnfIncertoAte == 0 && decisao.reducaoGNFDanificada == 0)
      gnfProvado = prova(gnf[0], gnfLido, decisao.correcaoGNF);
  }
  // Whether the first pass must read on to the second reduction's GNF.
  bool GNFPorConferir() const { return gnf.size() == 1 && gnf[0].limpa && gnf[0].declarado != gnf[0].contado; }
  // Whether it must read on to the second printer data: the first disagrees with the header.
  bool DadosPorConferir() const {
    if (dados.size() != 1 || !dados[0].limpa) return false;
    if (VersaoDiscorda(dados[0])) return true;
    for (size_t k = 0; k < 3; ++k)
      if (dados[0].declarado[k] % 1000000 != dados[0].contado[k] % 1000000) return true;
    return false;
  }

 private:
  // A printer data's version other than the one in force: only its own record changes it.
  static bool VersaoDiscorda(const Decodificador::DeclaracaoDados& d) {
    return d.versao.size() == 6 && d.versaoContada.size() == 6 && d.versao != d.versaoContada;
  }
  static int32_t Desvio(const Decodificador::Declaracao& d) {
    return ((d.declarado - d.contado) % 1000000 + 1000000) % 1000000;
  }
  void DecideCOO() {
    if (declaracoes.empty() || !declaracoes[0].limpa) return;
    const auto& z1 = declaracoes[0];
    if (z1.declarado == z1.contado) return;
    const bool z2 = declaracoes.size() > 1 && declaracoes[1].limpa;
    if (z1.dados) {
      // Printer data disagreeing with the header: the reduction after it, counted on from the
      // printer data's COO, shows which of the two is right. Nothing after it: the printer
      // data's stands, as it restates the counters.
      if (!z2 || declaracoes[1].declarado == declaracoes[1].contado) return;
      const int32_t desvio = z1.contado - z1.declarado;
      if (declaracoes[1].declarado == ((declaracoes[1].contado + desvio) % 1000000 + 1000000) % 1000000)
        decisao.dadosDanificados = z1.inicio;
      else
        decisao.retiraAte = declaracoes[1].inicio;
      return;
    }
    // The second was counted on from the first's stated COO.
    const int32_t desvio = z1.contado - z1.declarado;
    if (z2 && declaracoes[1].declarado == declaracoes[1].contado)
      decisao.correcao = z1.declarado - z1.contado;
    else if (z2 && declaracoes[1].declarado == ((declaracoes[1].contado + desvio) % 1000000 + 1000000) % 1000000)
      decisao.reducaoDanificada = z1.inicio;
    else
      decisao.retiraAte = z1.inicio;
  }
  void DecideDados() {
    // The second stating the first's and what was counted between them, the header's count was
    // wrong by as much as the first shows. The second's zero states none; the first's zero,
    // which the count did not take, is weighed by the second as any value.
    if (dados.size() < 2 || !dados[0].limpa || !dados[1].limpa) return;
    // The second restating the version in force before the first: the first's is the damage.
    if (VersaoDiscorda(dados[0]) && dados[1].versao == dados[0].versaoContada) decisao.versaoDanificada = dados[0].inicio;
    for (size_t k = 0; k < 3; ++k) {
      const int32_t d1 = dados[0].declarado[k] % 1000000, c1 = dados[0].contado[k] % 1000000;
      const int32_t d2 = dados[1].declarado[k] % 1000000, c2 = dados[1].contado[k] % 1000000;
      // The reductions weighed the GNF already.
      if (d1 == c1 || (k == 2 && (decisao.correcaoGNF != 0 || decisao.gnfIncertoAte != 0 ||
                                  decisao.reducaoGNFDanificada != 0)))
        continue;
      // Agreeing instead with the count on from the header's, the first's own field is the
      // damaged one.
      const auto proprio = [&] {
        decisao.dadosProprios[k] = true;
        decisao.dadosPropriosInicio = dados[0].inicio;
      };
      if (d1 != 0 && !dados[1].emDuvida[k]) {
        // The doubt the first left was settled since, and the count went on from there: only a
        // reduction's GNF does so, agreeing with the count on from the first printer data.
        const auto z = std::find_if(gnf.begin(), gnf.end(), [&](const Decodificador::Declaracao& g) {
          return g.inicio > dados[0].inicio && g.inicio < dados[1].inicio;
        });
        if (k != 2 || z == gnf.end()) continue;
        if (z->declarado == z->contado) decisao.correcaoDados[k] = d1 - c1;
        else if (z->declarado == ((c1 + z->contado - d1) % 1000000 + 1000000) % 1000000) proprio();
        continue;
      }
      const int32_t passos = ((c2 - (d1 != 0 ? d1 : c1)) % 1000000 + 1000000) % 1000000;
      if (d2 == 0) continue;
      if (d2 == (d1 + passos) % 1000000) decisao.correcaoDados[k] = d1 - c1;
      else if (d1 != 0 && d2 == (c1 + passos) % 1000000) proprio();
    }
  }
  void DecideGNF() {
    // A COO in doubt withdraws those records already.
    if (gnf.empty() || !gnf[0].limpa || gnf[0].declarado == gnf[0].contado || decisao.retiraAte != 0) return;
    // The second was counted on from the header's, as the first's is not taken.
    const bool z2 = gnf.size() > 1 && gnf[1].limpa;
    if (z2 && Desvio(gnf[1]) == Desvio(gnf[0]))
      decisao.correcaoGNF = gnf[0].declarado - gnf[0].contado;
    else if (z2 && gnf[1].declarado == gnf[1].contado)
      decisao.reducaoGNFDanificada = gnf[0].inicio;
    else
      decisao.gnfIncertoAte = gnf[0].inicio;
  }
};
// The first pass reads a marked capture only up to its second stated count, at most this far
// into both streams: a sound capture's decode keeps its speed.
constexpr uint64_t kConferenciaCabecalho = 1 << 20;
// To the second printer data (the next day's), when the first disagrees with the header.
constexpr uint64_t kConferenciaDados = 1 << 26;

// Without marks, the header's COO or GNF digit the first two reductions showed damaged: put
// right, and told by the decode (a first pass reads on with it quietly).
void CorrigeDigitoCabecalhoSemMarcas(Decodificador& d, bool primeiraPassagem) {
  const int32_t coo = cooDigitoCabecalho.correcao, gnf = gnfDigitoCabecalho.correcao;
  if (coo == 0 && gnf == 0) return;
  if (!primeiraPassagem) {
    Decodificador::DecisaoCabecalho decisao;
    decisao.correcao = coo;
    decisao.correcaoGNF = gnf;
    d.CorrigeCabecalho(decisao, byteCOOCabecalho);
    return;
  }
  auto& c = kestro::EstadoMFD().Contadores;
  c.COO = ((c.COO + coo) % 1000000 + 1000000) % 1000000;
  c.GNF = ((c.GNF + gnf) % 1000000 + 1000000) % 1000000;
}

// After a first pass without marks: a first reduction read on as if a digit of the header's COO
// or GNF were damaged is weighed by the next one. True when the first pass must read again,
// with the digit put right or, not shown, without reading on so.
bool DecideDigitoCabecalhoSemMarcas() {
  bool rele = false;
  const auto desvio = [](const std::pair<int32_t, int32_t>& z) { return (z.first - z.second + 1000000) % 1000000; };
  for (const bool coo : {true, false}) {
    DigitoCabecalhoSemMarcas& x = coo ? cooDigitoCabecalho : gnfDigitoCabecalho;
    if (!x.primeira || x.correcao != 0 || x.recusado) continue;
    // The COO counted on from the first's statement, the GNF from the header's.
    const bool mostrado = x.segunda && (coo ? x.segunda->first == x.segunda->second : desvio(*x.segunda) == desvio(*x.primeira));
    if (mostrado) x.correcao = x.primeira->first - x.primeira->second;
    else x.recusado = true;
    // (A GNF read on so changed nothing the first pass judged.)
    rele = rele || mostrado || coo;
  }
  return rele;
}

// One pass over the streams. A first pass (anotados given) only checks the streams of the
// layout without marks, noting the records it lets go; semMarcas tells which layout it found.
// Over a marked capture it reads up to the records that state the count (cabecalho).
int LeFluxos(const char* pastaSaida, const char* pastaFluxo2, const char* pastaFluxo1, int divide,
             std::vector<uint64_t>* anotados, const std::vector<uint64_t>* liberados, bool& semMarcas,
             ConferenciaCabecalho* cabecalho = nullptr) {
  auto& e = kestro::EstadoMFD();
  Decodificador d(pastaSaida == nullptr ? "" : pastaSaida,
                  std::string(pastaFluxo1 == nullptr ? "" : pastaFluxo1) + "MFD1.BIN",
                  std::string(pastaFluxo2 == nullptr ? "" : pastaFluxo2) + "MFD2.bin");
  IniciaEstado();
  FechaArquivosDecodificacao(d, false);

  const bool marcado = LeMarcaVersao(d);
  d.DefineMarcado(marcado);
  if (!marcado && fimReparadoSemMarcas.byte != UINT64_MAX)
    d.FimDeTextoReparado(fimReparadoSemMarcas.inicio, fimReparadoSemMarcas.byte);
  contagensEmDuvida.clear();
  cooCabecalhoEmDuvida = gnfCabecalhoEmDuvida = cooSemMarcasNotado = gnfSemMarcasNotado = false;
  primeiroCOOSemMarcas.reset();
  primeiroGNFSemMarcas.reset();
  for (DigitoCabecalhoSemMarcas* x : {&cooDigitoCabecalho, &gnfDigitoCabecalho}) {
    x->primeira.reset();
    x->segunda.reset();
    x->notado = false;
    x->confirmado = false;
  }
  semMarcas = !marcado;
  // The marks settle every record as it ends: one pass does, but for the header's COO.
  const bool conferencia = marcado && anotados != nullptr;
  if (conferencia) d.AnotaDeclaracoes(&cabecalho->declaracoes, &cabecalho->gnf, &cabecalho->dados);
  d.AnotaLiberados(anotados);
  d.SegueLiberados(liberados);
  d.DefineTipoValido([](const std::string& texto) {
    const int valor = ValorTipo(texto);
    return TipoValido(texto) && (valor == 0 || TemLeitor(valor));
  });
  d.AbreCabecalho();
  LeCabecalho(d);
  // The first pass showed the header's texts slipped (without marks, the serial a text early
  // or late shows it): read back in place, the documents stand.
  bool realinhado = false;
  if (marcado && !conferencia && fimTextosCabecalhoProvado != 0 && !d.CabecalhoDanificado()) {
    realinhado = RealinhaTextosCabecalho(d, fimTextosCabecalhoProvado, desvioTextosCabecalho);
    if (realinhado) d.EsperaDesvioCabecalho(desvioTextosCabecalho);
  }
  if (!marcado && !d.CabecalhoDanificado()) realinhado = RealinhaPelaSerie(d);
  if (!marcado && !realinhado && !d.CabecalhoDanificado()) ApagaCamposDeslocados(d);
  d.FechaCabecalho();
  // (The first pass over marks weighs the CNPJ as read against the first mark.)
  if (!realinhado && !conferencia) d.ConfereCNPJNoLugar();
  if (!realinhado) d.ConfereTextosCabecalho();
  d.ConfereSerieCabecalho();
  d.ConfereControlesCabecalho();
  d.TextosCabecalhoNaFormaAte(PosicaoFluxo(2));
  auto& c = e.Contadores;
  c.CDC = c.CFC = c.CanceladosNaoFiscais = c.CER = 0;
  if (marcado && !conferencia && cabecalho != nullptr && !d.CabecalhoDanificado()) {
    // A slip's place weighed by the proved COO, GNF or CRZ read it right already.
    Decodificador::DecisaoCabecalho decisao = cabecalho->decisao;
    if (cooPeloSlip) decisao.correcao = 0;
    if (gnfPeloSlip) decisao.correcaoGNF = 0;
    // Put right from the printer data, the header agrees with it: what the first pass weighed
    // against it, reading the damaged digit as a zero, is not.
    if (slipCabecalho.pelosDados[3]) decisao.retiraAte = decisao.dadosDanificados = 0;
    if (slipCabecalho.pelosDados[4]) {
      decisao.correcaoDados[2] = 0;
      decisao.dadosProprios[2] = false;
      decisao.gnfIncertoAte = decisao.reducaoGNFDanificada = 0;
    }
    if (crzProvadoCabecalho && c.CRZ % 10000 == *crzProvadoCabecalho % 10000) decisao.correcaoCRZ = 0;
    d.CorrigeCabecalho(decisao, byteCOOCabecalho);
  }
  if (!marcado && anotados == nullptr && cabecalho != nullptr && !d.CabecalhoDanificado() &&
      cabecalho->decisao.correcaoCRZ != 0 &&
      !(crzProvadoCabecalho && c.CRZ % 10000 == *crzProvadoCabecalho % 10000)) {
    // Without marks the first pass weighed the header's CRZ alone.
    Decodificador::DecisaoCabecalho decisao;
    decisao.correcaoCRZ = cabecalho->decisao.correcaoCRZ;
    d.CorrigeCabecalho(decisao, byteCOOCabecalho);
  }
  if (!marcado && !d.CabecalhoDanificado()) CorrigeDigitoCabecalhoSemMarcas(d, anotados != nullptr);
  avisosAposCabecalho = e.Danos.Avisos.size();
  d.IniciaDiaNaoFiscal(c.COO);
  FixaTotalBytes();
  Kestro_MFD_IniciaGuardaTextos64K();
  Kestro_MFD_IniciaGuardaTextos();
  d.Item(kItemDadosProntos, {});
  if (e.Dados.LeituraIni.empty() && e.Dados.LeituraFim.empty()) {
    e.GravacaoAtiva = 1;
    e.TipoIntervaloMFD = 0;
  }
  const uint8_t parte = static_cast<uint8_t>(divide & 0xFF);
  IniciaSaida(parte);
  DefineFimDaEntrada(false);

  // A header that is not whole is part of every document: none is read. Without marks the
  // records after it are told as not read in step, from where the header ended.
  FimDecodificacao fim = d.CabecalhoDanificado() ? FimDecodificacao::Entrada : FimDecodificacao::Continua;
  // (Past a header cut short, the cut tells it.)
  if (!marcado && d.CabecalhoDanificado() && !d.CorteNoCabecalho()) d.IgnoraResto(PosicaoFluxo(1));
  Interrupcao motivo = Interrupcao::Nenhuma;
  std::string tipoTexto;
  if (!marcado && !d.CabecalhoDanificado()) ConfereCamposCabecalho(d);
  bool camposConferidos = !marcado;
  while (fim == FimDecodificacao::Continua) {
    // The mark before the next record settles the records it follows (their items go on to
    // the consumer or are withdrawn) before an abort is looked at.
    bool temMarca = true;
    if (marcado) {
      temMarca = d.MarcaSeguinte().resultado == MarcaLida::Resultado::Marca;
      if (d.CabecalhoDanificado()) {
        fim = FimDecodificacao::Entrada;
        break;
      }
      if (!std::exchange(camposConferidos, true)) ConfereCamposCabecalho(d);
      // The records it settled wrote their held lines only now: a failure there ends the decode
      // before another record is read.
      if (!ErroSaida().empty()) {
        fim = FimDecodificacao::FalhaSaida;
        break;
      }
    }
    motivo = anotados != nullptr ? (InterrupcaoPendente() ? Interrupcao::Usuario : Interrupcao::Nenhuma)
                                 : PedidoInterrupcao();
    if (motivo != Interrupcao::Nenhuma) {
      fim = FimDecodificacao::Interrompida;
      break;
    }
    e.TresLinhasBrancas = 0;
    // The part's last COO is that of the last record, the input's end included.
    if (parte != 0) ControlePartes(d.pasta.c_str(), c.COO, NoIntervaloCOO(c.COO));
    if (!temMarca) {
      fim = FimDecodificacao::Entrada;
      break;
    }

    const uint64_t inicioTipo = d.InicioTipo();
    const Decodificador::Tipo lido = d.LeTipo(tipoTexto);
    if (LogDoDecoder()) Kestro_Util_Log(tipoTexto.c_str());
    if (lido == Decodificador::Tipo::Fim) {
      // After a mark a record was due: the input was cut there.
      if (marcado) d.RegistraCorte(1);
      d.FimSemMarcas();
      fim = FimDecodificacao::Entrada;
      break;
    }
    if (lido == Decodificador::Tipo::Cortado) {
      d.EncerraRessincronia();
      d.LiberaSemMarcas();
      fim = FimDecodificacao::Entrada;
      break;
    }
    const int valor = ValorTipo(tipoTexto);
    // Zeros where a type was due and digits after them that are no zeros: a type that lost a
    // byte, not the zeros that may fill the stream after its last record.
    bool zerosDanificados = false;
    if (marcado && valor == 0 && lido != Decodificador::Tipo::Vazio && TipoValido(tipoTexto)) {
      char seguinte[8];
      zerosDanificados = CopiaFluxoNumerico(PosicaoFluxo(1), sizeof seguinte, seguinte) &&
                         std::all_of(seguinte, seguinte + sizeof seguinte,
                                     [](char c) { return static_cast<unsigned char>(c - '0') <= 9; }) &&
                         std::any_of(seguinte, seguinte + sizeof seguinte, [](char c) { return c != '0'; });
    }
    if (lido == Decodificador::Tipo::Vazio || !TipoValido(tipoTexto) || (valor != 0 && !TemLeitor(valor)) ||
        zerosDanificados) {
      // Damage where a type was due: the next mark takes the decode on; without marks the
      // rest of stream 1 cannot be read in step.
      d.TipoDanificado(inicioTipo, tipoTexto, true);
      if (!marcado && d.RessincronizaSemMarcas(inicioTipo, inicioTipo + 1, d.TextosDoDano())) continue;
      if (!marcado) {
        d.IgnoraResto(PosicaoFluxo(1));
        fim = FimDecodificacao::Entrada;
        break;
      }
      continue;
    }
    const int tipo = valor;
    if (marcado) d.ConfereSeguinte(tipo);
    if (tipo == 0) d.ZerosEmVezDeTipo();
    if (tipo != 0) {
      e.TipoRegistro = tipo;
      e.TipoIntervaloMFD = TipoIntervaloLeitura(e.Dados.LeituraIni);
      // Lines are composed and fields read in buffers of their own: the state's two buffers
      // are not blanked for every record.
      if (tipo != 39) e.MarcaSangria = e.MarcaSuprimento = 0;
      d.AbreRegistro(d.RetiraAoAbrir(tipo));
      d.DocumentoDoDia(tipo);
      Despacha(d, tipo);
      d.FechaRegistro();
      if (!marcado && anotados != nullptr && MudaTabela(tipo) && !d.RegistroRetirado())
        ultimaMudancaTabela = std::max(ultimaMudancaTabela, d.InicioRegistro());
      if (marcado) d.MarcaAposCorte();
      if (conferencia) {
        const auto& z = cabecalho->declaracoes;
        const bool dados = cabecalho->DadosPorConferir();
        const bool crz = d.CRZPorConferir();
        if (((z.size() >= 2 || (z.size() == 1 && (!z[0].limpa || z[0].declarado == z[0].contado))) &&
             !cabecalho->GNFPorConferir() && !dados && !crz) ||
            PosicaoFluxo(1) + PosicaoFluxo(2) > (dados || crz ? kConferenciaDados : kConferenciaCabecalho)) {
          fim = FimDecodificacao::Interrompida;
          break;
        }
      }
      // Shown misread before it ran on to the end: reading may pick up after the damage.
      if (!marcado && d.RegistroRetirado() && d.EntradaEsgotada() && d.CorteAposDano()) {
        if (d.RessincronizaSemMarcas(d.InicioRegistro(), d.InicioRegistro() + 3, d.InicioTextos(), true)) {
          fim = FimAposRegistro(d);
          continue;
        }
      }
      // Amounts that disagree were read in step: that record goes alone and the decode reads on.
      if (!marcado && d.RegistroRetirado() && !d.EntradaEsgotada() && !d.RetiradoEmPasso()) {
        d.RetiraAntesDoDano();
        if (d.RessincronizaSemMarcas(d.InicioRegistro(), d.InicioRegistro() + 3, d.InicioTextos())) {
          fim = FimAposRegistro(d);
          continue;
        }
        d.IgnoraResto(d.RestoAposDano());
        fim = FimDecodificacao::Entrada;
        break;
      }
    }
    // A record withdrawn as it ended takes its blank lines with it.
    if (e.TresLinhasBrancas != 0 && !d.RegistroRetirado()) {
      for (int i = 0; i < 3; ++i) SaidaAtual().GravaLinhas(d.pasta, {}, 5);
    }
    fim = FimAposRegistro(d);
  }

  return EncerraDecodificacao(d, fim, TextoInterrupcao(motivo),
                              {e.PrimeiroCRZ, e.UltimoCRZ, DataInvertida(e.PrimeiraData), DataInvertida(e.UltimaData)});
}

// A folder of its own for a copy of stream 2 with one byte put right, removed with it. The copy
// is made once and each trial only moves the byte: stream 2 is never held in memory.
struct PastaReparoSemMarcas {
  std::string pasta;
  std::optional<std::pair<uint64_t, char>> trocado;  // the byte put right, and what it was
  ~PastaReparoSemMarcas() {
    std::error_code erro;
    if (!pasta.empty()) std::filesystem::remove_all(pasta, erro);
  }
  bool Copia(const std::string& origem) {
    // Beside the stream it copies, in the work folder, where the next run's cleanup finds it.
    pasta = platform::MakeTrialFolder(std::filesystem::path(origem).parent_path().string());
    if (pasta.empty()) return false;
    std::error_code erro;
    std::filesystem::copy_file(origem, pasta + "MFD2.bin", erro);
    return !erro;
  }
  // The copy with the byte at `byte` read as a text end, the one put right before restored.
  bool Troca(uint64_t byte, char original) {
    std::fstream f(pasta + "MFD2.bin", std::ios::binary | std::ios::in | std::ios::out);
    if (trocado) f.seekp(static_cast<std::streamoff>(trocado->first)).put(trocado->second);
    f.seekp(static_cast<std::streamoff>(byte)).put('\xFF');
    trocado = {byte, original};
    return static_cast<bool>(f.flush());
  }
};

// Stream 2 whose texts the first pass found out of place between de and ate: each byte of that
// stretch one bit away from a text end is tried as one. The byte stands where exactly one trial
// reads clean (two that do leave the place unproved); that trial's stream 2 is left in reparo.
// (A stream 2 that goes on in more files is left as it is.)
template <typename Tenta>
std::optional<FimReparadoSemMarcas> ReparaFimSemMarcas(const std::string& nome2, uint64_t de, uint64_t ate,
                                                       PastaReparoSemMarcas& reparo, Tenta&& tenta) {
  constexpr size_t kMaximoTentativas = 16;
  std::error_code erro;
  if (std::filesystem::exists(platform::ResolvePath(NomeContinuacao(nome2, 1)), erro)) return std::nullopt;
  const std::string origem = platform::ResolvePath(nome2);
  std::ifstream f(origem, std::ios::binary);
  if (!f) return std::nullopt;
  const uint64_t tamanho = std::filesystem::file_size(origem, erro);
  if (erro) return std::nullopt;
  ate = std::min<uint64_t>(ate, tamanho);
  // The stretch is read in pieces, as far as the trials allow.
  std::vector<std::pair<uint64_t, char>> candidatos;
  std::optional<uint64_t> ultimoFim;  // the last text end before the byte tried last
  char pedaco[4096];
  for (uint64_t i = de; i < ate && candidatos.size() <= kMaximoTentativas;) {
    const auto n = static_cast<std::streamsize>(std::min<uint64_t>(sizeof pedaco, ate - i));
    if (!f.seekg(static_cast<std::streamoff>(i)).read(pedaco, n)) return std::nullopt;
    for (std::streamsize k = 0; k < n; ++k, ++i)
      if (std::popcount(static_cast<unsigned char>(pedaco[k])) == 7) candidatos.emplace_back(i, pedaco[k]);
  }
  if (candidatos.empty() || candidatos.size() > kMaximoTentativas) return std::nullopt;
  if (!reparo.Copia(origem)) return std::nullopt;
  std::optional<std::pair<uint64_t, char>> certo;
  for (const auto& [byte, original] : candidatos) {
    if (!reparo.Troca(byte, original)) return std::nullopt;
    if (!tenta(reparo.pasta)) continue;
    if (certo) return std::nullopt;
    certo = {byte, original};
  }
  if (!certo || !reparo.Troca(certo->first, certo->second)) return std::nullopt;
  // The text it ends starts after the text end before it (looked for backwards, in pieces).
  for (uint64_t fim = certo->first; fim > 0 && !ultimoFim;) {
    const uint64_t inicio = fim > sizeof pedaco ? fim - sizeof pedaco : 0;
    const auto n = static_cast<std::streamsize>(fim - inicio);
    if (!f.seekg(static_cast<std::streamoff>(inicio)).read(pedaco, n)) return std::nullopt;
    for (std::streamsize k = n; k-- > 0;)
      if (static_cast<unsigned char>(pedaco[k]) == 0xFF) {
        ultimoFim = inicio + static_cast<uint64_t>(k);
        break;
      }
    fim = inicio;
  }
  return FimReparadoSemMarcas{ultimoFim ? *ultimoFim + 1 : 0, certo->first};
}

// After a first pass without marks: the header's COO and GNF the slip left in doubt, each as the
// first reduction proves it (read, plus the statement less the count). True when every one in
// doubt was proved.
bool ProvaContadoresSemMarcas() {
  if (!cooCabecalhoEmDuvida && !gnfCabecalhoEmDuvida) return false;
  if ((cooCabecalhoEmDuvida && !primeiroCOOSemMarcas) || (gnfCabecalhoEmDuvida && !primeiroGNFSemMarcas)) return false;
  const auto prova = [](int32_t lido, const std::pair<int32_t, int32_t>& z) {
    return ((lido + z.first - z.second) % 1000000 + 1000000) % 1000000;
  };
  if (cooCabecalhoEmDuvida) cooProvadoCabecalho = prova(cooLidoCabecalho, *primeiroCOOSemMarcas);
  if (gnfCabecalhoEmDuvida) gnfProvadoCabecalho = prova(gnfLidoCabecalho, *primeiroGNFSemMarcas);
  return true;
}

// After a first pass without marks: the header's GNF the first reduction, read whole, states as
// the count reached is proved, and bounds the CCF and the GRG as on the marked layout. True
// when that bound changes what the first pass judged.
bool ProvaGNFSemMarcas() {
  if (gnfProvadoCabecalho || !gnfDigitoCabecalho.confirmado) return false;
  gnfProvadoCabecalho = gnfLidoCabecalho;
  return alemDoGNFLido;
}

int Decodifica(const char* pastaSaida, const char* pastaFluxo2, const char* pastaFluxo1, int divide) {
  auto& e = kestro::EstadoMFD();
  SaidaInstalada saida(true);
  TomaNomesMembros();
  TomaAliquotasImagem();
  // Without marks the records wait until their texts are shown in place, and the consumer's
  // answers (the reports' totals, the counters) would wait with them: a first pass finds
  // which records are let go, and the decode then hands those on in step, as before the
  // holding. The decode starts from the state the last decode left, not the first pass's.
  const kestro::EstadoDecodificador antes = e;
  std::vector<uint64_t> liberados;
  bool semMarcas = false;
  ConferenciaCabecalho cabecalho;
  const auto iniciaPassagens = [&] {
    ultimaMudancaTabela = 0;
    declaracoesAliquotas.clear();
    versoesDeclaradas.clear();
    contagensProvadas.clear();
    liberados.clear();
    cabecalho = ConferenciaCabecalho{};
    fimTextosCabecalhoProvado = 0;
    desvioTextosCabecalho = 0;
    marcasProvadas.clear();
    textosDaRetomada.clear();
    cooProvadoCabecalho.reset();
    gnfProvadoCabecalho.reset();
    crzProvadoCabecalho.reset();
    alemDoGNFLido = false;
    cooPelosDados.reset();
    gnfPelosDados.reset();
    cooDigitoCabecalho = gnfDigitoCabecalho = DigitoCabecalhoSemMarcas{};
    primeiroCRZ.reset();
    crzNotado = false;
    crzDadosDiscorda = false;
    crzPrimeiraMalLido = false;
    segundoCRZ.reset();
    primeiroCRZComCOO = false;
    avisosPrimeiroCRZ = 0;
    crzRecusado = false;
    desalinhadosSemMarcas = {};
    corteTextosSemMarcas = CorteTextosSemMarcas::Nenhum;
  };
  iniciaPassagens();
  fimReparadoSemMarcas = {};
  const char* pasta2 = pastaFluxo2;
  PastaReparoSemMarcas reparo;
  DefinePassagem(1);
  const auto primeirasPassagens = [&] {
    LeFluxos(pastaSaida, pasta2, pastaFluxo1, divide, &liberados, nullptr, semMarcas, &cabecalho);
    if (semMarcas && corteTextosSemMarcas == CorteTextosSemMarcas::Notado) {
      // Stream 2 ran out: read stream 1 on past its end, counting the records that ask for texts.
      corteTextosSemMarcas = CorteTextosSemMarcas::LeAlem;
      registrosAlemDoFimSemMarcas = 0;
      ultimoAlemDoFimSemMarcas = UINT64_MAX;
      alteraAnteriorAlemDoFim = false;
      auto* const nula = e.Saida;
      const auto repoe = [&] {
        e = antes;
        e.Saida = nula;
        crzNotado = primeiroCRZComCOO = false;
        primeiroCRZ.reset();
        segundoCRZ.reset();
        desalinhadosSemMarcas = {};
      };
      repoe();
      std::vector<uint64_t> alem;
      ConferenciaCabecalho cabecalhoAlem;
      LeFluxos(pastaSaida, pasta2, pastaFluxo1, divide, &alem, nullptr, semMarcas, &cabecalhoAlem);
      // Two whole records more than the one cut: no slip of a text or two leaves that many.
      if (registrosAlemDoFimSemMarcas >= 3 && !alteraAnteriorAlemDoFim) {
        liberados = std::move(alem);
        cabecalho = std::move(cabecalhoAlem);
      } else {
        corteTextosSemMarcas = CorteTextosSemMarcas::Nenhum;
        repoe();
        liberados.clear();
        cabecalho = ConferenciaCabecalho{};
        LeFluxos(pastaSaida, pasta2, pastaFluxo1, divide, &liberados, nullptr, semMarcas, &cabecalho);
      }
    }
    // Without marks, the header's counters a slip left in doubt that the first reduction
    // proved: the first pass again, reading them so, judges which records go on.
    bool releCabecalho = semMarcas && ProvaContadoresSemMarcas();
    if (semMarcas && ProvaGNFSemMarcas()) releCabecalho = true;
    // A digit of the header's COO or GNF the first two reductions show damaged: read again with
    // it put right (or, not shown, without the first read on so).
    if (semMarcas && DecideDigitoCabecalhoSemMarcas()) releCabecalho = true;
    // A pick-up inside a day counted where its texts stand: the first pass again, reading them
    // there, judges which records go on (at most once for each pick-up it may meet).
    // The same when a count in doubt was shown right: read keeping it.
    // A first reduction read on as if the header's CRZ were damaged, which the next did not
    // show: read again without that.
    const auto crzSemProva = [] {
      return primeiroCRZComCOO && !(segundoCRZ && segundoCRZ->first % 10000 == segundoCRZ->second % 10000);
    };
    for (size_t medidas = 0, provadas = 0, vezes = 0;
         semMarcas && (std::exchange(releCabecalho, false) || textosDaRetomada.size() > medidas || contagensProvadas.size() > provadas ||
                       (crzSemProva() && !crzRecusado)) &&
         vezes < 4;
         ++vezes) {
      if (crzSemProva()) crzRecusado = true;
      crzNotado = primeiroCRZComCOO = false;
      primeiroCRZ.reset();
      segundoCRZ.reset();
      medidas = textosDaRetomada.size();
      provadas = contagensProvadas.size();
      auto* const nula = e.Saida;  // this pass's sink, not the decode's
      e = antes;
      e.Saida = nula;
      liberados.clear();
      cabecalho = ConferenciaCabecalho{};
      LeFluxos(pastaSaida, pasta2, pastaFluxo1, divide, &liberados, nullptr, semMarcas, &cabecalho);
      if (DecideDigitoCabecalhoSemMarcas()) releCabecalho = true;
    }
  };
  {
    const PassagemDeConferencia conferencia;
    primeirasPassagens();
    // Without marks, texts found out of place: a text end turned into another byte reads two
    // texts as one, and every text after them a place early. Put back where that alone reads
    // every record to the end of both streams with no text out of place, the record that
    // takes that text goes alone, in step; with no such byte, or more than one, nothing.
    if (semMarcas && desalinhadosSemMarcas.ate != 0) {
      const Desalinhados desalinhados = desalinhadosSemMarcas;
      const auto tenta = [&](const std::string& pasta) {
        auto* const nula = e.Saida;
        e = antes;
        e.Saida = nula;
        iniciaPassagens();
        LeFluxos(pastaSaida, pasta.c_str(), pastaFluxo1, divide, &liberados, nullptr, semMarcas, &cabecalho);
        const auto& danos = e.Danos;
        return desalinhadosSemMarcas.ate == 0 && danos.FluxoCortado == 0 && danos.BytesIgnorados == 0;
      };
      const auto fim = ReparaFimSemMarcas(std::string(pastaFluxo2) + "MFD2.bin", desalinhados.de, desalinhados.ate,
                                          reparo, tenta);
      auto* const nula = e.Saida;
      e = antes;
      e.Saida = nula;
      iniciaPassagens();
      if (fim) {
        fimReparadoSemMarcas = *fim;
        pasta2 = reparo.pasta.c_str();
      }
      primeirasPassagens();
    }
  }
  e = antes;
  cabecalho.Decide();
  // (Without marks no record is weighed for them there: they stand as the first reduction proved them.)
  if (!semMarcas) cabecalho.Provados(cooLidoCabecalho, gnfLidoCabecalho, cooProvadoCabecalho, gnfProvadoCabecalho);
  if (!semMarcas) cabecalho.PelosDados(cooLidoCabecalho, gnfLidoCabecalho, cooPelosDados, gnfPelosDados);
  // The count at the first reduction steps from the header's CRZ.
  if (primeiroCRZ) crzProvadoCabecalho = crzLidoCabecalho + primeiroCRZ->first - primeiroCRZ->second;
  if (segundoCRZ && segundoCRZ->first % 10000 == segundoCRZ->second % 10000)
    cabecalho.decisao.correcaoCRZ = primeiroCRZ->first - primeiroCRZ->second;
  DefinePassagem(semMarcas ? 2 : 0);
  const int resultado = LeFluxos(pastaSaida, pasta2, pastaFluxo1, divide, nullptr,
                                 semMarcas ? &liberados : nullptr, semMarcas, &cabecalho);
  fimReparadoSemMarcas = {};
  // The passes are this decode's: the progress of whatever reads the streams next is its own.
  DefinePassagem(0);
  return resultado;
}

}  // namespace
}  // namespace kestro::mfd

KESTRO_EXPORT int Kestro_MFD_Decoder_DownloadMFD(const char* pastaSaida, const char* pastaFluxo2,
                                                 const char* pastaFluxo1, int divide) {
  return kestro::mfd::Decodifica(pastaSaida, pastaFluxo2, pastaFluxo1, divide);
}
