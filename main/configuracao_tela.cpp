// Settings record and VerificaRun of the main window.
#include "main/configuracao_tela.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "main/delta.h"
#include "main/linha_comando.h"
#include "main/pastas_run.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace kestro::ordalix {
namespace {

// Index 0 stands for no kind, so IndiceTipoBinario gives 0 both for an empty text and for any text
// that matches no kind.
constexpr const char* kTiposBinario[] = {"", "MF", "MFD", "TDM", "RZ"};
const std::string kArquivo = "Ordalix.ini";

// "%0<n>d" of an edit's whole number into the record. An edit that holds none (or one too
// wide for its field) gives the field's default: the window always closes.
void Campo(uint8_t* destino, int largura, const std::string& edit, const std::string& padrao) {
  long valor = 0;
  char texto[32];
  // snprintf returns the full length it would write, so a value too wide for the field is caught
  // here: "12345" at width 4 gives 5, not 4, and falls back to "9999". "17" at width 6 gives
  // "000017".
  if (!InteiroDe(edit, valor) || std::snprintf(texto, sizeof texto, "%0*ld", largura, valor) != largura) {
    InteiroDe(padrao, valor);
    std::snprintf(texto, sizeof texto, "%0*ld", largura, valor);
  }
  // Only the field's width is copied, with no terminator, because the record's fields sit back to
  // back.
  std::memcpy(destino, texto, static_cast<size_t>(largura));
}

void CampoData(uint8_t* destino, const Data& d) {
  char texto[16];
  // The remainders keep each part within its width, so the text is always exactly 8 characters:
  // {5, 3, 2010} gives "05032010".
  std::snprintf(texto, sizeof texto, "%02d%02d%04d", d.dia % 100, d.mes % 100, d.ano % 10000);
  std::memcpy(destino, texto, 8);
}

// The whole number of a digit field written without leading zeros; `padrao` when the field
// holds none.
std::string Edit(const uint8_t* origem, int largura, const std::string& padrao) {
  long valor = 0;
  // Leading zeros drop on the way back, so "0042" returns as "42".
  if (!InteiroDe(std::string(reinterpret_cast<const char*>(origem), static_cast<size_t>(largura)), valor))
    return padrao;
  return std::to_string(valor);
}

Data DataDe(const uint8_t* o, const Data& padrao) {
  long d = 0, m = 0, a = 0;
  const std::string t(reinterpret_cast<const char*>(o), 8);
  // If any of the three parts is not a number, the whole default date is returned instead of a
  // partial date.
  if (!InteiroDe(t.substr(0, 2), d) || !InteiroDe(t.substr(2, 2), m) || !InteiroDe(t.substr(4, 4), a))
    return padrao;
  return {static_cast<int>(d), static_cast<int>(m), static_cast<int>(a)};
}

}  // namespace

uint8_t CalculaVerificador(const uint8_t* dados, size_t n) {
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) x ^= dados[i];
  return x;
}

// Layout: bytes 0 and 1 hold the port and interval kind, 2–7 and 8–13 the COO range, 14–17 and
// 18–21 the CRZ range, 22–29 and 30–37 the dates, 38–45 the flags, and 46 the check byte.
RegistroConfiguracao CodificaConfiguracao(const ConfiguracaoTela& c) {
  const ConfiguracaoTela padrao;
  RegistroConfiguracao r{};
  r[0] = static_cast<uint8_t>(c.porta);
  // An interval kind of -1 is stored as 0xFF, and DecodificaConfiguracao reads it back through
  // int8_t as -1.
  r[1] = static_cast<uint8_t>(c.tipoIntervalo);
  Campo(&r[2], 6, c.cooIni, padrao.cooIni);
  Campo(&r[8], 6, c.cooFim, padrao.cooFim);
  Campo(&r[14], 4, c.crzIni, padrao.crzIni);
  Campo(&r[18], 4, c.crzFim, padrao.crzFim);
  CampoData(&r[22], c.dataIni);
  CampoData(&r[30], c.dataFim);
  r[38] = c.mfDownload;
  r[39] = c.mfTexto;
  r[40] = c.mfdDownload;
  r[41] = c.mfdTexto;
  r[42] = static_cast<uint8_t>(c.uf);
  r[43] = c.nf;
  r[44] = c.assina;
  r[45] = c.detalhe;
  // The check byte covers the plain bytes before delta coding, so reading must undo the delta
  // first (see DecodificaConfiguracao) before it can compare the byte.
  r[46] = CalculaVerificador(r.data(), 46);
  // As the test shows, each byte after the first becomes its difference from the plain byte before
  // it: {0x31, 0x31, 0x32} becomes {0x31, 0x00, 0x01}.
  CodificaDelta(r.data(), r.size());
  return r;
}

std::optional<ConfiguracaoTela> DecodificaConfiguracao(std::string_view armazenado) {
  if (armazenado.size() != kTamanhoConfiguracao) return std::nullopt;
  RegistroConfiguracao r;
  std::memcpy(r.data(), armazenado.data(), r.size());
  DecodificaDelta(r.data(), r.size());
  if (r[46] != CalculaVerificador(r.data(), 46)) return std::nullopt;
  ConfiguracaoTela c;
  c.porta = static_cast<int8_t>(r[0]);
  c.tipoIntervalo = static_cast<int8_t>(r[1]);
  // A fresh ConfiguracaoTela's defaults serve as the fallback for a stored field that holds no
  // number.
  c.cooIni = Edit(&r[2], 6, c.cooIni);
  c.cooFim = Edit(&r[8], 6, c.cooFim);
  c.crzIni = Edit(&r[14], 4, c.crzIni);
  c.crzFim = Edit(&r[18], 4, c.crzFim);
  c.dataIni = DataDe(&r[22], c.dataIni);
  c.dataFim = DataDe(&r[30], c.dataFim);
  c.mfDownload = r[38] != 0;
  c.mfTexto = r[39] != 0;
  c.mfdDownload = r[40] != 0;
  c.mfdTexto = r[41] != 0;
  c.uf = static_cast<int8_t>(r[42]);
  c.nf = r[43] != 0;
  c.assina = r[44] != 0;
  c.detalhe = r[45] != 0;
  return c;
}

