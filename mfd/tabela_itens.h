// A coupon's item table (entries 1 to N by item number) that remembers the highest entry
// handed out since it was last cleared, so a coupon's opening clears only what the
// previous coupon used instead of all N entries.
#pragma once
#include <array>
#include <cstddef>

namespace kestro::mfd {

template <class Entrada, std::size_t N>
class TabelaItens {
 public:
  // An entry that may be written; the item counter can go back to 0 inside a coupon, so
  // the mark follows the entries handed out, not the counter.
  Entrada& operator[](std::size_t numero) {
    if (numero > maior_) maior_ = numero;
    return entradas_[numero];
  }
  const Entrada& operator[](std::size_t numero) const { return entradas_[numero]; }
  void Limpa() {
    for (std::size_t i = 0; i <= maior_; ++i) entradas_[i] = Entrada{};
    maior_ = 0;
  }
  static constexpr std::size_t size() { return N + 1; }
  // The highest entry handed out since the table was last cleared.
  std::size_t Maior() const { return maior_; }

 private:
  std::array<Entrada, N + 1> entradas_{};
  std::size_t maior_ = 0;
};

}  // namespace kestro::mfd
