// The terminal-server forwarding hook. There is no terminal server on this platform: the
// hook reports the operation as not available (-11, extended error "26") so that no export
// claims work it did not do.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>
#include "platform/export.h"

inline constexpr int kOperacaoIndisponivel = -11;

namespace kestro {
// The hook as the exports call it: output kind, up to three output buffers, the argument
// count, the function code and the export's input arguments as texts.
int ChamaTerminalServer(int kind, char* out1, char* out2, char* out3, int count,
                        const char* code, std::initializer_list<std::string_view> arguments);
int ChamaTerminalServer(int kind, char* out1, char* out2, char* out3, int count,
                        const char* code, const std::vector<std::string>& arguments);
}  // namespace kestro

KESTRO_EXPORT int Kestro_QM4406_LeituraSoftwareBasico(int kind, char* out1, char* out2,
                                                      char* out3, int count, const char* code,
                                                      ...);
