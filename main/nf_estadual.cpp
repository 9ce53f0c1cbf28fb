// Single state-programme file and the period texts.
#include "main/nf_estadual.h"

#include <cerrno>
#include <fstream>

#include "main/pastas_run.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace kestro {

bool GeraArquivoNFUnico(const std::string& destino, std::vector<EntradaRZ>& lista, std::string& mensagem,
                        const Assinador& assina, std::string& status, int& causa) {
  // Built before any step because both the copy failure and the signing failure report this same
  // text.
  const std::string copiar = "Erro ao copiar Ato.txt para " + NomeDe(destino);
  platform::WholeFile copia;
  causa = 0;
  // Takes the cause from CopyInto first, and falls back to the copy's lastError only when CopyInto
  // left 0.
  if (!copia.Open(destino) || !platform::CopyInto(CaminhoTemp("Ato.txt"), copia, &causa)) {
    if (causa == 0) causa = copia.lastError();
    mensagem = copiar;
    return false;
  }
  // Reads the temporary path because the copy has not yet taken the name destino.
  std::fstream f(copia.tempPath(), std::ios::in | std::ios::binary);
  if (!f) {
    causa = errno;
    mensagem = "Erro ao abrir (1)";
    return false;
  }
  // 150 bytes reach past the date, which runs from offset 127 to 134.
  char inicio[150];
  f.read(inicio, sizeof inicio);
  if (f.bad()) {
    causa = errno;
    mensagem = "Erro ao ler (1)";
    return false;
  }
  // A short file, such as a 149-byte Ato.txt, has no system error, so causa stays 0.
  if (f.gcount() < static_cast<std::streamsize>(sizeof inicio)) {
    mensagem = "Erro ao ler (2)";
    return false;
  }
  // Closed before signing, which then works on the same temporary copy.
  f.close();
  const auto assinado = AssinaEPoeNoLugar(copia, assina);
  if (!assinado) {
    causa = errno;
    mensagem = copiar;
    return false;
  }
  status = *assinado;
  // Only the first entry's date is replaced. With an empty list the date that was read is dropped.
  if (!lista.empty()) lista.front().dataMovimento.assign(inicio + 127, 8);
  return true;
}

// "20101225" gives "25/12/2010". A text shorter than 8 characters is returned unchanged.
std::string DataDia(const std::string& d) {
  if (d.size() < 8) return d;
  return d.substr(6, 2) + "/" + d.substr(4, 2) + "/" + d.substr(0, 4);
}

std::string AvisoDiaSemNome(const EntradaRZ& e) {
  // For "Data invalida" the raw date is shown; any other date is formatted and said to lie outside
  // 2000 to 2031.
  const bool invalida = e.textoErro == "Data invalida";
  return "reducao Z CRZ " + e.crz + " (COO " + e.coo + ") com data " +
         (invalida ? e.dataMovimento + " invalida" : DataDia(e.dataMovimento) + " fora de 2000 a 2031") +
         ": sem arquivo do dia";
}

std::string TextoPeriodo(const std::string& primeira, const std::string& ultima, int digitosAno,
                         const std::string& invalida) {
  // A period is named only when both dates share year and month.
  if (primeira.size() < 8 || ultima.size() < 8) return invalida;
  // A period over two months, or over the same month of two years, has no such text.
  if (primeira.substr(0, 6) != ultima.substr(0, 6)) return invalida;
  // With 2 digits the year starts at offset 2, so "2010" becomes "10". Any other value keeps all
  // four digits, so "20101215" to "20101226" gives "15-26/12/2010".
  const size_t ano = digitosAno == 2 ? 2 : 0;
  return primeira.substr(6, 2) + "-" + ultima.substr(6, 2) + "/" + ultima.substr(4, 2) + "/" +
         ultima.substr(ano, 4 - ano);
}

}  // namespace kestro
