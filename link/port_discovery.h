// Port discovery and printer-model identification: the scan of COM1 to COM14 for a line
// with CTS on which a printer answers, the identification of the model from its answers,
// and the check before each command that the port is usable.
#pragma once
#include <string>
#include <string_view>

namespace kestro {

// The selected port number 1 to 14 (a digit character '1' to '9' also names its port);
// 0 when none is known. Kept in the loaded configuration.
char& PortaSelecionada();

// The port number a "COMn" text names (1 to 14), 0 otherwise.
int NumeroPortaTexto(std::string_view porta);

// Keeps the port open across a sequence of printer queries: ControlePorta of the loaded
// copy is "0" while the guard lives, so that the common exits leave the port open. With
// ControlePorta "1" the known port is opened here and closed again at the end, as each
// export would have done.
class ControlePortaAberta {
 public:
  ControlePortaAberta();
  ~ControlePortaAberta();
  ControlePortaAberta(const ControlePortaAberta&) = delete;
  ControlePortaAberta& operator=(const ControlePortaAberta&) = delete;

 private:
  std::string anterior_;
};

}  // namespace kestro

int Kestro_Util_IniciaECF();
int Kestro_Util_SetaIdentificacaoImpressora();
bool Kestro_Util_ErroPorta();
