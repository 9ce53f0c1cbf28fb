// The printers' configuration as the command families set it: the process-wide template of
// 40 positions (MascaraConfiguracao, 'X' keeps a position) filled position by position and
// sent with ESC 0xE4, the QM4400's form of 20 positions, and the commands that set one
// position at once and read it back from the configuration register.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/export_frame.h"

namespace kestro {

// The template's width at a position that may be set, 0 for any other position: the FI
// family's positions, and the FIR family's (6, 12, 18 and 27).
int LarguraConfiguracao(int32_t posicao);
int LarguraConfiguracaoFIR(int32_t posicao);
// Writes at `posicao` (advanced to the field's last position) the value as the setter's row
// of the table of arguments read it, zero-filled to the field ("5" in two positions is
// "05"): 0 for a position that may not be set; -2, the template unchanged, when no row read
// a value; else 1.
int DefineConfiguracao(int32_t* posicao, const std::optional<std::string>& lido,
                       int (*largura)(int32_t) = LarguraConfiguracao);
// Sends the whole template (ESC 0xE4 and 40 positions) and resets it, whatever the outcome;
// enters and leaves through the common exit as the sending export `nome`.
int EnviaConfiguracao(const char* nome = "Kestro_Cmd_Config_IF");

// The QM4400's 20 positions with `valor` at `posicao` (1-based), the rest 'X'; sent as a
// query; an answer ':' 0xE4 "00" refreshes the configuration register. Leaves through q's
// exit: the send's result, or 0 (ST2 incremented) for any other answer.
int EnviaConfiguracaoQM4400(const QuadroExport& q, int posicao, std::string_view valor,
                            bool atualizaSempre);
// The other models: ESC 0xE4 with `valor` at `posicao` and 'X' elsewhere, sent as a query;
// the configuration register is read again and a position that does not show the value
// increments ST2. Leaves through q's exit with the send's result.
int ComandoConfiguracao(const QuadroExport& q, int posicao, const std::string& valor);

}  // namespace kestro
