// Capture-file writer for tests and samples: builds the two detail-tape streams (stream 1
// digits, stream 2 texts each ended by 0xFF), in the marked or the old layout, from
// header values and records written field by field. Written from the stream layout, not
// from the decoder, so the two check each other.
#pragma once
#include <array>
#include <cstdint>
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
};

class CaptureWriter {
 public:
  explicit CaptureWriter(bool marcado = true) : marcado_(marcado) {
    if (marcado_) Marca(0);
  }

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
  // Raw bytes into stream 1 (tests of damaged input).
  void Bytes1(const std::string& bytes) { fluxo1_ += bytes; }

  const std::string& fluxo1() const { return fluxo1_; }
  const std::string& fluxo2() const { return fluxo2_; }

  // Writes "MFD1.bin" and "MFD2.bin" (or the given names) into the folder.
  void Grava(const std::string& pasta, const std::string& nome1 = "MFD1.bin",
             const std::string& nome2 = "MFD2.bin") const;

 private:
  void Marca(uint32_t valor);

  bool marcado_;
  std::string fluxo1_;
  std::string fluxo2_;
};

}  // namespace testkit
