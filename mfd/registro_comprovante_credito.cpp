// Credit and debit vouchers of the detail tape (types 31, 32, 33, 35 and 37): the voucher,
// its reversal, further copies and reprints of the last one, with the lines kept for them.
#include <cstdio>
#include <string>
#include <utility>

#include "link/formatters.h"
#include "mfd/cabecalhos_documento.h"
#include "mfd/controles_texto.h"
#include "mfd/documentos_mfd.h"
#include "mfd/estado_decodificador.h"
#include "mfd/guarda_textos.h"
#include "mfd/linhas_listagem.h"
#include "mfd/saida_decodificador.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {
namespace {

// Decodes credit and debit voucher records into listing lines and items. The voucher's lines are
// kept in the shared ComprovanteCredito so that copies and reprints can write them again. Types 31
// and 37 run the sub-code loop as a voucher or a reversal: sub-code 1 writes the header and body,
// 2 and 3 add free texts, and 13 writes the footer. Types 32 and 35 look at the kept type. After a
// reversal they rebuild it from the kept fields. Otherwise 32 runs the loop as a copy and 35
// reprints the last voucher, skipping its fields when no voucher has come. A reversal keeps its
// three consumer texts in the purchase, payment and installment fields.
constexpr std::string_view kNaoFiscalSublinhado = "    N_Ã_O_ É_ _D_O_C_U_M_E_N_T_O__F_I_S_C_A_L   ";
constexpr std::string_view kTituloCCD = "         COMPROVANTE CRÉDITO OU DÉBITO           ";
constexpr std::string_view kTituloEstorno = "          COMPROVANTE CRÉDITO OU DÉBITO         ";
constexpr std::string_view kTituloCCDFixo = "          COMPROVANTE CRÉDITO OU DÉBITO           ";
constexpr std::string_view kPrimeiraVia = "                     1ª VIA                   ";
constexpr std::string_view kPrimeiraViaCopia = "                      1ª VIA";
constexpr std::string_view kSegundaVia = "                      2ª VIA";
constexpr std::string_view kTraco50 = "--------------------------------------------------";

// Selects which block sub-code 1 runs, how free texts are written and how unknown sub-codes are
// treated.
enum class Tipo { Credito, Estorno, Copia };

ComprovanteCredito& CCD() { return DocumentosMFD().ccd; }

// Zero-padded to four digits, so 7 gives "0007"; larger values print in full.
std::string TextoCDC(int32_t cdc) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "%04i", cdc);
  return texto;
}

std::string LinhaCDC(int32_t cdc) { return "CDC:" + TextoCDC(cdc); }

std::string Separador() { return kestro::EstadoMFD().LinhaSeparadora; }

void EscrevePedacos(const Decodificador& d, const std::string& texto) {
  // Pieces are written only while GravacaoAtiva is 1.
  if (kestro::EstadoMFD().GravacaoAtiva != 1) return;
  SaidaAtual().GravaLinhas(d.pasta, texto, 2);
}

// A free text of the voucher written as listing text: in 48-column pieces, or, for a
// reversal, as one line and a separator.
void EscreveTextoLivre(const Decodificador& d, std::string texto, Tipo tipo) {
  Kestro_MFD_InterpretaControles(texto);
  if (tipo == Tipo::Estorno) {
    EscreveLinha(d.pasta, texto);
    EscreveLinha(d.pasta, Separador());
  } else {
    EscrevePedacos(d, texto);
  }
}

// At most kMaxTextos texts are kept, each cut to kTamanhoTexto. Later texts are still written but
// are not replayed in reprints.
void GuardaTextoLivre(const std::string& texto) {
  auto& textos = CCD().textos;
  if (textos.size() < ComprovanteCredito::kMaxTextos)
    textos.push_back(texto.substr(0, ComprovanteCredito::kTamanhoTexto));
}

void ReescreveTextos(const Decodificador& d) {
  for (const std::string& t : CCD().textos) EscreveTextoLivre(d, t, Tipo::Copia);
}

