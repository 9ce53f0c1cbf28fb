// Capture-file writer for tests, samples and benchmarks: builds the two detail-tape streams
// (stream 1 digits, stream 2 texts each ended by 0xFF), in the marked or the old layout,
// from header values and records written field by field, in memory or straight to files.
// Written from the stream layout, not from the decoder, so the two check each other.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace testkit {

// Header of the detail-tape streams; defaults describe a plain QM510 with one rate.
struct CabecalhoCaptura {
  std::string operador = "OPERADOR";
  std::string loja = "0001";
  std::string razaoSocial = "EMPRESA DE TESTE LTDA";
  std::string nomeFantasia = "LOJA DE TESTE";
  std::string endereco = "RUA DAS FLORES, 100";
  std::string tabelaGT = "ABCDEFGHIJ";
  std::string moeda = "R$";
  std::array<std::string, 18> totalizadores{};      // slots 3 to 20
  std::array<std::string, 19> relatorios{};         // slots 2 to 20
  std::array<std::string, 19> formasPagamento{};    // slots 2 to 20
  std::string numeroSerieMFD = "MFD0000000000000001";
  std::string numeroSerie = "QM051000000012345678";
  std::string cnpj = "12345678000199";
  std::string ie = "123456789";
  std::string im = "";
  std::string textoPromocional = "";
  std::string uf = "SP";
  std::string marca = "KESTRO";

  int codigoModelo = 10053;
  std::string flags = "0000000";  // seven one-digit flags, summer time first
  int numeroECF = 1;
  int coo = 0, gnf = 0, grg = 0, ccf = 0, cfd = 0;
  int cro = 1, crz = 0, contadorExtra = 0;
  std::string versao = "010000";
  std::string casasDecimais = "23";
  std::array<std::string, 16> aliquotas{};  // kind digit + 4-digit rate; empty: "00000"
  std::string gtInicioDia = "000000000000000000";
  int digitoCabecalho = 0;
  std::string dataSb = "01012010";  // ddmmyyyy
  std::string horaSb = "080000";
  std::string numeroUsuario = "01";
  std::string dataUsr = "01012010";
  std::string horaUsr = "080000";
  std::string croUsr = "001";
  std::string leituraIni = "00000001";
  std::string leituraFim = "00999999";
  // Only the printer-data record (type 1) carries it.
  std::string limiteFormas = "21";
};

class CaptureWriter {
 public:
  explicit CaptureWriter(bool marcado = true);
  ~CaptureWriter();
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // From now on the streams go to "MFD1.bin" and "MFD2.bin" in the folder (what is held so
  // far first), in pieces, so a capture of any size takes little memory. Fecha ends them.
  void GravaDireto(const std::string& pasta, const std::string& nome1 = "MFD1.bin",
                   const std::string& nome2 = "MFD2.bin");
  void Fecha();

  // Writes the header: stream-2 texts first, then the stream-1 digits.
  void Cabecalho(const CabecalhoCaptura& c);

  // Starts a record: its sync mark (marked layout) and its three-digit type.
  void Registro(int tipo);
  // A stream-1 digit field: the value zero-filled on the left to the width (a longer
  // value keeps its right part).
  void Numero(int largura, uint64_t valor);
  // A stream-1 field given as its characters (must hold exactly the width).
  void Digitos(const std::string& digitos);
  // A stream-2 text, ended by 0xFF.
  void Texto(const std::string& texto);
  // Raw bytes into stream 1 (tests of damaged input) or stream 2 (graphic blocks).
  void Bytes1(const std::string& bytes) { fluxo1_ += bytes; Descarrega(); }
  void Bytes2(const std::string& bytes) { fluxo2_ += bytes; Descarrega(); }

