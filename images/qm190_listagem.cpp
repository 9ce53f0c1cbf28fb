// Listings of the QM190 family and of QM270T, and the listing exports of QM190 and QM270R.
#include "images/qm190_listagem.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "images/antigos_util.h"
#include "images/conversores_antigos.h"
#include "images/hora_arquivo.h"

namespace kestro {
namespace {

constexpr char kSeparador[] = "------------------------------------------------\n";


// A record made entirely of 0xFF ends the written area.
bool TodoFF(const uint8_t* r, size_t n) {
  return std::all_of(r, r + n, [](uint8_t b) { return b == 0xFF; });
}

// Either of the top two bits of the hour byte prints 'V'. The hour itself is printed masked with
// 0x3F.
char Verao(uint8_t hora) { return (hora & 0xC0) != 0 ? 'V' : ' '; }

// The BCD bytes of a sum, for the listing's amount form.
std::string Bcd7(int64_t v) {
  // Two decimal digits go into each byte, with the low digits in the last byte. For example, 12345
  // gives 00 00 00 00 01 23 45.
  std::string b(7, '\0');
  for (int i = 6; i >= 0; --i) {
    const int dois = static_cast<int>(v % 100);
    b[static_cast<size_t>(i)] = static_cast<char>((dois / 10) << 4 | (dois % 10));
    v /= 100;
  }
  return b;
}

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Gera must run Contagem before Usuarios and Principal. Contagem sets the record count, the user
// count, CRZ and CRO. Usuarios in turn sets prestadores_, which Blocos reads.
class Listagem {
 public:
  Listagem(const ImagemAntiga& img, ArquivoSaida& out, const VarianteListagem& v)
      : img_(img), out_(out), v_(v) {}

  void Gera() {
    const std::string serial = UltimoDaArea(img_, 16, 256, 8);
    const std::string versao = UltimoDaArea(img_, 256, 768, 4);
    Cabecalho();
    const std::tm agora = HoraLocalAtual();
    char quando[64];
    std::strftime(quando, sizeof quando, "%d/%m/%Y %H:%M", &agora);
    const std::string data = quando;
    Out(data + "           GNF:       COO:      \n");
    Out(v_.qm270t ? "  L E I T U R A   M E M Ó R I A   F I S C A L \n\n"
                  : "  L E I T U R A   M E M O R I A   F I S C A L \n\n");
    Contagem();
    Usuarios();
    Out("  Data    Hora          Venda Bruta    CRO   CRZ\n");
    if (!v_.qm270t) Out(kSeparador);
    Principal();
    Out("                -------------------\n");
    Out("          TOTAL ");
    // The subtotal is printed as the last TOTAL. The period total is then printed by copying
    // periodo_ into subtotal_, which is the first argument the printer takes.
    Out(Kestro_Util_ImprimeTotal(subtotal_, periodo_, usuarios_));
    Out("================================================\n");
    Out("  TOTAL PERIODO ");
    subtotal_ = periodo_;
    Out(Kestro_Util_ImprimeTotal(subtotal_, periodo_, usuarios_));
    Out(std::string(v_.marca) + versao + v_.marcaFim);
    Out(std::string(v_.rodapeECF) + serial + "\n");
    Out(data + "\n");
  }

 private:
  void Out(const std::string& t) { out_.EscreveTexto(t); }

  const uint8_t* Fiscal(int i) const {
    // Fiscal records have a fixed size per variant and start at 8192. Registro can return null,
    // and callers check for it.
    return img_.Registro(8192 + v_.tamanhoFiscal * static_cast<size_t>(i), v_.tamanhoFiscal);
  }

  // The two header lines of a user record (QM270T: of an entry); the second only when
  // it shows something.
  void LinhasUsuario(const uint8_t* u, bool sempreSegunda = false) {
    // A null record prints blank 48-character lines. Otherwise the two lines come from offsets 16
    // and 64.
    const std::string l1 = u ? Imprimiveis(u + 16, 48) : std::string(48, ' ');
    const std::string l2 = u ? Imprimiveis(u + 64, 48) : std::string(48, ' ');
    Out(l1 + "\n");
    if (sempreSegunda || !SoBrancos(l2)) Out(l2 + "\n");
  }

