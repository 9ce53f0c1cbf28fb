// Terminal-server hook: no terminal server exists here, so every forwarded call is
// reported as an operation that is not available, never as done.
#include "link/terminal_server.h"

#include "link/transport.h"

namespace kestro {

int ChamaTerminalServer(int, char*, char*, char*, int, const char*,
                        std::initializer_list<std::string_view>) {
  DefineErroExtendido("26");
  Status().ST2 |= 0x01;
  return kOperacaoIndisponivel;
}

int ChamaTerminalServer(int kind, char* out1, char* out2, char* out3, int count,
                        const char* code, const std::vector<std::string>&) {
  return ChamaTerminalServer(kind, out1, out2, out3, count, code,
                             std::initializer_list<std::string_view>{});
}

}  // namespace kestro

KESTRO_EXPORT int Kestro_QM4406_LeituraSoftwareBasico(int kind, char* out1, char* out2,
                                                      char* out3, int count, const char* code,
                                                      ...) {
  return kestro::ChamaTerminalServer(kind, out1, out2, out3, count, code, {});
}
