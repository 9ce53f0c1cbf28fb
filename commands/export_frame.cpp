// The export frame shared by the command families.
#include "commands/export_frame.h"

#include <cstring>

#include "link/config_view.h"
#include "link/port_discovery.h"
#include "link/terminal_server.h"
#include "link/transport.h"
#include "link/transport_log.h"

namespace kestro {

// Both lines are written only when logging is on. The parameters line is added only when the
// caller passed one.
QuadroExport::QuadroExport(const char* nome, std::string_view parametros) : nome_(nome) {
  if (!LogLigado()) return;
  std::string linha = "Entrada da Funcao ";
  linha += nome;
  LogTexto(linha.c_str());
  if (!parametros.empty()) LogTexto(std::string(parametros).c_str());
}

std::optional<int> QuadroExport::TerminalServer(const HookTerminal& hook,
                                                std::initializer_list<std::string_view> argumentos,
                                                char* out1, char* out2, char* out3) const {
  // The hook runs only when the export has a function code and TerminalServer is "1". Otherwise
  // nullopt lets the export carry on down its normal road.
  if (hook.codigo == nullptr || !cfg::Um(cfg::TerminalServer())) return std::nullopt;
  return ChamaTerminalServer(hook.saidas, out1, out2, out3, hook.contagem, hook.codigo,
                             argumentos);
}

std::optional<int> QuadroExport::Obrigatorios(std::initializer_list<const char*> textos) const {
  for (const char* t : textos)
    if (Kestro_Util_ParametroAusente(t)) return -2;
  return std::nullopt;
}

// With no port selected, discovery runs once. If it still finds none the result is 0, not -1, and
// the port check is never reached.
std::optional<int> QuadroExport::PreparaPorta() const {
  if (PortaSelecionada() == 0) {
    Kestro_Util_IniciaECF();
    if (PortaSelecionada() == 0) return 0;
  }
  if (Kestro_Util_ErroPorta()) return -1;
  return std::nullopt;
}

std::optional<int> QuadroExport::PreparaPortaFI() const {
  if (auto r = PreparaPorta()) return r;
  // The model check must follow PreparaPorta: the model is only known after a port has been found.
  if (ModeloQM4400()) return OperacaoIndisponivel(*this);
  return std::nullopt;
}

int OperacaoIndisponivel(const QuadroExport& q) {
  DefineErroExtendido("26");
  // Only bit 0x01 of ST2 is set; any bits already there are kept, unlike PreparaConsulta, which
  // zeroes ST2.
  Status().ST2 |= 0x01;
  return q.SaidaSemStatus(kOperacaoIndisponivel);
}

std::optional<int> QuadroExport::PreparaConsulta() const {
  Status().ST1 = 0;
  Status().ST2 = 0;
  // Both status bytes are cleared before the Retorno check, so a -8 exit still leaves them zero.
  if (cfg::Um(cfg::Retorno()) && !Kestro_Comunic_CriaArquivoRetorno()) return -8;
  return std::nullopt;
}

void QuadroExport::EscreveTexto(char* out, std::string_view texto) const {
  if (cfg::Um(cfg::Retorno())) {
    // The text goes to RETORNO.TXT without its terminator; the one-byte write of "" adds the zero
    // byte. `out` is then ignored.
    Kestro_Comunic_EscreverRetorno(texto.data(), texto.size());
    Kestro_Comunic_EscreverRetorno("", 1);
    return;
  }
  if (out == nullptr) return;
  // `out` must hold texto.size() + 1 bytes, because the terminator is written after the text.
  std::memcpy(out, texto.data(), texto.size());
  out[texto.size()] = '\0';
}

int QuadroExport::Saida(int resultado) const { return Kestro_Util_SaidaFuncao(resultado, nome_); }
int QuadroExport::SaidaConsulta(int resultado) const {
  return Kestro_Util_SaidaFuncaoConsulta(resultado, nome_);
}
int QuadroExport::SaidaSemStatus(int resultado) const {
  return Kestro_Util_SaidaFuncaoSemStatus(resultado, nome_);
}

// Example: {{"a","1"},{"b","2"}} gives "Parametros: a=1, b=2". An empty list gives "Parametros: "
// with nothing after it.
std::string Parametros(std::initializer_list<std::pair<const char*, std::string_view>> pares) {
  std::string linha = "Parametros: ";
  bool primeiro = true;
  for (const auto& [nome, valor] : pares) {
    if (!primeiro) linha += ", ";
    primeiro = false;
    linha += nome;
    linha += '=';
    linha += valor;
  }
  return linha;
}

}  // namespace kestro
