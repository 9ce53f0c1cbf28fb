// The console decoder's run and its small routines.
#include "console/quadrel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "main/assinatura.h"
#include "main/datas_mfd.h"
#include "main/mescla_tdm.h"
#include "main/nf_estadual.h"
#include "main/pastas_run.h"
#include "main/relatorio_mfd.h"
#include "main/imagem_mf.h"
#include "main/relogio.h"
#include "main/texto_erro.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/interrupt.h"
#include "platform/whole_file.h"
#include "platform/work_folder.h"

namespace fs = std::filesystem;

namespace kestro::quadrel {
namespace {

// The console's colours at start: on a terminal, its own colours.
constexpr uint16_t kCorNormal = 0x07;
constexpr uint16_t kCorErro = 0xFC;
constexpr uint16_t kCorAviso = 0xE0;
constexpr char kTrabalho[] = ".\\temp\\";
constexpr char kCapturas[] = ".\\mfd\\";
constexpr char kAtoAnterior[] = "Ato.anterior.txt";  // the joined file, set aside for removal
constexpr char kChave[] = ".\\rsa_priv.txt";

const UF kTabelaUF[] = {
    {"AC", "Nao Disponivel", 0}, {"AL", "Nota Fiscal Alagoana", 1}, {"AM", "Nao Disponivel", 0},
    {"AP", "Nao Disponivel", 0}, {"BA", "Nao Disponivel", 0},       {"CE", "Nao Disponivel", 0},
    {"DF", "Nota Legal", 2},     {"ES", "Nao Disponivel", 0},       {"GO", "Nao Disponivel", 0},
    {"MA", "Nao Disponivel", 0}, {"MG", "Nao Disponivel", 0},       {"MS", "Nao Disponivel", 0},
    {"MT", "Nao Disponivel", 0}, {"PA", "Nao Disponivel", 0},       {"PB", "Nao Disponivel", 0},
    {"PE", "Nao Disponivel", 0}, {"PI", "Nao Disponivel", 0},       {"PR", "Nao Disponivel", 0},
    {"RJ", "Cupom Mania", 3},    {"RN", "Nao Disponivel", 0},       {"RO", "Nao Disponivel", 0},
    {"RR", "Nao Disponivel", 0}, {"RS", "Nao Disponivel", 0},       {"SC", "Nao Disponivel", 0},
    {"SE", "Nota Fiscal Sergipana", 1}, {"SP", "Nota Fiscal Paulista", 1}, {"TO", "Nao Disponivel", 0},
};

const TextosRelatorio kTextosQuadrel = {
    "ATENCAO!!! MFD DANIFICADA.\r\nForam gerados arquivos parciais!\r\n"
    "CONSULTE UMA AUTORIZADA PALVO KESTRO\r\nPARA SUBSTITUICAO DA MFD\r\n",
    "ATENCAO!!! MFD COM PERDA DE DADOS!\r\nCONSULTE UMA AUTORIZADA PALVO KESTRO\r\nPARA SUBSTITUICAO DA MFD",
    nullptr,
};

const std::string kTracos = "\t" + std::string(72, '-') + "\r\n";

std::string Maiusculas(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool Comeca(const std::string& s, const char* prefixo) { return s.rfind(prefixo, 0) == 0; }

std::string Resolve(const std::string& caminho) { return platform::ResolvePath(caminho); }

bool Existe(const std::string& caminho) { return platform::FileExists(caminho); }

// Moves a file within the work folder: renamed, and copied only where that fails.
bool Move(const std::string& de, const std::string& para) {
  std::error_code ec;
  fs::rename(Resolve(de), Resolve(para), ec);
  return !ec || CopiaArquivo(de, para);
}

// Moves de onto para, setting the file it replaces aside as posto for the caller to remove.
// A rename over a file makes the file system write the new one out and drop the old one's
// pages there and then; with the old one moved aside first, it is a rename only.
bool PoeNoLugar(const std::string& de, const std::string& para, const std::string& posto) {
  std::error_code ec;
  fs::rename(Resolve(para), Resolve(posto), ec);
  if (ec) return Move(de, para);
  fs::rename(Resolve(de), Resolve(para), ec);
  if (!ec) return true;
  fs::rename(Resolve(posto), Resolve(para), ec);  // back in its place, then as before
  return Move(de, para);
}

// A copy's outcome and the errno of its failure (errno belongs to the thread that copied).
struct Copiado {
  bool ok = false;
  int erro = 0;
};

// A work copy into the run's locked work folder, made afresh by every run: it is never
// synced, since a power cut ends the run that would read it (a copy that fails leaves
// nothing at its name).
Copiado CopiaTrabalho(const std::string& de, const std::string& para) {
  try {
    int erro = 0;
    const bool ok = platform::CopyToWorkFile(de, para, &erro);
    return {ok, ok ? 0 : (erro != 0 ? erro : EIO)};
  } catch (...) {
    return {false, EIO};
  }
}

// A second name in the work folder for a work file that is only read (a copy where there
// are no hard links).
Copiado LigaTrabalho(const std::string& de, const std::string& para) {
  try {
    int erro = 0;
    const bool ok = platform::LinkToWorkFile(de, para, &erro);
    return {ok, ok ? 0 : (erro != 0 ? erro : EIO)};
  } catch (...) {
    return {false, EIO};
  }
}

// An output copied under its temporary name, to be signed and put in place in the order of
// the steps; abandoned (and its temporary file gone) when it is not.
struct SaidaCopiada {
  std::string destino;
  platform::WholeFile arquivo;
  int erro = 0;
  bool ok = false;
  SaidaCopiada(const std::string& de, std::string para) : destino(std::move(para)) {
    try {
      ok = arquivo.Open(destino) && platform::CopyInto(de, arquivo, &erro);
      if (!ok && erro == 0) erro = arquivo.lastError() != 0 ? arquivo.lastError() : EIO;
    } catch (...) {
      erro = EIO;
    }
  }
  // The same bytes as `primeira` (complete, signed) under a second name: a hard link, so
  // that they are written and synced once; a copy of it where there are no hard links.
  SaidaCopiada(SaidaCopiada& primeira, std::string para) : destino(std::move(para)) {
    try {
      ok = arquivo.OpenAsLinkOf(primeira.arquivo, destino) ||
           (arquivo.Open(destino) && platform::CopyInto(primeira.arquivo.tempPath(), arquivo, &erro));
      if (!ok && erro == 0) erro = arquivo.lastError() != 0 ? arquivo.lastError() : EIO;
    } catch (...) {
      erro = EIO;
    }
  }
};

// Runs the tasks side by side, the first on the calling thread; one that gets no thread of
// its own runs there too. Each task catches what it throws.
void LadoALado(const std::vector<std::function<void()>>& tarefas) {
  std::vector<std::thread> threads;
  for (size_t i = 1; i < tarefas.size(); ++i) {
    try {
      threads.emplace_back(tarefas[i]);
    } catch (const std::system_error&) {
      tarefas[i]();
    }
  }
  if (!tarefas.empty()) tarefas[0]();
  for (auto& t : threads) t.join();
}

std::string TextoSistema(int numero) {
  if (numero == kAssinaturaRecusada) return "chave de assinatura recusada";
  return numero == 0 ? std::string() : std::strerror(numero);
}

// A failure's text followed by the system's text of its cause, when it has one.
std::string ComTextoSistema(std::string texto, int erro) {
  if (erro == 0) return texto;
  if (!texto.empty() && texto.back() == '.') texto.pop_back();
  return texto + ": " + TextoSistema(erro);
}

// The step's failure to decode the fiscal memory, with the file it met and the cause when the
// system gave one.
std::string FalhaMF(const std::string& arquivo, int erro) {
  return erro == 0 ? "Erro ao decodificar MF (2)" : ComTextoSistema("Erro ao decodificar MF (2): " + arquivo, erro);
}

// A library call; an exception inside it counts as the call's failure (0).
template <class Chamada>
int Chama(Chamada chamada) {
  try {
    return chamada();
  } catch (...) {
    return 0;
  }
}

}  // namespace

const char* NomeTipoEntrada(int tipo) {
  static const char* const kNomes[] = {"", "MF", "MFD", "TDM", "RZ"};
  return tipo >= 0 && tipo <= 4 ? kNomes[tipo] : "";
}

const UF* FindUf(const std::string& duas) {
  if (duas.size() < 2) return nullptr;
  const std::string chave = Maiusculas(duas.substr(0, 2));
  for (const auto& uf : kTabelaUF)
    if (chave == uf.sigla) return &uf;
  return nullptr;
}

bool IsBinaryName(const std::string& argumento) {
  const std::string a = Maiusculas(argumento);
  for (int i = 0; PrefixoModelo(i) != nullptr; ++i)
    if (Comeca(a, PrefixoModelo(i))) return true;
  return false;
}

int ModelTypeFromName(const std::string& prefixo) { return TipoModelo(prefixo); }

bool NomeSeguro(const std::string& nome) {
  return !nome.empty() && std::all_of(nome.begin(), nome.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_';
  });
}

int LeLinhaComando(const std::vector<std::string>& argumentos, Opcoes& o) {
  if (argumentos.empty() || argumentos.size() > 6) return kHelp;
  bool avulso = false;
  for (const auto& original : argumentos) {
    const std::string a = Maiusculas(original);
    if (Comeca(a, "-DOS")) {
      o.dos = true;
    } else if (Comeca(a, "-MF0")) {
      o.textoMF = false;
    } else if (Comeca(a, "-MFD0")) {
      o.textoMFD = false;
    } else if (Comeca(a, "-NF")) {
      o.uf = FindUf(a.substr(3));
      // A state the table does not hold would be no state programme without a word.
      if (o.uf == nullptr) {
        o.ufRecusada = original;
        return kHelp;
      }
    } else if (Comeca(a, "-AD0")) {
      o.assinar = false;
    } else if (Comeca(a, "-MSG")) {
      if (a.size() < 5 || a[4] < '0' || a[4] > '2') return kHelp;
      o.modoMensagem = static_cast<int16_t>(a[4] - '0');
    } else if (Comeca(a, "/?")) {
      return kHelp;
    } else if ((IsBinaryName(original) || original.size() == 8) && NomeSeguro(original)) {
      o.nomeBase = original;
    } else {
      // A set name with a character no file name here may hold: said, not only refused.
      if (IsBinaryName(original)) o.nomeRecusado = original;
      avulso = true;
    }
  }
  return avulso && !o.dos ? kHelp : kOk;
}

std::string LinhaArquivo(const std::string& rotulo, const std::string& nome, const std::string& status) {
  std::string linha = "\t * " + rotulo + "\t" + nome + "\t";
  if (nome.size() < 30) linha += "\t";
  if (nome.size() < 20) linha += "\t";
  if (nome.size() < 15) linha += "\t";
  return linha + status + "\r\n";
}

std::string RelatorioDanos(const std::string& s) { return RelatorioStatusMFD(s, kTextosQuadrel).value_or(""); }

std::string TextoUso(const std::string& p) {
  const std::string linhas[] = {
      "", "",
      "* Comando:", "\t" + p + " [nome dos arquivos binarios sem extensao] [opcoes]", "\tOpcoes:",
      "\t\t /?\t= Help", "\t\t -DOS\t= Informa que o arquivo foi gerado no DOS", "\t\t -MF0\t= Nao gera TXT MF",
      "\t\t -MFD0\t= Nao gera TXT MFD", "\t\t -NFxx\t= Gera NF Estadual para UF = xx",
      "\t\t -AD0\t= Nao Assina arquivos", "\t\t -MSG0\t= Nao mostra Mensagens da KestroD.so",
      "\t\t -MSG1\t= Mostra Mensagens da KestroD.so em Janela",
      "\t\t -MSG2\t= Mostra Mensagens da KestroD.so no Console (Default)", "",
      "* Arquivos de Entrada:", "\tOs arquivos Binarios devem estar na pasta \"mfd\", ao lado do programa", "",
      "* Arquivos de Saida:",
      "\tOs arquivos sao armazenados na pasta \"Saida\\[Modelo]\\[NS]\", ao lado do programa",
      "\tModelo:    Modelo do ECF.", "\tNS:        Ultimos 8 digitos do Numero de Serie do ECF.",
      "\tArquivos (de acordo com arquivos de entrada e opcoes):", "\t\tEspelho MF", "\t\tEspelho MFD",
      "\t\tBanco de Dados MFD", "\t\tAto Cotepe", "\t\tArquivo de Log", "\t\tArquivos da NF Estaduais", "",
      "* Exemplo:", "\tComando: \"" + p + " qm510_12345678 -mf0 -ad0 -nfsp\"",
      "\tArquivos gerados em: \"Saida\\QM510\\12345678\"", "",
      "* Retorno do aplicativo:", "\t0: Ok", "\t1: Help", "\t2: Warning", "\t3: Erro", ""};
  std::string texto;
  for (const auto& l : linhas) texto += l + "\r\n";
  return texto + "Pressione uma tecla...";
}

void Quadrel::WriteLogLine(const std::string& texto) {
  const std::string linha = HoraComMilissegundos() + " - " + texto;
  console_.WriteLine(linha);
  std::lock_guard<std::recursive_mutex> trava(registro_);
  log_ += linha + "\r\n";
}

void Quadrel::AnotaNoLog(const std::string& texto) {
  std::lock_guard<std::recursive_mutex> trava(registro_);
  log_ += HoraComMilissegundos() + " - " + texto + "\r\n";
}

int Quadrel::ShowError(const std::string& texto, bool erro, int numeroErro) {
  std::string linha = texto;
  const std::string sistema = TextoSistema(numeroErro);
  if (!sistema.empty()) linha += ": " + sistema;
  console_.SetAttributes(erro ? kCorErro : kCorAviso);
  WriteLogLine(linha);
  console_.ResetAttributes();
  // An error must be seen also when the output goes elsewhere (a file, nowhere).
  if (erros_ != nullptr) {
    erros_->SetAttributes(erro ? kCorErro : kCorAviso);
    erros_->Write(linha);
    erros_->ResetAttributes();
    erros_->Write("\n");
  }
  return kErro;
}

std::string Quadrel::Membro(const std::string& extensao) const {
  return pastaCaptura_ + opcoes_.nomeBase + extensao;
}

int Quadrel::FindInputFiles(const std::string& nome) { return TipoConjunto(pastaCaptura_, nome); }

namespace {

// Copies a member of a DOS set whole: 0, or the errno, `gravando` telling a failed write of
// `destino` from a failed read of `origem`.
int CopiaMembro(const std::string& origem, const std::string& destino, bool& gravando) {
  gravando = false;
  const int de = ::open(Resolve(origem).c_str(), O_RDONLY | O_CLOEXEC);
  if (de < 0) return errno;
  platform::WholeFile para;
  gravando = true;
  int erro = para.Open(Resolve(destino)) ? 0 : para.lastError();
  std::vector<char> buffer(64 * 1024);
  while (erro == 0) {
    const ssize_t n = ::read(de, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      gravando = false;
      erro = errno;
    } else if (n == 0) {
      break;
    } else if (!para.Write(buffer.data(), static_cast<size_t>(n))) {
      erro = para.lastError();
    }
  }
  ::close(de);
  if (erro == 0 && !para.Commit()) erro = para.lastError();
  return erro;
}

}  // namespace

int Quadrel::ConvertDosFiles(const std::string& nome) {
  const std::string pastaDos = std::string(kTrabalho) + "DOS\\";
  falhaDos_ = {};
  falhaDos_.arquivo = kCapturas + nome + ".0";
  std::ifstream in(Resolve(falhaDos_.arquivo), std::ios::binary);
  if (!in) {
    falhaDos_.erro = errno;
    return 1;
  }
  std::string longo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    falhaDos_.erro = errno != 0 ? errno : EIO;
    return 3;
  }
  if (longo.size() >= 21) return 2;
  // A fixed field padded with zero bytes, or a line of text: the name ends there.
  longo.resize(std::min(longo.size(), longo.find_first_of(std::string("\0\r\n", 3))));
  // The long name becomes file names: refuse anything but letters, digits and '_'.
  if (!NomeSeguro(longo)) return 4;
  platform::CreateWorkSubfolders(kTrabalho, "DOS\\");
  const char* const membros[] = {".1", ".2", ".3", ".4"};
  for (int i = 0; i < 4; ++i) {
    const std::string origem = kCapturas + nome + membros[i];
    if (!Existe(origem)) continue;
    const std::string destino = pastaDos + longo + membros[i];
    if (const int erro = CopiaMembro(origem, destino, falhaDos_.gravando); erro != 0) {
      falhaDos_.arquivo = falhaDos_.gravando ? destino : origem;
      falhaDos_.erro = erro;
      return 5 + i;
    }
  }
  opcoes_.nomeBase = longo;
  pastaCaptura_ = pastaDos;
  return 0;
}

