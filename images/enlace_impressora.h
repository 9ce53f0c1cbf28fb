// The image reader's window on a connected printer: whether one answers, and register
// reads. The default goes through the driver's serial transport; tests install fakes.
#pragma once
#include <optional>
#include <string>

namespace kestro {

class EnlaceImpressora {
 public:
  virtual ~EnlaceImpressora() = default;
  // Keeps the port open (ControlePorta "0") until Termina and asks
  // Kestro_FI_VerificaImpressoraLigada; true only when it returned 1.
  virtual bool Inicia() = 0;
  // Register query 0x1C 'R' 0xC8 and three digits with its XOR byte, for an answer of
  // the given length: the answer buffer from its first byte (five bytes precede the
  // register's data), or nothing when the query failed.
  virtual std::optional<std::string> LeRegistrador(int registrador, int tamanhoResposta) = 0;
  // Restores ControlePorta. Called after every Inicia, whatever it returned.
  virtual void Termina() = 0;

  // For the writers that read the printer alone (sources "MFD" and "RZ"): finds the
  // printer when no port is open (Kestro_Util_IniciaECF); 1 a port is open, 0 none was
  // found, -1 the port is unusable (Kestro_Util_ErroPorta).
  virtual int PreparaPorta() { return 0; }
  // Any command sent with Kestro_Comunic_EnviarCmdSemImpressao for an answer of the
  // given length: the answer buffer from its first byte, or nothing on a failure.
  virtual std::optional<std::string> EnviaComando(const std::string&, int) { return std::nullopt; }
};

// The link in use for the process.
EnlaceImpressora& EnlaceImpressoraAtual();
// Installs a link (a test's fake); nullptr puts back the transport.
void DefineEnlaceImpressora(EnlaceImpressora* enlace);

}  // namespace kestro
