// Helpers of the FI exports with logic of their own: texts of digits and fixed widths,
// sending a composed command, the tax-rate field and the coupon opened automatically.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/tabela_export.h"

namespace kestro {
// The firmware version text of the link state (four characters).
std::string_view VersaoFirmwareECF();
}  // namespace kestro

namespace kestro::fi {

// The digits of a text (nullptr: none).
std::string SoDigitos(const char* texto);
// Kestro_Util_FormataValor into a string of exactly `largura` digits.
std::string Valor(std::string_view texto, int largura, int decimais);
// Cut or padded on the right to `largura`.
std::string Largura(std::string_view texto, size_t largura, char preenche = ' ');
inline std::string Texto(const char* t) { return t != nullptr ? t : ""; }
std::string Esc(uint8_t byte);

// A composed command goes through the shared command buffer, which it must fit.
bool CabeNoBuffer(const std::string& comando);
// Sends with Kestro_Comunic_EnviarCmdECF; the result is also the last result.
int EnviaImpressao(const std::string& comando, bool espera);
// Sends a query with Kestro_Comunic_EnviarCmdSemImpressao; the result is also the last one.
int EnviaConsulta(const std::string& comando, int esperado);

// The two-character tax-rate field of an item sale, or -3 (ST2 bit 0x10) when a four-digit
// rate is not programmed. `vendeItem`: the length counted before the non-digits go and the
// field taken from the first two characters.
std::optional<int> CampoAliquota(const char* aliquota, bool vendeItem, std::string& campo);

// Opens the coupon before an item when the printer shows none open; then the port steps.
std::optional<int> AberturaAutomatica(const QuadroExport& q);

// The printer's date and time, six characters each, read as Kestro_FI_DataHoraImpressora
// reads them (but never into RETORNO.TXT).
std::optional<std::pair<std::string, std::string>> LeDataHora();
// The first COO of the day and the current COO, read as Kestro_FI_COO reads them.
std::optional<std::pair<std::string, std::string>> LeCOO();
// Fields joined as answer fields are (Kestro_Util_ConcatenaCampo), the last separator removed.
std::string Junta(const std::vector<std::string>& campos);

// The table cache as read from the printer (read once when it never was).
void GaranteTabelas();
// The payment form's index 1 to 16 in the tables; the "DINHEIRO" index when the name is
// missing or not found.
int IndiceForma(const char* nome);
// The form allows a linked non-fiscal voucher (its entry is marked 'V').
bool FormaPermiteVinculado(int indice);

// The payment-form entries of the "Ex" layout (each ended by the separator): the 16 slots
// with the printer's and the driver's amounts, then the received amount and the change.
// Reads the counters register as cached.
std::vector<std::string> EntradasFormas();

// After an item answered ":+": UltimoItem, the unit back to "un", no long description.
void RegistraItem();

// After a tax rate was programmed: the rates read again when the printer took it, the
// programming's ST1, ST2 and error kept.
void ReleAliquotas(bool aceita);

}  // namespace kestro::fi
