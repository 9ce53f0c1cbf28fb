// ReadingWorker: one capture from the interval check to the capture set, stage by stage
// (Etapa I to Etapa V), run on the library's worker thread.
#pragma once
#include <functional>
#include <string>

#include "reader/session.h"

namespace tornel {

struct Interval {
  std::string start;    // fourteen characters for dates, eight digits for numbers
  std::string end;
  char kind = '2';      // '1' date, '2' COO, '3' CRZ
  bool mfOnly = false;  // "000000" twice: the fiscal memory alone
};

// 0, or 5 after the interval's message.
int ValidateInterval(const Session& s, const std::string& start, const std::string& end, Interval& out);

// For a process that ends from inside the callback (on the capture's own thread, between two
// commands): the printer is put back at its own speed, silently, and the port closed.
void PutBackOnExit();

// The capture's ResultadoLeitura. `onName` receives the capture set's name once it is known.
int ReadingWorker(const Session& s, const std::string& port, const std::string& start, const std::string& end,
                  const std::function<void(const std::string&)>& onName);

}  // namespace tornel
