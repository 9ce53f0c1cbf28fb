// The PT8800 file transfers: one export per file names it and its geometry and starts a
// thread; the thread waits for the terminal's BEGIN and runs the direction it chose. The
// progress, total and flags are atomics the application's thread polls and cancels through.
#pragma once
#include <functional>
#include <thread>

namespace kestro::pt8800 {

// How the transfer thread is made; tests put one that fails here. Empty: std::thread.
using CriadorThread = std::function<std::thread(std::function<void()>)>;
void DefineCriadorThread(CriadorThread criador);

// True from a transfer export until its thread has ended.
bool TransferenciaAtiva();

}  // namespace kestro::pt8800
