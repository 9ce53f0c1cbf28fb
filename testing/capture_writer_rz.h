// Capture-file writer of the Z-report layout: the two streams a Z report's code carries
// (header CabecalhoFluxoRZ, no sync marks), its documents, programming records and coupons
// with their sub-records, field by field. Written from the layout, not from the decoder;
// it also mirrors the printer's two text stores to give the positions a later record names.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "testing/capture_writer.h"

namespace testkit {

// Header of the Z-report streams; defaults describe a QM510 with one ICMS rate of 18%.
struct CabecalhoRZ {
  std::string operador = "OPERADOR";
  std::string loja = "0001";
  std::string razaoSocial = "EMPRESA DE TESTE LTDA";
  std::string nomeFantasia = "LOJA DE TESTE";
  std::string endereco = "RUA DAS FLORES, 100";
  std::string tabelaGT = "ABCDEFGHIJ";
  std::string moeda = "R$";
  std::array<std::string, 18> totalizadores{};    // slots 0 to 17
  std::array<std::string, 19> relatorios{};       // slots 0 to 18
  std::array<std::string, 19> formasPagamento{};  // slots 2 to 20
  std::string numeroSerie = "QM051000000012345678";
  std::string cnpj = "12345678000199";
  std::string ie = "123456789";
  std::string im = "";
  std::string mensagem = "";
  std::string uf = "SP";

  int codigoModelo = 10053;
  std::string campoImpressora = "000000";  // the six-digit field only this layout carries
  char horarioVerao = '0';
  char flag2 = '0';
  char digitoZ1 = '0', digitoZ2 = '0';
  int numeroECF = 1;
  int coo = 0, gnf = 0, grg = 0, ccf = 0;
  std::string versao = "010400";
  std::string casasDecimais = "23";        // quantity, unit price
  std::array<std::string, 16> aliquotas{{"11800"}};  // kind digit + 4-digit rate; empty: "00000"
  std::string gtInicioDia = "000000000000000000";
};

class CaptureWriterRZ {
 public:
  CaptureWriterRZ() : w_(false) {}

  void Cabecalho(const CabecalhoRZ& c);

  // ---- documents (seconds since 01/01/2000) ----
  void ReducaoZ(uint32_t carimbo);                        // 2
  void ReducaoZComCRZ(uint32_t carimbo, int crz);         // 3
  void LeituraX(int tipo, uint32_t carimbo);              // 4, 6, 48
  // Documents of a date-time alone: 27, 29, 35, 38, 39, 41, 43, 46, 57.
  void Documento(int tipo, uint32_t carimbo);
  void Voucher(int tipo, uint32_t carimbo, int forma);    // 31, 32, 33
  void EstornoVoucher(uint32_t carimbo);                  // 37
  void RelatorioGerencial(uint32_t carimbo, int indice);  // 45

  // ---- programming records ----
  void HorarioVerao(int digito);                              // 8
  void Operador(const std::string& nome);                     // 9
  void Loja(const std::string& loja);                         // 10
  void Aliquota(const std::string& indice2, const std::string& taxa4);  // 11
  void Nome(int tipo, const std::string& slot2, const std::string& nome);  // 12, 13, 14
  void EsvaziaGuarda();                                       // 51
  void ZeraTabelas(const std::string& flags6);                // 53
  void Mensagem(const std::string& texto);                    // 56
  void Inscricoes(const std::string& cnpj, const std::string& ie, const std::string& im);  // 63
  void LimiteFormas(const std::string& digitos2);             // 64
  void Registro69();                                          // 69
  void GrupoModelo(int digito);                               // 70
  // Any type as its three digits alone (type 0, unsupported types).
  void Tipo(int tipo);

