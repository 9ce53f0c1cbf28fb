// Printer control codes in stored texts turned into listing text, and the free-text writers
// that break a management report's or a voucher's text into 48-column lines.
#pragma once
#include <string>
#include <string_view>

namespace kestro {

// Expanded print shown as '_' between characters; output at most 8192 characters.
int Kestro_MFD_InterpretaControles(std::string& texto);
// Control codes dropped; at most 300 characters kept.
void Kestro_MFD_RetiraControles(std::string& texto);
// One free-text line made printable (at most 199 characters).
void Kestro_MFD_FiltraLinha(std::string& linha);
// '_' before each character and after the last.
void Kestro_MFD_Expande(std::string& texto);

// The marker written after every ninth free-text line.
inline constexpr std::string_view kLinhaMarcaTextoLivre = "N_Ã_O _É_  _D_O_C_U_M_E_N_T_O_   _F_I_S_C_A_L_";
static_assert(kLinhaMarcaTextoLivre.size() == 46);

int Kestro_MFD_GravaTextoLivre(const std::string& pasta, std::string_view texto);
int Kestro_MFD_GravaTextoOitoLinhas(const std::string& pasta, std::string_view texto);

}  // namespace kestro