bool Quadrel::ReadDataDate(std::array<char, 20>& de) { return LeDatasMFD(de, Membro(".1"), ReducoesAoLado()); }

void Quadrel::CleanWorkFolder() {
  const std::string t = kTrabalho;
  for (const char* f : {"Ato.txt", kAtoAnterior, "MFD1.bin", "MFD2.bin", "MFD.txt"}) platform::RemoveFile(t + f);
  for (const std::string pasta : {"", "efiles\\", "NFP\\", "NFP\\efiles\\"})
    for (int n = 1; n <= 25; ++n) platform::RemoveFile(t + pasta + "E" + std::to_string(n) + ".txt");
  for (const char* pasta : {"qm510", "MFDsplit", "DOS", "imagem"}) {
    std::error_code ec;
    const std::string caminho = Resolve(t + pasta);
    if (fs::is_directory(caminho, ec)) fs::remove_all(caminho, ec);
  }
  // The decoders' repair trials of a run killed while they ran.
  platform::RemoveTrialFolders(t);
}

void Quadrel::CreateWorkFolders() {
  // Beneath the work folder that was prepared: never the work folder itself again.
  for (const char* p : {"NFP\\", "MFDsplit\\", "DOS\\", "qm510\\", "qm510\\ReducaoZ\\",
                        "qm510\\ReducaoZ\\AtoCotep\\", "qm510\\mfd\\", "qm510\\mfd\\AtoCotep\\"})
    platform::CreateWorkSubfolders(kTrabalho, p);
}

void Quadrel::MoveRecordFiles() {
  const std::string t = kTrabalho;
  platform::CreateWorkSubfolders(kTrabalho, "efiles\\");
  for (int n = 1; n <= 25; ++n) {
    // Appended piece by piece: the compiler misreads "E" + to_string(n) as an overlapping copy.
    std::string nome = "E";
    nome += std::to_string(n);
    nome += ".txt";
    if (!Existe(t + nome)) continue;
    Move(t + nome, t + "efiles\\" + nome);
  }
  for (int n = 1; n <= 25; ++n) platform::RemoveFile(t + "E" + std::to_string(n) + ".txt");
}

bool Quadrel::CreateOutputFolder(const std::string& nome) {
  const size_t sep = nome.rfind('_');
  const NomeConjunto partes{sep == std::string::npos ? std::string() : nome.substr(0, sep),
                            sep == std::string::npos ? nome : nome.substr(sep + 1)};
  if (!saida_.Cria(partes, std::time(nullptr))) return false;
  prefixoModelo_ = Maiusculas(partes.modelo);
  serie_ = saida_.serie();
  pastaSaida_ = saida_.pasta();
  carimbo_ = saida_.carimbo();
  return true;
}

std::string Quadrel::OutputPath(const std::string& prefixo, const std::string& extensao) const {
  return saida_.Nome(prefixo, extensao);
}

