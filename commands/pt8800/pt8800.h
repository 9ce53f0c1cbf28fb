// The Kestro_PT8800_ and Kestro_Registry_PT8800_ exports: the PT8800 micro-terminal's data
// files (list, register, change, delete, look up, erase), its file transfers on a thread of
// their own with progress and cancel, and its settings under SOFTWARE\KESTRO\PT8800.
// Texts are NUL-terminated; outputs are caller buffers that receive exactly their field's
// width, without a terminator.
#pragma once
#include "platform/export.h"

// ---- data files: 1 done, 0 key missing (or file not erased), -2 (register and change) a
// text field holding a control byte or ';', -52 file cannot be opened (also folder and name
// over 99 characters), -53 end of the list or key not found ---------------------------------

KESTRO_EXPORT int Kestro_PT8800_ListaProdutos(char* descricao, char* codigo, char* campo3,
                                              char* campo4, char* campo5, char* sinal,
                                              char* campo7, char* unidade, char* aliquota,
                                              char* campo10, char* campo11, char* campo12);
KESTRO_EXPORT int Kestro_PT8800_ListaUsuarios(char* nome, char* cpf, char* codigoConvenio,
                                              char* codigo, char* campo5, char* campo6);
KESTRO_EXPORT int Kestro_PT8800_ListaProdutosVendidos(
    char* descricao, char* codigo, char* campo3, char* campo4, char* campo5, char* sinal,
    char* campo7, char* unidade, char* aliquota, char* campo10, char* campo11, char* campo12,
    char* vendido1, char* vendido2, char* vendido3);
KESTRO_EXPORT int Kestro_PT8800_ListaConvenios(char* nome, char* cnpj, char* ie, char* endereco,
                                               char* codigo, char* campo6, char* campo7);

KESTRO_EXPORT int Kestro_PT8800_CadastrarProdutos(const char* descricao, const char* codigo,
                                                  const char* campo3, const char* campo4,
                                                  const char* campo5, const char* sinal,
                                                  const char* campo7, const char* unidade,
                                                  const char* aliquota, const char* campo10,
                                                  const char* campo11, const char* campo12);
KESTRO_EXPORT int Kestro_PT8800_CadastrarUsuarios(const char* nome, const char* cpf,
                                                  const char* codigoConvenio, const char* codigo,
                                                  const char* campo5, const char* campo6);
KESTRO_EXPORT int Kestro_PT8800_CadastrarConvenios(const char* nome, const char* cnpj,
                                                   const char* ie, const char* endereco,
                                                   const char* codigo, const char* campo6,
                                                   const char* campo7);

KESTRO_EXPORT int Kestro_PT8800_AlterarProdutos(const char* chave, const char* descricao,
                                                const char* codigo, const char* campo3,
                                                const char* campo4, const char* campo5,
                                                const char* sinal, const char* campo7,
                                                const char* unidade, const char* aliquota,
                                                const char* campo10, const char* campo11,
                                                const char* campo12);
KESTRO_EXPORT int Kestro_PT8800_AlterarUsuarios(const char* chave, const char* nome,
                                                const char* cpf, const char* codigoConvenio,
                                                const char* codigo, const char* campo5,
                                                const char* campo6);
KESTRO_EXPORT int Kestro_PT8800_AlterarConvenios(const char* chave, const char* nome,
                                                 const char* cnpj, const char* ie,
                                                 const char* endereco, const char* codigo,
                                                 const char* campo6, const char* campo7);

KESTRO_EXPORT int Kestro_PT8800_EliminarProdutos(const char* chave);
KESTRO_EXPORT int Kestro_PT8800_EliminarUsuarios(const char* chave);
KESTRO_EXPORT int Kestro_PT8800_EliminarConvenios(const char* chave);

KESTRO_EXPORT int Kestro_PT8800_ConsultarProdutos(const char* chave, char* descricao,
                                                  char* campo3, char* campo4, char* campo5,
                                                  char* sinal, char* campo7, char* unidade,
                                                  char* aliquota, char* campo10, char* campo11,
                                                  char* campo12);
KESTRO_EXPORT int Kestro_PT8800_ConsultarProdutosVendidos(
    const char* chave, char* descricao, char* campo3, char* campo4, char* campo5, char* sinal,
    char* campo7, char* unidade, char* aliquota, char* campo10, char* campo11, char* campo12,
    char* vendido1, char* vendido2, char* vendido3);
KESTRO_EXPORT int Kestro_PT8800_ConsultarUsuarios(const char* chave, char* nome, char* cpf,
                                                  char* codigoConvenio, char* codigo,
                                                  char* campo5, char* campo6);
