// The sink of a decode on the worker thread: the real line writers and the item mailbox,
// and the totals mailbox for the decoder that waits for totals (the Z-report decoder never
// does). Installed for one decode and taken out again at every end.
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "mfd/saida_decodificador.h"
#include "mfd/saida_mfd.h"

namespace kestro::mfd {

class SaidaReal final : public SaidaDecodificador {
 public:
  explicit SaidaReal(bool recebeTotais) : recebeTotais_(recebeTotais) {}
  void GravaLinhas(const std::string& pasta, std::string_view texto, int modo) override;
  void Disponibiliza(int32_t codigo, std::string_view texto) override;
  void DisponibilizaCampos(int32_t codigo, std::initializer_list<std::string_view> campos) override;
  void AguardaConsumidor() override;
  void NaTomadaDoProximoItem(void (*acao)()) override;
  bool TomaTotalizador(ParTotalizador& par) override;
  bool TotalizadorAdiado() const override { return recebeTotais_ && retendo_ && !registroCortado_; }
  void IniciaRegistro() override;
  void CortaRegistro() override { registroCortado_ = true; }
  void EncerraRegistro() override;
  void LiberaRegistros() override;
  void DescartaRegistros() override;
  void RetemConfirmados() override;
  void DescartaRetidos() override;
  void DescartaUltimoRegistro() override;
  bool RetencaoGrande() override;
  bool TomaExcesso() override { return std::exchange(excedido_, false); }

 private:
  void Excede();
  void DescartaParesDoRegistro();

  bool recebeTotais_;
  bool registroCortado_ = false;
  bool retendo_ = false;
  bool excedido_ = false;
  uint32_t inicioRegistro_ = 0;  // the open record's first item in the queue
  PosicaoListagem linhasRegistro_;     // ... and its first listing line held
  PosicaoListagem linhasConfirmadas_;  // the listing held with RetemConfirmados ends here
  int paresDevidos_ = 0;         // pairs held records asked for: taken once they are let go
  int paresAntesDoRegistro_ = 0; // ... before the open record asked for its own
  bool confirmados_ = false;     // items kept back with RetemConfirmados ...
  uint32_t fimConfirmados_ = 0;  // ... up to this index of the queue
  int paresConfirmados_ = 0;     // ... asking for these pairs
};

// A decode's first pass, which only checks the streams, in place of the decode's own sink:
// nothing is written, nothing handed, no totals come back. The decode's sink is back at its end.
class PassagemDeConferencia {
 public:
  PassagemDeConferencia();
  ~PassagemDeConferencia();
  PassagemDeConferencia(const PassagemDeConferencia&) = delete;
  PassagemDeConferencia& operator=(const PassagemDeConferencia&) = delete;

 private:
  class Nula final : public SaidaDecodificador {
   public:
    void GravaLinhas(const std::string&, std::string_view, int) override {}
    void Disponibiliza(int32_t, std::string_view) override {}
    void DisponibilizaCampos(int32_t, std::initializer_list<std::string_view>) override {}
    void NaTomadaDoProximoItem(void (*)()) override {}
    bool TomaTotalizador(ParTotalizador&) override { return false; }
  };
  Nula nula_;
  SaidaDecodificador* anterior_;
};

class SaidaInstalada {
 public:
  explicit SaidaInstalada(bool recebeTotais);
  ~SaidaInstalada();
  SaidaInstalada(const SaidaInstalada&) = delete;
  SaidaInstalada& operator=(const SaidaInstalada&) = delete;

 private:
  SaidaReal saida_;
};

}  // namespace kestro::mfd