int Quadrel::SignFile(const std::string& arquivo) {
  if (!Existe(kChave)) return 1;
  char assinatura[256];
  if (getEAD_ == nullptr || !getEAD_(arquivo.c_str(), kChave, assinatura)) return 2;
  return AnexaLinhaEAD(arquivo, assinatura) ? 0 : 3;
}

std::optional<std::string> Quadrel::SignStatusText(const std::string& arquivo) {
  if (!opcoes_.assinar) return "Nao Assinado";
  const int r = SignFile(arquivo);
  if (r == 0) return "Assinado";
  if (r == 1) {
    // No key at all: the files go unsigned, with a warning.
    if (!avisoChave_) {
      avisoChave_ = true;
      ShowError("ATENCAO: Chave de assinatura nao encontrada: " + CaminhoAbsoluto(kChave), false);
    }
    erroAssinatura_ = true;
    return "Erro 1";
  }
  // A key that signs nothing makes every signed output a failed write: the key's fault said
  // once, each file's failure after it.
  if (r == 2) {
    if (!avisoRecusa_) {
      avisoRecusa_ = true;
      ShowError(RecusaDaChave(kChave, false));
    }
    errno = kAssinaturaRecusada;
  }
  return std::nullopt;  // a failed write of the file, errno its cause
}

Assinador Quadrel::Assinatura() {
  return [this](const std::string& arquivo) { return SignStatusText(arquivo); };
}

std::string Quadrel::ReadDamageReport() {
  std::ifstream in(Resolve(Membro(".3")), std::ios::binary);
  if (!in) return {};
  std::string conteudo(53, '\0');
  in.read(conteudo.data(), 53);
  conteudo.resize(static_cast<size_t>(in.gcount()));
  return RelatorioDanos(conteudo);
}

void Quadrel::AddFileRow(bool nf, const std::string& rotulo, const std::string& caminho, const std::string& status) {
  AddTextRow(nf, rotulo, NomeDe(caminho), status);
}

void Quadrel::AddTextRow(bool nf, const std::string& rotulo, const std::string& texto, const std::string& status) {
  std::lock_guard<std::recursive_mutex> trava(registro_);
  (nf ? listaNF_ : listaGeral_) += LinhaArquivo(rotulo, texto, status);
  ++(nf ? linhasNF_ : linhasGeral_);
}

void Quadrel::AddPlacedRow(bool nf, const std::string& rotulo, const std::string& caminho, const std::string& status) {
  colocados_.Anota(caminho);
  AddFileRow(nf, rotulo, caminho, status);
}

std::vector<std::string> Quadrel::RetiraSaidas() {
  const SaidasDoRun::Retirada retirada = colocados_.Retira();
  std::vector<std::string> linhas;
  for (const auto& [caminho, erro] : retirada.falhas)
    linhas.push_back(ComTextoSistema("Erro ao retirar " + CaminhoAbsoluto(caminho), erro));
  if (retirada.retirados > 0)
    linhas.push_back("Arquivos desta decodificacao retirados (" + std::to_string(retirada.retirados) +
                     "): sem o log, nada diria de onde vem");
  return linhas;
}

std::string Quadrel::FileListHeader(bool nf) const {
  std::string texto = "\r\n";
  texto += nf ? "\tArquivos " + std::string(opcoes_.uf ? opcoes_.uf->programa : "") + " ("
              : std::string("\tArquivos Gerados (");
  texto += std::to_string(nf ? linhasNF_ : linhasGeral_) + "):\r\n";
  texto += kTracos;
  texto += nf ? "\t DATA\t\tARQUIVO\t\t\t\t\tASSINAT. DIGITAL\r\n" : "\t TIPO\t\tARQUIVO\t\t\t\t\tASSINAT. DIGITAL\r\n";
  texto += "\t" + std::string(72, '=') + "\r\n";
  texto += nf ? listaNF_ : listaGeral_;
  return texto + kTracos;
}

bool Quadrel::CarregaKestroD() {
  if (!kestroD_.Open("KestroD.so")) {
    const std::string detalhe = platform::LastLibraryError();
    ShowError("Erro ao carregar 'KestroD.so' (1)" + (detalhe.empty() ? "" : ": " + detalhe));
    return false;
  }
  setupDecoder_ = kestroD_.Function<SetupDecoderFn>("SetupDecoder");
  decodificaMFD_ = kestroD_.Function<DecodificaMFDFn>("DecodificaMFD");
  setupNFP_ = kestroD_.Function<SetupNFPFn>("SetupNFP");
  getRZ_ = kestroD_.Function<GetRZFn>("GetRZ");
  if (!setupDecoder_ || !decodificaMFD_ || !setupNFP_ || !getRZ_) {
    ShowError("Erro ao carregar 'KestroD.so' (1)");
    return false;
  }
  // The engine's messages come as boxes (CaixaDoMotor): shown as the option says, and in
  // the log file whatever it says.
  int16_t modo = 1, timer = 1, split = 1;
  int32_t console = STDOUT_FILENO, normal = kCorNormal, erro = kCorErro, aviso = kCorAviso, janela = 0;
  SysString base = SysAllocString("007.\\temp\\");
  const int16_t ok = setupDecoder_(&modo, &console, &normal, &erro, &aviso, &timer, &base, &split, &janela);
  SysFreeString(base);
  if (ok == 0) {
    ShowError("Erro no Setup Decoder");
    return false;
  }
  return true;
}

bool Quadrel::CarregaKestroDec() {
  if (!kestroDec_.Open("KestroDec.so")) {
    const std::string detalhe = platform::LastLibraryError();
    ShowError("Erro ao carregar 'KestroDec.so' (1)" + (detalhe.empty() ? "" : ": " + detalhe));
    return false;
  }
  montaAtoCotep_ = kestroDec_.Function<MontaAtoCotepFn>("Kestro_QM510_MontaAtoCotep");
  leituraConversao_ = kestroDec_.Function<LeituraConversaoFn>("Kestro_LeituraConversaoMemoriaFiscal");
  // MF.txt is a work file: joined whole, not synced, where the library can.
  montaArquivoGeral_ = kestroDec_.Function<MontaArquivoGeralFn>("Kestro_MFD_MontaArquivoTrabalho");
  if (!montaArquivoGeral_) montaArquivoGeral_ = kestroDec_.Function<MontaArquivoGeralFn>("Kestro_MFD_MontaArquivoGeral");
  getEAD_ = kestroDec_.Function<GetEADFn>("Kestro_MFD_Decoder_GetEAD");
  danos_ = kestroDec_.Function<DanosFn>("Kestro_MFD_DanosDecodificacao");
  nomeiaMembros_ = kestroDec_.Function<NomeiaMembrosFn>("Kestro_MFD_NomeiaMembros");
  declaraSerie_ = kestroDec_.Function<DeclaraSerieFn>("Kestro_MFD_DeclaraSerie");
  aliquotasImagem_ = kestroDec_.Function<AliquotasImagemFn>("Kestro_MFD_AliquotasDaImagem");
  contagemImagem_ = kestroDec_.Function<ContagemImagemFn>("Kestro_MFD_ContagemDaImagem");
  naoFiscaisImagem_ = kestroDec_.Function<NaoFiscaisImagemFn>("Kestro_MFD_NaoFiscaisDaImagem");
  nomeiaImagem_ = kestroDec_.Function<NomeiaImagemFn>("Kestro_MFD_NomeiaImagem");
  parciaisImagem_ = kestroDec_.Function<ParciaisImagemFn>("Kestro_MFD_ParciaisDaImagem");
  usuariosImagem_ = kestroDec_.Function<UsuariosImagemFn>("Kestro_MFD_UsuariosDaImagem");
  casasImagem_ = kestroDec_.Function<CasasImagemFn>("Kestro_MFD_CasasDaImagem");
  contadores_ = kestroDec_.Function<ContadoresFn>("Kestro_MFD_Contadores_PDF_Z");
  if (!montaAtoCotep_ || !leituraConversao_ || !montaArquivoGeral_ || !getEAD_ || !danos_ || !nomeiaMembros_ ||
      !declaraSerie_ || !aliquotasImagem_ || !contagemImagem_ || !usuariosImagem_ || !contadores_) {
    ShowError("Erro ao carregar 'KestroDec.so' (2)");
    return false;
  }
  return true;
}

std::string Quadrel::Imagem() const { return Existe(Membro(".4")) ? Membro(".4") : Membro(".MF"); }

std::vector<ReducaoDaImagem> Quadrel::ReducoesAoLado() const {
  const bool comImagem = tipoEntrada_ == kTDM && !imagemEmDuvida_ && Existe(Imagem()) &&
                         VerificaImagemMF(Imagem()).defeito == ImagemMF::kNenhum;
  return comImagem ? ReducoesDaImagemMF(Imagem(), tipoModelo_) : std::vector<ReducaoDaImagem>{};
}

bool Quadrel::PrimeiroMembroCurto() const {
  struct stat st {};
  return ::stat(Resolve(Membro(".1")).c_str(), &st) == 0 && st.st_size < 256;
}

