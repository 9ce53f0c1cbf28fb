// Join of record files: E1.txt to E21.txt, missing ones skipped, complete lines only.
#include "mfd/arquivo_geral.h"

#include <string>

#include "mfd/arquivo_registro.h"
#include "mfd/rastreio.h"
#include "platform/paths.h"

KESTRO_EXPORT int Kestro_MFD_MontaArquivoGeral(const char* pasta, const char* nome) {
  if (pasta == nullptr || nome == nullptr) return kestro::kErroAbrirArquivo;
  const std::string base = std::string(pasta) + "\\";
  const std::string alvo = base + nome;
  platform::RemoveFile(alvo);
  kestro::SlotArquivo slot;
  if (kestro::Kestro_Util_AbreArquivo(alvo.c_str(), slot) != 1) {
    kestro::mfd::Rastreio("ERRO: ABRIR ARQUIVO", 4);
    return kestro::kErroAbrirArquivo;
  }
  for (int k = 1; k <= 21; ++k) {
    const std::string registro = base + "E" + std::to_string(k) + ".txt";
    if (kestro::Kestro_Util_AnexaArquivo(registro.c_str(), slot) == 0) {
      // A target that could not take every line is not a joined file.
      kestro::Kestro_Util_FechaArquivo(slot);
      platform::RemoveFile(alvo);
      return kestro::kErroAbrirArquivo;
    }
  }
  kestro::Kestro_Util_FechaArquivo(slot);
  return 1;
}
