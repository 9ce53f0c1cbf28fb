// The progress display of a detail-tape run (form fmTimer, timer TimerProc). The timer
// is an elapsed-time check made where the run lets the thread handle its messages, so
// its event runs between two items and never inside the builder's own code.
#pragma once

namespace fmTimer {

void HabilitaTimerProc();
void DesabilitaTimerProc();
// The timer event: shows the decode percentage of KestroDec.
void TimerProc();

}  // namespace fmTimer

// Lets the thread handle its pending messages (DoEvents): runs the tasks posted to the
// thread's pump and fires the progress timer when its interval has passed.
void ProcessaMensagens();