bool Quadrel::PassoMF() {
  WriteLogLine("Decodificando MF...");
  std::array<char, 20> de{}, ate{};
  if (tipoEntrada_ == kMF) {
    de[0] = '3';
  } else {
    de[0] = '2';
    errno = 0;
    if (!ReadDataDate(de)) {
      // A member that is there but short has no system error to tell.
      if (PrimeiroMembroCurto())
        ShowError("Erro de Limite: cabecalho de " + Membro(".1") + " com menos de 256 bytes");
      else
        ShowError("Erro de Limite", true, errno != 0 ? errno : EIO);
      return false;
    }
  }
  const std::string imagem = Imagem();
  const std::string mfBin = std::string(kTrabalho) + "MF.bin";
  const Copiado binario = Existe(imagem) ? CopiaTrabalho(imagem, mfBin) : Copiado{false, ENOENT};
  if (!binario.ok) {
    ShowError("Erro ao copiar Binario MF " + imagem, true, binario.erro);
    return false;
  }
  // Its fabrication number outvoted by the tape's serial: its records carry the tape's.
  if (int erro = 0; serieDaFita_ && !PoeSerieNaImagem(mfBin, serieDaCaptura_, &erro)) {
    ShowError("Erro ao gravar " + mfBin, true, erro);
    return false;
  }
  // Its own fields against what the tape states: put right in the copy, or their lines withdrawn.
  std::vector<DanoDaImagem> danosImagem;
  if (tipoEntrada_ == kTDM && Existe(Membro(".2"))) {
    int erro = 0;
    danosImagem = ConfereImagemComFita(mfBin, Membro(".1"), Membro(".2"), opcoes_.nomeBase, opcoes_.nomeBase + ".1",
                                       opcoes_.nomeBase + ".2", &erro, tipoModelo_);
    if (erro != 0) {
      ShowError("Erro ao gravar " + mfBin, true, erro);
      return false;
    }
    const std::string membro = opcoes_.nomeBase + imagem.substr(imagem.rfind('.'));
    for (const DanoDaImagem& d : danosImagem) ShowError(AvisoDanoDaImagem(d, membro), false);
    if (!danosImagem.empty()) aviso_ = kWarning;
  }
  const int32_t modelo = tipoModelo_;
  const Assinador assina = Assinatura();
  {
    // The listing is written, and signed, under a hidden name: its writer makes the file at
    // its path itself.
    const std::string listagem = OutputPath("EMF_", "txt");
    platform::WholeFile arquivo;
    if (!arquivo.OpenNamed(listagem)) {
      mensagem_ = ComTextoSistema("Erro ao criar " + NomeDe(listagem), arquivo.lastError());
      falha_ = true;
    } else if (errno = 0;
               Chama([&] { return leituraConversao_(arquivo.tempPath().c_str(), mfBin.c_str(), modelo); }) <= 0) {
      const int erro = errno;
      mensagem_ = ErroDeGravacao(erro) ? ComTextoSistema("Erro ao gravar " + NomeDe(listagem), erro)
                                       : FalhaMF(NomeDe(listagem), erro);
      falha_ = true;
    } else {
      // Named and noted together: an interruption's log lists it.
      const platform::NamingHold nomeando;
      if (const auto status = AssinaEPoeNoLugar(arquivo, assina)) {
        AddPlacedRow(false, "Espelho MF", listagem, *status);
      } else {
        mensagem_ = ComTextoSistema("Erro ao gravar " + NomeDe(listagem), errno);
        falha_ = true;
      }
    }
  }
  if (!falha_) {
    WriteLogLine("Procurando ECF nas portas seriais...");
    errno = 0;
    // The file the failure met: the records' folder, or their join.
    std::string arquivo;
    if (Chama([&] { return montaAtoCotep_(mfBin.c_str(), kTrabalho, "MF", 0, de.data(), ate.data(), modelo); }) <= 0)
      arquivo = kTrabalho;
    else if (errno = 0; !RetiraLinhasDaImagem(kTrabalho, danosImagem))
      arquivo = kTrabalho;
    else if (errno = 0; Chama([&] { return montaArquivoGeral_(kTrabalho, "MF.txt"); }) <= 0)
      arquivo = std::string(kTrabalho) + "MF.txt";
    if (!arquivo.empty()) {
      const int erro = errno;
      arquivo = CaminhoAbsoluto(arquivo);
      mensagem_ = ErroDeGravacao(erro) ? ComTextoSistema("Erro ao gravar os registros da MF em " + arquivo, erro)
                                       : FalhaMF(arquivo, erro);
      falha_ = true;
    }
  }
  if (passoMFD_) return true;  // the failure is reported after the detail-tape step
  if (!falha_) {
    const std::string ctp = OutputPath("CTP_", "txt");
    const std::string t = kTrabalho;
    const Copiado ato = CopiaTrabalho(t + "MF.txt", t + "Ato.txt");
    if (!ato.ok) {
      mensagem_ = ComTextoSistema("Erro ao copiar MF.txt", ato.erro);
      falha_ = true;
    } else {
      const platform::NamingHold nomeando;
      if (const auto status = EntregaCopia(t + "Ato.txt", ctp, assina)) {
        AddPlacedRow(false, "Ato Cotepe", ctp, *status);
      } else {
        mensagem_ = ComTextoSistema("Erro ao copiar Ato.txt para " + NomeDe(ctp), errno);
        falha_ = true;
      }
    }
  }
  MoveRecordFiles();
  if (falha_) {
    // The cause first, then the step's end.
    ShowError(mensagem_);
    ShowError("Erro na Decodificacao!");
    return false;
  }
  return true;
}

bool Quadrel::DetalheSemDados() const {
  const std::string mfdTxt = Resolve(std::string(kTrabalho) + "MFD.txt");
  std::error_code ec;
  if (fs::is_regular_file(mfdTxt, ec)) return fs::file_size(mfdTxt, ec) == 0;
  // With the listing split into parts, the data lie in the parts after the index (part 0).
  const std::string partes = Resolve(std::string(kTrabalho) + "MFDsplit");
  if (!fs::is_directory(partes, ec)) return false;
  for (const auto& e : fs::directory_iterator(partes, ec)) {
    const std::string nome = e.path().filename().string();
    if (nome.size() == 11 && Comeca(Maiusculas(nome), "MFD_") && nome.compare(4, 3, "000") != 0 &&
        e.is_regular_file() && e.file_size() > 0)
      return false;
  }
  return true;
}

std::vector<Quadrel::ParteMfd> Quadrel::CopyMfdParts() {
  std::error_code ec;
  const std::string pasta = Resolve(std::string(kTrabalho) + "MFDsplit");
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta, ec))
    if (e.path().extension() == ".txt") nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  std::vector<ParteMfd> partes;
  for (const auto& nome : nomes) {
    const std::string semExtensao = nome.substr(0, nome.size() - 4);
    ParteMfd parte;
    parte.nome = nome;
    parte.destino = OutputPath(semExtensao + "_", "txt");
    // Whole under a hidden name until the step's outputs take their names together: the
    // work file itself, moved there (its data already on their way to the disk), not a copy.
    parte.arquivo = std::make_shared<platform::WholeFile>();
    try {
      parte.ok = parte.arquivo->Adopt(std::string(kTrabalho) + "MFDsplit\\" + nome, parte.destino);
      if (!parte.ok) parte.erro = parte.arquivo->lastError() != 0 ? parte.arquivo->lastError() : EIO;
    } catch (...) {
      parte.ok = false;
      parte.erro = EIO;
    }
    parte.rotulo = semExtensao;
    if (parte.rotulo.size() > 3) parte.rotulo[3] = ' ';
    if (semExtensao.size() >= 7 && semExtensao.compare(4, 3, "000") == 0) parte.rotulo = "MFD Indice";
    partes.push_back(std::move(parte));
  }
  return partes;
}

void Quadrel::ReportInputDamage() {
  const std::vector<std::string> linhas = AvisosDanosCaptura(danos_, opcoes_.nomeBase + ".1", opcoes_.nomeBase + ".2");
  // A warning of just the box's width was left out of it as if cut: told here.
  for (const std::string& linha : linhas)
    if (!DitoPeloMotor(linha) || std::find(cortadosDoMotor_.begin(), cortadosDoMotor_.end(), linha) != cortadosDoMotor_.end())
      ShowError(linha, false);
  ReportCutWarnings(linhas);
}

void Quadrel::ReportCutWarnings(const std::vector<std::string>& inteiras) {
  // A cut warning the damage list did not tell whole is told as the box had it.
  for (const std::string& cortado : std::exchange(cortadosDoMotor_, {})) {
    const bool dito = std::any_of(inteiras.begin(), inteiras.end(),
                                  [&](const std::string& l) { return l.compare(0, cortado.size(), cortado) == 0; });
    if (!dito) ShowError(cortado, false);
  }
}

bool Quadrel::DitoPeloMotor(const std::string& linha) const {
  // The engine's box may tell a warning with a closing note after it.
  for (auto e = doMotor_.lower_bound(linha); e != doMotor_.end() && e->compare(0, linha.size(), linha) == 0; ++e)
    if (e->size() == linha.size() || !std::isdigit(static_cast<unsigned char>((*e)[linha.size()]))) return true;
  return false;
}

void Quadrel::ReportLostReductions(const std::string& trabalho, bool danificada, int64_t ultimoCoo) {
  // A tape cut between two records, after its last texts, shows only beside the image: its
  // reductions, all of them, listed by a record run of their own.
  std::array<char, 20> intervalo{};
  const std::string pastaImagem = trabalho + "imagem\\";
  const std::array<char, 20> todas = CampoTodasReducoes();
  if (!ReadDataDate(intervalo) || !platform::CreateFolders(pastaImagem) ||
      Chama([&] {
        return montaAtoCotep_((trabalho + "MF.bin").c_str(), pastaImagem.c_str(), "MF", 0, todas.data(), nullptr,
                              tipoModelo_);
      }) <= 0)
    return;
  const std::string aviso = AvisoFaltasDaFita(FaltasDaFitaNaPasta(trabalho, pastaImagem, intervalo, ultimoCoo),
                                              opcoes_.nomeBase + ".1", Membro(".1"), danificada);
  std::vector<std::string> avisos = AvisosAliquotasNaPasta(trabalho, pastaImagem, opcoes_.nomeBase + ".1", Membro(".1"), aliquotasDaFita_);
  if (!aviso.empty()) avisos.insert(avisos.begin(), aviso);
  for (const std::string& a : avisos) ShowError(a, false);
  if (!avisos.empty()) aviso_ = kWarning;
}

