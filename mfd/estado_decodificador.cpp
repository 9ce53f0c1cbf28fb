// The decoder's process-wide state and the sink it writes through.
#include "mfd/estado_decodificador.h"

#include <mutex>
#include <utility>

#include "mfd/saida_decodificador.h"

namespace kestro {

void DadosImpressoraMFD::Atribui(std::string& campo, std::string_view texto, size_t sala) {
  const size_t limite = sala > 0 ? sala - 1 : 0;
  campo.assign(texto.substr(0, limite));
}

void EstadoDecodificador::Reinicia() { *this = EstadoDecodificador{}; }

std::string NomeiaMembros(std::string_view aviso, std::string_view membro1, std::string_view membro2) {
  std::string texto;
  for (char c : aviso) {
    if (c == '\x01') texto += membro1;
    else if (c == '\x02') texto += membro2;
    else texto += c;
  }
  return texto;
}

namespace {

// Given by the front end's thread, taken by the decoder's.
struct NomesMembros {
  std::mutex mutex;
  std::string dado1, dado2;  // for the next decode
  std::string atual1, atual2;
};
NomesMembros& Nomes() {
  static NomesMembros nomes;
  return nomes;
}

}  // namespace

void DefineNomesMembros(std::string membro1, std::string membro2) {
  auto& n = Nomes();
  const std::lock_guard<std::mutex> trava(n.mutex);
  n.dado1 = std::move(membro1);
  n.dado2 = std::move(membro2);
}

void TomaNomesMembros() {
  auto& n = Nomes();
  const std::lock_guard<std::mutex> trava(n.mutex);
  n.atual1 = std::exchange(n.dado1, {});
  n.atual2 = std::exchange(n.dado2, {});
}

std::string NomeDoMembro(int fluxo, std::string_view arquivo) {
  auto& n = Nomes();
  const std::lock_guard<std::mutex> trava(n.mutex);
  const std::string& membro = fluxo == 1 ? n.atual1 : n.atual2;
  return membro.empty() ? std::string(arquivo) : membro;
}

EstadoDecodificador EstadoMFDGlobal;

void SaidaDecodificador::DisponibilizaCampos(int32_t codigo, std::initializer_list<std::string_view> campos) {
  std::string texto;
  for (std::string_view c : campos) {
    texto.append(c);
    texto.push_back('\xFF');
  }
  Disponibiliza(codigo, texto);
}

namespace {

class SaidaNula final : public SaidaDecodificador {
 public:
  void GravaLinhas(const std::string&, std::string_view, int) override {}
  void Disponibiliza(int32_t, std::string_view) override {}
  void DisponibilizaCampos(int32_t, std::initializer_list<std::string_view>) override {}
  bool TomaTotalizador(ParTotalizador&) override { return false; }
};

}  // namespace

SaidaDecodificador& SaidaAtual() {
  static SaidaNula nula;
  SaidaDecodificador* s = EstadoMFD().Saida;
  return s != nullptr ? *s : nula;
}

std::string CampoItem(std::string_view campo) {
  std::string texto(campo);
  texto.push_back('\xFF');
  return texto;
}

}  // namespace kestro