// The consumer lines; kept for the copies of a voucher.
void LinhasConsumidor(const Decodificador& d, const std::string& cnpj, const std::string& nome,
                      const std::string& endereco, bool guarda) {
  const std::string lCNPJ = "CNPJ/CPF Consumidor: " + cnpj;
  const std::string lNome = "NOME:     " + nome;
  const std::string lEndereco = "ENDEREÇO: " + endereco;
  EscreveLinha(d.pasta, Separador());
  EscreveLinha(d.pasta, lCNPJ);
  EscreveLinha(d.pasta, lNome);
  EscreveLinha(d.pasta, lEndereco);
  if (guarda) {
    CCD().linhaCNPJ = lCNPJ;
    CCD().linhaNome = lNome;
    CCD().linhaEndereco = lEndereco;
  }
}

// The footer of a voucher: the 50-dash line, the duration and the footer with item 995.
void FimComprovante(Decodificador& d, const std::string& carimbo, Tipo tipo) {
  EscreveLinha(d.pasta, kTraco50);
  const std::string fechamento = FechamentoTexto(carimbo, d.Duracao(carimbo));
  std::string gt = GTDia();
  Kestro_MFD_RodapeDocumento(d.pasta, gt, fechamento);
  if (tipo != Tipo::Copia) EscreveLinhaEmBranco(d.pasta);
}

// Reads the form code (2 digits), the consumer texts, 2 ignored digits, the linked COO (6),
// purchase and payment (12 each) and installments (2). The CDC counter is stepped by one before
// its line is written and kept.
void BlocoCredito(Decodificador& d, std::string& carimbo) {
  auto& e = kestro::EstadoMFD();
  auto& c = CCD();
  carimbo = d.Carimbo();
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(2);
  AbreDocumento(d, carimbo);
  e.Dados.Tempo = carimbo;
  c.tipo = "CCD";
  c.via = "1";
  c.nomeForma = NomeFormaPagamento(d.Digitos(2)).substr(0, 48);
  const std::string dataHora = DataHoraTexto(carimbo);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  e.Contadores.CDC += 1;
  c.linhaCDC = LinhaCDC(e.Contadores.CDC);
  EscreveLinha(d.pasta, c.linhaCDC);
  d.Item(31, {dataHora, e.TextosCont.GNF, e.TextosCont.COO, TextoCDC(e.Contadores.CDC)});

  const std::string cnpj = d.Texto();
  // With an empty CNPJ the name and address texts are skipped, and the kept consumer lines stay as
  // reset.
  if (!cnpj.empty()) {
    const std::string nome = d.Texto();
    const std::string endereco = d.Texto();
    LinhasConsumidor(d, cnpj, nome, endereco, true);
  } else {
    d.PulaTextos(2);
  }

  EscreveLinha(d.pasta, Separador());
  EscreveLinha(d.pasta, kNaoFiscalSublinhado);
  EscreveLinha(d.pasta, kTituloCCD);
  std::string nome = c.nomeForma;
  Kestro_MFD_InterpretaControles(nome);
  // The form name has its controls interpreted, blanks removed and letters expanded, then it is
  // centred in 48 columns and kept for copies and reprints.
  nome = SemBrancos(nome);
  Kestro_MFD_Expande(nome);
  Kestro_MFD_CentralizaTexto(c.linhaForma, nome, 48);
  EscreveLinha(d.pasta, c.linhaForma);
  EscreveLinha(d.pasta, kPrimeiraVia);

  // Two digits are read and dropped so that the next fields stay aligned.
  d.Digitos(2);
  EscreveLinhaEmBranco(d.pasta);
  c.linhaCOO = "COO do documento vinculado:               " + d.Digitos(6);
  EscreveLinha(d.pasta, c.linhaCOO);
  const std::string compra = ValorBrancos(d.Digitos(12));
  c.valor = ValorBrancos(d.Digitos(12));
  c.linhaCompra = "Valor da Compra  R$                " + compra;
  c.linhaPagamento = "Valor do Pagamento  R$             " + c.valor;
  EscreveLinha(d.pasta, c.linhaCompra);
  EscreveLinha(d.pasta, c.linhaPagamento);
  const int parcelas = d.Numero(2);
  // The installment line appears only for two or more installments, as two columns of parcelas %
  // 100; otherwise the kept line stays empty from the reset.
  if (parcelas > 1) {
    char linha[64];
    std::snprintf(linha, sizeof linha, "Número de Parcelas:                           %2d", parcelas % 100);
    c.linhaParcelas = linha;
    EscreveLinha(d.pasta, c.linhaParcelas);
  }
  EscreveLinha(d.pasta, Separador());
}