bool Quadrel::PassoMFD() {
  WriteLogLine("Decodificando MFD...");
  const std::string t = kTrabalho;
  struct Copiar {
    std::string de;
    std::vector<std::string> para;
    const char* mensagem;
  };
  const Copiar copias[] = {
      {Membro(".1"), {t + "mfd1.bin", t + "qm510\\mfd\\mfd1.bin"}, "Erro ao copiar Binario 1"},
      {Membro(".2"), {t + "mfd2.bin", t + "qm510\\mfd\\mfd2.bin"}, "Erro ao copiar Binario 2"},
      {"Template_MFD.mdb", {t + "qm510\\mfd\\MFD.mdb"}, "Erro ao copiar MFD BD!"},
      {"Template_Ato_COTEPE_17.mdb", {t + "qm510\\mfd\\atocotep\\AtoCotep_MFD.mdb"}, "Erro ao copiar Cotepe BD!"},
  };
  // The copies (two of them the size of the capture) are made side by side, then taken in
  // order: the first that failed is reported, and those after it, which the step would
  // not have reached, are removed (the work folder had none of them before).
  struct Copia1 {
    const Copiar* c;
    const std::string* destino;
    Copiado feito;
  };
  std::vector<Copia1> feitas;
  for (const auto& c : copias)
    for (const auto& destino : c.para) feitas.push_back({&c, &destino, {}});
  std::vector<std::function<void()>> tarefas;
  for (size_t i = 0; i < feitas.size(); ++i) {
    if (i > 0 && feitas[i].c == feitas[i - 1].c) continue;  // made with the first
    tarefas.emplace_back([&feitas, i] {
      Copia1& f = feitas[i];
      f.feito = Existe(f.c->de) ? CopiaTrabalho(f.c->de, *f.destino) : Copiado{false, ENOENT};
      // A member's other work copy is only read: the same bytes under a second name.
      for (size_t j = i + 1; j < feitas.size() && feitas[j].c == f.c; ++j)
        feitas[j].feito = f.feito.ok ? LigaTrabalho(*f.destino, *feitas[j].destino) : f.feito;
    });
  }
  LadoALado(tarefas);
  for (size_t i = 0; i < feitas.size(); ++i) {
    if (feitas[i].feito.ok) continue;
    for (size_t j = i + 1; j < feitas.size(); ++j) platform::RemoveFile(*feitas[j].destino);
    ShowError(feitas[i].c->mensagem, true, feitas[i].feito.erro);
    return false;
  }
  // A header rate the image beside the tape contradicts, or a printer-data record's rate the
  // image or the other statements of the table contradict, is put right before any document
  // takes it. So is the header's serial, to the printer's as the run weighed it.
  std::string serieDaImagem;
  std::string tabelaImagem;  // for the decoder, which puts right the layout without marks
  ReducaoDaImagem contagemImagem;  // its last reduction, where the COO never wrapped
  std::vector<ReducaoDaImagem> naoFiscaisImagem;  // and every one, for their non-fiscal totals
  std::string usuariosImagem;      // its users' registration moments
  std::string casasImagem;         // and the decimals its events state
  std::vector<ReducaoCorrigida> datas;  // the reductions' dates it contradicts
  if (tipoEntrada_ == kTDM || tipoEntrada_ == kMFD) {
    const bool comImagem = tipoEntrada_ == kTDM && !imagemEmDuvida_ && Existe(Imagem()) &&
                           VerificaImagemMF(Imagem()).defeito == ImagemMF::kNenhum;
    if (comImagem) serieDaImagem = serieDaFita_ ? serieDaCaptura_ : VerificaImagemMF(Imagem()).fabricacao;
    std::array<int, 16> reducoesImagem{};
    const auto tabela = comImagem ? AliquotasDaImagemMF(Imagem(), tipoModelo_, &reducoesImagem) : std::array<std::string, 16>{};
    for (const std::string& entrada : tabela) tabelaImagem += entrada.size() == 5 ? entrada : std::string(5, ' ');
    // Each work name put right alike (the second is the same file where there are hard links):
    // the first one's findings are told, and a write that fails ends the step.
    const auto emCadaCopia = [&](auto& achado, const auto& corrige) {
      for (const std::string& copia : copias[0].para) {
        int erro = 0;
        auto feito = corrige(copia, &erro);
        if (erro != 0) {
          ShowError("Erro ao gravar " + copia, true, erro);
          return false;
        }
        GuardaOPrimeiro(achado, std::move(feito));
      }
      return true;
    };
    std::vector<AliquotaCorrigida> corrigidas;
    if (!emCadaCopia(corrigidas, [&](const std::string& copia, int* erro) {
          return CorrigeAliquotasCabecalho(copia, tabela, erro, &reducoesImagem);
        }))
      return false;
    const std::string nomeImagem = Imagem().substr(Imagem().find_last_of("/\\") + 1);
    for (const AliquotaCorrigida& a : corrigidas) {
      ShowError(AvisoAliquotaCorrigida(a, opcoes_.nomeBase + ".1", nomeImagem), false);
      if (a.fonte == 3) aliquotasDaFita_.insert((a.posicao < 10 ? "0" : "") + std::to_string(a.posicao));
    }
    if (!corrigidas.empty()) aviso_ = kWarning;
    // The header's user number the image's users contradict, the same way.
    std::optional<UsuarioCorrigido> usuario;
    if (comImagem && !emCadaCopia(usuario, [&](const std::string& copia, int* erro) {
          return CorrigeUsuarioCabecalho(copia, Imagem(), erro);
        }))
      return false;
    if (usuario) {
      ShowError(AvisoUsuarioCorrigido(*usuario, opcoes_.nomeBase + ".1"), false);
      aviso_ = kWarning;
    }
    // A reduction's type, counters or dates the image contradicts, the same way: the day it
    // closes names its day file.
    const auto reducoes = comImagem ? ReducoesDaImagemMF(Imagem(), tipoModelo_) : std::vector<ReducaoDaImagem>{};
    contagemImagem = UltimaReducaoSemVolta(reducoes);
    naoFiscaisImagem = reducoes;
    if (comImagem) usuariosImagem = MomentosDosUsuarios(Imagem());
    if (comImagem) casasImagem = CasasDecimaisDaImagem(Imagem());
    if (!emCadaCopia(datas, [&](const std::string& copia, int* erro) {
          return CorrigeReducoes(copia, reducoes, erro);
        }))
      return false;
    for (const ReducaoCorrigida& r : datas) ShowError(AvisoReducaoCorrigida(r, opcoes_.nomeBase + ".1", nomeImagem), false);
    if (!datas.empty()) aviso_ = kWarning;
    // A reading's start the image's reductions prove damaged, as the image step took it.
    std::optional<InicioLeituraDanificado> inicio;
    if (!emCadaCopia(inicio, [&](const std::string& copia, int* erro) {
          return CorrigeInicioLeitura(copia, reducoes, erro);
        }))
      return false;
    if (inicio) {
      ShowError(AvisoInicioLeitura(*inicio, opcoes_.nomeBase + ".1", nomeImagem), false);
      aviso_ = kWarning;
    }
  }
  struct Textos {
    SysString a = SysAllocString(".\\temp\\");
    SysString b = SysAllocString("file.mdb");
    ~Textos() {
      SysFreeString(a);
      SysFreeString(b);
    }
  } textos;
  int32_t r = 0;
  // The engine's warnings name the members the user gave, as the lines of ReportInputDamage.
  nomeiaMembros_((opcoes_.nomeBase + ".1").c_str(), (opcoes_.nomeBase + ".2").c_str());
  declaraSerie_(serieDaImagem.c_str());
  aliquotasImagem_(tabelaImagem.empty() ? nullptr : tabelaImagem.c_str());
  contagemImagem_(contagemImagem.crz, contagemImagem.coo);
  if (naoFiscaisImagem_) {
    const NaoFiscaisEmColunas naoFiscais = EmColunas(naoFiscaisImagem);
    naoFiscaisImagem_(naoFiscais.crz.data(), naoFiscais.coo.data(), naoFiscais.total.data(), naoFiscais.Quantas());
    if (parciaisImagem_) parciaisImagem_(naoFiscais.parciais.data(), naoFiscais.Quantas());
    // The member their totals come from, as the user has it.
    if (nomeiaImagem_)
      nomeiaImagem_(naoFiscaisImagem.empty() ? "" : Imagem().substr(Imagem().find_last_of("/\\") + 1).c_str());
  }
  usuariosImagem_(usuariosImagem.c_str());
  if (casasImagem_) casasImagem_(casasImagem.c_str());
  try {
    r = decodificaMFD_(&textos.a, &textos.b);
  } catch (const std::exception& e) {
    mensagem_ = std::string("Erro na Decodificacao: ") + e.what();
    falha_ = true;
  } catch (...) {
    mensagem_ = "Erro na Decodificacao: erro desconhecido";
    falha_ = true;
  }
  // The decode's copies of the capture are read by nothing after it: gone before the step's
  // sync pass, their bytes never reach the disk.
  for (const Copiar* membro : {&copias[0], &copias[1]})
    for (const auto& destino : membro->para) platform::RemoveFile(destino);
  console_.WriteLine("");
  danoNaFita_ = r == 1;
  if (r == 1) {
    aviso_ = kWarning;
    ReportInputDamage();
  }
  ReportCutWarnings({});
  // Where the decode's count ended: the last document the tape holds.
  int64_t ultimoCoo = -1;
  if (!falha_) {
    char coo[16] = {}, gnf[16] = {}, ccf[16] = {}, grg[16] = {};
    if (contadores_(coo, gnf, ccf, grg) == 1 && coo[0] != '\0') ultimoCoo = std::strtoll(coo, nullptr, 10);
  }
  if (r != 0 && r != 1) {
    mensagem_ = "Erro na Decodificacao";
    falha_ = true;
  }
  if (falha_) {
    ShowError(mensagem_);
    return false;
  }
  // The work files the run keeps (the database the next step reads, the record files) are
  // complete: on their way to the disk while the outputs are made, as the step's sync pass
  // writes them anyway. The engine's joined file too where no merge replaces it.
  platform::StartWritebackOfKept(t + "qm510\\mfd\\MFD.mdb");
  for (int n = 25; n >= 1; --n) platform::StartWritebackOfKept(t + "E" + std::to_string(n) + ".txt");
  if (!passoMF_) platform::StartWritebackOfKept(t + "Ato.txt");
  // The listing parts and the database are final once the decode ended: copied (their data
  // on the way to the disk) while the joined file is made. Abandoned if a step fails.
  semDados_ = DetalheSemDados();
  const std::string banco = OutputPath("MFD_", "mdb");
  std::unique_ptr<SaidaCopiada> copiaDoBanco;
  std::vector<ParteMfd> partes;
  std::thread adiantadas;
  {
    const auto copia = [&] {
      partes = CopyMfdParts();
      copiaDoBanco = std::make_unique<SaidaCopiada>(t + "qm510\\mfd\\MFD.mdb", banco);
    };
    try {
      adiantadas = std::thread(copia);
    } catch (const std::system_error&) {
      copia();
    }
  }
  struct Junta {
    std::thread& t;
    ~Junta() {
      if (t.joinable()) t.join();
    }
  } junta{adiantadas};
  if (passoMF_) {
    ReportLostReductions(t, r == 1, ultimoCoo);
    int causa = 0;
    const std::string erro = MesclaTDM(t, &causa);
    if (!erro.empty()) {
      mensagem_ = ComTextoSistema(erro, causa);
      falha_ = true;
    } else if (!PoeNoLugar(t + "TDM.txt", t + "Ato.txt", t + kAtoAnterior)) {
      mensagem_ = ComTextoSistema("Erro ao gerar Ato.txt", errno);
      falha_ = true;
    } else {
      platform::StartWritebackOfKept(t + "Ato.txt");
    }
  }
  // A reduction's moment in a tie between the tape and the image: neither is written.
  if (!falha_ && !DeixaEmBrancoReducoes(t, datas)) {
    mensagem_ = ComTextoSistema("Erro ao gerar Ato.txt", errno);
    falha_ = true;
  }
  // The output copies are independent: made side by side (the parts and the database since
  // the decode ended), then taken in the order of the steps, which stop at the first that failed. They wait under their temporary names, the
  // signed ones signed there, and take their names together: their data reach the disk in
  // one pass, then the names, then one sync of the folder. One the steps do not reach is
  // abandoned.
  const bool copiaBanco = !falha_, copiaTdm = copiaBanco && passoMF_;
  const std::string ctp = OutputPath("CTP_", "txt");
  const std::string tdm = saida_.NomeComCauda("TDM");
  std::unique_ptr<SaidaCopiada> copiaDoCtp, copiaDoTdm;
  std::vector<std::function<void()>> saidas;
  if (passoMF_) saidas.emplace_back([&] { platform::RemoveFile(t + kAtoAnterior); });
  if (copiaBanco) saidas.emplace_back([&] { copiaDoCtp = std::make_unique<SaidaCopiada>(t + "Ato.txt", ctp); });
  LadoALado(saidas);
  if (adiantadas.joinable()) adiantadas.join();
  platform::WholeFileGroup grupo;
  // The copies that go into place, with their rows' labels and signature status.
  struct Pronta {
    SaidaCopiada* c;
    const char* rotulo;
    const char* origem;
    std::string status;
  };
  std::vector<Pronta> prontas;
  // `assinada`: the status of the signed file whose bytes it holds, for a second name of it.
  const auto pronta = [&](SaidaCopiada& c, const char* rotulo, const char* origem, bool assina,
                          const std::string* assinada = nullptr) {
    if (!c.ok) {
      mensagem_ = ComTextoSistema(std::string("Erro ao copiar ") + origem + " para " + NomeDe(c.destino), c.erro);
      falha_ = true;
      return;
    }
    const Assinador assinador = Assinatura();
    errno = 0;
    const std::optional<std::string> status =
        assinada != nullptr ? std::optional<std::string>(*assinada)
        : assina            ? assinador(c.arquivo.tempPath())
                            : std::optional<std::string>("Nao Aplicavel");
    if (!status) {
      // Unsigned, it is not put in place: the earlier file of its name stays.
      mensagem_ = ComTextoSistema(std::string("Erro ao gravar ") + NomeDe(c.destino), errno != 0 ? errno : EIO);
      falha_ = true;
      return;
    }
    prontas.push_back({&c, rotulo, origem, *status});
  };
  if (copiaBanco) {
    pronta(*copiaDoBanco, "Banco MFD", "MFD.mdb", false);
    if (!falha_) pronta(*copiaDoCtp, "Ato Cotepe", "Ato.txt", true);
  }
  if (copiaTdm && !falha_) {
    // The fiscal file is the signed records file under a second name; the two go together.
    const std::string status = prontas.back().status;
    copiaDoTdm = std::make_unique<SaidaCopiada>(*copiaDoCtp, tdm);
    pronta(*copiaDoTdm, "TDM Fisco", "Ato.txt", true, &status);
    if (falha_) prontas.pop_back();
  }
  for (const Pronta& p : prontas) grupo.Add(p.c->arquivo);
  // The records file and the fiscal file are one: either both take their names or neither.
  const Pronta* doPar[2] = {};
  for (const Pronta& p : prontas) {
    if (copiaDoCtp && p.c == copiaDoCtp.get()) doPar[0] = &p;
    if (copiaDoTdm && p.c == copiaDoTdm.get()) doPar[1] = &p;
  }
  if (doPar[0] != nullptr && doPar[1] != nullptr) grupo.Tie(doPar[0]->c->arquivo, doPar[1]->c->arquivo);
  // The listing is one output, its index naming every part: a part that could not be copied
  // takes the others along, and the parts take their names all together or none does.
  if (std::all_of(partes.begin(), partes.end(), [](const ParteMfd& p) { return p.ok; }))
    for (auto& parte : partes) {
      grupo.Add(*parte.arquivo);
      if (&parte != &partes.front()) grupo.Tie(*partes.front().arquivo, *parte.arquivo);
    }
  else
    for (auto& parte : partes)
      if (parte.ok) {
        parte.ok = false;
        parte.erro = ECANCELED;
      }
  // The names and their rows go together: an interruption's log lists what is in place.
  platform::NamingHold nomeando;
  grupo.Commit();
  // A copy that could not take its name, or whose folder could not be synced, is a failed copy;
  // one of the pair given up for the other names the other and its cause.
  for (const Pronta& p : prontas) {
    if (p.c->arquivo.lastError() == 0) {
      AddPlacedRow(false, p.rotulo, p.c->destino, p.status);
      continue;
    }
    const Pronta* causa = &p;
    if (p.c->arquivo.lastError() == ECANCELED)
      for (const Pronta* outra : doPar)
        if (outra != nullptr && outra != &p && outra->c->arquivo.lastError() != ECANCELED) causa = outra;
    if (!falha_)
      mensagem_ = ComTextoSistema(std::string("Erro ao copiar ") + causa->origem + " para " + NomeDe(causa->c->destino),
                                  causa->c->arquivo.lastError());
    falha_ = true;
  }
  copiaDoBanco.reset();
  copiaDoCtp.reset();
  copiaDoTdm.reset();
  // Every part is the listing the user asked for: one that is not there fails the step.
  for (auto& parte : partes) {
    if (parte.ok && parte.arquivo->lastError() != 0) {
      parte.ok = false;
      parte.erro = parte.arquivo->lastError();
    }
    parte.arquivo.reset();
    if (parte.ok) {
      AddPlacedRow(false, parte.rotulo, parte.destino, "Nao Aplicavel");
      continue;
    }
    // One given up for another part is told by that part's line.
    if (parte.erro != ECANCELED)
      ShowError("Erro ao copiar " + parte.nome + " para " + NomeDe(parte.destino), true, parte.erro);
    if (!falha_) mensagem_ = "Erro na Decodificacao!";
    falha_ = true;
  }
  MoveRecordFiles();
  if (falha_) {
    ShowError(mensagem_);
    return false;
  }
  return true;
}

