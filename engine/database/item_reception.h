// The decoder's items, one at a time from KestroDec's hand-over, and their fields:
// every field, the last one included, is followed by the byte 255; the item ends at its
// NUL, and no field is ever taken from what an earlier, longer item left behind it.
#pragma once
#include <cstdint>
#include <string>

struct Variaveis;

namespace MBancoMFD {

inline constexpr char kSeparadorCampo = '\xFF';
inline constexpr size_t kTamanhoLinha = 1500;
inline constexpr int16_t kCodigoErroDecoder = 888;

// Takes the next item into codigo and linha (1500 characters, the item's text and its
// NUL over the start), then lets the thread handle its messages. A decoder that ends or
// never runs without handing its end item gives the item 888, so the take never waits
// for an item that cannot come and never loops.
void AguardaRegistro(int16_t& codigo, std::string& linha);
// How many items AguardaRegistro has taken on this thread.
uint64_t& ItensTomados();
// Splits the thread's Linha into Campos slots 0 to n-1.
void SeparaCampos(int16_t n);
// The same on the thread's state in hand (finding it costs a call per item).
void SeparaCampos(Variaveis& estado, int16_t n);
// How many fields the item in hand carries (the separators before its NUL).
int16_t ContaCampos();
int16_t ContaCampos(const Variaveis& estado);
std::string ExtraiData(const std::string& texto);
std::string ExtraiHora(const std::string& texto);

}  // namespace MBancoMFD
