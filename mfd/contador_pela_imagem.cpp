// A reduction's COO or CRZ on the layout without marks weighed against the count and the
// reduction the fiscal-memory image beside the tape states: where both agree, the reduction's
// own field was misread, and the documents it closes stand.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mfd/decodificador.h"
#include "mfd/estado_decodificador.h"

namespace kestro::mfd {

bool Decodificador::ContadorPelaImagem(const char* contador, int32_t& declarado, int32_t crzContado,
                                       int32_t cooContado, uint64_t onde) {
  if (marcado_ || !registroAberto_ || tipo_ != 2 || registroCortado_ || registroDanificado_) return false;
  const bool coo = std::strcmp(contador, "COO") == 0;
  const int largura = coo ? 6 : 4;
  const int32_t modulo = coo ? 1000000 : 10000;
  const int32_t contado = (coo ? cooContado : crzContado) % modulo;
  if (declarado % modulo == contado) return false;
  // One digit turned into another: a byte lost or added is weighed by the count alone.
  char lido[12], certo[12];
  std::snprintf(lido, sizeof lido, "%0*d", largura, declarado % modulo);
  std::snprintf(certo, sizeof certo, "%0*d", largura, contado);
  int diferentes = 0, onde1 = 0;
  for (int k = 0; k < largura; ++k)
    if (lido[k] != certo[k]) {
      ++diferentes;
      onde1 = k;
    }
  if (diferentes != 1) return false;
  // The image's one reduction of the counted CRZ, at the counted COO.
  int achadas = 0;
  bool confere = false;
  for (const NaoFiscalDaImagem& z : NaoFiscaisImagemAtuais())
    if (z.crz == crzContado % 10000) {
      ++achadas;
      confere = z.coo == cooContado % 1000000;
    }
  if (achadas != 1 || !confere) return false;
  const std::string imagem = kestro::NomeDaImagem();
  char texto[240];
  std::snprintf(texto, sizeof texto,
                "reducao Z com %s %s em \x01, byte %llu, onde a contagem chegou a %s e a memoria fiscal%s%s traz a "
                "reducao Z CRZ %04d com COO %06d: gravada com o da contagem, os documentos do seu dia ficam",
                contador, lido, static_cast<unsigned long long>(onde + static_cast<uint64_t>(onde1)), certo,
                imagem.empty() ? "" : " em ", imagem.c_str(), crzContado % 10000, cooContado % 1000000);
  Aviso(texto);
  declarado = contado;
  return true;
}

bool Decodificador::ReducaoSegueOCorte() const {
  int32_t coo = estado_.Contadores.COO;
  if (registroCortado_ && semTipo_) {
    // A cut record whose type was not read: with the image's next reduction on the next COO, it
    // was that reduction or took no COO, and no document came between.
    coo = cooAbertura_;
  } else if (registroCortado_) {
    // A cut record of a type read, and a document, took the next COO; a reversal cut is one lost.
    const uint8_t contadores = ContadoresDoTipo(tipo_);
    if (tipo_ == 43 || tipo_ == 2 || contadores == kTodos) return false;
    coo = cooAbertura_ + (contadores != 0 ? 1 : 0);
  }
  int achadas = 0;
  bool segue = false;
  for (const NaoFiscalDaImagem& z : NaoFiscaisImagemAtuais())
    if (z.crz == (estado_.Contadores.CRZ + 1) % 10000) {
      ++achadas;
      segue = z.coo == (coo + 1) % 1000000;
    }
  return achadas == 1 && segue;
}

}  // namespace kestro::mfd
