// The fiscal-memory read-out: bisection to the end of the used part, a forward pass up to
// it, a backward pass from the top down to the first empty block. The first block that
// cannot be read, in any pass, ends the read-out: the result is already a failure, and a
// printer that is gone would otherwise be asked for every block left. The image is read
// into a temporary file that replaces MF.bin only once complete: a failed read-out keeps
// the earlier image. A read-out on the worker ends at its stop request.
#include "images/leitura_mf.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "images/enlace_ecf.h"
#include "link/config_view.h"
#include "link/serial_link.h"
#include "link/transport.h"
#include "link/transport_log.h"
#include "platform/mapped_file.h"
#include "platform/work_folder.h"

namespace kestro {
namespace {

constexpr const char* kArquivoMF = ".\\Arquivos de Trabalho\\MF.bin";

// One read-out at a time per process, fiscal memory or software: the port and the progress
// value are shared.
std::atomic<bool> g_emCurso{false};

std::string ConfiguracaoLinha() { return std::string(cfg::BaudRate()) + ",n,8,1"; }

bool LeImagem(Ecf& ecf, int& contados) {
  const TemporizacaoEcf& t = TemporizacaoLeituraEcf();
  platform::MappedFile arquivo;
  if (!platform::FolderOfFileIsClosed(kArquivoMF) ||
      !arquivo.CreateTemporary(kArquivoMF, static_cast<size_t>(ecf.TamanhoImagem()))) {
    LogFormato("Erro %d ao criar MF.bin", arquivo.lastError());
    return false;
  }
  uint8_t* imagem = arquivo.data();
  std::memset(imagem, 0xFF, arquivo.size());
  const int n = ecf.NumeroBlocos();
  const size_t tamanho = static_cast<size_t>(ecf.TamanhoBloco());
  std::vector<uint8_t> lido(static_cast<size_t>(n), 0);
  auto bloco = [&](int b) { return imagem + static_cast<size_t>(b) * tamanho; };
  auto conta = [&] {
    ++contados;
    // 99 says MF.bin is whole and in place: not while a block or its commit is to come.
    ProgressoLeituraMF() = std::min(98, contados * 100 / n);
    std::this_thread::sleep_for(t.pausaLeitura);
  };

  // A block not read, or a stop request, ends the read-out; the temporary file goes with
  // `arquivo`.
  auto le = [&](int b) {
    if (ecf.Parado()) {
      LogTexto("Leitura da MF interrompida");
      return false;
    }
    if (!ecf.LeBlocos(bloco(b), b, 1)) {
      LogFormato("Bloco %d da MF nao lido", b);
      return false;
    }
    lido[static_cast<size_t>(b)] = 1;
    return true;
  };

  // Bisection: the last block of the used part.
  int sonda = n / 2, passo = n / 2;
  do {
    if (!le(sonda)) return false;
    const bool vazio = Kestro_MFD_BytesIguais(bloco(sonda), 0xFF, tamanho);
    conta();
    if (vazio) sonda &= ~passo;
    passo /= 2;
    sonda |= passo;
  } while (passo != 0);

  for (int b = 0; b <= sonda; ++b) {
    if (lido[static_cast<size_t>(b)]) continue;
    if (!le(b)) return false;
    conta();
  }
  // The top of the memory grows downward: read until its first empty block.
  for (int b = n - 1; b >= 0; --b) {
    if (lido[static_cast<size_t>(b)]) continue;
    if (!le(b)) return false;
    if (Kestro_MFD_BytesIguais(bloco(b), 0xFF, tamanho)) break;
    conta();
  }
  if (!arquivo.Commit()) {
    LogFormato("Erro %d ao gravar MF.bin", arquivo.lastError());
    return false;
  }
  return true;
}

bool LeMemoriaFiscalReservada(const std::atomic<bool>* parada, bool* falhaLinha) {
  const TemporizacaoEcf& t = TemporizacaoLeituraEcf();
  ProgressoLeituraMF() = 0;
  std::unique_ptr<Ecf> ecf = CriaEcfDoProduto(cfg::Produto());
  ecf->DefineParada(parada);
  bool resultado = false;
  int contados = 0;
  const int blocos = ecf->NumeroBlocos();
  if (ecf->ErroAbertura() != 0) {
    // Nothing can be read through a port that did not open (held by the driver or by
    // another program): no command, no file.
    LogFormato("Erro %u ao abrir a porta da leitura da MF", ecf->ErroAbertura());
    ecf->FechaPorta();
  } else {
    SessaoLeitura sessao(*ecf);
    if (sessao.Pronta()) resultado = LeImagem(*ecf, contados);
    if (falhaLinha != nullptr) *falhaLinha = ecf->FalhaLinha();
  }
  ecf.reset();
  if (resultado) {
    for (int p = (contados + 1) * 100 / blocos + 1; p < 99; ++p) {
      ProgressoLeituraMF() = p;
      std::this_thread::sleep_for(t.pausaLeitura);
    }
  }
  // A host polling the progress takes MF.bin at 99: a read-out that failed or was stopped
  // has left the earlier image there, and must not look like a whole one.
  ProgressoLeituraMF() = resultado ? 99 : -1;
  std::this_thread::sleep_for(t.pausaLeitura);
  return resultado;
}

}  // namespace

std::atomic<int32_t>& ProgressoLeituraMF() {
  static std::atomic<int32_t> progresso{0};
  return progresso;
}

std::atomic<bool>& PedidoParadaLeitura() {
  static std::atomic<bool> pedido{false};
  return pedido;
}

TemporizacaoLeituraMF& TemporizacaoLeitura() {
  static TemporizacaoLeituraMF t;
  return t;
}

std::unique_ptr<Ecf> CriaEcfDoProduto(std::string_view produto) {
  const std::string porta(cfg::Porta()), linha = ConfiguracaoLinha();
  if (produto == "QM190") return std::make_unique<Qm190>(porta, linha, 2048);
  if (produto == "QM4400") return std::make_unique<Qm4400>(porta, linha, 2048);
  if (produto.substr(0, 3) == std::string_view("QM270").substr(0, 3)) return std::make_unique<Qm270>(porta, linha, 2048);
  if (produto == "QM830") return std::make_unique<Qm830>(porta, linha, 2048);
  return std::make_unique<Ecf>(porta, linha, 2048);
}

SessaoLeitura::SessaoLeitura(Ecf& ecf) : ecf_(ecf) {
  pronta_ = ecf_.SelecionaModelo(cfg::Produto());
  if (pronta_ && ecf_.ProtocoloNovo()) {
    modo_ = ecf_.LeModelo();
    configuracao_ = ecf_.LeConfiguracao();
    if (configuracao_ != '0') ecf_.ProgramaConfiguracao(modo_, '0');
  }
}

SessaoLeitura::~SessaoLeitura() {
  if (pronta_ && ecf_.ProtocoloNovo() && configuracao_ != '0')
    ecf_.ProgramaConfiguracao(modo_, static_cast<char>(configuracao_));
  ecf_.FechaPorta();
}

bool Kestro_MFD_BytesIguais(const uint8_t* bytes, uint8_t valor, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] != valor) return false;
  return true;
}

