-- SPDX-License-Identifier: MIT
-- orvikcrypto 1.1 to 1.2: the costs measured again, now that a key that
-- stays the same from row to row is scheduled once a query.  A fresh
-- CREATE EXTENSION runs 1.0, 1.1's update and this one.
\echo Use "ALTER EXTENSION orvikcrypto UPDATE TO '1.2'" to load this file. \quit

-- Measured (bench/sql_postgres.sh, docs/sql.md) in calls of
-- substr(bytea, int), over rows that share one key.
ALTER FUNCTION orvik_crypto(bytea, bytea) COST 5;
ALTER FUNCTION orvik_crypto_bytes(bytea, bytea) COST 5;
ALTER FUNCTION orvik_encrypt_text(text, bytea, text) COST 20;
ALTER FUNCTION orvik_decrypt_text(bytea, bytea, text) COST 20;
