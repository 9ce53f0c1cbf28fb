// Shared state and helpers of the document records: the voucher state that outlives one
// record, and the text, amount and line helpers the document readers share.
#include "mfd/documentos_mfd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/driver_log.h"
#include "link/formatters.h"
#include "mfd/cabecalhos_documento.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/decodificador.h"
#include "mfd/estado_decodificador.h"
#include "mfd/fluxo_mfd.h"
#include "mfd/intervalo_leitura.h"
#include "mfd/linhas_listagem.h"
#include "mfd/formatadores_mfd.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {

// One process-wide state, shared by all document readers until IniciaDocumentos replaces it.
EstadoDocumentos& DocumentosMFD() {
  static EstadoDocumentos estado;
  return estado;
}

// Assigning a fresh value also zeroes usoTotalizador and sets ultimoNaoFiscal.coo back to -1.
void IniciaDocumentos() { DocumentosMFD() = EstadoDocumentos{}; }

std::string DataHoraTexto(std::string_view carimbo) {
  std::string texto(carimbo);
  Kestro_MFD_SegundosParaDataHora(texto);
  return texto;
}

std::string FechamentoTexto(std::string_view carimbo, std::string_view duracao) {
  // Text that is not digits reads as 0. For example, carimbo "100" with duracao "25" formats the
  // stamp "125".
  const uint64_t inicio = std::strtoull(std::string(carimbo).c_str(), nullptr, 10);
  const uint64_t segundos = std::strtoull(std::string(duracao).c_str(), nullptr, 10);
  return DataHoraTexto(std::to_string(inicio + segundos));
}

void AbreDocumento(const Decodificador& d, std::string_view carimbo) {
  // Recording is switched per document: it is set to 0 when the document's stamp falls outside the
  // read interval.
  kestro::EstadoMFD().GravacaoAtiva = Kestro_MFD_ForaDoIntervalo(carimbo) ? 0 : 1;
  Kestro_MFD_CabecalhoProprietario(d.pasta);
}

namespace {

// A table slot by the value of its index digits; -1 when the digits are not a slot.
int Slot(std::string_view indice, size_t tamanho) {
  // An empty index, or any non-digit such as a sign or a blank, is refused before atoi. With a
  // table of 10 names, "03" gives 3 and "10" gives -1.
  if (indice.empty()) return -1;
  for (char c : indice)
    if (c < '0' || c > '9') return -1;
  const int n = std::atoi(std::string(indice).c_str());
  return n >= 0 && static_cast<size_t>(n) < tamanho ? n : -1;
}

}  // namespace

std::string NomeFormaPagamento(std::string_view indice) {
  const auto& nomes = kestro::EstadoMFD().Dados.NomesFormasPagamento;
  const int n = Slot(indice, nomes.size());
  // Slot 1 is named "Dinheiro" whatever the table holds, as long as the table has at least two
  // slots.
  if (n == 1) return "Dinheiro";
  return n < 0 ? std::string() : nomes[static_cast<size_t>(n)];
}

std::string NomeTotalizador(std::string_view indice) {
  const auto& nomes = kestro::EstadoMFD().Dados.NomesTotalizadores;
  const int n = Slot(indice, nomes.size());
  return n < 0 ? std::string() : nomes[static_cast<size_t>(n)];
}

void ConfereIndiceCNF(Decodificador& d, const char* oque, std::string_view indice, uint64_t inicio,
                      std::span<const std::string> nomes, const std::string& nome) {
  // Digits that are none are told where they are read. Without marks nothing shows the record
  // was read in step, and the database's refusal withdraws the voucher alone.
  if (!d.Marcado() || indice.size() != 2 || indice.find_first_not_of("0123456789") != std::string_view::npos) return;
  const auto n = static_cast<size_t>(ValorDigitos(indice));
  // With a 21-name table, "00" and "21" are reported as out of the range 1 to 20.
  if (n < 1 || n >= nomes.size()) {
    d.IndiceInvalido(kestro::EstadoMFD().TipoRegistro, oque, indice, inicio, 1, static_cast<int>(nomes.size()) - 1);
  } else if (nome.empty() && std::any_of(nomes.begin(), nomes.end(), [](const std::string& s) { return !s.empty(); })) {
    char texto[64];
    // The %% becomes a literal %, leaving "%.*s" for Discordam to fill with the index. For
    // example, oque "totalizador" gives "totalizador %.*s sem nome na tabela".
    std::snprintf(texto, sizeof texto, "%s %%.*s sem nome na tabela", oque);
    Discordam(d, inicio, texto, indice);
  }
}

void ConfereMeioNaoTroco(Decodificador& d, std::string_view indice, uint64_t inicio) {
  const auto& nomes = kestro::EstadoMFD().Dados.NomesFormasPagamento;
  // Only the last slot matches here; an index outside the table gives -1 and never matches.
  if (Slot(indice, nomes.size()) == static_cast<int>(nomes.size()) - 1)
    Discordam(d, inicio, "meio de pagamento %.*s e o do troco, que ninguem paga", indice);
}

