// The listing's document frame: owner header, title lines with the counters, the stored
// message, the authentication line and the printer footers that hand over item 995.
#pragma once
#include <string>
#include <string_view>

namespace kestro {

void Kestro_MFD_IniciaTitulos();
// Separator, then the title line (date-time, summer-time mark, counters label and texts).
void Kestro_MFD_CabecalhoCCF(std::string_view titulo, const std::string& pasta);
void Kestro_MFD_CabecalhoGNF(std::string_view titulo, const std::string& pasta);
void Kestro_MFD_CabecalhoGNFCOO(std::string_view coo, std::string_view gnf, std::string_view titulo,
                                const std::string& pasta);
void Kestro_MFD_CabecalhoCOO(std::string_view titulo, const std::string& pasta);
void Kestro_MFD_LinhasPromocionais(const std::string& pasta);
int Kestro_MFD_CabecalhoProprietario(const std::string& pasta);
// 48 columns: five groups of eight hexadecimal digits between blanks.
void Kestro_MFD_LinhaAutenticacao(std::string& out, std::string_view cnpj, int coo,
                                  std::string_view dataHora);
// `valor`: the grand-total digits (or empty); the older footer removes its commas in place.
void Kestro_MFD_RodapeDocumento(const std::string& pasta, std::string& valor, std::string_view dataHora);
void Kestro_MFD_RodapeDocumentoAntigo(const std::string& pasta, std::string& valor,
                                      std::string_view dataHora);

}  // namespace kestro