// The type is set first, so a later type 32 or 35 record follows the reversal path. The three
// texts read here are the consumer's CNPJ, name and address, kept in the purchase, payment and
// installment fields.
void BlocoEstorno(Decodificador& d, std::string& carimbo) {
  auto& e = kestro::EstadoMFD();
  auto& c = CCD();
  c.tipo = "ESTORNO";
  carimbo = d.Carimbo();
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(2);
  AbreDocumento(d, carimbo);
  e.Dados.Tempo = carimbo;
  // The form code is read and dropped; the form name is fixed.
  d.Digitos(2);
  c.nomeForma = "ESTORNO";
  const std::string dataHora = DataHoraTexto(carimbo);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  e.Contadores.CDC += 1;
  c.linhaCDC = LinhaCDC(e.Contadores.CDC);
  EscreveLinha(d.pasta, c.linhaCDC);
  d.Item(31, {dataHora, e.TextosCont.GNF, e.TextosCont.COO, TextoCDC(e.Contadores.CDC)});

  c.linhaCompra = d.Texto();
  c.linhaPagamento = d.Texto();
  c.linhaParcelas = d.Texto();

  EscreveLinha(d.pasta, Separador());
  EscreveLinha(d.pasta, kNaoFiscalSublinhado);
  EscreveLinha(d.pasta, kTituloEstorno);
  std::string nome = c.nomeForma;
  Kestro_MFD_Expande(nome);
  Kestro_MFD_CentralizaTexto(c.linhaForma, nome, 48);
  EscreveLinha(d.pasta, c.linhaForma);
  EscreveLinha(d.pasta, kPrimeiraVia);

  c.cooEstornado = d.Digitos(6);
  EscreveLinha(d.pasta, "COO do CCD estornado:                     " + c.cooEstornado);
  c.valorEstornado = ValorBrancos(d.Digitos(12));
  char linha[80];
  // The reversed value is right-aligned in 14 columns.
  std::snprintf(linha, sizeof linha, "Valor Estornado  R$               %14s", c.valorEstornado.c_str());
  EscreveLinha(d.pasta, linha);
  EscreveLinha(d.pasta, Separador());
  EscreveLinha(d.pasta, Separador());
}

// Steps the CDC counter and writes its line without keeping it. It then rewrites the kept lines of
// the last voucher. Consumer lines appear only when any of the three texts is non-empty, and they
// are not kept.
void BlocoCopia(Decodificador& d, std::string& carimbo) {
  auto& e = kestro::EstadoMFD();
  auto& c = CCD();
  carimbo = d.Carimbo();
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(2);
  AbreDocumento(d, carimbo);
  const std::string dataHora = DataHoraTexto(carimbo);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  e.Contadores.CDC += 1;
  EscreveLinha(d.pasta, LinhaCDC(e.Contadores.CDC));
  d.Item(33, {dataHora, e.TextosCont.GNF, e.TextosCont.COO, TextoCDC(e.Contadores.CDC)});

  const std::string cnpj = d.Texto();
  const std::string nome = d.Texto();
  const std::string endereco = d.Texto();
  if (!cnpj.empty() || !nome.empty() || !endereco.empty()) LinhasConsumidor(d, cnpj, nome, endereco, false);

  EscreveLinha(d.pasta, Separador());
  EscreveLinha(d.pasta, kNaoFiscalSublinhado);
  EscreveLinha(d.pasta, kTituloCCD);
  EscreveLinha(d.pasta, c.linhaForma);
  EscreveLinha(d.pasta, kPrimeiraViaCopia);
  EscreveLinhaEmBranco(d.pasta);
  EscreveLinha(d.pasta, c.linhaCOO);
  EscreveLinha(d.pasta, c.linhaCompra);
  EscreveLinha(d.pasta, c.linhaPagamento);
  EscreveLinha(d.pasta, c.linhaParcelas);
  EscreveLinha(d.pasta, Separador());
  c.via = "1";
}

