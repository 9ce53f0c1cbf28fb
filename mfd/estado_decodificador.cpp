// The decoder's process-wide state and the sink it writes through.
#include "mfd/estado_decodificador.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "mfd/descompactador.h"
#include "mfd/saida_decodificador.h"
#include "mfd/usuarios_imagem.h"

namespace kestro {

void DadosImpressoraMFD::Atribui(std::string& campo, std::string_view texto, size_t sala) {
  const size_t limite = sala > 0 ? sala - 1 : 0;
  campo.assign(texto.substr(0, limite));
}

void EstadoDecodificador::Reinicia() { *this = EstadoDecodificador{}; }

std::string NomeiaMembros(std::string_view aviso, std::string_view membro1, std::string_view membro2) {
  std::string texto;
  for (char c : aviso) {
    if (c == '\x01') texto += membro1;
    else if (c == '\x02') texto += membro2;
    else texto += c;
  }
  return texto;
}

namespace {

// Given by the front end's thread, taken by the decoder's.
struct NomesMembros {
  std::mutex mutex;
  std::string dado1, dado2;  // for the next decode
  std::string atual1, atual2;
  std::string serieDada, serieAtual;  // the serial stated beside the tape (the image's)
  std::string imagemDada, imagemAtual;  // the image's member
  std::shared_ptr<const pfd::OrigemQuadros> quadros;  // of the running decode's streams
};
NomesMembros& Nomes() {
  static NomesMembros nomes;
  return nomes;
}

}  // namespace

void DefineNomesMembros(std::string membro1, std::string membro2) {
  auto& n = Nomes();
  const std::lock_guard<std::mutex> trava(n.mutex);
  n.dado1 = std::move(membro1);
  n.dado2 = std::move(membro2);
}

namespace {

struct AliquotasImagem {
  std::mutex mutex;
  std::array<std::string, 16> dada, atual;
  std::pair<int32_t, int32_t> contagemDada{}, contagemAtual{};
  std::vector<NaoFiscalDaImagem> naoFiscaisDados, naoFiscaisAtuais;
  std::string usuariosDados, usuariosAtuais;
  std::string casasDadas, casasAtuais;
};
AliquotasImagem& Aliquotas() {
  static AliquotasImagem aliquotas;
  return aliquotas;
}

}  // namespace

void DefineAliquotasImagem(const std::array<std::string, 16>& tabela) {
  auto& a = Aliquotas();
  const std::lock_guard<std::mutex> trava(a.mutex);
  a.dada = tabela;
}

void DefineContagemImagem(int32_t crz, int32_t coo) {
  auto& a = Aliquotas();
  const std::lock_guard<std::mutex> trava(a.mutex);
  a.contagemDada = {crz, coo};
}

void DefineNaoFiscaisImagem(std::vector<NaoFiscalDaImagem> reducoes) {
  auto& a = Aliquotas();
  const std::lock_guard<std::mutex> trava(a.mutex);
  a.naoFiscaisDados = std::move(reducoes);
}

bool DefineParciaisImagem(const int64_t* parciais, size_t reducoes) {
  auto& a = Aliquotas();
  const std::lock_guard<std::mutex> trava(a.mutex);
  if (reducoes != a.naoFiscaisDados.size() || (reducoes > 0 && parciais == nullptr)) return false;
  for (NaoFiscalDaImagem& z : a.naoFiscaisDados) {
    std::copy_n(parciais, kParciaisImagem, z.parciais.begin());
    parciais += kParciaisImagem;
  }
  return true;
}

void DefineUsuariosImagem(std::string momentos) {
  auto& a = Aliquotas();
  const std::lock_guard<std::mutex> trava(a.mutex);
  a.usuariosDados = std::move(momentos);
}

void DefineCasasImagem(std::string casas) {
  auto& a = Aliquotas();
  const std::lock_guard<std::mutex> trava(a.mutex);
  a.casasDadas = std::move(casas);
}

void TomaAliquotasImagem() {
  auto& a = Aliquotas();
  const std::lock_guard<std::mutex> trava(a.mutex);
  a.atual = std::exchange(a.dada, {});
  a.contagemAtual = std::exchange(a.contagemDada, {});
  a.naoFiscaisAtuais = std::exchange(a.naoFiscaisDados, {});
  a.usuariosAtuais = std::exchange(a.usuariosDados, {});
  a.casasAtuais = std::exchange(a.casasDadas, {});
}

const std::string& CasasImagemAtuais() {
  // Written only at a decode's set-up, on the decoder's own thread.
  return Aliquotas().casasAtuais;
}

const std::vector<NaoFiscalDaImagem>& NaoFiscaisImagemAtuais() {
  // Written only at a decode's set-up, on the decoder's own thread.
  return Aliquotas().naoFiscaisAtuais;
}

const std::string& UsuariosImagemAtuais() {
  // Written only at a decode's set-up, on the decoder's own thread.
  return Aliquotas().usuariosAtuais;
}

std::pair<int32_t, int32_t> ContagemImagemAtual() {
  // Written only at a decode's set-up, on the decoder's own thread.
  return Aliquotas().contagemAtual;
}

const std::array<std::string, 16>& AliquotasImagemAtuais() {
  // Written only at a decode's set-up, on the decoder's own thread.
  return Aliquotas().atual;
}

void TomaNomesMembros(std::string_view fluxo1) {
  auto& n = Nomes();
  const std::lock_guard<std::mutex> trava(n.mutex);
  n.atual1 = std::exchange(n.dado1, {});
  n.atual2 = std::exchange(n.dado2, {});
  n.serieAtual = std::exchange(n.serieDada, {});
  n.imagemAtual = std::exchange(n.imagemDada, {});
  n.quadros = nullptr;
  if (fluxo1.empty()) return;
  auto quadros = pfd::QuadrosDosFluxos(std::string(fluxo1));
  // Streams a frames file gave, as it left them: with no member named, the places are still
  // the frames file's, which the user has, never the work files'.
  if (quadros && n.atual1.empty() && n.atual2.empty() && !quadros->Membro().empty())
    n.atual1 = n.atual2 = quadros->Membro();
  if (!n.atual1.empty()) n.quadros = std::move(quadros);
}

namespace {

std::shared_ptr<const pfd::OrigemQuadros> QuadrosAtuais() {
  auto& n = Nomes();
  const std::lock_guard<std::mutex> trava(n.mutex);
  return n.quadros;
}

bool Digito(char c) { return c >= '0' && c <= '9'; }

// A number at texto[i]: its value and where it ends; false when none starts there.
bool Numero(std::string_view texto, size_t& i, uint64_t& valor) {
  if (i >= texto.size() || !Digito(texto[i])) return false;
  valor = 0;
  for (; i < texto.size() && Digito(texto[i]); ++i) valor = valor * 10 + static_cast<uint64_t>(texto[i] - '0');
  return true;
}

}  // namespace

std::string NomeiaNosQuadros(std::string_view aviso) {
  const auto quadros = QuadrosAtuais();
  if (!quadros) return std::string(aviso);
  std::string texto;
  size_t i = 0;
  while (i < aviso.size()) {
    const char c = aviso[i];
    if (c != '\x01' && c != '\x02') {
      texto += c;
      ++i;
      continue;
    }
    const int fluxo = c == '\x01' ? 1 : 2;
    // The place the mark's member has: the first byte or bytes named after it on its line.
    size_t fimFrase = aviso.size();
    for (const char* fim : {"\x01", "\x02", "\r\n"}) fimFrase = std::min(fimFrase, aviso.find(fim, i + 1));
    const size_t onde = aviso.substr(0, fimFrase).find("byte", i + 1);
    uint64_t de = 0, ate = 0;
    size_t fimNumeros = std::string_view::npos;
    std::string_view ligacao;
    if (onde != std::string_view::npos) {
      size_t j = onde + 4;
      const bool varios = j < aviso.size() && aviso[j] == 's';
      if (varios) ++j;
      if (j < aviso.size() && aviso[j] == ' ' && Numero(aviso, ++j, de)) {
        ate = de;
        fimNumeros = j;
        for (std::string_view l : {std::string_view(" a "), std::string_view(" e ")})
          if (varios && aviso.substr(j, 3) == l) {
            size_t k = j + 3;
            if (Numero(aviso, k, ate)) {
              ligacao = l;
              fimNumeros = k;
            }
          }
        if (ligacao.empty()) ligacao = " a ";
      }
    }
    const auto bytes = fimNumeros == std::string_view::npos ? std::nullopt : quadros->Bytes(fluxo, de, ate);
    if (!bytes) {
      texto += c;  // no byte of a block: the member alone
      ++i;
      continue;
    }
    // The mark stays for the member's name; its byte becomes the block's bytes in the frames
    // file, in the words the line has ("no byte N" reads "nos bytes A a B").
    std::string meio(aviso.substr(i, onde - i));
    if (aviso.compare(onde, 5, "bytes") != 0 && (meio.ends_with(" no ") || meio.ends_with(" do ")))
      meio.insert(meio.size() - 1, "s");
    texto += meio + "bytes " + std::to_string(bytes->first) + std::string(ligacao) + std::to_string(bytes->second);
    texto += aviso.substr(fimNumeros, fimFrase - fimNumeros);
    i = fimFrase;
  }
  return texto;
}

std::optional<std::string> CorteNosQuadros(int fluxo, uint64_t byte) {
  const auto quadros = QuadrosAtuais();
  if (!quadros || (fluxo != 1 && fluxo != 2)) return std::nullopt;
  // A stream that ends where the frames were cut: the frames' note names that place.
  if (quadros->Cortada() && byte >= quadros->Tamanho(fluxo)) return std::string();
  const auto bytes = quadros->Bytes(fluxo, byte, byte);
  if (!bytes) return std::nullopt;
  // Whole frames: the stream's last block decoded to other bytes than the printer's.
  return std::string(quadros->Cortada() ? "captura cortada em " : "quadros danificados em ") +
         (fluxo == 1 ? '\x01' : '\x02') + ", bytes " + std::to_string(bytes->first) + " a " +
         std::to_string(bytes->second);
}

std::optional<std::string> IgnoradosNosQuadros(uint64_t primeiro, uint64_t quantos) {
  const auto quadros = QuadrosAtuais();
  if (!quadros || quantos == 0) return std::nullopt;
  const auto bytes = quadros->Bytes(1, primeiro, primeiro + quantos - 1);
  if (!bytes) return std::nullopt;
  return "registros ignorados em \x01, bytes " + std::to_string(bytes->first) + " a " + std::to_string(bytes->second);
}

std::string NomeDoMembro(int fluxo, std::string_view arquivo) {
  auto& n = Nomes();
  const std::lock_guard<std::mutex> trava(n.mutex);
  const std::string& membro = fluxo == 1 ? n.atual1 : n.atual2;
  return membro.empty() ? std::string(arquivo) : membro;
}

void DefineSerieDeclarada(std::string serie) {
  auto& n = Nomes();
  const std::lock_guard<std::mutex> trava(n.mutex);
  n.serieDada = std::move(serie);
}

void DefineNomeImagem(std::string membro) {
  auto& n = Nomes();
  const std::lock_guard<std::mutex> trava(n.mutex);
  n.imagemDada = std::move(membro);
}

std::string NomeDaImagem() {
  auto& n = Nomes();
  const std::lock_guard<std::mutex> trava(n.mutex);
  return n.imagemAtual;
}

std::string SerieDeclarada() {
  auto& n = Nomes();
  const std::lock_guard<std::mutex> trava(n.mutex);
  return n.serieAtual;
}

EstadoDecodificador EstadoMFDGlobal;

void SaidaDecodificador::DisponibilizaCampos(int32_t codigo, std::initializer_list<std::string_view> campos) {
  std::string texto;
  for (std::string_view c : campos) {
    texto.append(c);
    texto.push_back('\xFF');
  }
  Disponibiliza(codigo, texto);
}

namespace {

class SaidaNula final : public SaidaDecodificador {
 public:
  void GravaLinhas(const std::string&, std::string_view, int) override {}
  void Disponibiliza(int32_t, std::string_view) override {}
  void DisponibilizaCampos(int32_t, std::initializer_list<std::string_view>) override {}
  bool TomaTotalizador(ParTotalizador&) override { return false; }
};

}  // namespace

SaidaDecodificador& SaidaAtual() {
  static SaidaNula nula;
  SaidaDecodificador* s = EstadoMFD().Saida;
  return s != nullptr ? *s : nula;
}

std::string CampoItem(std::string_view campo) {
  std::string texto(campo);
  texto.push_back('\xFF');
  return texto;
}

}  // namespace kestro
