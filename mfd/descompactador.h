// Record decompressor of the compressed detail-tape data of a Z report: strips the
// 900-byte scanner frames into a clean stream and decodes its blocks into the two
// detail-tape streams. Self-contained (also compiled into the reader library); its only
// tie to the driver is the driver log.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestro::pfd {

inline constexpr std::size_t kTamanhoQuadro = 900;       // sequence byte + 899 data bytes
inline constexpr std::size_t kDadosQuadro = kTamanhoQuadro - 1;
inline constexpr std::size_t kTamanhoMaximoBloco = 8500;  // flag byte + coded data
inline constexpr std::size_t kTamanhoEstagio = 10240;     // each stage's output, at most

// Where the clean stream comes from: Le fills up to n bytes and says how many came
// (fewer only at the end); false on a read error.
class Fonte {
 public:
  virtual ~Fonte() = default;
  virtual bool Le(std::uint8_t* destino, std::size_t n, std::size_t& lidos) = 0;
};

// Where decoded blocks go: fluxo 1 (numeric fields) or 2 (texts); false on a write error.
class Destino {
 public:
  virtual ~Destino() = default;
  virtual bool Grava(int fluxo, const std::uint8_t* dados, std::size_t n) = 0;
};

// One decoder with its working areas (about 50 KB); one per caller, not shared
// between threads.
class DescompactadorPFD {
 public:
  // Decodes one block (flag byte and coded data). On success the output is at Saida()
  // until the next call; on damaged input false, with the reason in Erro().
  bool DecodificaBloco(const std::uint8_t* bloco, std::size_t tamanho);
  const std::uint8_t* Saida() const { return saida_; }
  std::size_t TamanhoSaida() const { return tamanhoSaida_; }

  // Splits a clean stream into blocks and hands each block's output to its stream.
  // True when the whole stream was decoded, or every whole block of a stream that ends inside
  // its last block (Cortado() then tells where that block starts); false on damage or an I/O
  // error.
  bool DescompactaFluxo(Fonte& fonte, Destino& destino);

  const std::string& Erro() const { return erro_; }
  // Where the block the clean stream ends inside starts; -1 when none did.
  std::int64_t Cortado() const { return cortado_; }
  // Where the damaged block (its header or its coded data) that ended DescompactaFluxo
  // starts in the clean stream, and why; -1 when it ended otherwise.
  std::int64_t Danificado() const { return danificado_; }
  // Where it ends (exclusive): its header alone when that is what was damaged.
  std::int64_t FimDanificado() const { return fimDanificado_; }
  const std::string& CausaDano() const { return causaDano_; }
  // With it, a block that cannot be decoded ends only its own stream: the blocks of the other
  // stream after it are still decoded (Danificado() and the false result tell of it).
  void SegueAposDano(bool segue) { segueAposDano_ = segue; }
  // The stream the damaged block belonged to (0: none, or its header was the damage).
  int FluxoDanificado() const { return fluxoDanificado_; }
  // Going on after a damaged texts' block (stream 2): what the blocks of that stream after it
  // gave. They are not handed to the destination, whose stream 2 ends at the gap: only a
  // reader that knows of the gap can put them back in step.
  const std::vector<std::uint8_t>& TextosAposDano() const { return textosAposDano_; }
  // Going on after stream 2's first block damaged, that block coded by the arithmetic alone:
  // the bytes its coded data gave, the damage among them or after them. Not handed either: only
  // a reader that proves a part of them by their forms may keep that part.
  const std::vector<std::uint8_t>& TextosAntesDoDano() const { return textosAntesDoDano_; }
  // Where the blocks that may hold the damage start: the damaged block's, or the block's
  // before it, whose length put its header there.
  std::int64_t InicioNomeado() const { return inicioNomeado_; }
  // Ranges of the clean stream (end exclusive) whose bytes are not the printer's: a block that
  // takes a byte from one is damaged, whatever it decodes to. FaixaDoDano() is the index of the
  // range that damaged the block Danificado() names; -1 when it was none.
  void FaixasDanificadas(std::vector<std::pair<std::uint64_t, std::uint64_t>> faixas) { faixas_ = std::move(faixas); }
  int FaixaDoDano() const { return faixaDoDano_; }
  // Whether the blocks from p on decode, up to the end of `dados` (fimDosDados: the end of the
  // data) or a block that ends past it; with `cabecalho`, a block must stand at p and its coded
  // data take all its bytes.
  bool Encadeado(const std::vector<std::uint8_t>& dados, std::size_t p, bool fimDosDados, bool cabecalho) {
    return Encadeia(dados, p, fimDosDados, cabecalho);
  }

