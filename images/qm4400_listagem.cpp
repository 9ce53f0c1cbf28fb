// The QM4400 fiscal-memory listing, in the style of the printer's own reading.
#include <array>
#include <cstdio>
#include <ctime>
#include <string>

#include "images/antigos_util.h"
#include "images/conversores_antigos.h"
#include "images/hora_arquivo.h"

namespace kestro {
namespace {

// 48 dashes, the listing's line width.
constexpr char kSeparador[] = "------------------------------------------------\n";
// Events start at byte 8192 of the image, 229 bytes each.
constexpr size_t kEventos = 8192, kTamanhoEvento = 229;
// At most 4541 event slots and 50 user records of 112 bytes from byte 768.
constexpr int kMaxEventos = 4541, kMaxUsuarios = 50;


// "dd/mm/yyyy hh:mm" and 'V' or a blank, from event-style bytes.
std::string DataHora(const uint8_t* b) {
  // Year bytes below 0x95 are 20xx and the rest 19xx, printed as hex so BCD shows as digits: bytes
  // 02 03 05 10 30 give "02/03/2005 10:30 "; bits 6 and 7 of the hour byte give the 'V' and are
  // masked off the hour.
  const unsigned ano = b[2] < 0x95 ? 0x2000u + b[2] : 0x1900u + b[2];
  return Formata("%02X/%02X/%04X %02X:%02X%c", b[0], b[1], ano, b[3] & 0x3F, b[4], (b[3] & 0xC0) != 0 ? 'V' : ' ');
}

// 16 integer digits in groups of three, ',' and two decimals; leading zeros blank.
std::string Total24(const TotalDecimal& t) {
  // For 000000000001234567 the integer digits 0000000000012345 give blanks up to the 1, a dot
  // before 345 and then ",67", 24 characters in all: 16 digits, five separators and three more; a
  // zero total still shows "0,00" because the units digit is always printed.
  const std::string d = t.Texto();  // 18 digits
  std::string out;
  bool visto = false;
  for (size_t i = 0; i < 16; ++i) {
    const bool unidade = i == 15;
    if (i > 0 && (16 - i) % 3 == 0) out += visto ? '.' : ' ';
    visto = visto || d[i] != '0' || unidade;
    out += visto ? d[i] : ' ';
  }
  return out + "," + d.substr(16, 2);
}

class ListagemQM4400 {
 public:
  ListagemQM4400(const ImagemAntiga& img, ArquivoSaida& out) : img_(img), out_(out) {}

  void Gera() {
    // Serial from eight-byte entries from byte 64, version from sixteen-byte entries from byte
    // 256.
    const std::string serial = UltimoDaArea(img_, 64, 64 + 8 * 40, 8);
    const std::string versao = UltimoDaArea(img_, 256, 256 + 16 * 10, 16);
    // Cabecalho must come first: it sets usuarios_, tabela_ and treinamento_, which the title and
    // Reinicios, Usuarios and Reducoes read.
    Cabecalho();
    char quando[64];
    const std::tm agora = HoraLocalAtual();
    std::strftime(quando, sizeof quando, "%d/%m/%Y %H:%M", &agora);
    Out(kSeparador);
    Out(std::string(quando) + "           GNF:       COO:      \n");
    Out(kSeparador);
    Out("  L E I T U R A   M E M Ó R I A   F I S C A L \n");
    Out(usuarios_ > 0 ? "\n" : "             T R E I N A M E N T O \n\n");
    // Contadores counts slots_ for the remaining-reductions line, and Reinicios fills totais_ and
    // periodos_ for Usuarios and Reducoes, so these four keep this order.
    Contadores();
    Reinicios();
    Usuarios();
    Reducoes();
    Out(Formata("Número de Reduções Restantes = %04u\n", static_cast<unsigned>(kMaxEventos - slots_)));
    // With 4541 slots, 4481 used leaves 0060 and no warning; 4482 used leaves 59 and adds it.
    if (kMaxEventos - slots_ < 60) {
      Out(kSeparador);
      Out("            MEMÓRIA EM  ESGOTAMENTO\n");
      Out("            INFORMAR AO CREDENCIADO\n");
      Out(kSeparador);
    }
    Versoes();
    Out(kSeparador);
    Out("KESTRO VUZIDOVUR   ECF-IF QM4400     VERSÃO:" + versao + "\n");
    Out("ECF:       Lj:       Opr:           FAB:" + serial + "\n");
    Out(std::string(quando) + "                              BR\n");
  }

