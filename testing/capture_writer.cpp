/*
 * Builds the two capture streams in memory: stream 1 takes record types and fixed-width digit
 * fields, and stream 2 takes texts, each ended by 0xFF. Every field writer appends to its string
 * and then calls Descarrega. Once GravaDireto has opened the two files, Descarrega writes a stream
 * out when it reaches kPedaco bytes, or writes everything when asked. It also counts what has left
 * memory, so TamanhoFluxo1/2 still give full lengths. In the marked layout each record starts with
 * a sync mark that holds the stream-2 length at that point. Record helpers call Registro, then
 * write their fields in layout order. Grava saves the held strings instead, and Fecha (also run by
 * the destructor) flushes and closes.
 */
#include "testing/capture_writer.h"

#include <stdexcept>

#include "testing/files.h"

namespace testkit {

namespace {
// 1 << 20 is 1048576 bytes per stream; held bytes below that stay in memory until the next check.
constexpr size_t kPedaco = 1 << 20;  // bytes held before a piece goes to its file
}

CaptureWriter::CaptureWriter(bool marcado) : marcado_(marcado) {
  // In the marked layout the header is preceded by a mark of value 0, since the header writes no
  // mark of its own.
  if (marcado_) Marca(0);
}

CaptureWriter::~CaptureWriter() { Fecha(); }

void CaptureWriter::GravaDireto(const std::string& pasta, const std::string& nome1,
                                const std::string& nome2) {
  // A '/' is added only to a non-empty folder that lacks one, so "out" gives "out/MFD1.bin" and an
  // empty folder gives a bare name.
  const std::string prefixo = pasta.empty() || pasta.back() == '/' ? pasta : pasta + "/";
  arquivo1_.reset(std::fopen((prefixo + nome1).c_str(), "wb"));
  arquivo2_.reset(std::fopen((prefixo + nome2).c_str(), "wb"));
  // Both files are opened before the check, so a file that did open stays held until Fecha or
  // destruction, even when this throws.
  if (!arquivo1_ || !arquivo2_) throw std::runtime_error("cannot create the stream files in " + pasta);
  // Writes everything built so far, so each file starts with the bytes that came before
  // GravaDireto.
  Descarrega(true);
}

void CaptureWriter::Fecha() {
  // After this last flush the files are closed; later fields only collect in memory, and a second
  // Fecha does nothing because Descarrega returns at once without files.
  Descarrega(true);
  arquivo1_.reset();
  arquivo2_.reset();
}

void CaptureWriter::Descarrega(bool tudo) {
  // With no files open the streams just grow in memory, which is what Grava and fluxo1()/fluxo2()
  // rely on.
  if (!arquivo1_) return;
  if (tudo || fluxo1_.size() >= kPedaco) {
    if (std::fwrite(fluxo1_.data(), 1, fluxo1_.size(), arquivo1_.get()) != fluxo1_.size())
      throw std::runtime_error("stream 1 write failed");
    // The bytes written are counted before the buffer is cleared, so TamanhoFluxo stays the full
    // length and the marks written by Registro keep pointing at the right stream-2 offsets.
    descarregado1_ += fluxo1_.size();
    fluxo1_.clear();
  }
  if (tudo || fluxo2_.size() >= kPedaco) {
    if (std::fwrite(fluxo2_.data(), 1, fluxo2_.size(), arquivo2_.get()) != fluxo2_.size())
      throw std::runtime_error("stream 2 write failed");
    descarregado2_ += fluxo2_.size();
    fluxo2_.clear();
  }
}

void CaptureWriter::Marca(uint32_t valor) {
  fluxo1_ += "\x16\x16\x16";
  // Three 0x16 bytes, then the value least significant byte first: 258 gives 02 01 00 00.
  for (int i = 0; i < 4; ++i) fluxo1_ += static_cast<char>((valor >> (8 * i)) & 0xFF);
}

void CaptureWriter::Numero(int largura, uint64_t valor) {
  std::string s = std::to_string(valor);
  // An over-wide value keeps its rightmost digits (width 3, 12345 gives "345"), and a short one is
  // zero-filled (width 6, 42 gives "000042").
  if (static_cast<int>(s.size()) > largura) s = s.substr(s.size() - largura);
  fluxo1_ += std::string(largura - s.size(), '0') + s;
  Descarrega();
}

void CaptureWriter::Digitos(const std::string& digitos) {
  // Nothing checks the width here; callers that need an exact width go through Exato.
  fluxo1_ += digitos;
  Descarrega();
}

void CaptureWriter::Texto(const std::string& texto) {
  fluxo2_ += texto;
  // Every text, even an empty one, adds its 0xFF, so an empty text is a single 0xFF byte.
  fluxo2_ += '\xFF';
  Descarrega();
}

void CaptureWriter::Registro(int tipo) {
  // The stream-2 length is taken before this record writes any texts, so the mark holds the offset
  // where those texts start, including bytes already in the file.
  if (marcado_) Marca(static_cast<uint32_t>(TamanhoFluxo2()));
  // Three characters by position: a hundreds count of 10 is ':' (1058 is ":58").
  fluxo1_ += static_cast<char>('0' + tipo / 100);
  // Types below 100 get leading zeros, so 8 is written "008".
  fluxo1_ += static_cast<char>('0' + (tipo / 10) % 10);
  fluxo1_ += static_cast<char>('0' + tipo % 10);
  Descarrega();
}

namespace {

void Exato(CaptureWriter& w, const std::string& s, size_t largura, const char* campo) {
  // The width is checked before anything is appended, so a rejected field leaves none of its own
  // bytes behind; fields already written for the record remain.
  if (s.size() != largura) throw std::invalid_argument(std::string("field of wrong width: ") + campo);
  w.Digitos(s);
}

// The stream-1 run shared by the header and the printer-data record: flags to the GT.
void Contadores(CaptureWriter& w, const CabecalhoCaptura& c) {
  Exato(w, c.flags, 7, "flags");
  w.Numero(3, static_cast<uint64_t>(c.numeroECF));
  for (int v : {c.coo, c.gnf, c.grg, c.ccf, c.cfd}) w.Numero(6, static_cast<uint64_t>(v));
  for (int v : {c.cro, c.crz, c.contadorExtra}) w.Numero(4, static_cast<uint64_t>(v));
  Exato(w, c.versao, 6, "versao");
  Exato(w, c.casasDecimais, 2, "casasDecimais");
  // Each of the 16 rate slots takes five characters; an empty slot becomes "00000", and any other
  // value must be exactly five.
  for (const auto& a : c.aliquotas) Exato(w, a.empty() ? std::string("00000") : a, 5, "aliquota");
  Exato(w, c.gtInicioDia, 18, "gtInicioDia");
}

void TextosDono(CaptureWriter& w, const CabecalhoCaptura& c) {
  // Seven owner texts, then 18 totaliser, 19 report and 19 payment names: 63 texts, each ended by
  // 0xFF.
  for (const auto* t : {&c.operador, &c.loja, &c.razaoSocial, &c.nomeFantasia, &c.endereco, &c.tabelaGT, &c.moeda})
    w.Texto(*t);
  for (const auto& t : c.totalizadores) w.Texto(t);
  for (const auto& t : c.relatorios) w.Texto(t);
  for (const auto& t : c.formasPagamento) w.Texto(t);
}

}  // namespace

// The header writes no record type, so in the marked layout its only mark is the constructor's
// zero mark.
void CaptureWriter::Cabecalho(const CabecalhoCaptura& c) {
  TextosDono(*this, c);
  for (const auto* t : {&c.numeroSerieMFD, &c.numeroSerie, &c.cnpj, &c.ie, &c.im, &c.textoPromocional, &c.uf,
                        &c.marca})
    Texto(*t);

  Numero(5, static_cast<uint64_t>(c.codigoModelo));
  Contadores(*this, c);
  Numero(1, static_cast<uint64_t>(c.digitoCabecalho));
  Exato(*this, c.dataSb, 8, "dataSb");
  Exato(*this, c.horaSb, 6, "horaSb");
  Exato(*this, c.numeroUsuario, 2, "numeroUsuario");
  Exato(*this, c.dataUsr, 8, "dataUsr");
  Exato(*this, c.horaUsr, 6, "horaUsr");
  Exato(*this, c.croUsr, 3, "croUsr");
  Exato(*this, c.leituraIni, 8, "leituraIni");
  Exato(*this, c.leituraFim, 8, "leituraFim");
}

void CaptureWriter::RegistroSemCampos(int tipo) { Registro(tipo); }

void CaptureWriter::DadosImpressora(const CabecalhoCaptura& c, uint32_t carimbo) {
  Registro(1);
  TextosDono(*this, c);
  Texto(c.numeroSerieMFD);
  Texto(c.numeroSerie);
  Texto(c.cnpj);
  Texto(c.ie);
  Texto(c.im);
  // Four empty texts, one 0xFF byte each, sit between the municipal registration and the
  // promotional text.
  for (int i = 0; i < 4; ++i) Texto("");
  Texto(c.textoPromocional);
  // The largest uint32_t, 4294967295, has ten digits, so a time stamp always fits this field
  // whole.
  Numero(10, carimbo);
  Contadores(*this, c);
  Digitos(std::string(13, '0'));  // 1, 2, 2, 2, 1, 1, 1 and 3 digits
  Exato(*this, c.limiteFormas, 2, "limiteFormas");
  Digitos("00");
}

void CaptureWriter::HorarioVerao(int digito) { Registro(8); Numero(1, static_cast<uint64_t>(digito)); }
void CaptureWriter::Operador(const std::string& nome) { Registro(9); Texto(nome); }
void CaptureWriter::Loja(const std::string& loja) { Registro(10); Texto(loja); }

void CaptureWriter::Aliquota(const std::string& indice2, const std::string& taxa4) {
  Registro(11);
  Exato(*this, indice2, 2, "indice");
  Exato(*this, taxa4, 4, "taxa");
}

void CaptureWriter::NomeTotalizador(const std::string& slot2, const std::string& nome) {
  Registro(12);
  Exato(*this, slot2, 2, "slot");
  Texto(nome);
}
void CaptureWriter::NomeRelatorio(const std::string& slot2, const std::string& nome) {
  Registro(13);
  Exato(*this, slot2, 2, "slot");
  Texto(nome);
}
void CaptureWriter::NomeFormaPagamento(const std::string& slot2, const std::string& nome) {
  Registro(14);
  Exato(*this, slot2, 2, "slot");
  Texto(nome);
}

void CaptureWriter::VersaoSoftware(uint32_t carimbo, const std::string& versao6) {
  Registro(15);
  Numero(10, carimbo);
  Exato(*this, versao6, 6, "versao");
}
void CaptureWriter::Moeda(uint32_t carimbo, const std::string& simbolo) {
  Registro(16);
  Numero(10, carimbo);
  Texto(simbolo);
}
void CaptureWriter::CasasDecimais(const std::string& digitos12) {
  Registro(17);
  Exato(*this, digitos12, 12, "casas");
}
void CaptureWriter::TabelaGT(uint32_t carimbo, const std::string& tabela) {
  Registro(18);
  Numero(10, carimbo);
  Texto(tabela);
}
void CaptureWriter::NumeroSerieMFD(const std::string& digitos20) {
  Registro(19);
  Exato(*this, digitos20, 20, "serie");
}
void CaptureWriter::ZeraContadores() {
  Registro(20);
  Numero(18, 0);
  for (int i = 0; i < 3; ++i) Texto("");
}
void CaptureWriter::Pulo10_7_10(int tipo) {
  Registro(tipo);
  Numero(10, 0);
  Numero(7, 0);
  Numero(10, 0);
}

void CaptureWriter::DocumentoFiscalSemCorpo(uint32_t carimbo) {
  Registro(40);
  Numero(10, carimbo);
  // The widths sum to 57, so this record writes 57 zero digits after the stamp.
  for (int w : {7, 10, 6, 6, 12, 12, 4}) Numero(w, 0);
  Texto("");
}
void CaptureWriter::DocumentoNaoFiscalSemCorpo(uint32_t carimbo) {
  Registro(44);
  Numero(10, carimbo);
  for (int w : {7, 10, 6, 12, 2, 2}) Numero(w, 0);
  Texto("");
}
void CaptureWriter::Digitos50(const std::string& digitos11) {
  Registro(50);
  Exato(*this, digitos11, 11, "digitos");
}
void CaptureWriter::Digito(int tipo, int digito) {
  Registro(tipo);
  Numero(1, static_cast<uint64_t>(digito));
}
void CaptureWriter::ZeraTabelas(const std::string& flags6) {
  Registro(53);
  Exato(*this, flags6, 6, "flags");
}
void CaptureWriter::Proprietario(const std::string& razao, const std::string& fantasia,
                                 const std::string& endereco) {
  Registro(54);
  Texto(razao);
  Texto(fantasia);
  Texto(endereco);
}
void CaptureWriter::NumeroEcf(const std::string& digitos3) {
  Registro(55);
  Exato(*this, digitos3, 3, "ecf");
}
void CaptureWriter::Mensagem(const std::string& texto) { Registro(56); Texto(texto); }
void CaptureWriter::BlocoGrafico(const std::string& bytes, const std::string& texto) {
  Registro(59);
  // The byte count comes first in four digits (300 bytes give "0300"), then the raw bytes enter
  // stream 2 ahead of the text and its 0xFF.
  Numero(4, bytes.size());
  Bytes2(bytes);
  Texto(texto);
}
void CaptureWriter::Texto61(const std::string& texto) { Registro(61); Texto(texto); }
void CaptureWriter::Inscricoes(const std::string& cnpj, const std::string& ie, const std::string& im) {
  Registro(63);
  Texto(cnpj);
  Texto(ie);
  Texto(im);
}
void CaptureWriter::LimiteFormas(const std::string& digitos2) {
  Registro(64);
  Exato(*this, digitos2, 2, "limite");
}
void CaptureWriter::Cadastro(uint32_t carimboSb, const std::string& usuario2, uint32_t carimboUsr,
                             const std::string& cro4, const std::string& marca) {
  Registro(65);
  Numero(10, carimboSb);
  Exato(*this, usuario2, 2, "usuario");
  Numero(10, carimboUsr);
  Exato(*this, cro4, 4, "cro");
  Numero(6, 0);
  Numero(19, 0);
  Numero(49, 0);
  Texto(marca);
  for (int i = 0; i < 19; ++i) Texto("");
}
void CaptureWriter::Uf(const std::string& uf) { Registro(66); Texto(uf); }
void CaptureWriter::BlocoGraficoNumerado(int slot, const std::string& bytes, const std::string& texto) {
  Registro(67);
  Numero(2, static_cast<uint64_t>(slot));
  Numero(4, bytes.size());
  Bytes2(bytes);
  Texto(texto);
}
void CaptureWriter::Digitos69() { Registro(69); Numero(572, 0); }
void CaptureWriter::Geracao(char primeiro) {
  Registro(70);
  Digitos(std::string(1, primeiro) + std::string(49, '0'));
}
void CaptureWriter::Registro71() {
  Registro(71);
  Numero(206, 0);
  for (int i = 0; i < 81; ++i) Texto("");
}
void CaptureWriter::Carimbo(uint32_t carimbo) {
  Registro(420);
  Numero(10, carimbo);
  Numero(7, 0);
  Numero(10, 0);
  Numero(12, 0);
  Texto("");
}
void CaptureWriter::CarimboComDono(uint32_t carimbo) {
  // This has the same fields as Carimbo (type 420); only the type differs, and 1058 is written
  // ":58".
  Registro(1058);
  Numero(10, carimbo);
  Numero(7, 0);
  Numero(10, 0);
  Numero(12, 0);
  Texto("");
}
void CaptureWriter::BlocoMemoria(int tipoDocumento) {
  Registro(801);
  Numero(3, static_cast<uint64_t>(tipoDocumento));
}
void CaptureWriter::Suprimento(uint32_t carimbo, uint32_t duracao, uint64_t centavos) {
  Registro(570);
  Numero(10, carimbo);
  Numero(7, duracao);
  Numero(12, centavos);
  Texto("");
}

// Only bytes still held are written, so after GravaDireto these files would get just the part that
// was not yet flushed.
void CaptureWriter::Grava(const std::string& pasta, const std::string& nome1, const std::string& nome2) const {
  const std::string prefixo = pasta.empty() || pasta.back() == '/' ? pasta : pasta + "/";
  WriteFile(prefixo + nome1, fluxo1_);
  WriteFile(prefixo + nome2, fluxo2_);
}

}  // namespace testkit
