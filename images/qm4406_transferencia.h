// QM4406 transfers: the fiscal-memory records E01 to E13 written and joined into one file
// with a state text that another thread may poll, run on a thread of their own; the
// shorter sets of the detail tape and of a reduction recovery.
#pragma once
#include <functional>
#include <string>

#include "platform/export.h"

// The state text (at most 99 characters): -2 for a missing or longer text, else 1.
KESTRO_EXPORT int Kestro_QM4406_setEstadoTrasferencia(const char* texto);
// Copies the state with its terminator into out (100 bytes); -2 without out, else 1.
KESTRO_EXPORT int Kestro_QM4406_getEstadoTrasferencia(char* out);
// 1 done, the state "FIM"; 0 no printer port is known, a transfer or a writer is running,
// or a record writer failed on a query; -1 the port is unusable; -52 a record file or the
// joined file could not be created. A run stops at the first record that fails, with the
// state "ERRO E" and its number ("ERRO RELATORIO FINAL" for the join), and makes no
// joined file: the one of an earlier run stays as it was.
KESTRO_EXPORT int Kestro_QM4406_ArquivoMemoriaFiscal();
// 1 done; 0 a transfer or a writer is running, or a writer failed on a query; -52 a file
// could not be created, or the name of the joined file is missing, longer than 47
// characters or, with its folder, than 99 (then nothing is written). No joined file unless
// every record was written.
KESTRO_EXPORT int Kestro_QM4406_ArquivoMemoriaFitaDetalhe();
KESTRO_EXPORT int Kestro_QM4406_RecuperacaoReducaoZ();
// Starts the fiscal-memory transfer on its thread: 1 started; 0 a QM4406 operation still
// runs or the thread could not be created. The state tells the outcome: "FIM", or "ERRO"
// and the record, or "ERRO PORTA" when no usable port was found.
KESTRO_EXPORT int Kestro_QM4406_IniciaTransferencia();
int Kestro_QM4406_Inicializa_Thread();

namespace kestro::qm4406 {
// Called on the transfer's thread after each change of the state text (tests).
using ObservadorEstado = std::function<void(const std::string&)>;
void DefineObservadorEstado(ObservadorEstado observador);
// Waits for the transfer thread to end and returns its result (0 when none ran).
int AguardaTransferencia();
}  // namespace kestro::qm4406
