// Helpers of the FI exports.
#include "commands/fi/fi_comum.h"

#include <algorithm>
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
  }
  // A four-digit rate that is not programmed, or digits that name no slot: sent as they
  // stand they would be read as another field or another rate. Only a text beginning with
  // 'T' is the field itself.
  const bool valido = indice >= 1 && indice <= kEntradasTabela;
  if (!valido && (n == 4 || !comT)) {
    LogTexto("Aliquota invalida ou nao cadastrada");
    Status().ST2 |= 0x10;
    return -3;
  }
  // The field is always two characters wide, so that the fields after it stay in place.
  campo = valido ? std::string{'T', static_cast<char>('A' + indice - 1)} : Largura(resto, 2);
  return std::nullopt;
}

namespace {

bool SoDigitosTexto(std::string_view t) {
  return t.find_first_not_of("0123456789") == std::string_view::npos;
}

// The digits without their leading zeros (empty for zero): the significant ones.
std::string SemZerosEsquerda(std::string_view digitos) {
  return std::string(digitos.substr(std::min(digitos.find_first_not_of('0'), digitos.size())));
}

// Whole digits as written, with or without thousands groups ("1.234"); the groups' digits.
std::optional<std::string> Milhares(std::string_view inteira, char decimal) {
  if (SoDigitosTexto(inteira)) return std::string(inteira);
  const char grupo = inteira[inteira.find_first_not_of("0123456789")];
  if (grupo == decimal || (grupo != '.' && grupo != ',')) return std::nullopt;
  std::string digitos;
  size_t inicio = 0;
  for (size_t fim; (fim = inteira.find(grupo, inicio)) != std::string_view::npos; inicio = fim + 1) {
    const std::string_view g = inteira.substr(inicio, fim - inicio);
    if (g.empty() || !SoDigitosTexto(g) || (inicio > 0 && g.size() != 3) || g.size() > 3)
      return std::nullopt;
    digitos += g;
  }
  const std::string_view ultimo = inteira.substr(inicio);
  if (ultimo.size() != 3 || !SoDigitosTexto(ultimo)) return std::nullopt;
  return digitos + std::string(ultimo);
}

// The digits an amount's field takes, scaled as the formatter scales them (the decimals cut
// or filled) and without leading zeros; nothing when the text is not an amount.
std::optional<std::string> Escalado(const char* texto, int decimais) {
  const std::string t = Texto(texto);
  if (t.find_first_of("0123456789") == std::string::npos) return std::nullopt;
  // The last separator is the decimal one, as the formatter takes it; one before it may
  // only group thousands.
  const size_t s = t.find_last_of(".,");
  const std::string fracao = s != std::string::npos ? t.substr(s + 1) : "";
  const auto inteira = Milhares(t.substr(0, s), s != std::string::npos ? t[s] : '\0');
  if (!inteira || !SoDigitosTexto(fracao)) return std::nullopt;
  std::string escalado = *inteira;
  if (s != std::string::npos) escalado += Largura(fracao, static_cast<size_t>(decimais), '0');
  return SemZerosEsquerda(escalado);
}

}  // namespace

std::optional<std::string> ValorEstrito(const char* texto, int largura, int decimais) {
  const auto escalado = Escalado(texto, decimais);
  if (!escalado || escalado->size() > static_cast<size_t>(largura)) return std::nullopt;
  return Valor(Texto(texto), largura, decimais);
}

bool TextoDeValor(const char* texto) { return Escalado(texto, 0).has_value(); }

bool DigitosDeValor(const char* texto, size_t largura) {
  return TextoDeValor(texto) && SemZerosEsquerda(SoDigitos(texto)).size() <= largura;
}

std::optional<std::string> DescontoEstrito(const char* texto, int largura, int decimais) {
  const std::string t = Texto(texto);
  if (t.empty()) return Valor("", largura, decimais);
  return ValorEstrito(t.c_str() + (t[0] == '-' ? 1 : 0), largura, decimais);
}

bool UnitarioValido(const char* texto, int casas) {
  // Two decimals go into nine digits, or into ten with three once a '0' is appended: either
  // field holds the same amounts.
  return casas == 2 ? ValorEstrito(texto, 9, 2).has_value()
                    : ValorEstrito(texto, 10, 3).has_value();
}

bool ValoresDepartamento(const char* unitario, const char* acrescimo, const char* desconto) {
  for (const char* valor : {acrescimo, desconto})
    if (!Texto(valor).empty() && !DigitosDeValor(valor, 18)) return false;
  return UnitarioValido(unitario, 3);
}

std::optional<std::string> ValorVinculado(const char* valor) {
  if (Texto(valor).empty()) return LeEstado("ValorPagamentoVinculado");
  const std::optional<std::string> dado = ValorEstrito(valor, 12, 2);
  if (!dado) return std::nullopt;
  // Zero links the last payment that allows a voucher.
  return dado->find_first_not_of('0') != std::string::npos ? *dado
                                                          : LeEstado("ValorPagamentoVinculado");
}

