// Record files E1.txt to E13.txt (no E3) written from a prepared image reader.
#include "images/registros_imagem.h"

#include <optional>

#include "images/arquivo_registro.h"
#include "images/hora_arquivo.h"
#include "images/lmf.h"

namespace kestro {
namespace {

// Writes every line that proxima gives into the file, each as n bytes. After a failed
// write the list is still run to its end without writing, so that its iterator is back
// at its start for whatever comes next.
template <class Proxima>
int GravaLista(const ContextoRegistros& contexto, const char* nome, size_t n, Proxima proxima) {
  ArquivoRegistro arquivo;
  if (!arquivo.Abre(contexto.pasta + nome)) {
    while (proxima()) {
    }
    return kErroAbrirArquivo;
  }
  bool ok = true;
  while (std::optional<std::string> linha = proxima())
    if (ok) ok = arquivo.Grava(*linha, n);
  if (!ok) return kErroGravarArquivo;
  return arquivo.Fecha() ? kRegistroGravado : kErroGravarArquivo;
}

// A table list by index 0, 1, 2, … until the first none.
template <class PorIndice>
auto PorIndices(PorIndice porIndice) {
  return [porIndice, i = 0]() mutable { return porIndice(i++); };
}

// A single line as a list of one.
auto Unica(std::string linha) {
  return [linha = std::optional<std::string>(std::move(linha))]() mutable {
    std::optional<std::string> proxima = std::move(linha);
    linha.reset();
    return proxima;
  };
}

}  // namespace

int GravaRegistroE01(Lmf& leitor, ContextoRegistros& contexto) {
  const std::string e01 = leitor.RegistroE01();
  // The 145-character form keeps the decimals and drops the two versions; the
  // 166-character form drops the decimals.
  const std::string linha = contexto.variante
                                ? e01.substr(0, 145) + "\r\n"
                                : e01.substr(0, 112) + e01.substr(114, 54) + "\r\n";
  return GravaLista(contexto, "E1.txt", linha.size(), Unica(linha));
}

int GravaRegistroE02(Lmf& leitor, ContextoRegistros& contexto) {
  const std::string linha = leitor.RegistroE02();
  contexto.grandeTotalSubstituto = linha.substr(252, 18);
  return GravaLista(contexto, "E2.txt", 274, Unica(linha));
}

int GravaRegistroE04(Lmf& leitor, ContextoRegistros& contexto) {
  const std::string substituto = contexto.grandeTotalSubstituto;
  return GravaLista(contexto, "E4.txt", 114, PorIndices([&](int i) {
                      std::optional<std::string> linha = leitor.RegistroE04(i);
                      // No grand total recorded at registration: the current one.
                      if (linha && (*linha)[94] == '?') linha->replace(94, 18, substituto);
                      return linha;
                    }));
}

int GravaRegistroE05(Lmf& leitor, ContextoRegistros& contexto) {
  return GravaLista(contexto, "E5.txt", 84, PorIndices([&](int i) { return leitor.RegistroE05(i); }));
}

int GravaRegistroE06(Lmf& leitor, ContextoRegistros& contexto) {
  return GravaLista(contexto, "E6.txt", 78, PorIndices([&](int i) { return leitor.RegistroE06(i); }));
}

int GravaRegistroE07(Lmf& leitor, ContextoRegistros& contexto) {
  return GravaLista(contexto, "E7.txt", 64, PorIndices([&](int i) { return leitor.RegistroE07(i); }));
}

int GravaRegistroE08(Lmf& leitor, ContextoRegistros& contexto) {
  return GravaLista(contexto, "E8.txt", 80, PorIndices([&](int i) { return leitor.RegistroE08(i); }));
}

int GravaRegistroE09(Lmf& leitor, ContextoRegistros& contexto) {
  return GravaLista(contexto, "E9.txt", 67, [&] { return leitor.RegistroE09(); });
}

int GravaRegistroE10(Lmf& leitor, ContextoRegistros& contexto) {
  return GravaLista(contexto, "E10.txt", 86, [&] { return leitor.RegistroE10(); });
}

int GravaRegistroE11(Lmf& leitor, ContextoRegistros& contexto) {
  ArquivoRegistro arquivo;
  if (!arquivo.Abre(contexto.pasta + "E11.txt")) return kErroAbrirArquivo;
  std::string data = "00000000", hora = "000000";
  DataHoraArquivo(arquivo.CaminhoEscrita(), data, hora);
  leitor.DefineDataHoraE11(data, hora);
  if (!arquivo.Grava(leitor.RegistroE11(), 138)) return kErroGravarArquivo;
  return arquivo.Fecha() ? kRegistroGravado : kErroGravarArquivo;
}

int GravaRegistroE12(Lmf& leitor, ContextoRegistros& contexto, const CampoIntervalo& primeiro,
                     const CampoIntervalo& segundo) {
  // Every run starts from the top with a clear selection: an empty range or a list cut
  // short in one run must not empty E12 and E13 of the runs after it.
  leitor.IniciaExecucao();
  return GravaLista(contexto, "E12.txt", 103,
                    [&] { return leitor.RegistroE12(primeiro, segundo); });
}

int GravaRegistroE13(Lmf& leitor, ContextoRegistros& contexto) {
  const bool variante = contexto.variante;
  return GravaLista(contexto, "E13.txt", variante ? 72 : 74, [&] {
    std::optional<std::string> linha = leitor.RegistroE13();
    if (linha && variante) {
      // A rate code (7 characters, no blank) loses its slot number; the others two blanks.
      const std::string codigo = linha->substr(52, 7);
      linha->erase(codigo.find(' ') == std::string::npos ? 52 : 57, 2);
    }
    return linha;
  });
}

int GravaRegistrosImagem(Lmf& leitor, ContextoRegistros& contexto, const CampoIntervalo& primeiro,
                         const CampoIntervalo& segundo) {
  int resultado = kRegistroGravado;
  const auto anota = [&resultado](int r) {
    if (resultado == kRegistroGravado && r != kRegistroGravado) resultado = r;
  };
  anota(GravaRegistroE12(leitor, contexto, primeiro, segundo));
  anota(GravaRegistroE01(leitor, contexto));
  anota(GravaRegistroE02(leitor, contexto));
  anota(GravaRegistroE04(leitor, contexto));
  anota(GravaRegistroE05(leitor, contexto));
  anota(GravaRegistroE06(leitor, contexto));
  anota(GravaRegistroE07(leitor, contexto));
  anota(GravaRegistroE08(leitor, contexto));
  anota(GravaRegistroE09(leitor, contexto));
  anota(GravaRegistroE10(leitor, contexto));
  anota(GravaRegistroE11(leitor, contexto));
  anota(GravaRegistroE13(leitor, contexto));
  return resultado;
}

}  // namespace kestro
