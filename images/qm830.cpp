// QM830: record files (the QM190 family's converter with the QM830 row) and its narrow
// listing with three groups per reduction and the discount area.
#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "images/antigos_util.h"
#include "images/conversores_antigos.h"
#include "images/hora_arquivo.h"
#include "images/qm190_registros.h"

namespace kestro {
namespace {

// Start of the discount area. The slot for fiscal record index i is the 32 bytes at kDescontos +
// 32 * i, and TotaisQM830 and Principal index it the same way.
constexpr size_t kDescontos = 0xCD300;

constexpr Faixa kZ01[] = {{82, 33}};
constexpr Faixa kZ02[] = {{45, 14}, {233, 40}};
constexpr Faixa kZ04[] = {{45, 30}, {89, 24}};
constexpr Faixa kZ05[] = {{45, 38}};
constexpr Faixa kZ06[] = {{45, 28}};
constexpr Faixa kZ07[] = {{55, 8}};
constexpr Faixa kZ09[] = {{45, 20}};
constexpr Faixa kZ11[] = {{45, 92}};
constexpr Faixa kZ12[] = {{45, 57}};
constexpr Faixa kZ13[] = {{45, 8}, {60, 13}};

// Pairs each record type with a number and one of the kZ tables above. E03, E08 and E10 have no
// entry.
const TiposFamilia kTiposQM830{
    {"E01", 168, kZ01}, {"E02", 272, kZ02}, {"E04", 112, kZ04}, {"E05", 82, kZ05},
    {"E06", 76, kZ06},  {"E07", 62, kZ07},  {"E09", 65, kZ09},  {"E11", 136, kZ11},
    {"E12", 101, kZ12}, {"E13", 72, kZ13},
};

// A reduction holds three 36-byte groups from byte 18, so group 2 ends at byte 125 of the 128-byte
// record. Within a group, bytes 0 and 1 are labels, 2–5 are two 2-byte rate codes, 6/12/18 start
// F/I/N, and 24/30 start the values for the two rates.
const uint8_t* Grupo(const uint8_t* r, int g) { return r + 18 + 36 * g; }

// Builds 18 totals in a fixed order: F1–F3, I1–I3, N1–N3, three DT, then six rate totals. For
// example, I2 is Grupo(r, 1) + 12, which is r + 66.
std::vector<TotalE13> TotaisQM830(const ImagemAntiga& img, const uint8_t* r, int indice) {
  std::vector<TotalE13> t;
  const char* const nomes[] = {"F", "I", "N"};
  for (int n = 0; n < 3; ++n)
    for (int g = 0; g < 3; ++g) t.push_back({nomes[n] + std::to_string(g + 1), Grupo(r, g) + 6 + 6 * n});
  const uint8_t* descontos = img.Registro(kDescontos + 32 * static_cast<size_t>(indice), 32);
  // When the discount slot cannot be read, each DT entry carries a null pointer rather than being
  // dropped, so the count stays at 18.
  for (int g = 0; g < 3; ++g) t.push_back({"DT", descontos ? descontos + 6 * g : nullptr});
  // k walks the three groups two slots at a time. For k = 3, the group is 1, the code is at grupo
  // + 4 and the value at grupo + 30, and the name is "04" followed by the five code characters.
  for (int k = 0; k < 6; ++k) {
    const uint8_t* grupo = Grupo(r, k / 2);
    const uint8_t* codigo = grupo + 2 + 2 * (k % 2);
    char c[5];
    Kestro_Util_CodigoAliquota_QM830(c, codigo[0], codigo[1]);
    t.push_back({Numero(static_cast<unsigned>(k + 1), 2) + std::string(c, 5), grupo + 24 + 6 * (k % 2)});
  }
  return t;
}

const ModeloFamilia kModeloQM830{
    "QM830", kFiscalQM830, 92, 54, 38, 50, VarianteCliche::QM830, 6, 8, 13, {},
    std::string_view(":\x1B\xF0", 3),
    {{true, 105, 16, 3}, {true, 47, 4, 275}, {true, 53, 4, 283}, {true, 57, 6, 297}, {true, 63, 6, 291}},
    {257, 0, 765}, &kTiposQM830, TotaisQM830, 0, "Erro ao abrir arquvo ", true};

// The end mark of the fiscal records is six 0xFF bytes at the start of a record.
bool SeisFF(const uint8_t* r) {
  for (int i = 0; i < 6; ++i)
    if (r[i] != 0xFF) return false;
  return true;
}

// If either of the top two bits of the hour byte is set, the record is marked 'V'.
char Verao(uint8_t hora) { return (hora & 0xC0) != 0 ? 'V' : ' '; }

// Printing with %02x shows the BCD bytes as decimal digits, and masking the hour drops the flag
// bits. For example, bytes 03 02 05 98 30 print as "03/02/05 18:30V".
std::string DataHora(const uint8_t* r) {
  return Formata("%02x/%02x/%02x %02x:%02x%c", r[0], r[1], r[2], r[3] & 0x3F, r[4], Verao(r[3]));
}

// The counters only grow, so Gera should run once per object. Contagem must run before Usuarios,
// which uses usuarios_, cro_ and ultimoLido_. subtotal_ and periodo_ carry over from Principal
// into the closing totals.
class ListagemQM830 {
 public:
  ListagemQM830(const ImagemAntiga& img, ArquivoSaida& out) : img_(img), out_(out) {}

