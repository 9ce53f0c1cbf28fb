// Record type 2, the Z reduction: its sub-records (main data, power failure, end), the first
// and last COO of a reading asked by CRZ (items 994), the identification item 2 and the
// report body written from the totals the engine hands back.
#include <cstdio>
#include <string>

#include "mfd/cabecalhos_documento.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/estado_decodificador.h"
#include "mfd/fluxo_mfd.h"
#include "mfd/guarda_textos.h"
#include "mfd/intervalo_leitura.h"
#include "mfd/linhas_listagem.h"
#include "mfd/reducao_retirada.h"
#include "mfd/relatorio_totais.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {
namespace {

std::string Oito(int64_t valor) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%08lld", static_cast<long long>(valor));
  return texto;
}

// What the sub-records of one Z leave for its end.
struct DadosZ {
  std::string carimbo;     // Z time stamp (seconds since 01/01/2000)
  std::string dataHora;    // its date-time text
  std::string coo;         // COO of the Z, 6 digits
  std::string gnf;         // 6 digits
  std::string naoEmitidos; // "Comprovante Não Emitido" count, 4 digits
  std::string tempoEmissao, tempoOperacional;  // seconds, 6 digits each
  AvisoReducoes reducoes;
};

// The first and last COO of a reading asked by CRZ (LeituraIni/LeituraFim "3" and the CRZ).
void IntervaloCRZ(Decodificador& d) {
  auto& e = EstadoMFD();
  if (e.TipoIntervaloMFD != 3) return;
  const int64_t crz = e.Contadores.CRZ;
  const int64_t ini = static_cast<int64_t>(ValorDigitos(e.Dados.LeituraIni));
  const int64_t fim = static_cast<int64_t>(ValorDigitos(e.Dados.LeituraFim));
  if (ini - 30000001 == crz) {
    Cupons().primeiroCOOCRZ = Oito(static_cast<int64_t>(e.Contadores.COO) + 1);
    d.Item(994, {Cupons().primeiroCOOCRZ, "00999999"});
  }
  if (fim - 30000000 == crz) {
    const std::string ultimo = Oito(e.Contadores.COO);
    d.Item(994, {Cupons().primeiroCOOCRZ, ultimo});
  }
}

// The day a reduction closes was opened after the reduction kept before it and not after
// this one was made (the clock's play of a day, and an hour, aside): a movement moment outside
// is a misread digit. When the records kept of its day start on the day the reduction was
// made, that is the day it closes, and it is put right; otherwise the reduction goes.
void ConfereMovimento(Decodificador& d, const std::string& carimbo, std::string& movimento, uint64_t onde) {
  if (carimbo.size() != 10 || movimento.size() != 10 || d.RegistroDanificado() || !d.Marcado()) return;
  constexpr uint64_t kDia = 86400, kHora = 3600;
  const uint64_t feita = std::stoull(carimbo), lido = std::stoull(movimento), anterior = d.ReducaoAnterior();
  const uint64_t primeiro = d.PrimeiroCarimboDoDia() != 0 ? d.PrimeiroCarimboDoDia() : feita;
  // Its records kept since the last reduction start on the day it was made: that is its day.
  const bool diaDosRegistros = d.PrimeiroCarimboDoDia() != 0 && primeiro / kDia == feita / kDia;
  if (lido <= feita + kHora && (anterior == 0 || lido + kDia >= anterior) &&
      (!diaDosRegistros || lido / kDia == primeiro / kDia))
    return;
  const std::string comoLido = DataHoraDe(movimento).substr(0, 10);
  if (primeiro / kDia != feita / kDia || anterior > primeiro) {
    d.ValoresDiscordantes("reducao Z retirada: data do movimento lida como " + comoLido +
                              ", fora dos dias dos registros que a cercam",
                          onde);
    return;
  }
  char certo[16];
  std::snprintf(certo, sizeof certo, "%010llu", static_cast<unsigned long long>(feita / kDia * kDia + lido % kDia));
  size_t k = 0;
  while (k < 10 && certo[k] == movimento[k]) ++k;
  d.CampoContraditado("reducao Z com data do movimento lida como " + comoLido + ", onde os registros do seu dia sao de " +
                          DataHoraDe(certo).substr(0, 10) + ": gravada com essa data",
                      onde + k);
  movimento = certo;
}

// A reduction is made after its day's last record (the minutes the clock may be put right by
// aside): made before it, its own moment is the misread one, and it goes alone.
void ConfereEmissao(Decodificador& d, const std::string& carimbo, uint64_t onde) {
  constexpr uint64_t kAjusteRelogio = 300;
  if (carimbo.size() != 10 || d.RegistroDanificado() || !d.Marcado() || d.CarimboAnterior() == 0) return;
  if (std::stoull(carimbo) + kAjusteRelogio >= d.CarimboAnterior()) return;
  char anterior[24];
  std::snprintf(anterior, sizeof anterior, "%010llu", static_cast<unsigned long long>(d.CarimboAnterior()));
  d.ValoresDiscordantes("reducao Z retirada: data lida como " + DataHoraDe(carimbo) + ", antes do registro de " +
                            DataHoraDe(anterior) + " do seu dia",
                        onde);
}

