// The printer data and document counters a decode leaves behind (DadosImpressoraMFD,
// ContadoresDocumento), the consumer's rate table for the coupon footer, and the exports
// that hand them out after item 998.
#pragma once
#include <cstdint>
#include "platform/export.h"

namespace kestro::mfd {

// Text fields hold their terminator; the decoder writes them, the exports read them.
struct DadosImpressoraMFD {
  char Operador[21];
  char Loja[5];
  char RazaoSocial[256];
  char NomeFantasia[256];
  char Endereco[256];
  char TabelaGT[11];
  char Moeda[3];
  char TextoReservado1[16];  // outputs 8, 9 and 13 of Kestro_MFD_DadosdoEcf: no record fills them
  char TextoReservado2[16];
  char TextoReservado3[16];
  char NomesTotalizadores[21][16];
  char NomesRelatorios[21][17];       // slot 1 "Gerencial X"
  char NomesFormasPagamento[22][17];  // slot 1 "Dinheiro", slot 21 "TROCO"
  char NumeroSerieMFD[22];
  char NumeroSerie[30];
  char CNPJ[21];
  char IE[21];
  char IM[21];
  char TextoPromocional[85];  // two halves of 42
  char CodigoImpressora[12];  // the model name
  char Flags[7][2];           // the seven one-digit printer flags; [0] is HorarioVerao
  char NumeroECF[4];
  char Versao[7];
  char CasasDecimais[2][2];   // quantity decimals, unit-price decimals
  char TabelaAliquotas[16][6];  // kind digit, 4 rate digits, a zero byte
  char GTInicioDia[19];
  char GTTrabalho[19];        // working copy used by the document footers
  char NumeroUsuario[3];
  char Marca[21];
  char DataSb[9];             // yyyymmdd
  char HoraSb[7];
  char DataUsr[9];            // yyyymmdd
  char HoraUsr[7];
  char CROUsr[4];
  char LeituraIni[9];
  char LeituraFim[9];
  uint8_t GrupoModelo;        // 1 for the model codes 10052 to 10054
  // Fields only the Z-report layout carries.
  char CampoImpressoraZ[7];
  char DigitoZ1[2];
  char DigitoZ2[2];
  char AberturaZ[11];         // opening date-time digits
};

struct ContadoresDocumento {
  int32_t COO, GNF, GRG, CCF, CDC, CRO, CFD, CRZ, CER, CFC, CNFCancelados;
  int32_t ItemCupom;  // item number of the open fiscal coupon
  char Trabalho[9];
};

struct AliquotaDevolvida {
  char nome[30];
  char valor[30];
};
inline constexpr int kAliquotasDevolvidas = 30;

DadosImpressoraMFD& DadosImpressora();
ContadoresDocumento& Contadores();
AliquotaDevolvida* AliquotasDevolvidas();  // kAliquotasDevolvidas entries

// Decode set-up: everything cleared, then the defaults a header may leave unset.
void IniciaDadosImpressora();
// Start of each fiscal coupon: all 30 entries emptied.
void LimpaAliquotasDevolvidas();

}  // namespace kestro::mfd

KESTRO_EXPORT int Kestro_MFD_DadosdoEcf(
    char* operador, char* loja, char* razaoSocial, char* nomeFantasia, char* endereco,
    char* tabelaGT, char* moeda, char* reservado1, char* reservado2, char* totalizadores,
    char* relatorioX, char* relatorios, char* reservado3, char* formasPagamento, char* numeroSerie,
    char* cnpj, char* ie, char* im, char* modelo, char* campoZ, char* horarioVerao, char* digitoZ1,
    char* digitoZ2, char* numeroEcf, char* versao, char* casasQuantidade, char* casasPreco,
    char* aliquotas, char* gtInicioDia, char* aberturaZ);
KESTRO_EXPORT int Kestro_MFD_DadosdoEcfExtendido(char* numeroUsuario, char* marca, char* numeroEcf,
                                                 char* modelo, char* dataSb, char* horaSb,
                                                 char* dataUsr, char* horaUsr, char* croUsr,
                                                 char* leituraIni, char* leituraFim);
KESTRO_EXPORT int Kestro_MFD_FlagsECF(char* f1, char* f2, char* f3, char* f4, char* f5, char* f6,
                                      char* f7, char* casasQuantidade, char* casasPreco);
KESTRO_EXPORT int Kestro_MFD_Contadores_PDF_Z(char* coo, char* gnf, char* ccf, char* grg);
// 1; -2 for a position outside 0 to 29.
KESTRO_EXPORT int Kestro_MFD_MandaAliq(int posicao, const char* nome, const char* valor);
KESTRO_EXPORT unsigned char Kestro_MFD_Decoder_ConvertToNFP(const void*, const void*, const void*);
