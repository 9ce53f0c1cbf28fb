// The sink of a decode on the worker thread.
#include "mfd/saida_instalada.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "mfd/decoder_thread.h"
#include "mfd/estado_decodificador.h"
#include "mfd/saida_mfd.h"

namespace kestro::mfd {

void SaidaReal::GravaLinhas(const std::string& pasta, std::string_view texto, int modo) {
  // A record withdrawn (from the start, while the decoder cannot trust its counters, or from
  // its damage on) lists nothing more than what it had listed.
  if (registroCortado_) return;
  // A text is written up to a NUL inside it, as the C writer reads it.
  const void* nulo = texto.empty() ? nullptr : std::memchr(texto.data(), '\0', texto.size());
  if (nulo != nullptr)
    texto = texto.substr(0, static_cast<size_t>(static_cast<const char*>(nulo) - texto.data()));
  GravaLinhasTexto(pasta.c_str(), texto, modo);
}

void SaidaReal::Disponibiliza(int32_t codigo, std::string_view texto) {
  if (!registroCortado_ && !EntregaItem(codigo, texto)) Excede();
}
void SaidaReal::DisponibilizaCampos(int32_t codigo, std::initializer_list<std::string_view> campos) {
  if (!registroCortado_ && !EntregaCampos(codigo, campos)) Excede();
}

void SaidaReal::Excede() {
  // Held past any document: nothing of it goes on, nor does the rest of the open record.
  excedido_ = true;
  registroCortado_ = true;
  DescartaRetidos();
}
void SaidaReal::AguardaConsumidor() {
  if (registroCortado_) return;
  // Items held for what follows them are not the consumer's yet: it is waited for up to them.
  if (retendo_) AguardaPublicados();
  else kestro::mfd::AguardaConsumidor();
}
void SaidaReal::NaTomadaDoProximoItem(void (*acao)()) { kestro::mfd::NaTomadaDoProximoItem(acao); }

void SaidaReal::IniciaRegistro() {
  registroCortado_ = false;
  retendo_ = true;
  inicioRegistro_ = kestro::mfd::IniciaRegistro();
  paresAntesDoRegistro_ = paresDevidos_;
  // Its lines wait with its items: a record withdrawn later lists nothing.
  linhasRegistro_ = RegistroNaListagem(inicioRegistro_);
}

void SaidaReal::EncerraRegistro() {
  if (registroCortado_) {
    kestro::mfd::DescartaRegistro(inicioRegistro_);
    DescartaListagemDesde(linhasRegistro_);
    DescartaParesDoRegistro();
  }
  registroCortado_ = false;  // the items of the decode's end go on
}

void SaidaReal::LiberaRegistros() {
  // The open record, withdrawn, lists nothing: what it listed before its damage goes before
  // the rest is let go, after which it could no longer be taken back.
  if (registroCortado_ && retendo_) DescartaListagemDesde(linhasRegistro_);
  retendo_ = false;
  confirmados_ = false;
  // The pairs are due from the moment the items go: the consumer may hand them before the
  // listing is written.
  const int devidos = std::exchange(paresDevidos_, 0);
  kestro::mfd::ConfirmaRegistro(devidos);
  LiberaListagem();
  if (devidos != 0) kestro::mfd::RecebeParesAdiados();
}

void SaidaReal::DescartaRegistros() {
  if (!confirmados_) {
    DescartaRetidos();
    return;
  }
  kestro::mfd::DescartaRegistro(fimConfirmados_);
  DescartaListagemDesde(linhasConfirmadas_);
  paresDevidos_ = paresConfirmados_;
}

void SaidaReal::RetemConfirmados() {
  if (!retendo_) return;
  confirmados_ = true;
  fimConfirmados_ = kestro::mfd::FimRetidos();
  linhasConfirmadas_ = PosicaoRetida();
  paresConfirmados_ = paresDevidos_;
}

void SaidaReal::DescartaUltimoRegistro() {
  if (!retendo_) return;
  kestro::mfd::DescartaRegistro(inicioRegistro_);
  DescartaListagemDesde(linhasRegistro_);
  DescartaParesDoRegistro();
}

void SaidaReal::DescartaParesDoRegistro() {
  // Its items never reach the consumer, which then hands nothing back for them: a pair it
  // asked for while held is no longer due, or the decoder would wait for it to the end.
  if (!retendo_) return;
  paresDevidos_ = std::min(paresDevidos_, paresAntesDoRegistro_);
  paresConfirmados_ = std::min(paresConfirmados_, paresAntesDoRegistro_);
}

bool SaidaReal::RetencaoGrande() { return retendo_ && kestro::mfd::RetencaoGrande(); }

void SaidaReal::DescartaRetidos() {
  retendo_ = false;
  confirmados_ = false;
  paresDevidos_ = 0;
  kestro::mfd::DescartaRetidos();
  DescartaListagem();
}

bool SaidaReal::TomaTotalizador(ParTotalizador& par) {
  // The consumer never saw the item the pairs would answer.
  if (!recebeTotais_ || registroCortado_) return false;
  // Nor has it yet, while the record waits for the mark that confirms it: the pair is taken
  // (and dropped) once the record is let go.
  if (retendo_) {
    ++paresDevidos_;
    return false;
  }
  char rotulo[kTamanhoTotalizador + 1];
  char valor[kTamanhoTotalizador + 1];
  if (RecebeTotalizador(rotulo, valor) != ResultadoTotais::Recebido) return false;
  par.Rotulo = rotulo;
  par.Valor = valor;
  return true;
}

PassagemDeConferencia::PassagemDeConferencia() : anterior_(kestro::EstadoMFD().Saida) {
  kestro::EstadoMFD().Saida = &nula_;
  SuspendeListagem(true);
}
PassagemDeConferencia::~PassagemDeConferencia() {
  SuspendeListagem(false);
  kestro::EstadoMFD().Saida = anterior_;
}

SaidaInstalada::SaidaInstalada(bool recebeTotais) : saida_(recebeTotais) { kestro::EstadoMFD().Saida = &saida_; }
SaidaInstalada::~SaidaInstalada() { kestro::EstadoMFD().Saida = nullptr; }

}  // namespace kestro::mfd
