// The restaurant family's field rules and the runners of its command and register rows.
#include "commands/fir/fir_linhas.h"

#include "commands/campos.h"
#include "commands/fi/fi_comum.h"
#include "link/formatters.h"
#include "link/register_caches.h"

namespace kestro::fir {

std::optional<int> IndiceAliquota(const char* aliquota, std::string& texto) {
  // The table's rows took the text: "II", "FF", "NN", 'T' and a slot, a slot's number, or a
  // rate of four digits.
  texto = fi::Texto(aliquota);
  // 'T' or 't' and the slot: the slot, sent as "T" and its digit whichever case it came in.
  if (texto.size() == 2 && (texto[0] == 'T' || texto[0] == 't') && texto[1] >= '1' &&
      texto[1] <= '9')
    return texto[1] - '0';
  if (texto.size() == 4) {
    Kestro_Comunic_LerAliquotas();
    const int indice = Kestro_Util_IndiceAliquota(texto.c_str());
    if (indice < 1 || indice > 9) {
      LogTexto("Aliquota invalida ou nao cadastrada");
      return std::nullopt;
    }
    return indice;
  }
  if (!texto.empty() && texto[0] >= '0' && texto[0] <= '9') return std::stoi(texto);
  return 0;
}

int FormataCampo(Campo campo, const char* texto, const std::optional<std::string>& lido,
                 std::string& saida) {
  const std::string t = fi::Texto(texto);
  // A number in its field's digits, as the table's reader took it.
  const auto numero = [&](size_t largura) {
    if (!lido) return -2;
    saida = NoCampo(*lido, largura);
    return 0;
  };
  switch (campo) {
    case Campo::Nenhum:
      saida.clear();
      return 0;
    case Campo::Operacao:
    case Campo::Marca:
      if (!lido) return -2;
      saida = *lido;
      return 0;
    case Campo::Codigo:
    case Campo::CodigoMenu:
    case Campo::Digitos:
      return numero(4);
    case Campo::Quantidade:
      return numero(5);
    case Campo::Mesa:
      // Four digits that begin with '0': the table is the last three.
      return numero(3);
    case Campo::Partes:
      return numero(2);
    case Campo::Preco:
      // Eight digits with two decimals: "12,5" is 12,50; digits alone are cents already.
      return numero(8);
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

int ComponheFIR(const LinhaFIR& l, const char* const* textos, size_t n, std::string& comando) {
  comando = fi::Esc(l.comando);
  const ArgumentosExport* linhas = ArgumentosDe(l.e.nome);
  for (const CampoComando& c : l.campos) {
    if (c.campo == Campo::Nenhum) break;
    // The numbers and letters as the table's readers took them at the entry steps.
    const std::optional<std::string> lido =
        linhas != nullptr ? LidoTextos(*linhas, c.argumento, textos, n) : std::nullopt;
    std::string campo;
    if (const int r = FormataCampo(c.campo, textos[c.argumento], lido, campo); r != 0) return r;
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