  void Cabecalho() {
    const uint8_t* ultimo = nullptr;
    // The user area from 768 to 8192 is scanned, and the last record before the first unreadable
    // or 0xFF-led one is kept. When there is none, two blank lines are printed.
    for (size_t p = 768; p + v_.tamanhoUsuario <= 8192; p += v_.tamanhoUsuario) {
      const uint8_t* u = img_.Registro(p, v_.tamanhoUsuario);
      if (u == nullptr || u[0] == 0xFF) break;
      ultimo = u;
    }
    LinhasUsuario(ultimo, ultimo == nullptr);
  }

  void Contagem() {
    // Counting stops at the first all-0xFF record. CRZ and CRO come from the last record, as
    // 16-bit big-endian values at bytes 7 and 9.
    for (int i = 0; i < v_.limite; ++i) {
      const uint8_t* r = Fiscal(i);
      if (r == nullptr || TodoFF(r, v_.tamanhoFiscal)) break;
      ++registros_;
      if (r[v_.byteTipo] == kTipoUsuario) ++cadastros_;
      crz_ = Kestro_Util_Le16BE(r + 7);
      cro_ = Kestro_Util_Le16BE(r + 9);
    }
    if (v_.qm270t) {
      Out(Formata("Contador de Reducoes           (CRZ) =   %04u\n", crz_));
      Out(Formata("Cont. Reinício de Operações    (CRO) =   %04u\n\n", cro_));
    } else {
      Out(Formata("Contador de Reduçöes           (CRZ) =   %04u\n", crz_));
      Out(Formata("Cont. Reinício de Operaçöes    (CRO) =   %04u\n\n", cro_));
    }
    Out("            Relação dos Usuários\n");
  }

  void Usuarios() {
    if (cadastros_ == 0) {
      Out("\n");
      return;
    }
    // Fiscal records are walked from newest to oldest while the user-area offset steps back from
    // the last user record. QM190 numbers users counting down, and QM270T counts up.
    int c = cadastros_;
    int carregado = cro_;
    int numero = 1;
    size_t offset = 768 + v_.tamanhoUsuario * static_cast<size_t>(c - 1);
    for (int i = registros_ - 1; i >= 0 && c != 0; --i) {
      const uint8_t* r = Fiscal(i);
      if (r[0] == 0 || TodoFF(r, v_.tamanhoFiscal) || r[v_.byteTipo] != kTipoUsuario) continue;
      Out(v_.qm270t ? Formata("Usuario  %d\n", numero++) : Formata("Usuário %u\n", static_cast<unsigned>(c)));
      // The year prints as hex with a century prefix: 0x08 gives 2008 and 0x97 gives 1997.
      Out(Formata("%02x/%02x/%04x %02x:%02x%c", r[0], r[1], r[2] < 0x95 ? 0x2000 | r[2] : 0x1900 | r[2],
            r[3] & 0x3F, r[4], Verao(r[3])));
      const int cro = Kestro_Util_Le16BE(r + 9);
      Out(Formata("        CRO=%04d", carregado));
      // The variation is the difference from the previous CRO. For example, with cro_ 12 and a
      // newest user record at CRO 9, this prints "CRO=0012  Variação=0003", and the next older
      // record is then compared against 9.
      Out(Formata("  Variação=%04d\n", carregado - cro));
      carregado = cro;
      const uint8_t* u = img_.Registro(offset, v_.tamanhoUsuario);
      LinhasUsuario(u);
      if (v_.qm270t) {
        prestadores_ = 0;
        // Up to 8 service providers follow the user in 112-byte steps. The first 0xFF ends them,
        // and prestadores_ keeps the last number shown.
        for (int k = 1; k <= 8 && u != nullptr && u[112 * k] != 0xFF; ++k) {
          Out(kSeparador);
          Out(Formata("Prestador de Serviço %u\n", static_cast<unsigned>(k)));
          LinhasUsuario(u + 112 * k);
          prestadores_ = k;
        }
      }
      --c;
      offset -= v_.tamanhoUsuario;
      Out("\n");
    }
  }

