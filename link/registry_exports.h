// Exports of the Kestro_Registry_ family: the value setters of the driver configuration,
// the common writers of the ECF and KORA keys, the value reader and the settings printout.
#pragma once
#include "platform/export.h"

KESTRO_EXPORT int Kestro_Registry_Porta(const char* value);
KESTRO_EXPORT int Kestro_Registry_Path(const char* value);
KESTRO_EXPORT int Kestro_Registry_Status(const char* value);
KESTRO_EXPORT int Kestro_Registry_StatusFuncao(const char* value);
KESTRO_EXPORT int Kestro_Registry_Retorno(const char* value);
KESTRO_EXPORT int Kestro_Registry_ControlePorta(const char* value);
KESTRO_EXPORT int Kestro_Registry_ModoGaveta(const char* value);
KESTRO_EXPORT int Kestro_Registry_ConfigRede(const char* value);
KESTRO_EXPORT int Kestro_Registry_Log(const char* value);
KESTRO_EXPORT int Kestro_Registry_NomeLog(const char* value);
KESTRO_EXPORT int Kestro_Registry_Separador(const char* value);
KESTRO_EXPORT int Kestro_Registry_SeparaMsgPromo(const char* value);
KESTRO_EXPORT int Kestro_Registry_VendeItemUmaLinha(const char* value);
KESTRO_EXPORT int Kestro_Registry_XAutomatica(const char* value);
KESTRO_EXPORT int Kestro_Registry_ZAutomatica(const char* value);
KESTRO_EXPORT int Kestro_Registry_Emulador(const char* value);
KESTRO_EXPORT int Kestro_Registry_ErroExtendidoOk(const char* value);
KESTRO_EXPORT int Kestro_Registry_AbrirDiaFiscal(const char* value);
KESTRO_EXPORT int Kestro_Registry_IgnorarPoucoPapel(const char* value);
KESTRO_EXPORT int Kestro_Registry_VendaAutomatica(const char* value);
KESTRO_EXPORT int Kestro_Registry_Produto(const char* value);
KESTRO_EXPORT int Kestro_Registry_QM4400_CupomAdicional(const char* value);
KESTRO_EXPORT int Kestro_Registry_KORA_Enter(const char* value);
KESTRO_EXPORT int Kestro_Registry_KORA_Porta(const char* value);
KESTRO_EXPORT int Kestro_Registry_KORA_Espera(const char* value);
KESTRO_EXPORT int Kestro_Registry_KORA_ModoEscrita(const char* value);

// Writes a value under the ECF key and reloads the configuration; 1, or -4.
KESTRO_EXPORT int Kestro_Registry_AlteraRegistry(const char* name, const char* value);
KESTRO_EXPORT int Kestro_Registry_TerminalServer(const char* value);
KESTRO_EXPORT int Kestro_Registry_Default();
KESTRO_EXPORT int Kestro_Registry_AlteraRegistryKora(const char* name, const char* value);
// Reads "SOFTWARE\KESTRO\" + subkey, value name, into out (or RETORNO.TXT with Retorno "1"):
// 1, -2 for a missing argument, -8 when the open return file could not take the text.
KESTRO_EXPORT int Kestro_Registry_RetornaValor(const char* subkey, const char* name, char* out);
KESTRO_EXPORT int Kestro_Registry_ImprimeRegistry(const char* subkey);
