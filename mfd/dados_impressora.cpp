// Printer data of the last decode. Read by the consumer after item 998, while the
// decoder waits in the hand-over, or after the decode: the mailbox orders the accesses.
#include "mfd/dados_impressora.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace kestro::mfd {
namespace {

DadosImpressoraMFD g_dados{};
ContadoresDocumento g_contadores{};
AliquotaDevolvida g_aliquotas[kAliquotasDevolvidas]{};

template <size_t N>
size_t Tamanho(const char (&campo)[N]) {
  return strnlen(campo, N);
}

template <size_t N>
void Copia(char* destino, const char (&campo)[N]) {
  if (destino == nullptr) return;
  const size_t n = Tamanho(campo);
  std::memcpy(destino, campo, n);
  destino[n] = '\0';
}

void CopiaSemFim(char* destino, const char* texto, size_t n) {
  if (destino != nullptr) std::memcpy(destino, texto, n);
}

template <size_t N>
void CopiaSemFim(char* destino, const char (&campo)[N]) {
  CopiaSemFim(destino, campo, Tamanho(campo));
}

template <size_t N>
void Junta(char* destino, const char (*slots)[N], int primeiro, int ultimo) {
  if (destino == nullptr) return;
  size_t n = 0;
  for (int i = primeiro; i <= ultimo; ++i) {
    const size_t t = Tamanho(slots[i]);
    std::memcpy(destino + n, slots[i], t);
    n += t;
    destino[n++] = static_cast<char>(0xFF);
  }
  destino[n] = '\0';
}

// Printer control codes out of an owner text (at most 300 characters kept).
std::string RetiraControles(const char* texto, size_t n) {
  std::string saida;
  for (size_t i = 0; i < n && saida.size() < 300; ++i) {
    const unsigned char c = static_cast<unsigned char>(texto[i]);
    switch (c) {
      case 10: case 13: case 14: case 15: case 18: case 20: case 24:
        break;
      case 27: {
        if (i + 1 >= n) return saida;
        const char seguinte = texto[i + 1];
        const size_t salto = std::strchr("-EGW", seguinte) != nullptr && seguinte != '\0' ? 3 : 2;
        if (i + salto > n) return saida;
        i += salto - 1;
        break;
      }
      default:
        saida += static_cast<char>(c);
    }
  }
  return saida;
}

template <size_t N>
void CopiaSemControles(char* destino, const char (&campo)[N]) {
  const std::string limpo = RetiraControles(campo, Tamanho(campo));
  CopiaSemFim(destino, limpo.data(), limpo.size());
}

void Decimal(char* destino, int32_t valor) {
  if (destino != nullptr) std::sprintf(destino, "%d", valor);
}

}  // namespace

DadosImpressoraMFD& DadosImpressora() { return g_dados; }
ContadoresDocumento& Contadores() { return g_contadores; }
AliquotaDevolvida* AliquotasDevolvidas() { return g_aliquotas; }

void IniciaDadosImpressora() {
  g_dados = DadosImpressoraMFD{};
  std::strcpy(g_dados.NumeroUsuario, "00");
  std::memset(g_dados.Marca, ' ', 20);
  std::strcpy(g_dados.DataSb, "00000000");
  std::strcpy(g_dados.DataUsr, "00000000");
  std::strcpy(g_dados.HoraSb, "000000");
  std::strcpy(g_dados.HoraUsr, "000000");
  std::strcpy(g_dados.CROUsr, "000");
  g_dados.GrupoModelo = 1;
}

void LimpaAliquotasDevolvidas() {
  for (auto& a : g_aliquotas) a = AliquotaDevolvida{};
}

}  // namespace kestro::mfd

using kestro::mfd::g_aliquotas;
using kestro::mfd::g_contadores;
using kestro::mfd::g_dados;

