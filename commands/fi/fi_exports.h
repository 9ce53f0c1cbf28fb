// The FI family's exports and the DOS pass-through, declared from their row files.
// A text output holds at most its fields and a terminator; the longest ones are
// VerificaFormasPagamento (3016), VerificaRecebimentoNaoFiscal (2199), VerificaFormasPagamentoEx
// (1026), RetornaRegistradoresNaoFiscais (951), DadosUltimaReducao (631), the owner header
// (299), RetornaCNFNV and RetornaCNFV (304); Kestro_DOS_LeBuffer copies up to 16 384 bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/export.h"

#include "commands/linhas_declara.h"
#include "commands/fi/fi_cupom.inc"
#include "commands/fi/fi_fechamento.inc"
#include "commands/fi/fi_relatorios.inc"
#include "commands/fi/fi_estado.inc"
#include "commands/fi/fi_registradores.inc"
#include "commands/fi/fi_configuracao.inc"
#include "commands/fi/fi_programacao.inc"
#include "commands/fi/dos.inc"
#include "commands/linhas_fim.h"

// Texts for the fiscal-memory record builders: the grand total, the owner header and the
// restart counter as the queries give them; always 1.
int Kestro_FI_RetornaGrandeTotalTexto(char* saida, size_t tamanho);
int Kestro_FI_RetornaClicheTexto(char* saida, size_t tamanho);
int Kestro_FI_RetornaCROTexto(char* saida, size_t tamanho);
