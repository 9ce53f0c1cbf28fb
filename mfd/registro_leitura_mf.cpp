// The fiscal-memory reading document (types 46 and 47): the detail tape keeps only its
// frame, so the listing gets its header, title and footer and the engine one item.
#include <string>

#include "mfd/cabecalhos_documento.h"
#include "mfd/documentos_mfd.h"
#include "mfd/estado_decodificador.h"
#include "mfd/linhas_listagem.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {
namespace {

// Reads one reading record in stream order: the stamp, an eight-digit field and, when
// interrompida, the power-return stamp. The footer gets the day's GT for a finished reading and an
// empty value for an interrupted one.
void Leitura(Decodificador& d, bool interrompida) {
  auto& e = kestro::EstadoMFD();
  Kestro_MFD_IncrementaContador(1);
  const std::string carimbo = d.Carimbo();
  AbreDocumento(d, carimbo);
  const std::string dataHora = DataHoraTexto(carimbo);
  Kestro_MFD_CabecalhoCOO(dataHora, d.pasta);
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  EscreveLinha(d.pasta, interrompida ? " L_E_I_T_U_R_A_ _M_E_M_Ó_R_I_A_ _F_I_S_C_A_L_"
                                     : "  L_E_I_T_U_R_A_ _M_E_M_Ó_R_I_A_ _F_I_S_C_A_L_");
  d.Item(46, {dataHora, e.TextosCont.GNF, e.TextosCont.COO});
  const std::string campo = d.Digitos(8);
  // An eighth digit of 2 marks the simplified reading. A field cut short by the end of the stream
  // has no eighth digit, so no such line is written.
  if (campo.size() == 8 && campo[7] == '2') {
    EscreveLinha(d.pasta, interrompida ? "          S_I_M_P_L_I_F_I_C_A_D_A            "
                                       : "            S_I_M_P_L_I_F_I_C_A_D_A          ");
  }
  // The first seven digits are the duration; both the note and the closing time are taken from it.
  d.AnotaFechamento(carimbo, campo.substr(0, 7), PosicaoFluxo(1) - 1);
  const std::string fechamento = FechamentoTexto(carimbo, campo.substr(0, 7));
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  if (interrompida) {
    const std::string retorno = d.Carimbo();
    d.ConfereRetornoEnergia(retorno, PosicaoFluxo(1) - 10);
    FaltaEnergia("FALTA ENERGIA - RETORNO: ", retorno);
  }
  std::string valor = interrompida ? std::string() : GTDia();
  Kestro_MFD_RodapeDocumento(d.pasta, valor, fechamento);
}

}  // namespace

// Type 46 is the finished reading and 47 the interrupted one, with its power-return line.
void Registro46(Decodificador& d) { Leitura(d, false); }
void Registro47(Decodificador& d) { Leitura(d, true); }

}  // namespace kestro::mfd
