/*
 * Writes the fiscal-coupon family of records through a CaptureWriter, one call per field in layout
 * order. Registro starts a record, Numero writes a fixed-width number, Digitos a digit string and
 * Texto a text. The free functions write whole records in one call. CupomCaptura writes a coupon
 * or ticket one line at a time, each line opening with its two-digit sub-code from Sub. The order
 * of CupomCaptura calls is left to the caller and is not checked here.
 */
#include "testing/capture_records_cupom.h"

namespace testkit {

// Type 2 record. The leading two-digit 1 opens its first line, in the same way the 12 and 13 open
// the later lines. The zero numbers and all-zero digit runs fill the layout slots that this helper
// does not vary.
void GravaReducaoZ(CaptureWriter& w, const ReducaoZCaptura& z) {
  w.Registro(2);
  w.Numero(2, 1);
  w.Numero(10, z.carimbo);
  w.Numero(6, static_cast<uint64_t>(z.coo));
  w.Numero(10, z.movimento);
  w.Numero(4, static_cast<uint64_t>(z.crz));
  w.Numero(4, 0);
  w.Numero(6, static_cast<uint64_t>(z.gnf));
  for (int largura : {4, 4, 6, 6, 4, 6}) w.Numero(largura, 0);
  // gt goes out as digits, so its length is whatever the caller set; the default is 18.
  w.Digitos(z.gt);
  for (int i = 0; i < 9; ++i) w.Numero(14, 0);
  // Zero digit strings of fixed length, for example 84 zeros for the first.
  for (int largura : {84, 224, 84, 14, 80}) w.Digitos(std::string(static_cast<size_t>(largura), '0'));
  w.Numero(4, static_cast<uint64_t>(z.naoEmitidos));
  w.Numero(6, static_cast<uint64_t>(z.tempoEmissao));
  w.Numero(6, static_cast<uint64_t>(z.tempoOperacional));
  w.Numero(4, static_cast<uint64_t>(z.restantes));
  // With falhaEnergia, a line with sub-code 12 and the ten-digit return stamp comes before the
  // closing 13.
  if (z.falhaEnergia) {
    w.Numero(2, 12);
    w.Numero(10, z.retornoEnergia);
  }
  w.Numero(2, 13);
  w.Numero(7, static_cast<uint64_t>(z.duracao));
}

// An X reading has no sub-codes: x.tipo is the record type itself. Only types 5, 7 and 49 add the
// ten-digit return stamp after the duration. For example, tipo 48 writes six numbers after
// Registro and tipo 49 writes seven.
void GravaLeituraX(CaptureWriter& w, const LeituraXCaptura& x) {
  w.Registro(x.tipo);
  w.Numero(10, x.carimbo);
  w.Numero(7, static_cast<uint64_t>(x.duracao));
  if (x.tipo == 5 || x.tipo == 7 || x.tipo == 49) w.Numero(10, x.retornoEnergia);
  w.Numero(5, static_cast<uint64_t>(x.tempoEmissao));
  w.Numero(5, static_cast<uint64_t>(x.tempoOperacional));
  w.Numero(4, static_cast<uint64_t>(x.restantes));
  w.Numero(4, static_cast<uint64_t>(x.naoEmitidos));
}

// Sub-code 1 opens the coupon. The three consumer texts are written even when empty, so every
// opening has the same text fields.
void CupomCaptura::Abertura(uint64_t carimbo, const std::string& cnpj, const std::string& nome,
                            const std::string& endereco) {
  Sub(1);
  w_.Numero(10, carimbo);
  w_.Texto(cnpj);
  w_.Texto(nome);
  w_.Texto(endereco);
}

// The sub-code comes from the item (2, or 3 for one-line printing), followed by three texts and
// six numbers. preco takes 8 digits and quantidade 7.
void CupomCaptura::Item(const ItemCaptura& i) {
  Sub(i.subcodigo);
  w_.Texto(i.codigo);
  w_.Texto(i.unidade);
  w_.Texto(i.descricao);
  w_.Numero(2, static_cast<uint64_t>(i.aliquota));
  w_.Numero(1, static_cast<uint64_t>(i.tipoAjuste));
  w_.Numero(11, i.ajuste);
  w_.Numero(8, i.preco);
  w_.Numero(7, i.quantidade);
  w_.Numero(11, i.valor);
}

// item is a three-digit item number, so 1 to 999 fit.
void CupomCaptura::DescontoItem(int item, int tipo, uint64_t ajuste, uint64_t valor) {
  Sub(4);
  w_.Numero(3, static_cast<uint64_t>(item));
  w_.Numero(1, static_cast<uint64_t>(tipo));
  w_.Numero(11, ajuste);
  w_.Numero(11, valor);
}

void CupomCaptura::CancelaAjusteItem(int item, int tipo, uint64_t valor) {
  Sub(5);
  w_.Numero(3, static_cast<uint64_t>(item));
  w_.Numero(1, static_cast<uint64_t>(tipo));
  w_.Numero(11, valor);
}

// Unlike DescontoItem, the value comes before the adjustment kind here.
void CupomCaptura::CancelaItem(int item, uint64_t valor, int tipoAjuste, uint64_t ajuste) {
  Sub(6);
  w_.Numero(3, static_cast<uint64_t>(item));
  w_.Numero(11, valor);
  w_.Numero(1, static_cast<uint64_t>(tipoAjuste));
  w_.Numero(11, ajuste);
}

void CupomCaptura::CancelaParcial(int item, uint64_t quantidade, uint64_t valor) {
  Sub(7);
  w_.Numero(3, static_cast<uint64_t>(item));
  w_.Numero(7, quantidade);
  w_.Numero(11, valor);
}

// Subtotal, adjustment and total use 12 digits, one more than the 11 of item values.
void CupomCaptura::Subtotal(uint64_t subtotal, int tipo, uint64_t ajuste, uint64_t total) {
  Sub(8);
  w_.Numero(12, subtotal);
  w_.Numero(1, static_cast<uint64_t>(tipo));
  w_.Numero(12, ajuste);
  w_.Numero(12, total);
}

void CupomCaptura::CancelaAjusteSubtotal(int tipo, uint64_t valor, uint64_t total) {
  Sub(9);
  w_.Numero(1, static_cast<uint64_t>(tipo));
  w_.Numero(12, valor);
  w_.Numero(12, total);
}

// The note is always written, as an empty text when not given.
void CupomCaptura::Pagamento(int meio, uint64_t valor, const std::string& nota) {
  Sub(10);
  w_.Numero(2, static_cast<uint64_t>(meio));
  w_.Numero(12, valor);
  w_.Texto(nota);
}

void CupomCaptura::FaltaEnergia(uint64_t retorno) {
  Sub(12);
  w_.Numero(10, retorno);
}

// estornado and efetivado are the two-digit indexes of the means the value moves from and to.
void CupomCaptura::Estorno(uint64_t valor, int estornado, int efetivado) {
  Sub(14);
  w_.Numero(12, valor);
  w_.Numero(2, static_cast<uint64_t>(estornado));
  w_.Numero(2, static_cast<uint64_t>(efetivado));
}

// A negative digito writes the sub-code alone, so one call covers sub-records with and without a
// one-digit field.
void CupomCaptura::Configura(int subcodigo, int digito) {
  Sub(subcodigo);
  if (digito >= 0) w_.Numero(1, static_cast<uint64_t>(digito));
}

void CupomCaptura::Fecha(int duracao, uint64_t valor, const std::string& cnpj, const std::string& nome,
                         const std::string& endereco, const std::string& mensagem) {
  Sub(13);
  w_.Numero(7, static_cast<uint64_t>(duracao));
  w_.Numero(12, valor);
  w_.Texto(cnpj);
  w_.Texto(nome);
  w_.Texto(endereco);
  w_.Texto(mensagem);
}

// Sub-code 15 closes with a zero value and a six-digit offset in place of the message. The three
// empty texts keep the same number of texts as a Fecha with empty consumer fields.
void CupomCaptura::FechaComMensagemGuardada(int duracao, int deslocamento) {
  Sub(15);
  w_.Numero(7, static_cast<uint64_t>(duracao));
  w_.Numero(12, 0);
  w_.Numero(6, static_cast<uint64_t>(deslocamento));
  w_.Texto("");
  w_.Texto("");
  w_.Texto("");
}

// The ticket opens with the same sub-code 1 as Abertura but a different body. It holds two kind
// digits, the date as digits, then ten texts whose order must match the layout.
void CupomCaptura::AberturaBilhete(uint64_t carimbo, const Viagem& v) {
  Sub(1);
  w_.Numero(10, carimbo);
  w_.Numero(1, static_cast<uint64_t>(v.tipoBilhete));
  w_.Numero(1, static_cast<uint64_t>(v.tipoViagem));
  w_.Digitos(v.data);
  for (const std::string* t : {&v.origem, &v.destino, &v.ufDestino, &v.percurso, &v.cabecalho, &v.plataforma,
                               &v.poltrona, &v.documento, &v.nome, &v.endereco})
    w_.Texto(*t);
}

// The tariff is written as given in eight digits, with no link to valor.
void CupomCaptura::ItemBilhete(int subcodigo, const std::string& descricao, int aliquota, uint64_t tarifa,
                               int tipoAjuste, uint64_t ajuste, uint64_t valor) {
  Sub(subcodigo);
  w_.Texto(descricao);
  w_.Numero(2, static_cast<uint64_t>(aliquota));
  w_.Numero(8, tarifa);
  w_.Numero(1, static_cast<uint64_t>(tipoAjuste));
  w_.Numero(11, ajuste);
  w_.Numero(11, valor);
}

// Writes texts in order up to and including the first non-empty one. For example, ("", "SP", "RJ",
// "") writes two texts, and four empty ones write all four.
void CupomCaptura::UnidadeFederacao(const std::string& a, const std::string& b, const std::string& c,
                                    const std::string& d) {
  Sub(16);
  for (const std::string* t : {&a, &b, &c, &d}) {
    w_.Texto(*t);
    if (!t->empty()) break;
  }
}

// Type 27 has no sub-codes: the stamp, CCF and COO in six digits each, then the 12-digit total.
void GravaCupomAdicional(CaptureWriter& w, uint64_t carimbo, int ccf, int coo, uint64_t total) {
  w.Registro(27);
  w.Numero(10, carimbo);
  w.Numero(6, static_cast<uint64_t>(ccf));
  w.Numero(6, static_cast<uint64_t>(coo));
  w.Numero(12, total);
}

// tipo is the record type. Only type 30 carries the ten-digit fechamento stamp. Three empty texts
// come before the counters.
void GravaCancelamentoCupom(CaptureWriter& w, int tipo, uint64_t carimbo, int duracao, uint64_t fechamento,
                            int ccf, int cooCancelado, uint64_t total, uint64_t desconto, int ccd) {
  w.Registro(tipo);
  w.Numero(10, carimbo);
  w.Numero(7, static_cast<uint64_t>(duracao));
  if (tipo == 30) w.Numero(10, fechamento);
  w.Texto("");
  w.Texto("");
  w.Texto("");
  w.Numero(6, static_cast<uint64_t>(ccf));
  w.Numero(6, static_cast<uint64_t>(cooCancelado));
  w.Numero(12, total);
  w.Numero(12, desconto);
  w.Numero(4, static_cast<uint64_t>(ccd));
}

}  // namespace testkit
