// Test fixture of the older-model converters: fixed clocks, a printer-answer source
// that tests fill, and small readers of the record files.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "images/consultas_antigas.h"
#include "images/hora_arquivo.h"
#include "testing/files.h"
#include "testing/link_fixture.h"

namespace kestro {

class ConsultasFalsas : public ConsultasAntigas {
 public:
  std::optional<std::string> serie, cliche, grandeTotal, contadores;
  bool qm4400 = false;
  std::string e8, eb, ed;
  int chamadas = 0;

  std::optional<std::string> NumeroSerie() override { ++chamadas; return serie; }
  std::optional<std::string> Cliche() override { return cliche; }
  std::optional<std::string> GrandeTotal() override { return grandeTotal; }
  std::optional<std::string> Contadores() override { return contadores; }
  bool RespostasQM4400(std::string_view, std::string& a, std::string& b, std::string& c) override {
    ++chamadas;
    if (!qm4400) return false;
    a = e8;
    b = eb;
    c = ed;
    return true;
  }
};

// The driver's link fixture too, for the tests that bring a fake printer.
class AntigosTest : public testkit::LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    DefineFonteHoraAtual([] { return std::time_t(1202655600); });  // 10/02/2008 15:00
    // Created 10/02/2008 12:00:00 UTC, 09:00:00 in Brasília.
    DefineFonteHoraCriacao([](const std::string&) { return std::optional<std::time_t>(1202644800); });
    DefineConsultasAntigas(&consultas_);
  }
  void TearDown() override {
    DefineFonteHoraAtual({});
    DefineFonteHoraCriacao({});
    DefineConsultasAntigas(nullptr);
    LinkFixture::TearDown();
  }

  static std::vector<std::string> Linhas(const std::string& caminho) {
    const std::string t = testkit::ReadFile(caminho);
    std::vector<std::string> linhas;
    size_t inicio = 0;
    for (size_t p = t.find("\r\n"); p != std::string::npos; p = t.find("\r\n", inicio)) {
      linhas.push_back(t.substr(inicio, p - inicio));
      inicio = p + 2;
    }
    return linhas;
  }
  // The image with its fiscal area, from 8192 to the image's end, written to the last
  // byte and so without an end mark.
  static std::string AreaFiscalCheia(std::string imagem) {
    imagem.replace(8192, imagem.size() - 8192, imagem.size() - 8192, '\x11');
    return imagem;
  }
  static std::string Ouro(const std::string& nome) {
    return std::string(KESTRO_TESTDATA_DIR) + "/" + nome;
  }

  // A record file against its golden file (written instead with KESTRO_ATUALIZA_OURO).
  static void ConfereRegistros(const std::string& nome, const std::string& conteudo) {
    if (std::getenv("KESTRO_ATUALIZA_OURO") != nullptr) {
      testkit::WriteFile(Ouro(nome), conteudo);
      return;
    }
    EXPECT_EQ(conteudo, testkit::ReadFile(Ouro(nome))) << nome;
  }

  ConsultasFalsas consultas_;
};

}  // namespace kestro
