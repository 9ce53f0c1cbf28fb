// The restaurant family's field rules and the runners of its command and register rows.
#include "commands/fir/fir_linhas.h"

#include "commands/campos.h"
#include "commands/fi/fi_comum.h"
#include "link/formatters.h"
#include "link/register_caches.h"

namespace kestro::fir {
namespace {

// The text right-aligned in `largura` characters, '0' before it; false when it is empty or
// one of the characters taken is not a digit.
bool Numerico(const std::string& texto, size_t largura, std::string& campo) {
  campo.assign(largura, '0');
  return Kestro_Util_CampoNumerico(campo.data(), texto.c_str(), largura);
}

bool PrimeiroEntre(const std::string& texto, const char* aceitos) {
  return !texto.empty() && std::strchr(aceitos, texto[0]) != nullptr;
}

}  // namespace

std::optional<int> IndiceAliquota(const char* aliquota, std::string& texto) {
  texto = fi::Texto(aliquota);
  if (texto == "II" || texto == "FF" || texto == "NN") return 0;
  const size_t n = texto.size();
  const bool comT = !texto.empty() && (texto[0] == 'T' || texto[0] == 't');
  if (!comT) texto = fi::SoDigitos(aliquota);
  if (n == 4) {
    Kestro_Comunic_LerAliquotas();
    const int indice = Kestro_Util_IndiceAliquota(fi::SoDigitos(texto.c_str()).c_str());
    if (indice < 1 || indice > 9) {
      LogTexto("Aliquota invalida ou nao cadastrada");
      return std::nullopt;
    }
    return indice;
  }
  if (!comT && n < 4) {
    // The field keeps one digit: "17" would be taken as rate 1.
    const int indice = Kestro_Util_CampoParaInteiro(texto.c_str(), 15);
    if (indice > 9) {
      LogTexto("Aliquota invalida ou nao cadastrada");
      return std::nullopt;
    }
    return indice;
  }
  return 0;
}

int FormataCampo(Campo campo, const char* texto, std::string& saida) {
  const std::string t = fi::Texto(texto);
  switch (campo) {
    case Campo::Nenhum:
      saida.clear();
      return 0;
    case Campo::Operacao:
      saida = t.substr(0, 1);
      return PrimeiroEntre(t, "CTV") ? 0 : -2;
    case Campo::Marca:
      saida = t.substr(0, 1);
      return PrimeiroEntre(t, "AD") ? 0 : -2;
    case Campo::Codigo:
      return Numerico(t, 4, saida) ? 0 : -2;
    case Campo::CodigoMenu:
      return t.size() <= 4 && Numerico(t, 4, saida) ? 0 : -2;
    case Campo::Digitos:
      return Numerico(fi::SoDigitos(texto), 4, saida) ? 0 : -2;
    case Campo::Quantidade:
      // Whole units: a separator would multiply the quantity.
      return fi::QuantidadeInteira(texto) && Numerico(t, 5, saida) && std::stoi(saida) > 0 ? 0 : -2;
    case Campo::Mesa: {
      // Four digits that must begin with '0': the table is the last three.
      std::string quatro;
      char mesa[4] = {};
      if (!Numerico(fi::SoDigitos(texto), 4, quatro) ||
          Kestro_Util_LeCodigoMesa(mesa, quatro.c_str()) != 1)
        return -2;
      saida = mesa;
      return 0;
    }
    case Campo::Partes:
      return Numerico(t, 2, saida) ? 0 : -2;
    case Campo::Preco: {
      // Eight digits with two decimals: "12,5" is 12,50; digits alone are cents already.
      const std::optional<std::string> preco = fi::ValorEstrito(texto, 8, 2);
      if (!preco) return -2;
      saida = *preco;
      return 0;
    }
    case Campo::AliquotaMenu: {
      std::string resto;
      const std::optional<int> indice = IndiceAliquota(texto, resto);
      if (!indice) return -3;
      saida = *indice != 0 ? ("T" + std::to_string(*indice)).substr(0, 2) : fi::Largura(resto, 2);
      return 0;
    }
    case Campo::Texto20:
      saida = fi::Largura(t, 20);
      return 0;
    case Campo::Texto84:
      saida = fi::Largura(t, 84);
      return 0;
    case Campo::Conferencia:
      if (t.size() > 90) return -2;
      saida = t.size() <= 48 ? t : t.substr(0, 48) + "\r\n" + t.substr(48);
      return 0;
    case Campo::Autenticacao:
      saida = t.size() >= 14 ? t.substr(0, 13) : t;
      return 0;
  }
  return -2;
}

int ComponheFIR(const LinhaFIR& l, const char* const* textos, std::string& comando) {
  comando = fi::Esc(l.comando);
  for (const CampoComando& c : l.campos) {
    if (c.campo == Campo::Nenhum) break;
    std::string campo;
    if (const int r = FormataCampo(c.campo, textos[c.argumento], campo); r != 0) return r;
    comando += campo;
  }
  comando += l.fim;
  if (l.tamanho > comando.size()) comando.resize(l.tamanho, '\0');
  if (l.entradaDepois && LogLigado())
    LogTexto((std::string("Entrada da Funcao ") + l.e.nome).c_str());
  return 0;
}

int EnviaFIR(const LinhaFIR& l, const std::string& comando) {
  const QuadroExport q = Quadro(l.e);
  if (auto r = q.PreparaPorta()) return *r;
  if (l.abreDia) {
    if (Kestro_Comunic_AbreDiaFiscal()) return ResultadoUltimoComando();
    if (auto r = q.PreparaPorta()) return *r;
  }
  int r = 0;
  if (l.captura) {
    r = Kestro_Comunic_CapturaRespostaCmdECF(reinterpret_cast<const uint8_t*>(comando.data()),
                                             comando.size());
    ResultadoUltimoComando() = r;
  } else {
    if (l.comandoLongo) EstadoComandoLongo() = 1;
    r = fi::EnviaImpressao(comando, l.espera);
    if (l.comandoLongo) EstadoComandoLongo() = 0;
  }
  if (l.limpaBitCupom && r != 0) Status().ST1 &= static_cast<uint8_t>(~0x02);
  return q.Saida(r);
}

int ConsultaRegistroCorpo(const LinhaRegistro& l, char* saida) {
  const QuadroExport q = Quadro(l.e);
  if (saida == nullptr) return -2;
  if (auto r = q.PreparaPorta()) return *r;
  const int r = fi::EnviaImpressao(fi::Esc(l.comando), true);
  // Only an answer to this command that reaches the whole range is read.
  std::string texto;
  const std::string_view resposta = RespostaAtual();
  if (r == 1 && resposta.find(l.padrao) != std::string_view::npos && resposta.size() > l.ate)
    texto = resposta.substr(l.de, l.ate - l.de + 1);
  std::memcpy(saida, texto.c_str(), texto.size() + 1);
  return q.Saida(r);
}

std::optional<std::string>& ValorFechamento() {
  static std::optional<std::string> valor;
  return valor;
}

}  // namespace kestro::fir
