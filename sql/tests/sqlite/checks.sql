-- SPDX-License-Identifier: MIT
-- The SQLite extension through Debian's sqlite3 shell, against the table of
-- records that make_cases writes from the reference model.  The shell loads
-- the extension and the table first (scripts/configs/sqlite.sh); its output
-- must match sql/tests/sqlite/checks.out line for line, so a check that
-- fails shows up as a line naming the record.
.headers off
.mode list
.bail off

-- Both forms against the model, and the text form back again.  The counts
-- say the checks ran over the whole table.
SELECT 'records', count(*), sum(text_form) FROM records;
SELECT 'text form differs: ' || name FROM records
    WHERE text_form AND orvik_crypto(plain, key) IS NOT expected;
SELECT 'counted form differs: ' || name FROM records
    WHERE orvik_crypto_bytes(plain, key) IS NOT expected;
SELECT 'text form does not undo itself: ' || name FROM records
    WHERE text_form AND orvik_crypto(expected, key) IS NOT plain;
-- TEXT arguments are taken by their bytes, exactly as BLOBs.
SELECT 'TEXT arguments differ: ' || name FROM records
    WHERE text_form AND orvik_crypto(CAST(plain AS TEXT), CAST(key AS TEXT)) IS NOT expected;
SELECT 'result types', group_concat(DISTINCT typeof(orvik_crypto(CAST(plain AS TEXT), key))),
    group_concat(DISTINCT typeof(orvik_crypto_bytes(plain, key))) FROM records WHERE text_form;

-- NULL in either argument gives NULL; an empty X gives an empty BLOB.
SELECT 'NULL', orvik_crypto(NULL, x'01') IS NULL, orvik_crypto(x'01', NULL) IS NULL,
    orvik_crypto_bytes(NULL, x'01') IS NULL, orvik_crypto_bytes(x'01', NULL) IS NULL;
SELECT 'empty', typeof(orvik_crypto('', 'k')), length(orvik_crypto('', 'k')),
    typeof(orvik_crypto_bytes(x'', 'k')), length(orvik_crypto_bytes(x'', 'k'));

-- Errors: a zero byte in the text form's X (never cut short), an empty key,
-- a number where bytes belong.  The counted form takes the same X.
SELECT orvik_crypto(x'61620063', x'01');
SELECT orvik_crypto(CAST(x'00' AS TEXT), 'k');
-- 676A0E6D: key 01's keystream is 06 08 0E 0E (a plain RC4 model), so the
-- zero comes out as its keystream byte 0E.
SELECT 'counted form takes the zero', hex(orvik_crypto_bytes(x'61620063', x'01'));
SELECT orvik_crypto('abc', x'');
SELECT orvik_crypto_bytes('abc', '');
SELECT orvik_crypto(42, 'k');
SELECT orvik_crypto_bytes('abc', 1.5);

-- Deterministic: allowed in a generated column and an index on an
-- expression.  Innocuous: allowed in the schema with trusted_schema off.
PRAGMA trusted_schema = OFF;
CREATE TABLE vault (name text, key BLOB, secret BLOB,
    plain BLOB GENERATED ALWAYS AS (orvik_crypto(secret, key)) VIRTUAL);
CREATE INDEX vault_plain ON vault (orvik_crypto_bytes(secret, key));
CREATE VIEW vault_view AS SELECT name, orvik_crypto(secret, key) AS plain FROM vault;
INSERT INTO vault (name, key, secret) SELECT name, key, expected FROM records WHERE text_form;
SELECT 'generated column differs: ' || name FROM vault JOIN records USING (name)
    WHERE vault.plain IS NOT records.plain;
SELECT 'view differs: ' || name FROM vault_view JOIN records USING (name)
    WHERE vault_view.plain IS NOT records.plain;
SELECT 'schema uses', count(*) FROM vault_view;

-- A KEY bound as a parameter is kept from row to row of the statement:
-- over one key's records, growing past the keystream drawn and past its
-- bound, then shrinking, every row gets its own call's bytes.  A KEY from
-- the rows keys afresh on every row, whichever key it has.
.parameter set @key x'6f6e65206b657920666f72206d616e7920726f7773'
SELECT 'kept key', count(*), total(orvik_crypto_bytes(plain, @key) IS NOT expected)
    FROM (SELECT plain, expected FROM records, (SELECT 1 AS pass UNION ALL SELECT 2)
        WHERE key = @key ORDER BY pass, CASE pass WHEN 1 THEN length(plain) ELSE -length(plain) END);
.parameter clear
SELECT 'changing key', count(*), total(orvik_crypto_bytes(plain, key) IS NOT expected)
    FROM (SELECT plain, key, expected FROM records, (SELECT 1 AS pass UNION ALL SELECT 2) ORDER BY pass, name);

-- The text functions: texts as hosts keep them, in Windows-1252 or UTF-8,
-- against the model's records.  The decrypted text is TEXT, so it equals a
-- text literal; orvik_crypto's BLOB never does.
SELECT 'read', name, orvik_decrypt_text(expected, key, 'WIN1252'), typeof(orvik_decrypt_text(expected, key, 'WIN1252'))
    FROM records WHERE name IN ('Windows-1252 text', 'Windows-1252 text without the euro sign') ORDER BY name;
SELECT 'written', name, orvik_encrypt_text('Grüße, 5 €', key, 'WIN1252') IS expected,
    typeof(orvik_encrypt_text('Grüße, 5 €', key, 'WIN1252')) FROM records WHERE name = 'Windows-1252 text';
SELECT 'written and read', name, orvik_encrypt_text('Grüße, 5 €', key, 'utf-8') IS expected,
    orvik_decrypt_text(expected, key, 'UTF8') FROM records WHERE name = 'UTF-8 text';
SELECT 'found by its text', name FROM records
    WHERE name LIKE 'Windows-1252 text%' AND orvik_decrypt_text(expected, key, 'windows-1252') = 'Grüße';
SELECT 'found by orvik_crypto', count(*) FROM records
    WHERE name LIKE 'Windows-1252 text%' AND orvik_crypto(expected, key) = 'Grüße';
SELECT 'empty and NULL', typeof(orvik_decrypt_text(x'', 'k', 'WIN1252')), length(orvik_encrypt_text('', 'k', 'WIN1252')),
    orvik_encrypt_text(NULL, 'k', 'WIN1252') IS NULL, orvik_decrypt_text(x'01', NULL, 'WIN1252') IS NULL,
    orvik_decrypt_text(x'01', 'k', NULL) IS NULL;
-- Errors: a character the code page cannot hold, a byte that is none of
-- its characters, a code page this extension does not convert, a BLOB to
-- encrypt as a text, a zero byte.
SELECT orvik_encrypt_text('Пароль', 'k3y', 'WIN1252');
SELECT orvik_decrypt_text(expected, key, 'WIN1252') FROM records WHERE name = 'byte 0x81, no character of Windows-1252';
SELECT orvik_decrypt_text(expected, key, 'UTF8') FROM records WHERE name = 'Windows-1252 text';
SELECT orvik_decrypt_text(expected, key, 'WIN1251') FROM records WHERE name = 'Windows-1251 text';
-- A long name where the code page belongs (a key, a text) is echoed cut short.
SELECT orvik_decrypt_text(x'61', 'k3y', 'Schlüssel, the key that was meant to go second');
SELECT orvik_decrypt_text(x'61', 'k3y', x'57494e31323532');
SELECT orvik_encrypt_text(x'4772fcdf65', 'k3y', 'WIN1252');
SELECT orvik_decrypt_text(x'610062', 'k3y', 'WIN1252');
