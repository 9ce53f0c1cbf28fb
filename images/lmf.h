// Lmf: the reader of a fiscal-memory image (ImagemMF) of the detail-tape generation.
// It loads the image's fixed tables, walks the reduction records and the reversed event
// area, sums the gross sales, completes the data from a matching printer, and builds
// the Ato COTEPE lines E01, E02 and E04 to E13.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "images/campo_intervalo.h"

namespace kestro {

// Where the reduction records of a reader differ.
struct LayoutReducao {
  int32_t tamanho;          // bytes of one record
  int32_t maximo;           // records the area holds
  int32_t digitoNaoFiscal;  // digit of the 14-digit OPNF total where its 13-digit form starts
  uint8_t mascaraIssqn;     // bit of the flags byte: discounts allowed on ISSQN
  int32_t byteFlags;
  int32_t dataMovimento;    // offset of the movement date: day, month, century, year
};
inline constexpr LayoutReducao kLayoutLmf{512, 2031, 1, 0x01, 309, 285};
inline constexpr LayoutReducao kLayoutLmf720{305, 3353, 0, 0x80, 303, 299};

// Areas of the 1 MB image.
namespace imagem_mf {
inline constexpr int64_t kTamanho = 0x100000;
inline constexpr int64_t kCabecalho = 0;
inline constexpr int64_t kVersoes = 512;
inline constexpr int64_t kMoedas = 768;
inline constexpr int64_t kCodificacoesGT = 1024;
inline constexpr int64_t kDispositivos = 2048;
inline constexpr int64_t kUsuarios = 4096;
inline constexpr int64_t kReducoes = 8192;
inline constexpr int64_t kTopoEventos = 0xFFFE0;
inline constexpr int kMaxVersoes = 15;
inline constexpr int kMaxMoedas = 15;
inline constexpr int kMaxCodificacoesGT = 64;
inline constexpr int kMaxDispositivos = 63;
inline constexpr int kMaxUsuarios = 48;
inline constexpr int kMaxEventosPulados = 65024;
}  // namespace imagem_mf

struct VersaoSB {
  std::array<char, 6> versao{};
  std::array<uint8_t, 3> data{};
  std::array<uint8_t, 3> hora{};
  // The six characters as three pairs joined by points ("01.00.00").
  std::string ComPontos() const;
};
struct SimboloMoeda {
  std::array<char, 2> simbolo{};
  std::array<uint8_t, 6> dataHora{};
  uint16_t numero1 = 0;
  uint16_t numero2 = 0;
};
struct CodificacaoGT {
  std::array<char, 10> letras{};
  uint8_t numero = 0;
  std::array<uint8_t, 6> dataHora{};
};
struct DispositivoMFD {
  std::array<char, 20> serie{};
  uint8_t numero = 0;
  uint8_t usuario = 0;
  std::array<uint8_t, 6> dataHora{};
};
struct UsuarioMF {
  std::array<char, 20> cnpj{};
  std::array<char, 20> ie{};
  std::array<char, 20> im{};
  uint8_t numero = 0;
  std::array<uint8_t, 6> dataHora{};
  uint16_t numeroInterno = 0;  // bytes 6-7, not used by the records
  uint16_t cro = 0;
  std::array<char, 18> grandeTotal{};
  bool Presente() const { return cnpj[0] != 0; }
};
struct EventoDecimais {
  std::array<uint8_t, 6> dataHora{};
  char quantidade = '0';
  char valorUnitario = '0';
};
struct EventoReinicio {
  std::array<uint8_t, 6> dataHora{};
  std::array<char, 4> crz{};
  std::array<char, 4> cro{};
  char marca = 0;
};
struct EventoImpressaoFD {
  std::array<uint8_t, 6> dataHora{};
  std::array<char, 6> cfd{};
  std::array<char, 6> cooInicial{};
  std::array<char, 6> cooFinal{};
  std::array<char, 14> cnpj{};
};
// Values read from a printer whose fabrication number matched the image's.
struct DadosImpressora {
  std::string coo = "000000", cfd = "000000", grandeTotal = std::string(18, '0');
  std::string cro = "000", crz = "0000", gnf = "000000", ccf = "000000", grg = "000000";
  std::string contador021a = "000000", contador021b = "000000", contador022 = "000000";
  std::string sequencia;
  std::string nome;       // at most 41 characters
  std::string endereco;   // at most 70 characters
};

class Lmf {
 public:
  using Reducao = std::vector<uint8_t>;

