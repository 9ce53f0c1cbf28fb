// The PT8800 settings (ConfiguracaoPT8800) as the family reads them: from the store each time
// an operation needs them, so a setter's change takes effect at the next operation.
#pragma once
#include <string>

namespace kestro::pt8800 {

inline constexpr const char* kGeral = "PT8800\\GERAL";
inline constexpr const char* kProduto = "PT8800\\PRODUTO";
inline constexpr const char* kConvenio = "PT8800\\CONVENIO";
inline constexpr const char* kUsuario = "PT8800\\USUARIO";

// A value of SOFTWARE\KESTRO\ + chave, read as applications read it
// (Kestro_Registry_RetornaValor): empty when missing, and empty while Retorno is "1".
std::string LeValor(const char* chave, const char* valor);

}  // namespace kestro::pt8800
