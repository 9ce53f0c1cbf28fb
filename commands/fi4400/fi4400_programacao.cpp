// FI4400 programming: a tax rate, the payment forms in the free slots, the operator.
#include <cstring>
#include <vector>

#include "commands/fi/fi_comum.h"
#include "commands/fi4400/fi4400_exports.h"
#include "commands/fi4400/fi4400_quadro.h"
#include "link/char_maps.h"
#include "link/register_caches.h"

using namespace kestro;
using namespace kestro::fi4400;

#include "commands/fi4400/fi4400_define.h"
#include "commands/fi4400/fi4400_programacao.inc"
#include "commands/fi4400/fi4400_fim.h"

KESTRO_EXPORT int Kestro_FI4400_ProgramaAliquota(const char* Aliquota, int Tipo) {
  const LinhaExport& l = kKestro_FI4400_ProgramaAliquota;
  if (auto r = Entrada4400<&Kestro_FI4400_ProgramaAliquota>(l, Aliquota, Tipo)) return *r;
  // A programmed rate is for good and the slots are few: the table refused a text that is no
  // rate ("18,5" is 1850, digits alone its four digits).
  const std::string aliquota = NoCampo(Lido(l.nome, 0, Aliquota, Tipo).value_or(""), 4);
  const std::string cmd = Esc(0xDC, std::string(Tipo != 0 ? "S" : "I") + aliquota);
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  const int r = Consulta(cmd, 12, 0xDC);
  const bool aceita = r == 1 && Respondeu(0xDC);
  if (!aceita) Status().ST2 |= 0x01;
  fi::ReleAliquotas(aceita);
  // The common exit, so that a rate the printer refused is reported.
  return Saida(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_ProgramaFormasPagamento(const char* FormaPagamento) {
  const LinhaExport& l = kKestro_FI4400_ProgramaFormasPagamento;
  if (auto r = Entrada4400<&Kestro_FI4400_ProgramaFormasPagamento>(l, FormaPagamento)) return *r;
  // Each piece that a ';' ends is a name; text after the last ';' is not.
  std::vector<std::string> nomes;
  const std::string lista = FormaPagamento;
  for (size_t inicio = 0, fim; nomes.size() < 16 && (fim = lista.find(';', inicio)) !=
                                                       std::string::npos;
       inicio = fim + 1)
    nomes.push_back(lista.substr(inicio, fim - inicio));
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  fi::GaranteTabelas();
  const TabelasProgramadasECF& t = TabelasProgramadas();
  std::vector<std::string> novos;
  for (const std::string& nome : nomes) {
    if (nome.empty() || nome.size() >= 21) continue;
    std::string procurado = Direita(nome, 21);
    Kestro_Util_ConverteNome(procurado.data(), procurado.size(), 1);
    bool programado = false;
    for (const auto& existente : t.nomesFormasPagamento)
      programado = programado || std::memcmp(existente.data(), procurado.data(), 21) == 0;
    if (!programado) novos.push_back(nome);
  }
  std::vector<int> livres;
  for (int s = 0; s < kEntradasTabela; ++s)
    if (std::string_view(t.nomesFormasPagamento[static_cast<size_t>(s)].data(), 21) ==
        std::string(21, ' '))
      livres.push_back(s);
  if (livres.empty()) return 0;
  // Only the free slots are programmed; names beyond them are not taken. A slot the printer
  // refused stops the list: no later name goes into a table with a hole before it.
  bool todos = novos.size() <= livres.size();
  for (size_t i = 0; i < novos.size() && i < livres.size(); ++i) {
    if (auto r = Quadro(l).PreparaPorta()) return *r;
    const std::string cmd =
        Esc(0xDE, std::to_string(livres[i] + 51) + Direita(ParaImpressora(novos[i]), 21));
    if (Consulta(cmd, kRespostaFormaQM4400, 0xDE) != 1 || !Respondeu(0xDE)) {
      todos = false;
      break;
    }
  }
  Kestro_Comunic_LerTabelas();
  Kestro_Comunic_CriaTotalizadoresPadrao();
  LogSaida(l);
  return todos ? 1 : 0;
}

KESTRO_EXPORT int Kestro_FI4400_ProgramaOperador(const char* Operador) {
  const LinhaExport& l = kKestro_FI4400_ProgramaOperador;
  if (auto r = Entrada4400<&Kestro_FI4400_ProgramaOperador>(l, Operador)) return *r;
  const std::string cmd = Esc(0xDD, Direita(Texto(Operador), 26));
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  // The common exit, so that an operator the printer refused is reported.
  return Saida(l, Imprime(cmd, false));
}
