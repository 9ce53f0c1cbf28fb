-- Template_Z.mdb: the Z-report database BancoZ holds the shared tables only
-- (template_mfd_tables.sql). Its builder adds no total rows of its own, so the two
-- one-row total tables start with their row.
INSERT INTO TotalizadoresFiscais (TotalizadorGeral) VALUES ('0,00');
INSERT INTO AcumuladoresNaoFiscal (AcreNaoFiscal) VALUES ('0,00');
