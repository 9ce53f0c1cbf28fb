// What the listing, header and report writers need from the decoder's outputs: the listing
// line writer, the item hand-over and the totals hand-back. The decoder installs the real one
// (line writer and mailboxes) in EstadoMFD().Saida; tests install a fake.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "mfd/totalizadores_relatorio.h"

namespace kestro {

class SaidaDecodificador {
 public:
  virtual ~SaidaDecodificador() = default;
  // Writes `texto` to the open listing files by mode (1 one line of at most 48 characters,
  // 2 pieces of 48 keeping LF, 5 "\r\n" alone, ...); nothing while GravacaoAtiva is 0.
  virtual void GravaLinhas(const std::string& pasta, std::string_view texto, int modo) = 0;
  // Hands one item (code and its 0xFF-ended fields) to the consumer.
  virtual void Disponibiliza(int32_t codigo, std::string_view texto) = 0;
  // The same for an item's fields, each followed by 0xFF.
  virtual void DisponibilizaCampos(int32_t codigo, std::initializer_list<std::string_view> campos);
  // Waits until the consumer is done with every item handed so far: after an item on which
  // it reads the decoder's state or writes into it. Nothing to wait for without a consumer.
  virtual void AguardaConsumidor() {}
  // Runs acao where the consumer sees it in step with the items: as it takes the next item.
  virtual void NaTomadaDoProximoItem(void (*acao)()) { acao(); }
  // Takes the consumer's next pair. False when the wait was released by an abort, the end of
  // the thread (finalise) or the consumer's end: the writer then stops taking pairs.
  virtual bool TomaTotalizador(ParTotalizador& par) = 0;
  // The pair was not taken because the record waits for what follows it (its counters are in
  // doubt): the consumer's answer comes too late for the record's lines.
  virtual bool TotalizadorAdiado() const { return false; }

  // A record of the decoder opens: its items are held, with those of the records before it
  // that still wait for what follows them, until the decoder lets them go (or sooner, where it
  // must wait on the consumer inside the record).
  virtual void IniciaRegistro() {}
  // The open record is withdrawn (cut by the end of the input, damaged, or read while the
  // decoder cannot trust its state): nothing more of it is handed (no item, no wait, no pair
  // taken), and its end drops what it handed and the consumer has not seen.
  virtual void CortaRegistro() {}
  // The record ends: a withdrawn one's items are dropped, the others stay held.
  virtual void EncerraRegistro() {}
  // Every item held goes on to the consumer, or every one is dropped (but those kept back
  // with RetemConfirmados).
  virtual void LiberaRegistros() {}
  virtual void DescartaRegistros() {}
  // The items held so far stay held past the records that follow, and past their withdrawal,
  // until every one goes on or DescartaRetidos drops every one.
  virtual void RetemConfirmados() {}
  virtual void DescartaRetidos() {}
  // The items of the last record opened dropped, while they are held.
  virtual void DescartaUltimoRegistro() {}
  // Whether the items held have grown to half of what memory is given to them.
  virtual bool RetencaoGrande() { return false; }
  // True once, when the items held grew past what any document holds: they were dropped, and
  // the rest of the open record is, as for a withdrawn one. The decoder withdraws them.
  virtual bool TomaExcesso() { return false; }
};

// The installed sink, or one that writes nothing, hands nothing and has no pairs.
SaidaDecodificador& SaidaAtual();

// Item text of one field, as Kestro_MFD_Concatena joins fields (each ended by 0xFF).
std::string CampoItem(std::string_view campo);

}  // namespace kestro
