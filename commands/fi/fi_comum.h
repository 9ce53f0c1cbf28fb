// Helpers of the FI exports with logic of their own: texts of digits and fixed widths,
// sending a composed command, the tax-rate field and the coupon opened automatically.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/tabela_export.h"
#include "link/tax_rate_answers.h"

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

// The two-character tax-rate field of an item sale, from exactly the forms its row takes:
// "II", "FF" and "NN" as they stand; "T" and the letter of a slot 1 to 16, named by its
// letter ("TA", "tA"), by its index of one to three digits, or by a programmed rate of four
// digits or with two decimals ("1800", "18,00", "7.50"). Anything else, -3 (ST2 bit 0x10)
// and nothing sent.
std::optional<int> CampoAliquota(const char* aliquota, std::string& campo);

// A department sale's discount less its surcharge, in cents, as decimal text ('-' first for
// a surcharge): the two amounts as the table's readers took them ("" none).
std::string DescontoDepartamento(std::string_view acrescimo, std::string_view desconto);
// The 12 digits of a linked voucher's amount: the caller's as the table's reader took it,
// when above zero; else the one kept from the last payment that allows a voucher (empty
// when none was kept).
std::string ValorVinculado(std::string_view lido);
// The whole units of a quantity as its row read it (thousandths when `fracionaria`), or
// nothing when it is not whole: the one-line forms take only whole units, so a sale goes
// there only with the quantity the long form would have sold.
std::optional<std::string> UnidadesInteiras(const std::string& lido, bool fracionaria);
// The interval of a fiscal-memory reading, its two first arguments as the rows of
// `exportacao` read them: dates as ddmmyy (ddmmyyyy loses its century), or reduction
// counters as six digits (each field keeps its width, so that "1" and "10" do not go out as
// "11" and "0"), the start not after the end. Nothing, with the log lines and the exit line
// naming `saida`, when it is not one.
std::optional<std::pair<std::string, std::string>> IntervaloLeitura(const char* exportacao,
                                                                    bool porData,
                                                                    const char* inicio,
                                                                    const char* fim,
                                                                    const char* saida);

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
// The payment form's index 1 to 16 in the tables: the "DINHEIRO" index when the name is
// missing, 0 when it is not programmed (the letter '@', for the printer to decide).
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

// The programmed rates of a tax-rate answer laid out as `ra` says, one item of six
// characters each on every model: 'S' (a service-tax rate) or 'T', the entry's type
// character and its four digits. Nothing when the answer has no marker.
std::optional<std::string> AliquotasComIndice(std::string_view resposta, const RespostaAliquotas& ra);

// The printer took the last command: it answered and reported no error.
bool Aceito(int resultado);

// The type digit and the 12 characters of a discount or surcharge on the total, from its
// value as the table's reader took it: '$' an amount ("1" and 12 digits with two decimals),
// otherwise a percentage ("0", 4 digits with two decimals and eight zeros, or the zeros
// first with `zerosAntes`); a surcharge ('A' or 'a') raises the digit by 2.
std::string AcrescimoDesconto(const char* acrescimoDesconto, const char* tipo,
                              std::string_view valor, bool zerosAntes = false);

// Programs a list of payment-form names separated by ';' (at most 16, each cut to 17):
// names already in the tables go again into their own slot, the others into the free
// slots ("PAGAMENTO TIPO") in order; `envia` sends one (slot 0 to 15, the name as given,
// whether it was found in the tables) and tells whether the printer took it. 1, or 0 when
// the free slots were not enough or a slot was refused (the names after it not sent).
int ProgramaFormas(const char* formas, bool (*envia)(size_t slot, const std::string& nome,
                                                    bool cadastrada));

// The authentication document is in the printer: the status request with the document-check
// mark, through the family's own state query. 1 when it is, else 0.
int VerificaDocumento(const QuadroExport& q, int (*estado)(int16_t*, int16_t*, int16_t*));

// The extended error text (ErroExtendidoOk when empty), at most three characters, terminated.
void CopiaErroExtendido(char* saida);

}  // namespace kestro::fi
