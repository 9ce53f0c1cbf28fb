// The FI4400 frame, its field helpers and the runner of its plain register queries.
#include "commands/fi4400/fi4400_quadro.h"

#include <algorithm>
#include <cstring>

#include "commands/fi/fi_comum.h"
#include "commands/pagamentos.h"
#include "link/char_maps.h"
#include "link/config.h"
#include "link/config_view.h"
#include "link/driver_log.h"
#include "link/formatters.h"
#include "link/register_caches.h"

namespace kestro::fi4400 {

// The function-local static is created on the first call and shared by every export of the family;
// the tests reset it by assigning {}.
FlagsFI4400& Flags() {
  static FlagsFI4400 flags;
  return flags;
}

// Nothing is written while the log is off. A row with no parameter table gets only the banner of
// 95 '=', with no parameter lines and no closing line of 21 '-'.
void detalhe::LogEntrada(const LinhaExport& l, const std::vector<std::string>& textos) {
  if (!LogLigado()) return;
  const std::string faixa(95, '=');
  LogTexto(faixa.c_str());
  LogTexto((std::string("Entrada da Funcao ") + l.nome).c_str());
  LogTexto(faixa.c_str());
  if (l.parametros == nullptr) return;
  LogLinhas(kestro::detalhe::FormataParametros(l.parametros, textos));
  LogTexto(std::string(21, '-').c_str());
}

void LogSaida(const LinhaExport& l) {
  if (LogLigado()) Kestro_Util_LogStatus((std::string("Saída da Funcao ") + l.nome).c_str());
}

// The value returned is the one Kestro_Util_SaidaFuncao gives back, which need not be `resultado`;
// the status log is written after it.
int Saida(const LinhaExport& l, int resultado) {
  const int r = Kestro_Util_SaidaFuncao(resultado, l.nome);
  LogSaida(l);
  return r;
}

// Only a success becomes -8; every other result passes through unchanged. The short-circuit means
// FechaArquivoRetorno is called only when Retorno is "1".
int SaidaTexto(const LinhaExport& l, int resultado) {
  // An answer that did not reach RETORNO.TXT whole was not delivered.
  if (cfg::Um(cfg::Retorno()) && !FechaArquivoRetorno() && resultado == 1) resultado = -8;
  return Saida(l, resultado);
}

int SaidaConsulta(const LinhaExport& l, int resultado) {
  const int r = Kestro_Util_SaidaFuncaoConsulta(resultado, l.nome);
  LogSaida(l);
  return r;
}

// For example, Esc(0xDC, "I1900") gives the bytes 0x1B, 0xDC and then "I1900".
std::string Esc(uint8_t byte, std::string_view resto) {
  std::string c{'\x1B', static_cast<char>(byte)};
  c += resto;
  return c;
}

int Imprime(const std::string& comando, bool espera) {
  // A command the status gate holds back reads no answer: the last one must not count.
  Resposta().BufferResposta[0] = '\0';
  return fi::EnviaImpressao(comando, espera);
}

// The transport's result is returned unchanged even when the mark is missing; the caller learns of
// the refusal only from the ST2 bit at the exit, or from Respondeu.
int Consulta(const std::string& comando, int esperado, uint8_t marca) {
  const int r = fi::EnviaConsulta(comando, esperado);
  if (r == 1 && !Respondeu(marca)) Status().ST2 |= 0x01;
  return r;
}

// For example, Respondeu(0xDC) looks for ':', 0xDC and "00" in the current answer.
bool Respondeu(uint8_t byte, std::string_view status) {
  std::string marca{':', static_cast<char>(byte)};
  marca += status;
  return RespostaContem(marca);
}

// The mark's position is found in RespostaAtual, but the field is cut from the first `esperado`
// bytes of the buffer. A field that would run past the end gives nullopt rather than a shorter
// text: with p 0, de 4 and n 6, the view needs at least 10 bytes.
std::optional<std::string> Campo(uint8_t byte, size_t de, size_t n, int esperado) {
  const std::string marca{':', static_cast<char>(byte), '0', '0'};
  const size_t p = RespostaAtual().find(marca);
  if (p == std::string_view::npos) return std::nullopt;
  const std::string_view resposta =
      esperado > 0 ? std::string_view(Resposta().BufferResposta, static_cast<size_t>(esperado))
                   : RespostaAtual();
  if (p + de + n > resposta.size()) return std::nullopt;
  return std::string(resposta.substr(p + de, n));
}

std::string Texto(const char* t) { return t != nullptr ? t : ""; }

std::string SoDigitos(std::string_view texto) {
  std::string d;
  for (char c : texto)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

std::string Valor(std::string_view texto, int largura, int decimais) {
  return fi::Valor(texto, largura, decimais);
}

// The text is copied because Kestro_Util_ZerosEsquerda takes a writable buffer.
std::string Zeros(std::string_view texto, int largura) {
  std::string t(texto);
  return Kestro_Util_ZerosEsquerda(t.data(), largura);
}

// A longer text is returned whole: ("12", 5, '0') gives "00012", and ("123456", 5, '0') gives
// "123456".
std::string Esquerda(std::string_view texto, size_t largura, char preenche) {
  std::string s(texto);
  if (s.size() < largura) s.insert(0, largura - s.size(), preenche);
  return s;
}

std::string Direita(std::string_view texto, size_t largura, char preenche) {
  return fi::Largura(texto, largura, preenche);
}

// The text is first converted in place. The QM4400 conversion then writes into a buffer with room
// for a NUL, which is cut off, so the result has as many characters as the input.
std::string ParaImpressora(std::string texto) {
  Kestro_Util_ConverteTextoEnvio(texto.data());
  std::string qm4400(texto.size() + 1, '\0');
  Kestro_Util_ConverteTextoEnvioQM4400(texto.c_str(), qm4400.data(), texto.size());
  qm4400.resize(texto.size());
  return qm4400;
}

int64_t Inteiro(const char* texto) { return static_cast<int64_t>(Centavos(Texto(texto))); }

// For example, index 3 goes on the wire as "53".
std::string CodigoForma(int indice) { return std::to_string(indice + 50); }

int IndiceForma(const char* nome) {
  fi::GaranteTabelas();
  return Kestro_Util_IndiceFormaPagamentoQM4400(nome);
}

// The kind digit is '0' for a percentage or '1' for a value, plus 2 for a leading '-'. So "-10"
// with tipo "%" gives '2' followed by "00000" and the 4-character NoCampo field.
std::string CampoDesconto(std::string desconto, const std::string& tipo) {
  const bool percentual = !tipo.empty() && tipo[0] == '%';
  const bool acrescimo = desconto.starts_with('-');
  if (acrescimo) desconto.erase(0, 1);
  const char tipoCampo = static_cast<char>((percentual ? '0' : '1') + (acrescimo ? 2 : 0));
  return tipoCampo + (percentual ? "00000" + NoCampo(desconto, 4) : NoCampo(desconto, 9));
}

// ---- plain register queries ------------------------------------------------------------

std::string FormataCampo(std::string_view resposta, const CampoConsulta& c) {
  // The field is cut from the fixed-length answer view, so NUL bytes inside it are kept.
  std::string campo(resposta.substr(c.de, c.n));
  switch (c.forma) {
    case Forma::Copia:
      return campo;
    case Forma::Zeros:
      return Zeros(campo, c.largura);
    case Forma::NulZeros:
      std::replace(campo.begin(), campo.end(), '\0', '0');
      return Esquerda(campo, c.largura, '0');
    case Forma::BrancosEsquerda:
      return Esquerda(campo, c.largura, ' ');
    case Forma::Estado:
      // Only the field's first character is tested against `valores`.
      return std::strchr(c.valores, campo[0]) != nullptr ? "1" : "0";
  }
  return campo;
}

// Runs in order: the port is prepared, then the query, then the command is sent, its acceptance
// decided, up to two fields formatted and written, and the exit is taken.
int ExecutaConsultaCorpo(const LinhaConsulta& l, char* s1, char* s2) {
  const QuadroExport q = Quadro(l.e);
  if (auto r = q.PreparaPorta()) return *r;
  if (auto r = q.PreparaConsulta()) return *r;
  std::string comando = Esc(l.comando, l.resto);
  // Rows with `tamanho` set are padded with NUL bytes up to that length before sending.
  if (comando.size() < l.tamanho) comando.resize(l.tamanho, '\0');
  int r = Consulta(comando, l.esperado, l.comando);
  // Rows with aceitaTransporte accept on the transport's success alone; the others also need ':',
  // the command byte and "00".
  const bool aceito = r == 1 && (l.aceitaTransporte || Respondeu(l.comando));
  const std::string_view resposta(Resposta().BufferResposta, static_cast<size_t>(l.esperado));
  std::optional<std::string> textos[2];
  for (int i = 0; i < 2; ++i) {
    const CampoConsulta& c = l.campos[static_cast<size_t>(i)];
    // A field with `n` 0 is unused and writes nothing.
    if (c.n == 0) continue;
    if (aceito) {
      textos[i] = FormataCampo(resposta, c);
    } else if (c.recusado != nullptr) {
      textos[i] = c.recusado;
    }
  }
  char* saidas[2] = {s1, s2};
  // The order sets which output goes first into RETORNO.TXT when it is written through
  // EscreveTexto.
  const int ordem[2] = {l.arquivoInvertido ? 1 : 0, l.arquivoInvertido ? 0 : 1};
  for (int i : ordem) {
    if (!textos[i]) continue;
    // With soChamador, the text and its NUL are copied straight into the caller's buffer, whatever
    // Retorno says; a null buffer is skipped.
    if (!l.soChamador) {
      q.EscreveTexto(saidas[i], *textos[i]);
    } else if (saidas[i] != nullptr) {
      std::memcpy(saidas[i], textos[i]->c_str(), textos[i]->size() + 1);
    }
  }
  // Only a transport success that was not accepted is replaced, and only when the row sets a
  // nonzero refusal result.
  if (r == 1 && !aceito && l.resultadoRecusa != 0) r = l.resultadoRecusa;
  return l.aceitaTransporte ? SaidaConsulta(l.e, r) : SaidaTexto(l.e, r);
}

}  // namespace kestro::fi4400