bool Quadrel::CopySingleNfFile(std::string& mensagem, std::vector<EntradaRZ>& lista, std::string& caminho,
                               std::string& status) {
  caminho = saida_.NomeComCauda("MFD");
  int causa = 0;
  const bool ok = GeraArquivoNFUnico(caminho, lista, mensagem, Assinatura(), status, causa);
  if (!ok) mensagem = ComTextoSistema(mensagem, causa);
  return ok;
}

void Quadrel::PassoNF() {
  const UF& uf = *opcoes_.uf;
  if (uf.tipo == 0) {
    WriteLogLine(std::string("Geracao de Arquivos NF para ") + uf.sigla + " nao disponivel.");
    return;
  }
  WriteLogLine(std::string("Gerando Arquivos ") + uf.programa + "...");
  int32_t um = 1;
  if (setupNFP_(&um) == 0) {
    ShowError("Erro no Setup");
    erroNF_ = true;
    return;
  }
  int32_t indice = 0;
  SysString item = nullptr;
  const int32_t total = getRZ_(&indice, &item);
  std::vector<EntradaRZ> lista;
  if (total < 0) {
    ShowError("Erro ao ler RZs");
    erroNF_ = true;
  }
  for (int32_t i = 1; total > 0 && i <= total; ++i) {
    indice = i;
    if (getRZ_(&indice, &item) <= 0) break;
    lista.push_back(EntradaDeGetRZ(std::string(item, SysStringByteLen(item))));
  }
  SysFreeString(item);
  int32_t zero = 0;
  setupNFP_(&zero);
  if (total <= 0) return;
  // A table cut short would leave the records of the missing reductions in no file.
  if (lista.size() != static_cast<size_t>(total)) {
    ShowError("Erro ao ler RZs");
    erroNF_ = true;
    return;
  }

  // The day files and their rows go together: an interruption's log lists what is in place.
  // The split, waited for meanwhile, ends between two lines once the interruption began.
  const platform::NamingHold nomeando;
  if (uf.tipo == 1 || uf.tipo == 2) {
    std::string erro;
    std::vector<DiaSemArquivo> semArquivo;
    if (!DivideAtoPorRZ(std::string(kTrabalho) + "Ato.txt", pastaSaida_, erro, lista, uf.tipo,
                        Assinatura(), [] { return platform::Interrupted(); }, &colocados_, &semArquivo)) {
      ShowError(erro);
      erroNF_ = true;
      return;
    }
    for (const auto& e : lista) {
      if (!e.dono) continue;
      const std::string data = DataDia(e.dataMovimento);
      if (e.semNome) {
        // A reduction whose date cannot name its file (damage, as a rule): the other days and
        // the joined file are whole.
        ShowError("ATENCAO: " + AvisoDiaSemNome(e), false);
        AddTextRow(true, data, e.textoErro, "");
        aviso_ = kWarning;
      } else if (e.erro) {
        // Each day file that is not there is named with its cause, on standard error too.
        const std::string linha = e.textoErro + (e.nomeArquivo.empty() ? "" : " " + e.nomeArquivo);
        ShowError(linha, true, e.causa);
        AddTextRow(true, data, ComTextoSistema(linha, e.causa), "");
        erroNF_ = true;
      } else {
        AddFileRow(true, data, e.nomeArquivo, e.status);
      }
    }
    // A day the damage left without its reduction has no day file: said, with its documents.
    // A day still open at the end of a sound tape has none either, as it should.
    for (const DiaSemArquivo& d : semArquivo) {
      if (!d.antesDeReducao && !danoNaFita_) continue;
      ShowError("ATENCAO: " + AvisoDiaSemArquivo(d), false);
      AddTextRow(true, DataDia(d.data), "Sem reducao Z", "");
      aviso_ = kWarning;
    }
  } else {
    std::string mensagem, caminho, status;
    if (!CopySingleNfFile(mensagem, lista, caminho, status)) {
      ShowError(mensagem);
      erroNF_ = true;
      return;
    }
    // Two dates in one month of different years are no period either.
    const std::string periodo =
        TextoPeriodo(lista.front().dataMovimento, lista.back().dataMovimento, 2, "Invalida");
    AddPlacedRow(true, periodo, caminho, status);
  }
}

