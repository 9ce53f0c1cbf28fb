// Exports of the decoding engine KestroD: settings per calling thread, status, abort. The
// decode runs, the Z-reduction list and the record-file import have their own units.
#include "engine/engine_exports.h"

#include <string>

#include "engine/conversions.h"
#include "engine/database/row_access.h"
#include "engine/kestrodec.h"
#include "engine/variaveis.h"

namespace {
int16_t Baixo16(int32_t valor) { return static_cast<int16_t>(static_cast<uint16_t>(valor & 0xFFFF)); }
}  // namespace

KESTRO_EXPORT int16_t SetupDecoder(int16_t* modoMensagem, int32_t* handleConsole, int32_t* corNormal,
                                   int32_t* corErro, int32_t* corAviso, int16_t* modoTimer, SysString* pastaBase,
                                   int16_t* divideMFD, int32_t* handleJanela) {
  try {
    if (!modoMensagem || !handleConsole || !corNormal || !corErro || !corAviso || !modoTimer || !pastaBase ||
        !divideMFD || !handleJanela)
      return 0;
    auto& estado = Estado();
    auto& p = estado.Parametros;
    p.ModoMensagem = *modoMensagem;
    p.HandleConsole = *handleConsole;
    p.CorNormal = *corNormal;
    p.CorErro = *corErro;
    p.CorAviso = *corAviso;
    p.ModoTimer = *modoTimer;
    p.DivideMFD = *divideMFD != 0 ? -1 : 0;
    p.HandleJanela = *handleJanela;
    // The folder comes as its length in three digits followed by the folder.
    const std::string argumento = TextoSistema(pastaBase);
    const int16_t tamanho = MBancoMFD::LeInteiro16(argumento.substr(0, 3));
    if (tamanho < 0) return 0;
    p.PastaBase = argumento.size() > 3 ? argumento.substr(3, static_cast<size_t>(tamanho)) : std::string();
    estado.SeparadorDecimal = SeparadorDecimalLocal();
    return -1;
  } catch (...) {
    return 0;
  }
}

KESTRO_EXPORT int32_t DecStatus(int16_t* tipo) {
  try {
    if (tipo == nullptr) return -1;
    int32_t valor = 0;
    if (*tipo == 0) {
      valor = Baixo16(Requer(KestroDec().LeituraMFStatus, "Kestro_MFD_LeituraMFStatus")()) + 1;
      if (valor > INT16_MAX) return -1;  // the 16-bit sum overflows
    } else if (*tipo == 1) {
      valor = Baixo16(Requer(KestroDec().BytesLidos, "Kestro_MFD_Bytes_Lidos_MFD")());
    }
    if (valor < 0) valor = 0;
    if (valor > 100) valor = 100;
    return valor;
  } catch (...) {
    return -1;
  }
}

KESTRO_EXPORT int16_t DecAbort() {
  try {
    Estado().DecodificacaoAbortada = -1;
    Requer(KestroDec().Abort, "Kestro_MFD_Decoder_Abort")();
    return -1;
  } catch (...) {
    return 0;
  }
}