 private:
  void Out(const std::string& t) { out_.EscreveTexto(t); }

  // A null record, like a 0xFF first byte, ends the walk in Eventos.
  const uint8_t* Evento(int i) const {
    return img_.Registro(kEventos + kTamanhoEvento * static_cast<size_t>(i), kTamanhoEvento);
  }
  template <class Fn>
  void Eventos(Fn f) {
    // Visits events in order up to kMaxEventos, stopping at the first missing record or one
    // starting with 0xFF; events with a zero first byte are still passed to f.
    for (int i = 0; i < kMaxEventos; ++i) {
      const uint8_t* e = Evento(i);
      if (e == nullptr || e[0] == 0xFF) return;
      f(e);
    }
  }

  void Cabecalho() {
    // First pass: the last user record before the first one starting with 0xFF, used for the two
    // header lines.
    const uint8_t* ultimo = nullptr;
    for (int i = 0; i < kMaxUsuarios; ++i) {
      const uint8_t* u = img_.Registro(768 + 112 * static_cast<size_t>(i), 112);
      if (u == nullptr || u[0] == 0xFF) break;
      ultimo = u;
    }
    // Second pass: the CRO at bytes 8-9 of each registration in order; 0xFFFF fills the unused
    // slots so a period only advances past the last registration if a CRO reaches 0xFFFF.
    tabela_.fill(0xFFFF);
    for (int i = 0; i < kMaxUsuarios; ++i) {
      const uint8_t* u = img_.Registro(768 + 112 * static_cast<size_t>(i), 112);
      if (u == nullptr) break;
      bool livre = false;
      // A record with any 0xFF byte from 16 to 111 ends the table; records with a zero first byte
      // are passed over without a slot.
      for (size_t b = 16; b < 112; ++b) livre = livre || u[b] == 0xFF;
      if (livre) break;
      if (u[0] != 0) tabela_[static_cast<size_t>(usuarios_++)] = Kestro_Util_Le16BE(u + 8);
    }
    const uint8_t* primeiro = img_.Registro(768, 112);
    // Reductions made before the first registration.
    treinamento_ = primeiro != nullptr && Kestro_Util_Le16BE(primeiro + 6) != 0;
    const std::string l1 = ultimo ? Imprimiveis(ultimo + 16, 48) : std::string(48, ' ');
    const std::string l2 = ultimo ? Imprimiveis(ultimo + 64, 48) : std::string(48, ' ');
    Out(l1 + "\n");
    // The second line prints only when it has non-blank text, or as blanks when there is no user
    // record at all.
    if (ultimo == nullptr || !SoBrancos(l2)) Out(l2 + "\n");
  }

  void Contadores() {
    const uint8_t* ultimo = nullptr;
    Eventos([&](const uint8_t* e) {
      // Every event counts as a used slot, including those with a zero first byte; the counters
      // come from the last event whose first byte is nonzero.
      ++slots_;
      if (e[0] != 0) ultimo = e;
    });
    const unsigned crz = ultimo ? Kestro_Util_Le16BE(ultimo + 6) : 0, cro = ultimo ? Kestro_Util_Le16BE(ultimo + 8) : 0;
    Out(Formata("Contador de Reduções (CRZ)                  %04u\n", crz));
    Out(Formata("Contador de Reinício de Operação (CRO)      %04u\n", cro));
  }