std::string ValorBrancos(std::string digitos) {
  Kestro_MFD_InsereVirgula(2, digitos);
  Kestro_MFD_BrancoZerosEsquerda(digitos, " ");
  return digitos;
}

std::string ValorNumerico(std::string_view digitos) {
  // strtoull drops the leading zeros, so "000000001234" becomes "1234" and then "12,34".
  std::string texto = std::to_string(std::strtoull(std::string(digitos).c_str(), nullptr, 10));
  Kestro_MFD_InsereVirgula(2, texto);
  return texto;
}

// A minus sign anywhere makes the result negative. Only the first separator starts the decimals,
// and digits after the second decimal are ignored. For example, "  5,5" gives integer 5 and
// decimals 5 with one place.
int64_t Centavos(std::string_view valor) {
  bool negativo = false;
  int64_t inteiro = 0;
  int64_t decimais = 0;
  int casas = -1;
  for (char c : valor) {
    if (c == '-') {
      negativo = true;
    } else if (c == ',' || c == '.') {
      if (casas < 0) casas = 0;
    } else if (c >= '0' && c <= '9') {
      if (casas < 0) {
        // Integer digits stop accumulating once the value reaches INT64_MAX/100.
        if (inteiro < INT64_MAX / 100) inteiro = inteiro * 10 + (c - '0');
      } else if (casas < 2) {
        decimais = decimais * 10 + (c - '0');
        ++casas;
      }
    }
  }
  // A single decimal digit means tenths: "5,5" becomes 50 cents, for a total of 550.
  if (casas == 1) decimais *= 10;
  const int64_t total = inteiro * 100 + decimais;
  return negativo ? -total : total;
}

std::string TextoCentavos(int64_t centavos) {
  std::string texto = std::to_string(centavos);
  Kestro_MFD_InsereVirgula(2, texto);
  return texto;
}

std::string SemBrancos(std::string texto) {
  fmt::RetiraEspacos(texto);
  return texto;
}

std::string DuasCasas(double valor) {
  char texto[64];
  // "%f" writes six decimals, which are then cut, not rounded: 5.129 becomes "5.129000" and then
  // "5,12".
  std::snprintf(texto, sizeof texto, "%f", valor);
  std::string s = texto;
  const size_t ponto = s.find('.');
  if (ponto != std::string::npos) {
    s[ponto] = ',';
    if (s.size() > ponto + 3) s.resize(ponto + 3);
  }
  return s;
}

std::string LinhaAlinhada(std::string_view esquerda, std::string_view direita) {
  std::string linha(kColunasListagem, ' ');
  Poe(linha, 0, esquerda);
  // The right text is cut to the line width and placed so that it ends in the last column.
  const std::string_view d = direita.substr(0, kColunasListagem);
  Poe(linha, kColunasListagem - d.size(), d);
  return linha;
}

std::string LinhaTotal(std::string_view totalTexto) {
  // The expanded amount is cut so that it fits beside the 19-character label.
  return LinhaTotalListagem(" T_O_T_A_L_ _ _R_$_", Expandido(totalTexto).substr(0, kColunasListagem - 20));
}

void MensagemPromocional(const std::string& pasta, bool separadorAntes, bool separadorDepois) {
  const auto& e = kestro::EstadoMFD();
  const std::string& promo = e.Dados.TextoPromocional;
  // Without a stored message nothing is written, not even the separators.
  if (promo.empty()) return;
  if (separadorAntes) EscreveLinha(pasta, e.LinhaSeparadora);
  std::string linha(kColunasListagem, ' ');
  // The message is written in two parts: the first 42 characters at index 3, and the next 42 at
  // index 5 on a second line only when that part is not blank.
  Poe(linha, 3, promo.substr(0, 42));
  EscreveLinha(pasta, linha);
  const std::string segunda = promo.size() > 42 ? promo.substr(42, 42) : std::string();
  if (!fmt::CampoVazio(segunda)) {
    linha.assign(kColunasListagem, ' ');
    Poe(linha, 5, segunda);
    EscreveLinha(pasta, linha);
  }
  if (separadorDepois) EscreveLinha(pasta, e.LinhaSeparadora);
}

std::string GTDia() { return kestro::EstadoMFD().Dados.GTInicioDia; }

void FaltaEnergia(std::string_view rotulo, std::string_view carimbo) {
  auto& e = kestro::EstadoMFD();
  // The line is only built here. The pending flag marks it for the footer to write later.
  e.LinhaFaltaEnergia = std::string(rotulo) + DataHoraTexto(carimbo);
  e.FaltaEnergiaPendente = true;
}

void LogSubcodigo(std::string_view subcodigo) {
  // Logged only when the decoder's log is switched on.
  if (LogDoDecoder()) Kestro_Util_Log(std::string(subcodigo).c_str());
}

}  // namespace kestro::mfd