  void Gera() {
    const std::string serial = UltimoDaArea(img_, 16, 256, 8), versao = UltimoDaArea(img_, 256, 768, 4);
    // Keeps the offset of the last 92-byte user record before a 0xFF first byte or an unreadable
    // slot. A usuario_ of 0 means no user, since users start at 768.
    for (size_t p = 768; p + 92 <= 8192; p += 92) {
      const uint8_t* u = img_.Registro(p, 92);
      if (u == nullptr || u[0] == 0xFF) break;
      usuario_ = p;
    }
    const uint8_t* u = usuario_ ? img_.Registro(usuario_, 92) : nullptr;
    Linhas(u);
    char quando[64];
    const std::tm agora = HoraLocalAtual();
    // The time is taken once so that the header and the closing stamp agree.
    std::strftime(quando, sizeof quando, "%d/%m/%Y %H:%M", &agora);
    Out(std::string(quando) + "  GNF:      COO:      \n");
    Out("      LEITURA DA MEMÓRIA FISCAL\n\n");
    Contagem();
    Out("         RELAÇÃO DOS USUÁRIOS\n");
    if (usuarios_ == 0) Out("\n");
    Usuarios();
    Out("  DATA    HORA   VENDA BRUTA  CRO  CRZ\n");
    Out("--------------------------------------\n");
    Principal();
    Out("           -----------------\n");
    // Closes the last run of reductions, which Principal has not yet printed.
    Out("VENDA BRUTA" + Kestro_Util_ImprimeTotal(subtotal_, periodo_, contagem_));
    Out("======================================\n");
    subtotal_ = periodo_;
    Out("V.B.PERIODO" + Kestro_Util_ImprimeTotal(subtotal_, periodo_, contagem_));
    Out("KESTRO VUZIDOVUR  ECF-PDV QM830  V" + versao + "\n");
    Out("ECF:       OPERAD:       NFAB:" + serial + "\n");
    std::strftime(quando, sizeof quando, "%d/%m/%y %H:%M", &agora);
    Out(std::string(quando) + "\n");
  }

 private:
  void Out(const std::string& t) { out_.EscreveTexto(t); }

