// Helpers of the FI exports.
#include "commands/fi/fi_comum.h"

#include <algorithm>
#include <cstring>

#include "commands/campos.h"

#include "commands/fi/fi_exports.h"
#include "link/formatters.h"
#include "link/transport.h"
#include "link/register_caches.h"

namespace kestro::fi {

// Shared steps of the FI exports: text helpers that keep digits or size a field, and sends of
// print or query commands that record each result in ResultadoUltimoComando. Further helpers turn
// a rate argument into a slot field, check a date or number range, open a coupon on demand, join
// fields, look up payment forms and build discount or surcharge fields. Most read or write shared
// driver state: Status(), Cupom(), TabelasProgramadas() and the stored state values.
// GaranteTabelas must run before a payment-form lookup, and ReleAliquotas restores the saved
// status after its reread.
std::string SoDigitos(const char* texto) {
  std::string d;
  for (const char* p = texto != nullptr ? texto : ""; *p != '\0'; ++p)
    if (*p >= '0' && *p <= '9') d += *p;
  return d;
}

std::string Valor(std::string_view texto, int largura, int decimais) {
  return Kestro_Util_FormataValor(std::string(texto).c_str(), largura, decimais);
}

// Cut to the width first, then padded: ("ABCDEFG", 5) gives "ABCDE", ("ABC", 5, ' ') gives "ABC
// ".
std::string Largura(std::string_view texto, size_t largura, char preenche) {
  std::string s(texto.substr(0, largura));
  s.resize(largura, preenche);
  return s;
}

std::string Esc(uint8_t byte) { return std::string{'\x1B', static_cast<char>(byte)}; }

// An oversized command is only logged here; the caller chooses what to answer.
bool CabeNoBuffer(const std::string& comando) {
  if (comando.size() <= kTamanhoComando) return true;
  LogTexto("Comando maior que o buffer de comandos");
  return false;
}

// Both send helpers store the result, so later reads of ResultadoUltimoComando see this exchange.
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

std::optional<int> CampoAliquota(const char* aliquota, std::string& campo) {
  // The forms the sale's row takes, each read as it is meant: a slot's letter or index, a
  // rate of four digits or with two decimals, which must be programmed.
  const std::string texto = Texto(aliquota);
  // These three pass through unchanged, without reading the printer's rates.
  if (texto == "II" || texto == "FF" || texto == "NN") {
    campo = texto;
    return std::nullopt;
  }
  int indice = 0;
  const size_t separador = texto.find_first_of(",.");
  // "TA" to "TP" give slots 1 to 16; only the first letter may be lowercase, and any other second
  // letter leaves 0, refused below.
  if (texto.size() == 2 && (texto[0] == 'T' || texto[0] == 't')) {
    indice = texto[1] >= 'A' && texto[1] <= 'P' ? texto[1] - 'A' + 1 : 0;
  } else if (!texto.empty() && texto.size() <= 3 && SoDigitos(texto.c_str()) == texto) {
    indice = std::stoi(texto);
  } else if (texto.size() == 4 && SoDigitos(texto.c_str()) == texto) {
    // The rates are read from the printer first, so the lookup sees the current table.
    Kestro_Comunic_LerAliquotas();
    indice = Kestro_Util_IndiceAliquota(texto.c_str());
  } else if (separador >= 1 && separador <= 2 && texto.size() == separador + 3) {
    // "18,00", "7.50": the rate's four digits.
    const std::string quatro = NoCampo(SoDigitos(texto.c_str()), 4);
    // Digits plus one equal to the length means the separator is the only non-digit, so "7.5x" is
    // refused.
    if (quatro.size() == 4 && SoDigitos(texto.c_str()).size() + 1 == texto.size()) {
      Kestro_Comunic_LerAliquotas();
      indice = Kestro_Util_IndiceAliquota(quatro.c_str());
    }
  }
  // A nullopt return means success with campo set; failure sets bit 0x10 of ST2 and answers -3.
  if (indice < 1 || indice > kEntradasTabela) {
    LogTexto("Aliquota invalida ou nao cadastrada");
    Status().ST2 |= 0x10;
    return -3;
  }
  campo = std::string{'T', static_cast<char>('A' + indice - 1)};
  return std::nullopt;
}

// Returns discount minus surcharge in cents, so desconto "50" and acrescimo "100" give "-50";
// empty counts as 0.
std::string DescontoDepartamento(std::string_view acrescimo, std::string_view desconto) {
  // Each in 64 bits; the difference must fit the sale's discount field, which reads it.
  const auto centavos = [](std::string_view v) {
    return v.empty() ? 0LL : std::stoll(std::string(v));
  };
  return std::to_string(centavos(desconto) - centavos(acrescimo));
}

std::string ValorVinculado(std::string_view lido) {
  // Zero links the last payment that allows a voucher.
  if (lido.empty() || lido == "0") return LeEstado("ValorPagamentoVinculado");
  // Any other amount is sized to the twelve-digit field.
  return NoCampo(lido, 12);
}

std::optional<std::string> UnidadesInteiras(const std::string& lido, bool fracionaria) {
  if (lido.empty() || lido.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  if (!fracionaria) return lido;
  // Thousandths: whole only when they end in "000" ("2000" is 2, "2" is 0,002).
  if (lido.size() <= 3 || !lido.ends_with("000")) return std::nullopt;
  return lido.substr(0, lido.size() - 3);
}

// Both ends are read even when the first fails, so each bad date is logged. Equal ends pass.
std::optional<std::pair<std::string, std::string>> IntervaloLeitura(const char* exportacao,
                                                                    bool porData,
                                                                    const char* inicio,
                                                                    const char* fim,
                                                                    const char* saida) {
  std::string campos[2];
  int64_t chaves[2] = {};
  bool valido = true;
  const char* const linhas[2] = {"Data inicial em formato invalido",
                                 "Data final em formato invalido"};
  for (size_t i = 0; i < 2; ++i) {
    const std::optional<std::string> lido = Lido(exportacao, i, inicio, fim);
    if (!lido) {
      if (porData) LogTexto(linhas[i]);
      valido = false;
    } else if (porData) {
      // ddmmyyyy: the printer reads a two-digit year, the rows took one it reads back.
      campos[i] = lido->substr(0, 4) + lido->substr(6, 2);
      chaves[i] = std::stoll(lido->substr(4, 4) + lido->substr(2, 2) + lido->substr(0, 2));
    } else {
      campos[i] = NoCampo(*lido, 6);
      chaves[i] = std::stoll(*lido);
    }
  }
  if (valido && chaves[0] > chaves[1]) {
    LogTexto("Inicio do intervalo depois do fim");
    valido = false;
  }
  if (!valido) {
    LogFormato("Saida da funcao %s com parametro invalido  RETORNO = RET_PARAMETRO_INVALIDO",
               saida);
    return std::nullopt;
  }
  return std::pair{campos[0], campos[1]};
}

// Nullopt means the caller goes on. A coupon is opened only once per flag, when the status read
// succeeds and bit 0x04 of N[4] is clear; the caller then gets what PreparaPorta returns.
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
  // Room for each field's text plus one byte, plus a final terminator.
  size_t tamanho = 1;
  for (const auto& c : campos) tamanho += c.size() + 1;
  std::vector<char> texto(tamanho + 1, '\0');
  for (const auto& c : campos)
    Kestro_Util_ConcatenaCampo(texto.data(), c.c_str(), static_cast<int>(c.size()));
  std::string junto = texto.data();
  // Drops the last character, the one left after the final field.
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
  // Indices are 1-based; a form allows a voucher when its table entry starts with 'V'.
  return indice >= 1 && indice <= kEntradasTabela &&
         TabelasProgramadas().formasPagamento[indice - 1][0] == 'V';
}

std::optional<std::string> AliquotasComIndice(std::string_view resposta, const RespostaAliquotas& ra) {
  const size_t marca = resposta.find(ra.marcador);
  if (marca == std::string_view::npos) return std::nullopt;
  std::string texto;
  // Each rate appends 'S' if ISS else 'T', then its type character, then its digits.
  ParaCadaAliquota(resposta, marca, ra, [&](std::string_view digitos, char tipo, bool iss) {
    texto += iss ? 'S' : 'T';
    texto += tipo;
    texto += digitos;
  });
  return texto;
}

bool Aceito(int resultado) {
  // A 1 alone is not enough: a status error or bit 0x01 of ST2 also refuses.
  return resultado == 1 && Status().erro == 0 && !(Status().ST2 & 0x01);
}

std::string AcrescimoDesconto(const char* acrescimoDesconto, const char* tipo,
                              std::string_view valor, bool zerosAntes) {
  const bool quantia = tipo != nullptr && tipo[0] == '$';
  const bool acrescimo =
      acrescimoDesconto != nullptr && (acrescimoDesconto[0] == 'A' || acrescimoDesconto[0] == 'a');
  // '0' percentage discount, '1' amount discount, '2' percentage surcharge, '3' amount surcharge.
  const char digito = static_cast<char>((quantia ? '1' : '0') + (acrescimo ? 2 : 0));
  const std::string campo = NoCampo(valor, quantia ? 12 : 4);
  if (quantia) return digito + campo;
  // A percentage gets eight zeros before or after its four digits, filling the same width as an
  // amount.
  return digito + (zerosAntes ? std::string(8, '0') + campo : campo + std::string(8, '0'));
}

void RegistraItem() {
  const auto item = DigitosApos(":+", 3);
  // With no number found after ":+", nothing stored changes.
  if (!item) return;
  GravaEstado("UltimoItem", *item);
  GravaEstado("UnidadeMedida", "un");
  GravaEstado("Descricao", "");
}

void ReleAliquotas(bool aceita) {
  // The saved status is restored after the reread, so the rate query leaves the status the caller
  // checks unchanged.
  Kestro_Comunic_GuardaStatus();
  if (aceita) {
    LimpaMarcaAliquotas();
    Kestro_Comunic_LerAliquotas();
  }
  Kestro_Comunic_RestauraStatus();
}

}  // namespace kestro::fi