KESTRO_EXPORT int Kestro_PT8800_ConsultarConvenios(const char* chave, char* nome, char* cnpj,
                                                   char* ie, char* endereco, char* codigo,
                                                   char* campo6, char* campo7);

KESTRO_EXPORT int Kestro_PT8800_ZerarProdutos();
KESTRO_EXPORT int Kestro_PT8800_ZerarUsuarios();
KESTRO_EXPORT int Kestro_PT8800_ZerarConvenios();
KESTRO_EXPORT int Kestro_PT8800_ZerarProdutosVendidos();
KESTRO_EXPORT int Kestro_PT8800_ZerarR60MA();
KESTRO_EXPORT int Kestro_PT8800_ZerarR60D();
KESTRO_EXPORT int Kestro_PT8800_ZerarR60R();

// ---- transfers: 1 started; 0 a transfer still runs or no thread could be started; -52
// folder and name over 99 characters ----------------------------------------------------------

KESTRO_EXPORT int Kestro_PT8800_EnviarBancoProdutos();
KESTRO_EXPORT int Kestro_PT8800_EnviarBancoUsuarios();
KESTRO_EXPORT int Kestro_PT8800_EnviarBancoConvenio();
KESTRO_EXPORT int Kestro_PT8800_ReceberBancoProdutos();
KESTRO_EXPORT int Kestro_PT8800_ReceberBancoUsuarios();
KESTRO_EXPORT int Kestro_PT8800_ReceberBancoConvenio();
KESTRO_EXPORT int Kestro_PT8800_ReceberProdutosVendidos();
KESTRO_EXPORT int Kestro_PT8800_ReceberR60MA();
KESTRO_EXPORT int Kestro_PT8800_ReceberR60D();
KESTRO_EXPORT int Kestro_PT8800_ReceberR60R();
// Progress in percent; -1 after a failed transfer; 0 after a cancel. Two names, one function.
KESTRO_EXPORT int Kestro_PT8800_LeStatusTransferencia();
KESTRO_EXPORT int Kestro_PT8800_LeStatusRecebimento();
// Stops the running transfer (END to the terminal once segments have moved); 1.
KESTRO_EXPORT int Kestro_PT8800_CancelaComunicacao();

// ---- settings: 1 stored, -4 not stored (the key is missing or cannot be written) ---------

KESTRO_EXPORT int Kestro_Registry_PT8800_Porta(const char* valor);
KESTRO_EXPORT int Kestro_Registry_PT8800_TempoEsperaInicio(const char* valor);
KESTRO_EXPORT int Kestro_Registry_PT8800_PrioridadeThread(const char* valor);
KESTRO_EXPORT int Kestro_Registry_PT8800_NumeroItensEnviados(const char* valor);
KESTRO_EXPORT int Kestro_Registry_PT8800_PathRelatorios(const char* valor);
KESTRO_EXPORT int Kestro_Registry_PT8800_PathProdutos(const char* valor);
KESTRO_EXPORT int Kestro_Registry_PT8800_PathConvenios(const char* valor);
KESTRO_EXPORT int Kestro_Registry_PT8800_PathUsuarios(const char* valor);
KESTRO_EXPORT int Kestro_Registry_PT8800_R60MA(const char* valor);
KESTRO_EXPORT int Kestro_Registry_PT8800_R60D(const char* valor);
KESTRO_EXPORT int Kestro_Registry_PT8800_R60R(const char* valor);
KESTRO_EXPORT int Kestro_Registry_PT8800_Banco(const char* valor);
// Kind "PRODUTO", "CONVENIO" or "USUARIO"; 0 a null argument, -2 another kind.
KESTRO_EXPORT int Kestro_Registry_PT8800_Cursor(const char* tipo, const char* x, const char* y);
KESTRO_EXPORT int Kestro_Registry_PT8800_Produto(const char* codigo, const char* descricao,
                                                 const char* valor, const char* aliquota,
                                                 const char* unidade, const char* estoque,
                                                 const char* casasDecimais,
                                                 const char* casasQuantidade,
                                                 const char* valorDA);
KESTRO_EXPORT int Kestro_Registry_PT8800_Convenio(const char* nome, const char* cnpj,
                                                  const char* ie, const char* endereco,
                                                  const char* codigo);
KESTRO_EXPORT int Kestro_Registry_PT8800_Usuario(const char* nome, const char* cpf,
                                                 const char* codigoConvenio, const char* codigo);
// Takes four arguments and uses none; 1.
KESTRO_EXPORT int Kestro_Registry_PT8800_ConfigPorta(const char* a, const char* b, const char* c,
                                                     const char* d);

// Library unload: cancels a running transfer, joins its thread, closes the port and the
// list cursors' files.
void Kestro_PT8800_Finaliza();
