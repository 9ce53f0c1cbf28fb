// TDM merge of the fiscal-memory and detail-tape record files.
#include "main/mescla_tdm.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "platform/paths.h"

namespace kestro {
namespace {

using Arquivo = std::unique_ptr<FILE, int (*)(FILE*)>;

Arquivo Abre(const std::string& caminho, const char* modo) {
  return Arquivo(std::fopen(platform::ResolvePath(caminho).c_str(), modo), &std::fclose);
}

// Text lines of at most 1023 characters, as the record files are read.
std::optional<std::string> LeLinha(FILE* f) {
  char buffer[1024];
  if (std::fgets(buffer, sizeof buffer, f) == nullptr) return std::nullopt;
  return std::string(buffer);
}

bool Comeca(const std::string& linha, const char* prefixo) { return linha.rfind(prefixo, 0) == 0; }

// Reads up to and including the first E02 line, keeping the E01 and E02 lines.
void LeCabecalho(FILE* f, std::string& e01, std::string& e02) {
  while (auto linha = LeLinha(f)) {
    if (Comeca(*linha, "E01")) e01 = *linha;
    if (Comeca(*linha, "E02")) {
      e02 = *linha;
      return;
    }
  }
}

void Copia(std::string& destino, const std::string& origem, size_t pos, size_t n) {
  if (destino.size() >= pos + n && origem.size() >= pos + n) destino.replace(pos, n, origem, pos, n);
}

}  // namespace

std::string MesclaTDM(const std::string& pasta) {
  Arquivo mf = Abre(pasta + "MF.txt", "rb");
  if (!mf) return "Erro TDM (1).";
  Arquivo ato = Abre(pasta + "Ato.txt", "rb");
  if (!ato) return "Erro TDM (2).";
  Arquivo tdm = Abre(pasta + "TDM.txt", "wb");
  if (!tdm) return "Erro TDM (3).";

  std::string e01mf, e02mf, e01ato, e02ato;
  LeCabecalho(mf.get(), e01mf, e02mf);
  LeCabecalho(ato.get(), e01ato, e02ato);
  Copia(e01mf, e01ato, 95, 3);
  if (e01mf.size() >= 115) e01mf.replace(112, 3, "TDM");
  Copia(e01mf, e01ato, 115, 12);
  Copia(e01mf, e01ato, 127, 16);
  Copia(e02mf, e02ato, 72, 40);
  Copia(e02mf, e02ato, 112, 120);

  bool ok = std::fputs(e01mf.c_str(), tdm.get()) >= 0 && std::fputs(e02mf.c_str(), tdm.get()) >= 0;
  for (FILE* f : {mf.get(), ato.get()}) {
    while (auto linha = LeLinha(f)) {
      if (Comeca(*linha, "E01") || Comeca(*linha, "E02") || Comeca(*linha, "EAD")) continue;
      ok = ok && std::fputs(linha->c_str(), tdm.get()) >= 0;
    }
  }
  FILE* saida = tdm.release();
  ok = std::fclose(saida) == 0 && ok;
  return ok ? std::string() : "Erro TDM (3).";
}

}  // namespace kestro
