// Item reception and field splitting.
#include "engine/database/item_reception.h"

#include <cstring>

#include "engine/erro.h"
#include "engine/kestrodec.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

void AguardaRegistro(int16_t& codigo, std::string& linha) {
  // The decoder writes up to 1000 characters and a NUL over the start of the line, which
  // keeps what an earlier, longer item left after them; the line always has room for them.
  if (linha.size() < kTamanhoLinha) linha.resize(kTamanhoLinha, ' ');
  int32_t codigoLido = 0;
  const int32_t resultado = Requer(KestroDec().Disponibiliza, "getKestro_MFD_Disponibiliza")(&codigoLido, linha.data());
  if (resultado != 0) {
    codigo = static_cast<int16_t>(static_cast<uint16_t>(codigoLido & 0xFFFF));
  } else {
    // No decoder runs and no item waits: the run ends here as on the decoder's error,
    // with an item of one field as the decoder hands it.
    const char* texto = Estado().DecodificacaoAbortada != 0
                            ? "\r\nDecodificacao abortada pelo usuario\xFF"
                            : "\r\nDecodificador encerrado sem o registro final\xFF";
    codigo = kCodigoErroDecoder;
    std::memcpy(linha.data(), texto, std::strlen(texto) + 1);
  }
  ++ItensTomados();
  ProcessaMensagens();
}

uint64_t& ItensTomados() {
  thread_local uint64_t tomados = 0;
  return tomados;
}

void SeparaCampos(int16_t n) { SeparaCampos(Estado(), n); }

void SeparaCampos(Variaveis& estado, int16_t n) {
  const std::string& linha = estado.Linha;
  // One pass per field up to its separator; the item's NUL or the line's end before it fails.
  const char* const texto = linha.data();
  const size_t tamanho = linha.size();
  size_t inicio = 0;
  for (int i = 0; i < n; ++i) {
    size_t separador = inicio;
    while (separador < tamanho && texto[separador] != kSeparadorCampo && texto[separador] != '\0') ++separador;
    if (separador >= tamanho || texto[separador] != kSeparadorCampo) FalhaArgumentoInvalido();
    if (i >= static_cast<int>(estado.Campos.size())) FalhaIndice();
    estado.Campos[static_cast<size_t>(i)].assign(texto + inicio, separador - inicio);
    inicio = separador + 1;
  }
}

int16_t ContaCampos() { return ContaCampos(Estado()); }

int16_t ContaCampos(const Variaveis& estado) {
  const std::string& linha = estado.Linha;
  int16_t n = 0;
  for (char c : linha) {
    if (c == '\0') break;
    n = static_cast<int16_t>(n + (c == kSeparadorCampo));
  }
  return n;
}

std::string ExtraiData(const std::string& texto) { return texto.substr(0, 10); }

std::string ExtraiHora(const std::string& texto) { return texto.size() < 12 ? std::string() : texto.substr(11, 10); }

}  // namespace MBancoMFD