bool GravaConfiguracao(const ConfiguracaoTela& c) {
  const RegistroConfiguracao r = CodificaConfiguracao(c);
  // Whole or the earlier one, and a link at the name is replaced, never followed.
  platform::WholeFile f;
  return f.Open(platform::ResolvePath(CaminhoTemp(kArquivo))) && f.Write(r.data(), r.size()) && f.Commit();
}

std::optional<ConfiguracaoTela> CarregaConfiguracao() {
  std::ifstream f(platform::ResolvePath(CaminhoTemp(kArquivo)), std::ios::binary);
  if (!f) return std::nullopt;
  std::string bytes;
  // One byte beyond the record is asked for, so a longer file yields 48 bytes and a shorter one
  // fewer; either way the size test in DecodificaConfiguracao rejects it.
  bytes.resize(kTamanhoConfiguracao + 1);
  f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(f.gcount()));
  return DecodificaConfiguracao(bytes);
}

int NumeroPorta(const std::string& porta) {
  long n = 0;
  // "COM12" gives "12" and so 12, while "COM" alone or "COMX" gives 0.
  return porta.size() > 3 && InteiroDe(porta.substr(3, 3), n) ? static_cast<int>(n) : 0;
}

const char* TipoBinario(int indice) { return indice >= 0 && indice <= 4 ? kTiposBinario[indice] : ""; }

int IndiceTipoBinario(const std::string& texto) {
  for (int i = 0; i <= 4; ++i)
    if (texto == kTiposBinario[i]) return i;
  return 0;
}

EstadoTela VerificaRun(const EscolhasTela& e) {
  EstadoTela t;
  const bool porta = !e.porta.empty();
  t.intervalo = porta;
  t.tipoArquivo = IndiceTipoBinario(e.tipoArquivo);
  // The scanner path opens whenever a scanned member is named or the chosen file is of kind RZ.
  t.scanner = !e.pdf.empty() || t.tipoArquivo == kTipoRZ;
  t.ckMFd = porta && !e.recuperacao;
  // MF text is open when the MF download is both open and ticked, or when the file already holds
  // MF data (MF or TDM), and never in recovery mode.
  t.ckMFt = ((t.ckMFd && e.ckMFd) || t.tipoArquivo == kTipoMF || t.tipoArquivo == kTipoTDM) && !e.recuperacao;
  t.ckMFDd = porta;
  t.ckMFDt = (t.ckMFDd && e.ckMFDd) || t.tipoArquivo == kTipoMFD || t.tipoArquivo == kTipoTDM;
  t.ckNFP = t.ckMFDt && e.ckMFDt;
  FlagsRun& f = t.flags;
  f.nf = t.ckNFP && e.ckNFP;
  t.cbNFP = f.nf;
  f.mfDownload = t.ckMFd && e.ckMFd;
  f.mfTexto = t.ckMFt && e.ckMFt;
  f.mfdDownload = t.ckMFDd && e.ckMFDd;
  f.mfdTexto = t.ckMFDt && e.ckMFDt;
  const ProgramaNF* programa = ProgramaDoIndice(e.uf);
  // With NF ticked but no program for the chosen state, as with uf -1, "Decodificar" stays closed
  // until a state is chosen.
  t.decodificar = (!f.nf || programa != nullptr) &&
                  (f.mfDownload || f.mfTexto || f.mfdDownload || f.mfdTexto || t.scanner);
  // Signing needs a text output or the scanner, because downloads alone produce only binaries.
  t.ckAssina = f.mfTexto || f.mfdTexto || t.scanner;
  f.assina = t.ckAssina && e.ckAssina;

  // A port takes precedence over a file, and a file over the scanner. In recovery mode the MF
  // download is off, so a port run reads "MFD".
  if (porta) {
    t.entrada = "Impressora (" + e.porta + ")";
    t.tipoEntrada = f.mfDownload && f.mfdDownload ? "TDM" : f.mfDownload ? "MF" : f.mfdDownload ? "MFD" : "";
  } else if (!e.arquivo.empty()) {
    t.entrada = "Arquivo (" + e.arquivo + ")";
    t.tipoEntrada = e.tipoArquivo;
  } else if (t.scanner) {
    t.entrada = "Bitmap RZ";
    t.tipoEntrada = "RZ";
  }
  // The scanner's RZ output overrides any text or binary output.
  if (t.scanner)
    t.tipoSaida = "RZ";
  else if (f.mfTexto || f.mfdTexto)
    t.tipoSaida = f.mfTexto && f.mfdTexto ? "TDM" : f.mfTexto ? "MF" : "MFD";
  else if (f.mfDownload || f.mfdDownload)
    t.tipoSaida = f.mfDownload && f.mfdDownload ? "BINÁRIO TDM" : f.mfDownload ? "BINÁRIO MF" : "BINÁRIO MFD";
  const bool comPrograma = f.nf && programa != nullptr;
  t.textoNF = comPrograma ? std::string(programa->uf) + " - " + programa->nome : "NÃO";
  t.textoAssinatura = f.assina ? "SIM" : "NÃO";
  t.legendaEtapaX = comPrograma ? std::string("NF <") + programa->nome + ">" : "NF Estadual";
  return t;
}

}  // namespace kestro::ordalix