int Quadrel::CaixaDoMotor(std::string_view texto, unsigned estilo) {
  while (!texto.empty() && (texto.front() == '\r' || texto.front() == '\n')) texto.remove_prefix(1);
  while (!texto.empty() && (texto.back() == '\r' || texto.back() == '\n')) texto.remove_suffix(1);
  if (texto.empty()) return platform::kIdOk;
  // A box holds one warning a line: each is told once, here or in the damage list after it.
  // One the box cut at its width ("ATENCAO: " and 120 characters) is left to the damage list,
  // which tells it whole.
  constexpr size_t kCortado = 9 + 120;
  doMotor_.emplace(texto);
  std::string mostrado;
  bool seguiaCortado = false;  // the last line shown was followed by one left out
  for (size_t inicio = 0; inicio < texto.size();) {
    size_t fim = texto.find_first_of("\r\n", inicio);
    if (fim == std::string_view::npos) fim = texto.size();
    const std::string_view linha = texto.substr(inicio, fim - inicio);
    if (linha.size() == kCortado && linha.substr(0, 9) == "ATENCAO: ") {
      cortadosDoMotor_.emplace_back(linha);
      seguiaCortado = true;
    } else {
      if (fim > inicio) seguiaCortado = false;
      if (fim > inicio) doMotor_.emplace(linha);
      mostrado.append(texto.substr(inicio, std::min(texto.size(), fim + 1) - inicio));
    }
    inicio = fim + 1;
  }
  while (!mostrado.empty() && (mostrado.back() == '\r' || mostrado.back() == '\n')) mostrado.pop_back();
  if (mostrado.empty()) return platform::kIdOk;
  // Its line ends as the box's lines before another do.
  if (seguiaCortado) mostrado += '\r';
  if (opcoes_.modoMensagem == 0)
    AnotaNoLog(mostrado);
  else
    ShowError(mostrado, (estilo & 0xF0) == platform::kMbIconError);
  return platform::kIdOk;
}

int Quadrel::Executa(const std::string& programa, const std::vector<std::string>& argumentos) {
  struct Cores {
    platform::Console& console;
    ~Cores() {
      console.ResetAttributes();
      platform::SetMessageBoxHandler({});
    }
  } cores{console_};
  // The engine's boxes ("-MSG1"): a console program has no window for them.
  platform::SetMessageBoxHandler(
      [this](std::string_view texto, std::string_view, unsigned estilo) { return CaixaDoMotor(texto, estilo); });
  programa_ = programa;
  std::string erro;
  try {
    return ExecutaPassos(argumentos);
  } catch (const std::exception& e) {
    erro = std::string("Erro inesperado: ") + e.what();
  } catch (...) {
    erro = "Erro inesperado";
  }
  const int codigo = ShowError(erro);
  // The files already in place get the log that says the run failed, or go back.
  try {
    bool encerrar = false;
    {
      std::lock_guard<std::recursive_mutex> trava(registro_);
      encerrar = pastaPronta_ && !encerrado_;
    }
    if (encerrar) return Encerra(true);
  } catch (...) {
  }
  return codigo;
}

