// Module data of the engine: one copy per calling thread, zero-filled at the thread's
// first call into the library and kept until the thread ends. No state is shared
// between threads; each thread that calls KestroD has its own engine.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dao.h"

// The settings of SetupDecoder, in the order of its arguments.
struct ParametrosDecoder {
  int16_t ModoMensagem = 0;   // 1 message box, 2 console, other: no messages
  int32_t HandleConsole = 0;  // file descriptor of the console (1 or 2)
  int32_t CorNormal = 0;
  int32_t CorErro = 0;
  int32_t CorAviso = 0;
  int16_t ModoTimer = 0;      // 1: progress timer during a detail-tape run
  std::string PastaBase;      // base folder of every path the engine builds
  int16_t DivideMFD = 0;      // -1 or 0
  int32_t HandleJanela = 0;   // non-zero: status texts go to this window's caption
};

// The progress timer of a run (form fmTimer, timer TimerProc): an interval checked by
// the item pump, so it fires only between two items, never inside the builder's code.
struct TimerProgresso {
  bool Habilitado = false;
  std::chrono::milliseconds Intervalo{2222};
  std::chrono::steady_clock::time_point Proximo{};
};

// A copy of the day's running totals (TotaisSalvos1 to 3). Each list holds the rows of its
// table in natural order, as many as the table had at the save (no fixed limit); Linhas*
// tell how many rows the latest save took, so a restore writes back only those.
struct TotaisSalvos {
  std::vector<std::array<std::string, 3>> Aliquotas;       // Aliquota, BaseCalculo, Imposto
  std::vector<std::array<std::string, 2>> Totalizadores;   // ValorAcumulado, Totalizador
  std::vector<std::array<std::string, 3>> NaoFiscais;      // Con, Sigla, ValorAcumulado
  std::vector<std::array<std::string, 2>> FormasPagamento; // Descricao, Valor_Acumulado
  std::array<std::string, 3> Acumuladores;                 // AcreNaoFiscal, CancNaoFiscal, DescNaoFiscal
  std::array<std::string, 13> Fiscais;                     // in the order of kColunasFiscaisSalvas
  size_t LinhasAliquotas = 0, LinhasTotalizadores = 0, LinhasNaoFiscais = 0, LinhasFormasPagamento = 0;
  // The version of each held table (in the order of MBancoMFD::TabelaDia) the copy was taken
  // from: a table that has not changed since is not copied again.
  std::array<uint64_t, 6> Versoes{};
};

struct Variaveis {
  ParametrosDecoder Parametros;
  std::string SeparadorDecimal;  // "," or "."; empty before SetupDecoder

  // Run state of the detail-tape run.
  int16_t DecodificacaoAbortada = 0;
  // A document of the build was stored without what damage left out of it (a cancellation
  // or reversal of something not there): the build ends with the warning result.
  bool AvisoNaMontagem = false;
  int16_t TimerLigado = 0;
  int16_t Exibiu100 = 0;
  std::string PastaRegistros;
  TimerProgresso Timer;

  // The current decoded item and its fields.
  int16_t CodigoAtual = 0;
  // The COO of the builder's document in hand while a builder runs: a write run behind
  // carries it, so that its failure, found later, names the document it was for.
  const std::string* CooEmMaos = nullptr;
  std::string Linha;
  std::array<std::string, 21> Campos;

  // The latest COO row, held back from the queue until something may read COO (see
  // GravaCOOEmEspera); declared before the database, so it outlives the database's close.
  struct LinhaCOOEmEspera {
    bool Mantida = false;
    uint64_t Abertura = 0;  // the opening of the connection it was made on
    std::vector<std::pair<std::string, dao::Value>> Colunas;  // Id first
    int16_t Codigo = 0;     // the record and document that made it, for a failure's message
    std::string Documento;
    uint64_t Marca = 0;     // the count of its document (MarcasDocumento)
  } COOEmEspera;

  // Database objects shared by the routines of the database layer.
  dao::Database BancoDados;
  dao::Recordset Tabela;
  dao::Recordset Tabela2;
  std::string CopiaPastaBase;

  // Money: cut instead of rounding while set (-1).
  int16_t TruncaValores = 0;

  // The printer's flags 1 to 9 as the decoder keeps them (only flag 2 is read).
  std::array<std::string, 9> FlagsECF;
  // Snapshots of the totals: 1 whole documents, 2 a subtotal surcharge, 3 a subtotal discount.
  TotaisSalvos TotaisSalvos1, TotaisSalvos2, TotaisSalvos3;
  std::string AcrescimoICMSEstornado, AcrescimoISSEstornado;
  std::string IndiceMaiorRateio;
  // Subtotal adjustments: TotalICMS at the coupon's opening, and the coupon's TodoTrunc mark.
  std::string TotalICMSInicial;
  std::string TodoTruncCupom;
  // Labels and values of the coupon's rate slots (0 to 15) and totalizers (16 to 27).
  std::array<std::array<std::string, 2>, 29> AliquotasCupom;
};

// The calling thread's module data.
Variaveis& Estado();

// Points CooEmMaos at a builder's COO for the builder's run.
struct ApontaCooEmMaos {
  explicit ApontaCooEmMaos(const std::string& coo) { Estado().CooEmMaos = &coo; }
  ~ApontaCooEmMaos() { Estado().CooEmMaos = nullptr; }
  ApontaCooEmMaos(const ApontaCooEmMaos&) = delete;
  ApontaCooEmMaos& operator=(const ApontaCooEmMaos&) = delete;
};
