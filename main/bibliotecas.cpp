// Run-time binding of the window program's libraries and its start-up.
#include "main/bibliotecas.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "main/pastas_run.h"
#include "main/texto_erro.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/work_folder.h"

namespace kestro::ordalix {
namespace {

// Binds every export of the list; false (with the loader's text) at the first one missing,
// so a library without an export is refused at start rather than at its first call.
class Ligacoes {
 public:
  explicit Ligacoes(platform::DynamicLibrary& lib) : lib_(lib) {}
  template <typename F>
  Ligacoes& Liga(const char* nome, F& destino) {
    destino = lib_.Function<F>(nome);
    if (destino == nullptr && ok_) {
      ok_ = false;
      erro_ = platform::LastLibraryError();
    }
    return *this;
  }
  bool ok() const { return ok_; }
  const std::string& erro() const { return erro_; }

 private:
  platform::DynamicLibrary& lib_;
  bool ok_ = true;
  std::string erro_;
};

// The start-up message: the text and, when the system gave one, " - " and its text (which
// may name the installation's folder, in the locale's code set).
std::string Mensagem(const std::string& texto, const std::string& sistema) {
  return sistema.empty() ? texto : texto + " - " + platform::Cp1252FromLocale(sistema);
}

// The ordinary libraries by their bare names, which the platform finds in the installation's
// own lib/; the recovery mode's in the installation's "KestroRMF\".
std::string Caminho(const char* base, bool recuperacao) {
  return recuperacao ? std::string(".\\KestroRMF\\") + base + "_RMF.so" : std::string(base) + ".so";
}

std::string NomeArquivo(const char* base, bool recuperacao) {
  return std::string(base) + (recuperacao ? "_RMF" : "") + ".so";
}

}  // namespace

// Loads a library and binds its exports; null with the start-up message when either fails.
struct Carregador {
  template <class T, class Liga>
  static std::unique_ptr<T> Carrega(const std::string& caminho, const std::string& texto, std::string& erro,
                                    Liga liga) {
    auto t = std::unique_ptr<T>(new T);
    if (!t->lib_.Open(caminho)) {
      erro = Mensagem(texto, platform::LastLibraryError());
      return nullptr;
    }
    Ligacoes ligacoes(t->lib_);
    liga(ligacoes, *t);
    if (!ligacoes.ok()) {
      erro = Mensagem(texto, ligacoes.erro());
      return nullptr;
    }
    return t;
  }
};

std::unique_ptr<LeitorTornel> LeitorTornel::Carrega(std::string& erro) {
  return Carregador::Carrega<LeitorTornel>("Tornel.so", "Erro ao carregar 'Tornel.so'", erro,
                                           [](Ligacoes& l, LeitorTornel& t) {
                                             l.Liga("DLL_ReadMFDBin", t.read_)
                                                 .Liga("DLL_SetCallbackFuncion", t.callback_)
                                                 .Liga("DLL_AbortReadMFDBin", t.abort_)
                                                 .Liga("DLL_GetMFDFileName", t.nome_)
                                                 .Liga("DLL_ConfigParameters", t.config_);
                                           });
}

std::unique_ptr<DriverKestroDec> DriverKestroDec::Carrega(bool recuperacao, std::string& erro) {
  return Carregador::Carrega<DriverKestroDec>(
      Caminho("KestroDec", recuperacao), "Erro ao carregar '" + NomeArquivo("KestroDec", recuperacao) + "'", erro,
      [](Ligacoes& l, DriverKestroDec& d) {
        l.Liga("Kestro_QM510_MontaAtoCotep", d.monta_)
            .Liga("Kestro_LeituraConversaoMemoriaFiscal", d.leitura_)
            .Liga("Kestro_MFD_MontaArquivoGeral", d.geral_)
            .Liga("Kestro_MFD_Decoder_GetEAD", d.ead_)
            .Liga("Kestro_MFD_DescompactarPFD", d.pfd_)
            .Liga("Kestro_MFD_ErroDescompactarPFD", d.erroPfd_)
            .Liga("Kestro_MFD_DanosDecodificacao", d.danos_)
            .Liga("Kestro_MFD_NomeiaMembros", d.nomeia_)
            .Liga("Kestro_MFD_DeclaraSerie", d.declaraSerie_)
            .Liga("Kestro_MFD_AliquotasDaImagem", d.aliquotas_)
            .Liga("Kestro_MFD_ContagemDaImagem", d.contagem_)
            .Liga("Kestro_MFD_NaoFiscaisDaImagem", d.naoFiscais_)
            .Liga("Kestro_MFD_UsuariosDaImagem", d.usuarios_)
            .Liga("Kestro_MFD_NomeiaImagem", d.nomeiaImagem_)
            .Liga("Kestro_MFD_Contadores_PDF_Z", d.contadores_);
        d.casas_ = d.lib_.Function<int (*)(const char*)>("Kestro_MFD_CasasDaImagem");
        d.parciais_ = d.lib_.Function<int (*)(const int64_t*, int32_t)>("Kestro_MFD_ParciaisDaImagem");
      });
}

std::unique_ptr<MotorKestroD> MotorKestroD::Carrega(bool recuperacao, ThreadMotor& thread, std::string& erro) {
  const std::string texto = "Erro ao carregar '" + NomeArquivo("KestroD", recuperacao) + "'";
  auto m = Carregador::Carrega<MotorKestroD>(Caminho("KestroD", recuperacao), texto + " (1)", erro,
                                             [](Ligacoes& l, MotorKestroD& m) {
                                               l.Liga("SetupDecoder", m.setup_)
                                                   .Liga("DecodificaMFD", m.mfd_)
                                                   .Liga("DecodificaRZ", m.rz_)
                                                   .Liga("ConverteArquivoBanco", m.converte_)
                                                   .Liga("SetupNFP", m.nfp_)
                                                   .Liga("GetRZ", m.getRZ_)
                                                   .Liga("DecStatus", m.status_)
                                                   .Liga("DecAbort", m.abort_);
                                             });
  if (!m) return nullptr;
  // The engine's thread becomes the one that makes every later engine call.
  int16_t aceito = 0;
  int numero = 0;
  thread.Executa([&] {
    int16_t modo = 1, timer = 0, divide = 1;
    int32_t console = 0, normal = 0, corErro = 0, aviso = 0, janela = 0;
    const std::string pasta = CaminhoTemp("");
    char base[16];
    std::snprintf(base, sizeof base, "%03zu", pasta.size());
    SysString textoBase = SysAllocString((base + pasta).c_str());
    errno = 0;
    aceito = m->SetupDecoder(&modo, &console, &normal, &corErro, &aviso, &timer, &textoBase, &divide, &janela);
    numero = errno;
    SysFreeString(textoBase);
  });
  if (aceito == 0) {
    erro = Mensagem(texto + " (2)", numero != 0 ? std::strerror(numero) : "");
    return nullptr;
  }
  return m;
}

std::unique_ptr<ScannerBrevix> ScannerBrevix::Carrega(std::string& erro) {
  return Carregador::Carrega<ScannerBrevix>("Brevix.so", "Erro ao carregar 'Brevix.so'", erro,
                                            [](Ligacoes& l, ScannerBrevix& s) {
                                              l.Liga("Brevix_ExecuteScan", s.scan_)
                                                  .Liga("Brevix_SetCallbackFunction", s.callback_);
                                            });
}

Programa IniciaPrograma(const std::vector<std::string>& argumentos, const std::string& caminhoPrograma,
                        CallbackLeitura leitura, CallbackScanner scanner) {
  Programa p;
  p.leitor = LeitorTornel::Carrega(p.erro);
  if (!p.leitor) return p;  // no folder, no command line, no other library
  p.leitor->SetCallbackFuncion(leitura);
  p.tornelCarregado = true;
  // Checked before the settings record, the history and the imports use it: an installation
  // others may change is refused at once, as a run would refuse it.
  if (const auto recusa = PreparaPastaTrabalho(true)) {
    p.erro = ComCausa(recusa->texto, recusa->causa) + ".";
    return p;
  }
  // The folders of the stored captures and of the outputs, which the windows list and delete
  // in: made closed to others; one that others may change ends the start too (and is refused
  // again where it is used).
  if (const auto recusa = PreparaPastaCapturas(true)) {
    p.erro = ComCausa(recusa->texto, recusa->causa) + ".";
    return p;
  }
  if (const int erro = platform::PrepareOutputFolder(".\\Saida\\"); erro != 0) {
    p.erro = erro == platform::kFolderOpenToOthers ? PastaAbertaAOutros("A pasta de saída", ".\\Saida\\", true) + "."
                                                   : ComCausa("Erro na pasta de saída " + CaminhoAbsoluto(".\\Saida\\"), erro) + ".";
    return p;
  }
  p.linha = LeLinhaComando(argumentos);
  p.driver = DriverKestroDec::Carrega(p.linha.recuperacao, p.erro);
  if (!p.driver) return p;
  p.threadMotor = std::make_unique<ThreadMotor>();
  p.motor = MotorKestroD::Carrega(p.linha.recuperacao, *p.threadMotor, p.erro);
  if (!p.motor) return p;
  p.scanner = ScannerBrevix::Carrega(p.erro);
  if (!p.scanner) return p;
  p.scanner->SetCallbackFunction(scanner);
  p.versoes = MontaVersoes(platform::Utf8ToCp1252(caminhoPrograma));
  return p;
}

}  // namespace kestro::ordalix