  // Prints two 38-character lines taken from user bytes 16 and 54. The second line is skipped when
  // it is all blanks, and both are blank without a user.
  void Linhas(const uint8_t* u) {
    const std::string l1 = u ? Imprimiveis(u + 16, 38) : std::string(38, ' ');
    const std::string l2 = u ? Imprimiveis(u + 54, 38) : std::string(38, ' ');
    Out(l1 + "\n");
    if (!SoBrancos(l2)) Out(l2 + "\n");
  }

  // Fiscal record i is the 128 bytes at 8192 + 128 * i. The result is null past the image.
  const uint8_t* Fiscal(int i) const { return img_.Registro(8192 + 128 * static_cast<size_t>(i), 128); }

  // ultimoLido_ includes records whose first byte is 0, even though they are not counted. cro_
  // comes from bytes 8–9 of the last record that is not empty.
  void Contagem() {
    for (int i = 0; i < 6500; ++i) {
      const uint8_t* r = Fiscal(i);
      if (r == nullptr || SeisFF(r)) break;
      ultimoLido_ = i;
      if (r[0] == 0) continue;
      if (r[12] == kTipoUsuario) ++usuarios_;
      cro_ = Kestro_Util_Le16BE(r + 8);
    }
  }

  // Walks backward, summing reductions into sub until a user event, which then prints the sales
  // made after it. For example, with cro_ = 5 and a stored CRO of 2, cro is 3 and VARIAC is 5 − 3
  // + 1 = 3.
  void Usuarios() {
    int c = usuarios_;
    int carregado = cro_;
    size_t usuario = usuario_;
    TotalDecimal sub(16), periodo(16);
    for (int i = ultimoLido_; i >= 0 && c != 0; --i) {
      const uint8_t* r = Fiscal(i);
      // Indices up to ultimoLido_ were already read by Contagem, so r is not null here.
      if (r[0] == 0 || SeisFF(r)) continue;
      if (r[12] < 0xA0) {
        sub.SomaBCD(r + 12, 6);
        continue;
      }
      if (r[12] != kTipoUsuario) continue;
      const int cro = Kestro_Util_Le16BE(r + 8) + 1;
      Out(DataHora(r) + Formata("1º.CRO=%04d", cro) + Formata(" VARIAC=%04d\n", carregado - cro + 1));
      carregado = cro;
      Linhas(usuario ? img_.Registro(usuario, 92) : nullptr);
      Out("VENDA BRUTA = " + Kestro_Util_ImprimeTotal(sub, periodo, usuarios_));
      --c;
      sub.Zera();
      // Steps back one 92-byte user record for the next event, and falls to 0 (no user) below the
      // first record at 768.
      usuario = usuario >= 768 + 92 ? usuario - 92 : 0;
    }
  }

  // A group counts as written if any byte from 6 to 35 is neither 0x00 nor 0xFF, or if either
  // label byte is a letter.
  static bool GrupoEscrito(const uint8_t* g) {
    for (int b = 6; b < 36; ++b)
      if (g[b] != 0x00 && g[b] != 0xFF) return true;
    return std::isalpha(g[0]) || std::isalpha(g[1]);
  }

  std::string Taxa(const uint8_t* g, int k) const {
    const uint8_t* codigo = g + 2 + 2 * k;
    if (codigo[0] == 0xFF) return std::string(21, ' ');
    return Formata("T%02X,%02X =", codigo[0], codigo[1]) + Kestro_Util_ImprimeValorBCD(g + 24 + 6 * k, 6);
  }

