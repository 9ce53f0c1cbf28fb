#include "testing/capture_writer.h"

#include <stdexcept>

#include "testing/files.h"

namespace testkit {

void CaptureWriter::Marca(uint32_t valor) {
  fluxo1_ += "\x16\x16\x16";
  for (int i = 0; i < 4; ++i) fluxo1_ += static_cast<char>((valor >> (8 * i)) & 0xFF);
}

void CaptureWriter::Numero(int largura, uint64_t valor) {
  std::string s = std::to_string(valor);
  if (static_cast<int>(s.size()) > largura) s = s.substr(s.size() - largura);
  fluxo1_ += std::string(largura - s.size(), '0') + s;
}

void CaptureWriter::Digitos(const std::string& digitos) { fluxo1_ += digitos; }

void CaptureWriter::Texto(const std::string& texto) {
  fluxo2_ += texto;
  fluxo2_ += '\xFF';
}

void CaptureWriter::Registro(int tipo) {
  if (marcado_) Marca(static_cast<uint32_t>(fluxo2_.size()));
  Numero(3, static_cast<uint64_t>(tipo));
}

void CaptureWriter::Cabecalho(const CabecalhoCaptura& c) {
  for (const auto* t : {&c.operador, &c.loja, &c.razaoSocial, &c.nomeFantasia, &c.endereco, &c.tabelaGT, &c.moeda})
    Texto(*t);
  for (const auto& t : c.totalizadores) Texto(t);
  for (const auto& t : c.relatorios) Texto(t);
  for (const auto& t : c.formasPagamento) Texto(t);
  for (const auto* t : {&c.numeroSerieMFD, &c.numeroSerie, &c.cnpj, &c.ie, &c.im, &c.textoPromocional, &c.uf,
                        &c.marca})
    Texto(*t);

  auto exato = [this](const std::string& s, size_t largura, const char* campo) {
    if (s.size() != largura) throw std::invalid_argument(std::string("header field of wrong width: ") + campo);
    Digitos(s);
  };
  Numero(5, static_cast<uint64_t>(c.codigoModelo));
  exato(c.flags, 7, "flags");
  Numero(3, static_cast<uint64_t>(c.numeroECF));
  for (int v : {c.coo, c.gnf, c.grg, c.ccf, c.cfd}) Numero(6, static_cast<uint64_t>(v));
  for (int v : {c.cro, c.crz, c.contadorExtra}) Numero(4, static_cast<uint64_t>(v));
  exato(c.versao, 6, "versao");
  exato(c.casasDecimais, 2, "casasDecimais");
  for (const auto& a : c.aliquotas) exato(a.empty() ? std::string("00000") : a, 5, "aliquota");
  exato(c.gtInicioDia, 18, "gtInicioDia");
  Numero(1, static_cast<uint64_t>(c.digitoCabecalho));
  exato(c.dataSb, 8, "dataSb");
  exato(c.horaSb, 6, "horaSb");
  exato(c.numeroUsuario, 2, "numeroUsuario");
  exato(c.dataUsr, 8, "dataUsr");
  exato(c.horaUsr, 6, "horaUsr");
  exato(c.croUsr, 3, "croUsr");
  exato(c.leituraIni, 8, "leituraIni");
  exato(c.leituraFim, 8, "leituraFim");
}

void CaptureWriter::Grava(const std::string& pasta, const std::string& nome1, const std::string& nome2) const {
  const std::string prefixo = pasta.empty() || pasta.back() == '/' ? pasta : pasta + "/";
  WriteFile(prefixo + nome1, fluxo1_);
  WriteFile(prefixo + nome2, fluxo2_);
}

}  // namespace testkit
