/*
 * Builds Z-report captures by driving the CaptureWriter member w_: header, document records,
 * programming records, and coupon entries. A coupon entry is a two-digit sub-code plus its fields,
 * written after Cupom has started the record. Two store models, guarda8K_ and guarda64K_, follow
 * where the printer would store item entries and closing messages. VendaItem and Fechamento return
 * those positions for later VendaGuardada and FechamentoGuardado entries. Z reductions and
 * EsvaziaGuarda reset the 8K position only. Unlike the CaptureWriter record helpers, these methods
 * pass digit fields to Digitos without any width check. The free functions at the end write whole
 * sample coupons.
 */
#include "testing/capture_writer_rz.h"

#include <algorithm>

namespace testkit {

// Each stored entry takes two bytes plus its length. With tamanho 100, escrita 90 and length 10,
// 90 + 12 = 102 is at least 100, so the entry goes to position 0 and escrita becomes 12.
uint32_t CaptureWriterRZ::Guarda::Guarda1(size_t comprimento) {
  // A text under three characters is not stored; the current position is returned and nothing
  // advances.
  if (comprimento < 3) return escrita;  // the store keeps no text this short
  // The test is >=, so an entry that would exactly fill the store also starts again from 0.
  if (escrita + 2 + comprimento >= tamanho) escrita = 0;
  const uint32_t posicao = escrita;
  escrita += static_cast<uint32_t>(2 + comprimento);
  return posicao;
}

void CaptureWriterRZ::Cabecalho(const CabecalhoRZ& c) {
  for (const std::string* t : {&c.operador, &c.loja, &c.razaoSocial, &c.nomeFantasia, &c.endereco,
                               &c.tabelaGT, &c.moeda})
    w_.Texto(*t);
  for (const auto& n : c.totalizadores) w_.Texto(n);
  for (const auto& n : c.relatorios) w_.Texto(n);
  for (const auto& n : c.formasPagamento) w_.Texto(n);
  w_.Texto(c.numeroSerie);
  for (const std::string* t : {&c.cnpj, &c.ie, &c.im, &c.mensagem, &c.uf}) w_.Texto(*t);

  w_.Numero(5, static_cast<uint64_t>(c.codigoModelo));
  w_.Digitos(c.campoImpressora);
  // Four one-character flags are joined in this order into a single four-digit run.
  w_.Digitos(std::string{c.horarioVerao, c.flag2, c.digitoZ1, c.digitoZ2});
  w_.Numero(3, static_cast<uint64_t>(c.numeroECF));
  for (int n : {c.coo, c.gnf, c.grg, c.ccf}) w_.Numero(6, static_cast<uint64_t>(n));
  w_.Digitos(c.versao);
  w_.Digitos(c.casasDecimais);
  for (const auto& a : c.aliquotas) w_.Digitos(a.empty() ? "00000" : a);
  w_.Digitos(c.gtInicioDia);
  // The header ends with one fixed "0" digit after the GT.
  w_.Digitos("0");
}

// ---- documents ----

void CaptureWriterRZ::ReducaoZ(uint32_t carimbo) {
  w_.Registro(2);
  w_.Numero(10, carimbo);
  // Later closing messages are stored from the start of the 8K store again, while the 64K position
  // carries on.
  guarda8K_.escrita = 0;
}

void CaptureWriterRZ::ReducaoZComCRZ(uint32_t carimbo, int crz) {
  w_.Registro(3);
  w_.Numero(10, carimbo);
  // Type 3 is type 2 plus a four-digit CRZ.
  w_.Numero(4, static_cast<uint64_t>(crz));
  guarda8K_.escrita = 0;
}

void CaptureWriterRZ::LeituraX(int tipo, uint32_t carimbo) { Documento(tipo, carimbo); }

void CaptureWriterRZ::Documento(int tipo, uint32_t carimbo) {
  w_.Registro(tipo);
  w_.Numero(10, carimbo);
}

void CaptureWriterRZ::Voucher(int tipo, uint32_t carimbo, int forma) {
  Documento(tipo, carimbo);
  w_.Numero(2, static_cast<uint64_t>(forma));
}

void CaptureWriterRZ::EstornoVoucher(uint32_t carimbo) {
  Documento(37, carimbo);
  w_.Digitos("00");
}

void CaptureWriterRZ::RelatorioGerencial(uint32_t carimbo, int indice) {
  Documento(45, carimbo);
  w_.Numero(2, static_cast<uint64_t>(indice));
}

// ---- programming records ----

void CaptureWriterRZ::HorarioVerao(int digito) {
  w_.Registro(8);
  w_.Numero(1, static_cast<uint64_t>(digito));
}

void CaptureWriterRZ::Operador(const std::string& nome) {
  w_.Registro(9);
  w_.Texto(nome);
}

void CaptureWriterRZ::Loja(const std::string& loja) {
  w_.Registro(10);
  w_.Texto(loja);
}

void CaptureWriterRZ::Aliquota(const std::string& indice2, const std::string& taxa4) {
  w_.Registro(11);
  w_.Digitos(indice2);
  w_.Digitos(taxa4);
}

void CaptureWriterRZ::Nome(int tipo, const std::string& slot2, const std::string& nome) {
  w_.Registro(tipo);
  w_.Digitos(slot2);
  w_.Texto(nome);
}

void CaptureWriterRZ::EsvaziaGuarda() {
  w_.Registro(51);
  // Type 51 empties the 8K store, the same reset the two Z-reduction records do.
  guarda8K_.escrita = 0;
}

void CaptureWriterRZ::ZeraTabelas(const std::string& flags6) {
  w_.Registro(53);
  w_.Digitos(flags6);
}

void CaptureWriterRZ::Mensagem(const std::string& texto) {
  w_.Registro(56);
  w_.Texto(texto);
}

void CaptureWriterRZ::Inscricoes(const std::string& cnpj, const std::string& ie, const std::string& im) {
  w_.Registro(63);
  w_.Texto(cnpj);
  w_.Texto(ie);
  w_.Texto(im);
}

void CaptureWriterRZ::LimiteFormas(const std::string& digitos2) {
  w_.Registro(64);
  w_.Digitos(digitos2);
}

void CaptureWriterRZ::Registro69() {
  w_.Registro(69);
  w_.Digitos(std::string(572, '0'));
}

void CaptureWriterRZ::GrupoModelo(int digito) {
  w_.Registro(70);
  w_.Numero(1, static_cast<uint64_t>(digito));
}

void CaptureWriterRZ::Tipo(int tipo) { w_.Registro(tipo); }

// ---- coupons ----

void CaptureWriterRZ::Cupom(int tipo) { w_.Registro(tipo); }

// Every coupon entry starts with this two-digit sub-code; 1 gives "01".
void CaptureWriterRZ::SubCodigo(int sub) { w_.Numero(2, static_cast<uint64_t>(sub)); }

void CaptureWriterRZ::Abertura(uint32_t carimbo, const std::string& cpf, const std::string& nome,
                               const std::string& endereco) {
  SubCodigo(1);
  w_.Numero(10, carimbo);
  w_.Texto(cpf);
  w_.Texto(nome);
  w_.Texto(endereco);
}

void CaptureWriterRZ::AberturaBilhete(uint32_t carimbo, const Viagem& v) {
  SubCodigo(1);
  w_.Numero(10, carimbo);
  w_.Numero(1, static_cast<uint64_t>(v.modo));
  w_.Numero(1, static_cast<uint64_t>(v.categoria));
  w_.Digitos(v.partida);
  for (const std::string* t : {&v.origem, &v.destino, &v.ufDestino, &v.percurso, &v.livre, &v.plataforma,
                               &v.poltrona, &v.rg, &v.nome, &v.endereco})
    w_.Texto(*t);
}

uint32_t CaptureWriterRZ::VendaItem(int sub, const Venda& v) {
  SubCodigo(sub);
  w_.Texto(v.codigo);
  w_.Texto(v.unidade);
  w_.Digitos(v.indice);
  w_.Digitos(std::string(1, v.tipoAcrescimo));
  w_.Numero(11, v.acrescimo);
  w_.Numero(8, v.preco);
  w_.Numero(7, v.quantidade);
  w_.Numero(11, v.total);
  // The printer keeps the fixed part, the code (at most 14) and the unit (at most 3).
  const size_t entrada = 2 + 1 + 11 + 8 + std::min<size_t>(v.codigo.size(), 14) + 1 +
                         std::min<size_t>(v.unidade.size(), 3) + 1;
  return guarda64K_.Guarda1(entrada);
}

void CaptureWriterRZ::VendaBilhete(int sub, const std::string& tarifa, const std::string& indice,
                                   uint64_t preco, char tipoAcrescimo, uint64_t acrescimo, uint64_t total) {
  SubCodigo(sub);
  w_.Texto(tarifa);
  w_.Digitos(indice);
  w_.Numero(8, preco);
  w_.Digitos(std::string(1, tipoAcrescimo));
  w_.Numero(11, acrescimo);
  w_.Numero(11, total);
}

void CaptureWriterRZ::VendaGuardada(int sub, uint32_t posicao, uint64_t quantidade) {
  SubCodigo(sub);
  // The position is written in six digits, as returned by VendaItem.
  w_.Numero(6, posicao);
  w_.Numero(7, quantidade);
}

void CaptureWriterRZ::VendaGuardadaBilhete(int sub, uint32_t posicao) {
  SubCodigo(sub);
  w_.Numero(6, posicao);
}

void CaptureWriterRZ::AcrescimoItem(int item, char tipo, uint64_t digitos, uint64_t valor) {
  SubCodigo(4);
  w_.Numero(3, static_cast<uint64_t>(item));
  w_.Digitos(std::string(1, tipo));
  w_.Numero(11, digitos);
  w_.Numero(11, valor);
}

void CaptureWriterRZ::CancelaAcrescimoItem(int item, char tipo, uint64_t valor) {
  SubCodigo(5);
  w_.Numero(3, static_cast<uint64_t>(item));
  w_.Digitos(std::string(1, tipo));
  w_.Numero(11, valor);
}

void CaptureWriterRZ::CancelaItem(int item, uint64_t valor, char tipo, uint64_t acrescimo) {
  SubCodigo(6);
  w_.Numero(3, static_cast<uint64_t>(item));
  w_.Numero(11, valor);
  w_.Digitos(std::string(1, tipo));
  w_.Numero(11, acrescimo);
}

void CaptureWriterRZ::CancelaParcial(int item, uint64_t quantidade, uint64_t valor) {
  SubCodigo(7);
  w_.Numero(3, static_cast<uint64_t>(item));
  w_.Numero(7, quantidade);
  w_.Numero(11, valor);
}

void CaptureWriterRZ::Totalizacao(uint64_t subtotal, char tipo, uint64_t acrescimo, uint64_t total) {
  SubCodigo(8);
  w_.Numero(12, subtotal);
  w_.Digitos(std::string(1, tipo));
  w_.Numero(12, acrescimo);
  w_.Numero(12, total);
}

void CaptureWriterRZ::CancelaAcrescimoSubtotal(char tipo, uint64_t valor, uint64_t total) {
  SubCodigo(9);
  w_.Digitos(std::string(1, tipo));
  w_.Numero(12, valor);
  w_.Numero(12, total);
}

void CaptureWriterRZ::Pagamento(int forma, uint64_t valor, const std::string& nota) {
  SubCodigo(10);
  w_.Numero(2, static_cast<uint64_t>(forma));
  w_.Numero(12, valor);
  w_.Texto(nota);
}

void CaptureWriterRZ::Cancelado() { SubCodigo(11); }

void CaptureWriterRZ::FaltaEnergia(uint32_t carimbo) {
  SubCodigo(12);
  w_.Numero(10, carimbo);
}

uint32_t CaptureWriterRZ::Fechamento(uint32_t duracao, uint64_t valorGT, const std::string& cpf,
                                     const std::string& nome, const std::string& endereco,
                                     const std::string& mensagem) {
  SubCodigo(13);
  w_.Numero(7, duracao);
  w_.Numero(12, valorGT);
  w_.Texto(cpf);
  w_.Texto(nome);
  w_.Texto(endereco);
  w_.Texto(mensagem);
  // A message of more than three characters is kept for later closings (sub-code 15).
  return mensagem.size() > 3 ? guarda8K_.Guarda1(mensagem.size()) : guarda8K_.escrita;
}

void CaptureWriterRZ::EstornoPagamento(uint64_t valor, int de, int para) {
  SubCodigo(14);
  w_.Numero(12, valor);
  w_.Numero(2, static_cast<uint64_t>(de));
  w_.Numero(2, static_cast<uint64_t>(para));
}

void CaptureWriterRZ::FechamentoGuardado(uint32_t duracao, uint64_t valorGT, uint32_t posicao,
                                         const std::string& cpf, const std::string& nome,
                                         const std::string& endereco) {
  SubCodigo(15);
  w_.Numero(7, duracao);
  w_.Numero(12, valorGT);
  // The position returned by an earlier Fechamento stands in for the stored message, so no message
  // text is written.
  w_.Numero(6, posicao);
  w_.Texto(cpf);
  w_.Texto(nome);
  w_.Texto(endereco);
}

void CaptureWriterRZ::UF(const std::string& uf) {
  SubCodigo(16);
  w_.Texto(uf);
}

void CaptureWriterRZ::ColunaLarga() { SubCodigo(17); }

void CaptureWriterRZ::CasasQuantidade(int digito) {
  SubCodigo(18);
  w_.Numero(1, static_cast<uint64_t>(digito));
}

void CaptureWriterRZ::Arredondamento(int digito) {
  SubCodigo(21);
  w_.Numero(1, static_cast<uint64_t>(digito));
}

void CupomAteOTotal(CaptureWriterRZ& w, uint32_t carimbo, const std::string& cpf, const std::string& nome,
                    const std::string& endereco, const std::string& codigo) {
  CaptureWriterRZ::Venda v;
  // An empty code keeps the default code of Venda.
  if (!codigo.empty()) v.codigo = codigo;
  v.preco = 250;
  v.quantidade = 2000;
  v.total = 500;
  w.Cupom(26);
  w.Abertura(carimbo, cpf, nome, endereco);
  w.VendaItem(2, v);
  // The subtotal 500 with kind '0' and a zero adjustment gives a total of 500, equal to the single
  // item.
  w.Totalizacao(500, '0', 0, 500);
}

void CupomDeUmItem(CaptureWriterRZ& w, uint32_t carimbo, const std::string& cpf, const std::string& nome,
                   const std::string& endereco, uint32_t duracao, const std::string& codigo) {
  CupomAteOTotal(w, carimbo, cpf, nome, endereco, codigo);
  w.Pagamento(1, 1000);
  // A payment of 1000 on form 1 against a total of 500 is followed by the closing with GT 500; the
  // returned store position is dropped.
  w.Fechamento(duracao, 500);
}

void CupomComAjustes(CaptureWriterRZ& w, uint32_t carimbo, int itemDoAcrescimo) {
  CaptureWriterRZ::Venda v;
  v.preco = 250;
  v.quantidade = 2000;
  v.total = 500;
  w.Cupom(26);
  w.Abertura(carimbo, "123.456.789-09", "MARIA", "RUA B, 2");
  w.VendaItem(2, v);
  // Two items of 500 and a surcharge of 50 make 1050. Cancelling item 2 for 500 leaves 550, and a
  // subtotal surcharge of 100 gives 650. Cancelling that surcharge brings it back to 550, the GT
  // passed to the closing.
  w.AcrescimoItem(itemDoAcrescimo, '3', 50, 50);
  w.VendaItem(2, v);
  w.CancelaItem(2, 500);
  w.Totalizacao(550, '3', 100, 650);
  w.CancelaAcrescimoSubtotal('1', 100, 550);
  w.Pagamento(1, 1000);
  w.Fechamento(40, 550);
}

}  // namespace testkit
