// Capture-file helpers for the document records of the detail tape: credit and debit
// vouchers, the non-fiscal voucher line by line, its cancellation, withdrawal and supply,
// reversal of a payment means, management report and fiscal-memory reading. Each writes
// the record's fields in the order of its layout, stream 1 digits and stream 2 texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testing/capture_writer.h"

namespace testkit {

// Type 31: a credit or debit voucher with its free-text lines (sub-code 2).
struct CapturaCCD {
  uint64_t carimbo = 0;       // seconds since 01/01/2000
  int forma = 2;              // payment-means index
  std::string cnpj, nome, endereco;
  int cooVinculado = 0;
  uint64_t compra = 0, pagamento = 0;  // cents
  int parcelas = 1;
  std::vector<std::string> textos;
  std::vector<uint32_t> textosGuardados;  // sub-code 3: offsets in the 64K store
  uint32_t duracao = 0;
};
void EscreveCCD(CaptureWriter& w, const CapturaCCD& c);

// Type 37: the reversal of a voucher.
struct CapturaEstornoCCD {
  uint64_t carimbo = 0;
  std::string cnpj, nome, endereco;
  int cooEstornado = 0;
  uint64_t valor = 0;
  std::vector<std::string> textos;
  uint32_t duracao = 0;
};
void EscreveEstornoCCD(CaptureWriter& w, const CapturaEstornoCCD& c);

// Types 32/33 after a voucher: the copy with its own consumer texts.
void EscreveCopiaCCD(CaptureWriter& w, int tipo, uint64_t carimbo, const std::string& cnpj,
                     const std::string& nome, const std::string& endereco, uint32_t duracao);
// Types 32/33 after a reversal, and type 35 after either: the time stamp and the duration.
void EscreveRepeticaoCCD(CaptureWriter& w, int tipo, uint64_t carimbo, uint32_t duracao);

// Type 38, one line at a time; CNFAbre starts the record.
void CNFAbre(CaptureWriter& w, uint64_t carimbo, const std::string& cnpj = "", const std::string& nome = "",
             const std::string& endereco = "");
// kind: 0 percentage discount, 1 discount by value, 2 percentage surcharge, 3 surcharge by value.
void CNFItem(CaptureWriter& w, int totalizador, uint64_t valor, int tipoAjuste = 0, uint64_t ajuste = 0);
void CNFCancelaAjusteItem(CaptureWriter& w, int numero, uint64_t valor);
void CNFCancelaItem(CaptureWriter& w, int numero, uint64_t valor);
void CNFSubtotal(CaptureWriter& w, uint64_t subtotal, int tipoAjuste, uint64_t ajuste, uint64_t total);
void CNFCancelaSubtotal(CaptureWriter& w, bool acrescimo, uint64_t valor, uint64_t novoTotal);
void CNFPagamento(CaptureWriter& w, int forma, uint64_t valor, const std::string& complemento = "");
void CNFTroca(CaptureWriter& w, uint64_t valor, int formaEstornada, int formaNova);
void CNFCancela(CaptureWriter& w);
void CNFFaltaEnergia(CaptureWriter& w, uint64_t retorno);
void CNFFecha(CaptureWriter& w, uint32_t duracao, const std::string& mensagem = "");
void CNFFechaGuardada(CaptureWriter& w, uint32_t duracao, uint32_t deslocamento);

// Type 39.
struct CapturaCancelaCNF {
  uint64_t carimbo = 0;
  uint32_t duracao = 0;
  int gnf = 0, coo = 0;
  uint64_t valor = 0, desconto = 0;
  int ccds = 0;
};
void EscreveCancelaCNF(CaptureWriter& w, const CapturaCancelaCNF& c);

// Types 41, 42 (withdrawal) and 57, 58 (supply); `retorno` is written for 42 and 58.
void EscreveSangriaSuprimento(CaptureWriter& w, int tipo, uint64_t carimbo, uint32_t duracao, uint64_t valor,
                              uint64_t retorno = 0);

// Type 43.
void EscreveEstornoPagamento(CaptureWriter& w, uint64_t carimbo, uint32_t duracao, int coo, uint64_t valor,
                             int formaEstornada, int formaNova, const std::string& complemento = "");

// Type 45, one line at a time; RGAbre starts the record.
void RGAbre(CaptureWriter& w, uint64_t carimbo, int relatorio);
void RGTexto(CaptureWriter& w, const std::string& texto);
void RGTextoGuardado(CaptureWriter& w, uint32_t deslocamento);
void RGFaltaEnergia(CaptureWriter& w, uint64_t retorno);
void RGSemMensagem(CaptureWriter& w);
void RGFecha(CaptureWriter& w, uint32_t duracao);

// Types 46 and 47; `simplificada` puts '2' in the eighth digit of the duration field.
void EscreveLeituraMF(CaptureWriter& w, int tipo, uint64_t carimbo, uint32_t duracao, bool simplificada,
                      uint64_t retorno = 0);

}  // namespace testkit
