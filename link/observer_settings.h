// The Kestro_Observer_ family: setters, creators, checks and readers of the thirteen settings
// a command-file watcher outside this system keeps under SOFTWARE\KESTRO\OBSERVER
// (ConfiguracaoObserver), the driver's port through the same family, and the two readers of
// any value under SOFTWARE\KESTRO. The library only stores and returns these values.
#pragma once
#include <cstdint>
#include "platform/export.h"

// Writes a value under OBSERVER (creating the key) and reloads the driver configuration;
// 1, or -4 when it cannot be written.
KESTRO_EXPORT int Kestro_Observer_Registry_Altera(const char* nome, const char* valor);
// 1 when the OBSERVER key holds the value and it has at most 999 bytes; -4 otherwise.
KESTRO_EXPORT int Kestro_Observer_Verifica_Registry_Key(const char* nome);
// 1 when the OBSERVER key exists; -4 otherwise.
KESTRO_EXPORT int Kestro_Observer_Verifica_Registry_Folder();
// Writes a value into the existing OBSERVER key: 0 done, 2 the key is missing, 5 refused.
KESTRO_EXPORT int Kestro_Observer_Cria_Registry_Chave(const char* nome, const char* valor);
// Creates the OBSERVER key: 0 created or already there, 5 refused.
KESTRO_EXPORT int Kestro_Observer_Cria_Registry_Folder();

// A string value of SOFTWARE\KESTRO\<subkey> into out (or RETORNO.TXT with Retorno "1");
// 1, also for a missing key or value (empty text); -2 for a missing, empty or refused
// sub-key or name.
KESTRO_EXPORT int Kestro_Registry_RetornaValor_Observer(const char* subchave, const char* nome, char* out);
// The value of SOFTWARE\KESTRO\<subkey> as a number into out (0 when missing or not a
// number); 1, or -2 as above.
KESTRO_EXPORT int Kestro_Observer_Le_Registry(const char* subchave, const char* nome, int32_t* out);

// The driver's Porta under the ECF key: "DEFAULT" or empty stores "DEFAULT"; 1 or -4.
KESTRO_EXPORT int Kestro_Observer_Registry_Porta(const char* valor);
KESTRO_EXPORT int Kestro_Observer_Le_Registry_Porta(char* out);

// Per setting: the setter (1, -4 when not stored: the key cannot be written or the text is
// longer than 199 characters for the two paths, 31 for the others), the creator with the
// default (as Kestro_Observer_Cria_Registry_Chave), the check (as
// Kestro_Observer_Verifica_Registry_Key) and the reader (as
// Kestro_Registry_RetornaValor_Observer).
#define KESTRO_OBSERVER_VALOR(Setter, Nome)                                 \
  KESTRO_EXPORT int Kestro_Observer_Registry_##Setter(const char* valor);   \
  KESTRO_EXPORT int Kestro_Observer_Cria_Registry_##Nome();                 \
  KESTRO_EXPORT int Kestro_Observer_Verifica_Registry_##Nome();             \
  KESTRO_EXPORT int Kestro_Observer_Le_Registry_##Nome(char* out);
KESTRO_OBSERVER_VALOR(Entrada, Entrada)
KESTRO_OBSERVER_VALOR(Saida, Saida)
KESTRO_OBSERVER_VALOR(Execucao, Execucao)
KESTRO_OBSERVER_VALOR(Hibernar, Hibernar)
KESTRO_OBSERVER_VALOR(Hibernar_TimeOut, Hibernar_Timeout)
KESTRO_OBSERVER_VALOR(Hibernar_Frequencia, Hibernar_Frequencia)
KESTRO_OBSERVER_VALOR(Protocolo, Protocolo)
KESTRO_OBSERVER_VALOR(Log, Log)
KESTRO_OBSERVER_VALOR(Log_Path, Log_Path)
KESTRO_OBSERVER_VALOR(Produto, Produto)
KESTRO_OBSERVER_VALOR(Separador, Separador)
KESTRO_OBSERVER_VALOR(TerminalServer, TerminalServer)
KESTRO_OBSERVER_VALOR(Host, Host)
#undef KESTRO_OBSERVER_VALOR