  // ---- coupons: the record, then its sub-records ----
  void Cupom(int tipo = 26);  // 26 fiscal coupon, 62 passenger ticket
  void Abertura(uint32_t carimbo, const std::string& cpf = "", const std::string& nome = "",
                const std::string& endereco = "");  // 1 of a fiscal coupon
  struct Viagem {
    int modo = 1, categoria = 1;
    std::string partida = "01022010083000";  // ddmmyyyyhhmmss
    std::string origem = "SAO PAULO", destino = "CAMPINAS", ufDestino = "SP", percurso = "SP-CAMPINAS";
    std::string livre = "", plataforma = "12", poltrona = "07";
    std::string rg = "", nome = "", endereco = "";
  };
  void AberturaBilhete(uint32_t carimbo, const Viagem& v);   // 1 of a ticket
  struct Venda {
    std::string codigo = "7891234567890";
    std::string unidade = "UN";
    std::string indice = "01";
    char tipoAcrescimo = '0';
    uint64_t acrescimo = 0;   // 11 digits; a percentage is its first four
    uint64_t preco = 0;       // 8 digits, second CasasDecimais digit decimals
    uint64_t quantidade = 0;  // 7 digits
    uint64_t total = 0;       // 11 digits, cents
  };
  // 2 or 3: returns the position of the item's entry in the 64 KB store.
  uint32_t VendaItem(int sub, const Venda& v);
  void VendaBilhete(int sub, const std::string& tarifa, const std::string& indice, uint64_t preco,
                    char tipoAcrescimo, uint64_t acrescimo, uint64_t total);  // 2, 3 of a ticket
  void VendaGuardada(int sub, uint32_t posicao, uint64_t quantidade);        // 19, 20
  void VendaGuardadaBilhete(int sub, uint32_t posicao);                      // 19, 20 of a ticket
  void AcrescimoItem(int item, char tipo, uint64_t digitos, uint64_t valor);  // 4
  void CancelaAcrescimoItem(int item, char tipo, uint64_t valor);            // 5
  void CancelaItem(int item, uint64_t valor, char tipo = '0', uint64_t acrescimo = 0);  // 6
  void CancelaParcial(int item, uint64_t quantidade, uint64_t valor);        // 7
  void Totalizacao(uint64_t subtotal, char tipo, uint64_t acrescimo, uint64_t total);  // 8
  void CancelaAcrescimoSubtotal(char tipo, uint64_t valor, uint64_t total);  // 9
  void Pagamento(int forma, uint64_t valor, const std::string& nota = "");   // 10
  void Cancelado();                                                          // 11
  void FaltaEnergia(uint32_t carimbo);                                       // 12
  // 13: returns the position the message takes in the 8192-byte store (when it is kept).
  uint32_t Fechamento(uint32_t duracao, uint64_t valorGT, const std::string& cpf = "",
                      const std::string& nome = "", const std::string& endereco = "",
                      const std::string& mensagem = "");
  void EstornoPagamento(uint64_t valor, int de, int para);                  // 14
  void FechamentoGuardado(uint32_t duracao, uint64_t valorGT, uint32_t posicao,
                          const std::string& cpf = "", const std::string& nome = "",
                          const std::string& endereco = "");                 // 15
  void UF(const std::string& uf);                                            // 16
  void ColunaLarga();                                                        // 17
  void CasasQuantidade(int digito);                                          // 18
  void Arredondamento(int digito);                                           // 21
  void SubCodigo(int sub);  // a bare sub-code (0 ends a coupon without closing)

  CaptureWriter& Fluxos() { return w_; }
  void Grava(const std::string& pasta) const { w_.Grava(pasta, "MFD1.BIN", "MFD2.bin"); }

 private:
  // The printer's text stores as the Z-report layout fills them: entries of a 2-byte length
  // and the text, from offset 0; an entry that does not fit starts the store again at 0.
  struct Guarda {
    uint32_t tamanho;
    uint32_t escrita = 0;
    uint32_t Guarda1(size_t comprimento);
  };

  CaptureWriter w_;
  Guarda guarda64K_{65534};
  Guarda guarda8K_{8192};
};

// A coupon of one item of 5,00 (2 x 2,50) opened at `carimbo`, up to its total: the payments
// and the close are the caller's.
void CupomAteOTotal(CaptureWriterRZ& w, uint32_t carimbo, const std::string& cpf = "", const std::string& nome = "",
                    const std::string& endereco = "", const std::string& codigo = "");
// A whole coupon of one item of 5,00 (2 x 2,50), paid 10,00 in slot 1, closed `duracao` seconds
// after `carimbo`; `codigo` empty keeps the item's own code.
void CupomDeUmItem(CaptureWriterRZ& w, uint32_t carimbo, const std::string& cpf = "", const std::string& nome = "",
                   const std::string& endereco = "", uint32_t duracao = 30, const std::string& codigo = "");

// A coupon opened at `carimbo` for MARIA: an item of 5,00 sold twice, a surcharge of 0,50 on item
// `itemDoAcrescimo`, the second sale cancelled, a subtotal surcharge of 1,00 cancelled; 10,00
// paid in cash on a total of 5,50.
void CupomComAjustes(CaptureWriterRZ& w, uint32_t carimbo, int itemDoAcrescimo = 1);

}  // namespace testkit
