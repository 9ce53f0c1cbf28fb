// The decoder's process-wide state and the sink it writes through.
#include "mfd/estado_decodificador.h"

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
