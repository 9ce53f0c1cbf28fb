/*
 * Writes the document records of the detail tape through a CaptureWriter, each function emitting
 * fields in layout order. The one-call writers take a struct or arguments and emit a complete
 * record. The CNF and RG helpers write one line each: a caller starts with CNFAbre or RGAbre, adds
 * lines in any order and ends with a closing helper. Every line opens with the local two-digit
 * Sub.
 */
#include "testing/capture_records_documentos.h"

namespace testkit {
namespace {

// The same two-digit sub-code as CupomCaptura::Sub, kept local to this file.
void Sub(CaptureWriter& w, int subcodigo) { w.Numero(2, static_cast<uint64_t>(subcodigo)); }

}  // namespace

// Writes the whole type 31 record: the opening line, one sub-code 2 line per text, one sub-code 3
// line per stored offset, then the closing 13. All texts come before all offsets. Empty vectors
// just skip their lines.
void EscreveCCD(CaptureWriter& w, const CapturaCCD& c) {
  w.Registro(31);
  Sub(w, 1);
  w.Numero(10, c.carimbo);
  w.Numero(2, static_cast<uint64_t>(c.forma));
  w.Texto(c.cnpj);
  w.Texto(c.nome);
  w.Texto(c.endereco);
  // A fixed 0 in the two-digit slot after the consumer texts.
  w.Numero(2, 0);
  w.Numero(6, static_cast<uint64_t>(c.cooVinculado));
  w.Numero(12, c.compra);
  w.Numero(12, c.pagamento);
  w.Numero(2, static_cast<uint64_t>(c.parcelas));
  for (const auto& t : c.textos) {
    Sub(w, 2);
    w.Texto(t);
  }
  for (uint32_t o : c.textosGuardados) {
    Sub(w, 3);
    w.Numero(6, o);
  }
  Sub(w, 13);
  w.Numero(7, c.duracao);
}

// Like EscreveCCD but with no payment means, amounts, installments or stored-text lines. Here the
// two-digit zero comes before the texts.
void EscreveEstornoCCD(CaptureWriter& w, const CapturaEstornoCCD& c) {
  w.Registro(37);
  Sub(w, 1);
  w.Numero(10, c.carimbo);
  w.Numero(2, 0);
  w.Texto(c.cnpj);
  w.Texto(c.nome);
  w.Texto(c.endereco);
  w.Numero(6, static_cast<uint64_t>(c.cooEstornado));
  w.Numero(12, c.valor);
  for (const auto& t : c.textos) {
    Sub(w, 2);
    w.Texto(t);
  }
  Sub(w, 13);
  w.Numero(7, c.duracao);
}

// tipo is written as given, so the caller picks the type. The copy has only an opening line and a
// closing line.
void EscreveCopiaCCD(CaptureWriter& w, int tipo, uint64_t carimbo, const std::string& cnpj,
                     const std::string& nome, const std::string& endereco, uint32_t duracao) {
  w.Registro(tipo);
  Sub(w, 1);
  w.Numero(10, carimbo);
  w.Texto(cnpj);
  w.Texto(nome);
  w.Texto(endereco);
  Sub(w, 13);
  w.Numero(7, duracao);
}

// No sub-codes here: the stamp and the duration follow the record type.
void EscreveRepeticaoCCD(CaptureWriter& w, int tipo, uint64_t carimbo, uint32_t duracao) {
  w.Registro(tipo);
  w.Numero(10, carimbo);
  w.Numero(7, duracao);
}

void CNFAbre(CaptureWriter& w, uint64_t carimbo, const std::string& cnpj, const std::string& nome,
             const std::string& endereco) {
  w.Registro(38);
  Sub(w, 1);
  w.Numero(10, carimbo);
  w.Texto(cnpj);
  w.Texto(nome);
  w.Texto(endereco);
}

// Item lines carry no item number. CNFCancelaItem and CNFCancelaAjusteItem refer to an item by its
// numero.
void CNFItem(CaptureWriter& w, int totalizador, uint64_t valor, int tipoAjuste, uint64_t ajuste) {
  Sub(w, 2);
  w.Numero(2, static_cast<uint64_t>(totalizador));
  w.Numero(11, valor);
  w.Numero(1, static_cast<uint64_t>(tipoAjuste));
  w.Numero(11, ajuste);
}

void CNFCancelaAjusteItem(CaptureWriter& w, int numero, uint64_t valor) {
  Sub(w, 5);
  w.Numero(3, static_cast<uint64_t>(numero));
  w.Numero(11, valor);
}

void CNFCancelaItem(CaptureWriter& w, int numero, uint64_t valor) {
  Sub(w, 6);
  w.Numero(3, static_cast<uint64_t>(numero));
  w.Numero(11, valor);
}

void CNFSubtotal(CaptureWriter& w, uint64_t subtotal, int tipoAjuste, uint64_t ajuste, uint64_t total) {
  Sub(w, 8);
  w.Numero(12, subtotal);
  w.Numero(1, static_cast<uint64_t>(tipoAjuste));
  w.Numero(12, ajuste);
  w.Numero(12, total);
}

// The kind digit is 1 for a surcharge and 0 for a discount.
void CNFCancelaSubtotal(CaptureWriter& w, bool acrescimo, uint64_t valor, uint64_t novoTotal) {
  Sub(w, 9);
  w.Numero(1, acrescimo ? 1 : 0);
  w.Numero(12, valor);
  w.Numero(12, novoTotal);
}

void CNFPagamento(CaptureWriter& w, int forma, uint64_t valor, const std::string& complemento) {
  Sub(w, 10);
  w.Numero(2, static_cast<uint64_t>(forma));
  w.Numero(12, valor);
  w.Texto(complemento);
}

void CNFTroca(CaptureWriter& w, uint64_t valor, int formaEstornada, int formaNova) {
  Sub(w, 14);
  w.Numero(12, valor);
  w.Numero(2, static_cast<uint64_t>(formaEstornada));
  w.Numero(2, static_cast<uint64_t>(formaNova));
}

void CNFCancela(CaptureWriter& w) { Sub(w, 11); }

void CNFFaltaEnergia(CaptureWriter& w, uint64_t retorno) {
  Sub(w, 12);
  w.Numero(10, retorno);
}

// Closes with sub-code 13, the duration and a message text, empty by default.
void CNFFecha(CaptureWriter& w, uint32_t duracao, const std::string& mensagem) {
  Sub(w, 13);
  w.Numero(7, duracao);
  w.Texto(mensagem);
}

// Closes with sub-code 15 and a six-digit offset in place of the message, so this line writes no
// text.
void CNFFechaGuardada(CaptureWriter& w, uint32_t duracao, uint32_t deslocamento) {
  Sub(w, 15);
  w.Numero(7, duracao);
  w.Numero(6, deslocamento);
}

// Type 39 has no sub-codes and no texts.
void EscreveCancelaCNF(CaptureWriter& w, const CapturaCancelaCNF& c) {
  w.Registro(39);
  w.Numero(10, c.carimbo);
  w.Numero(7, c.duracao);
  w.Numero(6, static_cast<uint64_t>(c.gnf));
  w.Numero(6, static_cast<uint64_t>(c.coo));
  w.Numero(12, c.valor);
  w.Numero(12, c.desconto);
  w.Numero(4, static_cast<uint64_t>(c.ccds));
}

// One empty text always ends the record. Tipo 42 writes stamp, duration, retorno and value; tipo
// 41 skips retorno even when it is given.
void EscreveSangriaSuprimento(CaptureWriter& w, int tipo, uint64_t carimbo, uint32_t duracao, uint64_t valor,
                              uint64_t retorno) {
  w.Registro(tipo);
  w.Numero(10, carimbo);
  w.Numero(7, duracao);
  if (tipo == 42 || tipo == 58) w.Numero(10, retorno);
  w.Numero(12, valor);
  w.Texto("");
}

// Type 43 names the COO and the two means indexes, then the note as the only text.
void EscreveEstornoPagamento(CaptureWriter& w, uint64_t carimbo, uint32_t duracao, int coo, uint64_t valor,
                             int formaEstornada, int formaNova, const std::string& complemento) {
  w.Registro(43);
  w.Numero(10, carimbo);
  w.Numero(7, duracao);
  w.Numero(6, static_cast<uint64_t>(coo));
  w.Numero(12, valor);
  w.Numero(2, static_cast<uint64_t>(formaEstornada));
  w.Numero(2, static_cast<uint64_t>(formaNova));
  w.Texto(complemento);
}

// relatorio is the two-digit report index that follows the stamp.
void RGAbre(CaptureWriter& w, uint64_t carimbo, int relatorio) {
  w.Registro(45);
  Sub(w, 1);
  w.Numero(10, carimbo);
  w.Numero(2, static_cast<uint64_t>(relatorio));
}

void RGTexto(CaptureWriter& w, const std::string& texto) {
  Sub(w, 2);
  w.Texto(texto);
}

void RGTextoGuardado(CaptureWriter& w, uint32_t deslocamento) {
  Sub(w, 3);
  w.Numero(6, deslocamento);
}

void RGFaltaEnergia(CaptureWriter& w, uint64_t retorno) {
  Sub(w, 12);
  w.Numero(10, retorno);
}

// A bare sub-code 99 line with no fields.
void RGSemMensagem(CaptureWriter& w) { Sub(w, 99); }

void RGFecha(CaptureWriter& w, uint32_t duracao) {
  Sub(w, 13);
  w.Numero(7, duracao);
}

// The digit 2 or 1 follows the seven-digit duration. Only type 47 adds the return stamp.
void EscreveLeituraMF(CaptureWriter& w, int tipo, uint64_t carimbo, uint32_t duracao, bool simplificada,
                      uint64_t retorno) {
  w.Registro(tipo);
  w.Numero(10, carimbo);
  w.Numero(7, duracao);
  w.Numero(1, simplificada ? 2 : 1);
  if (tipo == 47) w.Numero(10, retorno);
}

}  // namespace testkit