  // Each currency change or user event after index 0 closes the running subtotal with its own
  // VENDA BRUTA line before its own row.
  void Principal() {
    for (int i = 0; i < 6500; ++i) {
      const uint8_t* r = Fiscal(i);
      if (r == nullptr || SeisFF(r)) break;
      if (r[0] == 0) continue;
      const uint8_t tipo = r[12];
      if (i != 0 && (tipo == kTipoMoeda || tipo == kTipoUsuario)) {
        Out("           -----------------\n");
        Out("VENDA BRUTA" + Kestro_Util_ImprimeTotal(subtotal_, periodo_, contagem_));
        subtotal_.Zera();
      }
      if (tipo == kTipoUsuario) ++contagem_;
      Out(DataHora(r));
      if (tipo < 0xA0) {
        Out(Kestro_Util_ImprimeValorBCD(r + 12, 6));
        subtotal_.SomaBCD(r + 12, 6);
      } else if (tipo == kTipoUsuario) {
        Out("CADASTR USUAR\n");
      } else if (tipo == kTipoMoeda) {
        Out("MUDANÇA MOEDA\n");
      } else if (tipo == kTipoDesconexao) {
        Out("DESCONEXÃO MF");
      } else if (tipo == kTipoVersao) {
        Out("ATUALZ VERSÃO " + std::string(reinterpret_cast<const char*>(r + 13), 4) + "\n");
      } else {
        Out("ECF REINICIAD");
      }
      // Supplies the CRO and CRZ counts, and the newline for the DESCONEXÃO text.
      if (tipo < 0xA1 || tipo == kTipoDesconexao)
        Out(Formata(" %4d %4d\n", Kestro_Util_Le16BE(r + 8), Kestro_Util_Le16BE(r + 6)));
      // Only reductions list their groups. The discount slot uses the same index i, and zeros are
      // shown when it cannot be read.
      if (tipo >= 0xA0) continue;
      const uint8_t* descontos = img_.Registro(kDescontos + 32 * static_cast<size_t>(i), 32);
      const uint8_t zeros[6] = {};
      for (int g = 0; g < 3; ++g) {
        const uint8_t* x = Grupo(r, g);
        if (!GrupoEscrito(x)) continue;
        Out(std::string{static_cast<char>(x[0]), ' ', static_cast<char>(x[1]), ' ', '\n'});
        Out("    DT =" + Kestro_Util_ImprimeValorBCD(descontos ? descontos + 6 * g : zeros, 6) + " F =" +
            Kestro_Util_ImprimeValorBCD(x + 6, 6) + "\n");
        Out(Taxa(x, 0) + " I =" + Kestro_Util_ImprimeValorBCD(x + 12, 6) + "\n");
        Out(Taxa(x, 1) + " N =" + Kestro_Util_ImprimeValorBCD(x + 18, 6) + "\n");
      }
    }
  }

  const ImagemAntiga& img_;
  ArquivoSaida& out_;
  size_t usuario_ = 0;
  int usuarios_ = 0, contagem_ = 0, ultimoLido_ = -1, cro_ = 0;
  TotalDecimal subtotal_{16}, periodo_{16};
};

}  // namespace
}  // namespace kestro

using namespace kestro;

KESTRO_EXPORT int MontaRegistros_QM830(const char* imagem, const char* saida, const char* pasta,
                                       int tdm, int curto) {
  // The test sees 0 here on success and 1 when the image cannot be opened.
  return MontaRegistrosFamilia(kModeloQM830, imagem, saida, pasta, tdm, curto);
}

KESTRO_EXPORT int ConvertBin2Txt_QM830(const char* imagem, const char* listagem) {
  ImagemAntiga img;
  ArquivoSaida out;
  // The result is 0 when the image or the listing cannot be opened, and 1 only after the listing
  // has been written and closed.
  if (!AbreImagemESaida(imagem, listagem, img, out, kAreasQM830)) return 0;
  ListagemQM830(img, out).Gera();
  return out.Fecha() ? 1 : 0;
}

KESTRO_EXPORT int Kestro_LeituraConversaoMemoriaFiscal_QM830(const char* nome, const char* imagem) {
  std::string listagem;
  // In the test, the name "Leitura.bin" with image "MF.bin" gives the listing "Leitura.txt". The
  // result is 0 when no listing name can be made.
  return NomeListagem(nome, imagem, listagem) ? ConvertBin2Txt_QM830(imagem, listagem.c_str()) : 0;
}