  explicit Lmf(const LayoutReducao& layout = kLayoutLmf);
  virtual ~Lmf();
  Lmf(const Lmf&) = delete;
  Lmf& operator=(const Lmf&) = delete;

  const LayoutReducao& Layout() const { return layout_; }

  // Opens the image (a system path) and reads its tables, then completes the data from
  // the printer when one with the same fabrication number answers. False when the file
  // cannot be opened or is not 0x100000 bytes long.
  bool PreparaAtoCotepe(const std::string& caminhoImagem);
  // Opens the image without reading anything (the listing reads the tables itself).
  bool AbreImagem(const std::string& caminhoImagem);
  void FechaImagem();

  // The text listing of an image: 0 when either path is missing or empty, else the
  // listing's result.
  int ConverteImagem(const std::string& saida, const std::string& imagem);
  // Writes the listing of the image (system paths): 1 written; 0 when the image cannot
  // be opened or is not 0x100000 bytes long, or the output cannot be created (a line
  // on the standard output says which).
  virtual int GeraListagem(const std::string& imagem, const std::string& saida);

  // Start of a record run: every iterator at its start, the selection state, the
  // reduction range and the E13 builder cleared.
  void IniciaExecucao();

  // Table readers.
  void LeCabecalho();
  void LeVersoesSB();
  void LeSimbolosMoeda();
  void LeCodificacoesGT();
  void LeDispositivosMFD();
  void LeUsuarios();
  void LeDecimais();

  // Event walk from a position (0xFFFE0 at the top): the next older event, reversed so
  // that it starts with its kind byte; false at the end of the area.
  bool LeEventoAnterior(int64_t& posicao, std::array<uint8_t, 64>& destino);
  // The next restart (kind 3) and detail-tape print-out (kind 1); false at the end,
  // and the next call starts again from the top.
  bool ProximoReinicio();
  bool ProximaImpressaoFD();
  // The record at the position and the position one record on; at the end of the area
  // false, the position one record back and the destination holding the last record
  // (zero bytes when there is none).
  bool ProximaReducao(int64_t& posicao, Reducao& destino);

  // Grand total of the reductions (a new user starts it again); leaves the reduction
  // count and the dates of the first and last reduction for E01.
  virtual uint64_t SomaVendaBruta();
  // The number of users registered before the reduction, "%03d" (width 3) or "%02d".
  std::string ContaRegistrosAte(const uint8_t* reducao, int largura) const;
  const std::string& NumeroFabricacao() const { return fabricacao_; }

  uint8_t DentroDoIntervalo(const uint8_t* reducao, const CampoIntervalo& campo,
                            EstadoSelecao::PorCampo& porCampo);
  uint8_t DentroDosLimites(const uint8_t* reducao, const CampoIntervalo& primeiro,
                           const CampoIntervalo& segundo);
  // The LimitesMFD left by the last E12 run of the process.
  CampoIntervalo LimitesMfd() const;

  // Record builders; each line ends with CR LF. E01 holds all 168 characters: the
  // writer cuts one of its two forms.
  virtual std::string RegistroE01();
  virtual std::string RegistroE02();
  virtual std::optional<std::string> RegistroE04(int indice);
  virtual std::optional<std::string> RegistroE05(int indice);
  virtual std::optional<std::string> RegistroE06(int indice);
  virtual std::optional<std::string> RegistroE07(int indice);
  virtual std::optional<std::string> RegistroE08(int indice);
  virtual std::optional<std::string> RegistroE09();
  virtual std::optional<std::string> RegistroE10();
  virtual std::string RegistroE11();
  virtual std::optional<std::string> RegistroE12(const CampoIntervalo& primeiro,
                                                 const CampoIntervalo& segundo);
  virtual std::optional<std::string> RegistroE13();

  // The date and time E11 carries (set by its writer before the line is built).
  void DefineDataHoraE11(const std::string& data, const std::string& hora);

  // Look-ups.
  int UltimoUsuario() const;
  int UltimaVersaoSB(std::string& destino) const;

