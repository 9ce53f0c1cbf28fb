// The FI4400 family's exports (the QM4400's commands), declared from their row files.
//
// The exports are not told the sizes of the caller's buffers. Each text output holds at
// most the characters below and a terminating NUL, so a buffer of one more byte is enough:
//   NumeroSerie 15; NumeroCupom 6; GrandeTotal 18; SubTotal 12; the three Status 1;
//   NumeroCaixa 4; DataHoraReducao 6 and 6; SimboloMoeda 2; MinutosImprimindo and
//   MinutosLigada 4; COO 6 and 6; CGC_IE 18 and 15; the ICMS/ISS pairs 14 and 14;
//   Acrescimos, Descontos, Cancelamentos 14; VersaoFirmware 4; RetornaCRO 4;
//   LerAliquotasComIndice 96; VerificaFormasPagamentoEx 1025; VerificaRelatorioGerencial
//   351; LeituraInformacaoUltimoDoc 22 and 220; LeituraInformacaoUltimosCNF 450;
//   ClicheProprietario 184, ClicheProprietarioEx 299 and ClicheProprietarioGenerica at most
//   tamanho - 1 (tamanho bytes with the NUL); LeituraCodigoMICR 992; LeituraTabelaCheque
//   3123; StatusCheque 1.
// VerificaEpromConectada and VerificaModoOperacao write a 16-bit value, FlagsFiscais a
// 32-bit one.
#pragma once
#include <cstdint>

#include "platform/export.h"

#include "commands/fi4400/fi4400_declara.h"
#include "commands/fi4400/fi4400_cupom.inc"
#include "commands/fi4400/fi4400_documentos.inc"
#include "commands/fi4400/fi4400_cheque.inc"
#include "commands/fi4400/fi4400_consultas.inc"
#include "commands/fi4400/fi4400_programacao.inc"
#include "commands/fi4400/fi4400_fim.h"