KESTRO_EXPORT int Kestro_MFD_DadosdoEcf(
    char* operador, char* loja, char* razaoSocial, char* nomeFantasia, char* endereco,
    char* tabelaGT, char* moeda, char* reservado1, char* reservado2, char* totalizadores,
    char* relatorioX, char* relatorios, char* reservado3, char* formasPagamento, char* numeroSerie,
    char* cnpj, char* ie, char* im, char* modelo, char* campoZ, char* horarioVerao, char* digitoZ1,
    char* digitoZ2, char* numeroEcf, char* versao, char* casasQuantidade, char* casasPreco,
    char* aliquotas, char* gtInicioDia, char* aberturaZ) {
  using namespace kestro::mfd;
  const DadosImpressoraMFD& d = g_dados;
  Copia(operador, d.Operador);
  Copia(loja, d.Loja);
  CopiaSemControles(razaoSocial, d.RazaoSocial);
  CopiaSemControles(nomeFantasia, d.NomeFantasia);
  CopiaSemControles(endereco, d.Endereco);
  Copia(tabelaGT, d.TabelaGT);
  Copia(moeda, d.Moeda);
  Copia(reservado1, d.TextoReservado1);
  Copia(reservado2, d.TextoReservado2);
  Junta(totalizadores, d.NomesTotalizadores, 0, 20);
  Copia(relatorioX, d.NomesRelatorios[1]);
  Junta(relatorios, d.NomesRelatorios, 2, 20);
  Copia(reservado3, d.TextoReservado3);
  Junta(formasPagamento, d.NomesFormasPagamento, 1, 21);
  Copia(numeroSerie, d.NumeroSerie);
  Copia(cnpj, d.CNPJ);
  Copia(ie, d.IE);
  Copia(im, d.IM);
  Copia(modelo, d.CodigoImpressora);
  Copia(campoZ, d.CampoImpressoraZ);
  Copia(horarioVerao, d.Flags[0]);
  Copia(digitoZ1, d.DigitoZ1);
  Copia(digitoZ2, d.DigitoZ2);
  Copia(numeroEcf, d.NumeroECF);
  const char v[8] = {d.Versao[0], d.Versao[1], '.', d.Versao[2], d.Versao[3], '.', d.Versao[4], d.Versao[5]};
  CopiaSemFim(versao, v, sizeof v);
  Copia(casasQuantidade, d.CasasDecimais[0]);
  Copia(casasPreco, d.CasasDecimais[1]);
  CopiaSemFim(aliquotas, &d.TabelaAliquotas[0][0], sizeof d.TabelaAliquotas);
  Copia(gtInicioDia, d.GTInicioDia);
  Copia(aberturaZ, d.AberturaZ);
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_DadosdoEcfExtendido(char* numeroUsuario, char* marca, char* numeroEcf,
                                                 char* modelo, char* dataSb, char* horaSb,
                                                 char* dataUsr, char* horaUsr, char* croUsr,
                                                 char* leituraIni, char* leituraFim) {
  using namespace kestro::mfd;
  const DadosImpressoraMFD& d = g_dados;
  CopiaSemFim(numeroUsuario, d.NumeroUsuario);
  CopiaSemFim(marca, d.Marca);
  CopiaSemFim(numeroEcf, d.NumeroECF);
  if (modelo != nullptr) {
    const size_t n = Tamanho(d.CodigoImpressora);
    std::memcpy(modelo, d.CodigoImpressora, n);
    modelo[n] = ' ';  // the blank takes the place of the terminator
  }
  CopiaSemFim(dataSb, d.DataSb);
  CopiaSemFim(horaSb, d.HoraSb);
  CopiaSemFim(dataUsr, d.DataUsr);
  CopiaSemFim(horaUsr, d.HoraUsr);
  CopiaSemFim(croUsr, d.CROUsr);
  CopiaSemFim(leituraIni, d.LeituraIni, 8);
  CopiaSemFim(leituraFim, d.LeituraFim, 8);
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_FlagsECF(char* f1, char* f2, char* f3, char* f4, char* f5, char* f6,
                                      char* f7, char* casasQuantidade, char* casasPreco) {
  using namespace kestro::mfd;
  char* flags[] = {f1, f2, f3, f4, f5, f6, f7};
  for (int i = 0; i < 7; ++i) Copia(flags[i], g_dados.Flags[i]);
  Copia(casasQuantidade, g_dados.CasasDecimais[0]);
  Copia(casasPreco, g_dados.CasasDecimais[1]);
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_Contadores_PDF_Z(char* coo, char* gnf, char* ccf, char* grg) {
  using namespace kestro::mfd;
  Decimal(coo, g_contadores.COO);
  Decimal(gnf, g_contadores.GNF);
  Decimal(ccf, g_contadores.CCF);
  Decimal(grg, g_contadores.GRG);
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_MandaAliq(int posicao, const char* nome, const char* valor) {
  if (posicao < 0 || posicao >= kestro::mfd::kAliquotasDevolvidas) return -2;
  auto& a = g_aliquotas[posicao];
  std::strncpy(a.nome, nome == nullptr ? "" : nome, sizeof a.nome);
  std::strncpy(a.valor, valor == nullptr ? "" : valor, sizeof a.valor);
  return 1;
}

KESTRO_EXPORT unsigned char Kestro_MFD_Decoder_ConvertToNFP(const void*, const void*, const void*) {
  return 0;
}