void DadosPrincipais(Decodificador& d, DadosZ& z) {
  auto& e = EstadoMFD();
  const uint64_t ondeCarimbo = PosicaoFluxo(1);
  z.carimbo = d.Carimbo();
  ConfereEmissao(d, z.carimbo, ondeCarimbo);
  z.dataHora = DataHoraDe(z.carimbo);
  e.GravacaoAtiva = Kestro_MFD_ForaDoIntervalo(z.carimbo) ? 0 : 1;
  Kestro_MFD_CabecalhoProprietario(d.pasta);
  const uint64_t ondeCOO = PosicaoFluxo(1);
  z.coo = d.Digitos(6);
  // The COO it states against the count; one damaged leaves the count as it is.
  if (z.coo.size() == 6) {
    auto declarado = static_cast<int32_t>(ValorDigitos(z.coo));
    if (d.ContadorPelaImagem("COO", declarado, e.Contadores.CRZ, e.Contadores.COO, ondeCOO))
      z.coo = Oito(declarado).substr(2);
    if (d.ConfereContagem(declarado, e.Contadores.COO)) e.Contadores.COO = declarado;
  }
  const uint64_t ondeMovimento = PosicaoFluxo(1);
  std::string movimento = d.Carimbo();
  // The CRZ it states against the count; 0 is none (every reduction makes it at least 1).
  // Weighed first: a reduction it withdraws has no movement day to put right.
  const uint64_t ondeCRZ = PosicaoFluxo(1);
  const std::string crz = d.Digitos(4);
  if (crz.size() == 4 && ValorDigitos(crz) != 0) {
    auto declarado = static_cast<int32_t>(ValorDigitos(crz));
    d.ContadorPelaImagem("CRZ", declarado, e.Contadores.CRZ, e.Contadores.COO, ondeCRZ);
    // A CRZ misread in a reduction withdrawn for it never becomes the count.
    const bool conta = d.ConfereContagem(declarado, e.Contadores.CRZ, "CRZ");
    // The reading's first CRZ was this day's count: the day is the one it states.
    char contado[24];
    std::snprintf(contado, sizeof contado, "%06d", e.Contadores.CRZ);
    if (conta && declarado != e.Contadores.CRZ && e.PrimeiroCRZ == contado) {
      char texto[24];
      std::snprintf(texto, sizeof texto, "%06d", declarado);
      e.PrimeiroCRZ = texto;
    }
    if (conta) e.Contadores.CRZ = declarado;
  }
  ConfereMovimento(d, z.carimbo, movimento, ondeMovimento);
  e.DataHoraMovimentoZ = DataHoraDe(movimento);
  d.PulaSemUso({4});
  const uint64_t ondeGNF = PosicaoFluxo(1);
  z.gnf = d.Digitos(6);
  if (z.gnf.size() == 6 && z.gnf.find_first_not_of("0123456789") == std::string::npos)
    d.DeclaraGNF(static_cast<int32_t>(ValorDigitos(z.gnf)), ondeGNF);
  d.PulaSemUso({4, 4, 6, 6, 4, 6});
  e.Dados.GTInicioDia = d.Digitos(18);
  e.GTIncerto = false;
  for (int i = 0; i < 9; ++i) d.PulaSemUso({14});
  d.PulaSemUso({84, 224, 84, 14, 80});
  z.naoEmitidos = d.Digitos(4);
  z.tempoEmissao = d.Digitos(6);
  z.tempoOperacional = d.Digitos(6);
  z.reducoes = LeReducoesRestantes(d);
}

