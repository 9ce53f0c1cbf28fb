// Management report (type 45): free text lines under one of the programmed report names,
// with the per-name counter shown after "CER:" and the texts kept for later references.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "mfd/cabecalhos_documento.h"
#include "mfd/controles_texto.h"
#include "mfd/documentos_mfd.h"
#include "mfd/estado_decodificador.h"
#include "mfd/fluxo_mfd.h"
#include "mfd/guarda_textos.h"
#include "mfd/linhas_listagem.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {
namespace {

struct Relatorio {
  std::string carimbo;
  std::string retorno;   // power-return moment (sub-code 12)
  bool semMensagem = false;
};

void Abertura(Decodificador& d, Relatorio& r) {
  auto& e = kestro::EstadoMFD();
  r.carimbo = d.Carimbo();
  Kestro_MFD_IncrementaContador(1);
  AbreDocumento(d, r.carimbo);
  Kestro_MFD_IncrementaContador(2);
  Kestro_MFD_IncrementaContador(4);
  Kestro_MFD_IncrementaContador(8);
  const std::string dataHora = DataHoraTexto(r.carimbo);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);

  const uint64_t ondeIndice = PosicaoFluxo(1);
  const std::string indice = d.Digitos(2);
  const int slot = indice.empty() ? -1 : std::atoi(indice.c_str());
  const int slots = static_cast<int>(e.ContadoresCER.size());
  const bool naTabela = slot >= 0 && slot < slots;
  // A name the printer has no slot for is a misread index: the report goes, counted.
  if (!indice.empty() && !naTabela) d.IndiceInvalido(45, "relatorio", indice, ondeIndice, 0, slots - 1);
  std::string titulo = "\x0E";
  if (slot == 1) titulo += "Gerencial X";
  else if (naTabela) titulo += e.Dados.NomesRelatorios[static_cast<size_t>(slot)];
  Kestro_MFD_InterpretaControles(titulo);

  int32_t cer = 0;
  if (naTabela && e.ContadoresCER[static_cast<size_t>(slot)] >= 0) cer = ++e.ContadoresCER[static_cast<size_t>(slot)];
  char linha[64];
  // A counter left unknown by a lost reduction is not listed.
  if (naTabela && cer == 0)
    std::snprintf(linha, sizeof linha, "GRG:%06i", e.Contadores.GRG);
  else
    std::snprintf(linha, sizeof linha, "GRG:%06i                 CER:%04i", e.Contadores.GRG, cer);
  EscreveLinha(d.pasta, linha);
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  EscreveLinha(d.pasta, kLinhaMarcaTextoLivre);
  EscreveLinha(d.pasta, "     R_E_L_A_T_Ó_R_I_O__G_E_R_E_N_C_I_A_L     ");
  Kestro_MFD_LinhaCentralizada(d.pasta, titulo);
  EscreveLinha(d.pasta, std::string(kColunasListagem, ' '));

  char grg[16];
  std::snprintf(grg, sizeof grg, "%06i", e.Contadores.GRG);
  d.Item(45, {indice});
  d.Item(45, {dataHora, e.TextosCont.GNF, e.TextosCont.COO, grg});
  e.LinhasTextoLivre = 3;
}

void Fechamento(Decodificador& d, const Relatorio& r) {
  auto& e = kestro::EstadoMFD();
  EscreveLinha(d.pasta, kLinhaMarcaTextoLivre);
  if (!r.semMensagem) MensagemPromocional(d.pasta, true, false);
  const std::string& inicio = e.FaltaEnergiaPendente && !r.retorno.empty() ? r.retorno : r.carimbo;
  const std::string fechamento = FechamentoTexto(inicio, d.Duracao(inicio));
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  std::string gt = GTDia();
  Kestro_MFD_RodapeDocumento(d.pasta, gt, fechamento);
  e.Intervencao = 0;
}

}  // namespace

void Registro45(Decodificador& d) {
  auto& e = kestro::EstadoMFD();
  Relatorio r;
  bool primeiro = true;
  for (;;) {
    const std::string subcodigo = d.Digitos(2);
    LogSubcodigo(subcodigo);
    // The opening is due at the first sub-code only: an 01 or an unknown one further on is no
    // opening, and a record of another type read as a report steps no counter by it.
    const bool abertura = std::exchange(primeiro, false);
    if (subcodigo.empty()) {
      // The streams ended inside the report: no closing.
      if (!abertura || !d.RegistroDanificado() || FimDaEntrada()) return;
      // A byte of the opening sub-code damaged: read on as the opening, as below.
      Abertura(d, r);
      continue;
    }
    const int codigo = std::atoi(subcodigo.c_str());
    // A line's sub-code where the opening is due, with the opening's fields after it: the
    // opening with its sub-code damaged. It counts as the printer counted it. (An unknown one
    // is read as the opening below.)
    const bool deLinha = codigo == 2 || codigo == 3 || codigo == 12 || codigo == 13 || codigo == 99;
    if (abertura && deLinha && d.AberturaDeRelatorioAdiante()) {
      // The digit that differs from the opening's, or the field's start where both do.
      const uint64_t errado = subcodigo[0] == '0' ? 1 : 0;
      d.ValorImpossivel("subcodigo " + subcodigo + " onde a abertura do registro 045 e devida",
                        PosicaoFluxo(1) - subcodigo.size() + errado);
      Abertura(d, r);
      continue;
    }
    switch (codigo) {
      case 1:
        if (abertura) Abertura(d, r);
        else d.SubcodigoDesconhecido(45, subcodigo);
        break;
      case 2: {
        const std::string texto = d.TextoSemNulos();
        if (!texto.empty()) Kestro_MFD_GravaTextoLivre(d.pasta, texto);
        // Texts of a report printed during an intervention are not in the printer's store.
        if (e.Intervencao == 0) {
          DocumentosMFD().mensagemGuardada = true;
          Kestro_MFD_GuardaTexto64K(texto.data(), static_cast<uint16_t>(texto.size()));
        }
        break;
      }
      case 3:
        e.TrabalhoGuarda64K = d.Digitos(6);
        Kestro_MFD_RecuperaTexto64K();
        Kestro_MFD_GravaTextoLivre(d.pasta, e.TrabalhoGuarda64K);
        break;
      case 12:
        r.retorno = d.Carimbo();
        FaltaEnergia("FALTA DE ENERGIA - RETORNO: ", r.retorno);
        break;
      case 13: Fechamento(d, r); return;
      case 99: r.semMensagem = true; break;
      default:
        d.SubcodigoDesconhecido(45, subcodigo);
        // Where the opening is due it is the opening damaged: read as one, the report ends
        // on its mark and counts as the printer counted it, or the mark shows it misread.
        if (abertura) Abertura(d, r);
        break;
    }
  }
}

}  // namespace kestro::mfd