// The sub-code loop of a voucher, a reversal or the copy of a voucher.
void LacoComprovante(Decodificador& d, Tipo tipo) {
  auto& c = CCD();
  // A voucher or reversal replaces the kept state with a fresh one that keeps only type and via. A
  // copy keeps everything so it can rewrite the lines.
  if (tipo != Tipo::Copia) {
    ComprovanteCredito novo;
    novo.tipo = c.tipo;
    novo.via = c.via;
    c = std::move(novo);
  }
  std::string carimbo;
  for (;;) {
    // An empty sub-code means the input ran out. A voucher then goes on with -1, which reaches the
    // default case and ends with its footer.
    const std::string subcodigo = d.Digitos(2);
    LogSubcodigo(subcodigo);
    // A loop that ran out of input must not go on reading (the decode then ends).
    if (subcodigo.empty() && tipo != Tipo::Credito) return;
    const int valor = subcodigo.empty() ? -1 : std::atoi(subcodigo.c_str());
    switch (valor) {
      case 1:
        if (tipo == Tipo::Credito) BlocoCredito(d, carimbo);
        else if (tipo == Tipo::Estorno) BlocoEstorno(d, carimbo);
        else BlocoCopia(d, carimbo);
        break;
      case 2: {
        // Sub-code 2: the text is stored in the 64K guard, kept for reprints and written.
        const std::string texto = d.TextoSemNulos();
        Kestro_MFD_GuardaTexto64K(texto.data(), static_cast<uint16_t>(texto.size()));
        GuardaTextoLivre(texto);
        EscreveTextoLivre(d, texto, tipo);
        break;
      }
      case 3: {
        auto& e = kestro::EstadoMFD();
        // Sub-code 3: six digits go into TrabalhoGuarda64K, and after Kestro_MFD_RecuperaTexto64K
        // that field is read back as the text. Only a reversal keeps it.
        e.TrabalhoGuarda64K = d.Digitos(6);
        Kestro_MFD_RecuperaTexto64K();
        const std::string texto = e.TrabalhoGuarda64K;
        if (tipo == Tipo::Estorno) GuardaTextoLivre(texto);
        EscreveTextoLivre(d, texto, tipo);
        break;
      }
      // A voucher or reversal reads and drops a stamp; a copy reads nothing and moves straight to
      // the next sub-code.
      case 12:
        if (tipo != Tipo::Copia) {
          d.Carimbo();
          break;
        }
        continue;
      case 13:
        // The footer uses the stamp from sub-code 1; it is empty if no sub-code 1 came.
        FimComprovante(d, carimbo, tipo);
        return;
      default:
        // An unknown sub-code ends a voucher with its footer; a reversal or copy ignores it and
        // reads on until 13 or the end of input.
        if (tipo == Tipo::Credito) {
          FimComprovante(d, carimbo, tipo);
          return;
        }
        break;
    }
  }
}

// The lines of a reversal's copy or reprint, after its title.
void CorpoEstornoRepetido(Decodificador& d, const std::string& dataHora, const std::string& fechamento,
                          bool reimpressao) {
  auto& e = kestro::EstadoMFD();
  auto& c = CCD();
  EscreveLinha(d.pasta, kTraco50);
  // The consumer texts come from the fields where BlocoEstorno kept them.
  EscreveLinha(d.pasta, "CNPJ/CPF Consumidor:" + c.linhaCompra);
  EscreveLinha(d.pasta, "NOME:     " + c.linhaPagamento);
  EscreveLinha(d.pasta, "ENDEREÇO: " + c.linhaParcelas);
  EscreveLinha(d.pasta, kTraco50);
  EscreveLinha(d.pasta, "              NÃO É DOCUMENTO FISCAL              ");
  EscreveLinha(d.pasta, kTituloCCDFixo);
  EscreveLinha(d.pasta, "                   E S T O R N O                  ");
  // A reprint shows the first-copy line when via is "1" and the second-copy line otherwise; a copy
  // always shows the first.
  if (reimpressao) {
    EscreveLinha(d.pasta, "                    REIMPRESSAO                   ");
    EscreveLinha(d.pasta, c.via == "1" ? kPrimeiraViaCopia : kSegundaVia);
  } else {
    EscreveLinha(d.pasta, kPrimeiraViaCopia);
  }
  EscreveLinhaEmBranco(d.pasta);
  d.Item(33, {dataHora, e.TextosCont.GNF, e.TextosCont.COO});
  Kestro_MFD_LinhaValor(d.pasta, "COO do CCD estornado:", c.cooEstornado);
  Kestro_MFD_LinhaValor(d.pasta, "Valor Estornado R$:", c.valorEstornado);
  EscreveLinha(d.pasta, kTraco50);
  ReescreveTextos(d);
  EscreveLinha(d.pasta, kTraco50);
  std::string gt = GTDia();
  Kestro_MFD_RodapeDocumento(d.pasta, gt, fechamento);
}