  void Taxas(const uint8_t* r) {
    std::vector<std::pair<uint8_t, uint8_t>> codigoS, codigoT;
    std::vector<const uint8_t*> totalS, totalT;
    for (int k = 0; k < 16; ++k) {
      // Totals are 7 bytes each from offset 64, and the codes are byte pairs from 176. The first
      // total starting with 0xFF ends the slots. Codes of 100 and above are S codes, stored minus
      // 100.
      const uint8_t* total = r + 64 + 7 * k;
      if (total[0] == 0xFF) break;
      const uint8_t b0 = r[176 + 2 * k], b1 = r[177 + 2 * k];
      if (b0 >= 100) {
        codigoS.emplace_back(static_cast<uint8_t>(b0 - 100), b1);
        totalS.push_back(total);
      } else {
        codigoT.emplace_back(b0, b1);
        totalT.push_back(total);
      }
    }
    const auto entrada = [&](char letra, const std::pair<uint8_t, uint8_t>& c, const uint8_t* t) {
      return Formata("%c%02d,%02d =", letra, c.first, c.second) + Kestro_Util_ImprimeValorBCD(t, 7);
    };
    const size_t nS = codigoS.size(), nT = codigoT.size();
    for (size_t i = 0; i < 16;) {
      if (i < nS) {
        Out(entrada('S', codigoS[i], totalS[i]));
      } else if (i < nT) {
        Out(entrada('T', codigoT[i], totalT[i]));
        ++i;
      } else {
        break;
      }
      if (i < 16) {
        if (i < nT) {
          Out("  " + entrada('T', codigoT[i], totalT[i]));
        } else if (i + 1 < nS && i < 15) {
          Out("  " + entrada('S', codigoS[i + 1], totalS[i + 1]));
          ++i;
        }
      }
      Out("\n");
      ++i;
    }
  }

  void TaxaBloco(const uint8_t* bloco, int k) {
    const uint8_t b0 = bloco[56 + 2 * k], b1 = bloco[57 + 2 * k];
    if (b0 == 0xFF) {
      // An empty slot prints 23 blanks, which keeps the columns aligned.
      Out(std::string(23, ' '));
      return;
    }
    const bool s = b0 >= 100;
    Out(Formata("%c%02u,%02u =", s ? 'S' : 'T', static_cast<unsigned>(s ? b0 - 100 : b0), static_cast<unsigned>(b1)) +
        Kestro_Util_ImprimeValorBCD(bloco + 35 + 7 * k, 7));
  }

  void Blocos(const uint8_t* r) {
    // The user's block comes first, then one block per provider, at most 10 in all, each 62 bytes
    // from offset 18. A zero total prints only the VB line.
    for (int g = 0; g <= prestadores_ && g < 10; ++g) {
      const uint8_t* b = r + 18 + 62 * g;
      const int64_t total = Kestro_Util_SomaValoresBCD8(b);
      Out(g == 0 ? std::string("Usuário                      VB= ")
                 : Formata("Prestador de Serviço %u       VB= ", static_cast<unsigned>(g)));
      Out(Kestro_Util_ImprimeValorBCD(U(Bcd7(total)), 7) + "\n");
      if (total == 0) continue;
      Out("  Canc =" + Kestro_Util_ImprimeValorBCD(b + 28, 7) + "       I =" + Kestro_Util_ImprimeValorBCD(b, 7) +
          "\n  Desc =" + Kestro_Util_ImprimeValorBCD(b + 21, 7) + "       F =" +
          Kestro_Util_ImprimeValorBCD(b + 7, 7) + "\n");
      TaxaBloco(b, 0);
      Out("       N =" + Kestro_Util_ImprimeValorBCD(b + 14, 7) + "\n");
      TaxaBloco(b, 1);
      Out("  ");
      TaxaBloco(b, 2);
      Out("\n");
    }
  }

