// Printer link objects of the image read-outs. They do not use the driver's transport: each
// object owns a serial link of its own (SerialEcf) whose reader thread pours what arrives
// into a locked ring (BufferCircular); the block readers send a command, wait for the ring
// to hold the answer, take it out and check it. The newer protocol (Ecf) and the older
// models (Qm190, Qm4400, Qm270, Qm830) differ only in their row of one table.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/serial.h"
#include "platform/sync.h"

namespace kestro {

// Waits of the block readers; tests shorten them.
struct TemporizacaoEcf {
  std::chrono::milliseconds pausaBloco{30};  // between looks at the ring for a block answer
  int limitePausasBloco = 600;               // bound of that wait
  // Bound of the wait for the first byte of a block answer: a printer silent that long is
  // not there, and the block is not asked for again.
  int limitePausasPrimeiroByte = 100;
  // A block answer that has begun and then stops this long is cut: it is not waited for to
  // the block's bound. Also the quiet that a try after a failed one waits for, so that the
  // rest of an earlier answer still on the line is not taken for the start of the next.
  std::chrono::milliseconds silencioResposta{200};
  std::chrono::milliseconds pausaCurta{10};  // for the model, setting and programming answers
  int limitePausasCurtas = 99;
  std::chrono::milliseconds pausaLeitura{20};  // after each block of a read-out
};
TemporizacaoEcf& TemporizacaoLeituraEcf();

// A ring of bytes shared by a link's reader thread (writes) and its owner (reads); each
// operation holds the ring's lock.
class BufferCircular {
 public:
  explicit BufferCircular(uint32_t capacidade);
  // Bytes taken: what fits; bytes that do not fit are dropped.
  uint32_t Escreve(const uint8_t* bytes, uint32_t n);
  // Bytes taken, in order, at most n.
  uint32_t Le(uint8_t* destino, uint32_t n);
  void Limpa();
  uint32_t Contagem() const;
  uint32_t Capacidade() const { return capacidade_; }
  bool Vazio() const;
  bool Cheio() const;

 private:
  mutable std::mutex mutex_;
  std::vector<uint8_t> dados_;
  uint32_t escrita_ = 0;
  uint32_t leitura_ = 0;
  uint32_t capacidade_;
  uint32_t contagem_ = 0;
  bool vazio_ = true;
  bool cheio_ = false;
};

// A serial port with a reader thread; the thread is stopped by a flag and joined (no thread
// messages or priorities on this platform).
class SerialEcf {
 public:
  // With a port name ("COM1"), opens it; settings "9600,n,8,1" when empty, ring 1024 when 0.
  SerialEcf(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel);
  ~SerialEcf();
  SerialEcf(const SerialEcf&) = delete;
  SerialEcf& operator=(const SerialEcf&) = delete;

  bool Abre(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel);
  // Stops the reader, closes the port and frees the ring.
  void Fecha();
  // 1 written, 0 when the port is not open or the write failed.
  int Escreve(const uint8_t* bytes, uint32_t n);
  uint32_t Le(uint8_t* destino, uint32_t n);
  void LimpaRecepcao();
  uint32_t Contagem() const;
  // The system error of a failed opening (errno), 0 when the port opened.
  uint32_t ErroAbertura() const { return erroAbertura_; }
  bool LeitorAtivo() const { return lendo_; }

 private:
  void LacoLeitura();

  std::string porta_;
  std::string configuracao_ = "9600,n,8,1";
  int32_t tamanhoAnel_ = 1024;
  platform::SerialPort port_;
  std::unique_ptr<BufferCircular> anel_;
  std::thread leitor_;
  platform::CancelToken parar_;
  std::atomic<bool> lendo_{false};
  uint32_t erroAbertura_ = 0;
};

// One row of TabelaModelosECF.
struct ModeloEcf {
  const char* nome;
  uint8_t protocoloNovo;
  int32_t codigo;
};
inline constexpr int kModelosEcf = 16;
extern const ModeloEcf TabelaModelosECF[kModelosEcf];

// How a class sends its commands and asks for and checks an image block.
struct PerfilEcf;

class Ecf {
 public:
  // The newer protocol: commands closed by their XOR byte, blocks of 1024 bytes.
  Ecf(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel);
  ~Ecf();
  Ecf(const Ecf&) = delete;
  Ecf& operator=(const Ecf&) = delete;