  // ---- records, one helper per type; each writes exactly the fields of its layout ----
  // A record of a type that carries no fields (3, 21 to 25, 51, 800).
  void RegistroSemCampos(int tipo);
  // Type 1: the printer data again (time stamp in seconds since 01/01/2000).
  void DadosImpressora(const CabecalhoCaptura& c, uint32_t carimbo);
  void HorarioVerao(int digito);                                          // 8
  void Operador(const std::string& nome);                                 // 9
  void Loja(const std::string& loja);                                     // 10
  void Aliquota(const std::string& indice2, const std::string& taxa4);    // 11
  void NomeTotalizador(const std::string& slot2, const std::string& nome);  // 12
  void NomeRelatorio(const std::string& slot2, const std::string& nome);    // 13
  void NomeFormaPagamento(const std::string& slot2, const std::string& nome);  // 14
  void VersaoSoftware(uint32_t carimbo, const std::string& versao6);      // 15
  void Moeda(uint32_t carimbo, const std::string& simbolo);               // 16
  void CasasDecimais(const std::string& digitos12);                       // 17
  void TabelaGT(uint32_t carimbo, const std::string& tabela);             // 18
  void NumeroSerieMFD(const std::string& digitos20);                      // 19
  void ZeraContadores();                                                  // 20
  void Pulo10_7_10(int tipo);                                             // 34, 36
  void DocumentoFiscalSemCorpo(uint32_t carimbo);                         // 40
  void DocumentoNaoFiscalSemCorpo(uint32_t carimbo);                      // 44
  void Digitos50(const std::string& digitos11);                           // 50
  void Digito(int tipo, int digito);                                      // 52, 60
  void ZeraTabelas(const std::string& flags6);                            // 53
  void Proprietario(const std::string& razao, const std::string& fantasia,
                    const std::string& endereco);                         // 54
  void NumeroEcf(const std::string& digitos3);                            // 55
  void Mensagem(const std::string& texto);                                // 56
  void BlocoGrafico(const std::string& bytes, const std::string& texto);  // 59
  void Texto61(const std::string& texto);                                 // 61
  void Inscricoes(const std::string& cnpj, const std::string& ie, const std::string& im);  // 63
  void LimiteFormas(const std::string& digitos2);                         // 64
  void Cadastro(uint32_t carimboSb, const std::string& usuario2, uint32_t carimboUsr,
                const std::string& cro4, const std::string& marca);       // 65
  void Uf(const std::string& uf);                                         // 66
  void BlocoGraficoNumerado(int slot, const std::string& bytes, const std::string& texto);  // 67
  void Digitos69();                                                       // 69
  void Geracao(char primeiro);                                            // 70
  void Registro71();                                                      // 71
  void Carimbo(uint32_t carimbo);                                         // 420
  void CarimboComDono(uint32_t carimbo);                                  // 1058
  void BlocoMemoria(int tipoDocumento);                                   // 801
  void Suprimento(uint32_t carimbo, uint32_t duracao, uint64_t centavos);  // 570

  // The streams held in memory (everything, unless written straight to files).
  const std::string& fluxo1() const { return fluxo1_; }
  const std::string& fluxo2() const { return fluxo2_; }
  uint64_t TamanhoFluxo1() const { return descarregado1_ + fluxo1_.size(); }
  uint64_t TamanhoFluxo2() const { return descarregado2_ + fluxo2_.size(); }

  // Writes "MFD1.bin" and "MFD2.bin" (or the given names) into the folder.
  void Grava(const std::string& pasta, const std::string& nome1 = "MFD1.bin",
             const std::string& nome2 = "MFD2.bin") const;

 private:
  struct FechaArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void Marca(uint32_t valor);
  void Descarrega(bool tudo = false);

  bool marcado_;
  std::string fluxo1_;
  std::string fluxo2_;
  uint64_t descarregado1_ = 0;
  uint64_t descarregado2_ = 0;
  std::unique_ptr<std::FILE, FechaArquivo> arquivo1_;
  std::unique_ptr<std::FILE, FechaArquivo> arquivo2_;
};

}  // namespace testkit
