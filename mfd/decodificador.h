// What every record reader of the newer detail-tape decoder works with: the folders and
// stream names of the running decode, field readers that keep both streams in step, the
// item hand-over, and the early end of a decode on a bad index.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kestro::mfd {

class Decodificador {
 public:
  Decodificador(std::string pastaSaida, std::string nomeFluxo1, std::string nomeFluxo2)
      : pasta(std::move(pastaSaida)), fluxo1(std::move(nomeFluxo1)), fluxo2(std::move(nomeFluxo2)) {}

  // n digits of stream 1 (n below 700); empty at the end of the input.
  std::string Digitos(int n);
  int32_t Numero(int n);  // value of n digits of stream 1 (0 when empty)
  void Pula(std::initializer_list<int> larguras);  // stream-1 fields read and dropped
  // One stream-2 text up to its 0xFF (at most 699 bytes kept; the rest is consumed).
  std::string Texto();
  void PulaTextos(int n);
  // n bytes of stream 2 read raw and dropped (graphic blocks).
  void PulaBytes(int32_t n);

  // Hands one item: each field followed by 0xFF.
  void Item(int32_t codigo, std::initializer_list<std::string_view> campos);

  // A value taken from the stream that has no place in its table: the record is finished,
  // then the decode ends with item 888 carrying this message.
  void IndiceInvalido(int tipo, const char* oque, std::string_view lido);
  bool Falhou() const { return !falha.empty(); }

  const std::string pasta;
  const std::string fluxo1;
  const std::string fluxo2;
  std::string falha;
};

// A record reader: called right after the record's three-digit type.
using LeitorRegistro = void (*)(Decodificador&);

// Printer-data records (types 1, 8 to 20) and the short records of types 40 to 71.
void Registro01(Decodificador& d);
void Registro08(Decodificador& d);
void Registro09(Decodificador& d);
void Registro10(Decodificador& d);
void Registro11(Decodificador& d);
void Registro12(Decodificador& d);
void Registro13(Decodificador& d);
void Registro14(Decodificador& d);
void Registro15(Decodificador& d);
void Registro16(Decodificador& d);
void Registro17(Decodificador& d);
void Registro18(Decodificador& d);
void Registro19(Decodificador& d);
void Registro20(Decodificador& d);
void Registro40(Decodificador& d);
void Registro44(Decodificador& d);
void Registro50(Decodificador& d);
void Registro51(Decodificador& d);
void Registro52(Decodificador& d);
void Registro53(Decodificador& d);
void Registro54(Decodificador& d);
void Registro55(Decodificador& d);
void Registro56(Decodificador& d);
void Registro59(Decodificador& d);
void Registro60(Decodificador& d);
void Registro61(Decodificador& d);
void Registro63(Decodificador& d);
void Registro64(Decodificador& d);
void Registro65(Decodificador& d);
void Registro66(Decodificador& d);
void Registro67(Decodificador& d);
void Registro69(Decodificador& d);
void Registro70(Decodificador& d);
void Registro71(Decodificador& d);

// The header fields shared by the stream header and the type-1 record.
void LeTextosDono(Decodificador& d);                  // operator .. currency, 7 texts
void LeNomesTabelas(Decodificador& d);                // 18 + 19 + 19 names with the fixed slots
void LeContadoresCabecalho(Decodificador& d);         // flags .. GT (stream 1)

}  // namespace kestro::mfd
