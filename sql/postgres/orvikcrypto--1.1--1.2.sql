-- SPDX-License-Identifier: MIT
-- orvikcrypto 1.1 to 1.2: the costs measured again, now that a call site
-- keeps its key from row to row and a key that stays the same is scheduled
-- once a query.  A fresh CREATE EXTENSION runs 1.0, 1.1's update and this
-- one.
\echo Use "ALTER EXTENSION orvikcrypto UPDATE TO '1.2'" to load this file. \quit

-- Measured (bench/sql_postgres.sh, docs/sql.md) in calls of
-- substr(bytea, int), over rows that share one key, as a key passed as a
-- parameter is: a call of orvik_crypto costs what 2 calls of substr do, a
-- text function's, with its conversions, 6.  A key that changes every row
-- costs 29 a call, which no declared cost can know of.
ALTER FUNCTION orvik_crypto(bytea, bytea) COST 2;
ALTER FUNCTION orvik_crypto_bytes(bytea, bytea) COST 2;
ALTER FUNCTION orvik_encrypt_text(text, bytea, text) COST 6;
ALTER FUNCTION orvik_decrypt_text(bytea, bytea, text) COST 6;
