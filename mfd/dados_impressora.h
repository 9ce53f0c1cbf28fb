// The exports that hand out the printer data and document counters a decode leaves behind
// (DadosImpressoraMFD and ContadoresDocumento of EstadoMFD()) after item 998, and the
// consumer's rate table for the coupon footer.
#pragma once
#include <cstdint>
#include "platform/export.h"

namespace kestro::mfd {

struct AliquotaDevolvida {
  char nome[30];
  char valor[30];
};
inline constexpr int kAliquotasDevolvidas = 30;

AliquotaDevolvida* AliquotasDevolvidas();  // kAliquotasDevolvidas entries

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
// What the last decode met in its input that cost data, for the front ends to name the
// member: the stream (1 or 2) that ended inside a record and the offset where it ends (0, 0
// when none did), the bytes of stream 1 skipped and the offset of the first (0, 0 when none),
// and its other warnings as lines ended by CR LF into avisos (tamanho bytes, the NUL
// included; cut to fit), where a byte 0x01 or 0x02 stands for the member stream 1 or stream 2
// came from. Streams decompressed from a frames file the user named: the cut and the bytes
// skipped are lines of avisos naming that file's bytes (0, 0 above), as is every place in the
// other lines. Any
// out-pointer may be null. 1 when there was any, else 0.
KESTRO_EXPORT int Kestro_MFD_DanosDecodificacao(int32_t* fluxoCortado, int64_t* byteCorte, int64_t* bytesIgnorados,
                                                int64_t* primeiroIgnorado, char* avisos, int32_t tamanho);
// The capture members the next decode's streams come from, as the user has them (a set's
// ".1" and ".2"): its warning item and log name them, and the byte in them, in place of the
// work files. For that decode only; null or empty: the work files' names. 1.
KESTRO_EXPORT int Kestro_MFD_NomeiaMembros(const char* membro1, const char* membro2);
// The printer's serial number as the fiscal-memory image beside the tape states it, for the
// next decode only (taken at its set-up, as the members' names): a header serial
// that disagrees is put right from it. Null or empty: none. 1.
KESTRO_EXPORT int Kestro_MFD_DeclaraSerie(const char* serie);
// The fiscal-memory image's member beside the next decode's capture, as the user has it (a
// set's ".4"), for that decode only, taken with the members' names: a warning the image's
// totals raise names it. Null or empty: none named. 1.
KESTRO_EXPORT int Kestro_MFD_NomeiaImagem(const char* membro);
// The rate table the fiscal-memory image beside the next decode's capture names: 16 entries
// of 5 characters (the kind digit, '1' ICMS or '2' ISSQN, and four digits), any other entry
// (spaces) where it names none. On the layout without marks a rate the tape's header or
// printer data reads otherwise is a misread, put right from it with a warning naming the
// byte. For that decode only; null: none. 1, or 0 for a table of another length.
KESTRO_EXPORT int Kestro_MFD_AliquotasDaImagem(const char* tabela);
// The fiscal-memory image's last reduction, its CRZ and COO, where the image shows the COO
// never wrapped up to it: a header counter the documents before it cannot reach is damaged.
// For that decode only; 0, 0: none. 1.
KESTRO_EXPORT int Kestro_MFD_ContagemDaImagem(int32_t crz, int32_t coo);
// The fiscal-memory image's reductions, n of them in its order: each one's CRZ, COO and the
// total of the day's non-fiscal operations it states, in cents (-1: none). A day whose
// supplies and withdrawals the tape reads otherwise holds a misread amount. For that decode
// only; n 0: none. 1, or 0 for a negative n or a null array.
KESTRO_EXPORT int Kestro_MFD_NaoFiscaisDaImagem(const int32_t* crz, const int32_t* coo, const int64_t* total,
                                                int32_t n);
// After them, the partial totals of the same n reductions, 28 each in cents (the rates 01 to 16,
// then F1, F2, I1, I2, N1, N2, FS1, FS2, IS1, IS2, NS1, NS2; -1: none): an item sold in one the
// day's reduction holds nothing in had its index misread. 1, or 0 (none taken) for another n.
KESTRO_EXPORT int Kestro_MFD_ParciaisDaImagem(const int64_t* parciais, int32_t n);
// The same image's users, each one's registration moment as 14 digits (day, month, year, hour,
// minute, second), user 1 first: the header states its user's moment again. For that decode
// only; null or empty: none. 1, or 0 for a list not of that form.
KESTRO_EXPORT int Kestro_MFD_UsuariosDaImagem(const char* momentos);
// The decimals the same image's decimals events state, quantity then unit price, as the
// header writes them ("32"): of the pairs a coupon's item total allows for a header's decimals
// in doubt, the one it states is the printer's. For that decode only; null or empty: none.
// 1, or 0 for a text not of that form.
KESTRO_EXPORT int Kestro_MFD_CasasDaImagem(const char* casas);
// The consumer's own warnings about what the decode handed it (a document it withdrew), on
// the consumer's thread while the decode runs: they follow the decoder's in the avisos above.
// A null text clears them (the consumer does, as its build starts).
KESTRO_EXPORT void Kestro_MFD_AvisoMontagem(const char* texto);
