// Module data of the engine: one copy per calling thread, zero-filled at the thread's
// first call into the library and kept until the thread ends. No state is shared
// between threads; each thread that calls KestroD has its own engine.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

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

struct Variaveis {
  ParametrosDecoder Parametros;
  std::string SeparadorDecimal;  // "," or "."; empty before SetupDecoder

  // Run state of the detail-tape run.
  int16_t DecodificacaoAbortada = 0;
  int16_t TimerLigado = 0;
  int16_t Exibiu100 = 0;
  std::string PastaRegistros;
  TimerProgresso Timer;

  // The current decoded item and its fields.
  int16_t CodigoAtual = 0;
  std::string Linha;
  std::array<std::string, 21> Campos;

  // Database objects shared by the routines of the database layer.
  dao::Database BancoDados;
  dao::Recordset Tabela;
  dao::Recordset Tabela2;
  std::string CopiaPastaBase;

  // Money: cut instead of rounding while set (-1).
  int16_t TruncaValores = 0;
};

// The calling thread's module data.
Variaveis& Estado();
