// Record type 62, the passenger ticket: the fiscal coupon of a journey. Its opening carries
// the journey data, its item line the fare; the other lines are the fiscal coupon's, with
// the ticket's variants. Announced to the engine as a coupon (item 26 and the line codes).
#include <cstdio>
#include <string>

#include "link/driver_log.h"
#include "mfd/cabecalhos_documento.h"
#include "mfd/controles_texto.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/dados_impressora.h"
#include "mfd/estado_decodificador.h"
#include "mfd/intervalo_leitura.h"
#include "mfd/linhas_listagem.h"
#include "mfd/saida_decodificador.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {
namespace {

// Decodes record type 62 into listing lines and engine items. Registro62 clears the open coupon
// and its total state, marks the coupon as a ticket, announces item 26, and then loops over coupon
// sub-codes. Sub-code 1 (AberturaBilhete) restarts item numbering, reads the journey fields in a
// fixed order and writes the ticket header. Sub-codes 2 and 3 (ItemBilhete) each add one fare
// item. Sub-code 16 stores the state code that the opening prints on its origin line. Any other
// sub-code goes to LinhaComumCupom, and the loop ends when that returns false.
constexpr int32_t kVersaoBilheteExpandido = 10001;

// Gives the first character's digit value; an empty or non-digit text gives 0, so "7x" gives 7 and
// "" gives 0, and callers then fall into their default cases.
int Digito(std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9' ? s[0] - '0' : 0; }

// The printer version, read as the number its digits spell; it is compared with
// kVersaoBilheteExpandido to choose between the two header layouts.
int32_t Versao() { return static_cast<int32_t>(ValorDigitos(EstadoMFD().Dados.Versao)); }

// Sub-code 1: the opening with the journey data.
void AberturaBilhete(Decodificador& d) {
  auto& e = EstadoMFD();
  auto& dd = e.Dados;
  CupomAberto& c = Cupons().cupom;
  // A new opening empties the item list and resets the item number, so the first fare item of the
  // ticket gets number 1.
  c.itens.Limpa();
  e.Contadores.NumeroItem = 0;

  const std::string carimbo = d.Carimbo();
  c.abertura = carimbo;
  dd.Tempo = carimbo;
  const std::string dataHora = DataHoraDe(carimbo);
  std::string linha(kColunasListagem, ' ');
  Poe(linha, 0, dataHora);
  // Column 19, just past the date and time, carries the summer-time mark.
  if (dd.EmHorarioVerao()) linha[19] = 'V';
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(3);
  // 0 when the stamp lies outside the reading interval, 1 otherwise.
  e.GravacaoAtiva = Kestro_MFD_ForaDoIntervalo(carimbo) ? 0 : 1;
  Kestro_MFD_CabecalhoProprietario(d.pasta);
  std::string ccfcoo;
  Kestro_MFD_TextoCCFCOO(ccfcoo);
  Poe(linha, 27, ccfcoo);
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  EscreveLinha(d.pasta, linha);

  std::string ccf, coo;
  Kestro_MFD_FormataInteiro(e.Contadores.CCF, ccf);
  Kestro_MFD_FormataInteiro(e.Contadores.COO, coo);
  // Empty when the summer-time value is zero, otherwise that single character.
  const std::string verao = dd.HorarioVerao() == 0 ? std::string() : std::string(1, dd.HorarioVerao());
  d.Item(1, {dataHora, verao, ccf, coo});

  // The fields come in a fixed order: ticket type and journey type (one digit each), 14 digits of
  // date and time, then ten texts. Reading them in any other order shifts every later field.
  const int tipoBilhete = Digito(d.Digitos(1));
  const int tipoViagem = Digito(d.Digitos(1));
  std::string dataViagem = d.Digitos(14);
  // Padding to 14 characters keeps the date and time slices below inside the string when fewer
  // digits arrive.
  dataViagem.resize(14, ' ');
  const std::string origem = d.Texto();
  const std::string destino = d.Texto();
  const std::string ufDestino = d.Texto();
  const std::string percurso = d.Texto();
  const std::string cabecalho = d.Texto();
  const std::string plataforma = d.Texto();
  const std::string poltrona = d.Texto();
  const std::string documento = d.Texto();
  const std::string nome = d.Texto();
  const std::string endereco = d.Texto();
  // Route and seat are kept in the shared coupon state, beyond this opening.
  Cupons().percurso = percurso;
  Cupons().poltrona = poltrona;
  d.Item(1, {"00000000000000", nome});

  // An empty header text falls back to the separator line.
  EscreveLinha(d.pasta, cabecalho.empty() ? e.LinhaSeparadora : cabecalho);
  // The identity block is written only when a document number came; name and address are still
  // read either way.
  if (!documento.empty()) {
    EscreveLinha(d.pasta, "RG:   " + documento);
    EscreveLinha(d.pasta, "NOME: " + nome);
    EscreveLinha(d.pasta, "END:  " + endereco);
  }
  EscreveLinha(d.pasta, "           C_U_P_O_M_ _F_I_S_C_A_L_               ");

  // A version of 10001 or more gives the expanded layout.
  const bool expandido = Versao() >= kVersaoBilheteExpandido;
  // Ticket type 2 is rail, 3 is waterway, and every other value, 0 included, is road.
  const char* meio = tipoBilhete == 2 ? "FERROVIÁRIO" : tipoBilhete == 3 ? "HIDROVIÁRIO" : "RODOVIÁRIO";
  int viagem = tipoViagem;
  // A journey type outside 1..3 becomes 1 (interstate) in the expanded layout and 2
  // (intermunicipal) in the older one.
  if (viagem < 1 || viagem > 3) viagem = expandido ? 1 : 2;
  if (!expandido) {
    std::string titulo = std::string("BILHETE DE PASSAGEM ") + meio;
    Kestro_MFD_LinhaCentralizada(d.pasta, titulo);
    std::string transporte = viagem == 1 ? "TRANSPORTE INTERESTADUAL"
                             : viagem == 2 ? "TRANSPORTE INTERMUNICIPAL"
                                           : "TRANSPORTE INTERNACIONAL";
    Kestro_MFD_LinhaCentralizada(d.pasta, transporte);
  } else {
    EscreveLinha(d.pasta, Linha48("     B_I_L_H_E_T_E_ _D_E_ _P_A_S_S_A_G_E_M_     "));
    std::string titulo = meio;
    Kestro_MFD_Expande(titulo);
    Kestro_MFD_LinhaCentralizada(d.pasta, titulo);
  }
  EscreveLinhaEmBranco(d.pasta);

  std::string rota;
  // Only the expanded layout prefixes the route with the journey kind, padded to 15 characters;
  // the older layout already printed it under the title, so rota stays empty there.
  if (expandido) rota = viagem == 1 ? "Interestadual  " : viagem == 2 ? "Intermunicipal " : "Internacional  ";
  EscreveLinha(d.pasta, rota + "PERCURSO: " + percurso);

  linha.assign(kColunasListagem, ' ');
  Poe(linha, 0, "ORIGEM: ");
  Poe(linha, 8, origem);
  // The origin's state comes from the code stored by sub-code 16; the destination's state comes
  // from this record.
  Poe(linha, 43, "UF:" + dd.UFBilhete);
  EscreveLinha(d.pasta, linha);
  linha.assign(kColunasListagem, ' ');
  Poe(linha, 0, "DESTINO:");
  Poe(linha, 8, destino);
  Poe(linha, 43, "UF:" + ufDestino);
  EscreveLinha(d.pasta, linha);
  linha.assign(kColunasListagem, ' ');
  Poe(linha, 0, "PLATAFORMA: ");
  Poe(linha, 12, plataforma);
  Poe(linha, 35, "POLTRONA: " + poltrona);
  EscreveLinha(d.pasta, linha);

  const std::string& j = dataViagem;
  linha.assign(kColunasListagem, ' ');
  // The date takes slices of 2, 2 and 4 digits, and the time takes three slices of 2 from offset
  // 8.
  Poe(linha, 0, "DATA: " + j.substr(0, 2) + "/" + j.substr(2, 2) + "/" + j.substr(4, 4));
  Poe(linha, 34, "HORA: " + j.substr(8, 2) + ":" + j.substr(10, 2) + ":" + j.substr(12, 2));
  EscreveLinha(d.pasta, linha);
  EscreveLinhaEmBranco(d.pasta);
}

// Sub-codes 2 and 3: one fare, quantity one.
void ItemBilhete(Decodificador& d, bool umaLinha) {
  auto& e = EstadoMFD();
  const auto& dd = e.Dados;
  // Numbers run from 1 after each opening, because AberturaBilhete resets the counter.
  const int32_t numero = ++e.Contadores.NumeroItem;
  ItemCupom& it = EntradaItem(d, numero);
  it = ItemCupom{};
  it.presente = true;
  it.numero = TextoNumeroItem(numero);
  d.Item(2, {it.numero, dd.CodigoImpressora.starts_with("QM510") ? "T" : "A"});
  // The item number is left-padded with zeros to 14 characters: "001" gets eleven zeros. A number
  // of 14 or more characters gets no padding.
  it.codigo = std::string(14 - std::min<size_t>(14, it.numero.size()), '0') + it.numero;
  d.Item(2, {it.codigo});
  it.unidade = "   ";
  d.Item(2, {it.unidade});
  it.descricao = d.Texto();
  d.Item(2, {it.descricao});

  // The position before the rate index is saved so that both checks below report at the index's
  // start.
  const uint64_t inicioIndice = PosicaoFluxo(1);
  const std::string indice = d.Digitos(2);
  // An index that TextoImposto rejects is reported against the range 1..kMaiorIndiceImposto;
  // decoding goes on with whatever tax text resulted.
  if (!TextoImposto(indice, it.imposto, it.tipoImposto))
    d.IndiceInvalido(e.TipoRegistro, "aliquota", indice, inicioIndice, 1, kMaiorIndiceImposto);
  ConfereAliquotaItem(d, indice, it.numero, inicioIndice);
  // For tax type 0 the tax text is cut to four characters.
  if (it.tipoImposto == 0) it.imposto = it.imposto.substr(0, 4);
  d.Item(2, {indice});
  d.Item(2, {it.imposto});

  // CasasDecimais holds digit characters: index 1 is the price's decimal count and index 0 the
  // quantity's.
  const char casasPreco = dd.CasasDecimais[1];
  const uint64_t inicioValores = PosicaoFluxo(1);
  const std::string tarifaDigitos = d.Digitos(8);
  uint64_t tarifa = ValorDigitos(tarifaDigitos);
  std::string preco = tarifaDigitos;
  // With two or fewer decimals the comma goes before the last two digits. With three, the last
  // digit is dropped and the fare is divided by 10 so it is in cents: a fare of 12345 becomes
  // 1234.
  if (Digito(std::string_view(&casasPreco, 1)) <= 2) {
    Kestro_MFD_InsereVirgula(2, preco);
  } else {
    Kestro_MFD_InsereVirgula(3, preco);
    preco.pop_back();  // shown with two decimals: the third is cut
    tarifa /= 10;
  }
  Kestro_MFD_BrancoZerosEsquerda(preco, " ");
  it.preco = preco.substr(0, 9);

  it.tipoAjuste = d.Digitos(1);
  const int tipo = Digito(it.tipoAjuste);
  // Adjustment types 0 and 2 are percentages and take only the first four of the eleven digits;
  // every other type uses the whole field as an amount.
  const bool percentual = tipo == 0 || tipo == 2;
  const std::string campoAjuste = d.Digitos(11);
  const std::string ajuste = percentual ? campoAjuste.substr(0, 4) : campoAjuste;
  it.ajuste = ComVirgula(ajuste).substr(0, 12);

  const char casasQtd = dd.CasasDecimais[0];
  // The quantity is always one: "0000100" with up to two decimals, "0001000" with three.
  if (Digito(std::string_view(&casasQtd, 1)) <= 2) {
    it.quantidade = "0000100";
    Kestro_MFD_InsereVirgula(2, it.quantidade);
  } else {
    it.quantidade = "0001000";
    Kestro_MFD_InsereVirgula(3, it.quantidade);
  }
  const std::string valorDigitos = d.Digitos(11);
  const uint64_t valorCentavos = ValorDigitos(valorDigitos);
  it.valor = ValorBranqueado(valorDigitos).substr(0, 12);
  // One fare: its gross is the fare, whose third decimal (when the layout gives one) is cut
  // or rounded.
  const int casas = Digito(std::string_view(&casasPreco, 1));
  // The gross is checked only when the price has 2 or 3 decimals and all eight fare digits
  // arrived; otherwise ConfereVenda gets a null gross.
  const FaixaCentavos bruto = CentavosDe(ValorDigitos(tarifaDigitos), casas, '\0');
  const bool conferivel = (casas == 2 || casas == 3) && tarifaDigitos.size() == 8;
  ConfereVenda(d, it, conferivel ? &bruto : nullptr, tipo, campoAjuste, valorDigitos, inicioValores);

  // A zero decimal character gives an empty view, so the item carries no decimal digit.
  auto umDigito = [](const char& c) { return c == 0 ? std::string_view() : std::string_view(&c, 1); };
  d.Item(2, {it.tipoAjuste});
  d.Item(2, {it.ajuste});
  d.Item(2, {it.preco, umDigito(casasPreco)});
  d.Item(2, {it.quantidade, umDigito(casasQtd)});
  d.Item(2, {it.valor});

  // The 90-column buffer holds the number at column 0 and the description from column 4. The
  // listing line is its first kColunasListagem columns, and its first 39 columns feed the
  // whole-line record of sub-code 3.
  std::string parte(90, ' ');
  Poe(parte, 0, it.numero.substr(0, 3));
  Poe(parte, 4, it.descricao);
  std::string linha = parte.substr(0, kColunasListagem);
  // Tax type '1' puts T and type '2' puts S at column 26, then the rate from column 27 and '%' at
  // column 32. Type 0 writes the tax text from column 26.
  if (it.tipoImposto != 0) {
    if (it.tipoImposto == '1') linha[26] = 'T';
    if (it.tipoImposto == '2') linha[26] = 'S';
    Poe(linha, 27, it.imposto);
    linha[32] = '%';
  } else {
    Poe(linha, 26, it.imposto);
  }
  Poe(linha, 34, std::string_view(dd.Moeda).substr(0, 2));
  linha[36] = '$';
  // Ending at column 48: a price of nine characters from column 41 would lose its last digit.
  AlinhaDireita(linha, it.preco);
  EscreveLinhaFim(d.pasta, linha, true);

  // The adjustment line is written only when the adjustment digits are not all zero. Types 0 and 1
  // are discounts and the others surcharges; only percentages print the rate and '%'.
  if (!SoZeros(ajuste)) {
    const bool desconto = tipo == 0 || tipo == 1;
    std::string aj(kColunasListagem, ' ');
    Poe(aj, 0, desconto ? "desconto  item" : "acréscimo item");
    Poe(aj, 15, it.numero.substr(0, 3));
    if (percentual) {
      Poe(aj, 19, it.ajuste.substr(0, 5));
      aj[24] = '%';
    }
    aj[33] = desconto ? '-' : '+';
    Poe(aj, 34, std::string_view(dd.Moeda).substr(0, 2));
    aj[36] = '$';
    // The difference as a magnitude: an item value past its fare must not wrap around.
    const uint64_t diferenca = tarifa > valorCentavos ? tarifa - valorCentavos : valorCentavos - tarifa;
    AlinhaDireita(aj, ComVirgula(std::to_string(diferenca)));
    EscreveLinhaFim(d.pasta, aj, !desconto);
  }
  // Only sub-code 3 also records the whole line: the first 39 columns followed by blanks.
  if (umaLinha) GravaLinhaInteira(d.pasta, parte.substr(0, 39) + std::string(kColunasListagem, ' '));
}

// Sub-code 16: the printer's state code, the first non-empty of up to four texts.
void UnidadeFederacao(Decodificador& d) {
  std::string uf;
  // At most four texts are read, and the loop stops at the first non-empty one: "", "", "SP" stops
  // after the third.
  for (int i = 0; i < 4 && uf.empty(); ++i) uf = d.Texto();
  EstadoMFD().Dados.UFBilhete = uf;
}

}  // namespace

void Registro62(Decodificador& d) {
  if (d.VersaoEmDuvida()) d.RetiraPelaVersao(d.InicioRegistro());
  auto& e = EstadoMFD();
  auto& dd = e.Dados;
  // The stored state code keeps at most three characters.
  dd.UFBilhete = dd.UFBilhete.substr(0, 3);
  CupomAberto& c = Cupons().cupom;
  // The coupon and its total-line state are reset, so this ticket's total is written afresh.
  c.Reinicia();
  e.Cupom.LinhaTotalEscrita = false;
  e.Cupom.TotalTexto.clear();
  // Marks the open coupon as a ticket for the shared coupon handlers.
  e.Bilhete = 1;
  d.Item(26, {});
  // The engine sends this ticket's rates at its closing, from its own thread.
  SaidaAtual().NaTomadaDoProximoItem(LimpaAliquotasDevolvidas);
  for (;;) {
    const int subcodigo = LeSubcodigoCupom(d);
    switch (subcodigo) {
      case 1: AberturaBilhete(d); continue;
      case 2:
      case 3: ItemBilhete(d, subcodigo == 3); continue;
      case 16: UnidadeFederacao(d); continue;
      default: break;
    }
    // 17, 18, 21, anything else and the end of the input end the ticket without a closing.
    if (!LinhaComumCupom(d, subcodigo, true)) return;
  }
}

}  // namespace kestro::mfd