std::optional<std::string> AliquotaProgramavel(const char* texto) {
  const std::string t = Texto(texto);
  const size_t s = t.find_first_of(".,");
  std::string digitos = t.substr(0, s);
  if (s != std::string::npos) {
    // A percentage with up to two decimals: "18,5" is 1850.
    const std::string decimais = t.substr(s + 1);
    if (decimais.size() > 2) return std::nullopt;
    digitos += Largura(decimais, 2, '0');
  }
  if (SoDigitos(texto).empty() || !SoDigitosTexto(digitos)) return std::nullopt;
  digitos = SemZerosEsquerda(digitos);
  if (digitos.size() > 4) return std::nullopt;  // above 99,99
  return std::string(4 - digitos.size(), '0') + digitos;
}

bool ItemCancelavel(const char* texto) {
  const std::string t = Texto(texto);
  return !t.empty() && t.size() <= 3 && SoDigitosTexto(t) &&
         t.find_first_not_of('0') != std::string::npos;
}

bool QuantidadeInteira(const char* texto) {
  const std::string t = Texto(texto);
  return !t.empty() && SoDigitosTexto(t);
}

namespace {

// A reading's date: its digits as ddmmyy (ddmmyyyy loses its century), and the day it
// names as yyyymmdd; nothing when they are no such date.
std::optional<std::pair<std::string, int>> DataLeitura(const char* texto) {
  std::string d = SoDigitos(texto);
  int ano = 0;
  if (d.size() == 8) {
    ano = std::stoi(d.substr(4, 4));
    d.erase(4, 2);
  } else if (d.size() == 6) {
    // Fiscal printers came in the nineties: a two-digit year from 90 on is of that century.
    ano = std::stoi(d.substr(4, 2));
    ano += ano >= 90 ? 1900 : 2000;
  } else {
    return std::nullopt;
  }
  const int dia = std::stoi(d.substr(0, 2)), mes = std::stoi(d.substr(2, 2));
  static constexpr int kDias[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool bissexto = (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
  if (mes < 1 || mes > 12 || dia < 1 || dia > kDias[mes - 1] || (mes == 2 && dia == 29 && !bissexto))
    return std::nullopt;
  return std::pair{d, ano * 10000 + mes * 100 + dia};
}

}  // namespace

std::optional<std::pair<std::string, std::string>> IntervaloLeitura(bool porData,
                                                                    const char* inicio,
                                                                    const char* fim,
                                                                    const char* saida) {
  std::string campos[2];
  int chaves[2] = {};
  bool valido = true;
  const char* const textos[2] = {inicio, fim};
  const char* const linhas[2] = {"Data inicial em formato invalido",
                                 "Data final em formato invalido"};
  for (int i = 0; i < 2; ++i) {
    if (porData) {
      if (const auto data = DataLeitura(textos[i])) {
        campos[i] = data->first;
        chaves[i] = data->second;
        continue;
      }
      LogTexto(linhas[i]);
      valido = false;
      continue;
    }
    // The reduction counter has four digits in every register: a longer one, or none, is
    // another counter than the one asked for.
    campos[i] = SoDigitos(textos[i]);
    if (campos[i].empty() || SemZerosEsquerda(campos[i]).size() > 4) {
      valido = false;
      continue;
    }
    chaves[i] = std::stoi(campos[i]);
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

std::optional<int> IndiceTotalizadorRecebimento(const char* texto) {
  const int indice = Kestro_Util_CampoParaInteiro(texto, 15);
  if (indice >= 1 && indice <= 16) return indice;
  LogTexto("Indice do totalizador fora de 1 a 16");
  return std::nullopt;
}

int IndiceForma(const char* nome) {
  GaranteTabelas();
  return Kestro_Util_IndiceFormaPagamento(nome);
}

bool FormaPermiteVinculado(int indice) {
  return indice >= 1 && indice <= kEntradasTabela &&
         TabelasProgramadas().formasPagamento[indice - 1][0] == 'V';
}

bool Aceito(int resultado) {
  return resultado == 1 && Status().erro == 0 && !(Status().ST2 & 0x01);
}

std::optional<std::string> AcrescimoDesconto(const char* acrescimoDesconto, const char* tipo,
                                             const char* valor, bool zerosAntes) {
  const bool quantia = tipo != nullptr && tipo[0] == '$';
  const bool acrescimo =
      acrescimoDesconto != nullptr && (acrescimoDesconto[0] == 'A' || acrescimoDesconto[0] == 'a');
  const char digito = static_cast<char>((quantia ? '1' : '0') + (acrescimo ? 2 : 0));
  const std::optional<std::string> campo = ValorEstrito(valor, quantia ? 12 : 4, 2);
  if (!campo) return std::nullopt;
  if (quantia) return digito + *campo;
  return digito + (zerosAntes ? std::string(8, '0') + *campo : *campo + std::string(8, '0'));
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