// A copy or reprint of a reversal: the title with the current counters, nothing stepped.
void EstornoRepetido(Decodificador& d, bool reimpressao) {
  auto& e = kestro::EstadoMFD();
  const std::string carimbo = d.Carimbo();
  AbreDocumento(d, carimbo);
  const std::string dataHora = DataHoraTexto(carimbo);
  Kestro_MFD_CabecalhoGNFCOO(e.TextosCont.COO, e.TextosCont.GNF, dataHora, d.pasta);
  // The CDC counter is shown as it stands; no counter is stepped here.
  EscreveLinha(d.pasta, LinhaCDC(e.Contadores.CDC));
  const std::string fechamento = FechamentoTexto(carimbo, d.Duracao(carimbo));
  CorpoEstornoRepetido(d, dataHora, fechamento, reimpressao);
}

}  // namespace

void Registro31(Decodificador& d) { LacoComprovante(d, Tipo::Credito); }

void Registro37(Decodificador& d) { LacoComprovante(d, Tipo::Estorno); }

// Types 32 and 33. Before any voucher of the decode the copy is read as the copy of a
// voucher (its kept lines empty), so the streams and the counters stay in step.
void Registro32(Decodificador& d) {
  if (CCD().tipo == "ESTORNO") {
    EstornoRepetido(d, false);
    // Clearing via after a reversal's copy makes a later reprint show the second-copy line.
    CCD().via.clear();
    return;
  }
  LacoComprovante(d, Tipo::Copia);
}

// Type 35: a reprint steps no counter. Before any voucher its two fields are read and
// nothing is written or handed over.
void Registro35(Decodificador& d) {
  auto& e = kestro::EstadoMFD();
  auto& c = CCD();
  if (c.tipo == "ESTORNO") {
    EstornoRepetido(d, true);
    return;
  }
  // Neither a voucher nor a reversal has been kept yet.
  if (c.tipo != "CCD") {
    d.Pula({10, 7});
    return;
  }
  const std::string carimbo = d.Carimbo();
  AbreDocumento(d, carimbo);
  const std::string fechamento = FechamentoTexto(carimbo, d.Duracao(carimbo));
  const std::string dataHora = DataHoraTexto(carimbo);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  EscreveLinha(d.pasta, c.linhaCDC);
  EscreveLinha(d.pasta, kTraco50);
  EscreveLinha(d.pasta, kNaoFiscalSublinhado);
  EscreveLinha(d.pasta, kTituloCCD);
  std::string forma = c.linhaForma;
  Kestro_MFD_LinhaCentralizada(d.pasta, forma);
  EscreveLinha(d.pasta, "                  REIMPRESSAO                   ");
  EscreveLinha(d.pasta, c.via == "1" ? "                    1ª VIA" : kSegundaVia);
  EscreveLinhaEmBranco(d.pasta);
  // Unlike the reversal path, this item carries the current CDC text as a fourth field.
  d.Item(33, {dataHora, e.TextosCont.GNF, e.TextosCont.COO, TextoCDC(e.Contadores.CDC)});
  EscreveLinha(d.pasta, c.linhaCOO);
  EscreveLinha(d.pasta, c.linhaCompra);
  EscreveLinha(d.pasta, c.linhaPagamento);
  EscreveLinha(d.pasta, c.linhaParcelas);
  EscreveLinha(d.pasta, kTraco50);
  ReescreveTextos(d);
  EscreveLinha(d.pasta, kTraco50);
  std::string gt = GTDia();
  Kestro_MFD_RodapeDocumento(d.pasta, gt, fechamento);
}

}  // namespace kestro::mfd
