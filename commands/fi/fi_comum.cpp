// Helpers of the FI exports.
#include "commands/fi/fi_comum.h"

#include <cstring>

#include "commands/fi/fi_exports.h"
#include "link/formatters.h"
#include "link/transport.h"
#include "link/register_caches.h"

namespace kestro::fi {

std::string SoDigitos(const char* texto) {
  std::string d;
  for (const char* p = texto != nullptr ? texto : ""; *p != '\0'; ++p)
    if (*p >= '0' && *p <= '9') d += *p;
  return d;
}

std::string Valor(std::string_view texto, int largura, int decimais) {
  return Kestro_Util_FormataValor(std::string(texto).c_str(), largura, decimais);
}

std::string Largura(std::string_view texto, size_t largura, char preenche) {
  std::string s(texto.substr(0, largura));
  s.resize(largura, preenche);
  return s;
}

std::string Esc(uint8_t byte) { return std::string{'\x1B', static_cast<char>(byte)}; }

bool CabeNoBuffer(const std::string& comando) {
  if (comando.size() <= kTamanhoComando) return true;
  LogTexto("Comando maior que o buffer de comandos");
  return false;
}

int EnviaImpressao(const std::string& comando, bool espera) {
  const int r = Kestro_Comunic_EnviarCmdECF(reinterpret_cast<const uint8_t*>(comando.data()),
                                            comando.size(), espera ? 1 : 0);
  ResultadoUltimoComando() = r;
  return r;
}

int EnviaConsulta(const std::string& comando, int esperado) {
  const int r = Kestro_Comunic_EnviarCmdSemImpressao(
      reinterpret_cast<const uint8_t*>(comando.data()), comando.size(), esperado);
  ResultadoUltimoComando() = r;
  return r;
}

std::optional<int> CampoAliquota(const char* aliquota, bool vendeItem, std::string& campo) {
  const std::string texto = Texto(aliquota);
  if (texto == "II" || texto == "FF" || texto == "NN") {
    campo = texto;
    return std::nullopt;
  }
  const bool comT = !texto.empty() && (texto[0] == 'T' || texto[0] == 't');
  const std::string resto = comT ? texto : SoDigitos(aliquota);
  const size_t n = vendeItem ? texto.size() : resto.size();
  int indice = 0;
  if (n < 4) {
    indice = Kestro_Util_CampoParaInteiro(resto.c_str(), static_cast<int>(resto.size()));
  } else if (n == 4) {
    Kestro_Comunic_LerAliquotas();
    indice = Kestro_Util_IndiceAliquota(resto.c_str());
    if (indice < 1 || indice > 16) {
      LogTexto("Aliquota invalida ou nao cadastrada");
      Status().ST2 |= 0x10;
      return -3;
    }
  }
  // The field is always two characters wide, so that the fields after it stay in place.
  campo = indice >= 1 && indice <= 16 ? std::string{'T', static_cast<char>('A' + indice - 1)}
                                      : Largura(resto, 2);
  return std::nullopt;
}

std::optional<int> AberturaAutomatica(const QuadroExport& q) {
  if (Cupom().abertoAutomatico) return std::nullopt;
  if (Kestro_Comunic_LerStatus() && !(Status().N[4] & 0x04)) {
    Kestro_FI_AbreCupom("");
    Cupom().abertoAutomatico = true;
    return q.PreparaPorta();
  }
  return std::nullopt;
}

std::string Junta(const std::vector<std::string>& campos) {
  size_t tamanho = 1;
  for (const auto& c : campos) tamanho += c.size() + 1;
  std::vector<char> texto(tamanho + 1, '\0');
  for (const auto& c : campos)
    Kestro_Util_ConcatenaCampo(texto.data(), c.c_str(), static_cast<int>(c.size()));
  std::string junto = texto.data();
  if (!junto.empty()) junto.pop_back();
  return junto;
}

void GaranteTabelas() {
  // Empty names (not even blanks): the tables were never read in this process.
  if (TabelasProgramadas().nomesFormasPagamento[0][0] == '\0') Kestro_Comunic_LerTabelas();
}

int IndiceForma(const char* nome) {
  GaranteTabelas();
  return Kestro_Util_IndiceFormaPagamento(nome);
}

bool FormaPermiteVinculado(int indice) {
  return indice >= 1 && indice <= kEntradasTabela &&
         TabelasProgramadas().formasPagamento[indice - 1][0] == 'V';
}

void RegistraItem() {
  const auto item = DigitosApos(":+", 3);
  if (!item) return;
  GravaEstado("UltimoItem", *item);
  GravaEstado("UnidadeMedida", "un");
  GravaEstado("Descricao", "");
}

void ReleAliquotas(bool aceita) {
  Kestro_Comunic_GuardaStatus();
  if (aceita) {
    LimpaMarcaAliquotas();
    Kestro_Comunic_LerAliquotas();
  }
  Kestro_Comunic_RestauraStatus();
}

}  // namespace kestro::fi
