// Text stores of the detail-tape decoder, kept by the printer's own rules so offsets match.
#include "mfd/guarda_textos.h"

#include <algorithm>
#include <cstdlib>

#include "mfd/estado_decodificador.h"

namespace kestro {

void GuardaTextos::Inicia() {
  area_.assign(tamanho_, 0);
  escrita_ = maisAntiga_ = fimDados_ = 0;
  estado_ = 1;
}

uint16_t GuardaTextos::ComprimentoEm(uint32_t posicao) const {
  return static_cast<uint16_t>((area_[posicao] << 8) | area_[posicao + 1]);
}

void GuardaTextos::Guarda(const void* dados, uint16_t comprimento) {
  if (comprimento < 3) return;
  if (estado_ != 1 && estado_ != 2) {
    Inicia();
    return;
  }
  const uint32_t entrada = comprimento + 2u;
  if (entrada >= tamanho_) return;  // could never fit; the printer has no such text
  if (estado_ == 1 && escrita_ + entrada >= tamanho_) {
    fimDados_ = escrita_;
    escrita_ = maisAntiga_ = 0;
    estado_ = 2;
  }
  if (estado_ == 2) {
    // Drop the oldest entries until the new one fits before them. Entries that would reach
    // past the store mean it holds no sound entry there: start it again.
    uint32_t voltas = 0;
    while (maisAntiga_ - escrita_ < entrada) {
      if (maisAntiga_ == fimDados_) {
        if (escrita_ == 0) {  // every entry dropped and still no room: start empty
          Inicia();
          break;
        }
        fimDados_ = escrita_;
        escrita_ = maisAntiga_ = 0;
      }
      if (++voltas > tamanho_ || maisAntiga_ + 2 > tamanho_ ||
          maisAntiga_ + 2u + ComprimentoEm(maisAntiga_) > tamanho_) {
        Inicia();
        break;
      }
      maisAntiga_ += 2u + ComprimentoEm(maisAntiga_);
    }
  }
  area_[escrita_] = static_cast<uint8_t>(comprimento >> 8);
  area_[escrita_ + 1] = static_cast<uint8_t>(comprimento & 0xFF);
  const auto* bytes = static_cast<const uint8_t*>(dados);
  std::copy(bytes, bytes + comprimento, area_.begin() + escrita_ + 2);
  escrita_ += entrada;
}

void GuardaTextos::GuardaLinear(const void* dados, uint16_t comprimento) {
  if (estado_ == 2) estado_ = 1;
  Guarda(dados, comprimento);
}

std::string GuardaTextos::Recupera(uint32_t deslocamento, uint16_t maximo) const {
  if (area_.empty() || deslocamento + 2 > tamanho_) return {};
  uint32_t n = ComprimentoEm(deslocamento);
  if (n > maximo) n = maximo;
  if (deslocamento + 2 + n > tamanho_) n = tamanho_ - deslocamento - 2;
  const auto inicio = area_.begin() + deslocamento + 2;
  return std::string(inicio, inicio + n);
}

namespace {

uint16_t DeslocamentoDoTrabalho(const std::string& trabalho) {
  return static_cast<uint16_t>(std::strtol(trabalho.c_str(), nullptr, 10));
}

}  // namespace

void Kestro_MFD_IniciaGuardaTextos() { EstadoMFD().Guarda8K.Inicia(); }

void Kestro_MFD_GuardaTexto(const void* dados, uint16_t comprimento) {
  EstadoMFD().Guarda8K.Guarda(dados, comprimento);
}

int Kestro_MFD_RecuperaTexto() {
  auto& e = EstadoMFD();
  if (e.Guarda8KIlegivel != 0) {
    e.TrabalhoGuarda8K.clear();
    return 0;
  }
  e.TrabalhoGuarda8K = e.Guarda8K.Recupera(DeslocamentoDoTrabalho(e.TrabalhoGuarda8K), 0xFFFF);
  return static_cast<int>(e.TrabalhoGuarda8K.size());
}

void Kestro_MFD_IniciaGuardaTextos64K() {
  auto& e = EstadoMFD();
  e.Guarda64K.Inicia();
  e.Guarda8KIlegivel = 0;
}

void Kestro_MFD_GuardaTexto64K(const void* dados, uint16_t comprimento) {
  EstadoMFD().Guarda64K.Guarda(dados, comprimento);
}

int Kestro_MFD_RecuperaTexto64K() {
  auto& e = EstadoMFD();
  // A length above 8192 would overrun the work text: the printer's rule takes 8190.
  const uint32_t deslocamento = DeslocamentoDoTrabalho(e.TrabalhoGuarda64K);
  std::string texto = e.Guarda64K.Recupera(deslocamento, 0xFFFF);
  if (texto.size() > 8192) texto.resize(8190);
  e.TrabalhoGuarda64K = std::move(texto);
  return static_cast<int>(e.TrabalhoGuarda64K.size());
}

}  // namespace kestro
