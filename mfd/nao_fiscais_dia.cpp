// A day's supplies and withdrawals weighed against the total of non-fiscal operations that its
// reduction states in the fiscal-memory image beside the tape, and its coupons' items against
// the partial totals it states.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "mfd/cupom_fiscal.h"
#include "mfd/decodificador.h"
#include "mfd/documento_alterado.h"
#include "mfd/estado_decodificador.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {
namespace {

// Cents as the printer prints them: 1.000.100,00.
std::string Legivel(int64_t centavos) {
  std::string inteiro = std::to_string(centavos / 100);
  for (size_t k = inteiro.size(); k > 3; k -= 3) inteiro.insert(k - 3, ".");
  char fracao[8];
  std::snprintf(fracao, sizeof fracao, ",%02d", static_cast<int>(centavos % 100));
  return inteiro + fracao;
}

std::string Seis(int32_t coo) {
  char texto[12];
  std::snprintf(texto, sizeof texto, "%06d", coo % 1000000);
  return texto;
}

bool Sangria(int tipo) { return tipo == 41 || tipo == 42; }

}  // namespace

void Decodificador::IniciaDiaNaoFiscal(int32_t coo) {
  naoFiscaisDia_.clear();
  itensDia_.clear();
  cooInicioDiaNaoFiscal_ = coo;
  danosInicioDiaNaoFiscal_ = DanosAteAqui();
  diaNaoFiscalIncerto_ = false;
}

void Decodificador::AnotaNaoFiscal(int tipo, const std::string& digitos, uint64_t onde) {
  if (digitos.size() != 12 || digitos.find_first_not_of("0123456789") != std::string::npos) {
    diaNaoFiscalIncerto_ = true;
    return;
  }
  naoFiscaisDia_.push_back({tipo, estado_.Contadores.COO, digitos, onde});
}

void Decodificador::DocumentoDoDia(int tipo) {
  const int anterior = std::exchange(tipoAnteriorNaoFiscal_, tipo);
  // A voucher of items counts in the day's total unless the record right after it cancels it;
  // its items are not weighed here.
  if (anterior == 38 && tipo != 39) diaNaoFiscalIncerto_ = true;
  if (tipo != 39 || anterior == 38) return;
  // A supply or withdrawal cancelled right after it leaves the day's total; a cancellation of
  // anything else is not weighed.
  const bool voucher = anterior == 41 || anterior == 42 || anterior == 57 || anterior == 58 || anterior == 570;
  if (voucher && !naoFiscaisDia_.empty() && naoFiscaisDia_.back().tipo == anterior) naoFiscaisDia_.pop_back();
  else diaNaoFiscalIncerto_ = true;
}

const NaoFiscalDaImagem* Decodificador::ReducaoDoDiaNaImagem(int32_t crz, int32_t coo) const {
  if (registroCortado_ || registroDanificado_ || esgotada_ || cooInicioDiaNaoFiscal_ < 0 ||
      DanosAteAqui() != danosInicioDiaNaoFiscal_)
    return nullptr;
  // The image's reduction, and the one before it closing the day before at the COO this one
  // started after: the day was read whole.
  const std::vector<NaoFiscalDaImagem>& imagem = NaoFiscaisImagemAtuais();
  size_t i = 0;
  while (i < imagem.size() && !(imagem[i].crz == crz && imagem[i].coo == coo)) ++i;
  if (i == 0 || i >= imagem.size()) return nullptr;
  if (imagem[i - 1].crz != crz - 1 || imagem[i - 1].coo != cooInicioDiaNaoFiscal_) return nullptr;
  return &imagem[i];
}

