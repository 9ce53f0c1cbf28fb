// Per-decode state of the thread's module data.
#include "engine/database/estado_decodificacao.h"
#include "engine/database/totais_dia.h"

#include "engine/database/documento_coo.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

// Each decode calls this at its start. It forgets refused rows, zeroes the truncation mark and
// resets the three totals snapshots, so nothing from an earlier decode on this thread reaches this
// one's restores. NovaDecodificacao makes this decode's first coupon row go in at its opening
// again.
void IniciaEstadoDecodificacao() {
  auto& estado = Estado();
  EsqueceLinhasRecusadas();
  estado.CodigoAtual = 0;
  estado.Campos = {};
  estado.TruncaValores = 0;
  estado.TodoTruncCupom.clear();
  estado.FlagsECF = {};
  estado.TotaisSalvos1 = TotaisSalvos{};
  estado.TotaisSalvos2 = TotaisSalvos{};
  estado.TotaisSalvos3 = TotaisSalvos{};
  estado.AcrescimoICMSEstornado.clear();
  estado.AcrescimoISSEstornado.clear();
  estado.IndiceMaiorRateio.clear();
  estado.TotalICMSInicial.clear();
  estado.AliquotasCupom = {};
  LinhaCupomEmMaos::NovaDecodificacao();
}

void EncerraTruncamento() { Estado().TruncaValores = 0; }

// The thread's current mark is saved before it is set to -1 (cut) or 0 (round). The destructor
// puts it back, so nested items unwind in reverse order.
TruncamentoDoItem::TruncamentoDoItem(bool corta) : anterior_(Estado().TruncaValores) {
  Estado().TruncaValores = corta ? -1 : 0;
}

TruncamentoDoItem::~TruncamentoDoItem() { Estado().TruncaValores = anterior_; }

}  // namespace MBancoMFD
