// Capture-file helpers for the fiscal coupon family of the detail tape: the Z reduction, the
// X reading, the fiscal coupon and its lines, the passenger ticket, the additional coupon
// and the coupon cancellation. Written from the record layouts, field by field, never from
// the decoder, so the two check each other.
#pragma once
#include <cstdint>
#include <string>

#include "testing/capture_writer.h"

namespace testkit {

struct ReducaoZCaptura {
  uint64_t carimbo = 315532800;     // seconds since 01/01/2000
  int coo = 1;
  uint64_t movimento = 315532800;
  int crz = 0;                      // the reduction's counter (the decoder counts its own)
  int gnf = 0;
  std::string gt = "000000000000000000";
  int naoEmitidos = 0;
  int tempoEmissao = 0;             // seconds
  int tempoOperacional = 0;
  int restantes = 1500;             // above 5000: the detail-tape memory warning
  int duracao = 60;
  bool falhaEnergia = false;        // a sub-record 12 before the end
  uint64_t retornoEnergia = 0;
};
void GravaReducaoZ(CaptureWriter& w, const ReducaoZCaptura& z);

struct LeituraXCaptura {
  int tipo = 48;                    // 4 to 7, 48, 49
  uint64_t carimbo = 315532800;
  int duracao = 30;
  uint64_t retornoEnergia = 0;      // types 5, 7 and 49
  int tempoEmissao = 0;
  int tempoOperacional = 0;
  int restantes = 1500;
  int naoEmitidos = 0;
};
void GravaLeituraX(CaptureWriter& w, const LeituraXCaptura& x);

struct ItemCaptura {
  int subcodigo = 2;                // 3 prints the item on one line
  std::string codigo = "7891000100103";
  std::string unidade = "UN";
  std::string descricao = "PRODUTO";
  int aliquota = 1;                 // 1 to 16 table rate, 17 to 28 totalizer
  int tipoAjuste = 0;               // 0 % discount, 1 discount, 2 % surcharge, 3 surcharge
  uint64_t ajuste = 0;              // 11 digits
  uint64_t preco = 100;             // 8 digits
  uint64_t quantidade = 1000;       // 7 digits
  uint64_t valor = 100;             // 11 digits
};

// A fiscal coupon (type 26) or a passenger ticket (type 62) written line by line.
class CupomCaptura {
 public:
  CupomCaptura(CaptureWriter& w, int tipo = 26) : w_(w) { w_.Registro(tipo); }

  void Abertura(uint64_t carimbo, const std::string& cnpj = "", const std::string& nome = "",
                const std::string& endereco = "");
  void Item(const ItemCaptura& item);
  void DescontoItem(int item, int tipo, uint64_t ajuste, uint64_t valor);      // 4
  void CancelaAjusteItem(int item, int tipo, uint64_t valor);                  // 5
  void CancelaItem(int item, uint64_t valor, int tipoAjuste, uint64_t ajuste); // 6
  void CancelaParcial(int item, uint64_t quantidade, uint64_t valor);          // 7
  void Subtotal(uint64_t subtotal, int tipo, uint64_t ajuste, uint64_t total); // 8
  void CancelaAjusteSubtotal(int tipo, uint64_t valor, uint64_t total);        // 9
  void Pagamento(int meio, uint64_t valor, const std::string& nota = "");      // 10
  void Cancelado() { Sub(11); }                                               // 11
  void FaltaEnergia(uint64_t retorno);                                         // 12
  void Estorno(uint64_t valor, int estornado, int efetivado);                  // 14
  void Configura(int subcodigo, int digito = -1);                              // 17, 18, 21
  void Fecha(int duracao, uint64_t valor = 0, const std::string& cnpj = "", const std::string& nome = "",
             const std::string& endereco = "", const std::string& mensagem = "");  // 13
  void FechaComMensagemGuardada(int duracao, int deslocamento);               // 15
  void Sub(int subcodigo) { w_.Numero(2, static_cast<uint64_t>(subcodigo)); }

  // Passenger ticket lines.
  struct Viagem {
    int tipoBilhete = 1, tipoViagem = 1;
    std::string data = "25122023143000";
    std::string origem = "SAO PAULO", destino = "CAMPINAS", ufDestino = "SP", percurso = "SP-CAMPINAS",
                cabecalho, plataforma = "12", poltrona = "23", documento, nome = "PASSAGEIRO", endereco;
  };
  void AberturaBilhete(uint64_t carimbo, const Viagem& v);
  void ItemBilhete(int subcodigo, const std::string& descricao, int aliquota, uint64_t tarifa, int tipoAjuste,
                   uint64_t ajuste, uint64_t valor);
  void UnidadeFederacao(const std::string& a, const std::string& b, const std::string& c, const std::string& d);

 private:
  CaptureWriter& w_;
};

// Type 27 (after a ticket the 12 digits are dropped the same way).
void GravaCupomAdicional(CaptureWriter& w, uint64_t carimbo, int ccf, int coo, uint64_t total);
// Types 29 and 30.
void GravaCancelamentoCupom(CaptureWriter& w, int tipo, uint64_t carimbo, int duracao, uint64_t fechamento,
                            int ccf, int cooCancelado, uint64_t total, uint64_t desconto, int ccd);

}  // namespace testkit