void Decodificador::ConfereNaoFiscais(int32_t crz, int32_t coo) {
  if (diaNaoFiscalIncerto_) return;
  const NaoFiscalDaImagem* reducao = ReducaoDoDiaNaImagem(crz, coo);
  if (reducao == nullptr || reducao->total < 0) return;
  int64_t soma = 0;
  for (const NaoFiscalLido& v : naoFiscaisDia_) soma += static_cast<int64_t>(ValorDigitos(v.digitos));
  const int64_t total = reducao->total;
  // None read: what made the total is no voucher this weighs.
  if (soma == total || naoFiscaisDia_.empty()) return;
  // The voucher whose amount, one digit read otherwise, makes the sum the image's.
  const int64_t diferenca = soma - total;
  const NaoFiscalLido* achado = nullptr;
  size_t posicao = 0, achados = 0;
  for (const NaoFiscalLido& v : naoFiscaisDia_) {
    const int64_t certo = static_cast<int64_t>(ValorDigitos(v.digitos)) - diferenca;
    if (certo < 0 || certo >= 1000000000000) continue;
    char texto[16];
    std::snprintf(texto, sizeof texto, "%012lld", static_cast<long long>(certo));
    size_t diferentes = 0, onde = 0;
    for (size_t k = 0; k < 12; ++k)
      if (texto[k] != v.digitos[k]) {
        ++diferentes;
        onde = k;
      }
    if (diferentes != 1) continue;
    ++achados;
    achado = &v;
    posicao = onde;
  }
  char numeroCRZ[12];
  std::snprintf(numeroCRZ, sizeof numeroCRZ, "%04d", crz % 10000);
  // The image member the user has, where the front end named it.
  const std::string imagemNomeada = kestro::NomeDaImagem();
  const std::string memoria = "memoria fiscal" + (imagemNomeada.empty() ? std::string() : " em " + imagemNomeada);
  std::vector<const NaoFiscalLido*> retirados;
  if (achados == 1) {
    const int64_t lido = static_cast<int64_t>(ValorDigitos(achado->digitos));
    Aviso(std::string("valor ") + (Sangria(achado->tipo) ? "da sangria" : "do suprimento") + " COO " +
          Seis(achado->coo) + " lido como " + Legivel(lido) + ", onde o total nao fiscal da reducao Z CRZ " + numeroCRZ +
          " na " + memoria + " o faz " + Legivel(lido - diferenca) + ": documento retirado em \x01, byte " +
          std::to_string(achado->onde + posicao));
    retirados.push_back(achado);
  } else {
    // Nothing on the tape tells which amount the total contradicts: each voucher in doubt named
    // at its amount's digits.
    std::string quais;
    for (const NaoFiscalLido& v : naoFiscaisDia_) {
      quais += std::string(quais.empty() ? "" : "; ") + (Sangria(v.tipo) ? "sangria" : "suprimento") + " COO " +
               Seis(v.coo) + " em \x01, bytes " + std::to_string(v.onde) + " a " + std::to_string(v.onde + 11);
      retirados.push_back(&v);
    }
    Aviso("suprimentos e sangrias do dia somam " + Legivel(soma) + ", onde a " + memoria + " traz " + Legivel(total) +
          " de total nao fiscal na reducao Z CRZ " + numeroCRZ + ": retirados em duvida " + quais);
  }
  for (const NaoFiscalLido* v : retirados)
    Item(kestro::kItemAlteradoRetirado,
         {kestro::kAlteradoPorNaoFiscal, Seis(v->coo), "", std::to_string(v->tipo == 570 ? 57 : v->tipo)});
}

void Decodificador::AnotaItemDoDia(int indice, int64_t liquido, int32_t coo, uint64_t onde) {
  if (indice >= 1 && indice <= static_cast<int>(kParciaisImagem) && liquido > 0)
    itensDia_.push_back({indice, coo, onde});
}

void Decodificador::CupomCanceladoNoDia(int32_t coo) {
  std::erase_if(itensDia_, [coo](const ItemDoDia& i) { return i.coo == coo; });
}

void Decodificador::ConfereParciais(int32_t crz, int32_t coo) {
  if (itensDia_.empty()) return;
  const NaoFiscalDaImagem* reducao = ReducaoDoDiaNaImagem(crz, coo);
  if (reducao == nullptr) return;
  char numeroCRZ[12];
  std::snprintf(numeroCRZ, sizeof numeroCRZ, "%04d", crz % 10000);
  const std::string imagemNomeada = kestro::NomeDaImagem();
  const std::string memoria = "memoria fiscal" + (imagemNomeada.empty() ? std::string() : " em " + imagemNomeada);
  int32_t retirado = -1;
  for (const ItemDoDia& item : itensDia_) {
    if (reducao->parciais[static_cast<size_t>(item.indice - 1)] != 0 || item.coo == retirado) continue;
    retirado = item.coo;
    char indice[4];
    std::snprintf(indice, sizeof indice, "%02d", item.indice);
    std::string totalizador = indice;
    if (item.indice > 16) Kestro_MFD_CodigoTotalizador(indice, totalizador, 0);
    Aviso("cupom fiscal COO " + Seis(item.coo) + " com item no totalizador " + totalizador +
          ", onde a reducao Z CRZ " + numeroCRZ + " na " + memoria +
          " nada traz nele: documento retirado em \x01, byte " + std::to_string(item.onde));
    Item(kestro::kItemAlteradoRetirado, {kestro::kAlteradoPorParcial, Seis(item.coo), "", "26"});
  }
}

}  // namespace kestro::mfd