  // Tables and values, for the listing and the tests.
  const std::string& Marca() const { return marca_; }
  const std::string& Modelo() const { return modelo_; }
  const std::string& TipoEcf() const { return tipo_; }
  const std::array<VersaoSB, imagem_mf::kMaxVersoes>& Versoes() const { return versoes_; }
  const std::array<SimboloMoeda, imagem_mf::kMaxMoedas>& Moedas() const { return moedas_; }
  const std::array<CodificacaoGT, imagem_mf::kMaxCodificacoesGT>& CodificacoesGT() const {
    return codificacoesGT_;
  }
  const std::array<DispositivoMFD, imagem_mf::kMaxDispositivos>& Dispositivos() const {
    return dispositivos_;
  }
  const std::array<UsuarioMF, imagem_mf::kMaxUsuarios>& Usuarios() const { return usuarios_; }
  int ContagemUsuarios() const { return contagemUsuarios_; }
  const EventoDecimais& Decimais() const { return decimais_; }
  const EventoReinicio& Reinicio() const { return reinicio_; }
  const EventoImpressaoFD& ImpressaoFD() const { return impressaoFD_; }
  bool ImpressoraConfere() const { return impressoraConfere_; }
  const DadosImpressora& Impressora() const { return impressora_; }
  const std::string& ContagemReducoes() const { return contagemReducoes_; }
  const std::string& DataPrimeiraReducao() const { return dataPrimeira_; }
  const std::string& DataUltimaReducao() const { return dataUltima_; }

  // n bytes at an offset of the image; bytes beyond what could be read are 0xFF.
  bool LeImagem(int64_t offset, uint8_t* destino, size_t n);

 protected:
  // Reductions that still fit between the reduction area's end and the lowest event.
  virtual int64_t ReducoesRestantes(int64_t bytesLivres) const;
  // Walks every reduction record from the start with its own position, summing the
  // gross sales by the grand-total rule; the last record held at the end goes to ultima.
  uint64_t PercorreReducoes(Reducao* ultima);
  ValoresReducao Valores(const uint8_t* reducao) const;
  // The wraps of the COO among all reductions and the last one's COO across them.
  void MedeCiclosCoo(EstadoSelecao& estado);
  std::string CabecalhoComum(const char* tipo) const;
  std::string CnpjDigitos(int usuario) const;
  std::string IeDigitos(int usuario) const;
  void CompletaDaImpressora();

 private:
  bool ProximoEvento(uint8_t tipo, int64_t& posicao, int32_t& pulados,
                     std::array<uint8_t, 64>& evento);

  struct FechaArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  LayoutReducao layout_;
  std::unique_ptr<std::FILE, FechaArquivo> imagem_;

  std::string marca_, modelo_, tipo_, fabricacao_;
  std::array<char, 21> fabricacaoBruta_{};
  std::array<VersaoSB, imagem_mf::kMaxVersoes> versoes_{};
  std::array<SimboloMoeda, imagem_mf::kMaxMoedas> moedas_{};
  std::array<CodificacaoGT, imagem_mf::kMaxCodificacoesGT> codificacoesGT_{};
  std::array<DispositivoMFD, imagem_mf::kMaxDispositivos> dispositivos_{};
  std::array<UsuarioMF, imagem_mf::kMaxUsuarios> usuarios_{};
  int contagemUsuarios_ = -1;
  EventoDecimais decimais_;
  EventoReinicio reinicio_;
  EventoImpressaoFD impressaoFD_;
  DadosImpressora impressora_;
  bool impressoraConfere_ = false;

  // Left by SomaVendaBruta for E01.
  std::string contagemReducoes_ = "000000";
  std::string dataPrimeira_ = "00000000";
  std::string dataUltima_ = "00000000";
  // Left by the E11 writer.
  std::string dataE11_ = "00000000";
  std::string horaE11_ = "000000";

  // State of one record run (IniciaExecucao).
  struct Execucao {
    int64_t posicaoE12 = imagem_mf::kReducoes;
    int64_t posicaoE13 = imagem_mf::kReducoes;
    int64_t posicaoReinicio = imagem_mf::kTopoEventos;
    int64_t posicaoImpressao = imagem_mf::kTopoEventos;
    int32_t puladosReinicio = 0;
    int32_t puladosImpressao = 0;
    bool ciclosMedidos = false;
    EstadoSelecao selecao;     // E12's, and the LimitesMFD it builds
    EstadoSelecao selecaoE13;  // E13 places its reductions against E12's CRZ range afresh
    bool faixaDefinida = false;
    CampoIntervalo faixaReducoes;  // kind "1": first and last CRZ that E12 selected
    int64_t ultimoCoo = 0;
    int estadoE13 = 0;
    int contadorE13 = 0;
    Reducao reducaoE13;
    std::string usuarioE13, crzE13;
  } execucao_;
};

}  // namespace kestro
