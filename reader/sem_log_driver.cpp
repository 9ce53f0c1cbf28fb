// Tornel carries the detail-tape side's record decompressor but not the driver's log it
// writes to: here the log is never active. Hidden symbols, so they never become exports.
extern "C" int Kestro_Util_Log(const char*) { return 1; }

namespace kestro {
bool LogAtivo() { return false; }
}  // namespace kestro