  void Reinicios() {
    Out("------------- REINICIO DE OPERAÇÃO -------------\n");
    Out("CRO     DATA     HORA      CRO    DATA     HORA\n");
    size_t periodo = 0;
    unsigned anterior = 0;
    bool meio = false;
    Eventos([&](const uint8_t* e) {
      if (e[0] == 0) return;
      const unsigned cro = Kestro_Util_Le16BE(e + 8);
      // An event whose CRO reaches the next registration's starts the next period and is not
      // summed; otherwise events with byte 14 below 0xA0 add their seven BCD bytes from 14 to the
      // current period's total.
      if (periodo < tabela_.size() && cro >= tabela_[periodo]) {
        ++periodo;
      } else if (e[14] < 0xA0) {
        totais_[periodo].SomaBCD(e + 14, 7);
      }
      // Only a change of CRO prints an entry, two per line: meio tells whether the left column is
      // already filled.
      if (cro != anterior) {
        Out(Formata("%04u ", cro) + DataHora(e) + (meio ? "\n" : "    "));
        meio = !meio;
      }
      anterior = cro;
    });
    // Ends a line left with only its left entry.
    if (meio) Out("\n");
    periodos_ = periodo;
  }

  void Usuarios() {
    Out("------------------- USUÁRIOS -------------------");
    size_t periodo = periodos_;
    bool algum = false;
    // User records from last to first, each paired with the period counting down from periodos_:
    // the newest takes the last period and its GT, and period 0 shows CRO 0xFFFF as 65535.
    for (int k = kMaxUsuarios - 1; k >= 0; --k) {
      const uint8_t* u = img_.Registro(768 + 112 * static_cast<size_t>(k), 112);
      if (u == nullptr || u[0] == 0xFF || u[0] == 0) continue;
      const unsigned cro = periodo > 0 ? tabela_[periodo - 1] : 0xFFFF;
      Out(Formata("\nUsuário: %2u           CRO:%04u ", static_cast<unsigned>(periodo), cro) + DataHora(u) + "\n");
      Out(Imprimiveis(u + 16, 48) + "\n");
      const std::string l2 = Imprimiveis(u + 64, 48);
      if (!SoBrancos(l2)) Out(l2 + "\n");
      Out("GT: " + Total24(totais_[periodo]) + "\n");
      if (periodo > 0) --periodo;
      algum = true;
    }
    // The training user shows the total of period 0, the reductions before the first registration.
    if (treinamento_) {
      Out("\nUsuário: Treinamento  \nGT: " + Total24(totais_[0]) + "\n");
      algum = true;
    }
    if (!algum) Out("\n");
  }

  void Cabecalhos() {
    Out("  CRZ    CRO    DATA      HORA  VENDA BRUTA( R$)\n");
    Out("DT=DESC.T CT=CANCELAM.T  DS=DESC.S CS=CANCELAM.S\n");
    Out(kSeparador);
  }

  void Taxas(const uint8_t* e) {
    int n = 0;
    // Two passes over up to 16 rates of seven bytes from byte 84: T rates first, codes below 100,
    // then S rates, printed less 100; a value starting with 0xFF ends each pass, and codes 105 and
    // 0 print as S05,00%.
    for (int servico = 0; servico < 2; ++servico)
      for (int k = 0; k < 16; ++k) {
        const uint8_t* valor = e + 84 + 7 * k;
        if (valor[0] == 0xFF) break;
        const uint8_t b0 = e[196 + 2 * k], b1 = e[197 + 2 * k];
        if ((b0 >= 100) != (servico == 1)) continue;
        Out(Formata(servico ? "S%02u,%02u%%=" : "T%02u,%02u%%=", static_cast<unsigned>(servico ? b0 - 100 : b0),
              static_cast<unsigned>(b1)) +
            Kestro_Util_ImprimeValorBCD(valor, 7) + (n % 2 == 0 ? "  " : "\n"));
        ++n;
      }
    // Closes a line left with one rate.
    if (n % 2 == 1) Out("\n");
  }