int Quadrel::ExecutaPassos(const std::vector<std::string>& argumentos) {
  versao_ = KESTRO_VERSION_TEXT;
  console_.WriteLine("");
  console_.WriteLine("");
  console_.WriteLine("*** KESTRO " + programa_ + " " + versao_ + " ***");
  console_.WriteLine("");
  console_.WriteLine("");
  console_.WriteLine("Gera Ato Cotepe 17, NF Estaduais e Espelhos das Memorias");
  console_.WriteLine("");
  console_.WriteLine("");
  // The capture folder, closed to others' writes when it is made here; checked where the
  // run reads it.
  platform::PrepareOutputFolder(kCapturas);

  if (LeLinhaComando(argumentos, opcoes_) == kHelp) {
    if (!opcoes_.nomeRecusado.empty())
      ShowError("Nome de conjunto invalido: " + platform::Cp1252FromLocale(opcoes_.nomeRecusado) +
                " (apenas letras, digitos e _)");
    if (!opcoes_.ufRecusada.empty())
      ShowError("Estado invalido: " + platform::Cp1252FromLocale(opcoes_.ufRecusada) +
                " (-NF e a sigla de um estado, como -NFSP)");
    console_.Write(TextoUso(programa_));
    if (isatty(STDIN_FILENO)) std::getchar();
    console_.WriteLine("");
    return kHelp;
  }
  // An installation that others may change is refused before its libraries are loaded from
  // it. The work folder, another user's, is refused too; open to others, it is made private.
  if (const auto recusa = PreparaPastaTrabalho(false)) return ShowError(recusa->texto, true, recusa->causa);
  if (!CarregaKestroD() || !CarregaKestroDec()) return kErro;
  const std::string linhaKestroD = "KestroD.so..: v" + versao_;
  const std::string linhaKestroDec = "KestroDec.so: v" + versao_;

  // One run at a time in the installation: the work folder is this run's until it ends.
  if (!trava_.TryLock(kTrabalho)) {
    if (trava_.lastError() == EWOULDBLOCK) return ShowError("Outra decodificacao em andamento nesta instalacao");
    return ShowError("Erro ao abrir " + CaminhoAbsoluto(kTrabalho), true, trava_.lastError());
  }
  // The capture set comes from a folder no one else may fill (a link there is judged by the
  // folder it leads to).
  if (const auto recusa = PreparaPastaCapturas(false)) return ShowError(recusa->texto, true, recusa->causa);
  // What killed runs left, now that none can be writing.
  VarreTemporarios();
  WriteLogLine("***** INICIO DA DECODIFICACAO *****");
  CleanWorkFolder();
  CreateWorkFolders();
  if (opcoes_.dos) {
    const std::string curto = opcoes_.nomeBase;
    const int erro = ConvertDosFiles(curto);
    if (erro != 0) {
      // A member that cannot be copied is named, and a failed write told from a failed read.
      if (erro >= 5)
        return ShowError(std::string(falhaDos_.gravando ? "Erro ao gravar" : "Erro ao ler") + " arquivos DOS [" +
                             curto + "] em " + CaminhoAbsoluto(falhaDos_.arquivo),
                         true, falhaDos_.erro);
      return ShowError("Erro ao ler arquivos DOS [" + curto + "]! (" + std::to_string(erro) + ")", true,
                       falhaDos_.erro);
    }
  }
  const size_t sep = opcoes_.nomeBase.rfind('_');
  if (opcoes_.nomeBase.empty() || sep == std::string::npos) {
    return ShowError("[" + opcoes_.nomeBase + "] nao encontrado!");
  }
  tipoModelo_ = ModelTypeFromName(opcoes_.nomeBase.substr(0, sep));
  tipoEntrada_ = FindInputFiles(opcoes_.nomeBase);
  if (tipoEntrada_ == kNenhum) return ShowError("[" + opcoes_.nomeBase + "] nao encontrado!");

  passoMF_ = (tipoEntrada_ == kMF || tipoEntrada_ == kTDM) && opcoes_.textoMF;
  passoMFD_ = (tipoEntrada_ == kMFD || tipoEntrada_ == kTDM) && opcoes_.textoMFD;
  passoNF_ = passoMFD_ && opcoes_.uf != nullptr;
  // A first member cut inside its header holds no reading interval to bound the image's records
  // by, and no document: the detail-tape step tells the cut at its byte, and nothing is written.
  if (passoMF_ && passoMFD_ && tipoEntrada_ == kTDM && Existe(Membro(".2")) && PrimeiroMembroCurto())
    passoMF_ = false;
  if (!passoMF_ && !passoMFD_) opcoes_.assinar = false;
  // The fiscal-memory calls have no reader for an unknown model: refused before any step.
  if (passoMF_ && tipoModelo_ == 0) return ShowError("[" + opcoes_.nomeBase + "] modelo desconhecido!");
  // So is an image the readers cannot take: every file made from it would be wrong. Beside a
  // detail tape it costs only what is made from it: the tape is decoded without the check of
  // its reductions against the image.
  if (passoMF_ && Existe(Imagem())) {
    const std::string imagem = Imagem();
    const std::string membro = opcoes_.nomeBase + imagem.substr(imagem.rfind('.'));
    const ImagemMF verificada = VerificaImagemMF(imagem);
    const std::string defeito = ComTextoSistema(DefeitoImagemMF(verificada, membro), verificada.erro);
    if (!defeito.empty() && !passoMFD_) return ShowError(defeito);
    if (!defeito.empty()) {
      ShowError(AvisoImagemSemUso(defeito), false);
      aviso_ = kWarning;
      passoMF_ = false;
    }
  }
  // The image's fabrication number against the tape's serial and the capture's name: one run
  // carries one serial, in the fiscal memory's records as in the tape's.
  if ((passoMF_ || passoMFD_) && tipoEntrada_ == kTDM && Existe(Imagem()) && Existe(Membro(".2"))) {
    const std::string imagem = Imagem();
    const ImagemMF verificada = VerificaImagemMF(imagem);
    if (verificada.defeito == ImagemMF::kNenhum) {
      const std::string membro = opcoes_.nomeBase + imagem.substr(imagem.rfind('.'));
      const SerieDaCaptura s = DecideSerie(verificada.fabricacao, Membro(".1"), Membro(".2"), opcoes_.nomeBase);
      if (s.decisao == SerieDaCaptura::kNenhuma) {
        const std::string defeito = DefeitoSerieDaImagem(s, membro, opcoes_.nomeBase + ".2");
        if (!passoMFD_) return ShowError(defeito);
        ShowError(AvisoImagemSemUso(defeito), false);
        aviso_ = kWarning;
        passoMF_ = false;
        imagemEmDuvida_ = true;
      } else if (s.decisao == SerieDaCaptura::kFita) {
        ShowError(AvisoSerieDaImagem(s, membro, opcoes_.nomeBase + ".2"), false);
        aviso_ = kWarning;
        serieDaCaptura_ = s.serie;
        serieDaFita_ = true;
      }
    }
  }

  errno = 0;
  bool pasta = false;
  try {
    pasta = CreateOutputFolder(opcoes_.nomeBase);
  } catch (const std::exception&) {
    if (errno == 0) errno = EIO;
  }
  if (!pasta && !saida_.pastaAberta().empty())
    return ShowError(PastaAbertaAOutros("Pasta de saida", saida_.pastaAberta(), false));
  if (!pasta && !saida_.pastaFalha().empty())
    return ShowError("Erro ao criar a pasta de saida " + CaminhoAbsoluto(saida_.pastaFalha()), true, errno);
  if (!pasta) return ShowError("Erro ao criar arquivos", true, errno);
  const std::string pastaAbsoluta = CaminhoAbsoluto(pastaSaida_);

  std::string cabecalho = kTracos + "\t" + programa_ + " v" + versao_ + "\r\n\r\n";
  cabecalho += "\t" + linhaKestroD + "\r\n\t" + linhaKestroDec + "\r\n" + kTracos;
  cabecalho += "\tArquivo: " + opcoes_.nomeBase + "\r\n\t   Tipo: " + NomeTipoEntrada(tipoEntrada_) +
               "\r\n\t     NS: " + serie_ + "\r\n\t  Pasta: " + pastaAbsoluta + "\r\n" + kTracos;
  console_.Write(cabecalho);
  {
    std::lock_guard<std::recursive_mutex> trava(registro_);
    log_ += cabecalho;
    pastaPronta_ = true;
  }
  falha_ = false;
  erroAssinatura_ = false;
  // A detail tape with its first stream and no second is a capture cut short, not a
  // fiscal-memory set: only the fiscal memory can be decoded, and that is a warning.
  if (Existe(Membro(".1")) && !Existe(Membro(".2"))) {
    ShowError("ATENCAO: conjunto incompleto: " + Membro(".2") + " nao encontrado; a MFD nao sera decodificada",
              false);
    aviso_ = kWarning;
  }

  if (passoMF_) {
    if (!PassoMF()) return Encerra(true);
  } else {
    WriteLogLine(opcoes_.textoMF ? "Decodificacao MF nao disponivel" : "Decodificacao MF nao solicitada");
  }
  MoveRecordFiles();
  if (passoMFD_) {
    if (!PassoMFD()) return Encerra(true);
    if (semDados_) {
      // With damage told, the capture may well hold the period: what it read was withdrawn.
      ShowError(danoNaFita_ ? "ATENCAO: nenhum documento da MFD foi gravado: os registros lidos foram retirados pelos danos avisados"
                            : "ATENCAO: A MFD nao contem dados no periodo solicitado",
                false);
      passoNF_ = false;
      aviso_ = kWarning;
    }
  } else {
    WriteLogLine(opcoes_.textoMFD ? "Decodificacao MFD nao disponivel" : "Decodificacao MFD nao solicitada");
  }
  if (passoNF_) {
    PassoNF();
  } else {
    WriteLogLine(opcoes_.uf == nullptr ? "Geracao de NF nao solicitada" : "Geracao de NF nao disponivel");
  }
  // Damage the capture itself reports cost data: a warning, in its colour.
  const std::string danos = ReadDamageReport();
  if (!danos.empty()) {
    const std::string mais(58, '+');
    ShowError("\r\n\r\n" + mais + "\r\n" + danos + mais + "\r\n", false);
    aviso_ = kWarning;
  }

  return Encerra(false);
}

std::string Quadrel::Resumo(bool erro) const {
  const std::string& c = carimbo_;
  std::string resumo = "\r\n\t" + std::string(72, '-') + "\r\n\t" +
                       (erro ? "                         DECODIFICACAO COM ERRO                         "
                             : "                        DECODIFICACAO CONCLUIDA                         ") +
                       "\r\n\t" + std::string(72, '=') + "\r\n";
  resumo += "\t     Data: " + c.substr(4, 2) + "/" + c.substr(2, 2) + "/" + c.substr(0, 2) + " " + c.substr(6, 2) +
            ":" + c.substr(8, 2) + ":" + c.substr(10, 2) + "\r\n";
  resumo += std::string("\t     Tipo: ") +
            (passoMF_ && passoMFD_ ? "TDM" : passoMF_ ? "MF" : passoMFD_ ? "MFD" : "---") + "\r\n";
  resumo += "\t       NF: " +
            (opcoes_.uf ? std::string(opcoes_.uf->sigla) + " - " + opcoes_.uf->programa : std::string("NAO")) + "\r\n";
  resumo += std::string("\tAss. Dig.: ") + (opcoes_.assinar ? "SIM" : "NAO") + "\r\n";
  resumo += "\t    Pasta: " + CaminhoAbsoluto(pastaSaida_) + "\r\n";
  return HoraComMilissegundos() + " - " + resumo + "\r\n" + FileListHeader(false) + "\r\n" +
         (passoNF_ ? FileListHeader(true) : "");
}

int Quadrel::Encerra(bool falhou) {
  // One decision with an interruption's (the same locks, in the same order): the log that
  // takes its name first is the run's, and the exit code is the one it states.
  const platform::NamingHold nomeando;
  std::lock_guard<std::recursive_mutex> trava(registro_);
  if (platform::Interrupted()) return kErro;  // its log is the interruption's
  const std::string arquivoLog = OutputPath("LOG_", "txt");
  const bool erro = falhou || erroNF_;
  const std::string listaAntes = listaGeral_;
  const int linhasAntes = linhasGeral_;
  AddFileRow(false, "Arquivo Log", arquivoLog, "Nao Aplicavel");
  // The log file holds the whole run, its cause too when it failed.
  std::string linha = Resumo(erro);
  platform::WholeFile arquivo;
  const bool gravado = arquivo.Open(arquivoLog) && arquivo.Write(log_ + linha + "\r\n") && arquivo.Commit();
  if (!gravado && platform::Interrupted()) {
    // Interrupted as it was written: the interruption's log stands in its place.
    listaGeral_ = listaAntes;
    linhasGeral_ = linhasAntes;
    return kErro;
  }
  encerrado_ = true;
  // A run whose log file is not there did not end well either.
  if (!gravado && !erro) linha = Resumo(true);
  console_.WriteLine(linha);
  log_ += linha + "\r\n";
  if (gravado) {
    colocados_.Solta();
    codigoFinal_ = erro ? kErro : erroAssinatura_ ? kWarning : aviso_;
    return codigoFinal_;
  }
  codigoFinal_ = ShowError("Erro ao gravar " + NomeDe(arquivoLog), true, arquivo.lastError());
  for (const std::string& l : RetiraSaidas()) ShowError(l);
  return codigoFinal_;
}

bool Quadrel::Interrompido(const std::string& linha) {
  std::lock_guard<std::recursive_mutex> trava(registro_);
  if (encerrado_) {
    // The run's log came first: the process ends as it states.
    platform::EndInterruptedWith(codigoFinal_);
    return false;
  }
  if (!pastaPronta_) return true;
  encerrado_ = true;
  log_ += HoraComMilissegundos() + " - " + linha + "\r\n";
  const std::string arquivoLog = OutputPath("LOG_", "txt");
  AddFileRow(false, "Arquivo Log", arquivoLog, "Nao Aplicavel");
  platform::WholeFile arquivo;
  if (arquivo.Open(arquivoLog) && arquivo.Write(log_ + Resumo(true) + "\r\n") && arquivo.Commit()) {
    colocados_.Solta();
    return true;
  }
  std::string linhas = ComTextoSistema("Erro ao gravar " + NomeDe(arquivoLog), arquivo.lastError()) + "\n";
  for (const std::string& l : RetiraSaidas()) linhas += l + "\n";
  (void)!write(STDERR_FILENO, linhas.data(), linhas.size());
  return true;
}

}  // namespace kestro::quadrel