  // Each block DescompactaFluxo handed over: its stream, the bytes it gave there and where
  // it lies in the clean stream (header included); ends exclusive.
  struct Bloco {
    int fluxo;
    std::uint64_t inicioFluxo, fimFluxo;
    std::uint64_t inicioLimpo, fimLimpo;
    bool codificado = false;  // one byte changed in it changes the bytes it gives after that one
    bool entregue = true;     // false: a damaged block, named only for the texts it gave
  };
  const std::vector<Bloco>& Blocos() const { return blocos_; }

 private:
  bool Aritmetico(const std::uint8_t* dados, std::size_t n, std::uint8_t flags,
                  std::uint8_t* saida, std::size_t& gerados);
  template <class Modelo>
  bool DecodificaAritmetico(Modelo& modelo, const std::uint8_t* dados, std::size_t n,
                            std::uint8_t* saida, std::size_t& gerados);
  bool ExpandeRepeticoes(const std::uint8_t* dados, std::size_t n, std::uint8_t* saida,
                         std::size_t& gerados);
  static void MoveParaFrenteInverso(std::uint8_t* dados, std::size_t n);
  bool OrdenacaoInversa(const std::uint8_t* dados, std::size_t n, std::uint8_t* saida,
                        std::size_t& gerados);
  bool Falha(std::string texto);
  // Whether the coded data of the block just decoded end where its bytes do (false with the
  // reason in Erro()); a block stored without coding proves nothing of its length.
  bool TomouOBloco();
  // Whether the blocks read ahead are in step from p: each decodes, up to the end of the data
  // (soFim: nothing but filler from p) or to the end of what was read ahead.
  bool Encadeia(const std::vector<std::uint8_t>& janela, std::size_t p, bool fimDosDados, bool cabecalho,
                bool* soFim = nullptr);

  std::array<std::uint8_t, kTamanhoEstagio> estagioA_{};
  std::array<std::uint8_t, kTamanhoEstagio> estagioB_{};
  std::array<std::uint8_t, kTamanhoMaximoBloco> bloco_{};
  std::array<std::uint16_t, kTamanhoEstagio> ligacoes_{};
  std::array<std::uint16_t, 258> freq_{};
  // Counts 0 to 257, then zeros: read and written in aligned groups of eight.
  alignas(16) std::array<std::uint16_t, 264> cumFreq_{};
  std::array<std::uint8_t, 258> indiceParaByte_{};
  const std::uint8_t* saida_ = nullptr;
  std::size_t tamanhoSaida_ = 0;
  std::size_t naoLidos_ = 0;  // bytes of the last block its coded data left (SIZE_MAX: not coded)
  std::size_t alem_ = 0;      // bytes past the last block its coded data took
  std::string erro_;
  std::int64_t cortado_ = -1;
  std::int64_t danificado_ = -1;
  std::int64_t fimDanificado_ = -1;
  std::string causaDano_;
  std::vector<Bloco> blocos_;
  bool segueAposDano_ = false;
  int fluxoDanificado_ = 0;
  std::vector<std::uint8_t> textosAposDano_;
  std::vector<std::uint8_t> textosAntesDoDano_;
  std::int64_t inicioNomeado_ = -1;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> faixas_;
  int faixaDoDano_ = -1;
};