  void Principal() {
    for (int i = 0; i < v_.limite; ++i) {
      const uint8_t* r = Fiscal(i);
      if (r == nullptr || TodoFF(r, v_.tamanhoFiscal)) break;
      // Records whose first byte is zero are skipped. A currency or user record after the first
      // one closes the running subtotal with a TOTAL line.
      if (r[0] == 0) continue;
      const uint8_t tipo = r[v_.byteTipo];
      if (i != 0 && (tipo == kTipoMoeda || tipo == kTipoUsuario)) {
        Out("                -------------------\n");
        Out("          TOTAL ");
        Out(Kestro_Util_ImprimeTotal(subtotal_, periodo_, usuarios_));
        subtotal_.Zera();
      }
      if (tipo == kTipoUsuario) ++usuarios_;
      Out(Formata("%02x/%02x/%02x %02x:%02x:%02x%c  ", r[0], r[1], r[2], r[3] & 0x3F, r[4], r[5], Verao(r[3])));
      const size_t versao = v_.qm270t ? 12 : 16;
      // Types below 0xA0 are reductions, and the amount stored at byteTipo is printed and added to
      // the subtotal.
      if (tipo < 0xA0) {
        Out(Kestro_Util_ImprimeValorBCD(r + v_.byteTipo, 7));
        subtotal_.SomaBCD(r + v_.byteTipo, 7);
      } else if (tipo == kTipoVersao) {
        Out("ATUAL.VERS " + std::string(reinterpret_cast<const char*>(r + versao), 4) + "\n");
      } else if (tipo == kTipoUsuario) {
        Out("CADASTR USUARIO\n");
      } else if (v_.qm270t && tipo == kTipoPrestador) {
        Out(" CAD PREST SERV\n");
      } else if (tipo == kTipoMoeda) {
        Out("ALTERACAO MOEDA\n");
      } else if (tipo == kTipoDesconexao) {
        Out("MF DESCONECTADA");
      } else {
        Out("I.F. REINICIADA");
      }
      const unsigned cro = Kestro_Util_Le16BE(r + 9), crz = Kestro_Util_Le16BE(r + 7);
      // CRO and CRZ are printed for reductions and disconnection records, and a QM270T restart is
      // marked with '#'.
      if (tipo < 0xA1 || tipo == kTipoDesconexao)
        Out(Formata(v_.qm270t && tipo == kTipoReinicio ? " # %4d  %4d\n" : "   %4d  %4d\n", cro, crz));
      if (tipo >= 0xA0) continue;
      if (v_.qm270t) {
        Blocos(r);
        continue;
      }
      Out("  Canc =" + Kestro_Util_ImprimeValorBCD(r + 50, 7) + "       I =" + Kestro_Util_ImprimeValorBCD(r + 29, 7) +
          "\n  Desc =" + Kestro_Util_ImprimeValorBCD(r + 43, 7) + "       F =" +
          Kestro_Util_ImprimeValorBCD(r + 22, 7) + "\nAc/IOF =" + Kestro_Util_ImprimeValorBCD(r + 57, 7) +
          "       N =" + Kestro_Util_ImprimeValorBCD(r + 36, 7) + "\n");
      Taxas(r);
    }
  }

  const ImagemAntiga& img_;
  ArquivoSaida& out_;
  const VarianteListagem& v_;
  int registros_ = 0, cadastros_ = 0, usuarios_ = 0, prestadores_ = 0;
  unsigned crz_ = 0, cro_ = 0;
  TotalDecimal subtotal_{18}, periodo_{18};
};

// The QM190 and QM270R variants differ only in the model text of their mark line.
const VarianteListagem kListagemQM190{208, 15, 5001, 112, false,
                                      "KESTRO AUTOMAÇÄO               QM190 VERSÄO:", "\n",
                                      "ECF:                               NFab:"};
const VarianteListagem kListagemQM270R{208, 15, 5001, 112, false,
                                       "KESTRO AUTOMAÇÄO               QM270R VERSÄO:", "\n",
                                       "ECF:                               NFab:"};

}  // namespace

bool GeraListagemFamilia(const char* imagem, const char* listagem, const VarianteListagem& v) {
  ImagemAntiga img;
  ArquivoSaida out;
  // The image and output are opened with the areas of the chosen variant. The result is what
  // closing the output returns.
  if (!AbreImagemESaida(imagem, listagem, img, out, v.qm270t ? kAreasQM270T : kAreasQM190)) return false;
  Listagem(img, out, v).Gera();
  return out.Fecha();
}

}  // namespace kestro

using namespace kestro;

KESTRO_EXPORT int ConvertBin2Txt_QM190(const char* imagem, const char* listagem) {
  // The result is 1 when the listing was written and closed, and 0 otherwise.
  return GeraListagemFamilia(imagem, listagem, kListagemQM190) ? 1 : 0;
}

KESTRO_EXPORT int ConvertBin2Txt_QM270R(const char* imagem, const char* listagem) {
  return GeraListagemFamilia(imagem, listagem, kListagemQM270R) ? 1 : 0;
}

KESTRO_EXPORT int Kestro_LeituraConversaoMemoriaFiscal_QM190(const char* nome, const char* imagem) {
  std::string listagem;
  // The result is 0 when no listing name can be built from the inputs.
  return NomeListagem(nome, imagem, listagem) ? ConvertBin2Txt_QM190(imagem, listagem.c_str()) : 0;
}

KESTRO_EXPORT int Kestro_LeituraConversaoMemoriaFiscal_QM270R(const char* nome, const char* imagem) {
  std::string listagem;
  return NomeListagem(nome, imagem, listagem) ? ConvertBin2Txt_QM270R(imagem, listagem.c_str()) : 0;
}