ReservaLeitura::ReservaLeitura() : obtida_(!g_emCurso.exchange(true)) {
  if (!obtida_) LogTexto("Leitura recusada: outra leitura em andamento");
}

bool ProgressoNovaLeitura() {
  if (g_emCurso) return false;
  ProgressoLeituraMF() = 0;
  return true;
}

ReservaLeitura::~ReservaLeitura() {
  if (obtida_) g_emCurso = false;
}

bool Kestro_MFD_LeMemoriaFiscal() {
  const ReservaLeitura reserva;
  if (!reserva) return false;
  return ComErroDaLinha([](bool* falha) { return LeMemoriaFiscalReservada(nullptr, falha); });
}

bool ComErroDaLinha(const std::function<bool(bool*)>& leitura) {
  DefineErroExtendido("");
  bool falha = false;
  const bool resultado = leitura(&falha);
  if (falha) DefineErroExtendido("999");
  return resultado;
}

int Kestro_MFD_ThreadLeituraMF() {
  const ReservaLeitura reserva;
  if (!reserva) return 0;
  const bool aberta = PortaSerialAberta();
  const int porta = PortaSerialNumero();
  Kestro_Comunic_FecharSerial();
  LeMemoriaFiscalReservada(&PedidoParadaLeitura(), nullptr);
  if (aberta) Kestro_Comunic_AbrirSerial(porta);
  std::this_thread::sleep_for(TemporizacaoLeitura().pausaReabertura);
  return 0;
}

}  // namespace kestro

KESTRO_EXPORT int Kestro_MFD_LeituraMF() { return kestro::Kestro_MFD_LeMemoriaFiscal() ? 1 : 0; }

KESTRO_EXPORT int32_t Kestro_MFD_LeituraMFStatus() { return kestro::ProgressoLeituraMF().load(); }