// Copies the data bytes of every whole frame of framesFile into cleanFile (system
// paths). The clean file is written where no one sees it and only replaces cleanFile when
// complete. False with the reason in erro on any failure.
bool SeparaQuadros(const std::string& arquivoQuadros, const std::string& arquivoLimpo,
                   std::string& erro);

// Where a frames file comes from.
enum class Origem {
  Captura,   // a scan stored earlier: what it holds is all there is
  Resposta,  // a Z command's answer just received over the line
};

// Frames file to "BinarioLimpo.Bin", "MFD1.bin" and "MFD2.bin" in pastaSaida (a system
// folder text ending in a separator, or empty). The stream files appear only when every
// block was decoded.
// A capture: on failure no stream file is left behind; one cut short gives the stream files
// of its whole blocks, and this note: the warning that the next Z-report decode of the
// streams written into pastaSaida takes (once).
// An answer: it must be whole, or it is a failed reception and not the day's data: frames of
// 900 bytes numbered from 0, none cut, every block whole and undamaged, and some data.
// Anything else fails, and the earlier stream files stay as they were.
bool Descompacta(const std::string& arquivoQuadros, const std::string& pastaSaida,
                 std::string& erro, Origem origem = Origem::Captura);
// textosAposDano: the texts of the blocks after a damaged texts' block (see TextosAposDano);
// textosAntesDoDano: what the damaged block gave, when it was stream 2's first (see
// TextosAntesDoDano).
void AnotaCorteQuadros(const std::string& pastaSaida, std::string aviso,
                       std::vector<std::uint8_t> textosAposDano = {}, std::vector<std::uint8_t> textosAntesDoDano = {});
// The note for the stream-1 file a decode reads, taken away; empty when there is none. With
// textosAposDano, the texts that stream 2 lost after its end with it; with textosAntesDoDano,
// what its damaged first block gave.
std::string TomaCorteQuadros(const std::string& nomeFluxo1, std::vector<std::uint8_t>* textosAposDano = nullptr,
                             std::vector<std::uint8_t>* textosAntesDoDano = nullptr);

// Where the streams of the last stored capture decompressed came from: a byte of a stream
// is no byte the user can find, the block of the frames file that gave it is.
class OrigemQuadros {
 public:
  // cortada: the frames end before the last block (cut or damaged), which the frames' own
  // note names. membro: the frames file's own name, as the user has it.
  // inicios: where each frame starts in the frames file (empty: 900 bytes apart).
  OrigemQuadros(std::vector<DescompactadorPFD::Bloco> blocos, bool cortada, std::string membro = {},
                std::vector<std::uint64_t> inicios = {})
      : blocos_(std::move(blocos)), cortada_(cortada), membro_(std::move(membro)), inicios_(std::move(inicios)) {}
  bool Cortada() const { return cortada_; }
  const std::string& Membro() const { return membro_; }
  // The first and last byte of the frames file of the blocks that gave bytes de to ate of the
  // stream (a byte at or past its end: its last block); none when the stream has no block.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> Bytes(int fluxo, std::uint64_t de, std::uint64_t ate) const;
  std::uint64_t Tamanho(int fluxo) const;
  // The block that gave this byte of the stream.
  std::optional<DescompactadorPFD::Bloco> BlocoDoByte(int fluxo, std::uint64_t byte) const;

 private:
  std::vector<DescompactadorPFD::Bloco> blocos_;
  bool cortada_;
  std::string membro_;
  std::vector<std::uint64_t> inicios_;
};
// The origin of the stream files a decode reads, when the last capture decompressed wrote
// them and they are as it left them; null otherwise.
std::shared_ptr<const OrigemQuadros> QuadrosDosFluxos(const std::string& nomeFluxo1);

}  // namespace kestro::pfd