  void Reducoes() {
    Out("--------------- REDUÇÕES DIÁRIAS ---------------\n");
    if (treinamento_) {
      Out("         Modo Treinamento - Usuário 00\n");
      Cabecalhos();
    }
    size_t p = 0;
    Eventos([&](const uint8_t* e) {
      if (e[0] == 0) return;
      const unsigned cro = Kestro_Util_Le16BE(e + 8);
      if (e[14] < 0xA0) {
        const auto v = [&](size_t o) { return Kestro_Util_ImprimeValorBCD(e + o, 7); };
        Out(Formata("%06u %06u ", static_cast<unsigned>(Kestro_Util_Le16BE(e + 6)), cro) + DataHora(e) + "  " + v(14) + "\n");
        Out("     DT=" + v(21) + "       CT=" + v(35) + "\n     DS=" + v(28) + "       CS=" + v(42) +
            "\n     F =" + v(63) + "       I =" + v(70) + "\n     N =" + v(77) + "\n");
        Taxas(e);
        return;
      }
      // Any other event whose CRO equals the next registration's closes the section before it and
      // opens the next user's; the loop also covers registrations that share a CRO.
      while (p < tabela_.size() && cro == tabela_[p]) {
        if (p != 0) {
          Out("Total do Período        " + Total24(totais_[p]) + "\n" + kSeparador);
        } else if (treinamento_) {
          Out("Total Modo Treinamento  " + Total24(totais_[0]) + "\n" + kSeparador);
        }
        ++p;
        Out(Formata("            Modo Fiscal - Usuário %02u\n", static_cast<unsigned>(p)));
        Cabecalhos();
      }
    });
    // The last section's total: the current period's, or training's when no registration was
    // reached.
    Out(p != 0 ? "Total do Período        " + Total24(totais_[p]) : "Total Modo Treinamento  " + Total24(totais_[0]));
    Out(std::string("\n") + kSeparador);
  }

  void Versoes() {
    const uint8_t* inicial = img_.Registro(256, 16);
    // The initial version is the first four characters at 256; without that record four blanks
    // stand in.
    const std::string quatro = inicial ? std::string(reinterpret_cast<const char*>(inicial), 4) : std::string(4, ' ');
    Out("Versão do Software Básico Inicial: " + quatro + "\n");
    const uint8_t* segunda = img_.Registro(272, 16);
    if (segunda == nullptr || segunda[0] == 0xFF) return;
    Out("Alteração Versão Software Básico:\n");
    // Up to nine changes, 16 bytes each from 272, ending at the first 0xFF.
    for (size_t i = 0; i < 9; ++i) {
      const uint8_t* v = img_.Registro(272 + 16 * i, 16);
      if (v == nullptr || v[0] == 0xFF) break;
      Out("  " + std::string(reinterpret_cast<const char*>(v), 4) + "  " + DataHoraVersao(v) + "\n");
    }
  }

  // A version record keeps its date in bytes 4-6 and the hour and minute in 7-8.
  static std::string DataHoraVersao(const uint8_t* v) {
    const uint8_t b[5] = {v[4], v[5], v[6], v[7], v[8]};
    return DataHora(b);
  }

  const ImagemAntiga& img_;
  ArquivoSaida& out_;
  // CRO of each registration in order, as read by Cabecalho.
  std::array<uint16_t, kMaxUsuarios> tabela_{};
  // Index 0 holds the total before the first registration, index k the total of the period after
  // registration k.
  std::array<TotalDecimal, kMaxUsuarios + 1> totais_{};
  // usuarios_ counts registrations in tabela_; slots_ counts event slots used.
  int usuarios_ = 0, slots_ = 0;
  // Number of registrations the event walk passed, where Usuarios starts counting down.
  size_t periodos_ = 0;
  bool treinamento_ = false;
};

}  // namespace
}  // namespace kestro

using namespace kestro;

KESTRO_EXPORT int ConvertBin2Txt_QM4400(const char* imagem, const char* listagem) {
  // Returns 0 on success and 1 on failure, the reverse of the QM270T builder.
  constexpr int kEscrita = 0, kFalha = 1;
  ImagemAntiga img;
  ArquivoSaida out;
  if (!AbreImagemESaida(imagem, listagem, img, out, kAreasQM4400)) return kFalha;
  ListagemQM4400(img, out).Gera();
  return out.Fecha() ? kEscrita : kFalha;
}

KESTRO_EXPORT int Kestro_LeituraConversaoMemoriaFiscal_QM4400(const char* nome, const char* imagem) {
  std::string listagem;
  if (!NomeListagem(nome, imagem, listagem)) return 0;
  // NomeListagem derives the listing name; a conversion result of 0 becomes 1 here, anything else
  // 0.
  return ConvertBin2Txt_QM4400(imagem, listagem.c_str()) == 0 ? 1 : 0;
}