  void FechaPorta();
  // The first row whose name begins with `nome`; false when none does.
  bool SelecionaModelo(std::string_view nome);
  // 1 "QM190", 2 "QM4400", 0 otherwise or no answer; 1 without asking on the older protocol.
  int LeModelo();
  // Setting 141 (a character); '2' without asking on the older protocol or without answer.
  int LeConfiguracao();
  // ESC 0xBE with '2' (mode 2) or '3' and the character: true when the printer took it.
  bool ProgramaConfiguracao(int modo, char caractere);
  static uint8_t CalculaXor(const uint8_t* bytes, size_t n);
  // Software-image blocks of 1024 bytes: kind 1 "006", 2 "005", 3 "004". Every block goes
  // to the same destination.
  bool LeBlocosSoftware(int tipo, uint8_t* destino, int primeiro, int n);

  void EnviaComando(const uint8_t* bytes, size_t n);
  // Image blocks; each has three tries; every block goes to the same destination. An
  // answer is taken only when its header names the block asked for.
  bool LeBlocos(uint8_t* destino, int primeiro, int n);
  int TamanhoImagem() const;
  int TamanhoBloco() const;
  int NumeroBlocos() const;

  // A request that ends every wait of the object at once (the caller's stop): the commands
  // still go out, no answer is waited for. Null: none.
  void DefineParada(const std::atomic<bool>* parada) { parada_ = parada; }
  bool Parado() const { return parada_ != nullptr && parada_->load(); }
  // A block read failed for a reason of the line: no answer, or none whole and right in
  // its tries (not a stop).
  bool FalhaLinha() const { return falhaLinha_; }

  bool ProtocoloNovo() const { return protocoloNovo_ != 0; }
  uint32_t ErroAbertura() const { return erroAbertura_; }
  bool PortaAberta() const { return portaAberta_; }
  int32_t ModoConfigurado() const { return modo_; }
  int32_t CodigoModelo() const { return codigoModelo_; }
  SerialEcf* Enlace() { return enlace_.get(); }

 protected:
  Ecf(const PerfilEcf& perfil, const std::string& porta, const std::string& configuracao,
      int32_t tamanhoAnel);

 private:
  // Waits until the ring holds `alvo` bytes; false when the bound ran out.
  bool Aguarda(uint32_t alvo, std::chrono::milliseconds pausa, int limite);
  // The wait for a block answer: whole, begun and cut (a try again may do), or nothing at
  // all within the first byte's bound (or a stop).
  enum class Espera { Completa, Cortada, Silencio };
  using Prazo = std::chrono::steady_clock::time_point;
  // The one bound of a block read, all its tries together.
  Prazo PrazoBloco() const;
  Espera AguardaBloco(uint32_t alvo, Prazo fim);
  // Before each try the ring is emptied of what an earlier answer left; before a try after
  // a failed one, once the line has also gone quiet. False when it did not by `fim`.
  bool PreparaTentativa(int tentativa, Prazo fim);
  bool FalhaBloco();  // false, with the line's failure noted unless stopped
  // Sends a register read (0x1C 'R' 0xC8 and three digits) and takes at most 20 bytes once
  // `minimo` have come; empty when fewer came.
  std::string LeRegistro(const char* digitos, uint32_t minimo);

  const PerfilEcf& perfil_;
  uint8_t protocoloNovo_ = 0;
  std::unique_ptr<SerialEcf> enlace_;
  int32_t modo_ = 0;
  uint32_t erroAbertura_ = 0;
  bool portaAberta_ = false;
  int32_t codigoModelo_ = 0;
  const std::atomic<bool>* parada_ = nullptr;
  bool falhaLinha_ = false;
};

class Qm190 : public Ecf {
 public:
  Qm190(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel);
};
class Qm4400 : public Ecf {
 public:
  Qm4400(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel);
};
class Qm270 : public Ecf {
 public:
  Qm270(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel);
};
class Qm830 : public Ecf {
 public:
  Qm830(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel);
};

}  // namespace kestro
