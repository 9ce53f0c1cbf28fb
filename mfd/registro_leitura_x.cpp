// Record types 4 to 7, 48 and 49, the X reading (4 and 5 on entry into technical
// intervention, 6 and 7 on leaving it; 5, 7 and 49 with a power failure): two items 48 and
// the report body written from the totals the engine hands back.
#include <cstdio>
#include <string>

#include "mfd/cabecalhos_documento.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/estado_decodificador.h"
#include "mfd/intervalo_leitura.h"
#include "mfd/linhas_listagem.h"
#include "mfd/relatorio_totais.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {
namespace {

std::string Hora(std::string_view segundos) {
  std::string texto = std::to_string(ValorDigitos(segundos));
  Kestro_MFD_SegundosParaHora(texto);
  return texto;
}

}  // namespace

void RegistroLeituraX(Decodificador& d) {
  auto& e = EstadoMFD();
  const std::string& pasta = d.pasta;
  const int tipo = e.TipoRegistro;
  Kestro_MFD_IncrementaContador(1);

  const std::string carimbo = d.Carimbo();
  e.GravacaoAtiva = Kestro_MFD_ForaDoIntervalo(carimbo) ? 0 : 1;
  Kestro_MFD_CabecalhoProprietario(pasta);
  const std::string dataHora = DataHoraDe(carimbo);
  Kestro_MFD_CabecalhoCOO(dataHora, pasta);

  EscreveLinha(pasta, e.LinhaSeparadora);
  EscreveLinha(pasta, Linha48("              L_E_I_T_U_R_A_ _X_                "));
  if (tipo == 4 || tipo == 5) EscreveLinha(pasta, "            ENTRADA EM INTERVENÇÃO         ");
  if (tipo == 6 || tipo == 7) EscreveLinha(pasta, "             SAÍDA DE INTERVENÇÃO                 ");
  if (tipo >= 4 && tipo <= 7) e.Intervencao = 1;

  char gnf[24];
  std::snprintf(gnf, sizeof gnf, "%06i", e.Contadores.GNF);
  e.TextosCont.GNF = gnf;
  d.Item(48, {dataHora, e.TextosCont.GNF, e.TextosCont.COO});

  const std::string duracao = d.Duracao(carimbo);
  if (tipo == 5 || tipo == 7 || tipo == 49) {
    e.LinhaFaltaEnergia = "FALTA ENERGIA - RETORNO: " + DataHoraMais(d.Carimbo(), duracao);
    e.FaltaEnergiaPendente = true;
  }
  const std::string fechamento = DataHoraMais(carimbo, duracao);
  const std::string emissao = Hora(d.Digitos(5));
  const std::string operacional = Hora(d.Digitos(5));
  const AvisoReducoes reducoes = LeReducoesRestantes(d);
  char restantes[24];
  std::snprintf(restantes, sizeof restantes, "%04d", reducoes.restantes);
  // The duration as a time of day: it wraps after 24 hours.
  const std::string duracaoTexto = DataHoraDe(duracao).substr(11, 8);
  const int naoEmitidos = d.Numero(4);
  d.FimDeCampos();  // whole and in step before the consumer stores it
  d.ItemEmPasso(48, {duracaoTexto, emissao, operacional, restantes});  // the totals come back after it

  Kestro_MFD_RelatorioX(pasta);
  // The printer's totals are not on the tape: summed without a withdrawn document of the
  // day, these are not the ones it printed.
  if (tipo == 48 && d.TotaisDoDiaSemRetirados()) {
    EscreveLinha(pasta, "TOTAIS ACIMA SOMADOS DOS DOCUMENTOS MANTIDOS:");
    EscreveLinha(pasta, "DOCUMENTO DO DIA RETIRADO NA DECODIFICACAO");
  }

  EscreveLinha(pasta, e.LinhaSeparadora);
  Kestro_MFD_LinhaNumero(pasta, "Comprovante Não Emitido:", naoEmitidos, 4);
  Kestro_MFD_LinhaValor(pasta, "Tempo Emitindo Doc.Fiscal:", emissao);
  Kestro_MFD_LinhaValor(pasta, "Tempo Operacional:", operacional);
  Kestro_MFD_LinhaValor(pasta, "Qtd. Reduções Restantes:", restantes);
  Kestro_MFD_LinhaValor(pasta, "Número série MFD:", e.Dados.NumeroSerieMFD);
  EscreveLinha(pasta, e.LinhaSeparadora);
  if (reducoes.memoriaFiscal) {
    EscreveLinha(pasta, "             MEMÓRIA EM ESGOTAMENTO");
    EscreveLinha(pasta, "            INFORMAR AO  CREDENCIADO");
    EscreveLinha(pasta, e.LinhaSeparadora);
  }
  if (reducoes.fitaDetalhe) {
    EscreveLinha(pasta, "     MEMÓRIA DE FITA-DETALHE EM ESGOTAMENTO");
    EscreveLinha(pasta, "            INFORMAR AO  CREDENCIADO");
    EscreveLinha(pasta, e.LinhaSeparadora);
  }
  std::string gt = e.Dados.GTInicioDia;
  Kestro_MFD_RodapeDocumentoAntigo(pasta, gt, fechamento);
  EscreveLinhaEmBranco(pasta);
}

}  // namespace kestro::mfd
