// Printer tables set-up and flags.
#include "engine/database/printer_tables.h"

#include <array>
#include <string>

#include "engine/database/item_reception.h"
#include "engine/database/row_access.h"
#include "engine/kestrodec.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

constexpr int kLinhasFormasPagamento = 20;  // payment means before 'TROCO'

// An empty table gets a new row; otherwise the first row is edited. Every field except one named
// "ID", in any case, becomes "0,00".
void ZeraPrimeiraLinha(const char* consulta) {
  auto& tabela = Estado().Tabela;
  tabela = Estado().BancoDados.OpenRecordset(consulta);
  if (tabela.Eof()) tabela.AddNew();
  else tabela.Edit();
  for (int i = 0; i < tabela.FieldCount(); ++i) {
    const std::string nome = tabela.FieldName(i);
    if (!(nome.size() == 2 && (nome[0] == 'I' || nome[0] == 'i') && (nome[1] == 'D' || nome[1] == 'd')))
      tabela.Set(nome, "0,00");
  }
  tabela.Update();
  tabela.Close();
}

// How a slot writer writes its slot and the rows it appends before it.
struct TabelaSlots {
  // The query that opens the table whose rows, in order, are the slots.
  const char* Consulta;
  // Writes the decoded value into the slot's row.
  void (*GravaValor)(dao::Recordset&, const std::string&);
  // Fills a row appended only to reach a higher slot.
  void (*GravaMarcador)(dao::Recordset&);
};

// The first character picks the type ('1' gives "T", anything else "S") and the next four are the
// rate: "11800" gives "1800" and "T". A text of one character gives an empty rate.
void ValorAliquota(dao::Recordset& r, const std::string& v) {
  r.Set("Aliquota", v.size() > 1 ? v.substr(1, 4) : std::string());
  r.Set("Tipo", !v.empty() && v[0] == '1' ? "T" : "S");
}
void MarcadorAliquota(dao::Recordset& r) {
  r.Set("Aliquota", "0000");
  r.Set("Tipo", "T");
}

const TabelaSlots kAliquotas{"Select * From Aliquotas", ValorAliquota, MarcadorAliquota};
// An empty name is stored as one space.
const TabelaSlots kTotalizadoresNaoFiscais{
    "Select * From TotalizadorNaoFiscal",
    [](dao::Recordset& r, const std::string& v) { r.Set("Sigla", v.empty() ? std::string(" ") : v); },
    [](dao::Recordset& r) { r.Set("Sigla", " "); }};
// The Z-report builder keeps a name as the decoder gives it and marks a slot it skips.
const TabelaSlots kTotalizadoresNaoFiscaisZ{"Select * From TotalizadorNaoFiscal",
                                            [](dao::Recordset& r, const std::string& v) { r.Set("Sigla", v); },
                                            [](dao::Recordset& r) { r.Set("Sigla", "0000"); }};
const TabelaSlots kRelatoriosGerenciais{"Select * From RelatorioGerencial",
                                        [](dao::Recordset& r, const std::string& v) { r.Set("Titulo", v); },
                                        [](dao::Recordset& r) { r.Set("Titulo", "0000"); }};
const TabelaSlots kFormasPagamento{"Select * From FormasPagamento",
                                   [](dao::Recordset& r, const std::string& v) { r.Set("Descricao", v); },
                                   [](dao::Recordset& r) { r.Set("Descricao", "0000"); }};

// Slots are never renumbered: a slot beyond the table's rows gets placeholder rows first.
void GravaSlot(const TabelaSlots& t) {
  // Reads the slot number and value from the first two fields. The loop walks rows 1 up to the
  // slot: existing rows before it are passed untouched, missing ones are appended as placeholders,
  // and the slot's own row is added or edited. For example, with two rows and slot 4, row 3 is a
  // placeholder and row 4 gets the value. Slot 0 or below writes nothing.
  auto& estado = Estado();
  SeparaCampos(2);
  const std::string slot = estado.Campos[0];
  const std::string valor = estado.Campos[1];
  auto& tabela = estado.Tabela;
  tabela = estado.BancoDados.OpenRecordset(t.Consulta);
  for (int32_t i = 1; i <= LeInteiro16(slot); ++i) {
    const bool eSlot = i == LeInteiro16(slot);
    if (tabela.Eof()) {
      tabela.AddNew();
      if (eSlot) t.GravaValor(tabela, valor);
      else t.GravaMarcador(tabela);
      tabela.Update();
    } else {
      if (eSlot) {
        tabela.Edit();
        t.GravaValor(tabela, valor);
        tabela.Update();
      }
      tabela.MoveNext();
    }
  }
  tabela.Close();
}

}  // namespace

