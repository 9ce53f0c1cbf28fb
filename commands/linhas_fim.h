// Ends one expansion of row files (linhas_define.h, linhas_declara.h or a test's own).
#undef KX_LINHA
#undef KX_PROPRIA
#undef KX_COMANDO
#undef KX_SEM_IMPRESSORA
#undef KX_CONSULTA1
#undef KX_CONSULTA2
#undef KX_STATUS16
#undef KX_CONSTANTE_TEXTO
#undef KX_CONSTANTE16
#undef KX_CONSTANTE32
#undef KX_CFG
#undef KX_CACHE
