// The image reader: tables, event and reduction walks, sums and the printer completion.
#include "images/lmf.h"

#include <algorithm>
#include <cstring>

#include "images/bcd.h"
#include "images/enlace_impressora.h"
#include "images/limites_mfd.h"
#include "images/linha_registro.h"
#include "link/driver_log.h"
#include "platform/paths.h"

namespace kestro {

using namespace imagem_mf;

Lmf::Lmf(const LayoutReducao& layout) : layout_(layout) {}

Lmf::~Lmf() = default;

// The path is resolved first and the file is opened for binary reading. Any earlier handle held in
// imagem_ is replaced.
bool Lmf::AbreImagem(const std::string& caminhoImagem) {
  imagem_.reset(std::fopen(platform::ResolvePath(caminhoImagem).c_str(), "rb"));
  return imagem_ != nullptr;
}

void Lmf::FechaImagem() { imagem_.reset(); }

// The destination is filled with 0xFF before reading. A failed, short or out-of-range read
// therefore leaves 0xFF bytes, which every table and walk below treats as an empty slot and as its
// end.
bool Lmf::LeImagem(int64_t offset, uint8_t* destino, size_t n) {
  std::memset(destino, 0xFF, n);
  if (!imagem_ || offset < 0) return false;
  if (std::fseek(imagem_.get(), static_cast<long>(offset), SEEK_SET) != 0) return false;
  return std::fread(destino, 1, n, imagem_.get()) == n;
}

// Before anything is read, the image must be exactly kTamanho bytes. Then the tables are loaded,
// walk state is reset and the printer completion runs. CompletaDaImpressora comes last because it
// compares the printer's answer against the header's raw fabrication bytes.
bool Lmf::PreparaAtoCotepe(const std::string& caminhoImagem) {
  if (!AbreImagem(caminhoImagem)) return false;
  // A damaged (short or long) image is refused rather than read as partly empty.
  if (std::fseek(imagem_.get(), 0, SEEK_END) != 0 || std::ftell(imagem_.get()) != kTamanho) {
    // The message goes out only while logging is on.
    if (LogAtivo()) {
      const std::string texto = "Arquivo " + caminhoImagem + " de tamanho inválido";
      Kestro_Util_Log(texto.c_str());
    }
    FechaImagem();
    return false;
  }
  LeCabecalho();
  LeVersoesSB();
  LeUsuarios();
  LeDecimais();
  LeCodificacoesGT();
  LeDispositivosMFD();
  LeSimbolosMoeda();
  IniciaExecucao();
  CompletaDaImpressora();
  return true;
}

// Discards walk positions, skip counters and selection state left by an earlier image or run.
void Lmf::IniciaExecucao() { execucao_ = Execucao{}; }

// The 256-byte header holds the brand at bytes 0 to 19, the model at 20 to 39, the type at 40 to
// 46 and the fabrication text at 144 to 164. The 21 raw fabrication bytes are kept for the printer
// check.
void Lmf::LeCabecalho() {
  uint8_t b[256];
  LeImagem(kCabecalho, b, sizeof b);
  marca_ = TextoFixo(b, 20);
  modelo_ = TextoFixo(b + 20, 20);
  tipo_ = TextoFixo(b + 40, 7);
  std::memcpy(fabricacaoBruta_.data(), b + 144, 21);
  fabricacao_ = TextoFixo(b + 144, 21);
}

// Versions sit in 16-byte slots, and the first slot that starts with 0xFF ends the list. Slots
// after it keep the zeros from the reset, and UltimaVersaoSB relies on those zeros to skip them.
void Lmf::LeVersoesSB() {
  uint8_t b[256];
  LeImagem(kVersoes, b, sizeof b);
  versoes_ = {};
  for (int i = 0; i < kMaxVersoes; ++i) {
    const uint8_t* s = b + 16 * i;
    if (s[0] == 0xFF) break;
    std::memcpy(versoes_[i].versao.data(), s, 6);
    std::memcpy(versoes_[i].data.data(), s + 6, 3);
    std::memcpy(versoes_[i].hora.data(), s + 9, 3);
  }
}

// Each 16-byte slot holds the symbol at bytes 4 and 5, the date and time at 6 to 11, and two
// 2-byte BCD numbers at 12 and 14.
void Lmf::LeSimbolosMoeda() {
  uint8_t b[256];
  LeImagem(kMoedas, b, sizeof b);
  moedas_ = {};
  for (int i = 0; i < kMaxMoedas; ++i) {
    const uint8_t* s = b + 16 * i;
    if (s[0] == 0xFF) break;
    std::memcpy(moedas_[i].simbolo.data(), s + 4, 2);
    std::memcpy(moedas_[i].dataHora.data(), s + 6, 6);
    moedas_[i].numero1 = static_cast<uint16_t>(NumeroDecimal(DigitosBcd(s + 12, 2)));
    moedas_[i].numero2 = static_cast<uint16_t>(NumeroDecimal(DigitosBcd(s + 14, 2)));
  }
}

// Each encoding takes a 16-byte slot: 10 letters, then 6 bytes of date and time. Its number is its
// slot index plus one.
void Lmf::LeCodificacoesGT() {
  uint8_t b[1024];
  LeImagem(kCodificacoesGT, b, sizeof b);
  codificacoesGT_ = {};
  for (int i = 0; i < kMaxCodificacoesGT; ++i) {
    const uint8_t* s = b + 16 * i;
    if (s[0] == 0xFF) break;
    std::memcpy(codificacoesGT_[i].letras.data(), s, 10);
    codificacoesGT_[i].numero = static_cast<uint8_t>(i + 1);
    std::memcpy(codificacoesGT_[i].dataHora.data(), s + 10, 6);
  }
}

// Devices take 32-byte slots: a 20-byte serial, the user byte at 20, and date and time at 21 to
// 26.
void Lmf::LeDispositivosMFD() {
  uint8_t b[2016];
  LeImagem(kDispositivos, b, sizeof b);
  dispositivos_ = {};
  for (int i = 0; i < kMaxDispositivos; ++i) {
    const uint8_t* s = b + 32 * i;
    if (s[0] == 0xFF) break;
    std::memcpy(dispositivos_[i].serie.data(), s, 20);
    dispositivos_[i].numero = static_cast<uint8_t>(i + 1);
    dispositivos_[i].usuario = s[20];
    std::memcpy(dispositivos_[i].dataHora.data(), s + 21, 6);
  }
}

// Users are read one 80-byte record at a time until a record starts with 0xFF. The 9 BCD bytes at
// 70 become the 18-digit grand total.
void Lmf::LeUsuarios() {
  usuarios_ = {};
  int lidos = 0;
  for (; lidos < kMaxUsuarios; ++lidos) {
    uint8_t r[80];
    LeImagem(kUsuarios + 80 * lidos, r, sizeof r);
    if (r[0] == 0xFF) break;
    UsuarioMF& u = usuarios_[lidos];
    std::memcpy(u.cnpj.data(), r + 10, 20);
    std::memcpy(u.ie.data(), r + 30, 20);
    std::memcpy(u.im.data(), r + 50, 20);
    u.numero = static_cast<uint8_t>(lidos + 1);
    std::memcpy(u.dataHora.data(), r, 6);
    u.numeroInterno = static_cast<uint16_t>(NumeroDecimal(DigitosBcd(r + 6, 2)));
    u.cro = static_cast<uint16_t>(NumeroDecimal(DigitosBcd(r + 8, 2)));
    const std::string gt = DigitosBcd(r + 70, 9);
    std::memcpy(u.grandeTotal.data(), gt.data(), 18);
  }
  // This holds the index of the last user read: -1 with none and 0 with one.
  contagemUsuarios_ = lidos - 1;
}

// Walks the events down from the top, taking at most kMaxEventosPulados of them. Each type-4 event
// overwrites the last, so the one lowest in the file wins. Its digit values become characters, so
// 2 becomes '2'.
void Lmf::LeDecimais() {
  decimais_ = EventoDecimais{};
  int64_t posicao = kTopoEventos;
  std::array<uint8_t, 64> evento{};
  for (int n = 0; n < kMaxEventosPulados && LeEventoAnterior(posicao, evento); ++n) {
    if (evento[0] != 4) continue;
    std::memcpy(decimais_.dataHora.data(), evento.data() + 1, 6);
    decimais_.quantidade = static_cast<char>(evento[12] + 0x30);
    decimais_.valorUnitario = static_cast<char>(evento[13] + 0x30);
  }
}

// Events are stored downward with their bytes reversed, and the byte just below posicao is the
// type. The 16 bytes below posicao are read into the upper half of b, and type 1 takes another 16
// below them. The copy is reversed so destino[0] is the type. For example, from the top, a type-4
// event fills destino[0..15] and moves posicao down by 16.
bool Lmf::LeEventoAnterior(int64_t& posicao, std::array<uint8_t, 64>& destino) {
  // The events never reach below the reduction area's start in a sound image; a
  // damaged one must not walk off the file.
  if (posicao - 16 < 0 || posicao > kTopoEventos) return false;
  uint8_t b[32];
  LeImagem(posicao - 16, b + 16, 16);
  const uint8_t tipo = b[31];
  if (tipo == 0xFF) return false;
  size_t n = 16;
  if (tipo == 1) {
    if (posicao - 32 < 0) return false;
    LeImagem(posicao - 32, b, 16);
    n = 32;
  }
  destino.fill(0);
  const uint8_t* inicio = b + 32 - n;
  std::reverse_copy(inicio, inicio + n, destino.begin());
  posicao -= static_cast<int64_t>(n);
  return true;
}

// Each event of another type costs one skip. At the skip limit or the end of the walk, posicao and
// pulados go back to the top.
bool Lmf::ProximoEvento(uint8_t tipo, int64_t& posicao, int32_t& pulados,
                        std::array<uint8_t, 64>& evento) {
  while (true) {
    // At the end or at the limit the walk starts again from the top at the next call,
    // so that a later list in the same process is not left empty.
    if (pulados >= kMaxEventosPulados || !LeEventoAnterior(posicao, evento)) {
      posicao = kTopoEventos;
      pulados = 0;
      return false;
    }
    if (evento[0] == tipo) return true;
    ++pulados;
  }
}

// Type 3 is a restart. Bytes 1 to 6 hold date and time, 7 and 8 the CRZ, 9 and 10 the CRO, and
// byte 11 the mark.
bool Lmf::ProximoReinicio() {
  std::array<uint8_t, 64> e{};
  if (!ProximoEvento(3, execucao_.posicaoReinicio, execucao_.puladosReinicio, e)) return false;
  std::memcpy(reinicio_.dataHora.data(), e.data() + 1, 6);
  const std::string crz = DigitosBcd(e.data() + 7, 2);
  const std::string cro = DigitosBcd(e.data() + 9, 2);
  std::memcpy(reinicio_.crz.data(), crz.data(), 4);
  std::memcpy(reinicio_.cro.data(), cro.data(), 4);
  reinicio_.marca = static_cast<char>(e[11]);
  return true;
}

// Type 1 is a 32-byte detail-print event. It holds a 6-digit CFD at byte 7, the first and last COO
// at 11 and 14, and a 14-byte CNPJ at 17.
bool Lmf::ProximaImpressaoFD() {
  std::array<uint8_t, 64> e{};
  if (!ProximoEvento(1, execucao_.posicaoImpressao, execucao_.puladosImpressao, e)) return false;
  std::memcpy(impressaoFD_.dataHora.data(), e.data() + 1, 6);
  const std::string cfd = DigitosBcd(e.data() + 7, 3);
  const std::string inicial = DigitosBcd(e.data() + 11, 3);
  const std::string final_ = DigitosBcd(e.data() + 14, 3);
  std::memcpy(impressaoFD_.cfd.data(), cfd.data(), 6);
  std::memcpy(impressaoFD_.cooInicial.data(), inicial.data(), 6);
  std::memcpy(impressaoFD_.cooFinal.data(), final_.data(), 6);
  std::memcpy(impressaoFD_.cnpj.data(), e.data() + 17, 14);
  return true;
}

// A slot counts only when it lies in the reduction area, below the layout's maximum and under the
// events' top, and does not start with 0xFF. Otherwise posicao steps back one reduction, and
// destino gets the last real reduction, or zeros when there is none. For example, with three
// reductions, the fourth slot reads 0xFF, so posicao goes back to kReducoes + 2 * tamanho and
// destino holds the third.
bool Lmf::ProximaReducao(int64_t& posicao, Reducao& destino) {
  const int64_t tamanho = layout_.tamanho;
  destino.assign(static_cast<size_t>(tamanho), 0);
  const bool naArea = posicao >= kReducoes &&
                      (posicao - kReducoes) / tamanho < layout_.maximo &&
                      posicao + tamanho <= kTopoEventos;
  if (naArea) {
    LeImagem(posicao, destino.data(), destino.size());
    if (destino[0] != 0xFF) {
      posicao += tamanho;
      return true;
    }
  }
  posicao -= tamanho;
  if (posicao >= kReducoes)
    LeImagem(posicao, destino.data(), destino.size());
  else
    std::fill(destino.begin(), destino.end(), 0);
  return false;
}

// Byte 13 at or below 0x99 marks a counted reduction, and a zero first byte is counted but not
// summed. Byte 13 at 0xA0 or above is a user change and restarts the sum, so the result covers
// only the current user. The 7 BCD bytes at 13 give 14 digits of gross sale. Dates with no summed
// reduction read "00000000".
uint64_t Lmf::PercorreReducoes(Reducao* ultima) {
  int64_t posicao = kReducoes;
  Reducao r;
  uint64_t soma = 0;
  int32_t contagem = 0;
  std::string primeira, ultimaData;
  while (ProximaReducao(posicao, r)) {
    if (r[13] <= 0x99) ++contagem;
    if (r[0] == 0) continue;
    if (r[13] >= 0xA0) {
      soma = 0;  // a new user starts a new grand total
      continue;
    }
    const std::string data = DataBcd(r.data());
    if (primeira.empty()) primeira = data;
    ultimaData = data;
    soma += NumeroDecimal(DigitosBcd(r.data() + 13, 7));
  }
  if (ultima != nullptr) *ultima = r;
  char texto[16];
  std::snprintf(texto, sizeof texto, "%06d", contagem);
  contagemReducoes_ = texto;
  dataPrimeira_ = primeira.empty() ? "00000000" : primeira;
  dataUltima_ = ultimaData.empty() ? "00000000" : ultimaData;
  return soma;
}

uint64_t Lmf::SomaVendaBruta() { return PercorreReducoes(nullptr); }

// Counts the users registered before the reduction's date and time, comparing the date followed by
// the time as one string. It stops at the first user that is not earlier.
std::string Lmf::ContaRegistrosAte(const uint8_t* reducao, int largura) const {
  const auto chave = [](const uint8_t* dataHora) {
    return DataBcd(dataHora) + DataHoraBcd(dataHora).substr(7, 6);
  };
  const std::string chaveReducao = chave(reducao);
  int contagem = 0;
  for (int i = 0; i < kMaxUsuarios && usuarios_[i].Presente(); ++i) {
    if (chave(usuarios_[i].dataHora.data()) >= chaveReducao) break;
    ++contagem;
  }
  char texto[16];
  std::snprintf(texto, sizeof texto, largura == 3 ? "%03d" : "%02d", contagem);
  return texto;
}

// CRZ comes from the 2 BCD bytes at offset 6 and COO from the 3 at offset 10. The movement date is
// at the layout's own offset. cooContinuo equals the COO until DentroDosLimites replaces it.
ValoresReducao Lmf::Valores(const uint8_t* reducao) const {
  ValoresReducao v;
  const uint8_t* movimento = reducao + layout_.dataMovimento;
  v.dataMovimento = static_cast<int64_t>(NumeroDecimal(DataMovimento(movimento)));
  v.crz = static_cast<int64_t>(NumeroDecimal(DigitosBcd(reducao + 6, 2)));
  v.coo = static_cast<int64_t>(NumeroDecimal(DigitosBcd(reducao + 10, 3)));
  v.cooContinuo = v.coo;
  std::memcpy(v.dataBcd.data(), movimento, 4);
  return v;
}

// A fresh cycle is fed the COO of every non-empty reduction that is not a user change, in image
// order. It yields the number of wraps and the last continuous COO.
void Lmf::MedeCiclosCoo(EstadoSelecao& estado) {
  CicloCoo ciclo;
  int64_t posicao = kReducoes;
  Reducao r;
  int64_t ultimo = 0;
  while (ProximaReducao(posicao, r))
    if (r[0] != 0 && r[13] <= 0x99) ultimo = ciclo.Continuo(Valores(r.data()).coo);
  estado.voltasImagem = ciclo.voltas;
  estado.ultimoCooImagem = ultimo;
}

uint8_t Lmf::DentroDoIntervalo(const uint8_t* reducao, const CampoIntervalo& campo,
                               EstadoSelecao::PorCampo& porCampo) {
  return kestro::DentroDoIntervalo(Valores(reducao), campo, porCampo, execucao_.selecao);
}

uint8_t Lmf::DentroDosLimites(const uint8_t* reducao, const CampoIntervalo& primeiro,
                              const CampoIntervalo& segundo) {
  // One call for each reduction of the E12 walk, in order: the walk's COO cycle moves on.
  ValoresReducao v = Valores(reducao);
  v.cooContinuo = execucao_.selecao.ciclo.Continuo(v.coo);
  return kestro::DentroDosLimites(v, primeiro, segundo, execucao_.selecao);
}

CampoIntervalo Lmf::LimitesMfd() const { return ResultadoLimitesMfd(); }

int Lmf::UltimoUsuario() const {
  for (int i = kMaxUsuarios - 1; i >= 0; --i)
    if (usuarios_[i].Presente()) return i;
  return -1;
}

// The six version characters become pairs separated by dots, so "010203" gives "01.02.03". A short
// text is blank-filled first.
std::string VersaoSB::ComPontos() const {
  const std::string v = TextoFixoLargo(versao.data(), versao.size());
  return v.substr(0, 2) + "." + v.substr(2, 2) + "." + v.substr(4, 2);
}

// Returns the highest slot whose first byte is not zero, or -1 when every slot is zero.
int Lmf::UltimaVersaoSB(std::string& destino) const {
  for (int i = kMaxVersoes - 1; i >= 0; --i) {
    if (versoes_[i].versao[0] == 0) continue;
    destino = versoes_[i].ComPontos();
    return i;
  }
  return -1;
}

void Lmf::DefineDataHoraE11(const std::string& data, const std::string& hora) {
  dataE11_ = data;
  horaE11_ = hora;
}

// impressoraConfere_ stays false unless the printer's fabrication matches. The guard calls Termina
// on every return, even when Inicia fails.
void Lmf::CompletaDaImpressora() {
  impressoraConfere_ = false;
  EnlaceImpressora& enlace = EnlaceImpressoraAtual();
  struct Termina {
    EnlaceImpressora& e;
    ~Termina() { e.Termina(); }
  } termina{enlace};
  if (!enlace.Inicia()) return;

  // A register's bytes [inicio, fim] of its answer, or nothing when the query failed or
  // the answer came short.
  const auto le = [&](int registrador, int tamanho, int fim) -> std::optional<std::string> {
    std::optional<std::string> r = enlace.LeRegistrador(registrador, tamanho);
    if (!r || r->size() <= static_cast<size_t>(fim)) return std::nullopt;
    return r;
  };
  const auto campo = [](const std::string& r, size_t inicio, size_t fim) {
    return r.substr(inicio, fim - inicio + 1);
  };

  // Bytes 5 to 24 of register 78 are compared with the first 20 of the header's 21 raw fabrication
  // bytes. A different printer fills nothing.
  const auto fabricacao = le(78, 28, 24);
  if (!fabricacao || std::memcmp(fabricacao->data() + 5, fabricacaoBruta_.data(), 20) != 0)
    return;
  impressoraConfere_ = true;
  // Each register is independent: a failed query leaves its field as it was and does not stop the
  // ones after it.
  if (auto r = le(107, 10, 7)) impressora_.sequencia = campo(*r, 5, 7);
  if (auto r = le(87, 47, 45)) impressora_.nome = TextoFixo(r->data() + 5, 41);
  if (auto r = le(89, 76, 74)) impressora_.endereco = TextoFixo(r->data() + 5, 70);
  if (auto r = le(1, 25, 22)) impressora_.grandeTotal = campo(*r, 5, 22);
  if (auto r = le(20, 18, 11)) {
    impressora_.cro = campo(*r, 5, 7);
    impressora_.crz = campo(*r, 8, 11);
  }
  if (auto r = le(21, 73, 70)) {
    impressora_.coo = campo(*r, 5, 10);
    impressora_.gnf = campo(*r, 17, 22);
    impressora_.ccf = campo(*r, 29, 34);
    impressora_.contador021a = campo(*r, 41, 46);
    impressora_.grg = campo(*r, 47, 52);
    impressora_.cfd = campo(*r, 59, 64);
    impressora_.contador021b = campo(*r, 65, 70);
  }
  if (auto r = le(22, 31, 14)) impressora_.contador022 = campo(*r, 9, 14);
}

}  // namespace kestro
