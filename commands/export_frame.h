// The road every command export travels: entry log, terminal-server hook, port discovery
// and check, RETORNO.TXT for queries, and the common exits that turn the transport's
// result into the export's CodigoRetorno. One export at a time, on the caller's thread.
#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// The terminal-server call of one export: its function code, the argument count (the
// code text and the export's inputs) and the number of output buffers it hands over.
struct HookTerminal {
  const char* codigo = nullptr;  // nullptr: the export has no hook
  int contagem = 1;
  int saidas = 0;
};

class QuadroExport {
 public:
  // Step 1: "Entrada da Funcao " and the name, then the "Parametros: " line when given.
  explicit QuadroExport(const char* nome, std::string_view parametros = {});
  // A frame whose entry lines are logged by the caller (table rows); `nome` is the exit name.
  struct SemEntrada {};
  QuadroExport(const char* nome, SemEntrada) : nome_(nome) {}

  const char* nome() const { return nome_; }

  // Step 2: when TerminalServer is "1", the hook's result; the export returns it at once.
  std::optional<int> TerminalServer(const HookTerminal& hook,
                                    std::initializer_list<std::string_view> argumentos = {},
                                    char* out1 = nullptr, char* out2 = nullptr,
                                    char* out3 = nullptr) const;

  // Step 4: -2 when one of the required texts is absent or empty.
  std::optional<int> Obrigatorios(std::initializer_list<const char*> textos) const;

  // Step 5: port discovery when no port is known (0 when none is found), then the port
  // check (-1 when the port is unusable).
  std::optional<int> PreparaPorta() const;

  // Step 5, then step 3 for an FI export that has a QM4400 counterpart: the model is known
  // only once the port was searched, so the family is chosen after it, alike at every call.
  std::optional<int> PreparaPortaFI() const;

  // Query step 5: clears ST1 and ST2 and, when Retorno is "1", re-creates RETORNO.TXT (-8).
  std::optional<int> PreparaConsulta() const;

  // A text output: into RETORNO.TXT with its terminator when Retorno is "1", else into
  // `out` (with its terminator) when the caller gave a buffer.
  void EscreveTexto(char* out, std::string_view texto) const;

  // The common exits, with the export's name.
  int Saida(int resultado) const;
  int SaidaConsulta(int resultado) const;
  int SaidaSemStatus(int resultado) const;

 private:
  const char* nome_;
};

// An operation the model does not have: -11, extended error "26", through the common exit.
int OperacaoIndisponivel(const QuadroExport& q);

// Builds a "Parametros: " line: name=value pairs separated by ", ".
std::string Parametros(std::initializer_list<std::pair<const char*, std::string_view>> pares);

}  // namespace kestro