void Fim(Decodificador& d, const DadosZ& z) {
  auto& e = EstadoMFD();
  const std::string& pasta = d.pasta;
  const std::string fechamento = DataHoraMais(z.carimbo, d.Duracao(z.carimbo));
  d.FimDeCampos();  // whole and in step before the consumer stores it
  d.FechaDia(d.RegistroDanificado() || z.carimbo.size() != 10 ? 0 : std::stoull(z.carimbo));
  Kestro_MFD_CabecalhoCOO(z.dataHora, pasta);
  EscreveLinha(pasta, e.LinhaSeparadora);
  EscreveLinha(pasta, "              R_E_D_U_Ç_Ã_O_ _Z_");
  EscreveLinha(pasta, "MOVIMENTO DO DIA: " + e.DataHoraMovimentoZ.substr(0, 10));

  char crz[24];
  std::snprintf(crz, sizeof crz, "%06d", e.Contadores.CRZ);
  // A supply or withdrawal misread, which the image's total for the day shows, goes before
  // the consumer sums the day.
  d.ConfereNaoFiscais(e.Contadores.CRZ, e.Contadores.COO);
  d.ConfereParciais(e.Contadores.CRZ, e.Contadores.COO);
  d.IniciaDiaNaoFiscal(e.Contadores.COO);
  if (d.DiaIncompleto()) d.Item(kItemDiaIncompleto, {});
  // The consumer reads the printer data on it and then hands the day's totals back.
  d.ItemEmPasso(2, {z.dataHora, z.gnf, z.coo, crz, e.DataHoraMovimentoZ});
  // A wait released by an abort or finalise leaves the body short; the record still ends
  // with its closing lines and the frame then ends the decode.
  Kestro_MFD_RelatorioZ(pasta);
  // The printer's own totals are not on the tape: summed without a withdrawn document, these
  // are not the ones it printed.
  if (d.TotaisSemRetirados()) {
    EscreveLinha(pasta, "TOTAIS ACIMA SOMADOS DOS DOCUMENTOS MANTIDOS:");
    EscreveLinha(pasta, "DOCUMENTO DO DIA RETIRADO NA DECODIFICACAO");
  }

  EscreveLinha(pasta, e.LinhaSeparadora);
  e.Contadores.CDC = 0;
  e.Contadores.CFC = 0;
  Kestro_MFD_IniciaGuardaTextos();
  Kestro_MFD_IniciaGuardaTextos64K();

  std::string emissao = std::to_string(ValorDigitos(z.tempoEmissao));
  std::string operacional = std::to_string(ValorDigitos(z.tempoOperacional));
  Kestro_MFD_SegundosParaHora(emissao);
  Kestro_MFD_SegundosParaHora(operacional);
  Kestro_MFD_LinhaNumero(pasta, "Comprovante Não Emitido:", static_cast<int>(ValorDigitos(z.naoEmitidos)), 4);
  Kestro_MFD_LinhaValor(pasta, "Tempo Emitindo Doc. Fiscal:", emissao);
  Kestro_MFD_LinhaValor(pasta, "Tempo Operacional:", operacional);
  Kestro_MFD_LinhaNumero(pasta, "Qtd. Reduções Restantes:", z.reducoes.restantes, 4);
  Kestro_MFD_LinhaValor(pasta, "Numero Série MFD:", e.Dados.NumeroSerieMFD);

  if (z.reducoes.memoriaFiscal) {
    EscreveLinha(pasta, e.LinhaSeparadora);
    EscreveLinha(pasta, "             MEMÓRIA EM ESGOTAMENTO");
    EscreveLinha(pasta, "            INFORMAR AO  CREDENCIADO");
  }
  if (z.reducoes.fitaDetalhe) {
    EscreveLinha(pasta, e.LinhaSeparadora);
    EscreveLinha(pasta, "     MEMÓRIA DE FITA-DETALHE EM ESGOTAMENTO");
    EscreveLinha(pasta, "            INFORMAR AO  CREDENCIADO");
  }
  if (z.reducoes.memoriaFiscal || z.reducoes.fitaDetalhe) EscreveLinha(pasta, e.LinhaSeparadora);

  EscreveLinha(pasta, "COO:" + z.coo);
  EscreveLinha(pasta, Linha48("           AREA DO BITMAP DA REDUCAO Z          "));
  EscreveLinha(pasta, e.LinhaSeparadora);
  std::string gt = e.Dados.GTInicioDia;
  Kestro_MFD_RodapeDocumentoAntigo(pasta, gt, fechamento);
  EscreveLinhaEmBranco(pasta);
}

}  // namespace

void Registro02(Decodificador& d) {
  auto& e = EstadoMFD();
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(5);
  IntervaloCRZ(d);

  DadosZ z;
  bool primeiro = true, principais = false;
  for (;;) {
    const std::string subcodigo = d.Digitos(2);
    if (primeiro) {
      e.ContadoresCER.fill(0);
      primeiro = false;
    }
    // The input ended inside the Z, or a damaged sub-code: no item 2. A damaged value of
    // the sub-records is read on, so the record ends in step.
    if (subcodigo.size() != 2) return;
    // A reduction states its main data once: met again, the record was read on shifted. What
    // follows is no count, and may run on past its mark: reading stops, and the mark after it
    // shows the misread. (Without marks the two-pass reading weighs the record as it ends.)
    if (subcodigo == "01" && principais && d.Marcado()) return;
    if (subcodigo == "01") {
      principais = true;
      DadosPrincipais(d, z);
    } else if (subcodigo == "12") {
      e.LinhaFaltaEnergia = "FALTA ENERGIA - RETORNO: " + DataHoraDe(d.Carimbo());
      e.FaltaEnergiaPendente = true;
    } else if (subcodigo == "13") {
      Fim(d, z);
      return;
    } else if (d.Marcado()) {
      // Another field read in a sub-code's place: read on, the rest would be taken for
      // sub-codes up to the input's end and told as a cut. The mark after it is looked for.
      d.SubcodigoDesconhecido(2, subcodigo);
      return;
    }
    if (FimDaEntrada()) return;
  }
}

}  // namespace kestro::mfd