// Each of the first six flag characters, when '1', resets one part: ECF number, owner data, tax
// rates, payment means, non-fiscal totalizers and management reports. The accumulated totals and
// the first rows of two totals tables are zeroed on every call.
void IniciaBancoNovoECF() {
  auto& estado = Estado();
  SeparaCampos(1);
  const std::string flags = estado.Campos[0];
  // A flag text shorter than six characters marks nothing; "101000" marks flags 1 and 3.
  auto marcado = [&](size_t n) { return flags.size() >= 6 && flags[n - 1] == '1'; };
  auto& banco = estado.BancoDados;
  if (marcado(1)) GravaCampo("DadosEcf", "NumeroECF", "001");
  if (marcado(2)) {
    GravaCampo("DadosEcf", "RazaoSocial", "RAZÃO SOCIAL");
    GravaCampo("DadosEcf", "NomeFantasia", "");
    GravaCampo("DadosEcf", "Endereco", "Meu Endereço      Minha Cidade      Meu Telefone");
  }
  if (marcado(3)) banco.Execute("DELETE FROM Aliquotas");
  if (marcado(4)) {
    banco.Execute("DELETE FROM FormasPagamento");
    banco.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('Dinheiro')");
    // 'Dinheiro' and the 19 blank rows make the 20 payment means, so 'TROCO' is the 21st row.
    for (int i = 0; i < 19; ++i) banco.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('')");
    banco.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('TROCO')");
  }
  if (marcado(5)) {
    banco.Execute("DELETE FROM TotalizadorNaoFiscal");
    banco.Execute("INSERT INTO TotalizadorNaoFiscal (Sigla) VALUES ('Sangria')");
    banco.Execute("INSERT INTO TotalizadorNaoFiscal (Sigla) VALUES ('Suprimento')");
  }
  if (marcado(6)) {
    std::string contador = "0";
    // The report counter of 'Gerencial X' is read before the delete and written back into the new
    // row; it is "0" when there was no such row.
    estado.Tabela = banco.OpenRecordset("SELECT * FROM RelatorioGerencial WHERE Titulo = 'Gerencial X'");
    if (!estado.Tabela.Eof()) contador = estado.Tabela.Text("CER");
    estado.Tabela.Close();
    banco.Execute("DELETE FROM RelatorioGerencial");
    banco.Execute("INSERT INTO RelatorioGerencial (Titulo, CER) VALUES ('Gerencial X', ?)", {contador});
  }
  banco.Execute("UPDATE Totalizadores SET ValorAcumulado = '0,00'");
  ZeraPrimeiraLinha("Select * From TotalizadoresFiscais");
  ZeraPrimeiraLinha("Select * From AcumuladoresNaoFiscal");
}

void GravaAliquotas() { GravaSlot(kAliquotas); }
void GravaTotalizadoresNaoFiscais() { GravaSlot(kTotalizadoresNaoFiscais); }
void GravaTotalizadoresNaoFiscaisZ() { GravaSlot(kTotalizadoresNaoFiscaisZ); }
void GravaRelatoriosGerenciais() { GravaSlot(kRelatoriosGerenciais); }
void GravaFormasPagamento() { GravaSlot(kFormasPagamento); }

// Pads the table with blank means up to 20 rows, then appends a 'TROCO' row on each call. For
// example, 5 rows get 15 blanks and then 'TROCO' as row 21.
void GaranteFormasPagamento() {
  auto& banco = Estado().BancoDados;
  // Every row counted, not only those a dynaset has reached.
  int32_t linhas = 0;
  for (auto r = banco.OpenRecordset("Select * From FormasPagamento"); !r.Eof(); r.MoveNext()) ++linhas;
  for (int32_t i = linhas + 1; i <= kLinhasFormasPagamento; ++i)
    banco.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('')");
  banco.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('TROCO')");
}

// Fills nine buffers in one call and copies each one, as text, into the matching FlagsECF entry.
void LeFlagsECF() {
  // Flag 7 has up to six characters, the others one; each buffer has room to spare.
  std::array<BufferKestroDec, 9> b{BufferKestroDec(1), BufferKestroDec(1), BufferKestroDec(1),
                                   BufferKestroDec(1), BufferKestroDec(1), BufferKestroDec(1),
                                   BufferKestroDec(6), BufferKestroDec(1), BufferKestroDec(1)};
  // Each buffer starts as an empty text, so one the call leaves untouched is read as empty.
  for (auto& buffer : b) buffer.data()[0] = '\0';
  Requer(KestroDec().FlagsECF, "Kestro_MFD_FlagsECF")(b[0].data(), b[1].data(), b[2].data(), b[3].data(),
                                                      b[4].data(), b[5].data(), b[6].data(), b[7].data(),
                                                      b[8].data());
  auto& flags = Estado().FlagsECF;
  for (size_t i = 0; i < flags.size(); ++i) flags[i] = std::string(b[i].data());
}

}  // namespace MBancoMFD
